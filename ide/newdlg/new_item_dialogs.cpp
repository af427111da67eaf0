/*
 * Builds the three dialogs behind the "new" command and works out the file name of a new
 * application. Each dialog gets its buttons from okCancel, and its change signals then decide
 * whether OK is enabled, so OKBtn must exist before those signals can fire. The chooser maps its
 * rows back to factories through the index stored in each entry. The two creation dialogs only
 * collect and check input: the application dialog turns its text into a full path on request, and
 * the item dialog keeps its folder and the displayed path in step through setFolder. Creating
 * anything is left to the caller.
 */
#include "ide/newdlg/new_item_dialogs.h"

#include "ide/core/file_filter.h"
#include "ide/core/settings_store.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/dialogs/folder_dialog.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/project_item.h"
#include "framework/project/projects.h"
#include "framework/project/tree_helpers.h"
#include "framework/project/storage_lock.h"

#include "platform/base/prompter.h"
#include "platform/script/frontend.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vmo::ide {

namespace {

// Hands the OK button back through the reference so the dialog can enable and disable it later.
// The box is a child of the dialog, which therefore owns both buttons.
QDialogButtonBox* okCancel(QDialog* dialog, QPushButton*& ok)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QCoreApplication::translate("vmo::ide::NewItemDialogs", "Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

QString newFileExtension(const kx::TItemFactory* kind)
{
    // Without a kind the extension of an ordinary application is used, so the file name and the
    // browse filter still work.
    if (!kind)
        return QStringLiteral("vlap");
    return newFileExtensionOf(kind->Ext);
}

// With projects folder /p and extension "vlap", " shop.zip " is trimmed, placed at /p/shop.zip,
// cut to "shop" and returned as /p/shop.vlap. Blank input gives an empty string, which callers
// take as no file.
QString normalizedApplicationFile(const QString& typed, const QString& projectsDir, const QString& ext)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return QString();
    QFileInfo fi(name);
    // Relative input is anchored in the projects folder, or in the home folder when none is set,
    // and not in the process's working directory. An absolute path keeps its own folder.
    if (fi.isRelative())
        fi = QFileInfo(QDir(projectsDir.isEmpty() ? QDir::homePath() : projectsDir).filePath(name));
    // Only the last suffix is dropped, so "a.b.VLAP" keeps "a.b" as its base. A name without a
    // suffix is taken whole.
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    // Lower case and a cleaned path give one spelling per file: /p/../q/shop ends as /q/shop.vlap.
    // The result is later compared with the open applications.
    return QDir::cleanPath(fi.absoluteDir().filePath(base + u'.' + ext.toLower()));
}

// ---- the kind chooser ----

TNewItemDlg::TNewItemDlg(const QList<QIcon>& icons, bool projectOpen, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewItemDlg"));
    setWindowTitle(tr("Создать элемент"));
    setMinimumSize(300, 250);
    Tabs = new QTabBar(this);
    Tabs->addTab(tr("Новый"));
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("KindList"));
    List->setViewMode(QListView::IconMode);
    List->setIconSize(QSize(32, 32));
    List->setGridSize(QSize(110, 72));
    List->setResizeMode(QListView::Adjust);
    List->setMovement(QListView::Static);
    List->setWordWrap(true);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* buttons = okCancel(this, OKBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tabs);
    layout->addWidget(List, 1);
    layout->addWidget(buttons);

    kx::TItemClassManager& m = kx::ProjectItemManager();
    for (int i = 0; i < m.GetFactoryCount(); ++i) {
        kx::TItemFactory* kind = m.GetFactory(i);
        // Kinds with neither a visual part nor code, such as folders, are not offered. Of the
        // others, root kinds are listed at all times and the rest only while an application is
        // open.
        const bool hasContents = kx::hasContent(kind->Contents, kx::icVisual) || kx::hasContent(kind->Contents, kx::icCode);
        if (!hasContents || !(kind->GetIsRoot() || projectOpen))
            continue;
        // An image index outside the list falls back to the first icon, and value() yields an
        // empty icon if the list itself is empty.
        const int image = kind->ImageIndex >= 0 && kind->ImageIndex < icons.size() ? kind->ImageIndex : 0;
        auto* entry = new QListWidgetItem(icons.value(image), kx::kindCaptionText(kind->Caption), List);
        // The factory index is stored because skipped kinds make row numbers differ from it. With
        // factories 0, 1 and 2 and 1 skipped, row 1 holds index 2.
        entry->setData(Qt::UserRole, i);
    }
    // Kind and the OK button change together here, so OK is enabled exactly when a kind is chosen.
    connect(List, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* entry) {
        Kind = entry ? kx::ProjectItemManager().GetFactory(entry->data(Qt::UserRole).toInt()) : nullptr;
        OKBtn->setEnabled(Kind != nullptr);
    });
    connect(List, &QListWidget::itemDoubleClicked, this, [this] {
        if (Kind)
            accept();
    });
    OKBtn->setEnabled(false);
    resize(420, 320);
}

