/*
 * Shows an item's properties and writes the editable ones back. EditItemProps takes the storage
 * lock, fills the fields with Prepare, runs the dialog and calls Apply only when it was accepted.
 * Apply changes the item first and then writes attributes, for the item alone or, after a move,
 * for all its siblings. A failed write leaves as an exception from OleCheck.
 */
#include "framework/dialogs/item_props.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/item_operation.h"
#include "framework/project/project_item.h"
#include "framework/project/storage_lock.h"
#include "framework/project/tree_helpers.h"

#include "platform/vcl/standard_icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vmo::kx {

namespace {

// The kind's large picture "<Key>_L" from the resources its module compiled in; folders
// show the folder image, and a picture that cannot be had the fallback.
QPixmap kindPicture(const TProjectItem& item)
{
    if (item.ClassID == ITEMID_FOLDER)
        return vcl::standardIcon(QStyle::SP_DirIcon).pixmap(32, 32);
    if (item.Factory) {
        const QString path = QStringLiteral(":/vmo/kinds/%1_L.png").arg(item.Factory->Key);
        if (QFile::exists(path)) {
            QPixmap p(path);
            if (!p.isNull())
                return p;
        }
    }
    return vcl::standardIcon(QStyle::SP_FileIcon).pixmap(32, 32);
}

// An invalid time gives an empty label rather than a formatted one.
QString timeText(const QDateTime& t)
{
    return t.isValid() ? DateTimeText(t) : QString();
}

} // namespace

// The buttons only close the dialog; nothing is written to the item until Apply runs. The widgets
// belong to the dialog through their parents, so Qt deletes them with it.
TItemPropsForm::TItemPropsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ItemPropsForm"));
    setWindowTitle(tr("Свойства"));
    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    pages->addTab(page, tr("Общие"));
    Picture = new QLabel(page);
    Picture->setFixedSize(36, 36);
    NameLabel = new QLabel(page);
    QFont bold = NameLabel->font();
    bold.setBold(true);
    NameLabel->setFont(bold);
    TypeLabel = new QLabel(page);
    NameEdit = new QLineEdit(page);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    COEdit = new QLineEdit(page);
    COEdit->setObjectName(QStringLiteral("COEdit"));
    AutoLoadCheck = new QCheckBox(page);
    CLabel = new QLabel(page);
    MLabel = new QLabel(page);
    OLabel = new QLabel(page);
    SLabel = new QLabel(page);
    auto* head = new QHBoxLayout();
    head->addWidget(Picture);
    auto* captions = new QVBoxLayout();
    captions->addWidget(NameLabel);
    captions->addWidget(TypeLabel);
    head->addLayout(captions, 1);
    auto* form = new QFormLayout();
    form->addRow(tr("Имя:"), NameEdit);
    form->addRow(tr("Порядок создания:"), COEdit);
    form->addRow(tr("Автозагрузка:"), AutoLoadCheck);
    form->addRow(tr("Создан:"), CLabel);
    form->addRow(tr("Изменён:"), MLabel);
    form->addRow(tr("Открыт:"), OLabel);
    form->addRow(tr("Размер:"), SLabel);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(head);
    pageLayout->addLayout(form);
    pageLayout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(340, 360);
}

// Needs a non-null item. Each call overwrites the fields, so one form can serve several items in
// turn.
void TItemPropsForm::Prepare(TProjectItem* item)
{
    Picture->setPixmap(kindPicture(*item));
    NameLabel->setText(item->Caption);
    TypeLabel->setText(item->Factory ? kindCaptionText(item->Factory->Caption) : QString());
    NameEdit->setText(item->Name);
    // Shown counting from one: the first child, with index 0, reads 1. Apply subtracts the one
    // again.
    COEdit->setText(QString::number(item->GetIndex() + 1));
    SLabel->setText(SizeToStr(item->GetSize()));
    AutoLoadCheck->setChecked(item->AutoLoad);
    // Both start out invalid, so a time that StorageTimes does not fill in shows as empty text.
    QDateTime created, modified;
    item->StorageTimes(created, modified);
    CLabel->setText(timeText(created));
    MLabel->setText(timeText(modified));
    // The opened time is the moment the fields are filled; StorageTimes supplies only the other
    // two.
    OLabel->setText(DateTimeText(QDateTime::currentDateTime()));
}

void TItemPropsForm::Apply(TProjectItem* item)
{
    item->SetName(NameEdit->text());
    item->AutoLoad = AutoLoadCheck->isChecked();
    bool ok = false;
    // With "3" typed, wanted is 2. Text that is not a number, such as "abc", clears ok, and the
    // item keeps its present position.
    const int wanted = COEdit->text().trimmed().toInt(&ok) - 1;
    const int position = ok ? wanted : item->GetIndex();
    ItemOperation op;
    HRESULT hr = S_OK;
    // Without a move only this item's attributes have to be written. The root has no siblings to
    // be ordered among, so it takes this path whatever was typed.
    if (position == item->GetIndex() || !item->Parent()) {
        hr = item->WriteAttributes();
    } else {
        item->SetIndex(position);
        // Moving one item shifts others: taking index 3 to 1 pushes the old 1 and 2 up by one. So
        // the attributes of every child are written, the moved one included, up to the first
        // failure.
        for (const auto& sibling : item->Parent()->Children()) {
            hr = sibling->WriteAttributes();
            if (Failed(hr))
                break;
        }
    }
    // The operation is finished with the result before OleCheck may throw, so it gets to see a
    // failure too.
    hr = op.finish(hr);
    OleCheck(hr);
}

int TItemPropsForm::EditItemProps(TProjectItem* item)
{
    // Held from reading the fields until Apply is done, so it spans the whole time the dialog is
    // open. As a local object it is also released when Apply throws.
    StorageLock lock(item);
    Prepare(item);
    const int result = runDialog(*this);
    if (result == QDialog::Accepted)
        Apply(item);
    return result;
}

// The result is S_OK after a cancel as well, so it does not tell whether anything changed.
HRESULT ShowItemProps(TProjectItem& item)
{
    TItemPropsForm form(QApplication::activeWindow());
    form.EditItemProps(&item);
    return S_OK;
}

} // namespace vmo::kx
