#pragma once
// TTreeViewForm ("Папки"): every open application as a tree of its container items, under
// the top node "Проекты". It sits in the administrator's left panel (the tool button "Папки"
// shows and hides it): selecting a node lists that folder in the administrator, a double
// click activates the application or opens the item, F2 renames, dropping items onto a node
// copies (Ctrl) or moves them there. It shows the main window's tree of open applications
// (OpenApplicationsModel) through FolderTreeModel.

#include <QSet>
#include <QWidget>

class QMenu;
class QModelIndex;
class QStandardItem;
class QTreeView;

namespace vmo::kx {
class TProjectItem;
class TRootItem;
}

namespace vmo::ide {

class FolderTreeModel;
class OpenApplicationsModel;
class TAppDesigner;

class TTreeViewForm : public QWidget {
    Q_OBJECT
public:
    TTreeViewForm(TAppDesigner& admin, QWidget* parent = nullptr);
    ~TTreeViewForm() override;

    // Reads an item's children anew, shows them and lists the item in the administrator.
    void RefreshFolder(kx::TProjectItem* item);
    // A new item (a folder) joins the tree.
    void AddFolder(kx::TProjectItem* item);
    void RemoveTreeItem(kx::TProjectItem* item);
    // A renamed item's node shows its caption.
    void ItemRenamed(kx::TProjectItem* item);
    // The node of an item in the tree of open applications when this tree shows it; null
    // otherwise.
    QStandardItem* FindItemNode(const kx::TProjectItem* item) const;
    // The index of an item's node in the view's model; invalid when not shown.
    QModelIndex IndexOf(const kx::TProjectItem* item) const;
    // Brings the tree in line with the open applications: a newly opened one is expanded and
    // selected.
    void SyncProjects();
    // Bold for the current application.
    void SetCurrentProject(const kx::TRootItem* root);
    // The cut mark (a greyed node) of an item's node.
    void MarkCut(kx::TProjectItem* item);
    void ClearCutMarks();

    kx::TProjectItem* SelectedItem() const;
    bool HasSelection() const;
    // Selects an item's node (the administrator then lists that folder); false when it has none.
    bool SelectNode(const kx::TProjectItem* item);
    void StartRename();
    // The pop-up menu of the administrator's actions (made once they exist).
    void BuildPopup();

    QTreeView* view() const { return m_view; }
    FolderTreeModel* model() const { return m_model; }
    QMenu* popupMenu() const { return m_popup; }
    QMenu* createMenu() const { return m_createMenu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNewProject(kx::TRootItem* root);
    void selectionChanged();

    TAppDesigner& m_admin;
    OpenApplicationsModel& m_applications;
    FolderTreeModel* m_model;
    QTreeView* m_view;
    QMenu* m_popup;
    QMenu* m_createMenu;
    // The applications the tree has shown (a newly opened one is expanded and selected).
    QSet<int> m_shown;
};

} // namespace vmo::ide
