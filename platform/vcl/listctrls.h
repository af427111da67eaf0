/*
 * Declares a tree view, a list view and a string grid as controls around Qt widgets, together with
 * the objects that stand for their entries. Texts, check marks and selection are read from and
 * written to the Qt items, while the classes here add what is kept beside them, such as attached
 * data, image indexes and options. TreeNodes and ListItems hold the link between wrapper and Qt
 * item, and removing an entry ends both. Events marked with a var parameter let a handler refuse
 * an action or change a value.
 */
#pragma once
// Tree views, list views and string grids, with the class library's node, item and cell
// objects. Node and item objects are owned by their view and go when their entry goes.

#include "platform/vcl/control.h"
#include "platform/vcl/strings.h"

#include <QHash>

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vmo::vcl {

class TreeView;
class TreeNodes;

// One entry of a tree. Text, expansion and selection live in the Qt item; data and the image
// indexes live here. Nodes come from the adding methods of TreeNodes, since a node built directly
// is missing from the lookup that navigation uses.
class TreeNode : public Persistent {
    Q_OBJECT
public:
    TreeNode(TreeNodes* owner, QTreeWidgetItem* item);
    QString text() const;
    void setText(const QString& t);
    Variant data() const { return m_data; }
    void setData(const Variant& d) { m_data = d; }
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int i);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int i) { m_selectedIndex = i; }
    bool expanded() const;
    void setExpanded(bool on);
    bool selected() const;
    void setSelected(bool on);
    TreeNode* parentNode() const;
    int count() const;
    // Takes an index among the direct children, starting at 0.
    TreeNode* item(int index) const; // raises on a bad index
    int level() const;
    // Position among the siblings, in contrast to absoluteIndex, which counts through the whole
    // tree.
    int index() const;
    int absoluteIndex() const;
    bool hasChildren() const { return count() > 0; }
    TreeNode* getFirstChild() const;
    TreeNode* getNextSibling() const;
    TreeNode* getPrevSibling() const;
    TreeNode* getNext() const; // the next node in depth-first order
    void expand(bool recursive);
    void collapse(bool recursive);
    void remove(); // Delete: removes the node and its children
    void deleteChildren();
    // For the view, which sets icons and the current item through it. Deleting the item directly
    // would leave this node with a dead pointer.
    QTreeWidgetItem* qitem() const { return m_item; }

private:
    friend class TreeNodes;
    TreeNodes* nodes() const;
    // Belongs to the tree widget and is deleted by TreeNodes, not by the node.
    QTreeWidgetItem* m_item;
    Variant m_data;
    // -1 until an index is set.
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
};

// The collection of all nodes of one tree, at every level. It creates and deletes nodes and
// translates Qt items into nodes for the view and for TreeNode.
class TreeNodes : public Persistent {
    Q_OBJECT
public:
    explicit TreeNodes(TreeView* view);
    int count() const; // all nodes
    // Counts in depth-first order from 0 and raises when the index is outside the tree.
    TreeNode* item(int absoluteIndex) const;
    // Adds to the level of the given sibling; null stands for the top level here and in the other
    // adding methods.
    TreeNode* add(TreeNode* sibling, const QString& text);
    TreeNode* addFirst(TreeNode* sibling, const QString& text);
    TreeNode* addChild(TreeNode* parent, const QString& text);
    TreeNode* addChildFirst(TreeNode* parent, const QString& text);
    TreeNode* insert(TreeNode* sibling, const QString& text); // before sibling
    // Takes the whole subtree along; null is ignored.
    void remove(TreeNode* node);
    void clear();
    TreeNode* getFirstNode() const;
    void beginUpdate();
    void endUpdate();
    // The tree as lines with one tab per level, as the class library's files hold it.
    QString nodesText() const;
    // Discards the present nodes before it reads the lines.
    void setNodesText(const QString& text);

