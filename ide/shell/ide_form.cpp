/*
 * Holds the main window together: it builds the actions, menus, toolbars, tabs and dock windows
 * and ties them to the project framework. A command runs from a triggered QAction through the
 * handler stored under its name, inside guarded, which reports exceptions and asks for a refresh.
 * A refresh gathers one IdeState from the current project, the current item, the focused widget
 * and the contributors, and sets the actions by it. The constructor builds the parts, StartUp
 * installs the framework callbacks and may open a project, and FormClose takes those callbacks
 * back before the window dies.
 */
#include "ide/shell/ide_form.h"
#include "ide/shell/about_box.h"

#include "ide/shell/edit_commands.h"
#include "ide/shell/help_viewer.h"
#include "ide/shell/ide_translations.h"
#include "ide/shell/message_log.h"
#include "ide/shell/open_applications.h"
#include "ide/shell/project_tree.h"
#include "ide/shell/window_list_dialog.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/dialogs/item_action.h"
#include "framework/dialogs/project_dialog.h"
#include "framework/project/item_factory.h"
#include "framework/project/kx_app.h"
#include "framework/project/package_loader.h"
#include "framework/project/projects.h"

#include "platform/base/prompter.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/standard_icons.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

namespace vmo::ide {

namespace {

// One top menu as data. The key names the menu in m_menus and is also the category that sends
// actions of other parts to it, so a renamed key has to match the literals Edit, Tools and Windows
// used in the code below.
struct MenuSpec {
    const char* key;
    const char* title; // translated in the context "IdeMenus"
    std::vector<const char*> items; // action names, "-" a separator, "@reopen" the recent files
};

// The order here is the order on the menu bar and inside each menu. Titles stay in their source
// language, since QT_TRANSLATE_NOOP only marks them for extraction; menuText translates them at
// each use, which lets retranslate start again from the source text.
const std::vector<MenuSpec>& menuSpecs()
{
    static const std::vector<MenuSpec> specs = {
        { "File", QT_TRANSLATE_NOOP("IdeMenus", "&Файл"),
            { "FileNew", "FileOpen", "OpenProject", "@reopen", "-", "FileSave", "FileSaveAs", "SaveProject",
                "SaveProjectAs", "-", "FileClose", "CloseProject", "CloseAll", "-", "FileItemProps", "-",
                "FilePrint", "FilePrintSetup", "-", "FileExit" } },
        { "Edit", QT_TRANSLATE_NOOP("IdeMenus", "&Правка"),
            { "CommonEditUndo", "CommonEditRedo", "-", "CommonEditCut", "CommonEditCopy", "CommonEditPaste",
                "CommonEditDelete", "CommonEditSelectAll", "-", "EditAlignToGrid", "EditBringToFront",
                "EditSendToBack", "EditAlign", "EditSize", "EditScale", "EditTabOrder", "EditCreateOrder",
                "EditLock" } },
        { "Find", QT_TRANSLATE_NOOP("IdeMenus", "П&оиск"), { "Find", "FindNext", "Replace" } },
        { "View", QT_TRANSLATE_NOOP("IdeMenus", "&Вид"),
            { "ViewAdm", "ViewObjIsp", "ViewCodeExpl", "ViewEdit", "ViewAlignPalette", "-", "ViewMessages",
                "ViewBreakPoints", "ViewCallStack", "ViewWatches", "ViewDebugProjects", "-", "BrowseUnits",
                "BrowseForms", "Switch" } },
        { "Project", QT_TRANSLATE_NOOP("IdeMenus", "Пр&оект"),
            { "ProjectViewMain", "-", "ProjectCheckSyntax", "ProjectCheckAll", "ProjectCompile",
                "ProjectBuildAll", "-", "ProjectImport", "ProjectExport", "ProjectAddToRepository", "-",
                "ProjectAbout", "ProjectProps" } },
        { "Debug", QT_TRANSLATE_NOOP("IdeMenus", "О&тладка"),
            { "DebugRun", "DebugStepOver", "DebugStepIn", "DebugStepOut", "DebugRunToCursor", "DebugStop",
                "DebugShowExecutionPoint", "DebugCauseBreak", "-", "DebugAddBreakPoint", "DebugAddWatch",
                "DebugEvaluate", "-", "DebugMode", "DebugRefresh", "DebugReset" } },
        { "Tools", QT_TRANSLATE_NOOP("IdeMenus", "Н&астройки"),
            { "ToolsEnvironment", "ToolsSyntax", "ToolsPackages" } },
        { "Windows", QT_TRANSLATE_NOOP("IdeMenus", "&Окна"), { "SelectWindow", "-" } },
        { "Help", QT_TRANSLATE_NOOP("IdeMenus", "&?"),
            { "HelpContents", "HelpClassReference", "SmartHelp", "-", "HelpSupport", "HelpAbout" } },
    };
    return specs;
}

// Kept outside the table because the submenu has no MenuSpec of its own, while buildMenus and
// retranslate need the same source text.
const char* const ReopenTitle = QT_TRANSLATE_NOOP("IdeMenus", "Открыть снова");

QString menuText(const char* title)
{
    return QCoreApplication::translate("IdeMenus", title);
}

// Picks the menu for an action that isn't in the standard table. Two categories go to Edit by
// name, a category equal to a menu key goes to that menu, and the rest end in Tools: "Designer"
// gives Edit, "Debug" gives Debug, "Reports" gives Tools.
QString menuOfCategory(const QString& category)
{
    if (category == QLatin1String("Common Edit Actions") || category == QLatin1String("Designer"))
        return QStringLiteral("Edit");
    for (const MenuSpec& m : menuSpecs())
        if (category == QLatin1String(m.key))
            return category;
    return QStringLiteral("Tools");
}

// An action missing from this table gets a null icon, so a toolbar shows its text instead. The
// lookup is case-sensitive and needs the exact action name.
QIcon standardIcon(const QString& name)
{
    static const QHash<QString, QStyle::StandardPixmap> icons = {
        { QStringLiteral("FileNew"), QStyle::SP_FileIcon },
        { QStringLiteral("FileOpen"), QStyle::SP_DialogOpenButton },
        { QStringLiteral("FileSave"), QStyle::SP_DialogSaveButton },
        { QStringLiteral("OpenProject"), QStyle::SP_DirOpenIcon },
        { QStringLiteral("SaveProject"), QStyle::SP_DriveFDIcon },
        { QStringLiteral("CloseAll"), QStyle::SP_DialogCloseButton },
        { QStringLiteral("BrowseUnits"), QStyle::SP_FileDialogContentsView },
        { QStringLiteral("BrowseForms"), QStyle::SP_FileDialogDetailedView },
        { QStringLiteral("Switch"), QStyle::SP_BrowserReload },
        { QStringLiteral("DebugRun"), QStyle::SP_MediaPlay },
        { QStringLiteral("DebugStepIn"), QStyle::SP_ArrowDown },
        { QStringLiteral("DebugStepOver"), QStyle::SP_ArrowForward },
        { QStringLiteral("SmartHelp"), QStyle::SP_DialogHelpButton },
    };
    const auto it = icons.constFind(name);
    return it == icons.constEnd() ? QIcon() : vcl::standardIcon(*it);
}

} // namespace

// An empty settingsFile selects the default file, and DelphiScript stands in while the framework
// names no default script. The settings are loaded in the body before anything visible is made,
// because the language comes from them.
TIDEForm::TIDEForm(const QString& settingsFile, QWidget* parent)
    : QMainWindow(parent),
      m_store(std::make_unique<SettingsStore>(settingsFile.isEmpty() ? SettingsStore::defaultFileName() : settingsFile)),
      m_options(kx::DefaultScript.isEmpty() ? QStringLiteral("DelphiScript") : kx::DefaultScript),
      m_toolWindows(this)
{
    setObjectName(QStringLiteral("IDEForm"));
    m_options.load(*m_store);
    // Before any window is built: every text below is translated as it is made.
    applyIdeLanguage(m_options.language());
    setWindowTitle(captionFor(nullptr));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks
        | QMainWindow::GroupedDragging);
    m_documents = new QTabWidget(this);
    m_documents->setObjectName(QStringLiteral("Documents"));
    m_documents->setDocumentMode(true);
    m_documents->setTabsClosable(true);
    m_documents->setMovable(true);
    setCentralWidget(m_documents);
    // When the last tab goes, index is -1 and widget() gives null, so the current item is left as
    // it was; the same holds for a tab without an item id. The tab carries an id and not a
    // pointer, and the result of FromId is checked because the item may no longer exist.
    connect(m_documents, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* w = m_documents->widget(index);
        const QVariant id = w ? w->property("vmoItemId") : QVariant();
        if (id.isValid())
            if (kx::TProjectItem* item = kx::TProjectItem::FromId(id.toInt()))
                SetCurrentItem(item);
        scheduleUpdate();
    });
    // A loaded item is closed through CloseProjectItem, so the widget isn't deleted here and an
    // exception on the way is shown as a message. A widget marked vmoDefaultView without a loaded
    // item is simply deleted. Any other tab stays.
    connect(m_documents, &QTabWidget::tabCloseRequested, this, [this](int index) {
        QWidget* w = m_documents->widget(index);
        const QVariant id = w ? w->property("vmoItemId") : QVariant();
        kx::TProjectItem* item = id.isValid() ? kx::TProjectItem::FromId(id.toInt()) : nullptr;
        if (item && item->Loaded)
            guarded([this, item] { CloseProjectItem(item); });
        else if (w && w->property("vmoDefaultView").toBool())
            delete w;
    });
    // The menus and toolbars look their actions up by name in m_actions, so the actions have to
    // exist first.
    buildActions();
    buildMenus();
    buildToolWindows();
    statusBar()->showMessage(QString());
    // The states are refreshed once after what changes them: focus, the clipboard, and the
    // user's keys and clicks inside any window (a selection, a text typed); the parts call
    // updateActions for what they change themselves.
    connect(qApp, &QApplication::focusChanged, this, [this] { scheduleUpdate(); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { scheduleUpdate(); });
    qApp->installEventFilter(this);
    resize(1100, 720);
    // Called directly and not through the timer, so the actions have their states before the
    // window is first shown.
    updateActions();
}

