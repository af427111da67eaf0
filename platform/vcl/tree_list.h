#pragma once
// The grid suite's tree list without data binding (cxTreeList): columns, nodes with a text
// and a value per column, images asked from the application, nodes that say they have
// children before they do (filled when they first expand), sorting through the
// application's compare, and in-place editing the application may refuse or correct.
//
// Node objects are owned by the tree and go when their node goes (Delete, Clear, the
// tree itself); scripts hold them weakly.

#include "platform/vcl/control.h"
#include "platform/vcl/persistent.h"

#include <QHash>
#include <QPointer>

class QTreeWidget;
class QTreeWidgetItem;

namespace vmo::vcl {

class TreeList;
class TreeListNode;

enum TreeListSortOrder { soNone, soAscending, soDescending };
enum TreeListImageIndexType { tlitImageIndex, tlitSelectedIndex, tlitStateIndex, tlitOverlayIndex };

// The caption of a tree list column (shared with the data-aware tree list).
class TreeListCaption : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TreeListCaption(QObject* parent = nullptr) : Persistent(parent) { }
    QString text;
    int alignHorz = 0; // taLeftJustify, taRightJustify, taCenter
    std::function<void()> changed;
    void notify()
    {
        if (changed)
            changed();
    }
};

class TreeListColumnOptions : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TreeListColumnOptions(QObject* parent = nullptr) : Persistent(parent) { }
    bool editing = true;
    bool sorting = true;
    bool focusing = true;
};

class TreeListColumn : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TreeListColumn(QObject* owner = nullptr);
    ~TreeListColumn() override;
    TreeList* treeList() const { return m_tree.data(); }
    void setTreeList(TreeList* t);
    TreeListCaption* caption() const { return m_caption; }
    TreeListColumnOptions* options() const { return m_options; }
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    int width() const { return m_width; }
    void setWidth(int w);
    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int s);
    int alignment() const { return m_alignment; } // of the cells
    void setAlignment(int a);
    int itemIndex() const; // position among the tree's columns
    Component* streamParent() const override;

private:
    QPointer<TreeList> m_tree;
    TreeListCaption* m_caption;
    TreeListColumnOptions* m_options;
    int m_width = 100;
    int m_sortOrder = soNone;
    int m_alignment = 0;
    bool m_visible = true;
    friend class TreeList;
};

class TreeListNode : public Persistent {
    Q_OBJECT
public:
    TreeListNode(TreeList* tree, QTreeWidgetItem* item);
    TreeList* treeList() const { return m_tree; }
    QString text(int column) const;
    void setText(int column, const QString& t);
    Variant value(int column) const;
    void setValue(int column, const Variant& v);
    Variant data() const { return m_data; }
    void setData(const Variant& d) { m_data = d; }
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int i);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int i);
    // Children shown before they exist; cleared once the node has real children.
    bool hasChildren() const;
    void setHasChildren(bool on);
    bool expanded() const;
    void setExpanded(bool on);
    bool focused() const;
    void setFocused(bool on);
    bool selected() const;
    void setSelected(bool on);
    TreeListNode* parentNode() const; // null at the top
    int count() const;
    TreeListNode* item(int index) const; // raises on a bad index
    int level() const;
    int index() const;
    TreeListNode* addChild();
    TreeListNode* addChildFirst();
    TreeListNode* getFirstChild() const;
    TreeListNode* getNextSibling() const;
    TreeListNode* getPrevSibling() const;
    void expand(bool recursive);
    void collapse(bool recursive);
    void deleteChildren();
    void remove(); // Delete: the node and its children
    QTreeWidgetItem* qitem() const { return m_item; }

private:
    friend class TreeList;
    TreeList* m_tree;
    QTreeWidgetItem* m_item;
    Variant m_data;
    std::vector<Variant> m_values;
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
    bool m_hasChildren = false;
};

class TreeListOptions : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TreeListOptions(QObject* parent = nullptr) : Persistent(parent) { }
    // View
    bool headers = true;
    bool showRoot = true;
    bool columnAutoWidth = false;
    // Selection
    bool multiSelect = false;
    // Data and behaviour
    bool editing = true;
    bool sorting = true;
    bool incSearch = false;
    std::function<void()> changed;
    void notify()
    {
        if (changed)
            changed();
    }
};

