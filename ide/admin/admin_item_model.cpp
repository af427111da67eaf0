/*
 * Turns dragged rows into item ids and ids back into items, and asks two callbacks whether a drop
 * may happen and to carry it out. A drag starts in mimeData, which hands the items to dragData; a
 * drop comes in through canDropMimeData and dropMimeData, which find the target row's item and
 * pass it to canDrop and drop. Since ids travel instead of pointers, both ends look the items up
 * afresh, and one freed on the way drops out.
 */
#include "ide/admin/admin_item_model.h"

#include "framework/project/project_item.h"
#include "framework/project/tree_helpers.h"

#include <QMimeData>
#include <QTimer>

namespace vmo::ide {

QString itemsMimeType()
{
    return QStringLiteral("application/x-velmora-items");
}

AdminItemModel::AdminItemModel(QObject* parent) : QStandardItemModel(parent) { }

QList<kx::TProjectItem*> ItemDrops::itemsOf(const QMimeData* data)
{
    QList<kx::TProjectItem*> items;
    if (!data || !data->hasFormat(itemsMimeType()))
        return items;
    // dragData ends each id with a line break, so the ids 12 and 7 split into three pieces; the
    // empty last one fails toInt and is skipped.
    const QList<QByteArray> ids = data->data(itemsMimeType()).split('\n');
    for (const QByteArray& id : ids) {
        bool ok = false;
        const int value = id.trimmed().toInt(&ok);
        if (ok)
            if (kx::TProjectItem* item = kx::TProjectItem::FromId(value); item && !items.contains(item))
                items << item;
    }
    return items;
}

QMimeData* ItemDrops::dragData(const QList<kx::TProjectItem*>& items)
{
    QByteArray ids;
    QList<int> seen;
    for (kx::TProjectItem* item : items) {
        if (!item || seen.contains(item->itemId()))
            continue;
        seen << item->itemId();
        ids += QByteArray::number(item->itemId()) + '\n';
    }
    if (ids.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(itemsMimeType(), ids);
    return data;
}

bool ItemDrops::canDrop(const QMimeData* data, Qt::DropAction action, int row, kx::TProjectItem* target) const
{
    if (row >= 0 || !CanDrop)
        return false;
    const QList<kx::TProjectItem*> items = itemsOf(data);
    return target && !items.isEmpty() && CanDrop(items, target, action == Qt::CopyAction);
}

bool ItemDrops::drop(
    QObject* context, const QMimeData* data, Qt::DropAction action, int row, kx::TProjectItem* target)
{
    if (!canDrop(data, action, row, target) || !Drop)
        return false;
    // Carried out after the drag has ended: the drop re-lists the views it came from. The
    // items travel as ids, so one freed meanwhile is simply not found.
    QList<int> ids;
    for (kx::TProjectItem* item : itemsOf(data))
        ids << item->itemId();
    const int folderId = target->itemId();
    const bool copy = action == Qt::CopyAction;
    // Qt drops the pending call if the context is destroyed first. AdminItemModel passes itself as
    // the context, so the captured this is still alive when the call runs.
    QTimer::singleShot(0, context, [this, ids, folderId, copy] {
        QList<kx::TProjectItem*> items;
        for (int id : ids)
            if (kx::TProjectItem* item = kx::TProjectItem::FromId(id))
                items << item;
        kx::TProjectItem* folder = kx::TProjectItem::FromId(folderId);
        if (Drop && folder && !items.isEmpty())
            Drop(items, folder, copy);
    });
    return false;
}

QStringList AdminItemModel::mimeTypes() const
{
    return { itemsMimeType() };
}

QMimeData* AdminItemModel::mimeData(const QModelIndexList& indexes) const
{
    QList<kx::TProjectItem*> items;
    // A selected table row arrives as one index per cell. Each is mapped to the first cell, which
    // carries the item, and dragData removes the repeats.
    for (const QModelIndex& index : indexes)
        items << kx::NodeItem(itemFromIndex(index.siblingAtColumn(0)));
    return dragData(items);
}

// The background of a view has no valid index, so the target is null there and canDrop refuses.
kx::TProjectItem* AdminItemModel::targetOf(const QModelIndex& parent) const
{
    return parent.isValid() ? kx::NodeItem(itemFromIndex(parent.siblingAtColumn(0))) : nullptr;
}

bool AdminItemModel::canDropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const
{
    (void)column;
    return canDrop(data, action, row, targetOf(parent));
}

bool AdminItemModel::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    (void)column;
    return drop(this, data, action, row, targetOf(parent));
}

} // namespace vmo::ide