// A window destroyed without being closed still goes through FormClose, which takes the framework
// callbacks back. FormCloseQuery isn't called on this path, so it doesn't try to close the
// projects.
TIDEForm::~TIDEForm()
{
    if (!m_closed)
        FormClose();
    // The widgets go after this body, with focus and current-tab changes on the way: none of
    // them may reach the half-destroyed window.
    QObject::disconnect(qApp, nullptr, this, nullptr);
    QObject::disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
    qApp->removeEventFilter(this);
    m_documents->disconnect(this);
    // These callbacks hold a bare this, and the tree and the log can outlive the members of this
    // class, since the base class deletes child widgets last.
    m_tree->OnSelect = nullptr;
    m_tree->OnOpen = nullptr;
    m_log->OnJump = nullptr;
    m_projectDialog.reset();
}

// Built on first use and kept, so later calls get the same dialog. The images may arrive before or
// after that: setBrowserImages stores them for this place and also hands them to a dialog that
// already exists.
kx::TProjectDialogForm* TIDEForm::ProjectDialogForm()
{
    if (!m_projectDialog) {
        m_projectDialog = std::make_unique<kx::TProjectDialogForm>(this);
        m_projectDialog->IncludeOptions = kx::optionBit(kx::ioContainer);
        m_projectDialog->ExcludeOptions = kx::optionBit(kx::ioSystem);
        m_projectDialog->SetImages(m_browserImages);
    }
    return m_projectDialog.get();
}

