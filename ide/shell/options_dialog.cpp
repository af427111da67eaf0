/*
 * Builds the environment options dialog out of registered page factories and implements two of its
 * pages. The dialog creates its pages at once, keeps list row, stack widget and m_pages entry at
 * the same index, and applies the pages in that order on OK and Apply. TIDEOptForm edits an
 * options object held by reference, which must outlive the page, and writes to it only after a
 * change. TKXHlpOptForm keeps its state in the rows of its tree and rewrites its INI section on
 * each apply. Cancel only closes the dialog, so what Apply has already stored remains.
 */
#include "ide/shell/options_dialog.h"

#include "ide/shell/ide_translations.h"

#include "platform/base/ini_file.h"
#include "platform/base/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::ide {

// ---- registry and dialog ----

void OptionsPages::add(int order, const char* title, std::function<OptionsPage*(QWidget*)> create)
{
    // The pointer to the title is stored, not a copy of its text, so the text must live as long as
    // the registry, as a string literal does.
    m_entries.push_back({ order, title, std::move(create) });
}

std::vector<OptionsPages::Entry> OptionsPages::entries() const
{
    std::vector<Entry> out = m_entries;
    // Sorts a copy and leaves the registry in registration order. Entries 20 A, 10 B, 20 C come
    // out as B, A, C: the stable sort keeps A before C.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return out;
}

OptionsPages OptionsPages::only(const QList<int>& orders) const
{
    OptionsPages out;
    // Goes by the registered entries, not by the requested numbers, so an order nobody registered
    // adds nothing and two pages with the same order are both taken.
    for (const Entry& e : m_entries)
        if (orders.contains(e.order))
            out.m_entries.push_back(e);
    return out;
}

EnvironmentOptionsDialog::EnvironmentOptionsDialog(const OptionsPages& pages, QWidget* parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
    , m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("EnvironmentOptions"));
    setWindowTitle(tr("Среда разработки"));
    for (const OptionsPages::Entry& e : pages.entries()) {
        OptionsPage* page = e.create(m_stack);
        // A factory may decline by returning null. Skipping it before the list, the stack and
        // m_pages are filled keeps their indexes equal.
        if (!page)
            continue;
        m_list->addItem(QCoreApplication::translate("IdeOptionsPages", e.title));
        m_stack->addWidget(page);
        m_pages.push_back(page);
    }
    m_list->setFixedWidth(150);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    buttons->button(QDialogButtonBox::Apply)->setText(tr("Применить"));
    auto* top = new QHBoxLayout();
    top->addWidget(m_list);
    top->addWidget(m_stack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    // The list row serves directly as the stack index, which holds because both are filled in the
    // same loop.
    connect(m_list, &QListWidget::currentRowChanged, m_stack, &QStackedWidget::setCurrentIndex);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        applyAll();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &EnvironmentOptionsDialog::applyAll);
    m_list->setCurrentRow(0);
    resize(640, 420);
}

void EnvironmentOptionsDialog::applyAll()
{
    // Pages are called whether or not they changed; each decides for itself what there is to do.
    for (OptionsPage* p : m_pages)
        p->apply();
}

int EnvironmentOptionsDialog::pageCount() const
{
    return int(m_pages.size());
}

OptionsPage* EnvironmentOptionsDialog::page(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[size_t(index)] : nullptr;
}

QString EnvironmentOptionsDialog::pageTitle(int index) const
{
    // QListWidget::item() gives null for a row out of range, which becomes an empty title here.
    const QListWidgetItem* row = m_list->item(index);
    return row ? row->text() : QString();
}

// ---- Десктоп ----

QString restartNoticeText()
{
    // A free function has no tr() of its own, so the context of the page's class is spelled out to
    // find the text among that page's translations.
    return QCoreApplication::translate("vmo::ide::TIDEOptForm",
        "Изменения вступят в силу после перезапуска программы.\n\rНекоторые настройки могут измениться.");
}