    // Null in, null out.
    TreeNode* nodeOf(QTreeWidgetItem* item) const;
    TreeView* view() const { return m_view; }

private:
    friend class TreeNode;
    TreeNode* make(QTreeWidgetItem* parent, int index, const QString& text);
    // Drops the node objects of a subtree but not its Qt items; remove deletes those afterwards.
    void forget(QTreeWidgetItem* item);
    TreeView* m_view;
    // Holds every node, keyed by its Qt item. Entries have to go before their items do, as a stale
    // key would lead to a deleted node.
    QHash<QTreeWidgetItem*, TreeNode*> m_nodes;
};

// The tree control. It owns one TreeNodes for its whole life; assigning items copies their text
// into it. What counts as selected is the widget's current item.
class TreeView : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TreeView(QObject* owner = nullptr);
    ~TreeView() override;
    TreeNodes* items() const { return m_items; }
    // Null and the view's own collection are ignored.
    void setItems(TreeNodes* n);
    TreeNode* selected() const;
    void setSelected(TreeNode* n);
    ImageList* images() const { return m_images.data(); }
    void setImages(ImageList* l);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    bool showLines() const { return m_showLines; }
    void setShowLines(bool on) { m_showLines = on; }
    bool showRoot() const;
    void setShowRoot(bool on);
    bool showButtons() const { return m_showButtons; }
    void setShowButtons(bool on);
    bool hideSelection() const { return m_hideSelection; }
    void setHideSelection(bool on) { m_hideSelection = on; }
    bool rowSelect() const { return m_rowSelect; }
    void setRowSelect(bool on) { m_rowSelect = on; }
    bool autoExpand() const { return m_autoExpand; }
    void setAutoExpand(bool on) { m_autoExpand = on; }
    void fullExpand();
    void fullCollapse();
    TreeNode* getNodeAt(int x, int y) const;
    QTreeWidget* tree() const;
    // Call it when a node's image index or the image list has changed; the icon is stored in the
    // Qt item and does not follow by itself.
    void refreshIcon(TreeNode* node);

    Event<QObject*, QObject*> OnChange;             // (Sender; Node)
    // Asked by setSelected before the current item changes; setting the bool to false keeps the
    // old one.
    Event<QObject*, QObject*, bool> OnChanging;     // (Sender; Node; var AllowChange)
    // Raised when Qt has already opened the node; a refusal closes it again.
    Event<QObject*, QObject*, bool> OnExpanding;    // (Sender; Node; var AllowExpansion)
    Event<QObject*, QObject*, bool> OnCollapsing;   // (Sender; Node; var AllowCollapse)
    Event<QObject*, QObject*> OnExpanded;
    Event<QObject*, QObject*> OnCollapsed;
    // A handler may change S, and the changed text then replaces the one in the node.
    Event<QObject*, QObject*, QString> OnEdited;    // (Sender; Node; var S)

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    friend class TreeNode;
    friend class TreeNodes;
    TreeNodes* m_items;
    // Turns null by itself when the image list is destroyed, after which refreshIcon gives empty
    // icons.
    QPointer<ImageList> m_images;
    bool m_readOnly = false;
    bool m_showLines = true;
    bool m_showButtons = true;
    bool m_hideSelection = true;
    bool m_rowSelect = false;
    bool m_autoExpand = false;
    // Set while the view corrects an item itself and during destruction, so that the signal
    // handlers raise no events.
    bool m_changing = false;
};

// One column of a list view. Each setter stores its value and calls changed(); the view rebuilds
// its header from the collection's change hook.
class ListColumn : public CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ListColumn(QObject* collection = nullptr) : CollectionItem(collection) { }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c)
    {
        m_caption = c;
        changed();
    }
    int width() const { return m_width; }
    // In pixels, as handed to the Qt column.
    void setWidth(int w)
    {
        m_width = w;
        changed();
    }
    int alignment() const { return m_alignment; }
    void setAlignment(int a)
    {
        m_alignment = a;
        changed();
    }
    // Falls back to the inherited name as long as the caption is empty.
    QString displayName() const override { return m_caption.isEmpty() ? CollectionItem::displayName() : m_caption; }

