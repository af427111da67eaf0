// The administrator window: its views, menus, settings, listing and selection. The commands
// are in admin_commands.cpp.

#include "ide/admin/app_designer.h"

#include "ide/admin/admin_item_model.h"
#include "ide/admin/folder_tree.h"
#include "ide/shell/ide_form.h"

#include "framework/dialogs/project_dialog.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/item_operation.h"
#include "framework/project/project_item.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/project/storage_lock.h"

#include "platform/vcl/standard_icons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::ide {

namespace {

// Indexed by ViewStyle, 0 to 3. The strings are only marked for translation here; buildMenus
// passes them through tr() when it makes the menu.
const char* const ViewCaptions[] = { QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "Крупные значки"),
    QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "Мелкие значки"),
    QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "Список"),
    QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "Таблица") };
// Indexed by SortType, 0 to 4, the same number that is cast to kx::TItemSortType for the
// comparison, so the order of these captions must follow that type.
const char* const SortCaptions[] = { QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "По порядку создания"),
    QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "По имени элемента"),
    QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "По имени объекта"),
    QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "По размеру"),
    QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "По дате") };
// The captions in column order. A click on column c sorts by type c + 1, so column 2 ("Размер")
// gives type 3 ("По размеру"); moving a column means moving its sort type too.
const char* const ColumnCaptions[] = { QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "Элемент"),
    QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "Имя"), QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "Размер"),
    QT_TRANSLATE_NOOP("vmo::ide::TAppDesigner", "Изменён") };

// The settings of this window share one prefix: "SortType" is stored as
// "Forms/AppDesigner/SortType".
QString settingKey(const char* name)
{
    return QStringLiteral("Forms/AppDesigner/") + QLatin1String(name);
}

} // namespace

