#pragma once
// TAppDesigner (component name "AppDesigner", caption "Администратор проекта"): the
// environment's explorer of open applications. A list of the children of one folder
// (CurrentFolder) in four view styles and five sort orders, the folder tree beside it, their
// menus and tool bar. The commands that open, close, rename, delete, create, copy, cut, paste
// and reorder items are AdminCommands (commands()); they are actions of the main window's
// action table, enabled by the administrator's state, and it answers the common edit commands
// with them when it has the focus. Items are referred to weakly (QPointer, item ids): a
// deleted or closed item simply drops out of the views.

#include "ide/admin/admin_commands.h"
#include "ide/admin/kind_images.h"
#include "ide/core/settings_store.h"
#include "ide/shell/edit_commands.h"
#include "ide/shell/item_listener.h"

#include "framework/project/project_item.h"
#include "framework/project/tree_helpers.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAbstractItemView;
class QAction;
class QActionGroup;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QStandardItem;
class QToolBar;
class QToolButton;
class QTreeView;
class QItemSelectionModel;
class QKeyEvent;

namespace vmo::kx {
class TItemFactory;
class TProjectItem;
class TRootItem;
}

namespace vmo::ide {

class AdminItemModel;
class TIDEForm;
class TTreeViewForm;

class TAppDesigner : public QWidget, public IdeItemListener, public EditCommandTarget {
    Q_OBJECT
public:
    explicit TAppDesigner(TIDEForm& form, QWidget* parent = nullptr);
    ~TAppDesigner() override;

    static QString caption() { return tr("Администратор проекта"); }

    // ---- state ----
    kx::TProjectItem* CurrentFolder() const { return m_currentFolder.data(); }
    kx::TProjectItem* SelectedItem() const { return m_selectedItem.data(); }
    int SortType = kx::psType;
    int ViewStyle = 0;

    // ---- operations other parts use ----
    void SetFolder(kx::TProjectItem* item);
    void SelectItem(kx::TProjectItem* item);
    // Adds or refreshes the row of an item of CurrentFolder; its row index, -1 otherwise.
    int ShowItemRow(kx::TProjectItem* item);
    void ItemSaved(kx::TProjectItem* item);
    void RemoveItemRow(kx::TProjectItem* item);
    void BuildCreateMenus();
    // Marks an item's row and folder node as cut; clears every such mark.
    void MarkCut(kx::TProjectItem* item);
    void ClearCutMarks();
    // Empties the list (its items are about to go).
    void ClearRows();
    // Edits an item's caption in the tree (inTree) or in the list.
    void EditCaption(kx::TProjectItem* item, bool inTree);
    // A new row's caption is edited at once (when the list is shown).
    void EditNewRow(kx::TProjectItem* item);
    // The folder tree takes the focus when it is shown.
    void FocusTree();
    // Selects every row of the list and gives it the focus.
    void SelectAll();

    AdminCommands& commands() { return m_commands; }
    const AdminCommands& commands() const { return m_commands; }

    // ---- views ----
    void SetViewStyle(int style);
    void SetSortType(int sortType);
    void SetTreeVisible(bool visible);
    bool TreeVisible() const;
    // The items of the selected rows, the focused one first.
    QList<kx::TProjectItem*> SelectedRows() const;
    bool SelectRows(const QList<kx::TProjectItem*>& items);
    // The row of an item in the list; null when it has none.
    QStandardItem* RowOf(const kx::TProjectItem* item) const;
    QStringList RowCaptions() const;
    // Whether the list or the tree has the focus and a selection (the item action rule).
    bool FocusedViewHasSelection() const;
    bool TreeFocused() const;

    TTreeViewForm* TreeView() const { return m_tree; }
    KindImages& Images() { return m_images; }
    AdminItemModel* ListModel() const { return m_rows; }
    QListView* IconView() const { return m_iconView; }
    QTreeView* ReportView() const { return m_reportView; }
    QAbstractItemView* ListView() const;
    QString StatusText(int panel) const;
    QMenu* ItemsPopupMenu() const { return m_itemsPopup; }
    QMenu* ListPopupMenu() const { return m_listPopup; }
    QMenu* CreateMenu() const { return m_createMenu; }
    QToolBar* ToolBar() const { return m_toolBar; }
    TIDEForm& ide() const { return m_form; }
    // An action of the administrator by name.
    QAction* action(const QString& name) const { return m_actions.value(name); }
    // Updates the visible-when rules and the tool buttons.
    void updateCommands();

    // EditCommandTarget
    unsigned editCommands() const override;
    void runEditCommand(EditCommand command) override;

    // IdeItemListener
    void itemClosing(kx::TProjectItem* item) override;
    void itemDeleting(kx::TProjectItem* item) override;
    void itemRenamed(kx::TProjectItem* item) override;
    void itemMoved(kx::TProjectItem* oldItem, kx::TProjectItem* newItem, bool keepLoaded) override;
    void itemSaving(kx::TProjectItem* item) override;
    void projectsChanged() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void giveBrowserImages();
    friend class TTreeViewForm;
    void buildViews();
    void buildActions();
    void buildMenus();
    void readSettings();
    void writeSettings();
    // The format settings are made once for a whole listing: making them is dear.
    QList<QStandardItem*> makeRow(kx::TProjectItem* item, const FormatSettings& format = FormatSettings::fromLocale(QLocale()));
    void fillRow(QList<QStandardItem*>& row, kx::TProjectItem* item, const FormatSettings& format = FormatSettings::fromLocale(QLocale()));
    void listFolder();
    void sortRows();
    void rowChanged(QStandardItem* cell);
    void currentRowChanged();
    void popupAt(const QPoint& globalPos);
    bool handleKey(QKeyEvent* key);
    // The caption is marked with QT_TRANSLATE_NOOP("IdeActions", "...").
    void addAction(const QString& name, const char* caption, const QString& shortcut,
        std::function<bool()> enabled, std::function<void()> run);

    TIDEForm& m_form;
    AdminCommands m_commands;
    KindImages m_images;
    QPointer<kx::TProjectItem> m_currentFolder;
    QPointer<kx::TProjectItem> m_selectedItem;
    TTreeViewForm* m_tree = nullptr;
    AdminItemModel* m_rows = nullptr;
    QItemSelectionModel* m_selection = nullptr;
    QStackedWidget* m_stack = nullptr;
    QListView* m_iconView = nullptr;
    QTreeView* m_reportView = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolButton* m_treeButton = nullptr;
    QToolButton* m_viewButton = nullptr;
    QLabel* m_status[4] = {};
    QMenu* m_itemsPopup = nullptr;
    QMenu* m_listPopup = nullptr;
    QMenu* m_createMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_sortMenu = nullptr;
    QActionGroup* m_viewGroup = nullptr;
    QActionGroup* m_sortGroup = nullptr;
    QHash<QString, QAction*> m_actions;
    int m_filling = 0;
};

// Installs the administrator into the main window (a tool window "AppDesigner"), its actions
// into the action table and its kind handler into the item manager; the administrator.
TAppDesigner* installAdministrator(TIDEForm& form);

} // namespace vmo::ide
