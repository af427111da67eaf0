#include "ide/shell/project_tree.h"

#include "framework/project/projects.h"
#include "framework/project/tree_helpers.h"

#include "platform/vcl/standard_icons.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QSet>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace vmo::ide {

namespace {

// The three pictures of the tree, one icon each for all the nodes of a rebuild.
struct TreeIcons {
    QIcon folder, item, other;
    TreeIcons()
        : folder(vcl::standardIcon(QStyle::SP_DirIcon)), item(vcl::standardIcon(QStyle::SP_FileIcon)),
          other(vcl::standardIcon(QStyle::SP_FileLinkIcon))
    {
    }
};

void decorate(QStandardItem* node, const TreeIcons& icons)
{
    if (const kx::TProjectItem* item = kx::NodeItem(node)) {
        const bool folder = kx::hasOption(item->Options, kx::ioContainer) && item->Parent();
        node->setIcon(folder ? icons.folder : item->hasScript() || item->hasForm() ? icons.item : icons.other);
        node->setToolTip(item->Name);
    }
    for (int r = 0; r < node->rowCount(); ++r)
        decorate(node->child(r), icons);
}

void collectExpanded(QTreeView* view, QStandardItem* node, QSet<int>& ids)
{
    if (view->isExpanded(node->index()))
        ids.insert(node->data(kx::ItemIdRole).toInt());
    for (int r = 0; r < node->rowCount(); ++r)
        collectExpanded(view, node->child(r), ids);
}

void applyExpanded(QTreeView* view, QStandardItem* node, const QSet<int>& ids)
{
    if (ids.contains(node->data(kx::ItemIdRole).toInt()))
        view->expand(node->index());
    for (int r = 0; r < node->rowCount(); ++r)
        applyExpanded(view, node->child(r), ids);
}

} // namespace

ProjectTree::ProjectTree(QWidget* parent) : QWidget(parent), m_model(new QStandardItemModel(this)), m_view(new QTreeView(this))
{
    setObjectName(QStringLiteral("ProjectTree"));
    m_view->setModel(m_model);
    m_view->setHeaderHidden(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (m_refreshing || !OnSelect)
            return;
        if (kx::TProjectItem* item = kx::NodeItem(m_model->itemFromIndex(index)))
            OnSelect(item);
    });
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (kx::TProjectItem* item = kx::NodeItem(m_model->itemFromIndex(index)); item && OnOpen)
            OnOpen(item);
    });
}

void ProjectTree::refresh(const kx::TProjectItem* current)
{
    m_refreshing = true;
    QSet<int> expanded;
    for (int r = 0; r < m_model->rowCount(); ++r)
        collectExpanded(m_view, m_model->item(r), expanded);
    const kx::TProjectItem* selected = selectedItem();
    m_model->clear();
    const TreeIcons icons;
    kx::TProjects& projects = kx::Projects();
    for (int i = 0; i < projects.count(); ++i) {
        kx::TRootItem* root = projects.at(i);
        const QString name = QFileInfo(root->FileName).fileName();
        QStandardItem* node = kx::MakeNode(root, name.isEmpty() ? root->Caption : name);
        kx::FillNode(root, node, 0, 0);
        decorate(node, icons);
        m_model->appendRow(node);
        if (!expanded.contains(node->data(kx::ItemIdRole).toInt()))
            expanded.insert(node->data(kx::ItemIdRole).toInt()); // a new application opens one level
    }
    for (int r = 0; r < m_model->rowCount(); ++r)
        applyExpanded(m_view, m_model->item(r), expanded);
    setCurrent(current);
    if (selected)
        select(selected);
    m_refreshing = false;
}

void ProjectTree::setCurrent(const kx::TProjectItem* current)
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStandardItem* node = m_model->item(r);
        QFont font = node->font();
        font.setBold(kx::NodeItem(node) == current);
        node->setFont(font);
    }
}

bool ProjectTree::select(const kx::TProjectItem* item)
{
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (QStandardItem* node = kx::FindNode(m_model->item(r), item)) {
            const bool was = m_refreshing;
            m_refreshing = true;
            m_view->setCurrentIndex(node->index());
            m_view->scrollTo(node->index());
            m_refreshing = was;
            return true;
        }
    return false;
}

kx::TProjectItem* ProjectTree::selectedItem() const
{
    return kx::NodeItem(m_model->itemFromIndex(m_view->currentIndex()));
}

bool ProjectTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && OnOpen) {
            if (kx::TProjectItem* item = selectedItem()) {
                OnOpen(item);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vmo::ide