// The build steps depend on each other: buildActions connects to the commands, buildMenus looks
// the actions up by name, and readSettings sets the view and sort menus, the tree button and the
// tree, so it has to run after all of them. The applications are listed last, when the images and
// the create menus are ready.
TAppDesigner::TAppDesigner(TIDEForm& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
    , m_commands(*this)
{
    setObjectName(QStringLiteral("AppDesigner"));
    setWindowTitle(caption());
    buildViews();
    buildActions();
    buildMenus();
    m_tree->BuildPopup();
    readSettings();
    // The kind handler: every kind gets its image now and when it registers later.
    QPointer<TAppDesigner> self(this);
    // This hook is global and can be called long after the constructor, so it holds a QPointer and
    // does nothing once the window is gone. It has to be in place before RegisterInShell below, or
    // the kinds already registered would get no image.
    kx::ShellRegisterFactory = [self](kx::TItemFactory* kind) {
        if (!self)
            return;
        self->m_images.registerKind(kind);
        self->giveBrowserImages();
    };
    kx::ShellUnregisterFactory = [](kx::TItemFactory*) { };
    kx::ProjectItemManager().RegisterInShell();
    giveBrowserImages();
    BuildCreateMenus();
    m_form.addItemListener(this);
    // The tool bar's edit buttons and the create menus are no actions of the main window:
    // they follow each of its passes (a clipboard filled elsewhere enables "Вставить").
    connect(&m_form, &TIDEForm::actionsUpdated, this, &TAppDesigner::updateCommands);
    m_tree->SyncProjects();
}

// The item browser of the open, browse and save-as commands shows the kinds' pictures too.
void TAppDesigner::giveBrowserImages()
{
    m_form.setBrowserImages(m_images.icons());
}

// The administrator goes with the main window's children, after the window's own members:
// nothing of the window is touched here (the settings were written when they changed).
TAppDesigner::~TAppDesigner()
{
    // The global hooks go first, so that a kind registered later does not reach a window that is
    // being destroyed.
    kx::ShellRegisterFactory = nullptr;
    kx::ShellUnregisterFactory = nullptr;
    // Both callbacks capture this and use m_commands. The model is a QObject child and is deleted
    // by the base destructor, after m_commands is gone, so it must not keep them until then.
    m_rows->CanDrop = nullptr;
    m_rows->Drop = nullptr;
}

// Builds the tool bar, the splitter with the folder tree and the list, and the status line. The
// icon view and the table are two faces of one model and one selection model, so changing the view
// style keeps both the rows and what is selected.
void TAppDesigner::buildViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("AdminToolBar"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout->addWidget(m_toolBar);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("AdminSplitter"));
    splitter->setChildrenCollapsible(false);
    m_tree = new TTreeViewForm(*this, splitter);
    m_rows = new AdminItemModel(this);
    m_rows->setColumnCount(4);
    for (int c = 0; c < 4; ++c) {
        auto* header = new QStandardItem(tr(ColumnCaptions[c]));
        header->setData(c + 1, Qt::UserRole); // the column's tag: its sort type
        if (c == 2)
            header->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_rows->setHorizontalHeaderItem(c, header);
    }
    m_selection = new QItemSelectionModel(m_rows, this);
    m_stack = new QStackedWidget(splitter);
    m_iconView = new QListView(m_stack);
    m_iconView->setObjectName(QStringLiteral("ListView"));
    m_reportView = new QTreeView(m_stack);
    m_reportView->setObjectName(QStringLiteral("ReportView"));
    m_reportView->setRootIsDecorated(false);
    m_reportView->setUniformRowHeights(true);
    m_reportView->header()->setSectionsClickable(true);
    m_reportView->header()->setStretchLastSection(true);
    for (QAbstractItemView* v : { static_cast<QAbstractItemView*>(m_iconView), static_cast<QAbstractItemView*>(m_reportView) }) {
        v->setModel(m_rows);
        // Must follow setModel, which gives the view a selection model of its own; the shared one
        // replaces it.
        v->setSelectionModel(m_selection);
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Only the edit key starts an edit from the view itself. A double click opens the item
        // instead, and the rename command calls edit() directly.
        v->setEditTriggers(QAbstractItemView::EditKeyPressed);
        v->setDragEnabled(true);
        v->setAcceptDrops(true);
        v->setDropIndicatorShown(true);
        v->setDragDropMode(QAbstractItemView::DragDrop);
        v->setDefaultDropAction(Qt::MoveAction);
        v->setContextMenuPolicy(Qt::DefaultContextMenu);
        // Keys and focus changes arrive at the view, mouse presses at its viewport, so eventFilter
        // has to watch both.
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        connect(v, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
            // The enabled states may date from before this click. They are worked out again first,
            // so that OpenItem is judged by the row just clicked.
            m_form.updateActions();
            if (QAction* a = action(QStringLiteral("OpenItem")); a && a->isEnabled())
                a->trigger();
        });
        m_stack->addWidget(v);
    }
    m_reportView->setColumnWidth(0, 180);
    m_reportView->setColumnWidth(1, 140);
    m_reportView->setColumnWidth(2, 70);
    // Columns 0 to 3 give sort types 1 to 4. Type 0, the creation order, belongs to no column and
    // is chosen from the sort menu.
    connect(m_reportView->header(), &QHeaderView::sectionClicked, this, [this](int column) { SetSortType(column + 1 > 4 ? 4 : column + 1); });
    // Both signals are needed: a selection can change while the current index stays, and
    // setCurrentIndex with NoUpdate moves the current index alone. currentRowChanged ignores them
    // while m_filling is raised.
    connect(m_selection, &QItemSelectionModel::currentChanged, this, [this] { currentRowChanged(); });
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] { currentRowChanged(); });
    // Rows selected by a command or another window (also while the list is refilled) change
    // what the actions may do.
    connect(m_selection, &QItemSelectionModel::selectionChanged, &m_form, &TIDEForm::scheduleUpdate);
    // The model sends itemChanged for a user's edit and also for each text, icon or colour set by
    // code. Code that changes cells therefore raises m_filling around it, or rowChanged could take
    // the change for a rename.
    connect(m_rows, &QStandardItemModel::itemChanged, this, [this](QStandardItem* cell) { rowChanged(cell); });
    m_rows->CanDrop = [this](const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy) {
        return m_commands.DropRefusal(items, target, copy).isEmpty();
    };
    // done stays false unless DropItems ran to its end and returned true, so a drop that raised
    // counts as not done.
    m_rows->Drop = [this](const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy) {
        bool done = false;
        m_form.guarded([&] { done = m_commands.DropItems(items, target, copy); });
        return done;
    };
    splitter->addWidget(m_tree);
    splitter->addWidget(m_stack);
    // The tree keeps its width when the window grows; the list takes the extra space.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 180, 420 });
    layout->addWidget(splitter, 1);

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("AdminStatus"));
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(4, 1, 4, 1);
    // SelectItem fills panel 1 with the row's place in the creation order and panel 2 with its
    // Name; SetFolder puts the application's file name into panel 3, which takes the spare width.
    for (int i = 0; i < 4; ++i) {
        m_status[i] = new QLabel(status);
        m_status[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_status[i]->setFrameShape(QFrame::StyledPanel);
        statusLayout->addWidget(m_status[i], i == 3 ? 1 : 0);
    }
    m_status[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status[1]->setMinimumWidth(40);
    m_status[2]->setMinimumWidth(90);
    layout->addWidget(status);
}

// Registers one action with the main window and keeps it in m_actions, where action() finds it by
// name. The two callbacks are handed to the main window, so each is wrapped in a check that the
// administrator still exists. The enabled callback is the action's custom rule and is asked on
// each update pass; it must be cheap and must cope with nothing being selected.
void TAppDesigner::addAction(const QString& name, const char* text, const QString& shortcut,
    std::function<bool()> enabled, std::function<void()> run)
{
    ActionSpec spec;
    spec.name = name;
    spec.category = QStringLiteral("Administrator");
    spec.caption = text;
    spec.rule = Rule::Custom;
    spec.hidden = true; // shown in the administrator's own menus and tool bar
    QPointer<TAppDesigner> self(this);
    spec.custom = [self, enabled = std::move(enabled)](const IdeState&) { return self && enabled(); };
    QAction* a = m_form.addIdeAction(spec, [self, run = std::move(run)] {
        if (self)
            run();
    });
    // The spec marks the action as hidden, so the action itself is made visible again; otherwise
    // the administrator's own menus would not show it.
    a->setVisible(true);
    // The key strings are in Qt's portable form, such as "Shift+Del", and read the same in each
    // interface language. An empty string means no key.
    if (!shortcut.isEmpty()) {
        // The administrator's own keys: F2 and F5 mean other things elsewhere in the window.
        a->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Qualified because this class has its own addAction. A shortcut limited to a widget and
        // its children works only when the action has been added to that widget.
        QWidget::addAction(a);
    }
    m_actions.insert(name, a);
}

void TAppDesigner::buildActions()
{
    // The two tests that most rules are built from. item asks for a selection in the view last
    // used as well as a selected item; option gives false when nothing is selected, so it may be
    // called alone.
    auto item = [this] { return FocusedViewHasSelection() && SelectedItem(); };
    auto option = [this](kx::TItemOption o) { return SelectedItem() && kx::hasOption(SelectedItem()->Options, o); };
    addAction(
        QStringLiteral("ActivateProject"), QT_TRANSLATE_NOOP("IdeActions", "Активизировать"), QString(),
        [this] {
            // Only an application has no parent, and the one already current needs no activating.
            kx::TProjectItem* s = SelectedItem();
            return s && !s->Parent() && s != m_form.CurrentProject();
        },
        [this] { m_commands.ActivateProject(); });
    addAction(
        QStringLiteral("AdminCloseProject"), QT_TRANSLATE_NOOP("IdeActions", "Закрыть проект"), QString(),
        [this] { return SelectedItem() != nullptr; }, [this] { m_commands.CloseProject(); });
    // An application has no parent and is refused here: it is closed, not deleted. item() comes
    // first in the test because SelectedItem() is dereferenced after it.
    addAction(
        QStringLiteral("DeleteItem"), QT_TRANSLATE_NOOP("IdeActions", "Удалить"), QStringLiteral("Shift+Del"),
        [item, option, this] { return item() && SelectedItem()->Parent() && option(kx::ioCanDelete); },
        [this] { m_commands.DeleteItem(); });
    addAction(QStringLiteral("CloseItem"), QT_TRANSLATE_NOOP("IdeActions", "Закрыть"), QString(), item,
        [this] { m_commands.CloseItem(); });
    addAction(
        QStringLiteral("RenameItem"), QT_TRANSLATE_NOOP("IdeActions", "Переименовать"), QStringLiteral("F2"),
        [item, option] { return item() && option(kx::ioCanRename); }, [this] { m_commands.RenameItem(); });
    addAction(QStringLiteral("OpenItem"), QT_TRANSLATE_NOOP("IdeActions", "Открыть"), QString(), item,
        [this] { m_commands.OpenItem(); });
    addAction(
        QStringLiteral("OpenFolder"), QT_TRANSLATE_NOOP("IdeActions", "Открыть папку"), QString(),
        [this, option] {
            return FocusedViewHasSelection() && option(kx::ioCanOpen) && option(kx::ioContainer);
        },
        [this] { m_commands.OpenFolder(); });
    addAction(
        QStringLiteral("Upper"), QT_TRANSLATE_NOOP("IdeActions", "Вверх"), QString(),
        [this] { return CurrentFolder() && CurrentFolder()->Parent(); }, [this] { m_commands.Upper(); });
    addAction(
        QStringLiteral("RefreshItem"), QT_TRANSLATE_NOOP("IdeActions", "Обновить"), QStringLiteral("F5"),
        [this] { return CurrentFolder() != nullptr; }, [this] { m_commands.RefreshItem(); });
    addAction(
        QStringLiteral("CreationOrder"), QT_TRANSLATE_NOOP("IdeActions", "Порядок создания..."), QString(),
        [this] { return CurrentFolder() != nullptr; }, [this] { m_commands.CreationOrder(); });
    addAction(
        QStringLiteral("AdminItemProps"), QT_TRANSLATE_NOOP("IdeActions", "Свойства..."), QString(),
        [this] { return SelectedItem() != nullptr; },
        [this] {
            // ItemPropsCommand takes no argument and works on the main window's current item, so
            // the selected item is made current first. SelectedItem() is read again afterwards,
            // since the command may have changed what is selected.
            m_form.SetCurrentItem(SelectedItem());
            m_form.ItemPropsCommand();
            if (SelectedItem())
                ShowItemRow(SelectedItem());
        });
    addAction(
        QStringLiteral("AdminFolderProps"), QT_TRANSLATE_NOOP("IdeActions", "Свойства папки..."), QString(),
        [this] { return CurrentFolder() != nullptr; },
        [this] {
            // SelectItem also makes the folder the main window's current item, which is the one
            // ItemPropsCommand shows.
            SelectItem(CurrentFolder());
            m_form.ItemPropsCommand();
        });
    // The main window's "Вверх" runs the administrator's.
    m_form.setActionHandler(QStringLiteral("UpperFolder"), [this] { m_commands.Upper(); });
    // These three are plain actions with no rule in the main window: updateCommands sets their
    // enabled state, and they call guarded themselves so that an error raised by the command is
    // handled there.
    auto edit = [this](const char* name, const QString& text, QStyle::StandardPixmap icon, EditCommand command) {
        auto* a = new QAction(vcl::standardIcon(icon), text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this,
            [this, command] { m_form.guarded([&] { m_commands.runEditCommand(command); }); });
        m_actions.insert(QLatin1String(name), a);
    };
    edit("AdminCut", tr("Вырезать"), QStyle::SP_DialogDiscardButton, ecCut);
    edit("AdminCopy", tr("Копировать"), QStyle::SP_FileDialogDetailedView, ecCopy);
    edit("AdminPaste", tr("Вставить"), QStyle::SP_DialogApplyButton, ecPaste);
    // The icons are set last, as action() finds an action only after it has been added.
    action(QStringLiteral("DeleteItem"))->setIcon(vcl::standardIcon(QStyle::SP_TrashIcon));
    action(QStringLiteral("Upper"))->setIcon(vcl::standardIcon(QStyle::SP_FileDialogToParent));
    action(QStringLiteral("AdminItemProps"))->setIcon(vcl::standardIcon(QStyle::SP_FileDialogInfoView));
    action(QStringLiteral("RefreshItem"))->setIcon(vcl::standardIcon(QStyle::SP_BrowserReload));
}

void TAppDesigner::buildMenus()
{
    // The view and sort menus.
    m_viewMenu = new QMenu(tr("Вид"), this);
    // An action group is exclusive by default, so checking one style unchecks the one before.
    m_viewGroup = new QActionGroup(this);
    for (int i = 0; i < 4; ++i) {
        QAction* a = m_viewMenu->addAction(tr(ViewCaptions[i]));
        a->setCheckable(true);
        a->setData(i);
        a->setObjectName(QStringLiteral("ViewStyle%1").arg(i));
        m_viewGroup->addAction(a);
        // Connected to triggered, not toggled: SetViewStyle checks the action itself, and
        // setChecked sends no triggered, so the two do not call each other in a circle. The sort
        // menu below relies on the same.
        connect(a, &QAction::triggered, this, [this, i] { SetViewStyle(i); });
    }
    m_sortMenu = new QMenu(tr("Упорядочить значки"), this);
    m_sortGroup = new QActionGroup(this);
    for (int i = 0; i < 5; ++i) {
        QAction* a = m_sortMenu->addAction(tr(SortCaptions[i]));
        a->setCheckable(true);
        a->setData(i);
        a->setObjectName(QStringLiteral("SortType%1").arg(i));
        m_sortGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { SetSortType(i); });
    }
    m_createMenu = new QMenu(tr("Создать"), this);
    m_createMenu->setObjectName(QStringLiteral("CreateMI"));

    // The tool bar.
    m_treeButton = new QToolButton(m_toolBar);
    m_treeButton->setObjectName(QStringLiteral("TreeViewBtn"));
    m_treeButton->setText(tr("Папки"));
    m_treeButton->setCheckable(true);
    m_treeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_treeButton->setIcon(m_images.icon(1));
    // toggled also fires when code calls setChecked. SetTreeVisible blocks the button's signals
    // while it adjusts it, which keeps this from running twice.
    connect(m_treeButton, &QToolButton::toggled, this, [this](bool on) { SetTreeVisible(on); });
    m_toolBar->addWidget(m_treeButton);
    m_toolBar->addSeparator();
    // Export and import act on the selected item (it is the current one).
    const std::pair<const char*, QStyle::StandardPixmap> transfer[] = { { "ProjectExport", QStyle::SP_ArrowUp },
        { "ProjectImport", QStyle::SP_ArrowDown } };
    // The main window's own actions are reused. One that it does not have is left out, and one
    // that already has an icon keeps it.
    for (const auto& [name, icon] : transfer)
        if (QAction* a = m_form.action(QLatin1String(name))) {
            if (a->icon().isNull())
                a->setIcon(vcl::standardIcon(icon));
            m_toolBar->addAction(a);
        }
    m_toolBar->addAction(action(QStringLiteral("Upper")));
    m_toolBar->addSeparator();
    m_toolBar->addAction(action(QStringLiteral("AdminCut")));
    m_toolBar->addAction(action(QStringLiteral("AdminCopy")));
    m_toolBar->addAction(action(QStringLiteral("AdminPaste")));
    m_toolBar->addAction(action(QStringLiteral("DeleteItem")));
    m_toolBar->addSeparator();
    m_toolBar->addAction(action(QStringLiteral("AdminItemProps")));
    m_viewButton = new QToolButton(m_toolBar);
    m_viewButton->setObjectName(QStringLiteral("ViewStyleBtn"));
    m_viewButton->setText(tr("Вид"));
    m_viewButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_viewButton->setMenu(m_viewMenu);
    m_viewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_viewButton->setIcon(vcl::standardIcon(QStyle::SP_FileDialogListView));
    // A click on the button itself steps to the next style and wraps round: from 3, the table, (3
    // + 1) % 4 gives 0, the large icons. The arrow beside it opens the menu.
    connect(m_viewButton, &QToolButton::clicked, this, [this] { SetViewStyle((ViewStyle + 1) % 4); });
    m_toolBar->addWidget(m_viewButton);

    // The row menu.
    m_itemsPopup = new QMenu(this);
    m_itemsPopup->setObjectName(QStringLiteral("ItemsPopupMenu"));
    m_itemsPopup->addAction(action(QStringLiteral("OpenItem")));
    // A separate action with its own caption that runs the same command as "OpenFolder". It has no
    // rule of its own, so aboutToShow below copies the state of that action to it.
    QAction* openAsFolder = m_itemsPopup->addAction(tr("Открыть как папку"));
    openAsFolder->setObjectName(QStringLiteral("OpenFolderMI"));
    connect(openAsFolder, &QAction::triggered, this,
        [this] { m_form.guarded([this] { m_commands.OpenFolder(); }); });
    m_itemsPopup->addAction(action(QStringLiteral("CloseItem")));
    m_itemsPopup->addAction(action(QStringLiteral("ActivateProject")));
    m_itemsPopup->addAction(action(QStringLiteral("AdminCloseProject")));
    m_itemsPopup->addSeparator();
    m_itemsPopup->addAction(action(QStringLiteral("AdminCut")));
    m_itemsPopup->addAction(action(QStringLiteral("AdminCopy")));
    m_itemsPopup->addAction(action(QStringLiteral("DeleteItem")));
    m_itemsPopup->addAction(action(QStringLiteral("RenameItem")));
    m_itemsPopup->addSeparator();
    m_itemsPopup->addAction(action(QStringLiteral("AdminItemProps")));
    // The rules are worked out before the states are read; in the other order this menu would show
    // "OpenFolderMI" as it was for an earlier selection.
    connect(m_itemsPopup, &QMenu::aboutToShow, this, [this, openAsFolder] {
        m_form.updateActions();
        openAsFolder->setVisible(action(QStringLiteral("OpenFolder"))->isEnabled());
        openAsFolder->setEnabled(action(QStringLiteral("OpenFolder"))->isEnabled());
    });

    // The background menu.
    m_listPopup = new QMenu(this);
    m_listPopup->setObjectName(QStringLiteral("ListPopupMenu"));
    m_listPopup->addMenu(m_viewMenu);
    m_listPopup->addMenu(m_sortMenu);
    m_listPopup->addAction(action(QStringLiteral("CreationOrder")));
    m_listPopup->addSeparator();
    m_listPopup->addAction(action(QStringLiteral("AdminPaste")));
    m_listPopup->addAction(action(QStringLiteral("RefreshItem")));
    m_listPopup->addSeparator();
    m_listPopup->addMenu(m_createMenu);
    m_listPopup->addSeparator();
    m_listPopup->addAction(action(QStringLiteral("AdminFolderProps")));
    // The create menu and the edit entries here follow no rule of the main window, so
    // updateCommands has to run as well.
    connect(m_listPopup, &QMenu::aboutToShow, this, [this] {
        m_form.updateActions();
        updateCommands();
    });
}

