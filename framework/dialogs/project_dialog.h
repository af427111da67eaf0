#pragma once
// TProjectDialogForm, the item browser: the items of one folder of an application, a type
// filter over the openable kinds, a drop-down tree of the application's folders, list and
// table views. The development environment keeps one instance for its open, browse and
// save-as commands; the include and exclude options and the type index persist between uses.

#include "framework/project/item_types.h"

#include "platform/storage/guid.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPointer>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QWidget;

namespace vmo::kx {

class TItemFactory;
class TProjectItem;

class TProjectDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TProjectDialogForm(QWidget* parent = nullptr);
    ~TProjectDialogForm() override;

    QList<QIcon> Images;             // by image index; not owned by the items
    TItemOptions IncludeOptions = 0;
    TItemOptions ExcludeOptions = 0;
    int TypeIndex = -1;              // the preselected type entry minus one; -1: all
    // Save as: OK also takes a typed name that names no entry of the folder (otherwise an
    // item could never be saved into an empty folder or under a new name).
    bool AcceptNewName = false;

    // Prepares the dialog for Item (type entries, folder tree, current folder and
    // selection) and runs it; the modal result.
    int BrowseProject(TProjectItem* item);
    // The preparation alone (what BrowseProject does before running).
    void Prepare(TProjectItem* item);

    TProjectItem* GetSelectedItem() const;
    TProjectItem* GetSelectedFolder() const { return m_folder.data(); }
    QString GetItemName() const;
    void SetImages(const QList<QIcon>& images) { Images = images; }
    // TypeIndex := the entry of the item's kind minus one; unchanged when none matches.
    void SetFilterForItemClass(const TProjectItem* item);

    // ---- what the controls do ----
    void SetCurrentFolder(TProjectItem* folder);
    void SelectItem(TProjectItem* item);
    void SetTypeEntry(int entry);   // a change of the type combo
    void ItemOK();                  // OK, double click, Enter
    void UpClick();
    void RootClick();
    void SetTableView(bool table);  // the list and table buttons
    void DropDown();                // shows the folder tree
    void PickFolderInTree(TProjectItem* folder); // a click on a node of the dropped tree

    // ---- controls (tests work them directly) ----
    QTreeWidget* SelView;
    QToolButton* DropButton;
    QToolButton* UpperButton;
    QToolButton* RootButton;
    QToolButton* NewFolderButton;
    QToolButton* ListButton;
    QToolButton* TableButton;
    QTreeView* List;
    QStandardItemModel* ListModel;
    QLineEdit* NameEdit;
    QComboBox* TypeCombo;
    QPushButton* OpenButton;
    QPushButton* CancelBtn;
    QTreeView* DropDownTree;
    QStandardItemModel* TreeModel;

    // The kinds behind the type entries after the first ("Все").
    const std::vector<TItemFactory*>& typeKinds() const { return m_kinds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillTypes();
    void fillTree(TProjectItem* item);
    void fillList();
    QIcon icon(int index) const;
    void hideTree();

    QPointer<TProjectItem> m_folder;
    std::vector<TItemFactory*> m_kinds;
    bool m_treeClicked = false;
};

} // namespace vmo::kx
