/*
 * Edits the properties of an application root in a three-page dialog and writes them back when the
 * user accepts. EditItemProps holds the storage lock around the whole round: Prepare copies the
 * root's attributes, meta values and side-file packages into the controls and m_packages, the
 * dialog runs, and Apply copies everything back. The package page works on m_packages in memory,
 * and its handlers use the list row as the index into it, so the two must change together. Package
 * edits reach the side file in Apply, after the attributes have been written.
 */
#include "framework/dialogs/project_props.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/item_operation.h"
#include "framework/project/kx_app.h"
#include "framework/project/package_loader.h"
#include "framework/project/root_item.h"
#include "framework/project/storage_lock.h"

#include "platform/base/ini_file.h"
#include "platform/base/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vmo::kx {

namespace {

// The meta entries of the "Версия" page, in field order.
const char* const VersionMeta[] = { "Version", "Company", "Author", "ReleaseYear", "ProductName", "ProductInfo" };

// Brings a folder into one comparable form, with links and dots resolved. canonicalFilePath gives
// an empty string for a path that does not exist, and two missing folders would then compare
// equal; the absolute path is used in that case.
QString canonicalFolder(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

} // namespace

// A free function has no tr() of its own, so the form's translation context is named explicitly.
// Apply shows the text and the tests compare against it.
QString protectWithoutPasswordText()
{
    return QCoreApplication::translate("vmo::kx::TProjectPropsForm", "Для защиты проекта задайте пароль.");
}

// Builds the three pages and wires the handlers; no root is known yet, so the fields stay empty
// until Prepare.
TProjectPropsForm::TProjectPropsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProjectPropsForm"));
    setWindowTitle(tr("Свойства проекта"));
    auto* pages = new QTabWidget(this);

    auto* general = new QWidget(pages);
    TitleEdit = new QLineEdit(general);
    HelpFileEdit = new QLineEdit(general);
    auto* helpBrowse = new QToolButton(general);
    helpBrowse->setText(QStringLiteral("..."));
    NameEdit = new QLineEdit(general);
    SplashCheckBox = new QCheckBox(tr("Показывать AboutBox во время загрузки"), general);
    ProtectCheckBox = new QCheckBox(tr("Установить защиту"), general);
    PassEdit = new QLineEdit(general);
    PassEdit->setEchoMode(QLineEdit::Password);
    TrayCheckBox = new QCheckBox(tr("Показывать в Tray"), general);
    HideMainCheckBox = new QCheckBox(tr("Скрывать главное окно"), general);
    auto* helpRow = new QHBoxLayout();
    helpRow->addWidget(HelpFileEdit, 1);
    helpRow->addWidget(helpBrowse);
    auto* gForm = new QFormLayout(general);
    gForm->addRow(tr("Название:"), TitleEdit);
    gForm->addRow(tr("Файл справки:"), helpRow);
    gForm->addRow(tr("Имя главного элемента:"), NameEdit);
    gForm->addRow(SplashCheckBox);
    gForm->addRow(ProtectCheckBox);
    gForm->addRow(tr("Пароль:"), PassEdit);
    gForm->addRow(TrayCheckBox);
    gForm->addRow(HideMainCheckBox);
    pages->addTab(general, tr("Общие"));
    // The request starts from the name already in the field, and a cancelled choice leaves that
    // field as it was.
    connect(helpBrowse, &QToolButton::clicked, this, [this] {
        FileRequest r;
        r.filter = tr("Windows Help (*.hlp)|*.hlp|HTML Help (*.chm)|*.chm|Все (*.*)|*.*");
        r.fileName = HelpFileEdit->text();
        QString chosen;
        if (Prompter::current().openFile(r, chosen))
            HelpFileEdit->setText(chosen);
    });