// Applies the stored settings through the same setters the menus use. Numbers out of range, as in
// an edited store, are clamped: a SortType of 9 becomes 4. m_filling is raised meanwhile because
// each setter ends in writeSettings and would write the values straight back.
void TAppDesigner::readSettings()
{
    SettingsStore& s = m_form.settings();
    const bool showTree = s.readBool(settingKey("ShowTreeView"), true);
    SortType = std::clamp(s.readInt(settingKey("SortType"), kx::psType), 0, 4);
    ViewStyle = std::clamp(s.readInt(settingKey("ViewStyle"), 0), 0, 3);
    ++m_filling;
    m_treeButton->setChecked(showTree);
    // Needed besides setChecked: a new button is unchecked, so a stored false changes nothing,
    // sends no toggled and would leave the tree shown.
    SetTreeVisible(showTree);
    SetViewStyle(ViewStyle);
    SetSortType(SortType);
    --m_filling;
}

// Written when they change; the main window writes its store out when it closes.
void TAppDesigner::writeSettings()
{
    // A setter called while settings are being read must not write.
    if (m_filling)
        return;
    SettingsStore& s = m_form.settings();
    s.write(settingKey("SortType"), SortType);
    s.write(settingKey("ViewStyle"), ViewStyle);
    s.write(settingKey("ShowTreeView"), TreeVisible());
}