TIDEOptForm::TIDEOptForm(TIDEOptions& options, const QStringList& scriptLanguages, std::function<void()> applied,
    QWidget* parent)
    : OptionsPage(parent), m_options(options), m_applied(std::move(applied))
{
    setObjectName(QStringLiteral("IDEOptForm"));
    setWindowTitle(QStringLiteral("IDE Options"));
    auto check = [this](const QString& text, bool value) {
        auto* box = new QCheckBox(text, this);
        // The value is set before the signal is connected, so filling the page does not count as a
        // change.
        box->setChecked(value);
        connect(box, &QCheckBox::toggled, this, [this] { m_changed = true; });
        return box;
    };
    OpenLastProjectCheck = check(tr("Открывать последний проект"), options.OpenLastProject);
    ConfirmOnCloseCheck = check(tr("Запрос на сохранение изменений"), options.ConfirmOnClose);
    StoreDesktopCheck = check(tr("Сохранять положение окон"), options.StoreDesktop);
    OpenRootItemCheck = check(tr("Открывать главный элемент после загрузки"), options.OpenRootItem);
    ShowAdminCheck = check(tr("Открывать администратор после загрузки"), options.ShowAdmin);
    StoreDebugInfoCheck = check(tr("Сохранять отладочную информацию"), options.StoreDebugInfo);

    ProjectsDirEdit = new QLineEdit(options.ProjectsDir, this);
    // textEdited reports typing but not setText(), so the folder button below has to set m_changed
    // itself.
    connect(ProjectsDirEdit, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this] {
        QString folder = ProjectsDirEdit->text();
        if (Prompter::current().chooseFolder(tr("Папка проектов"), folder)) {
            ProjectsDirEdit->setText(folder);
            m_changed = true;
        }
    });
    ScriptCombo = new QComboBox(this);
    ScriptCombo->addItems(scriptLanguages);
    ScriptCombo->setCurrentText(options.DefaultScript);
    connect(ScriptCombo, &QComboBox::currentIndexChanged, this, [this] { m_changed = true; });
    LanguageCombo = new QComboBox(this);
    const QString current = options.language();
    QStringList languages = availableLanguages();
    if (!languages.contains(current))
        languages << current; // chosen before its catalogue went
    // The entry shows the language's name and carries its code as data; apply() stores the code,
    // so the shown name can change freely.
    for (const QString& l : languages)
        LanguageCombo->addItem(languageName(l), languageCode(l));
    // Selected before the signal is connected, or opening the page would already count as a
    // language change and bring up the restart notice.
    LanguageCombo->setCurrentIndex(LanguageCombo->findData(languageCode(current)));
    // The flag records that the choice was touched, not that it differs: picking another language
    // and then the first one again still sets it.
    connect(LanguageCombo, &QComboBox::currentIndexChanged, this, [this] {
        m_changed = true;
        m_languageChanged = true;
    });

    auto* desktop = new QGroupBox(tr("Десктоп"), this);
    auto* d = new QVBoxLayout(desktop);
    for (QCheckBox* b : { OpenLastProjectCheck, ConfirmOnCloseCheck, StoreDesktopCheck })
        d->addWidget(b);
    auto* project = new QGroupBox(tr("Проект"), this);
    auto* p = new QVBoxLayout(project);
    for (QCheckBox* b : { OpenRootItemCheck, ShowAdminCheck, StoreDebugInfoCheck })
        p->addWidget(b);
    auto* more = new QGroupBox(tr("Дополнительно"), this);
    auto* dirRow = new QHBoxLayout();
    dirRow->addWidget(ProjectsDirEdit, 1);
    dirRow->addWidget(browse);
    auto* m = new QFormLayout(more);
    m->addRow(tr("Папка проектов:"), dirRow);
    m->addRow(tr("Интерпретатор по умолчанию:"), ScriptCombo);
    m->addRow(tr("Язык интерфейса:"), LanguageCombo);
    // The default language list is kept hidden, as the page always had it: applications are
    // made in the framework's default language.
    m->setRowVisible(ScriptCombo, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(desktop);
    layout->addWidget(project);
    layout->addWidget(more);
    layout->addStretch();
}

void TIDEOptForm::apply()
{
    // An untouched page neither writes to the options nor runs the callback, so a second Apply in
    // a row does nothing.
    if (!m_changed)
        return;
    m_options.OpenLastProject = OpenLastProjectCheck->isChecked();
    m_options.ConfirmOnClose = ConfirmOnCloseCheck->isChecked();
    m_options.StoreDesktop = StoreDesktopCheck->isChecked();
    m_options.OpenRootItem = OpenRootItemCheck->isChecked();
    m_options.ShowAdmin = ShowAdminCheck->isChecked();
    m_options.StoreDebugInfo = StoreDebugInfoCheck->isChecked();
    // With no script languages the combo is empty, and the stored default is kept.
    if (!ScriptCombo->currentText().isEmpty())
        m_options.DefaultScript = ScriptCombo->currentText();
    // A blank folder keeps the stored one; otherwise the spaces around the name are dropped.
    if (!ProjectsDirEdit->text().trimmed().isEmpty())
        m_options.ProjectsDir = ProjectsDirEdit->text().trimmed();
    // Remembered in a local because the member is cleared before the callback, while the notice
    // comes after it.
    const bool languageChanged = m_languageChanged;
    if (languageChanged)
        m_options.Language = LanguageCombo->currentData().toString();
    m_changed = false;
    m_languageChanged = false;
    if (m_applied)
        m_applied();
    if (languageChanged)
        Prompter::current().MessageDlg(restartNoticeText(), MsgDlgType::mtWarning, mbOK);
}

// ---- Справка ----

