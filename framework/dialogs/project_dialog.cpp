/*
 * Lets the user browse an application folder by folder and pick an item or type a name. Prepare
 * fills the kind filter and the folder tree, then SetCurrentFolder shows one folder and fillList
 * lists its children. Moving around goes through SetCurrentFolder, whether by the buttons, the
 * drop-down tree or a container in the list. ItemOK decides whether a choice closes the dialog or
 * enters a folder. TypeIndex, m_kinds and the combo entries must stay in step, the combo being one
 * ahead because of its first entry.
 */
#include "framework/dialogs/project_dialog.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/project_item.h"
#include "framework/project/tree_helpers.h"

#include "platform/vcl/standard_icons.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::kx {

namespace {

QToolButton* toolButton(const QString& hint, QStyle::StandardPixmap pixmap, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setToolTip(hint);
    b->setText(hint);
    b->setIcon(vcl::standardIcon(pixmap));
    b->setAutoRaise(true);
    return b;
}

} // namespace

TProjectDialogForm::TProjectDialogForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProjectDialogForm"));
    setWindowTitle(tr("Обзор"));
    setMinimumSize(450, 280);

    auto* folderLabel = new QLabel(tr("&Папка:"), this);
    SelView = new QTreeWidget(this);
    SelView->setObjectName(QStringLiteral("SelView"));
    SelView->setHeaderHidden(true);
    SelView->setRootIsDecorated(false);
    // The tree widget serves as a one-line display of the current folder, so it is one row high.
    // Its only item is made once, and SetCurrentFolder just changes the text and icon.
    SelView->setFixedHeight(SelView->fontMetrics().height() + 10);
    SelView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SelView->addTopLevelItem(new QTreeWidgetItem());
    folderLabel->setBuddy(SelView);
    DropButton = toolButton(tr("Папки"), QStyle::SP_ArrowDown, this);
    UpperButton = toolButton(tr("Верхний уровень"), QStyle::SP_FileDialogToParent, this);
    RootButton = toolButton(tr("Проект"), QStyle::SP_DirHomeIcon, this);
    NewFolderButton = toolButton(tr("Создать папку"), QStyle::SP_FileDialogNewFolder, this);
    NewFolderButton->setEnabled(false);
    ListButton = toolButton(tr("Список"), QStyle::SP_FileDialogListView, this);
    TableButton = toolButton(tr("Таблица"), QStyle::SP_FileDialogDetailedView, this);
    ListButton->setCheckable(true);
    TableButton->setCheckable(true);
    // Makes the two view buttons exclude each other, so exactly one stays pressed.
    ListButton->setAutoExclusive(true);
    TableButton->setAutoExclusive(true);
    ListButton->setChecked(true);

    ListModel = new QStandardItemModel(this);
    ListModel->setHorizontalHeaderLabels({ tr("Элемент"), tr("Имя"), tr("Размер"), tr("Изменён") });
    ListModel->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    List = new QTreeView(this);
    List->setObjectName(QStringLiteral("List"));
    List->setModel(ListModel);
    List->setRootIsDecorated(false);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);

    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    TypeCombo = new QComboBox(this);
    TypeCombo->setObjectName(QStringLiteral("TypeCombo"));
    OpenButton = new QPushButton(QStringLiteral("&OK"), this);
    OpenButton->setDefault(true);
    CancelBtn = new QPushButton(tr("Отмена"), this);
    auto* nameLabel = new QLabel(tr("&Элемент:"), this);
    nameLabel->setBuddy(NameEdit);
    auto* typeLabel = new QLabel(tr("&Тип:"), this);
    typeLabel->setBuddy(TypeCombo);

    TreeModel = new QStandardItemModel(this);
    DropDownTree = new QTreeView(this);
    DropDownTree->setObjectName(QStringLiteral("DropDownTree"));
    DropDownTree->setModel(TreeModel);
    DropDownTree->setHeaderHidden(true);
    DropDownTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, move events come only while a button is held, and the highlight could not
    // follow the pointer.
    DropDownTree->setMouseTracking(true);
    // It is in no layout: DropDown places it by hand over the list.
    DropDownTree->hide();
    // Mouse events arrive at the viewport but focus events at the tree itself, so the filter is
    // installed on both.
    DropDownTree->viewport()->installEventFilter(this);
    DropDownTree->installEventFilter(this);

    auto* top = new QHBoxLayout();
    top->addWidget(folderLabel);
    top->addWidget(SelView, 1);
    top->addWidget(DropButton);
    for (QToolButton* b : { UpperButton, RootButton, NewFolderButton, ListButton, TableButton })
        top->addWidget(b);
    auto* bottom = new QGridLayout();
    bottom->addWidget(nameLabel, 0, 0);
    bottom->addWidget(NameEdit, 0, 1);
    bottom->addWidget(OpenButton, 0, 2);
    bottom->addWidget(typeLabel, 1, 0);
    bottom->addWidget(TypeCombo, 1, 1);
    bottom->addWidget(CancelBtn, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(List, 1);
    layout->addLayout(bottom);
    // Has to come after the list model, the view buttons and the drop-down tree are made, as it
    // uses all of them.
    SetTableView(false);
    resize(520, 340);

    connect(OpenButton, &QPushButton::clicked, this, &TProjectDialogForm::ItemOK);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(UpperButton, &QToolButton::clicked, this, &TProjectDialogForm::UpClick);
    connect(RootButton, &QToolButton::clicked, this, &TProjectDialogForm::RootClick);
    connect(DropButton, &QToolButton::clicked, this, &TProjectDialogForm::DropDown);
    connect(SelView, &QTreeWidget::itemClicked, this, [this] { DropDown(); });
    connect(ListButton, &QToolButton::clicked, this, [this] { SetTableView(false); });
    connect(TableButton, &QToolButton::clicked, this, [this] { SetTableView(true); });
    // The activated signal comes from the user's choice only, so Prepare can set the combo's entry
    // without starting another filter run.
    connect(TypeCombo, &QComboBox::activated, this, &TProjectDialogForm::SetTypeEntry);
    connect(List, &QTreeView::doubleClicked, this, [this] { ItemOK(); });
    // Copies the selected row's caption into the edit. ItemOK later compares the two to see
    // whether the user typed something else.
    connect(List->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            NameEdit->setText(ListModel->item(current.row(), 0)->text());
    });
}