// ---- views ----

QAbstractItemView* TAppDesigner::ListView() const
{
    return ViewStyle == 3 ? static_cast<QAbstractItemView*>(m_reportView) : static_cast<QAbstractItemView*>(m_iconView);
}

// Switches between the icon view (styles 0 to 2) and the table (3), then brings the menu mark, the
// button icon and the stored setting into line. The row objects are not touched, so this may be
// called at any time after buildMenus.
void TAppDesigner::SetViewStyle(int viewStyle)
{
    ViewStyle = std::clamp(viewStyle, 0, 3);
    switch (ViewStyle) {
    case 0:
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setIconSize(QSize(32, 32));
        m_iconView->setGridSize(QSize(96, 64));
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setWrapping(true);
        break;
    case 1:
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setIconSize(QSize(16, 16));
        m_iconView->setGridSize(QSize(140, 22));
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setWrapping(true);
        break;
    case 2:
        m_iconView->setViewMode(QListView::ListMode);
        m_iconView->setIconSize(QSize(16, 16));
        // An empty grid size returns the list to the size each row asks for; the grid of an icon
        // style would otherwise stay in force.
        m_iconView->setGridSize(QSize());
        m_iconView->setFlow(QListView::TopToBottom);
        m_iconView->setWrapping(true);
        break;
    default:
        break;
    }
    // Icon mode makes a list view move its items itself; the order is the sort's.
    m_iconView->setMovement(QListView::Static);
    m_iconView->setResizeMode(QListView::Adjust);
    // Setting the movement to Static also turns dragging off in a list view, so the drag mode has
    // to be set again after it.
    m_iconView->setDragDropMode(QAbstractItemView::DragDrop);
    m_stack->setCurrentWidget(ListView());
    if (QAction* a = m_viewGroup->actions().value(ViewStyle))
        a->setChecked(true);
    const QStyle::StandardPixmap icons[] = { QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogListView,
        QStyle::SP_FileDialogListView, QStyle::SP_FileDialogDetailedView };
    m_viewButton->setIcon(vcl::standardIcon(icons[ViewStyle]));
    m_viewMenu->setIcon(m_viewButton->icon());
    writeSettings();
}

