#pragma once
// TIDEForm (component name "IDEForm"): the development environment's main window. One
// QMainWindow: menus and tool bars built from the action table, tool windows docked around
// a central tab area of documents (script tabs, designed forms), the current application
// and item, the recent files, start-up and shut-down, and the project and item commands.
//
// Extension points for the other parts of the environment (see docs/ide.md):
//   - actions:       action(name), addIdeAction(spec, handler), setActionHandler(name, handler),
//                    addStateContributor(fn) — the enabling rules read an IdeState snapshot;
//   - tool windows:  toolWindows().add(objectName, title, widget, place);
//   - documents:     documents() is the central QTabWidget; a tab's widget may carry the item
//                    it shows in the dynamic property "vmoItemId" (the item's itemId());
//   - item views:    addItemListener(listener) gets EditItem and the five item hooks;
//   - options pages: optionsPages().add(order, title, factory);
//   - help:          help() resolves F1 keywords and shows the class reference.

#include "ide/core/action_table.h"
#include "ide/core/help_keyword.h"
#include "ide/core/ide_options.h"
#include "ide/core/recent_files.h"
#include "ide/core/settings_store.h"
#include "ide/shell/item_listener.h"
#include "ide/shell/options_dialog.h"
#include "ide/shell/tool_windows.h"

#include "framework/project/root_item.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QToolBar;

namespace vmo::kx {
class TProjectDialogForm;
}

namespace vmo::ide {

class HelpViewer;
class MessageLog;
class OpenApplicationsModel;
class ProjectTree;

class TIDEForm : public QMainWindow {
    Q_OBJECT
public:
    // The settings store file (empty: SettingsStore::defaultFileName()).
    explicit TIDEForm(const QString& settingsFile = QString(), QWidget* parent = nullptr);
    ~TIDEForm() override;

    // ---- state every IDE window reads ----
    kx::TRootItem* CurrentProject() const { return m_currentProject.data(); }
    kx::TProjectItem* CurrentItem() const { return m_currentItem.data(); }
    QList<QPointer<kx::TProjectItem>> DesignedItems; // items whose form designer is open
    // The break state, kept by the debugger.
    bool Stopped = false;

    TIDEOptions& options() { return m_options; }
    SettingsStore& settings() { return *m_store; }
    const RecentFiles& recentFiles() const { return m_recent; }

    void SetCurrentItem(kx::TProjectItem* item);
    void SetCurrentProject(kx::TRootItem* root);
    void AddRecentFile(const QString& fileName);
    void RemoveRecentFile(const QString& fileName);
    void RefreshProjects();

    // ---- start-up and shut-down ----
    // Restores the desktop, installs the hooks, loads the recent files, opens the first
    // argument (or the last application).
    void StartUp(const QStringList& arguments);
    // The close query: true when every application closed; "IDE/LastProject" is written
    // in every case.
    bool FormCloseQuery();
    // After a successful close query: hooks off, recent files and desktop written.
    void FormClose();
    // While the close query closes the applications (nothing may open one meanwhile).
    bool closing() const { return m_closing; }

    // ---- applications and items ----
    kx::TRootItem* FindProject(const QString& fileName) const;
    // The open application or the loaded one; null when the file does not exist or the
    // password was refused. Raises when the file cannot be read.
    kx::TRootItem* OpenProjectFile(const QString& fileName);
    void ShowProject(kx::TRootItem* root);
    // Loads the item and opens its views. Raises on a load failure.
    void EditItem(kx::TProjectItem* item, bool showDesigner);
    void CloseProjectItem(kx::TProjectItem* item);
    void SaveProjectItem(kx::TProjectItem* item);
    bool CloseApplication(kx::TRootItem* root);
    bool CloseItemForms();
    bool CloseAllProjects();
    void CheckItemSyntax(kx::TProjectItem* item, bool recurse);
    // Before a run-time package unloads: asks to close the designed forms (when any) and
    // closes the applications and items of the package's kinds; false keeps it loaded (the
    // user cancelled, or an item stayed open).
    bool PackageLoaderBeforeUnload(int package);

    // ---- the five item hooks ----
    void DoItemSave(kx::TProjectItem* item);
    void DoItemClose(kx::TProjectItem* item);
    void DoItemDelete(kx::TProjectItem* item);
    void DoItemRename(kx::TProjectItem* item);
    void DoItemSaveAs(kx::TProjectItem* item, kx::TProjectItem* newItem, bool keepLoaded);
    void installHooks(kx::TProjectItem* item);