private:
    QString m_caption;
    int m_width = 50;
    // 1 aligns the header to the right and 2 centres it; other values, such as the default 0,
    // align it to the left.
    int m_alignment = 0;
};

class ListView;
class ListItems;

// One row of a list view. Caption, check mark and selection live in the Qt item, while the sub
// items are a string list whose changes are copied into the columns after the caption.
class ListItem : public Persistent {
    Q_OBJECT
public:
    ListItem(ListItems* owner, QTreeWidgetItem* item);
    QString caption() const;
    void setCaption(const QString& c);
    // Edit the returned list in place; its change hook updates the row.
    Strings* subItems() const { return m_subItems; }
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int i);
    bool checked() const;
    void setChecked(bool on);
    bool selected() const;
    void setSelected(bool on);
    Variant data() const { return m_data; }
    void setData(const Variant& d) { m_data = d; }
    // Taken from the widget and equal to the position in ListItems, because both are kept in step.
    // It is -1 when the Qt item is in no tree.
    int index() const;
    void remove();
    QTreeWidgetItem* qitem() const { return m_item; }

private:
    void syncSubItems();
    QTreeWidgetItem* m_item;
    Strings* m_subItems;
    Variant m_data;
    int m_imageIndex = -1;
};

// The rows of one list view. Its vector and the widget's top-level items have to stay in the same
// order, as one index is used for both.
class ListItems : public Persistent {
    Q_OBJECT
public:
    explicit ListItems(ListView* view);
    int count() const;
    ListItem* item(int index) const; // raises on a bad index
    ListItem* add();
    // Moves an index outside the range to the nearest end and does not raise.
    ListItem* insert(int index);
    // Deletes the item object as well as its row.
    void remove(int index);
    void clear();
    void beginUpdate() { }
    void endUpdate() { }
    // Items as lines "caption<TAB>sub item<TAB>..." (what form streams store).
    QString itemsText() const;
    void setItemsText(const QString& text);
    ListItem* itemOf(QTreeWidgetItem* item) const;
    ListView* view() const { return m_view; }

private:
    ListView* m_view;
    // Entry i wraps the widget's top-level item i.
    std::vector<ListItem*> m_list;
};

// vsReport is the style that can show column headers, and vsIcon the one that takes its icons from
// the large image list.
enum ViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// The list control, built on a tree widget that uses only its top level. Column 0 is the caption
// and each further column a sub item.
class ListView : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ListView(QObject* owner = nullptr);
    ~ListView() override;
    Collection* columns() const { return m_columns; }
    // Copies the definitions into the view's own collection and does not adopt the one passed in.
    void setColumns(Collection* c) { m_columns->assign(c); }
    ListItems* items() const { return m_items; }
    void setItems(ListItems* i);
    int viewStyle() const { return m_viewStyle; }
    void setViewStyle(int s);
    bool checkboxes() const { return m_checkboxes; }
    void setCheckboxes(bool on);
    bool gridLines() const { return m_gridLines; }
    void setGridLines(bool on) { m_gridLines = on; }
    bool rowSelect() const { return m_rowSelect; }
    void setRowSelect(bool on) { m_rowSelect = on; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool multiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool on);
    bool showColumnHeaders() const { return m_showHeaders; }
    void setShowColumnHeaders(bool on);
    ImageList* smallImages() const { return m_smallImages.data(); }
    void setSmallImages(ImageList* l) { m_smallImages = l; }
    ImageList* largeImages() const { return m_largeImages.data(); }
    void setLargeImages(ImageList* l) { m_largeImages = l; }
    ListItem* selected() const;
    // Null clears the selection without raising OnSelectItem.
    void setSelected(ListItem* i);
    int itemIndex() const;
    // A negative index means no selection; one past the end raises.
    void setItemIndex(int i);
    int selCount() const;
    void clear() { m_items->clear(); }
    QTreeWidget* tree() const;

    // Item is null and Selected false when the selection has become empty.
    Event<QObject*, QObject*, bool> OnSelectItem; // (Sender; Item; Selected)
    Event<QObject*, QObject*> OnChange;           // (Sender; Item) when an item changed

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    // Carries caption, width and header alignment of every column over to the widget.
    void syncColumns();
    Collection* m_columns;
    ListItems* m_items;
    QPointer<ImageList> m_smallImages;
    QPointer<ImageList> m_largeImages;
    int m_viewStyle = vsIcon;
    bool m_checkboxes = false;
    bool m_gridLines = false;
    bool m_rowSelect = false;
    bool m_readOnly = false;
    bool m_multiSelect = false;
    bool m_showHeaders = true;
    // Set while the selection is cleared on the way to a new one and during destruction; the
    // signal handlers then stay quiet.
    bool m_syncing = false;
};

