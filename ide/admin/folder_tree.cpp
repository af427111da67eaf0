/*
 * Joins the shared tree of open applications to a tree view and to the administrator. Choosing a
 * node makes selectionChanged pass the item to the administrator, which lists it as a folder;
 * renames and drops go the other way, from the view through callbacks on the model to the
 * administrator's commands. Changes to the nodes are made in the shared tree, not in the view's
 * model, which only filters and sorts it. SyncProjects compares the open applications with the ids
 * already shown and expands and selects the new ones.
 */
#include "ide/admin/folder_tree.h"

#include "ide/admin/app_designer.h"
#include "ide/admin/folder_tree_model.h"
#include "ide/shell/ide_form.h"
#include "ide/shell/open_applications.h"

#include "framework/project/project_item.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/project/storage_lock.h"
#include "framework/project/tree_helpers.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

namespace vmo::ide {

TTreeViewForm::TTreeViewForm(TAppDesigner& admin, QWidget* parent)
    : QWidget(parent)
    , m_admin(admin)
    , m_applications(*admin.ide().openApplications())
{
    setObjectName(QStringLiteral("TreeViewForm"));
    setWindowTitle(tr("Папки"));
    m_model = new FolderTreeModel(m_applications, m_admin.Images(), this);
    m_model->TopCaption = tr("Проекты");
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("FolderTree"));
    m_view->setHeaderHidden(true);
    m_view->setModel(m_model);
    // Every row is one line of text beside a small icon; thousands of items are laid out
    // without asking each for its size.
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_view->setDragEnabled(true);
    m_view->setAcceptDrops(true);
    m_view->setDropIndicatorShown(true);
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::MoveAction);
    m_view->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // The model knows neither the view nor the commands and reaches both through these callbacks.
    // In Rename and Drop the result starts as false, so a command that ends before the assignment
    // inside guarded counts as refused.
    m_model->IsExpanded = [this](const QModelIndex& index) { return m_view->isExpanded(index); };
    m_model->Rename = [this](kx::TProjectItem* item, const QString& caption) {
        bool renamed = false;
        m_admin.ide().guarded([&] { renamed = m_admin.commands().RenameTo(item, caption); });
        return renamed;
    };
    m_model->CanDrop = [this](const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy) {
        return m_admin.commands().DropRefusal(items, target, copy).isEmpty();
    };
    m_model->Drop = [this](const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy) {
        bool done = false;
        m_admin.ide().guarded([&] { done = m_admin.commands().DropItems(items, target, copy); });
        return done;
    };
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { selectionChanged(); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, &m_admin.ide(), &TIDEForm::scheduleUpdate);
    connect(m_view, &QTreeView::expanded, m_model, &FolderTreeModel::expansionChanged);
    connect(m_view, &QTreeView::collapsed, m_model, &FolderTreeModel::expansionChanged);
    // The actions are brought up to date before their state is read, because the choice depends on
    // it: ActivateProject wins while it is visible and enabled, otherwise OpenItem is tried, and
    // if neither is enabled nothing happens.
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
        TIDEForm& form = m_admin.ide();
        m_admin.SelectItem(form.CurrentItem());
        form.updateActions();
        QAction* activate = m_admin.action(QStringLiteral("ActivateProject"));
        QAction* open = m_admin.action(QStringLiteral("OpenItem"));
        if (activate && activate->isVisible() && activate->isEnabled())
            activate->trigger();
        else if (open && open->isEnabled())
            open->trigger();
    });
    m_view->expand(m_model->topIndex());

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("TreePopupMenu"));
    m_createMenu = new QMenu(tr("Создать"), this);
    m_createMenu->setObjectName(QStringLiteral("TreeCreateMI"));
}

// The view and the model are children and are deleted only after this body, by the base class. The
// callbacks capture this, and the selection model could still report a change during that time, so
// both links are cut here first.
TTreeViewForm::~TTreeViewForm()
{
    m_model->CanDrop = nullptr;
    m_model->Drop = nullptr;
    m_model->Rename = nullptr;
    m_model->IsExpanded = nullptr;
    m_view->selectionModel()->disconnect(this);
    m_view->selectionModel()->disconnect(&m_admin.ide());
}

// Clearing first lets the menu be built again without doubling its entries. A name for which the
// administrator has no action is left out.
void TTreeViewForm::BuildPopup()
{
    m_popup->clear();
    for (const char* name : { "OpenItem", "CloseItem", "ActivateProject", "AdminCloseProject" })
        if (QAction* a = m_admin.action(QLatin1String(name)))
            m_popup->addAction(a);
    m_popup->addSeparator();
    m_popup->addMenu(m_createMenu);
    m_popup->addSeparator();
    for (const char* name : { "DeleteItem", "RenameItem", "RefreshItem", "AdminItemProps" })
        if (QAction* a = m_admin.action(QLatin1String(name)))
            m_popup->addAction(a);
}

void TTreeViewForm::showNewProject(kx::TRootItem* root)
{
    m_view->expand(m_model->topIndex());
    m_view->expand(m_model->indexOf(root));
    SetCurrentProject(m_admin.ide().CurrentProject());
    SelectNode(root);
}

