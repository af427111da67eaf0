#include "ide/admin/folder_tree.h"

#include "ide/admin/admin_item_model.h"
#include "ide/admin/app_designer.h"
#include "ide/shell/ide_form.h"

#include "framework/project/item_factory.h"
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

#include <algorithm>

namespace vmo::ide {

namespace {

constexpr int CutRole = Qt::UserRole + 20;

bool isFolderImage(int image)
{
    return image == 1 || image == 2;
}

} // namespace

TTreeViewForm::TTreeViewForm(TAppDesigner& admin, QWidget* parent) : QWidget(parent), m_admin(admin)
{
    setObjectName(QStringLiteral("TreeViewForm"));
    setWindowTitle(tr("Папки"));
    m_model = new AdminItemModel(this);
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("FolderTree"));
    m_view->setHeaderHidden(true);
    m_view->setModel(m_model);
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

    m_top = new QStandardItem(tr("Проекты"));
    m_top->setEditable(false);
    m_top->setDragEnabled(false);
    m_top->setDropEnabled(false);
    m_top->setData(2, kx::ImageIndexRole);
    m_top->setIcon(m_admin.Images().icon(2));
    m_model->appendRow(m_top);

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
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* node) { nodeChanged(node); });
    auto image = [this](const QModelIndex& index, bool expanded) {
        QStandardItem* node = m_model->itemFromIndex(index);
        if (node && isFolderImage(node->data(kx::ImageIndexRole).toInt())) {
            ++m_filling;
            node->setIcon(m_admin.Images().icon(expanded ? 2 : 1));
            --m_filling;
        }
    };
    connect(m_view, &QTreeView::expanded, this, [image](const QModelIndex& i) { image(i, true); });
    connect(m_view, &QTreeView::collapsed, this, [image](const QModelIndex& i) { image(i, false); });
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

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("TreePopupMenu"));
    m_createMenu = new QMenu(tr("Создать"), this);
    m_createMenu->setObjectName(QStringLiteral("TreeCreateMI"));
}

TTreeViewForm::~TTreeViewForm()
{
    m_model->CanDrop = nullptr;
    m_model->Drop = nullptr;
    m_view->selectionModel()->disconnect(this);
    m_model->disconnect(this);
}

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

void TTreeViewForm::sortNode(QStandardItem* node)
{
    kx::SortChildNodes(node, true);
}

// The nodes FillNode made get the administrator's images and their drag and drop rules.
void TTreeViewForm::fillFolder(QStandardItem* node, kx::TProjectItem* item)
{
    (void)item;
    for (int i = 0; i < node->rowCount(); ++i) {
        QStandardItem* child = node->child(i);
        kx::TProjectItem* childItem = kx::NodeItem(child);
        const int image = childItem && childItem->Factory && childItem->Factory->ImageIndex >= 0
            ? childItem->Factory->ImageIndex
            : child->data(kx::ImageIndexRole).toInt();
        child->setData(image, kx::ImageIndexRole);
        child->setIcon(m_admin.Images().icon(image));
        child->setEditable(childItem && kx::hasOption(childItem->Options, kx::ioCanRename));
        child->setDragEnabled(childItem && kx::hasOption(childItem->Options, kx::ioCanMove));
        child->setDropEnabled(true);
        fillFolder(child, childItem);
    }
}

void TTreeViewForm::AddProject(kx::TRootItem* root)
{
    if (!root || FindItemNode(root))
        return;
    ++m_filling;
    kx::StorageLock lock(root);
    QStandardItem* node = kx::MakeNode(root, root->Caption);
    const int image = root->Factory && root->Factory->ImageIndex >= 0 ? root->Factory->ImageIndex : 0;
    node->setData(image, kx::ImageIndexRole);
    node->setIcon(m_admin.Images().icon(image));
    node->setEditable(true);
    node->setDragEnabled(false);
    node->setToolTip(root->FileName);
    kx::FillNode(root, node, kx::optionBit(kx::ioContainer), 0);
    fillFolder(node, root);
    lock.unlock();
    m_top->appendRow(node);
    sortNode(m_top);
    --m_filling;
    m_view->expand(m_top->index());
    m_view->expand(node->index());
    SetCurrentProject(m_admin.ide().CurrentProject());
    SelectNode(root);
}

void TTreeViewForm::RemoveProject(kx::TRootItem* root)
{
    for (int i = 0; i < m_top->rowCount(); ++i) {
        QStandardItem* node = m_top->child(i);
        if (kx::NodeItem(node) == root) {
            ++m_filling;
            m_top->removeRow(i);
            --m_filling;
            break;
        }
    }
    if (m_admin.CurrentFolder() && root && root->Contains(m_admin.CurrentFolder())) {
        m_admin.SetFolder(nullptr);
        m_admin.SelectItem(nullptr);
    }
}

void TTreeViewForm::SyncProjects()
{
    // Nodes of closed applications go (their items are gone or no longer listed).
    kx::TProjects& projects = kx::Projects();
    for (int i = m_top->rowCount() - 1; i >= 0; --i) {
        kx::TProjectItem* item = kx::NodeItem(m_top->child(i));
        bool open = false;
        for (int p = 0; p < projects.count(); ++p)
            open = open || projects.at(p) == item;
        if (!open) {
            ++m_filling;
            m_top->removeRow(i);
            --m_filling;
        }
    }
    if (m_admin.CurrentFolder() == nullptr && m_admin.ListModel()->rowCount() > 0)
        m_admin.SetFolder(nullptr);
    for (int p = 0; p < projects.count(); ++p)
        AddProject(projects.at(p));
}