TProjectDialogForm::~TProjectDialogForm() = default;

// An index outside Images gives an empty icon.
QIcon TProjectDialogForm::icon(int index) const
{
    return index >= 0 && index < Images.size() ? Images[index] : QIcon();
}

int TProjectDialogForm::BrowseProject(TProjectItem* item)
{
    Prepare(item);
    return runDialog(*this);
}

// The order matters: fillList looks the kind up in m_kinds, so the types are filled before a
// folder is set, and SelectItem searches the rows that SetCurrentFolder lists. An item opens in
// its parent's folder so that it is among the rows; a root has no parent and becomes the folder
// itself.
void TProjectDialogForm::Prepare(TProjectItem* item)
{
    NameEdit->clear();
    hideTree();
    fillTypes();
    // TypeIndex -1 is the first entry, all kinds, and TypeIndex 2 is entry 3. A value beyond the
    // entries shows the first.
    const int entry = TypeIndex + 1;
    TypeCombo->setCurrentIndex(entry >= 0 && entry < TypeCombo->count() ? entry : 0);
    if (!item) {
        TreeModel->clear();
        m_folder = nullptr;
        fillList();
        return;
    }
    fillTree(item);
    if (TProjectItem* parent = item->Parent()) {
        SetCurrentFolder(parent);
        SelectItem(item);
    } else {
        SetCurrentFolder(item);
    }
}

// Only kinds that can be opened and are not roots are offered. Each one goes into the combo and
// m_kinds together, so m_kinds[i] always belongs to combo entry i + 1.
void TProjectDialogForm::fillTypes()
{
    TypeCombo->clear();
    m_kinds.clear();
    TypeCombo->addItem(tr("Все"));
    TItemClassManager& manager = ProjectItemManager();
    for (int i = 0; i < manager.GetFactoryCount(); ++i) {
        TItemFactory* f = manager.GetFactory(i);
        if (!f || !hasOption(f->Options, ioCanOpen) || f->GetIsRoot())
            continue;
        TypeCombo->addItem(kindCaptionText(f->PluralCaption));
        m_kinds.push_back(f);
    }
}

