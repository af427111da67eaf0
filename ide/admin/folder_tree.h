#pragma once
// TTreeViewForm ("Папки"): every open application as a tree of its container items, under
// the top node "Проекты". It sits in the administrator's left panel (the tool button "Папки"
// shows and hides it): selecting a node lists that folder in the administrator, a double
// click activates the application or opens the item, F2 renames, dropping items onto a node
// copies (Ctrl) or moves them there.

#include <QPointer>
#include <QWidget>

class QMenu;
class QStandardItem;
class QTreeView;

namespace vmo::kx {
class TProjectItem;
class TRootItem;
}

namespace vmo::ide {

class AdminItemModel;
class TAppDesigner;

class TTreeViewForm : public QWidget {
    Q_OBJECT
public:
    TTreeViewForm(TAppDesigner& admin, QWidget* parent = nullptr);
    ~TTreeViewForm() override;

    void AddProject(kx::TRootItem* root);
    void RemoveProject(kx::TRootItem* root);
    void RefreshFolder(kx::TProjectItem* item);
    void SelectTreeItem(kx::TProjectItem* item);
    void AddFolder(kx::TProjectItem* item);
    void RemoveTreeItem(kx::TProjectItem* item);
    QStandardItem* FindItemNode(const kx::TProjectItem* item) const;
    // Adds the applications that have no node yet and drops the nodes of closed ones.
    void SyncProjects();
    // Bold for the current application.
    void SetCurrentProject(const kx::TRootItem* root);
    // The cut mark (a greyed node) of an item's node.
    void MarkCut(const kx::TProjectItem* item, bool cut);
    void ClearCutMarks();

    kx::TProjectItem* SelectedItem() const;
    bool HasSelection() const;
    // Selects an item's node (the administrator then lists that folder); false when it has none.
    bool SelectNode(const kx::TProjectItem* item);
    void StartRename();
    // The pop-up menu of the administrator's actions (made once they exist).
    void BuildPopup();

    QTreeView* view() const { return m_view; }
    AdminItemModel* model() const { return m_model; }
    QStandardItem* topNode() const { return m_top; }
    QMenu* popupMenu() const { return m_popup; }
    QMenu* createMenu() const { return m_createMenu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TAppDesigner;
    void sortNode(QStandardItem* node);
    void fillFolder(QStandardItem* node, kx::TProjectItem* item);
    void nodeChanged(QStandardItem* node);
    void selectionChanged();

    TAppDesigner& m_admin;
    AdminItemModel* m_model;
    QTreeView* m_view;
    QStandardItem* m_top;
    QMenu* m_popup;
    QMenu* m_createMenu;
    int m_filling = 0;
};

} // namespace vmo::ide