void TTreeViewForm::RefreshFolder(kx::TProjectItem* item)
{
    QStandardItem* node = FindItemNode(item);
    if (!node || !item)
        return;
    ++m_filling;
    node->removeRows(0, node->rowCount());
    kx::StorageLock lock(item);
    item->CreateChildren();
    kx::FillNode(item, node, kx::optionBit(kx::ioContainer), 0);
    fillFolder(node, item);
    sortNode(node);
    --m_filling;
    m_view->expand(node->index());
    lock.unlock();
    m_admin.SetFolder(item);
    SelectNode(item);
}

void TTreeViewForm::SelectTreeItem(kx::TProjectItem* item)
{
    m_admin.SetFolder(item);
    SelectNode(item);
}

void TTreeViewForm::AddFolder(kx::TProjectItem* item)
{
    if (!item || !item->Parent() || FindItemNode(item))
        return;
    QStandardItem* parent = FindItemNode(item->Parent());
    if (!parent)
        return;
    ++m_filling;
    QStandardItem* node = kx::MakeNode(item, item->Caption);
    const int image = item->Factory && item->Factory->ImageIndex >= 0 ? item->Factory->ImageIndex : 1;
    node->setData(image, kx::ImageIndexRole);
    node->setIcon(m_admin.Images().icon(image));
    node->setEditable(kx::hasOption(item->Options, kx::ioCanRename));
    node->setDragEnabled(kx::hasOption(item->Options, kx::ioCanMove));
    parent->appendRow(node);
    sortNode(parent);
    --m_filling;
}

void TTreeViewForm::RemoveTreeItem(kx::TProjectItem* item)
{
    m_admin.RemoveItemRow(item);
    if (QStandardItem* node = FindItemNode(item)) {
        ++m_filling;
        if (QStandardItem* parent = node->parent())
            parent->removeRow(node->row());
        --m_filling;
    }
}

QStandardItem* TTreeViewForm::FindItemNode(const kx::TProjectItem* item) const
{
    if (!item)
        return nullptr;
    for (int i = 0; i < m_top->rowCount(); ++i)
        if (QStandardItem* found = kx::FindNode(m_top->child(i), item))
            return found;
    return nullptr;
}

void TTreeViewForm::SetCurrentProject(const kx::TRootItem* root)
{
    ++m_filling;
    for (int i = 0; i < m_top->rowCount(); ++i) {
        QStandardItem* node = m_top->child(i);
        QFont font = node->font();
        font.setBold(root && kx::NodeItem(node) == root);
        node->setFont(font);
    }
    --m_filling;
}

void TTreeViewForm::MarkCut(const kx::TProjectItem* item, bool cut)
{
    if (QStandardItem* node = FindItemNode(item)) {
        ++m_filling;
        node->setData(cut, CutRole);
        node->setForeground(cut ? QBrush(Qt::gray) : QBrush());
        --m_filling;
    }
}

void TTreeViewForm::ClearCutMarks()
{
    ++m_filling;
    std::function<void(QStandardItem*)> clear = [&](QStandardItem* node) {
        if (node->data(CutRole).toBool()) {
            node->setData(false, CutRole);
            node->setForeground(QBrush());
        }
        for (int i = 0; i < node->rowCount(); ++i)
            clear(node->child(i));
    };
    clear(m_top);
    --m_filling;
}

kx::TProjectItem* TTreeViewForm::SelectedItem() const
{
    return kx::NodeItem(m_model->itemFromIndex(m_view->currentIndex()));
}

bool TTreeViewForm::HasSelection() const
{
    return SelectedItem() != nullptr;
}

bool TTreeViewForm::SelectNode(const kx::TProjectItem* item)
{
    QStandardItem* node = FindItemNode(item);
    if (!node)
        return false;
    m_view->setCurrentIndex(node->index());
    m_view->scrollTo(node->index());
    return true;
}

void TTreeViewForm::StartRename()
{
    const QModelIndex index = m_view->currentIndex();
    if (index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable))
        m_view->edit(index);
}

void TTreeViewForm::selectionChanged()
{
    if (m_filling)
        return;
    QStandardItem* node = m_model->itemFromIndex(m_view->currentIndex());
    kx::TProjectItem* item = kx::NodeItem(node);
    if (item && item != m_admin.CurrentFolder())
        m_admin.SetFolder(item);
    else if (item)
        m_admin.SelectItem(item);
    // The hint: the file of an application, the caption of another item.
    if (kx::TRootItem* root = item ? item->rootItem() : nullptr)
        m_view->setToolTip(item == root ? root->FileName : item->Caption);
    else
        m_view->setToolTip(QString());
    setProperty("vmoLastFocused", m_view->hasFocus() || property("vmoLastFocused").toBool());
}

void TTreeViewForm::nodeChanged(QStandardItem* node)
{
    if (m_filling || !node)
        return;
    kx::TProjectItem* item = kx::NodeItem(node);
    if (!item || node->text() == item->Caption)
        return;
    const QString text = node->text();
    bool renamed = false;
    m_admin.ide().guarded([&] { renamed = m_admin.commands().RenameTo(item, text); });
    if (!renamed) {
        ++m_filling;
        node->setText(item->Caption);
        --m_filling;
    }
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
            setProperty("vmoLastFocused", true);
            if (m_admin.handleKey(static_cast<QKeyEvent*>(event)))
                return true;
        } else if (event->type() == QEvent::ContextMenu) {
            m_admin.ide().updateActions();
            m_admin.updateCommands();
            m_popup->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vmo::ide
