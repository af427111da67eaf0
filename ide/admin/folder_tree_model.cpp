/*
 * Filters and sorts the shared tree of open applications for the folder tree and gives its nodes
 * their pictures, hints and cut marks. Indexes from the view are mapped to the source tree and
 * from there to project items; the top node is the one without an item, and several methods use a
 * null item to recognise it. Edits and drops are not carried out here but handed to callbacks that
 * the owner sets. Cut marks are kept as item ids, apart from the shared nodes.
 */
#include "ide/admin/folder_tree_model.h"

#include "ide/admin/kind_images.h"
#include "ide/shell/open_applications.h"

#include "framework/project/item_factory.h"
#include "framework/project/project_item.h"
#include "framework/project/root_item.h"
#include "framework/project/tree_helpers.h"

#include <QBrush>

namespace vmo::ide {

namespace {

bool isFolderImage(int image)
{
    return image == 1 || image == 2;
}

} // namespace

FolderTreeModel::FolderTreeModel(OpenApplicationsModel& applications, KindImages& images, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_applications(applications)
    , m_images(images)
{
    setSourceModel(&applications);
    setDynamicSortFilter(true);
    sort(0);
}

kx::TProjectItem* FolderTreeModel::itemAt(const QModelIndex& index) const
{
    return kx::NodeItem(m_applications.itemFromIndex(mapToSource(index)));
}

// The result is invalid both for an item without a node and for a node the filter hides, which
// callers use to ask whether the tree shows an item.
QModelIndex FolderTreeModel::indexOf(const kx::TProjectItem* item) const
{
    QStandardItem* node = m_applications.nodeOf(item);
    return node ? mapFromSource(node->index()) : QModelIndex();
}

QModelIndex FolderTreeModel::topIndex() const
{
    return mapFromSource(m_applications.topNode()->index());
}

void FolderTreeModel::expansionChanged(const QModelIndex& index)
{
    emit dataChanged(index, index, { Qt::DecorationRole });
}

void FolderTreeModel::markCut(kx::TProjectItem* item)
{
    const QModelIndex index = indexOf(item);
    if (!item || !index.isValid())
        return;
    m_cut.insert(item->itemId());
    emit dataChanged(index, index, { Qt::ForegroundRole, CutRole });
}

void FolderTreeModel::clearCutMarks()
{
    // The set is emptied before the signals go out, because views answer dataChanged by reading
    // the roles again and must find the marks gone.
    const QSet<int> cut = std::exchange(m_cut, {});
    for (int id : cut) {
        const QModelIndex index = indexOf(kx::TProjectItem::FromId(id));
        if (index.isValid())
            emit dataChanged(index, index, { Qt::ForegroundRole, CutRole });
    }
}

// The kind's picture comes first when its index is 0 or more. Without one, an item below an
// application uses its own ImageIndex and an application uses 0.
int FolderTreeModel::imageOf(const kx::TProjectItem* item)
{
    if (!item)
        return 2; // the top node: an open folder
    if (item->Factory && item->Factory->ImageIndex >= 0)
        return item->Factory->ImageIndex;
    return item->Parent() ? item->ImageIndex : 0;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    kx::TProjectItem* item = itemAt(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item ? QSortFilterProxyModel::data(index, role) : QVariant(TopCaption);
    case kx::ImageIndexRole:
        return imageOf(item);
    case Qt::DecorationRole: {
        // Both folder pictures are replaced by the one that fits the expansion. While IsExpanded
        // is unset, folders are drawn closed.
        const int image = imageOf(item);
        if (item && isFolderImage(image))
            return m_images.icon(IsExpanded && IsExpanded(index) ? 2 : 1);
        return m_images.icon(image);
    }
    case Qt::ToolTipRole:
        if (const auto* root = dynamic_cast<const kx::TRootItem*>(item); root && !item->Parent())
            return root->FileName;
        return QVariant();
    case Qt::ForegroundRole:
        return item && m_cut.contains(item->itemId()) ? QVariant(QBrush(Qt::gray)) : QVariant();
    case CutRole:
        return item && m_cut.contains(item->itemId());
    default:
        return QSortFilterProxyModel::data(index, role);
    }
}

bool FolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    kx::TProjectItem* item = itemAt(index);
    if (role != Qt::EditRole || !item || !Rename)
        return false;
    const QString caption = value.toString();
    // An unchanged caption counts as success without calling Rename, so closing the editor without
    // a change runs no command.
    return caption == item->Caption || Rename(item, caption);
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const
{
    // The three flags are removed first, so that the source model's own settings cannot let the
    // top node be edited, dragged or dropped on; they are then granted from the item's options.
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index)
        & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    const kx::TProjectItem* item = itemAt(index);
    if (!item)
        return f;
    // An application is renamed and takes drops, but does not move.
    if (!item->Parent() || kx::hasOption(item->Options, kx::ioCanRename))
        f |= Qt::ItemIsEditable;
    if (item->Parent() && kx::hasOption(item->Options, kx::ioCanMove))
        f |= Qt::ItemIsDragEnabled;
    return f | Qt::ItemIsDropEnabled;
}

QStringList FolderTreeModel::mimeTypes() const
{
    return { itemsMimeType() };
}

QMimeData* FolderTreeModel::mimeData(const QModelIndexList& indexes) const
{
    QList<kx::TProjectItem*> items;
    for (const QModelIndex& index : indexes)
        items << itemAt(index);
    return dragData(items);
}

bool FolderTreeModel::canDropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const
{
    (void)column;
    return canDrop(data, action, row, itemAt(parent));
}

// An item dropped on a node goes to the item of that node; the column plays no part.
bool FolderTreeModel::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    (void)column;
    return drop(this, data, action, row, itemAt(parent));
}

// The top node, the applications, and below them their containers.
bool FolderTreeModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // The top node and its direct children pass without a check, so an application is shown
    // whatever its options say.
    if (!sourceParent.isValid() || sourceParent == m_applications.topNode()->index())
        return true;
    const kx::TProjectItem* item
        = kx::NodeItem(m_applications.itemFromIndex(m_applications.index(sourceRow, 0, sourceParent)));
    return item && kx::hasOption(item->Options, kx::ioContainer);
}

// SortNodes: the lower picture first, then the texts.
bool FolderTreeModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The picture numbers come from imageOf, which ignores expansion, so opening a folder does not
    // change its place among its siblings.
    const int a = imageOf(kx::NodeItem(m_applications.itemFromIndex(left)));
    const int b = imageOf(kx::NodeItem(m_applications.itemFromIndex(right)));
    if (a != b)
        return a < b;
    return kx::CompareTexts(left.data().toString(), right.data().toString()) < 0;
}

} // namespace vmo::ide
