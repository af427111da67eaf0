#pragma once
// The one tree of the open applications: a top node, below it a node per open application
// (its caption) and below that a node per item (tree_helpers' nodes: the item's id and
// image). The main window's "Проекты" and the administrator's folder tree both show it, each
// through a proxy of its own (what they show of it and how). It follows the applications
// by sync(): nodes that still match their items stay, so the views keep their expansion and
// selection.

#include <QStandardItemModel>

namespace vmo::kx {
class TProjectItem;
}

namespace vmo::ide {

class OpenApplicationsModel : public QStandardItemModel {
    Q_OBJECT
public:
    explicit OpenApplicationsModel(QObject* parent = nullptr);

    QStandardItem* topNode() const { return m_top; }
    // Nodes for the applications opened since, none for closed ones; each application's
    // nodes follow its items (added, removed, reordered, renamed).
    void sync();
    // The same for one item's subtree (after its children were read anew).
    void syncItem(kx::TProjectItem* item);
    // The node of an item about to go goes now.
    void removeItem(const kx::TProjectItem* item);
    // The item's node; null when it has none.
    QStandardItem* nodeOf(const kx::TProjectItem* item) const;
    // The current application's node is bold.
    void setCurrentProject(const kx::TProjectItem* root);
    // While the model changes its nodes itself: views take no selection change for the user's.
    bool updating() const { return m_updating > 0; }

private:
    void syncNode(QStandardItem* node, kx::TProjectItem* item);

    QStandardItem* m_top;
    int m_updating = 0;
};

} // namespace vmo::ide