// Stores the type, marks it in the menu and sorts the rows already listed. During construction
// there are no rows yet, and sortRows returns at once.
void TAppDesigner::SetSortType(int sortType)
{
    SortType = std::clamp(sortType, 0, 4);
    if (QAction* a = m_sortGroup->actions().value(SortType))
        a->setChecked(true);
    sortRows();
    writeSettings();
}

void TAppDesigner::SetTreeVisible(bool visible)
{
    m_tree->setVisible(visible);
    // A call from elsewhere brings the button along. Its signals are blocked, as toggled would
    // call this method again.
    if (m_treeButton->isChecked() != visible) {
        const QSignalBlocker block(m_treeButton);
        m_treeButton->setChecked(visible);
    }
    writeSettings();
}

bool TAppDesigner::TreeVisible() const
{
    // Asks the button and not the tree: a widget in a hidden window reports isVisible() as false,
    // and writeSettings would then store a hidden tree the user never asked for.
    return m_treeButton->isChecked();
}

QString TAppDesigner::StatusText(int panel) const
{
    return panel >= 0 && panel < 4 ? m_status[panel]->text() : QString();
}

// ---- listing ----

QList<QStandardItem*> TAppDesigner::makeRow(kx::TProjectItem* item, const FormatSettings& format)
{
    // The first cell starts with an empty caption. fillRow sets the caption and the marks and adds
    // the other cells to the list.
    QList<QStandardItem*> row;
    row << kx::MakeNode(item, QString());
    fillRow(row, item, format);
    return row;
}

// Fills a new row and also refreshes a listed one, so it sets each property both ways, for
// instance the grey colour or the default one. row must hold the first cell on entry. Its changes
// send itemChanged when the cells are already in the model, so the caller raises m_filling.
void TAppDesigner::fillRow(QList<QStandardItem*>& row, kx::TProjectItem* item, const FormatSettings& format)
{
    QStandardItem* first = row[0];
    const bool renamable = kx::hasOption(item->Options, kx::ioCanRename);
    // An item that cannot be renamed shows the plural caption of its kind in place of its own. Its
    // cell text may thus differ from Caption, but the cell is not editable either, so rowChanged
    // gets no edit from it.
    first->setText(
        renamable || !item->Factory ? item->Caption : kx::kindCaptionText(item->Factory->PluralCaption));
    // The kind's image wins when it has one; otherwise the item's own is used, and never less than
    // 0. With -1 in both, image 0 is shown.
    const int image = item->Factory && item->Factory->ImageIndex >= 0 ? item->Factory->ImageIndex : std::max(item->ImageIndex, 0);
    first->setData(image, kx::ImageIndexRole);
    first->setIcon(m_images.icon(image));
    first->setEditable(renamable);
    first->setDropEnabled(kx::hasOption(item->Options, kx::ioContainer));
    // ioCanMove decides about any drag, also one that would end as a copy.
    first->setDragEnabled(kx::hasOption(item->Options, kx::ioCanMove));
    const bool cut = m_commands.CutMode && m_commands.clipboardHolds(item);
    // Taken from the clipboard each time, so the cut mark survives a new listing of the folder.
    // MarkCut and ClearCutMarks use the same role.
    first->setData(cut, Qt::UserRole + 20);
    first->setForeground(cut ? QBrush(Qt::gray) : QBrush());
    kx::FillSubItems(row, item, format);
    row[2]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only the first cell accepts a drop, so in the table the caption is what the user drops on.
    for (int i = 1; i < row.size(); ++i) {
        row[i]->setDropEnabled(false);
        row[i]->setDragEnabled(kx::hasOption(item->Options, kx::ioCanMove));
    }
}

void TAppDesigner::listFolder()
{
    // Removing and adding rows changes the current index and the selection. Without m_filling,
    // currentRowChanged would call SelectItem in the middle of the listing. It is a counter, so
    // fillings may nest.
    ++m_filling;
    m_rows->removeRows(0, m_rows->rowCount());
    kx::TProjectItem* folder = CurrentFolder();
    if (folder) {
        kx::StorageLock lock(folder);
        // Each row asks its item's size and time: one opening of the file serves them all.
        kx::ItemOperation reading;
        QList<QList<QStandardItem*>> rows;
        const FormatSettings format = FormatSettings::fromLocale(QLocale());
        for (const auto& child : folder->Children())
            rows << makeRow(child.get(), format);
        const auto sortType = kx::TItemSortType(SortType);
        // Compares the first cells, where the item is. The sort is stable: two children that
        // compare equal stay in the order of Children(). The test must remain a strict "less
        // than", as std::stable_sort requires; "<= 0" would break it.
        std::stable_sort(rows.begin(), rows.end(),
            [sortType](const QList<QStandardItem*>& a, const QList<QStandardItem*>& b) {
                return kx::SortItems(a[0], b[0], sortType) < 0;
            });
        // The rows enter the model already sorted, so the views do not see an intermediate order.
        for (const QList<QStandardItem*>& row : rows)
            m_rows->appendRow(row);
    }
    --m_filling;
}

// Reorders the listed rows without asking the items for size and time again. takeRow hands the
// cells over without deleting them, so each taken row has to be appended again or it leaks. With
// fewer than two rows there is nothing to order.
void TAppDesigner::sortRows()
{
    if (!m_rows || m_rows->rowCount() < 2)
        return;
    // Taking a row out of the model also drops its selection, so the selected items are remembered
    // by pointer and selected again at the end.
    const QList<kx::TProjectItem*> selected = SelectedRows();
    ++m_filling;
    QList<QList<QStandardItem*>> rows;
    while (m_rows->rowCount() > 0)
        rows << m_rows->takeRow(0);
    const auto sortType = kx::TItemSortType(SortType);
    std::stable_sort(rows.begin(), rows.end(), [sortType](const QList<QStandardItem*>& a, const QList<QStandardItem*>& b) {
        return kx::SortItems(a[0], b[0], sortType) < 0;
    });
    for (const QList<QStandardItem*>& row : rows)
        m_rows->appendRow(row);
    --m_filling;
    // After m_filling is lowered, so that currentRowChanged sees the restored selection.
    SelectRows(selected);
}

// Searches the rows one by one, comparing the item each first cell stands for. Null for an item
// that is not listed, which callers take as "not in the folder shown".
QStandardItem* TAppDesigner::RowOf(const kx::TProjectItem* item) const
{
    if (!item)
        return nullptr;
    for (int r = 0; r < m_rows->rowCount(); ++r)
        if (kx::NodeItem(m_rows->item(r, 0)) == item)
            return m_rows->item(r, 0);
    return nullptr;
}