void TIDEForm::setBrowserImages(const QList<QIcon>& images)
{
    m_browserImages = images;
    if (m_projectDialog)
        m_projectDialog->SetImages(images);
}

// Shows the file name without its folder: a project in /work/demo/shop.prj gives "VelmoraIDE -
// shop.prj". No project, or one with an empty FileName, gives the bare name.
QString TIDEForm::captionFor(const kx::TRootItem* root)
{
    if (!root || root->FileName.isEmpty())
        return QStringLiteral("VelmoraIDE");
    return QStringLiteral("VelmoraIDE - ") + QFileInfo(root->FileName).fileName();
}

void TIDEForm::refreshCaption()
{
    setWindowTitle(captionFor(CurrentProject()));
}

// ---- actions and menus ----

void TIDEForm::buildActions()
{
    // The actions are made without handlers, which are then attached by name. An action that gets
    // none stays disabled, because updateActions requires a handler.
    for (const ActionSpec& spec : standardActions())
        addIdeAction(spec, nullptr);
    auto on = [this](const char* name, std::function<void()> handler) {
        setActionHandler(QString::fromLatin1(name), std::move(handler));
    };
    on("FileNew", [this] { NewApplicationCommand(); });
    on("FileOpen", [this] { BrowseItemsCommand(QString()); });
    on("BrowseForms", [this] { BrowseItemsCommand(QStringLiteral("FORM")); });
    on("BrowseUnits", [this] { BrowseItemsCommand(QStringLiteral("UNIT")); });
    on("FileSave", [this] { FileSaveCommand(); });
    on("FileSaveAs", [this] { FileSaveAsCommand(); });
    on("FileClose", [this] { FileCloseCommand(); });
    on("FileItemProps", [this] { ItemPropsCommand(); });
    on("OpenProject", [this] { OpenProjectCommand(); });
    on("SaveProject", [this] { SaveProjectCommand(); });
    on("SaveProjectAs", [this] { SaveProjectAsCommand(); });
    on("CloseProject", [this] { CloseProjectCommand(); });
    on("CloseAll", [this] { CloseAllCommand(); });
    on("FileExit", [this] { close(); });
    on("ProjectViewMain", [this] { ViewMainCommand(); });
    on("Switch", [this] { SwitchCommand(); });
    on("ProjectImport",
        [] { Prompter::current().MessageDlg(tr("В стадии разработки."), MsgDlgType::mtInformation, mbOK); });
    on("ProjectExport", [this] { ExportCommand(); });
    on("ProjectCheckSyntax", [this] { CheckSyntaxCommand(); });
    on("ProjectCheckAll", [this] { CheckAllCommand(); });
    on("ProjectProps", [this] { ProjectPropsCommand(); });
    on("ViewMessages", [this] { m_toolWindows.showDockable(QStringLiteral("LogForm")); });
    on("ToolsEnvironment", [this] { EnvironmentOptionsCommand(); });
    on("SmartHelp", [this] { SmartHelpCommand(); });
    on("HelpContents", [this] {
        help()->showContents();
        m_toolWindows.showDockable(QStringLiteral("HelpViewer"));
    });
    on("HelpClassReference", [this] {
        help()->showFile(help()->referenceFolder() + QStringLiteral("/classes.html"));
        m_toolWindows.showDockable(QStringLiteral("HelpViewer"));
    });
    on("HelpSupport", [this] {
        const QUrl url(m_store->readString(QStringLiteral("IDE/SupportUrl")));
        // Only web pages: a setting must not start programs or open local files.
        if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            QDesktopServices::openUrl(url);
        else
            Prompter::current().MessageDlg(tr("Адрес поддержки не задан."), MsgDlgType::mtInformation, mbOK);
    });
    on("HelpAbout", [this] {
        AboutBox box(QUrl(m_store->readString(QStringLiteral("IDE/AboutUrl"))), this);
        kx::runDialog(box);
    });
    // The list holds the tool windows first and the document tabs after them, so the chosen row is
    // split by the number of docks: with 3 docks and 2 tabs, row 2 is the last dock and row 4 is
    // tab 4 - 3 = 1. A row of -1 meets neither condition and nothing happens.
    on("SelectWindow", [this] {
        const QList<QDockWidget*> docks = m_toolWindows.all();
        QStringList titles;
        for (QDockWidget* dock : docks)
            titles << dock->windowTitle();
        for (int i = 0; i < m_documents->count(); ++i)
            titles << m_documents->tabText(i);
        WindowListDialog dialog(titles, this);
        if (kx::runDialog(dialog) != QDialog::Accepted)
            return;
        const int row = dialog.chosenRow();
        if (row >= 0 && row < docks.size())
            m_toolWindows.showDockable(docks[row]->objectName());
        else if (row >= docks.size())
            m_documents->setCurrentIndex(row - int(docks.size()));
    });
    const struct {
        const char* name;
        EditCommand command;
    } edits[] = { { "CommonEditCopy", ecCopy }, { "CommonEditCut", ecCut }, { "CommonEditDelete", ecDelete },
        { "CommonEditPaste", ecPaste }, { "CommonEditRedo", ecRedo }, { "CommonEditSelectAll", ecSelectAll },
        { "CommonEditUndo", ecUndo } };
    for (const auto& e : edits) {
        const EditCommand command = e.command;
        // The focus is looked up when the command runs, not when it is bound, so the handler
        // serves whatever widget has the focus at that moment.
        on(e.name, [command] { runEditCommand(QApplication::focusWidget(), command); });
    }
}