class TreeList : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TreeList(QObject* owner = nullptr);
    ~TreeList() override;

    QTreeWidget* tree() const;
    TreeListOptions* optionsView() const { return m_optionsView; }
    TreeListOptions* optionsSelection() const { return m_optionsSelection; }
    TreeListOptions* optionsData() const { return m_optionsData; }
    TreeListOptions* optionsBehavior() const { return m_optionsBehavior; }
    ImageList* images() const { return m_images.data(); }
    void setImages(ImageList* l);

    int columnCount() const { return int(m_columns.size()); }
    TreeListColumn* column(int index) const;
    TreeListColumn* createColumn();
    void addColumn(TreeListColumn* c);
    void removeColumn(TreeListColumn* c);
    void layoutChanged();

    // Top-level nodes.
    int count() const;
    TreeListNode* item(int index) const;
    TreeListNode* add();            // a new top-level node at the end
    TreeListNode* addChild(TreeListNode* parent); // null parent: the top
    void clear();
    int absoluteCount() const;
    TreeListNode* focusedNode() const;
    void setFocusedNode(TreeListNode* n);
    int selectionCount() const;
    TreeListNode* selection(int index) const;
    void fullExpand();
    void fullCollapse();
    void beginUpdate();
    void endUpdate();
    // Sorts by the column whose SortOrder is set (through OnCompare when assigned).
    void sort();
    void showEdit(int column = 0);
    bool isEditing() const;

    TreeListNode* nodeOf(QTreeWidgetItem* item) const;
    // The order of two nodes: OnCompare when assigned, else their texts in the sort column.
    int compare(TreeListNode* a, TreeListNode* b);
    // The image a node shows (OnGetNodeImageIndex may change it).
    int imageIndexOf(TreeListNode* node, int type);
    void refreshImages();

    // (Sender; ANode1, ANode2; var ACompare: Integer)
    Event<QObject*, QObject*, QObject*, int> OnCompare;
    // (Sender; ANode; AIndexType; var AIndex)
    Event<QObject*, QObject*, int, int> OnGetNodeImageIndex;
    Event<QObject*, QObject*, bool> OnExpanding;   // (Sender; ANode; var Allow)
    Event<QObject*, QObject*, bool> OnCollapsing;  // (Sender; ANode; var Allow)
    Event<QObject*, QObject*> OnExpanded;          // (Sender; ANode)
    Event<QObject*, QObject*> OnCollapsed;
    Event<QObject*, QObject*, bool> OnEditing;     // (Sender; AColumn; var Allow)
    Event<QObject*, QObject*, QString, bool> OnEditValidate; // (Sender; AColumn; var AText; var AAccept)
    Event<QObject*, QObject*> OnEdited;            // (Sender; AColumn)
    Event<QObject*, QObject*, QObject*> OnFocusedNodeChanged; // (Sender; APrevFocusedNode, AFocusedNode)
    Event<QObject*> OnChange;                      // after a node was edited or focused

    void insertStreamChild(Component* child) override;
    void loaded() override;

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    friend class TreeListNode;
    friend class TreeListDelegate;
    TreeListNode* wrap(QTreeWidgetItem* item);
    void forget(QTreeWidgetItem* item);
    void applyOptions();
    bool beginEdit(int column);
    void endEdit(TreeListNode* node, int column, QString& text);

    TreeListOptions* m_optionsView;
    TreeListOptions* m_optionsSelection;
    TreeListOptions* m_optionsData;
    TreeListOptions* m_optionsBehavior;
    QPointer<ImageList> m_images;
    std::vector<QPointer<TreeListColumn>> m_columns;
    QHash<QTreeWidgetItem*, TreeListNode*> m_nodes;
    QPointer<TreeListNode> m_lastFocused;
    int m_updating = 0;
    bool m_sortPending = false;
    bool m_inExpand = false;
};

} // namespace vmo::vcl