QStringList TAppDesigner::RowCaptions() const
{
    QStringList out;
    for (int r = 0; r < m_rows->rowCount(); ++r)
        out << m_rows->item(r, 0)->text();
    return out;
}

QList<kx::TProjectItem*> TAppDesigner::SelectedRows() const
{
    // A row counts when its first cell is selected: the icon and list views select that cell
    // alone, the table the whole row.
    QList<kx::TProjectItem*> out;
    // The current row comes first, because callers take first() as the selected item. With rows 1,
    // 2 and 3 selected and 3 current, the list begins with 3, and contains() keeps it from
    // appearing twice.
    const QModelIndex current = m_selection->currentIndex();
    if (current.isValid() && m_selection->isSelected(current.siblingAtColumn(0)))
        if (kx::TProjectItem* item = kx::NodeItem(m_rows->item(current.row(), 0)))
            out << item;
    for (const QModelIndex& index : m_selection->selectedIndexes())
        if (index.column() == 0)
            if (kx::TProjectItem* item = kx::NodeItem(m_rows->item(index.row(), 0));
                item && !out.contains(item))
                out << item;
    return out;
}

// Selects the rows of the given items and makes the first one found current. Items that are not
// listed are passed over; when none is listed the selection ends up empty and the result is false.
bool TAppDesigner::SelectRows(const QList<kx::TProjectItem*>& items)
{
    QItemSelection selection;
    QModelIndex first;
    for (kx::TProjectItem* item : items)
        if (QStandardItem* row = RowOf(item)) {
            const QModelIndex index = row->index();
            // From the first to the fourth column, so the table shows the whole row selected and
            // SelectedRows finds the first cell.
            selection.select(index, index.siblingAtColumn(3));
            if (!first.isValid())
                first = index;
        }
    m_selection->clearSelection();
    if (!first.isValid())
        return false;
    // NoUpdate moves the current index and leaves the selection alone; the whole selection is then
    // set in one step.
    m_selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    m_selection->select(selection, QItemSelectionModel::ClearAndSelect);
    return true;
}

// ---- the operations other parts use ----

void TAppDesigner::SetFolder(kx::TProjectItem* item)
{
    // Set before listFolder, which reads it through CurrentFolder(). Null is allowed: the list and
    // the file name panel become empty and the tree is left as it is.
    m_currentFolder = item;
    listFolder();
    SelectItem(item);
    kx::TRootItem* root = item ? item->rootItem() : nullptr;
    m_status[3]->setText(root ? root->FileName : QString());
    // The tree is told only when it stands elsewhere, so a folder chosen in the tree is not
    // selected there a second time.
    if (item && m_tree->SelectedItem() != item)
        m_tree->SelectNode(item);
}

// Makes an item the one that the commands act on, be it a row, the folder shown or null. With null
// the main window keeps its current item.
void TAppDesigner::SelectItem(kx::TProjectItem* item)
{
    m_selectedItem = item;
    if (item)
        m_form.SetCurrentItem(item);
    const QList<kx::TProjectItem*> rows = SelectedRows();
    // Position and name are shown for exactly one selected row. GetIndex counts from 0 and the
    // panel from 1, so the first child shows 1.
    if (rows.size() == 1) {
        m_status[1]->setText(QString::number(rows.first()->GetIndex() + 1));
        m_status[2]->setText(rows.first()->Name);
    } else {
        m_status[1]->clear();
        m_status[2]->clear();
    }
    updateCommands();
    m_form.scheduleUpdate();
}