// Setting the row raises currentItemChanged, and that handler fills Kind and enables OK; nothing
// is set directly here.
bool TNewItemDlg::choose(const kx::TItemFactory* kind)
{
    for (int i = 0; i < List->count(); ++i)
        if (kx::ProjectItemManager().GetFactory(List->item(i)->data(Qt::UserRole).toInt()) == kind) {
            List->setCurrentRow(i);
            return true;
        }
    return false;
}

QList<kx::TItemFactory*> TNewItemDlg::listedKinds() const
{
    QList<kx::TItemFactory*> out;
    for (int i = 0; i < List->count(); ++i)
        out << kx::ProjectItemManager().GetFactory(List->item(i)->data(Qt::UserRole).toInt());
    return out;
}

void TNewItemDlg::restoreSize(const SettingsStore& store)
{
    // With nothing stored the size is invalid, and the constructor's 420 x 320 stays.
    const QSize size = store.read(QStringLiteral("NewItemDlgProps/Size")).toSize();
    // Each side is raised to the minimum on its own: a stored 200 x 400 opens as 300 x 400.
    if (size.isValid())
        resize(size.expandedTo(minimumSize()));
}

void TNewItemDlg::storeSize(SettingsStore& store) const
{
    store.write(QStringLiteral("NewItemDlgProps/Size"), size());
}

// ---- a new application ----

TNewProjDlg::TNewProjDlg(kx::TItemFactory* kind, const QString& projectsDir, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_projectsDir(projectsDir)
{
    setObjectName(QStringLiteral("NewProjDlg"));
    setWindowTitle(tr("Новое приложение"));
    CEdit = new QLineEdit(this);
    CEdit->setObjectName(QStringLiteral("CEdit"));
    NEdit = new QLineEdit(this);
    NEdit->setObjectName(QStringLiteral("NEdit"));
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("FEdit"));
    FBrowse = new QToolButton(this);
    FBrowse->setText(QStringLiteral("..."));
    LCombo = new QComboBox(this);
    LCombo->setObjectName(QStringLiteral("LCombo"));
    LCombo->addItems(script::languageNames());
    // The second language is preselected when there is one; selectLanguage can still change it.
    if (LCombo->count() > 1)
        LCombo->setCurrentIndex(1);
    auto* file = new QHBoxLayout;
    file->addWidget(FEdit, 1);
    file->addWidget(FBrowse);
    auto* form = new QFormLayout;
    form->addRow(tr("Название:"), CEdit);
    form->addRow(tr("Имя:"), NEdit);
    form->addRow(tr("Файл:"), file);
    form->addRow(tr("Язык:"), LCombo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this, OKBtn));
    // The defaults are filled in before the signals are connected, so the single updateOk call
    // below sets the first state. The file field starts empty, which keeps OK disabled.
    if (kind) {
        CEdit->setText(kind->Caption);
        NEdit->setText(kind->DefaultName);
    }
    for (QLineEdit* e : { CEdit, NEdit, FEdit })
        connect(e, &QLineEdit::textChanged, this, [this] { updateOk(); });
    // A change of language rechecks the name too, since each language decides what it accepts as
    // an identifier.
    connect(LCombo, &QComboBox::currentTextChanged, this, [this] { updateOk(); });
    connect(FBrowse, &QToolButton::clicked, this, [this] { browse(); });
    updateOk();
    setFixedWidth(440);
}

QString TNewProjDlg::fileName() const
{
    return normalizedApplicationFile(FEdit->text(), m_projectsDir, newFileExtension(m_kind));
}

QString TNewProjDlg::language() const
{
    return LCombo->currentText();
}

void TNewProjDlg::selectLanguage(const QString& language)
{
    // MatchFixedString ignores case, so "vbscript" finds "VBScript". An unknown name leaves the
    // selection alone.
    const int at = LCombo->findText(language, Qt::MatchFixedString);
    if (at >= 0)
        LCombo->setCurrentIndex(at);
}

void TNewProjDlg::updateOk()
{
    // The script name must be one the language takes as a name.
    const script::Frontend* lang = script::findLanguage(language());
    const QString name = NEdit->text().trimmed();
    // If no frontend is found for the language, any non-blank name passes.
    const bool nameOk = !name.isEmpty() && (!lang || lang->isIdentifier(name));
    OKBtn->setEnabled(!CEdit->text().trimmed().isEmpty() && nameOk && !FEdit->text().trimmed().isEmpty()
        && !LCombo->currentText().isEmpty());
}