// Compares exact names one by one; null when none fits. The pointer leads into m_specs, so don't
// keep it across addIdeAction, which appends to that list.
const ActionSpec* TIDEForm::actionSpec(const QString& name) const
{
    for (const ActionSpec& s : m_specs)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Makes one action per name. For a name already present the new spec is ignored and just the
// handler, if given, replaces the old one, so a part can supply the handler of a standard action
// by adding it again. Before the menus are built no menu entry is made here; buildMenus places the
// standard actions by its own table.
QAction* TIDEForm::addIdeAction(const ActionSpec& spec, std::function<void()> handler)
{
    if (QAction* existing = m_actions.value(spec.name)) {
        if (handler)
            setActionHandler(spec.name, std::move(handler));
        return existing;
    }
    auto* a = new QAction(spec.text(), this);
    a->setObjectName(spec.name);
    a->setProperty("category", spec.category);
    if (!spec.shortcut.isEmpty())
        a->setShortcut(QKeySequence(spec.shortcut, QKeySequence::PortableText));
    // Application-wide, so the shortcut also works while another window, such as a floating dock,
    // is active.
    a->setShortcutContext(Qt::ApplicationShortcut);
    a->setVisible(!spec.hidden);
    a->setCheckable(bool(spec.checked));
    a->setIcon(standardIcon(spec.name));
    // The lambda can outlive the spec reference, so it keeps its own copy of the name.
    const QString name = spec.name;
    connect(a, &QAction::triggered, this, [this, name] {
        // The handler is looked up at each trigger, so setActionHandler can replace it later
        // without a new connection. It is copied out of the hash because a running handler may
        // replace or remove itself.
        const std::function<void()> h = m_handlers.value(name);
        if (h)
            guarded(h);
        scheduleUpdate();
    });
    m_actions.insert(spec.name, a);
    m_specs.push_back(spec);
    if (handler)
        m_handlers.insert(spec.name, std::move(handler));
    // Actions of other parts join the menu of their category.
    if (!m_menus.isEmpty() && !findStandardAction(spec.name))
        if (QMenu* menu = m_menus.value(menuOfCategory(spec.category)))
            menu->addAction(a);
    scheduleUpdate();
    return a;
}

QStringList TIDEForm::actionNames() const
{
    QStringList names;
    for (const ActionSpec& s : m_specs)
        names << s.name;
    return names;
}

// An empty handler takes the command away: its entry is removed, and the next updateActions
// disables the action. The name isn't checked against the known actions, so a misspelt one is
// stored but no action uses it.
void TIDEForm::setActionHandler(const QString& name, std::function<void()> handler)
{
    if (handler)
        m_handlers.insert(name, std::move(handler));
    else
        m_handlers.remove(name);
    scheduleUpdate();
}

// A contributor runs at the end of currentState, after the fields filled there, so it can
// overwrite them. It is called at each refresh and should be quick, and what it captures has to
// stay alive as long as it is called.
void TIDEForm::addStateContributor(std::function<void(IdeState&)> contributor)
{
    m_contributors.push_back(std::move(contributor));
    scheduleUpdate();
}

// Listeners aren't owned: one that goes away before the window has to call removeItemListener.
// Null and a second registration are ignored, so a listener hears of each event once.
void TIDEForm::addItemListener(IdeItemListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void TIDEForm::removeItemListener(IdeItemListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void TIDEForm::notify(const std::function<void(IdeItemListener*)>& call)
{
    const std::vector<IdeItemListener*> listeners = m_listeners; // a listener may remove itself
    for (IdeItemListener* l : listeners)
        call(l);
}

// A name in the table that has no action is skipped silently, so when an entry is missing from a
// menu, compare its name with the standard actions.
void TIDEForm::buildMenus()
{
    for (const MenuSpec& m : menuSpecs()) {
        QMenu* menu = menuBar()->addMenu(menuText(m.title));
        menu->setObjectName(QStringLiteral("Menu") + QLatin1String(m.key));
        m_menus.insert(QLatin1String(m.key), menu);
        for (const char* item : m.items) {
            const QString name = QLatin1String(item);
            if (name == QLatin1String("-"))
                menu->addSeparator();
            else if (name == QLatin1String("@reopen")) {
                m_reopenMenu = menu->addMenu(menuText(ReopenTitle));
                m_reopenMenu->setObjectName(QStringLiteral("TBReopenSubmenu"));
                // Hidden until rebuildRecentMenu has a file to show.
                m_reopenMenu->menuAction()->setVisible(false);
            } else if (QAction* a = m_actions.value(name)) {
                menu->addAction(a);
            }
        }
    }
    // The Windows menu lists the tool windows when it opens.
    QMenu* windows = m_menus.value(QStringLiteral("Windows"));
    // The first two entries, SelectWindow and the separator, stay; what follows is taken out and
    // added again from the current docks. The toggle actions belong to their docks, so they are
    // removed from the menu but not deleted.
    connect(windows, &QMenu::aboutToShow, this, [this, windows] {
        const QList<QAction*> actions = windows->actions();
        for (int i = 2; i < actions.size(); ++i)
            windows->removeAction(actions[i]);
        for (QDockWidget* dock : m_toolWindows.all())
            windows->addAction(dock->toggleViewAction());
    });
    m_largeToolBar = addToolBar(QStringLiteral("LargeToolBar"));
    // QMainWindow finds toolbars by object name when it restores a saved state, so these names
    // have to stay unique and unchanged.
    m_largeToolBar->setObjectName(QStringLiteral("LargeToolBar"));
    for (const char* n : { "FileNew", "FileOpen", "FileSave", "OpenProject", "SaveProject", "CloseAll" })
        m_largeToolBar->addAction(m_actions.value(QLatin1String(n)));
    m_smallToolBar = addToolBar(QStringLiteral("SmallToolBar"));
    m_smallToolBar->setObjectName(QStringLiteral("SmallToolBar"));
    for (const char* n : { "BrowseUnits", "BrowseForms", "Switch", "DebugRun", "DebugStepIn", "DebugStepOver" })
        m_smallToolBar->addAction(m_actions.value(QLatin1String(n)));
    // The main window's pop-up menu repeats the Tools menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { m_menus.value(QStringLiteral("Tools"))->popup(mapToGlobal(at)); });
}

// Makes the dock windows and registers the options pages. The project tree and the log are built
// at once, while the help viewer is handed over as a factory. Titles are passed in their source
// language, only marked for translation.
void TIDEForm::buildToolWindows()
{
    m_applications = new OpenApplicationsModel(this);
    m_tree = new ProjectTree(*m_applications, this);
    // Selecting nothing passes null: the current item is cleared, but the current project stays.
    // Otherwise the item's root, if it has one, becomes the current project too.
    m_tree->OnSelect = [this](kx::TProjectItem* item) {
        SetCurrentItem(item);
        if (auto* root = item ? item->rootItem() : nullptr)
            SetCurrentProject(root);
    };
    m_tree->OnOpen = [this](kx::TProjectItem* item) {
        guarded([this, item] {
            // A container inside a project isn't opened for editing; one without a parent is.
            if (kx::hasOption(item->Options, kx::ioContainer) && item->Parent())
                return;
            EditItem(item, true);
        });
    };
    m_toolWindows.add(QStringLiteral("ProjectTree"), QT_TRANSLATE_NOOP("IdeToolWindows", "Проекты"), m_tree,
        { Qt::LeftDockWidgetArea, QString(), true });
    m_log = new MessageLog(this);
    m_log->OnJump = [this](const LogMark& mark) {
        guarded([this, mark] {
            kx::TRootItem* root = FindProject(mark.fileName);
            // An empty item path means the project itself. When no item comes out of the lookup,
            // the jump is dropped without a message.
            kx::TProjectItem* item = root && !mark.itemPath.isEmpty() ? root->GetItem(mark.itemPath) : root;
            if (!item)
                return;
            EditItem(item, false);
            // The item is opened first, so listeners can find its editor when they are told the
            // line and column.
            notify([&](IdeItemListener* l) { l->showErrorLine(item, mark.line, mark.column); });
        });
    };
    m_toolWindows.add(QStringLiteral("LogForm"), QT_TRANSLATE_NOOP("IdeToolWindows", "Протокол"), m_log,
        { Qt::BottomDockWidgetArea, QStringLiteral("debug"), true });
    // The factory stores the viewer in m_help before returning it. Until it has run there is no
    // viewer, so other code should go through help() and not read m_help.
    m_toolWindows.addLater(QStringLiteral("HelpViewer"), QT_TRANSLATE_NOOP("IdeToolWindows", "Справка"),
        [this] {
            m_help = new HelpViewer(this);
            m_help->setReferenceFolder(HelpViewer::defaultDocFolder() + QStringLiteral("/classref"));
            return m_help;
        },
        { Qt::RightDockWidgetArea, QString(), false });

    // The leading number is the page's order, by which EnvironmentOptionsCommand can pick single
    // pages.
    m_optionsPages.add(
        1, QT_TRANSLATE_NOOP("IdeOptionsPages", "Десктоп"), [this](QWidget* parent) -> OptionsPage* {
            return new TIDEOptForm(
                m_options,
                QStringList { QStringLiteral("DelphiScript"), QStringLiteral("VBScript"),
                    QStringLiteral("JavaScript") },
                [this] {
                    // The framework's globals are set along with the store, so the new values
                    // count in this session as well. The language is written only when it differs
                    // from the stored one, and flush comes last so that it covers both writes.
                    kx::DefaultScript = m_options.DefaultScript;
                    kx::ConfirmOnClose = m_options.ConfirmOnClose;
                    m_options.save(*m_store);
                    if (m_options.Language != m_store->readString(QStringLiteral("IDE/Language")))
                        m_store->write(QStringLiteral("IDE/Language"), m_options.Language);
                    m_store->flush();
                },
                parent);
        });
    m_optionsPages.add(
        8, QT_TRANSLATE_NOOP("IdeOptionsPages", "Справка"), [this](QWidget* parent) -> OptionsPage* {
            // Making this page also brings the help viewer into being, because the contents path
            // is asked from help().
            return new TKXHlpOptForm(SettingsStore::defaultIniFileName(m_store->fileName()),
                HelpViewer::defaultDocFolder(), help()->contentsFile(), parent);
        });
}

HelpViewer* TIDEForm::help()
{
    // Called for its effect and not its result: the factory given to addLater sets m_help, so the
    // member is read only after this call.
    m_toolWindows.content(QStringLiteral("HelpViewer"));
    return m_help;
}

// Writes the texts again from their source strings. Actions and menus are found by the names and
// keys they were stored under, and absent ones are skipped. The window title has no translated
// part, so it isn't touched.
void TIDEForm::retranslate()
{
    for (const ActionSpec& s : m_specs)
        if (QAction* a = m_actions.value(s.name))
            a->setText(s.text());
    for (const MenuSpec& m : menuSpecs())
        if (QMenu* menu = m_menus.value(QLatin1String(m.key)))
            menu->setTitle(menuText(m.title));
    if (m_reopenMenu)
        m_reopenMenu->setTitle(menuText(ReopenTitle));
    m_toolWindows.retranslate();
}

void TIDEForm::changeEvent(QEvent* event)
{
    // Qt sends LanguageChange when a translator is installed or removed, so changing the language
    // needs no separate call to renew the texts.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

// Drops the old entries and makes them again from m_recent, so the numbering starts at 1 after
// each change. Before buildMenus there is no submenu and nothing is done.
void TIDEForm::rebuildRecentMenu()
{
    if (!m_reopenMenu)
        return;
    m_reopenMenu->clear();
    int n = 0;
    for (const QString& file : m_recent.entries()) {
        // The path is put in last, so a percent sign followed by a digit inside it isn't taken for
        // a placeholder. The ampersand makes the number's first digit an access key.
        QAction* a = m_reopenMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(file));
        a->setData(file);
        connect(a, &QAction::triggered, this, [this, file] { guarded([this, file] { openRecent(file); }); });
    }
    m_reopenMenu->menuAction()->setVisible(!m_recent.isEmpty());
}

// A missing file isn't passed to OpenProjectFile. Answering no keeps its entry, which suits a file
// that is only away for now, such as one on an unplugged drive.
void TIDEForm::openRecent(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile()) {
        // The file is gone: say so and offer to drop the entry.
        if (Prompter::current().MessageDlg(tr("Файл '%1' не найден. Удалить его из списка?").arg(fileName),
                MsgDlgType::mtConfirmation, mbYesNo)
            == mrYes)
            RemoveRecentFile(fileName);
        return;
    }
    if (kx::TRootItem* root = OpenProjectFile(fileName))
        ShowProject(root);
}

// ---- state and the enabling rules ----

IdeState TIDEForm::currentState() const
{
    // A snapshot shared by the rules of one refresh, so the actions are judged by the same facts.
    // Without a project or an item, their fields keep the defaults of IdeState.
    IdeState s;
    kx::TRootItem* project = CurrentProject();
    s.anyProjectOpen = kx::Projects().count() > 0;
    s.hasProject = project != nullptr;
    if (project) {
        s.projectModified = project->Modified;
        s.projectChildrenChanged = project->ChildrenChanged();
        s.projectCanRun = kx::hasOption(project->Options, kx::ioCanRun);
        s.projectLanguage = project->Language;
        s.projectAttached = !project->DebugNodes.isEmpty();
    }
    if (kx::TProjectItem* item = CurrentItem()) {
        s.hasItem = true;
        s.itemLoaded = item->Loaded;
        s.itemModified = item->Modified;
        s.itemHasForm = item->hasForm();
        s.itemHasScript = item->hasScript();
        s.itemCanMove = kx::hasOption(item->Options, kx::ioCanMove);
        s.itemRunning = item->State == kx::isRunning;
        s.designerActive = item->State == kx::isDesigning;
    }
    s.stopped = Stopped;
    s.editCommands = editCommandsOf(QApplication::focusWidget());
    for (const auto& c : m_contributors)
        c(s);
    return s;
}

// Folds many requests into one: the first call starts a zero timer, and further calls before it
// fires return at once, so ten changes inside one event cost one updateActions. The timer has this
// window as its context, so it does nothing once the window is destroyed.
void TIDEForm::scheduleUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, [this] { updateActions(); });
}

