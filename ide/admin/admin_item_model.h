#pragma once
// The item model of the administrator's list and folder tree: a QStandardItemModel whose
// rows carry items (tree_helpers' ItemIdRole) and that drags them as item ids. What a drop
// does is the administrator's: the model asks it whether a drop is allowed and lets it act.

#include <QList>
#include <QStandardItemModel>

#include <functional>

namespace vmo::kx {
class TProjectItem;
}

namespace vmo::ide {

// The private MIME type of dragged items: their ids, one per line.
QString itemsMimeType();

class AdminItemModel : public QStandardItemModel {
public:
    explicit AdminItemModel(QObject* parent = nullptr);

    // The items a drag or drop carries (the gone ones left out).
    static QList<kx::TProjectItem*> itemsOf(const QMimeData* data);

    // Whether the items may be dropped onto the target (copy: a copy, else a move).
    std::function<bool(const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy)> CanDrop;
    // Carries out the drop; false when nothing was done.
    std::function<bool(const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy)> Drop;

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
