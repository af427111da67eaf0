#pragma once
// The database tree list (the grid suite's cxDBTreeList): groups shown as a tree by key and
// parent field under a root value, edited in place (posted at once with the immediate-post
// option), moved by drag and drop, with the expanded groups kept across changes.

#include "platform/db/controls/grid.h"
#include "platform/db/models/tree_model.h"

#include "platform/vcl/control.h"
#include "platform/vcl/tree_list.h"

class QTreeView;

namespace vmo::db {

class DBTreeList;

enum DataControllerOption { dcoAssignGroupingValues, dcoAssignMasterDetailKeys, dcoSaveExpanding, dcoSortByDisplayText,
                            dcoFocusTopRowAfterSorting, dcoGroupsAlwaysExpanded, dcoImmediatePost, dcoInsertOnNewItemRowFocusing };

class TreeListDataController : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TreeListDataController(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    DataSource* dataSource() const { return m_source.data(); }
    void setDataSource(DataSource* s);
    QString keyField;
    QString parentField;
    QString imageIndexField;
    int options = 1 << dcoSaveExpanding;
    bool immediatePost() const { return options & (1 << dcoImmediatePost); }
    std::function<void()> changed;
    void notify()
    {
        if (changed)
            changed();
    }

private:
    QPointer<DataSource> m_source;
};

using vcl::TreeListCaption;

class TreeListColumn : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TreeListColumn(QObject* owner = nullptr);
    ~TreeListColumn() override;
    DBTreeList* treeList() const { return m_tree.data(); }
    void setTreeList(DBTreeList* t);
    TreeListCaption* caption() const { return m_caption; }
    ColumnDataBinding* dataBinding() const { return m_binding; }
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    int width() const { return m_width; }
    void setWidth(int w);
    vcl::Component* streamParent() const override;

private:
    ComponentRef<DBTreeList> m_tree;
    TreeListCaption* m_caption;
    ColumnDataBinding* m_binding;
    int m_width = 0;
    bool m_visible = true;
    friend class DBTreeList;
};

class DBTreeList : public vcl::Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBTreeList(QObject* owner = nullptr);
    ~DBTreeList() override;

    QTreeView* treeView() const;
    DataSetTreeModel* model() const { return m_model; }
    TreeListDataController* dataController() const { return m_controller; }
    Variant rootValue() const { return m_rootValue; }
    void setRootValue(const Variant& v);
    GridOptions* optionsView() const { return m_optionsView; }
    GridOptions* optionsSelection() const { return m_optionsSelection; }
    GridOptions* optionsBehavior() const { return m_optionsBehavior; }
    GridOptions* optionsData() const { return m_optionsData; }
    int dragMode() const { return m_dragMode; } // dmManual 0, dmAutomatic 1
    void setDragMode(int m);

    int columnCount() const { return int(m_columns.size()); }
    TreeListColumn* column(int index) const;
    void addColumn(TreeListColumn* c);
    void removeColumn(TreeListColumn* c);
    void layoutChanged();

    // The key of the focused node (Null when none).
    Variant focusedKey() const;
    // Opens the in-place editor on the focused node.
    void showEdit();
    void hideEdit();
    void fullExpand();
    void fullCollapse();
    bool isEditing() const;
    int selectionCount() const;

    // (Sender; APrevFocusedNode, AFocusedNode: TObject)
    vcl::Event<QObject*, QObject*, QObject*> OnFocusedNodeChanged;
    // Before a node is dragged: (Sender; AKey: Variant; var Allow: Boolean).
    vcl::Event<QObject*, Variant, bool> OnBeginDragNode;
    // Before a dropped node takes its new parent: (Sender; AKey, ANewParentKey: Variant;
    // var Allow: Boolean); the root value as ANewParentKey for the top.
    vcl::Event<QObject*, Variant, Variant, bool> OnMoveTo;

    void insertStreamChild(vcl::Component* child) override;
    void loaded() override;

protected:
    int defaultColor() const override { return vcl::clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    void applyOptions();
    void follow(int dataRow);

    DataSetTreeModel* m_model;
    TreeListDataController* m_controller;
    GridOptions* m_optionsView;
    GridOptions* m_optionsSelection;
    GridOptions* m_optionsBehavior;
    GridOptions* m_optionsData;
    std::vector<QPointer<TreeListColumn>> m_columns;
    std::vector<QString> m_expanded; // keys, across rebuilds
    Variant m_rootValue = Variant::null();
    int m_dragMode = 0;
    bool m_following = false;
};

} // namespace vmo::db