void TIDEForm::updateActions()
{
    // Cleared before the work, so a request made while the states are being set starts a new pass
    // and isn't lost.
    m_updatePending = false;
    const IdeState s = currentState();
    // The rule is called by its full name, vmo::ide::isEnabled, because the plain name would find
    // QWidget::isEnabled inside this class.
    for (const ActionSpec& spec : m_specs) {
        QAction* a = m_actions.value(spec.name);
        if (!a)
            continue;
        // A command that nothing carries out yet is shown disabled.
        a->setEnabled(m_handlers.contains(spec.name) && vmo::ide::isEnabled(spec, s));
        // setChecked emits toggled but not triggered, so showing a state doesn't run the command's
        // handler.
        if (spec.checked)
            a->setChecked(spec.checked(s));
    }
    emit actionsUpdated();
}

// Installed on the application, so it sees events on their way to other windows and widgets too.
// It runs before the receiver has handled the event, which is why it only schedules the refresh:
// by the time the timer fires, the selection or text is up to date. The listed events aren't
// swallowed; they go on to the base class.
bool TIDEForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        scheduleUpdate();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Coming back to the window counts as a change too, since something may have altered the state
// while another window was active.
bool TIDEForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        scheduleUpdate();
    return QMainWindow::event(event);
}