QString helpFileTitle(const QString& path)
{
    // Only the first 64 KB are searched, which is enough for a title in the document's head, and
    // case does not matter: "<TITLE> Guide </TITLE>" gives "Guide". An unreadable file, a missing
    // title or a blank one gives the file name, such as "guide.html".
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QString head = QString::fromUtf8(f.read(64 * 1024));
        static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = title.match(head);
        if (m.hasMatch() && !m.captured(1).trimmed().isEmpty())
            return m.captured(1).trimmed();
    }
    return QFileInfo(path).fileName();
}

namespace {
QString canonical(const QString& path)
{
    // Resolves links and dots, so two spellings of one file compare equal. Qt returns an empty
    // canonical path for a file that does not exist; the cleaned absolute path then stands in, or
    // two different missing files would look the same.
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}
} // namespace

TKXHlpOptForm::TKXHlpOptForm(const QString& iniFile, const QString& helpFolder, const QString& ownContents, QWidget* parent)
    : OptionsPage(parent), m_ini(iniFile), m_folder(helpFolder), m_own(ownContents)
{
    setObjectName(QStringLiteral("KXHlpOptForm"));
    setWindowTitle(QStringLiteral("Help Options"));
    HlpListView = new QTreeWidget(this);
    HlpListView->setHeaderLabels({ tr("Заголовок"), tr("Файл") });
    HlpListView->setRootIsDecorated(false);
    AddButton = new QPushButton(tr("Добавить..."), this);
    DeleteButton = new QPushButton(tr("Удалить"), this);
    DeleteButton->setEnabled(false);
    auto* group = new QGroupBox(tr("Файлы справки"), this);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(AddButton);
    buttons->addWidget(DeleteButton);
    buttons->addStretch();
    auto* g = new QVBoxLayout(group);
    g->addWidget(HlpListView, 1);
    g->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    connect(AddButton, &QPushButton::clicked, this, [this] { addFile(); });
    connect(DeleteButton, &QPushButton::clicked, this, &TKXHlpOptForm::removeSelected);
    connect(HlpListView, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem* current) { DeleteButton->setEnabled(current != nullptr); });
    // The title is the key in the section and the file its value, so column 0 is the key and
    // column 1 the value. Titles can be edited in place, and the edited text becomes the key at
    // the next apply.
    const IniFile ini(m_ini);
    for (const QString& title : ini.ReadSection(QStringLiteral("HELP"))) {
        auto* row = new QTreeWidgetItem({ title, ini.ReadString(QStringLiteral("HELP"), title) });
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        HlpListView->addTopLevelItem(row);
    }
}

void TKXHlpOptForm::addFile(const QString& chosen)
{
    QString file = chosen;
    if (file.isEmpty()) {
        FileRequest r;
        r.caption = tr("Help-файлы");
        r.filter = tr("Файлы справки (*.html;*.htm)|*.html;*.htm|Все (*.*)|*.*");
        r.initialDir = m_folder;
        if (!Prompter::current().openFile(r, file) || file.isEmpty())
            return;
    }
    // The environment's own contents file is recognised by its canonical path, so reaching it
    // through a link or a relative name makes no difference.
    if (!m_own.isEmpty() && canonical(file) == canonical(m_own))
        return;
    const QFileInfo fi(file);
    // With the help folder /opt/help, /opt/help/a.html is stored as "a.html", which stays right
    // when the folder moves. /opt/help/sub/a.html lies deeper and is stored with its full path.
    const QString stored = canonical(fi.absolutePath()) == canonical(m_folder) ? fi.fileName() : fi.absoluteFilePath();
    // The stored forms are compared, without regard to case, so "A.html" and "a.html" count as one
    // entry.
    for (int i = 0; i < HlpListView->topLevelItemCount(); ++i)
        if (HlpListView->topLevelItem(i)->text(1).compare(stored, Qt::CaseInsensitive) == 0)
            return;
    // The title is read through the absolute path, since the stored name may be bare and would
    // then be looked up in the working directory.
    auto* row = new QTreeWidgetItem({ helpFileTitle(fi.absoluteFilePath()), stored });
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    HlpListView->addTopLevelItem(row);
}

void TKXHlpOptForm::removeSelected()
{
    // Deleting a tree item also takes it out of the tree, and with no current item this deletes
    // null, which does nothing.
    delete HlpListView->currentItem();
    DeleteButton->setEnabled(HlpListView->currentItem() != nullptr);
}

void TKXHlpOptForm::apply()
{
    IniFile ini(m_ini);
    // The section is emptied first; otherwise removed files and the old keys of retitled ones
    // would stay in it.
    ini.EraseSection(QStringLiteral("HELP"));
    for (int i = 0; i < HlpListView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = HlpListView->topLevelItem(i);
        ini.WriteString(QStringLiteral("HELP"), row->text(0), row->text(1));
    }
    // The INI file's folder may not exist yet, so it is made before the file is written.
    QDir().mkpath(QFileInfo(m_ini).absolutePath());
    ini.UpdateFile();
}

} // namespace vmo::ide