void TProjectDialogForm::fillTree(TProjectItem* item)
{
    TreeModel->clear();
    TProjectItem* root = item->GetRoot();
    QStandardItem* top = MakeNode(root, root->Caption);
    top->setIcon(icon(root->ImageIndex));
    TreeModel->appendRow(top);
    // The tree holds what the two option sets let through, so they must be set before Prepare.
    FillNode(root, top, IncludeOptions, ExcludeOptions);
    SortChildNodes(top);
    DropDownTree->expand(top->index());
}

// A null folder is allowed: it blanks the display and empties the list.
void TProjectDialogForm::SetCurrentFolder(TProjectItem* folder)
{
    m_folder = folder;
    QTreeWidgetItem* node = SelView->topLevelItem(0);
    node->setText(0, folder ? folder->Caption : QString());
    node->setIcon(0, folder ? icon(folder->ImageIndex) : QIcon());
    fillList();
}

void TProjectDialogForm::fillList()
{
    // Removes only the rows; clearing the model would drop the column headings as well.
    ListModel->removeRows(0, ListModel->rowCount());
    TProjectItem* folder = m_folder.data();
    if (!folder)
        return;
    // With TypeIndex -1 the kind is null and unused, as the filter is off. Any other index outside
    // m_kinds also gives null, and then no child passes.
    const TItemFactory* kind = TypeIndex >= 0 && TypeIndex < int(m_kinds.size()) ? m_kinds[size_t(TypeIndex)] : nullptr;
    QList<QList<QStandardItem*>> rows;
    const FormatSettings format = FormatSettings::fromLocale(QLocale()); // once for all rows: dear to make
    for (const auto& child : folder->Children()) {
        if (TypeIndex != -1 && (!kind || child->ClassID != kind->ClassID))
            continue;
        QList<QStandardItem*> row { MakeNode(child.get(), child->Caption) };
        row[0]->setIcon(icon(child->ImageIndex));
        FillSubItems(row, child.get(), format);
        // The size cell exists only if FillSubItems added it. It is aligned right like its
        // heading.
        if (row.size() > 2)
            row[2]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rows.append(row);
    }
    // Rows are sorted before they enter the model, by their first cell. The stable sort keeps
    // children that compare equal in their order within the folder.
    std::stable_sort(rows.begin(), rows.end(),
        [](const QList<QStandardItem*>& a, const QList<QStandardItem*>& b) { return SortItems(a[0], b[0], psType) < 0; });
    for (auto& r : rows)
        ListModel->appendRow(r);
}

// Goes by the selected row, not by the text in the edit; null when no row is selected.
TProjectItem* TProjectDialogForm::GetSelectedItem() const
{
    const QModelIndexList selected = List->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return nullptr;
    return NodeItem(ListModel->item(selected.first().row(), 0));
}

QString TProjectDialogForm::GetItemName() const
{
    return NameEdit->text();
}

// Only sets TypeIndex; the combo and the list follow at the next Prepare, so call it before that.
// A match at m_kinds[0] gives TypeIndex 0, which is combo entry 1. A class that is not offered
// leaves the filter as it was.
void TProjectDialogForm::SetFilterForItemClass(const TProjectItem* item)
{
    if (!item)
        return;
    if (m_kinds.empty())
        fillTypes();
    for (size_t i = 0; i < m_kinds.size(); ++i)
        if (m_kinds[i]->ClassID == item->ClassID) {
            TypeIndex = int(i);
            return;
        }
}

void TProjectDialogForm::SelectItem(TProjectItem* item)
{
    if (!item)
        return;
    // Set here too, because an item that the filter hides has no row whose selection would fill
    // the edit.
    NameEdit->setText(item->Caption);
    const int n = ListModel->rowCount();
    // From the second entry on, wrapping round, so every entry is reached.
    for (int k = 1; k <= n; ++k) {
        // With 3 rows the order is 1, 2, 0; with a single row it is just 0. The match is by
        // caption, so of equal captions the first one reached is selected.
        const int row = k % n;
        if (ListModel->item(row, 0)->text().compare(item->Caption, Qt::CaseInsensitive) == 0) {
            const QModelIndex index = ListModel->index(row, 0);
            List->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            break;
        }
    }
    List->setFocus();
}

void TProjectDialogForm::SetTypeEntry(int entry)
{
    // Entry 0, all kinds, becomes -1, and entry 3 becomes 2.
    TypeIndex = entry - 1;
    fillList();
}

