/*
 * Keeps one tree of item nodes in step with the open applications by changing only the rows that
 * differ, because a view loses expansion and selection on rows that are taken away. sync() goes
 * over the applications and syncItem() over one item's subtree; both find their starting node with
 * nodeOf() and leave the matching to the recursive syncNode(). These two and removeItem() raise a
 * counter while they work, so updating() stays true until the outermost one is done.
 * setCurrentProject() changes fonts alone and does not touch the counter.
 */
#include "ide/shell/open_applications.h"

#include "framework/project/project_item.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/project/tree_helpers.h"

#include <QSet>

namespace vmo::ide {

namespace {

// Must agree with the texts given to new nodes, root->Caption in sync() and NodeText in
// syncNode(); otherwise the next sync would rename nodes that have not changed.
QString textOf(const kx::TProjectItem* item)
{
    return item->Parent() ? kx::NodeText(item) : item->Caption;
}

} // namespace

OpenApplicationsModel::OpenApplicationsModel(QObject* parent)
    : QStandardItemModel(parent)
    , m_top(new QStandardItem)
{
    m_top->setEditable(false);
    appendRow(m_top);
}

void OpenApplicationsModel::sync()
{
    ++m_updating;
    kx::TProjects& projects = kx::Projects();
    // Goes backwards so that a removed row does not shift the rows still to be looked at.
    for (int r = m_top->rowCount() - 1; r >= 0; --r) {
        const kx::TProjectItem* item = kx::NodeItem(m_top->child(r));
        bool open = false;
        for (int p = 0; p < projects.count() && !open; ++p)
            open = projects.at(p) == item;
        if (!open)
            m_top->removeRow(r);
    }
    // Application rows are not reordered: those that exist stay where they are and new ones go to
    // the end.
    for (int p = 0; p < projects.count(); ++p) {
        kx::TRootItem* root = projects.at(p);
        if (QStandardItem* node = nodeOf(root)) {
            syncNode(node, root);
            continue;
        }
        QStandardItem* node = kx::MakeNode(root, root->Caption);
        kx::FillNode(root, node, 0, 0);
        m_top->appendRow(node);
    }
    --m_updating;
}

void OpenApplicationsModel::syncItem(kx::TProjectItem* item)
{
    if (QStandardItem* node = nodeOf(item)) {
        ++m_updating;
        syncNode(node, item);
        --m_updating;
    }
}

// The node's children follow the item's: the nodes of items that stay are kept (with what
// the views show of them), the others go, new items get theirs in their place.
void OpenApplicationsModel::syncNode(QStandardItem* node, kx::TProjectItem* item)
{
    const QString text = textOf(item);
    if (node->text() != text)
        node->setText(text);
    const auto& children = item->Children();
    QSet<const kx::TProjectItem*> wanted;
    for (const auto& child : children)
        wanted.insert(child.get());
    // Removing first leaves only moves and insertions for the loop below.
    for (int r = node->rowCount() - 1; r >= 0; --r)
        if (!wanted.contains(kx::NodeItem(node->child(r))))
            node->removeRow(r);
    // After step i, rows 0 to i match children 0 to i. With nodes A B C and children C A D, B has
    // gone already; C is moved from row 1 to row 0, A then matches at row 1, and D is made at row
    // 2.
    for (int i = 0; i < int(children.size()); ++i) {
        kx::TProjectItem* child = children[size_t(i)].get();
        if (i < node->rowCount() && kx::NodeItem(node->child(i)) == child) {
            syncNode(node->child(i), child);
            continue;
        }
        int found = -1;
        for (int r = i + 1; r < node->rowCount() && found < 0; ++r)
            if (kx::NodeItem(node->child(r)) == child)
                found = r;
        if (found >= 0) {
            // takeRow() detaches the row without deleting it, so the node keeps its whole subtree.
            // The search began at i + 1, so taking the row leaves position i valid.
            node->insertRow(i, node->takeRow(found));
            syncNode(node->child(i), child);
        } else {
            QStandardItem* made = kx::MakeNode(child, kx::NodeText(child));
            kx::FillNode(child, made, 0, 0);
            node->insertRow(i, made);
        }
    }
}

void OpenApplicationsModel::removeItem(const kx::TProjectItem* item)
{
    QStandardItem* node = nodeOf(item);
    QStandardItem* parent = node ? node->parent() : nullptr;
    if (!parent)
        return;
    ++m_updating;
    parent->removeRow(node->row());
    --m_updating;
}

QStandardItem* OpenApplicationsModel::nodeOf(const kx::TProjectItem* item) const
{
    if (!item)
        return nullptr;
    for (int r = 0; r < m_top->rowCount(); ++r)
        if (QStandardItem* found = kx::FindNode(m_top->child(r), item))
            return found;
    return nullptr;
}

void OpenApplicationsModel::setCurrentProject(const kx::TProjectItem* root)
{
    for (int r = 0; r < m_top->rowCount(); ++r) {
        QStandardItem* node = m_top->child(r);
        const bool bold = root && kx::NodeItem(node) == root;
        // Setting a font makes the model report a change, so only nodes whose weight differs are
        // touched.
        if (node->font().bold() != bold) {
            QFont font = node->font();
            font.setBold(bold);
            node->setFont(font);
        }
    }
}

} // namespace vmo::ide