// The shared tree is synchronised first, so that a new application has a node to expand and
// select. Ids of closed applications then leave m_shown: with {1, 2} shown and {2, 3} open, {2}
// remains, only 3 is treated as new, and {2, 3} is the result. An id that is closed and opened
// again is therefore shown as new.
void TTreeViewForm::SyncProjects()
{
    m_applications.sync();
    kx::TProjects& projects = kx::Projects();
    QSet<int> open;
    for (int p = 0; p < projects.count(); ++p)
        open.insert(projects.at(p)->itemId());
    m_shown.intersect(open);
    if (m_admin.CurrentFolder() == nullptr && m_admin.ListModel()->rowCount() > 0)
        m_admin.SetFolder(nullptr);
    for (int p = 0; p < projects.count(); ++p) {
        kx::TRootItem* root = projects.at(p);
        if (m_shown.contains(root->itemId()))
            continue;
        m_shown.insert(root->itemId());
        showNewProject(root);
    }
}

// An item without a node in this tree is ignored. The storage lock covers only reading the
// children and updating their nodes; it is released before the administrator lists the item and
// the node is selected.
void TTreeViewForm::RefreshFolder(kx::TProjectItem* item)
{
    if (!item || !m_model->indexOf(item).isValid())
        return;
    {
        kx::StorageLock lock(item);
        item->CreateChildren();
        m_applications.syncItem(item);
        m_view->expand(m_model->indexOf(item));
    }
    m_admin.SetFolder(item);
    SelectNode(item);
}

// The parent is synchronised rather than the item, since the new node has to appear among the
// parent's children. Nothing is done for an application, for an item already shown, or when the
// parent itself is not in the tree.
void TTreeViewForm::AddFolder(kx::TProjectItem* item)
{
    if (!item || !item->Parent() || m_model->indexOf(item).isValid())
        return;
    if (m_model->indexOf(item->Parent()).isValid())
        m_applications.syncItem(item->Parent());
}

void TTreeViewForm::RemoveTreeItem(kx::TProjectItem* item)
{
    m_admin.RemoveItemRow(item);
    m_applications.removeItem(item);
}

void TTreeViewForm::ItemRenamed(kx::TProjectItem* item)
{
    m_applications.syncItem(item);
}

// The shared tree also has nodes that this tree filters out, so the model's index decides whether
// the node is returned.
QStandardItem* TTreeViewForm::FindItemNode(const kx::TProjectItem* item) const
{
    return m_model->indexOf(item).isValid() ? m_applications.nodeOf(item) : nullptr;
}

QModelIndex TTreeViewForm::IndexOf(const kx::TProjectItem* item) const
{
    return m_model->indexOf(item);
}

void TTreeViewForm::SetCurrentProject(const kx::TRootItem* root)
{
    m_applications.setCurrentProject(root);
}

void TTreeViewForm::MarkCut(kx::TProjectItem* item)
{
    m_model->markCut(item);
}

void TTreeViewForm::ClearCutMarks()
{
    m_model->clearCutMarks();
}

kx::TProjectItem* TTreeViewForm::SelectedItem() const
{
    return m_model->itemAt(m_view->currentIndex());
}

bool TTreeViewForm::HasSelection() const
{
    return SelectedItem() != nullptr;
}

// Setting the current index emits currentChanged, and that runs selectionChanged, which lists the
// folder. When the node is current already there is no signal and so no new listing.
bool TTreeViewForm::SelectNode(const kx::TProjectItem* item)
{
    const QModelIndex index = m_model->indexOf(item);
    if (!index.isValid())
        return false;
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    return true;
}

// The flags are asked first, so an item that may not be renamed, or the top node, opens no editor.
void TTreeViewForm::StartRename()
{
    const QModelIndex index = m_view->currentIndex();
    if (index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable))
        m_view->edit(index);
}

// The top node has no item, so choosing it leaves the administrator's folder as it was and only
// clears the hint. The folder already listed is passed to SelectItem instead of being listed
// again.
void TTreeViewForm::selectionChanged()
{
    // The tree of open applications changing under the view is no choice of the user's.
    if (m_applications.updating())
        return;
    kx::TProjectItem* item = SelectedItem();
    if (item && item != m_admin.CurrentFolder())
        m_admin.SetFolder(item);
    else if (item)
        m_admin.SelectItem(item);
    // The hint: the file of an application, the caption of another item.
    if (kx::TRootItem* root = item ? item->rootItem() : nullptr)
        m_view->setToolTip(item == root ? root->FileName : item->Caption);
    else
        m_view->setToolTip(QString());
    // Once true, the property stays true here: losing the focus does not reset it.
    setProperty("vmoLastFocused", m_view->hasFocus() || property("vmoLastFocused").toBool());
}

bool TTreeViewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::FocusIn) {
            setProperty("vmoLastFocused", true);
            // The folder shown is listed again only when it is another one (a new listing
            // would lose the rows' selection).
            if (kx::TProjectItem* item = SelectedItem()) {
                if (item != m_admin.CurrentFolder())
                    m_admin.SetFolder(item);
                else
                    m_admin.SelectItem(item);
            }
        } else if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            // Keys arrive twice, first as a shortcut override and then as a key press, and both go
            // to handleKey. Returning true keeps a handled key from the tree view.
            setProperty("vmoLastFocused", true);
            if (m_admin.handleKey(static_cast<QKeyEvent*>(event)))
                return true;
        } else if (event->type() == QEvent::ContextMenu) {
            // The actions and commands are refreshed before the menu opens, so that its entries
            // match the current item.
            m_admin.ide().updateActions();
            m_admin.updateCommands();
            m_popup->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vmo::ide