    auto* version = new QWidget(pages);
    VersionEdit = new QLineEdit(version);
    CompanyEdit = new QLineEdit(version);
    AuthorEdit = new QLineEdit(version);
    DateEdit = new QLineEdit(version);
    ProductEdit = new QLineEdit(version);
    Info = new QPlainTextEdit(version);
    auto* vForm = new QFormLayout(version);
    vForm->addRow(tr("Версия:"), VersionEdit);
    vForm->addRow(tr("Организация:"), CompanyEdit);
    vForm->addRow(tr("Разработчик:"), AuthorEdit);
    vForm->addRow(tr("Год выпуска:"), DateEdit);
    vForm->addRow(tr("Название продукта:"), ProductEdit);
    vForm->addRow(new QLabel(tr("Дополнительные сведения:"), version));
    vForm->addRow(Info);
    pages->addTab(version, tr("Версия"));

    auto* pkg = new QWidget(pages);
    PListBox = new QListWidget(pkg);
    AddPackageBtn = new QPushButton(tr("Добавить..."), pkg);
    DelPackageBtn = new QPushButton(tr("Удалить"), pkg);
    // No row is current at first; PackageSelected enables the button once one is.
    DelPackageBtn->setEnabled(false);
    DefaultBtn = new QPushButton(tr("По умолчанию"), pkg);
    PText = new QLabel(pkg);
    PText->setWordWrap(true);
    auto* pButtons = new QHBoxLayout();
    pButtons->addWidget(AddPackageBtn);
    pButtons->addWidget(DelPackageBtn);
    pButtons->addWidget(DefaultBtn);
    pButtons->addStretch();
    auto* pLayout = new QVBoxLayout(pkg);
    pLayout->addWidget(new QLabel(tr("Пакеты времени выполнения:"), pkg));
    pLayout->addWidget(PListBox, 1);
    pLayout->addWidget(PText);
    pLayout->addLayout(pButtons);
    pages->addTab(pkg, tr("Пакеты"));
    // itemChanged reports the item, while the handler needs its index into m_packages, so the row
    // is looked up here. The signal fires for changes made in code too, which is why rows are
    // added with signals blocked.
    connect(PListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* row) { PackageChecked(PListBox->row(row)); });
    connect(PListBox, &QListWidget::currentRowChanged, this, &TProjectPropsForm::PackageSelected);
    // clicked carries a bool that does not fit the QString parameter of AddPackage; the lambda
    // drops it, and the empty default makes AddPackage ask for a file.
    connect(AddPackageBtn, &QPushButton::clicked, this, [this] { AddPackage(); });
    connect(DelPackageBtn, &QPushButton::clicked, this, &TProjectPropsForm::DeletePackage);
    connect(DefaultBtn, &QPushButton::clicked, this, &TProjectPropsForm::DefaultPackages);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(440, 420);
}

TProjectPropsForm::~TProjectPropsForm() = default;

// Fills the controls from root. The attributes are loaded first, and a failure raises before any
// control is touched.
void TProjectPropsForm::Prepare(TRootItem* root)
{
    OleCheck(root->LoadAttributes());
    TitleEdit->setText(root->Title);
    HelpFileEdit->setText(root->HelpFile);
    NameEdit->setText(root->Name);
    SplashCheckBox->setChecked(root->ShowSplash);
    ProtectCheckBox->setChecked(root->ProjectProtect);
    // The stored password is not shown. An empty field on OK therefore means "keep it", which
    // Apply relies on.
    PassEdit->clear();
    TrayCheckBox->setChecked(root->ShowInTray);
    HideMainCheckBox->setChecked(root->HideMainForm);
    // Same order as the first five names of VersionMeta; the sixth, ProductInfo, goes to the
    // multi-line Info and is handled apart.
    QLineEdit* edits[] = { VersionEdit, CompanyEdit, AuthorEdit, DateEdit, ProductEdit };
    for (int i = 0; i < 5; ++i) {
        TMetaInfo* m = root->MetaInfoByName(QLatin1String(VersionMeta[i]));
        edits[i]->setText(m ? m->Value.toString() : QString());
    }
    TMetaInfo* info = root->MetaInfoByName(QLatin1String(VersionMeta[5]));
    Info->setPlainText(info ? info->Value.toString() : QString());
    const IniFile ini(root->SideFileName());
    LoadProjectConfig(ini, m_packages);
    refillRows();
}