int TAppDesigner::ShowItemRow(kx::TProjectItem* item)
{
    // Items outside the folder shown are ignored, so callers may pass any item, null included.
    if (!item || !CurrentFolder() || item->Parent() != CurrentFolder())
        return -1;
    ++m_filling;
    QStandardItem* first = nullptr;
    {
        kx::StorageLock lock(item);
        first = RowOf(item);
        if (first) {
            QList<QStandardItem*> row;
            for (int c = 0; c < m_rows->columnCount(); ++c)
                row << m_rows->item(first->row(), c);
            // A row of fewer cells gets the missing ones (FillSubItems adds them to the list).
            const int had = int(row.size());
            row.removeAll(nullptr);
            fillRow(row, item);
            for (int c = had; c < row.size(); ++c)
                m_rows->setItem(first->row(), c, row[c]);
        } else {
            // A new row goes to the end whatever the sort type; the next sort or listing puts it
            // in its place.
            m_rows->appendRow(makeRow(item));
            first = RowOf(item);
        }
    }
    --m_filling;
    // After m_filling is lowered, so that currentRowChanged passes the item on to SelectItem. A
    // hidden window keeps its selection as it was.
    if (isVisible()) {
        m_selection->clearSelection();
        m_selection->setCurrentIndex(first->index(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    return first->row();
}

// Lists the folder again instead of refreshing one row, because a new size or time can move the
// row to another place in the sort.
void TAppDesigner::ItemSaved(kx::TProjectItem* item)
{
    if (!item || !CurrentFolder() || item->Parent() != CurrentFolder())
        return;
    SetFolder(CurrentFolder());
    // SetFolder has emptied the selection and made the folder the selected item, so the saved item
    // is selected again, first its row and then the item itself.
    SelectRows({ item });
    SelectItem(item);
}

void TAppDesigner::RemoveItemRow(kx::TProjectItem* item)
{
    if (m_commands.Deleting || !item)
        return;
    if (QStandardItem* row = RowOf(item)) {
        // Qt moves the current index to a neighbour when the current row is removed; with
        // m_filling raised, that neighbour does not become the selected item.
        ++m_filling;
        m_rows->removeRow(row->row());
        --m_filling;
    }
}

// Fills the background menu's and the tree's create menu alike. Each entry carries its kind's
// index in the manager, and these can shift when kinds come or go, so the menus are rebuilt as a
// whole; clear() deletes the old entries, which the menu owns.
void TAppDesigner::BuildCreateMenus()
{
    QMenu* menus[] = { m_createMenu, m_tree->createMenu() };
    kx::TItemClassManager& manager = kx::ProjectItemManager();
    kx::TItemFactory* folderKind = manager.GetItemFactory(kx::ITEMID_FOLDER);
    // -1 when no folder kind is registered; CreateNewItem answers that with null.
    const int folderIndex = folderKind ? folderKind->GetIndex() : -1;
    for (QMenu* menu : menus) {
        menu->clear();
        QAction* folder = menu->addAction(m_images.icon(1), tr("Папку"));
        folder->setObjectName(QStringLiteral("CreateFolderMI"));
        folder->setData(folderIndex);
        connect(folder, &QAction::triggered, this,
            [this, folder] { m_form.guarded([&] { m_commands.CreateNewItem(folder->data().toInt()); }); });
        menu->addSeparator();
        for (int i = 0; i < manager.GetFactoryCount(); ++i) {
            kx::TItemFactory* kind = manager.GetFactory(i);
            // Applications are not created inside a folder, and the folder kind already stands at
            // the top of the menu.
            if (kind->GetIsRoot() || !kx::hasOption(kind->Options, kx::ioCanCreate)
                || kind->Key.compare(QLatin1String("FOLDER"), Qt::CaseInsensitive) == 0)
                continue;
            QAction* a = menu->addAction(m_images.icon(kind->ImageIndex), kx::kindCaptionText(kind->Caption));
            a->setData(i);
            a->setObjectName(QStringLiteral("Create_") + kind->Key);
            connect(a, &QAction::triggered, this,
                [this, a] { m_form.guarded([&] { m_commands.CreateNewItem(a->data().toInt()); }); });
        }
    }
}

// Sets the states that no rule of the main window covers: the create menus, the three edit
// actions, and whether two of the actions are visible at all. It runs on each pass of the main
// window and before a menu opens, so it must change nothing else.
void TAppDesigner::updateCommands()
{
    kx::TProjectItem* folder = CurrentFolder();
    m_createMenu->setEnabled(folder != nullptr);
    for (QAction* a : m_createMenu->actions()) {
        // A separator has no data, which toInt would read as 0, the index of the first kind.
        if (a->isSeparator())
            continue;
        kx::TItemFactory* kind = kx::ProjectItemManager().GetFactory(a->data().toInt());
        // The shown folder's class decides which kinds it takes, so entries turn grey as the user
        // moves between folders.
        a->setEnabled(folder && kind && kind->CanCreate(folder->ClassID));
    }
    m_tree->createMenu()->setEnabled(m_tree->SelectedItem() != nullptr);
    if (QAction* a = action(QStringLiteral("ActivateProject"))) {
        kx::TProjectItem* s = SelectedItem();
        // The same test as the action's rule, here for its visibility: an entry that cannot apply
        // disappears from the menu instead of turning grey.
        a->setVisible(s && !s->Parent() && s != m_form.CurrentProject());
    }
    if (QAction* a = action(QStringLiteral("OpenFolder"))) {
        kx::TProjectItem* s = SelectedItem();
        a->setVisible(s && kx::hasOption(s->Options, kx::ioCanOpen) && kx::hasOption(s->Options, kx::ioContainer));
    }
    // editCommands() is a set of bits, one for each command, so each action tests its own.
    if (QAction* paste = action(QStringLiteral("AdminPaste")))
        paste->setEnabled(m_commands.editCommands() & ecPaste);
    if (QAction* copy = action(QStringLiteral("AdminCopy")))
        copy->setEnabled(m_commands.editCommands() & ecCopy);
    if (QAction* cut = action(QStringLiteral("AdminCut")))
        cut->setEnabled(m_commands.editCommands() & ecCut);
}

void TAppDesigner::MarkCut(kx::TProjectItem* item)
{
    if (QStandardItem* row = RowOf(item)) {
        // Changing the mark and the colour sends itemChanged, which is not an edit.
        ++m_filling;
        row->setData(true, Qt::UserRole + 20);
        row->setForeground(QBrush(Qt::gray));
        --m_filling;
    }
    m_tree->MarkCut(item);
}

// Clears the mark on each listed row without asking the clipboard, so it does not matter whether
// CutMode has been reset before.
void TAppDesigner::ClearCutMarks()
{
    ++m_filling;
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        m_rows->item(r, 0)->setData(false, Qt::UserRole + 20);
        m_rows->item(r, 0)->setForeground(QBrush());
    }
    --m_filling;
    m_tree->ClearCutMarks();
}

void TAppDesigner::ClearRows()
{
    m_rows->removeRows(0, m_rows->rowCount());
}

// The tree renames the node it has selected and does not look at item; in the list the item's row
// is edited, if it is there.
void TAppDesigner::EditCaption(kx::TProjectItem* item, bool inTree)
{
    if (inTree) {
        m_tree->StartRename();
        return;
    }
    if (QStandardItem* row = RowOf(item))
        ListView()->edit(row->index());
}

// Starts the rename of an item just created. Nothing happens when the item is not listed or the
// list is not on screen; a row that cannot be renamed just gets the focus.
void TAppDesigner::EditNewRow(kx::TProjectItem* item)
{
    if (QStandardItem* row = RowOf(item); row && ListView()->isVisible()) {
        ListView()->setFocus();
        if (row->isEditable())
            ListView()->edit(row->index());
    }
}

void TAppDesigner::FocusTree()
{
    if (m_tree->isVisible())
        m_tree->view()->setFocus();
}

void TAppDesigner::SelectAll()
{
    // The handler is held back while the selection changes, and SelectItem is called once at the
    // end.
    ++m_filling;
    // In an empty list both corners are invalid indexes, which makes an empty selection; the
    // folder shown then becomes the selected item.
    m_selection->select(QItemSelection(m_rows->index(0, 0), m_rows->index(m_rows->rowCount() - 1, 3)),
        QItemSelectionModel::ClearAndSelect);
    if (m_rows->rowCount() > 0 && !m_selection->currentIndex().isValid())
        m_selection->setCurrentIndex(m_rows->index(0, 0), QItemSelectionModel::NoUpdate);
    --m_filling;
    // Makes the list the view that the commands look at, even if the tree was used last.
    m_tree->setProperty("vmoLastFocused", false);
    raise();
    ListView()->setFocus();
    const QList<kx::TProjectItem*> rows = SelectedRows();
    SelectItem(rows.isEmpty() ? CurrentFolder() : rows.first());
}

unsigned TAppDesigner::editCommands() const
{
    return m_commands.editCommands();
}

void TAppDesigner::runEditCommand(EditCommand command)
{
    m_commands.runEditCommand(command);
}

bool TAppDesigner::TreeFocused() const
{
    // A remembered mark and not hasFocus(): a menu or button that takes the focus must not change
    // which view a command works on. A property that was not set yet reads as false, meaning the
    // list.
    return m_tree->property("vmoLastFocused").toBool();
}

bool TAppDesigner::FocusedViewHasSelection() const
{
    if (TreeFocused())
        return m_tree->HasSelection();
    return m_selection->hasSelection();
}

// ---- events ----

void TAppDesigner::currentRowChanged()
{
    // Skipped while code changes rows. Otherwise the list becomes the view last used, and the
    // first selected row, or the folder when none is selected, becomes the selected item.
    if (m_filling)
        return;
    m_tree->setProperty("vmoLastFocused", false);
    const QList<kx::TProjectItem*> rows = SelectedRows();
    SelectItem(rows.isEmpty() ? CurrentFolder() : rows.first());
}

void TAppDesigner::rowChanged(QStandardItem* cell)
{
    // Captions are edited in the first column; a change in another cell is no rename.
    if (m_filling || !cell || cell->column() != 0)
        return;
    kx::TProjectItem* item = kx::NodeItem(cell);
    // A change that leaves the caption as it is, such as a new icon, needs no rename; neither does
    // an edit that ended with the old text.
    if (!item || cell->text() == item->Caption)
        return;
    const QString text = cell->text();
    bool renamed = false;
    m_form.guarded([&] { renamed = m_commands.RenameTo(item, text); });
    if (!renamed) {
        // The edit is refused: the row shows the stored caption again.
        ++m_filling;
        // m_filling keeps this correction from being taken for another edit.
        cell->setText(item->Caption);
        --m_filling;
    }
}

// The administrator's keys in its views. F2 (and F5) mean other things in the main window:
// while a view has the focus the key is the view's (its shortcut override is taken), and
// the view's own press runs the administrator's action.
bool TAppDesigner::handleKey(QKeyEvent* key)
{
    const char* name = nullptr;
    // Enter and Del on the number pad carry the keypad modifier; with it removed they act like the
    // main keys.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            name = "OpenItem";
            break;
        case Qt::Key_Backspace:
            name = "Upper";
            break;
        case Qt::Key_F2:
            name = "RenameItem";
            break;
        case Qt::Key_F5:
            name = "RefreshItem";
            break;
        default:
            break;
        }
    } else if (mods == Qt::ShiftModifier && key->key() == Qt::Key_Delete) {
        name = "DeleteItem";
    }
    if (!name)
        return false;
    // Qt asks with ShortcutOverride before it looks for shortcuts. Once accepted, the key comes
    // back as an ordinary press, and that second call runs the action.
    if (key->type() == QEvent::ShortcutOverride) {
        key->accept();
        return true;
    }
    m_form.updateActions();
    if (QAction* a = action(QLatin1String(name)); a && a->isEnabled())
        a->trigger();
    // The key counts as used even if the action was disabled, so the view does not give it a
    // meaning of its own.
    return true;
}