void TIDEForm::showError(const QString& text)
{
    Prompter::current().MessageDlg(text, MsgDlgType::mtError, mbOK);
}

// Wraps commands started from signals and callbacks, because Qt doesn't support exceptions leaving
// a slot. The refresh is scheduled after a failure as well, since the command may have changed
// something before it threw.
void TIDEForm::guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(tr("Неизвестная ошибка."));
    }
    scheduleUpdate();
}

// ---- current application and item, recent files ----

void TIDEForm::SetCurrentItem(kx::TProjectItem* item)
{
    m_currentItem = item;
    scheduleUpdate();
}

void TIDEForm::SetCurrentProject(kx::TRootItem* root)
{
    // Also stops a loop: m_currentProject is set before the tree is told, so if the tree reports
    // the selection back through OnSelect, that second call ends here.
    if (m_currentProject == root)
        return;
    m_currentProject = root;
    refreshCaption();
    m_tree->setCurrent(root);
    scheduleUpdate();
}

void TIDEForm::AddRecentFile(const QString& fileName)
{
    m_recent.add(fileName);
    rebuildRecentMenu();
}

void TIDEForm::RemoveRecentFile(const QString& fileName)
{
    m_recent.remove(fileName);
    rebuildRecentMenu();
}

// The tree is renewed before the listeners are told, so they meet it up to date. The current item
// is selected again only when it is a container; for other items, the call to refresh alone
// settles what is selected.
void TIDEForm::RefreshProjects()
{
    m_tree->refresh(CurrentProject());
    if (kx::TProjectItem* item = CurrentItem(); item && kx::hasOption(item->Options, kx::ioContainer))
        m_tree->select(item);
    notify([](IdeItemListener* l) { l->projectsChanged(); });
    scheduleUpdate();
}