    // ---- commands (what the actions run) ----
    void NewApplicationCommand();
    void OpenProjectCommand();
    void SaveProjectCommand();
    void SaveProjectAsCommand();
    void CloseProjectCommand();
    void CloseAllCommand();
    // kind: null for all kinds, else the kind the type filter preselects.
    void BrowseItemsCommand(const QString& kindKey);
    void FileSaveCommand();
    void FileSaveAsCommand();
    void FileCloseCommand();
    void ItemPropsCommand();
    void ProjectPropsCommand();
    void ViewMainCommand();
    void SwitchCommand();
    void ExportCommand();
    void CheckSyntaxCommand();
    void CheckAllCommand();
    // The options dialog; with orders, only the pages of those orders.
    void EnvironmentOptionsCommand(const QList<int>& orders = {});
    void SmartHelpCommand();

    // ---- extension points ----
    QAction* action(const QString& name) const { return m_actions.value(name); }
    const ActionSpec* actionSpec(const QString& name) const;
    // Adds an action of another part; its menu is the one of its category ("Tools" and
    // "Windows" go to their menus, others to the end of the matching menu).
    QAction* addIdeAction(const ActionSpec& spec, std::function<void()> handler);
    void setActionHandler(const QString& name, std::function<void()> handler);
    bool hasActionHandler(const QString& name) const { return m_handlers.contains(name); }
    // Every action of the window (its own and the parts'), in the order they were added.
    QStringList actionNames() const;
    void addStateContributor(std::function<void(IdeState&)> contributor);
    void addItemListener(IdeItemListener* listener);
    void removeItemListener(IdeItemListener* listener);
    ToolWindows& toolWindows() { return m_toolWindows; }
    QTabWidget* documents() const { return m_documents; }
    MessageLog* messageLog() const { return m_log; }
    ProjectTree* projectTree() const { return m_tree; }
    // The tree of the open applications and their items every view of them shows.
    OpenApplicationsModel* openApplications() const { return m_applications; }
    HelpViewer* help(); // made when first needed
    OptionsPages& optionsPages() { return m_optionsPages; }
    // The item browser of the open, browse and save-as commands, made when first asked for.
    kx::TProjectDialogForm* ProjectDialogForm();
    // The kinds' pictures the browser shows (the administrator's).
    void setBrowserImages(const QList<QIcon>& images);
    // Which window is active, for context help (the editor and designer set what they hold).
    std::function<HelpContext()> helpContextProvider;

    IdeState currentState() const;
    void updateActions();
    // Refreshes the action states once control is back in the event loop (several requests
    // make one pass): for state a part changes by code, with no key, click or focus change.
    void scheduleUpdate();
    // The caption rule: "VelmoraIDE", or "VelmoraIDE - <file name>".
    static QString captionFor(const kx::TRootItem* root);
    // Menus, actions and tool windows take their texts anew from the installed translators
    // (also on a language change event).
    void retranslate();
    // Runs a command: errors are shown through the prompter, never passed on.
    void guarded(const std::function<void()>& command);
    // Shows an error (through the prompter).
    static void showError(const QString& text);

signals:
    // After each pass over the action states: windows with commands of their own (tool bars
    // outside the action table) follow it.
    void actionsUpdated();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolWindows();
    void rebuildRecentMenu();
    void notify(const std::function<void(IdeItemListener*)>& call);
    void openRecent(const QString& fileName);
    bool passwordAccepted(kx::TRootItem* root);
    bool closeItemsOfModule(kx::TProjectItem* parent, int module);
    void refreshCaption();
    void showDefaultView(kx::TProjectItem* item);
    void closeDefaultViews(kx::TProjectItem* item);

    std::unique_ptr<SettingsStore> m_store;
    TIDEOptions m_options;
    RecentFiles m_recent;
    QPointer<kx::TRootItem> m_currentProject;
    QPointer<kx::TProjectItem> m_currentItem;
    QHash<QString, QAction*> m_actions;
    std::vector<ActionSpec> m_specs;
    QHash<QString, std::function<void()>> m_handlers;
    std::vector<std::function<void(IdeState&)>> m_contributors;
    std::vector<IdeItemListener*> m_listeners;
    QHash<QString, QMenu*> m_menus;
    QMenu* m_reopenMenu = nullptr;
    QToolBar* m_largeToolBar = nullptr;
    QToolBar* m_smallToolBar = nullptr;
    QTabWidget* m_documents = nullptr;
    MessageLog* m_log = nullptr;
    OpenApplicationsModel* m_applications = nullptr;
    ProjectTree* m_tree = nullptr;
    HelpViewer* m_help = nullptr;
    ToolWindows m_toolWindows;
    OptionsPages m_optionsPages;
    std::unique_ptr<kx::TProjectDialogForm> m_projectDialog;
    QList<QIcon> m_browserImages;
    bool m_updatePending = false;
    bool m_hooksInstalled = false;
    bool m_closed = false;
    bool m_closing = false;
};

} // namespace vmo::ide