void TAppDesigner::popupAt(const QPoint& globalPos)
{
    m_form.updateActions();
    updateCommands();
    // With rows selected the menu acts on them; without, it acts on the folder. A press on the
    // background has already cleared the selection by the time the menu is asked for.
    if (m_selection->hasSelection())
        m_itemsPopup->popup(globalPos);
    else
        m_listPopup->popup(globalPos);
}

bool TAppDesigner::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        m_tree->setProperty("vmoLastFocused", false);
        // Tabbing into the list must not lose the selected item: the first selected row is taken,
        // else the item selected so far, else the folder shown.
        SelectItem(SelectedRows().isEmpty() ? (SelectedItem() ? SelectedItem() : CurrentFolder()) : SelectedRows().first());
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // The viewports are watched too, but only keys sent to a view itself are handled.
        if (qobject_cast<QAbstractItemView*>(watched) && handleKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::ContextMenu:
        popupAt(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Returning true keeps the view from handling the same request.
        return true;
    case QEvent::MouseButtonPress:
        // A press on the background clears the selection (the background menu then opens).
        if (watched == m_iconView->viewport() || watched == m_reportView->viewport()) {
            // The parent of a viewport is its view, which can tell whether a row lies under the
            // pointer. The press still goes on to the view afterwards.
            auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (view && !view->indexAt(mouse->position().toPoint()).isValid())
                m_selection->clearSelection();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- what the main window tells ----

void TAppDesigner::itemClosing(kx::TProjectItem* item)
{
    // Closing an item inside an application leaves its row listed; only an application going away
    // changes the view here.
    if (item && !item->Parent()) {
        // The application closes: its node and, when it holds the folder shown, the list go.
        if (CurrentFolder() && item->Contains(CurrentFolder())) {
            SetFolder(nullptr);
            SelectItem(nullptr);
        }
    }
}

void TAppDesigner::itemDeleting(kx::TProjectItem* item)
{
    if (!item)
        return;
    // The row goes first, while the item can still be matched to it. During a delete command
    // RemoveItemRow leaves it in place, and the tree is told in either case.
    RemoveItemRow(item);
    // The folder shown lies within the deleted item, so the list is emptied rather than left
    // pointing at children that are going away.
    if (CurrentFolder() && item->Contains(CurrentFolder()))
        SetFolder(nullptr);
    m_tree->RemoveTreeItem(item);
}

void TAppDesigner::itemRenamed(kx::TProjectItem* item)
{
    // Has an effect only when the item is in the folder shown; the tree is told regardless.
    ShowItemRow(item);
    m_tree->ItemRenamed(item);
}

void TAppDesigner::itemMoved(kx::TProjectItem* oldItem, kx::TProjectItem* newItem, bool keepLoaded)
{
    (void)oldItem;
    (void)keepLoaded;
    if (!newItem)
        return;
    // A copy (paste, save as) shows up in the folder it was made in.
    if (kx::hasOption(newItem->Options, kx::ioContainer) && !m_tree->FindItemNode(newItem))
        m_tree->AddFolder(newItem);
    // Refreshes the row, or adds it when the folder shown is the new item's parent; anywhere else
    // it does nothing.
    ShowItemRow(newItem);
}

void TAppDesigner::itemSaving(kx::TProjectItem* item)
{
    // The row's size and time change with the save: listed again once it is done.
    QPointer<kx::TProjectItem> saved(item);
    // Both pointers are guarded because the queued call runs later from the event loop, when the
    // item or the window may already be gone.
    QPointer<TAppDesigner> self(this);
    QMetaObject::invokeMethod(this, [self, saved] {
        if (self && saved)
            self->ItemSaved(saved);
    }, Qt::QueuedConnection);
}

void TAppDesigner::projectsChanged()
{
    // Packages register and unregister kinds as they load: the "Создать" menus follow.
    BuildCreateMenus();
    // The nodes are brought into line before the current application is marked, as its node may
    // have been added just now.
    m_tree->SyncProjects();
    m_tree->SetCurrentProject(m_form.CurrentProject());
    // Rows without a folder are left over from one that has gone; listFolder with no folder only
    // removes them.
    if (CurrentFolder() == nullptr && m_rows->rowCount() > 0)
        listFolder();
}

} // namespace vmo::ide