// Writes the controls back to root, then saves the attributes and after them the side file.
void TProjectPropsForm::Apply(TRootItem* root)
{
    root->Title = TitleEdit->text();
    root->HelpFile = HelpFileEdit->text();
    root->SetName(NameEdit->text());
    root->ShowSplash = SplashCheckBox->isChecked();
    QLineEdit* edits[] = { VersionEdit, CompanyEdit, AuthorEdit, DateEdit, ProductEdit };
    // Indexes 0 to 4 read the line edits and index 5 reads Info: i = 3 stores DateEdit under
    // "ReleaseYear". A name whose lookup gives null is skipped.
    for (int i = 0; i < 6; ++i)
        if (TMetaInfo* m = root->MetaInfoByName(QLatin1String(VersionMeta[i])))
            m->Value = Variant(i < 5 ? edits[i]->text() : Info->toPlainText());
    // Protection is accepted when a password is typed now or one is already stored. Otherwise the
    // user is warned and just this flag is dropped; the other values are still written.
    bool protect = ProtectCheckBox->isChecked();
    // Protection with no password at all would let anybody in with an empty one.
    if (protect && PassEdit->text().isEmpty() && root->Password.isEmpty()) {
        Prompter::current().MessageDlg(protectWithoutPasswordText(), MsgDlgType::mtWarning, mbOK);
        protect = false;
    }
    root->ProjectProtect = protect;
    root->ShowInTray = TrayCheckBox->isChecked();
    root->HideMainForm = HideMainCheckBox->isChecked();
    // Runs after the check above, which needs root->Password as it was before this edit.
    if (!PassEdit->text().isEmpty())
        root->SetPassword(PassEdit->text());
    ItemOperation op;
    // Raises when the attributes cannot be written, and the side file is then left untouched.
    OleCheck(op.finish(root->WriteAttributes()));
    IniFile ini(root->SideFileName());
    SaveProjectConfig(ini, m_packages);
    ini.UpdateFile();
}

// Returns the dialog result; anything but Accepted skips Apply.
int TProjectPropsForm::EditItemProps(TRootItem* root)
{
    // Declared outside the try block, so the lock lasts through Apply and the cleanup and ends on
    // a return as well as on an exception.
    StorageLock lock(root);
    int result = QDialog::Rejected;
    try {
        Prepare(root);
        result = runDialog(*this);
        if (result == QDialog::Accepted)
            Apply(root);
    } catch (...) {
        // The package entries belong to this one run, so they are cleared here before rethrowing
        // and again on the normal path below.
        ClearPackageInfo(m_packages);
        throw;
    }
    ClearPackageInfo(m_packages);
    return result;
}

// Adds one row at the end, showing the file name when the package has no description. The caller
// puts the entry into m_packages itself.
void TProjectPropsForm::appendRow(const TPackageInfo& info)
{
    auto* row = new QListWidgetItem(info.Description.isEmpty() ? QFileInfo(info.FileName).fileName() : info.Description);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(info.Loaded ? Qt::Checked : Qt::Unchecked);
    // Without the block, adding a row could call PackageChecked or PackageSelected in the middle
    // of a change.
    const QSignalBlocker block(PListBox);
    PListBox->addItem(row);
}

// Rebuilds all rows from m_packages, in its order.
void TProjectPropsForm::refillRows()
{
    {
        const QSignalBlocker block(PListBox);
        PListBox->clear();
    }
    for (int i = 0; i < m_packages.count(); ++i)
        if (const TPackageInfo* info = m_packages.info(i))
            appendRow(*info);
    // Clearing was done with signals blocked, so the path text and the delete button are reset by
    // hand.
    PackageSelected(-1);
}