// ---- start-up and shut-down ----

void TIDEForm::installHooks(kx::TProjectItem* item)
{
    // The hooks are stored outside this window and may be called after it is gone; the QPointer is
    // then null and the hook does nothing.
    QPointer<TIDEForm> self(this);
    // A null item means the hooks of the shared manager, while a given item gets hooks of its own.
    // Both are TItemHooks, so the same code fills either.
    kx::TItemHooks& hooks = item ? static_cast<kx::TItemHooks&>(*item) : static_cast<kx::TItemHooks&>(kx::ProjectItemManager());
    hooks.OnItemSave = [self](kx::TProjectItem* i) {
        if (self)
            self->DoItemSave(i);
    };
    hooks.OnItemClose = [self](kx::TProjectItem* i) {
        if (self)
            self->DoItemClose(i);
    };
    hooks.OnItemSaveAs = [self](kx::TProjectItem* i, kx::TProjectItem* n, bool keep) {
        if (self)
            self->DoItemSaveAs(i, n, keep);
    };
    hooks.OnItemDelete = [self](kx::TProjectItem* i) {
        if (self)
            self->DoItemDelete(i);
    };
    hooks.OnItemRename = [self](kx::TProjectItem* i) {
        if (self)
            self->DoItemRename(i);
    };
}

// Runs after construction and before the user works with the window. Callbacks, options and the
// recent list are set up first, so a project opened at the end meets a complete environment.
void TIDEForm::StartUp(const QStringList& arguments)
{
    kx::SetIdeRunning(true);
    // The default layout serves both when storing the desktop is switched off and when restoring
    // it fails.
    if (!m_options.StoreDesktop || !m_toolWindows.restoreDesktop(*m_store))
        m_toolWindows.defaultDesktop();
    kx::ConfirmOnClose = m_options.ConfirmOnClose;
    kx::DefaultScript = m_options.DefaultScript;
    installHooks(nullptr);
    // Tells FormClose that there are manager hooks to take back.
    m_hooksInstalled = true;
    // The loader callbacks and RootResolver hold a bare this, unlike the item hooks, so they must
    // not outlive the window. FormClose clears them, and the destructor makes sure it has run.
    kx::PackageLoader().OnAfterLoad = [this](int) { RefreshProjects(); };
    kx::PackageLoader().OnAfterUnload = [this](int) { RefreshProjects(); };
    kx::PackageLoader().OnQueryUnload = [this](int package) {
        // An exception while asking is shown and answered with false, so it doesn't travel into
        // the loader.
        try {
            return PackageLoaderBeforeUnload(package);
        } catch (const std::exception& e) {
            showError(QString::fromUtf8(e.what()));
            return false;
        }
    };
    // Asks for the current project at each use, so item actions follow a change of project without
    // being told.
    kx::TKXItemAction::RootResolver = [this]() -> kx::TProjectItem* { return CurrentProject(); };
    m_recent.fromText(m_store->readString(QStringLiteral("IDE/RecentFiles")));
    rebuildRecentMenu();
    QString file = arguments.isEmpty() ? QString() : arguments.first();
    // The last project is a substitute only for an absent or empty argument. An argument that
    // names a missing file opens nothing and doesn't fall back to it.
    if (file.isEmpty() && m_options.OpenLastProject)
        file = m_store->readString(QStringLiteral("IDE/LastProject"));
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        // A relative argument depends on the folder the program was started in, so the path is
        // made absolute before it is handed on.
        const QString path = QFileInfo(file).absoluteFilePath();
        try {
            if (kx::TRootItem* root = OpenProjectFile(path))
                ShowProject(root);
        } catch (const std::exception& e) {
            showError(tr("Не удалось открыть '%1': %2").arg(path, QString::fromUtf8(e.what())));
        }
    }
    updateActions();
}

