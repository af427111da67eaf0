#pragma once
// What the administrator's folder tree shows of the tree of open applications: the top node,
// the applications by their captions and their container items, each level in SortNodes
// order, with the kinds' pictures (a folder open while expanded), the cut marks, renaming in
// place and dragging items as ids.

#include "ide/admin/admin_item_model.h"

#include <QSet>
#include <QSortFilterProxyModel>

#include <functional>

namespace vmo::kx {
class TProjectItem;
}

namespace vmo::ide {

class KindImages;
class OpenApplicationsModel;

// The role of a node's cut mark (a bool).
constexpr int CutRole = Qt::UserRole + 20;

class FolderTreeModel : public QSortFilterProxyModel, public ItemDrops {
public:
    FolderTreeModel(OpenApplicationsModel& applications, KindImages& images, QObject* parent = nullptr);

    // The top node's text.
    QString TopCaption;
    // Whether a node is expanded in the view (its folder picture is the open one).
    std::function<bool(const QModelIndex&)> IsExpanded;
    // An item renamed in place; false when refused (the node keeps the stored caption).
    std::function<bool(kx::TProjectItem* item, const QString& caption)> Rename;

    kx::TProjectItem* itemAt(const QModelIndex& index) const;
    // The index of an item's node; invalid when the tree does not show it.
    QModelIndex indexOf(const kx::TProjectItem* item) const;
    QModelIndex topIndex() const;
    // A node's picture follows its expansion.
    void expansionChanged(const QModelIndex& index);

    void markCut(kx::TProjectItem* item);
    void clearCutMarks();

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The kind's picture of an item's node (the top node's without one).
    static int imageOf(const kx::TProjectItem* item);

    OpenApplicationsModel& m_applications;
    KindImages& m_images;
    QSet<int> m_cut;
};

} // namespace vmo::ide