// Keeps the check mark in memory as Loaded; a row outside m_packages is ignored.
void TProjectPropsForm::PackageChecked(int row)
{
    if (row < 0 || row >= m_packages.count())
        return;
    if (TPackageInfo* info = m_packages.info(row))
        info->Loaded = PListBox->item(row)->checkState() == Qt::Checked;
}

// Shows the file of the row and enables deletion; -1 or a row out of range empties the text and
// disables the button.
void TProjectPropsForm::PackageSelected(int row)
{
    const bool valid = row >= 0 && row < m_packages.count();
    DelPackageBtn->setEnabled(valid);
    const TPackageInfo* info = valid ? m_packages.info(row) : nullptr;
    PText->setText(info ? info->FileName : QString());
}

// With a path given, no dialog is opened. A cancelled dialog returns before anything is changed.
void TProjectPropsForm::AddPackage(const QString& chosen)
{
    QString file = chosen;
    if (file.isEmpty()) {
        FileRequest r;
        r.caption = QStringLiteral("Packages");
        r.filter = tr("Пакеты (*.so)|*.so|Все (*.*)|*.*");
        r.initialDir = PackagesPath();
        if (!Prompter::current().openFile(r, file) || file.isEmpty())
            return;
    }
    // A package in the installation's package folder is kept by its bare name.
    const QFileInfo fi(file);
    const QString folder = canonicalFolder(fi.absolutePath());
    const QString packages = canonicalFolder(PackagesPath());
    // The whole "||" test is the condition of "?:", so a file in BinPath is also kept by its bare
    // name. Any other file is stored by its absolute path.
    const QString stored = folder == packages || folder == canonicalFolder(BinPath) ? fi.fileName() : fi.absoluteFilePath();
    // The description comes from the loader when it knows the package; the dialog never
    // loads one (that would run its code before the user agreed to anything).
    TKXPackageLoader& loader = PackageLoader();
    // The loader is asked by the stored form of the name. When it does not know the package, the
    // base name serves: "vmo_extra.so" gives "vmo_extra".
    const int known = loader.GetPackageIndex(stored);
    TPackageInfo info;
    info.FileName = stored;
    info.Description = known >= 0 ? loader.GetPackageDesc(known) : fi.completeBaseName();
    info.Loaded = true;
    m_packages.add(info);
    appendRow(info);
}

// Removes the current row from m_packages and from the list, then selects a neighbour.
void TProjectPropsForm::DeletePackage()
{
    const int row = PListBox->currentRow();
    if (row < 0 || row >= m_packages.count())
        return;
    m_packages.remove(row);
    {
        // Taking the current row out would otherwise emit a row change before the new selection is
        // settled.
        const QSignalBlocker block(PListBox);
        // takeItem hands ownership to the caller, hence the delete.
        delete PListBox->takeItem(row);
    }
    const int count = PListBox->count();
    if (count == 0) {
        PListBox->setCurrentRow(-1);
        PackageSelected(-1);
        return;
    }
    // The row that moved up takes the place of the deleted one, or the new last row does. With
    // three rows, deleting row 1 selects row 1; deleting row 1 of the remaining two selects row 0.
    const int next = row < count ? row : count - 1;
    {
        const QSignalBlocker block(PListBox);
        PListBox->setCurrentRow(next);
    }
    // The selection was set with signals blocked, so the text and button are updated by this call.
    PackageSelected(next);
}

// Replaces the entries in memory and redraws them; cancelling the dialog still leaves the side
// file as it was.
void TProjectPropsForm::DefaultPackages()
{
    InitProjectConfig(m_packages);
    refillRows();
}

// S_OK is returned after a cancel as well; a failed write leaves as an exception from
// EditItemProps.
HRESULT ShowProjectProps(TRootItem& root)
{
    TProjectPropsForm form(QApplication::activeWindow());
    form.EditItemProps(&root);
    return S_OK;
}

} // namespace vmo::kx