void TNewProjDlg::browse()
{
    FileRequest r;
    r.caption = tr("Создать");
    const QString ext = newFileExtension(m_kind);
    // Both values go into one arg call, so a "%2" inside the caption would not be replaced.
    // Without a kind the result is "Приложения (*.vlap)|*.vlap".
    r.filter = QStringLiteral("%1 (*.%2)|*.%2")
                   .arg(m_kind ? kx::kindCaptionText(m_kind->PluralCaption) : tr("Приложения"), ext);
    r.defaultExt = ext;
    r.initialDir = m_projectsDir;
    r.fileName = FEdit->text();
    QString file;
    // Setting the text raises textChanged and so refreshes OK. Cancelling keeps what was typed.
    if (Prompter::current().saveFile(r, file) && !file.isEmpty())
        FEdit->setText(file);
}

// ---- a new item ----

TNewPrItemDlg::TNewPrItemDlg(kx::TItemFactory* kind, kx::TProjectItem* folder, const QList<QIcon>& icons, QWidget* parent)
    : QDialog(parent), Kind(kind), m_icons(icons)
{
    setObjectName(QStringLiteral("NewPrItemDlg"));
    setWindowTitle(tr("Новый элемент"));
    NEdit = new QLineEdit(this);
    NEdit->setObjectName(QStringLiteral("NEdit"));
    CEdit = new QLineEdit(this);
    CEdit->setObjectName(QStringLiteral("CEdit"));
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("FEdit"));
    // Read-only, so the text changes only through setFolder and cannot drift from m_folder.
    FEdit->setReadOnly(true);
    FBrowse = new QToolButton(this);
    FBrowse->setText(QStringLiteral("..."));
    TypeLabel = new QLabel(kind ? kx::kindCaptionText(kind->Caption) : QString(), this);
    TypeLabel->setObjectName(QStringLiteral("TypeLabel"));
    auto* file = new QHBoxLayout;
    file->addWidget(FEdit, 1);
    file->addWidget(FBrowse);
    auto* form = new QFormLayout;
    form->addRow(tr("Тип:"), TypeLabel);
    form->addRow(tr("Имя:"), NEdit);
    form->addRow(tr("Название:"), CEdit);
    form->addRow(tr("Папка:"), file);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this, OKBtn));
    for (QLineEdit* e : { CEdit, NEdit, FEdit })
        connect(e, &QLineEdit::textChanged, this, [this] { updateOk(); });
    connect(FBrowse, &QToolButton::clicked, this, [this] { browse(); });
    // This already triggers updateOk through the FEdit connection, so it has to come after
    // okCancel has set OKBtn.
    setFolder(folder);
    // The suggested name and caption are worked out for the starting folder only; browsing
    // elsewhere leaves them as they are.
    if (kind && folder) {
        NEdit->setText(kx::GetItemName(folder, kind->DefaultName));
        CEdit->setText(kx::GetItemCaption(folder, kind->Caption));
    }
    updateOk();
    setFixedWidth(440);
}

void TNewPrItemDlg::setFolder(kx::TProjectItem* folder)
{
    m_folder = folder;
    // A root shows its caption alone, as in "Shop"; a deeper folder shows the root's caption and
    // its path, as in "Shop\Reports\Archive".
    FEdit->setText(folder ? (folder->Parent() ? folder->rootItem()->Caption + u'\\' + folder->GetPath() : folder->Caption)
                          : QString());
}

bool TNewPrItemDlg::browse()
{
    if (!m_folder)
        return false;
    kx::TFolderDialog dialog(this);
    dialog.SetImages(m_icons);
    dialog.IncludeOptions = kx::optionBit(kx::ioContainer);
    dialog.ExcludeOptions = kx::optionBit(kx::ioSystem);
    if (Kind)
        dialog.ItemClassID = Kind->ClassID;
    // Declared outside the block so that the lock is released before the choice is applied.
    int result = QDialog::Rejected;
    {
        // Listing the folders opens the application's storages.
        kx::StorageLock lock(m_folder);
        dialog.Prepare(m_folder);
        dialog.SelectFolder(m_folder);
        result = kx::runDialog(dialog);
    }
    if (result != QDialog::Accepted || !dialog.GetSelectedFolder())
        return false;
    setFolder(dialog.GetSelectedFolder());
    return true;
}

// Gives the first problem found, blank fields before a clash. Only direct children of the folder
// are compared, without regard to case, so the same caption in another folder is no obstacle.
QString TNewPrItemDlg::problem() const
{
    if (CEdit->text().trimmed().isEmpty() || NEdit->text().trimmed().isEmpty() || FEdit->text().isEmpty() || !m_folder)
        return tr("Заполните все поля.");
    for (const auto& child : m_folder->Children())
        if (child->Caption.compare(CEdit->text(), Qt::CaseInsensitive) == 0)
            return tr("Элемент '%1' уже существует.").arg(CEdit->text());
    return QString();
}

void TNewPrItemDlg::updateOk()
{
    // A non-empty FEdit stands for a chosen folder here. The caller still tests Folder() after the
    // dialog, since the folder can vanish while its text remains.
    OKBtn->setEnabled(!CEdit->text().trimmed().isEmpty() && !FEdit->text().isEmpty() && !NEdit->text().trimmed().isEmpty());
}

} // namespace vmo::ide