void TProjectDialogForm::ItemOK()
{
    TProjectItem* item = GetSelectedItem();
    const QString typed = NameEdit->text().trimmed();
    // A typed name counts as new when it differs from the selected caption apart from case and
    // outer spaces. With "Report" selected, "report " means that item, while "Report2" closes the
    // dialog as a new name for GetItemName.
    if (AcceptNewName && !typed.isEmpty() && (!item || item->Caption.compare(typed, Qt::CaseInsensitive) != 0)) {
        accept();
        return;
    }
    if (!item)
        return;
    // Opening is tested first, so a container that can itself be opened is accepted, not entered.
    // An item that is neither leaves the dialog as it is.
    if (hasOption(item->Options, ioCanOpen))
        accept();
    else if (hasOption(item->Options, ioContainer))
        SetCurrentFolder(item);
}

void TProjectDialogForm::UpClick()
{
    hideTree();
    // At the root there is no parent, and the folder stays.
    if (m_folder && m_folder->Parent())
        SetCurrentFolder(m_folder->Parent());
}

void TProjectDialogForm::RootClick()
{
    hideTree();
    if (m_folder)
        SetCurrentFolder(m_folder->GetRoot());
}

void TProjectDialogForm::SetTableView(bool table)
{
    hideTree();
    // The buttons react to clicked, which setChecked does not send, so this does not call back
    // into SetTableView.
    ListButton->setChecked(!table);
    TableButton->setChecked(table);
    List->setHeaderHidden(!table);
    // The list view keeps only the caption; columns 1 to 3 hold the name, size and time.
    for (int c = 1; c < 4; ++c)
        List->setColumnHidden(c, !table);
    if (table)
        List->header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Opens the folder tree below the one-line display, collapsed except for the way to the current
// folder. A call while it is open does nothing.
void TProjectDialogForm::DropDown()
{
    if (!DropDownTree->isHidden())
        return;
    DropDownTree->collapseAll();
    if (QStandardItem* top = TreeModel->item(0)) {
        if (QStandardItem* node = FindNode(top, m_folder.data())) {
            DropDownTree->setCurrentIndex(node->index());
            DropDownTree->expand(node->index());
        }
    }
    const QRect r = SelView->geometry();
    // Half the dialog's height but at least 120 pixels: 170 for a dialog 340 high.
    DropDownTree->setGeometry(r.left(), r.bottom() + 1, r.width(), qMax(120, height() / 2));
    DropDownTree->raise();
    DropDownTree->show();
    // The focus is needed for closing: the event filter hides the tree when it loses it.
    DropDownTree->setFocus();
}

void TProjectDialogForm::PickFolderInTree(TProjectItem* folder)
{
    // Cleared before hiding, because hiding the focused tree sends FocusOut to the event filter,
    // which would pick the folder a second time if the flag were still set. A null folder only
    // closes the tree.
    m_treeClicked = false;
    hideTree();
    if (folder)
        SetCurrentFolder(folder);
}

void TProjectDialogForm::hideTree()
{
    // Tests the tree's own hidden state, so it also works while the dialog is not on screen. It
    // ends the nested call that comes when hide takes the focus away.
    if (DropDownTree->isHidden())
        return;
    DropDownTree->hide();
    SelView->setFocus();
    SelView->setCurrentItem(SelView->topLevelItem(0));
}

// Makes the tree behave like a combo box's list: the highlight follows the pointer, releasing the
// button picks the highlighted folder, and losing the focus closes it.
bool TProjectDialogForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DropDownTree->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QModelIndex index = DropDownTree->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (index.isValid())
                DropDownTree->setCurrentIndex(index);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_treeClicked = true;
            // Takes the current node, which hovering or the press has set, rather than the release
            // position. The event stops here, as the tree is already hidden.
            const QModelIndex index = DropDownTree->currentIndex();
            PickFolderInTree(NodeItem(TreeModel->itemFromIndex(index)));
            return true;
        }
    } else if (watched == DropDownTree && event->type() == QEvent::FocusOut) {
        // The flag tells a pick from a plain loss of focus; without it the tree closes and the
        // folder stays.
        if (m_treeClicked)
            PickFolderInTree(NodeItem(TreeModel->itemFromIndex(DropDownTree->currentIndex())));
        else
            hideTree();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vmo::kx
