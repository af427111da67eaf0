/*
 * Shows the shared model of open applications in a tree view through an identity proxy, which
 * changes text, icon, hint and editability but keeps rows and parents one to one with the source.
 * A view index reaches its project item by being mapped back to the source, and an item reaches
 * its row by the opposite mapping. Current-row changes, double clicks and Enter end in the
 * OnSelect and OnOpen callbacks. The m_selecting flag and the model's updating() state hold back
 * OnSelect when the program, not the user, moves the current row.
 */
#include "ide/shell/project_tree.h"

#include "ide/shell/open_applications.h"

#include "framework/project/project_item.h"
#include "framework/project/root_item.h"
#include "framework/project/tree_helpers.h"

#include "platform/vcl/standard_icons.h"

#include <QFileInfo>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace vmo::ide {

// How "Проекты" shows the tree: an application by its file name, three pictures (folder,
// item with contents, other), the item's script name as the hint.
class ProjectTreePresentation : public QIdentityProxyModel {
public:
    explicit ProjectTreePresentation(OpenApplicationsModel& applications, QObject* parent)
        : QIdentityProxyModel(parent)
        , m_applications(applications)
    {
        // itemAt hands indexes mapped to the source straight to m_applications, so the source
        // model and that reference have to stay the same object.
        setSourceModel(&applications);
    }

    kx::TProjectItem* itemAt(const QModelIndex& index) const
    {
        return kx::NodeItem(m_applications.itemFromIndex(mapToSource(index)));
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The item is looked up for just the three roles changed here. Other roles, and indexes
        // without an item, take the source's answer.
        const kx::TProjectItem* item
            = role == Qt::DisplayRole || role == Qt::DecorationRole || role == Qt::ToolTipRole ? itemAt(index)
                                                                                               : nullptr;
        if (!item)
            return QIdentityProxyModel::data(index, role);
        switch (role) {
        case Qt::DisplayRole:
            // A root item with a file "/work/shop.vlap" reads "shop.vlap"; with an empty FileName
            // it falls back to Caption. A root item that has a parent keeps the source's text.
            if (const auto* root = dynamic_cast<const kx::TRootItem*>(item); root && !item->Parent()) {
                const QString name = QFileInfo(root->FileName).fileName();
                return name.isEmpty() ? root->Caption : name;
            }
            return QIdentityProxyModel::data(index, role);
        case Qt::DecorationRole: {
            // The folder test comes first, so a nested container keeps the folder icon even when
            // it has a script. A container without a parent is drawn by its script or form
            // instead.
            const bool folder = kx::hasOption(item->Options, kx::ioContainer) && item->Parent();
            return vcl::standardIcon(folder                ? QStyle::SP_DirIcon
                    : item->hasScript() || item->hasForm() ? QStyle::SP_FileIcon
                                                           : QStyle::SP_FileLinkIcon);
        }
        // Other roles have left with a null item by now, so this branch is the tooltip.
        default:
            return item->Name;
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
    }

private:
    OpenApplicationsModel& m_applications;
};

ProjectTree::ProjectTree(OpenApplicationsModel& applications, QWidget* parent)
    : QWidget(parent)
    , m_applications(applications)
    , m_presentation(new ProjectTreePresentation(applications, this))
    , m_view(new QTreeView(this))
{
    setObjectName(QStringLiteral("ProjectTree"));
    m_view->setModel(m_presentation);
    // The view works in proxy indexes, so the top node's index is mapped first. This has to follow
    // setModel, since the root index must belong to the view's model.
    m_view->setRootIndex(m_presentation->mapFromSource(applications.topNode()->index()));
    m_view->setHeaderHidden(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text beside a small icon; thousands of items are laid out
    // without asking each for its size.
    m_view->setUniformRowHeights(true);
    // The filter sees key presses before the tree view does, so Enter can be taken over here.
    m_view->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // setModel gives the view a new selection model, so this connection has to be made after it.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& index) {
            // Only what the user picks: not a node the tree moved its selection to as it changed.
            if (m_selecting || m_applications.updating() || !OnSelect)
                return;
            if (kx::TProjectItem* item = itemAt(index))
                OnSelect(item);
        });
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (kx::TProjectItem* item = itemAt(index); item && OnOpen)
            OnOpen(item);
    });
    // A newly opened application shows its first level.
    connect(m_presentation, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex& parent, int first, int last) {
            // Rows inserted deeper in the tree are left as they are.
            if (parent != m_view->rootIndex())
                return;
            for (int r = first; r <= last; ++r)
                m_view->expand(m_presentation->index(r, 0, parent));
        });
}

QAbstractItemModel* ProjectTree::model() const
{
    return m_presentation;
}

kx::TProjectItem* ProjectTree::itemAt(const QModelIndex& index) const
{
    return m_presentation->itemAt(index);
}

void ProjectTree::refresh(const kx::TProjectItem* current)
{
    // The current application is marked after the sync, on the tree as it then stands.
    m_applications.sync();
    setCurrent(current);
}

void ProjectTree::setCurrent(const kx::TProjectItem* current)
{
    m_applications.setCurrentProject(current);
}

bool ProjectTree::select(const kx::TProjectItem* item)
{
    QStandardItem* node = m_applications.nodeOf(item);
    if (!node)
        return false;
    const QModelIndex index = m_presentation->mapFromSource(node->index());
    // The former value is put back instead of false, so a nested call does not end the suppression
    // of an outer one.
    const bool was = m_selecting;
    // setCurrentIndex emits currentChanged before it returns, so the flag must be up by then.
    m_selecting = true;
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    m_selecting = was;
    return true;
}

kx::TProjectItem* ProjectTree::selectedItem() const
{
    return itemAt(m_view->currentIndex());
}

bool ProjectTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the keypad key. Without a callback or a selected item the press goes on to
        // the view unhandled.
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
