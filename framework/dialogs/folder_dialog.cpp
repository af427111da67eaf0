/*
 * Shows the folders of an item's application as a tree and lets the user pick one. Prepare
 * rebuilds the tree from the item's root and selects the item's node; BrowseProject then runs the
 * dialog, and the caller reads GetSelectedFolder. The options and images must be set before
 * Prepare, which reads them while building.
 */
#include "framework/dialogs/folder_dialog.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/project_item.h"
#include "framework/project/tree_helpers.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::kx {

TFolderDialog::TFolderDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FolderDialog"));
    setWindowTitle(tr("Обзор папок"));
    setMinimumSize(350, 300);
    Model = new QStandardItemModel(this);
    SelView = new QTreeView(this);
    SelView->setObjectName(QStringLiteral("SelView"));
    SelView->setHeaderHidden(true);
    SelView->setModel(Model);
    SelView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    OKBtn->setDefault(true);
    OKBtn->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelView, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click accepts just when the current node stands for an item.
    connect(SelView, &QTreeView::doubleClicked, this, [this] {
        if (GetSelectedFolder())
            accept();
    });
    // OK follows the current node, also when Prepare or SelectFolder sets it from code.
    connect(SelView->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { OKBtn->setEnabled(current.isValid()); });
    connect(SelView, &QTreeView::expanded, this, [this] { applyFolderImages(); });
    connect(SelView, &QTreeView::collapsed, this, [this] { applyFolderImages(); });
    resize(360, 380);
}

// An index outside Images gives an empty icon, so the dialog also works with no images set.
QIcon TFolderDialog::icon(int index) const
{
    return index >= 0 && index < Images.size() ? Images[index] : QIcon();
}

int TFolderDialog::BrowseProject(TProjectItem* item)
{
    Prepare(item);
    return runDialog(*this);
}

void TFolderDialog::Prepare(TProjectItem* item)
{
    Model->clear();
    // Clearing the model resets the selection without a currentChanged signal, so OK has to be
    // disabled here. Selecting a node further down enables it again.
    OKBtn->setEnabled(false);
    if (!item)
        return;
    TProjectItem* root = item->GetRoot();
    QStandardItem* top = MakeNode(root, root->Caption);
    Model->appendRow(top);
    FillNode(root, top, IncludeOptions, ExcludeOptions);
    SortChildNodes(top);
    SelView->expand(top->index());
    // An item that the options kept out of the tree has no node, and then nothing is selected
    // here.
    if (QStandardItem* node = FindNode(top, item)) {
        SelView->setCurrentIndex(node->index());
        SelView->expand(node->index());
    }
    // Gives the nodes their icons even when no expand signal came.
    applyFolderImages();
}

// Returns false, leaving the selection as it was, when the tree is empty or does not hold the
// item.
bool TFolderDialog::SelectFolder(const TProjectItem* item)
{
    QStandardItem* top = Model->item(0);
    QStandardItem* node = top ? FindNode(top, item) : nullptr;
    if (!node)
        return false;
    SelView->setCurrentIndex(node->index());
    return true;
}

TProjectItem* TFolderDialog::GetSelectedFolder() const
{
    const QModelIndex index = SelView->currentIndex();
    return index.isValid() ? NodeItem(Model->itemFromIndex(index)) : nullptr;
}

// Walks the whole tree and sets each icon anew. Images 1 and 2 are chosen by the expanded state,
// not by the stored number: a collapsed node stored with 2 shows 1. The stored number is left
// alone, so the next expand or collapse can choose again. Other images are shown as stored.
void TFolderDialog::applyFolderImages()
{
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* node) {
        const int image = node->data(ImageIndexRole).toInt();
        if (image == 1 || image == 2)
            node->setIcon(icon(SelView->isExpanded(node->index()) ? 2 : 1));
        else
            node->setIcon(icon(image));
        for (int r = 0; r < node->rowCount(); ++r)
            walk(node->child(r));
    };
    for (int r = 0; r < Model->rowCount(); ++r)
        walk(Model->item(r));
}

} // namespace vmo::kx
