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

QList<kx::TProjectItem*> AdminItemModel::itemsOf(const QMimeData* data)
{
    QList<kx::TProjectItem*> items;
    if (!data || !data->hasFormat(itemsMimeType()))
        return items;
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

QStringList AdminItemModel::mimeTypes() const
{
    return { itemsMimeType() };
}

QMimeData* AdminItemModel::mimeData(const QModelIndexList& indexes) const
{
    QByteArray ids;
    QList<int> seen;
    for (const QModelIndex& index : indexes) {
        const QModelIndex first = index.siblingAtColumn(0);
        kx::TProjectItem* item = kx::NodeItem(itemFromIndex(first));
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

kx::TProjectItem* AdminItemModel::targetOf(const QModelIndex& parent) const
{
    return parent.isValid() ? kx::NodeItem(itemFromIndex(parent.siblingAtColumn(0))) : nullptr;
}

bool AdminItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
    const QModelIndex& parent) const
{
    (void)column;
    // Only onto a row, never between rows: the order of a folder is its creation order.
    if (row >= 0 || !CanDrop)
        return false;
    kx::TProjectItem* target = targetOf(parent);
    const QList<kx::TProjectItem*> items = itemsOf(data);
    return target && !items.isEmpty() && CanDrop(items, target, action == Qt::CopyAction);
}

bool AdminItemModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
    const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent) || !Drop)
        return false;
    // Carried out after the drag has ended: the drop re-lists the views it came from. The
    // items travel as ids, so one freed meanwhile is simply not found.
    QList<int> ids;
    for (kx::TProjectItem* item : itemsOf(data))
        ids << item->itemId();
    const int target = targetOf(parent)->itemId();
    const bool copy = action == Qt::CopyAction;
    QTimer::singleShot(0, this, [this, ids, target, copy] {
        QList<kx::TProjectItem*> items;
        for (int id : ids)
            if (kx::TProjectItem* item = kx::TProjectItem::FromId(id))
                items << item;
        kx::TProjectItem* folder = kx::TProjectItem::FromId(target);
        if (Drop && folder && !items.isEmpty())
            Drop(items, folder, copy);
    });
    // The view must not remove the dragged rows itself.
    return false;
}

} // namespace vmo::ide
