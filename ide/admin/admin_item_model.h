#pragma once
// The item model of the administrator's list: a QStandardItemModel whose rows carry items
// (tree_helpers' ItemIdRole) and that drags them as item ids.

#include <QList>
#include <QStandardItemModel>

#include <functional>

namespace vmo::kx {
class TProjectItem;
}

namespace vmo::ide {

// The private MIME type of dragged items: their ids, one per line.
QString itemsMimeType();

// Items dragged and dropped as ids, what the administrator's list and its folder tree share.
// What a drop does is the administrator's: the views ask it whether a drop is allowed and let
// it act.
class ItemDrops {
public:
    // Whether the items may be dropped onto the target (copy: a copy, else a move).
    std::function<bool(const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy)> CanDrop;
    // Carries out the drop; false when nothing was done.
    std::function<bool(const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy)> Drop;

    // The items a drag or drop carries (the gone ones left out).
    static QList<kx::TProjectItem*> itemsOf(const QMimeData* data);
    // The drag data of items (each once); null for none.
    static QMimeData* dragData(const QList<kx::TProjectItem*>& items);
    // Only onto a row (row < 0), never between rows: the order of a folder is its creation order.
    bool canDrop(const QMimeData* data, Qt::DropAction action, int row, kx::TProjectItem* target) const;
    // Carries the drop out once the drag has ended (context: what it depends on); always false,
    // so that the view does not remove the dragged rows itself.
    bool drop(
        QObject* context, const QMimeData* data, Qt::DropAction action, int row, kx::TProjectItem* target);
};

// The model of the administrator's list: rows that carry items.
class AdminItemModel : public QStandardItemModel, public ItemDrops {
public:
    explicit AdminItemModel(QObject* parent = nullptr);

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

private:
    kx::TProjectItem* targetOf(const QModelIndex& parent) const;
};

} // namespace vmo::ide