// Bits that are combined in StringGrid's options. setOptions turns goVertLine, goHorzLine,
// goRangeSelect, goEditing and goRowSelect into table settings, and the whole mask is kept for
// reading back.
enum GridOption {
    goFixedVertLine = 1 << 0, goFixedHorzLine = 1 << 1, goVertLine = 1 << 2, goHorzLine = 1 << 3, goRangeSelect = 1 << 4,
    goDrawFocusSelected = 1 << 5, goRowSizing = 1 << 6, goColSizing = 1 << 7, goRowMoving = 1 << 8, goColMoving = 1 << 9,
    goEditing = 1 << 10, goTabs = 1 << 11, goRowSelect = 1 << 12, goAlwaysShowEditor = 1 << 13, goThumbTracking = 1 << 14
};

// A grid of text cells on a table widget. Its methods and events take the column before the row,
// while Qt takes the row first, so the two are swapped at every call into the table. Fixed rows
// and columns count as normal cells in the indexes.
class StringGrid : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StringGrid(QObject* owner = nullptr);
    int colCount() const;
    // Negative counts become 0.
    void setColCount(int n);
    int rowCount() const;
    void setRowCount(int n);
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int n);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n);
    int defaultColWidth() const { return m_defaultColWidth; }
    void setDefaultColWidth(int w);
    int defaultRowHeight() const { return m_defaultRowHeight; }
    void setDefaultRowHeight(int h);
    int options() const { return m_options; }
    void setOptions(int o);
    QString cell(int col, int row) const; // raises outside the grid
    // Raises outside the grid, like cell, and does not trigger OnSetEditText.
    void setCell(int col, int row, const QString& s);
    int colWidth(int col) const;
    void setColWidth(int col, int w);
    int rowHeight(int row) const;
    void setRowHeight(int row, int h);
    int col() const;
    // Keeps the current row, or takes the first row below the fixed ones, and raises if the column
    // does not exist.
    void setCol(int c);
    int row() const;
    void setRow(int r);
    QStringList rowCells(int row) const;
    void setRowCells(int row, const QStringList& cells);
    QTableWidget* table() const;

    // Raised after the current cell has moved; a refusal moves it back to the previous cell.
    Event<QObject*, int, int, bool> OnSelectCell;       // (Sender; ACol, ARow; var CanSelect)
    Event<QObject*, int, int, QString> OnSetEditText;   // (Sender; ACol, ARow; const Value)

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    // Raises EInvalidGridOperation unless both indexes lie inside the grid.
    void check(int col, int row) const;
    // Has to run again after each change to the size or to the number of fixed rows or columns.
    void styleFixed();
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    // The sum of the five lowest bits, 1 + 2 + 4 + 8 + 16 = 31.
    int m_options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    // Set while the grid writes cells or moves back itself, so that those changes raise no events.
    bool m_syncing = false;
};

} // namespace vmo::vcl