// Closes the projects and answers whether the window may close. An exception counts as no, so the
// window stays open.
bool TIDEForm::FormCloseQuery()
{
    // Read before CloseAllProjects, because the current project may be gone afterwards. It is
    // stored even when closing is refused, and StartUp reads it when the last project is to be
    // reopened.
    const QString last = CurrentProject() ? CurrentProject()->FileName : QString();
    bool ok = false;
    m_closing = true;
    try {
        ok = CloseAllProjects();
    } catch (...) {
        ok = false;
    }
    // Reached after an exception too, since the catch falls through to here; m_closing must not
    // stay set in a window that remains open.
    m_closing = false;
    m_store->write(QStringLiteral("IDE/LastProject"), last);
    m_store->flush();
    return ok;
}

// Reached from closeEvent and from the destructor, and m_closed lets the work happen once. The
// listeners are told first, while the current project, the current item and the framework
// callbacks are still in place.
void TIDEForm::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    notify([](IdeItemListener* l) { l->environmentClosed(); });
    kx::PackageLoader().OnAfterLoad = nullptr;
    kx::PackageLoader().OnAfterUnload = nullptr;
    kx::PackageLoader().OnQueryUnload = nullptr;
    kx::TKXItemAction::RootResolver = nullptr;
    if (m_hooksInstalled) {
        // Copying a freshly made TItemHooks clears the manager's hooks. A window that was never
        // started skips this, so it doesn't wipe hooks it hasn't set.
        kx::ProjectItemManager().copyHooksFrom(kx::TItemHooks());
        m_hooksInstalled = false;
    }
    // Order matters below: the list is written before it is cleared, and the desktop is saved
    // before the tool windows are hidden, or their hidden state would be what is stored.
    m_store->write(QStringLiteral("IDE/RecentFiles"), m_recent.toText());
    m_recent.clear();
    if (m_options.StoreDesktop)
        m_toolWindows.saveDesktop(*m_store);
    m_store->flush();
    m_toolWindows.hideToolWindows();
    m_currentProject = nullptr;
    m_currentItem = nullptr;
    kx::SetIdeRunning(false);
}

// Once FormClose has run there is nothing left to ask, so a further close is accepted at once.
// Otherwise a refusal from FormCloseQuery ignores the event, which keeps the window open with its
// callbacks in place.
void TIDEForm::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// ---- options and help ----

void TIDEForm::EnvironmentOptionsCommand(const QList<int>& orders)
{
    // An empty list shows all registered pages; a list with only 8 asks for the help page
    // registered in buildToolWindows.
    EnvironmentOptionsDialog dialog(orders.isEmpty() ? m_optionsPages : m_optionsPages.only(orders), this);
    kx::runDialog(dialog);
}

// Finds help for the place where the user is: helpContextProvider describes it, helpKeyword turns
// it into a keyword with the class facts built here, and the viewer looks that up. Without a
// provider the context keeps its initial values.
void TIDEForm::SmartHelpCommand()
{
    HelpContext context;
    if (helpContextProvider)
        context = helpContextProvider();
    ClassFacts facts;
    // Answers from the registry. An unknown class publishes nothing, and property names are
    // compared without regard to case, so "caption" finds "Caption".
    facts.publishes = [](const QString& cls, const QString& prop) {
        const rtti::ClassInfo* info = rtti::Registry::instance().findClass(cls);
        if (!info)
            return false;
        for (const rtti::PropertyInfo* p : rtti::Registry::instance().publishedProperties(info))
            if (p->name.compare(prop, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // An unknown class gives an empty name, which lets a walk up the base classes end.
    facts.baseOf = [](const QString& cls) {
        const rtti::ClassInfo* info = rtti::Registry::instance().findClass(cls);
        return info ? info->baseName : QString();
    };
    const QString keyword = helpKeyword(context, facts);
    if (keyword.isEmpty())
        help()->showContents();
    else
        help()->showKeyword(keyword);
    // Comes last, when the viewer exists and its page is already set, so the window opens on the
    // right text.
    m_toolWindows.showDockable(QStringLiteral("HelpViewer"));
}

} // namespace vmo::ide
