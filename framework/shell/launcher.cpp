/*
 * Lets the user pick an application from a list kept in an INI file and offers program updates
 * beside it. GetFile opens the list dialog, which loads its rows from the file, edits them in
 * memory and writes them back in done, on start and cancel alike. One update check runs in the
 * background from the moment the dialog is built; the updates button runs another through
 * startUpdates and waits for it. A stop from the server closes the list and leaves GetFile as an
 * exception.
 */
#include "framework/shell/launcher.h"

#include "framework/run/app_icon.h"
#include "framework/project/kx_app.h"
#include "framework/update/update_engine.h"

#include "platform/base/ini_file.h"
#include "platform/base/interface_language.h"
#include "platform/base/paths.h"
#include "platform/base/prompter.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vmo::kx {

// Empty hooks leave the normal flow in place. A set GetFileHook answers GetFile without a dialog;
// a set GetUpdatesHook replaces startUpdates, both for the list's button and for GetUpdates.
std::function<QString()> GetFileHook;
std::function<bool()> UpdatesExistHook;
std::function<UpdateStart(QWidget* parent)> GetUpdatesHook;

namespace {

const QString Section = QStringLiteral("Projects");
QString g_language;

QString systemListFile() { return Paths::sysconfDir() + QStringLiteral("/VelmoraAppList.txt"); }

// The description as a navy line under the name.
class PreviewDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Adds room for one more text line plus 4 pixels. paint takes off the same amount, so the two
    // must change together: a base height of 24 with a 16-pixel font gives 44, of which the
    // standard drawing gets 24 back.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(s.height() + option.fontMetrics.height() + 4);
        return s;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem top = option;
        top.rect.setHeight(option.rect.height() - option.fontMetrics.height() - 4);
        QStyledItemDelegate::paint(p, top, index);
        // Column 2 is hidden in the list but still holds the description of the row.
        const QString desc = index.sibling(index.row(), 2).data().toString();
        QRect r = option.rect;
        r.setTop(top.rect.bottom());
        // The left inset equals the 24-pixel icon width set by the list, and a description that is
        // too long for the rest ends in an ellipsis.
        r.adjust(24, 0, -4, -2);
        // The painter is shared with the cells drawn next, so the navy pen must not stay set.
        p->save();
        p->setPen(QColor(0, 0, 128));
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, option.fontMetrics.elidedText(desc, Qt::ElideRight, r.width()));
        p->restore();
    }
};

// Goes through the current prompter instead of opening a message box directly, so a scripted
// prompter can answer. The result is the button pressed, such as mrYes.
int ask(const QString& question, MsgDlgType type, MsgDlgButtons buttons)
{
    MessageRequest q;
    q.text = question;
    q.type = type;
    q.buttons = buttons;
    // The buttons speak the launcher's language, not the one applications choose.
    if (!interfaceLanguage().isEmpty())
        q.language = languageIndex(interfaceLanguage());
    return Prompter::current().message(q);
}

} // namespace

// ---- the list file ----

QString launcherListFile()
{
    // A seed is copied only while the user has no file of their own, so later changes to a shipped
    // list do not reach an existing user. The folder beside the program wins over the system one.
    // With no seed at all the path names a file that does not exist yet, which reads as an empty
    // list and is created by the first write.
    const QString file = Paths::configHome() + QStringLiteral("/velmora/VelmoraAppList.txt");
    if (!QFileInfo::exists(file)) {
        // A first run takes the list shipped beside the loader or by the administrator.
        for (const QString& seed : { Paths::executableDir() + QStringLiteral("VelmoraAppList.txt"), systemListFile() })
            if (QFileInfo::exists(seed)) {
                QDir().mkpath(QFileInfo(file).absolutePath());
                QFile::copy(seed, file);
                break;
            }
    }
    return file;
}

std::vector<LauncherEntry> readLauncherList(const QString& fileName)
{
    const IniFile ini(fileName);
    std::vector<LauncherEntry> out;
    // Count decides how many entries are read, numbered from 0: a Count of 2 reads Name0 and Name1
    // with their File and Desc keys, and a missing Count reads none. An entry without a key gets
    // the bare key name as its text, for example "Name".
    const int count = ini.ReadInteger(Section, QStringLiteral("Count"), 0);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        out.push_back({ ini.ReadString(Section, QStringLiteral("Name") + n, QStringLiteral("Name")),
            ini.ReadString(Section, QStringLiteral("File") + n, QStringLiteral("File")),
            ini.ReadString(Section, QStringLiteral("Desc") + n, QStringLiteral("Desc")) });
    }
    return out;
}

bool writeLauncherList(const QString& fileName, const std::vector<LauncherEntry>& entries)
{
    // An exception from the INI file ends here as a log line and false, so that it does not escape
    // through the closing dialog.
    try {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        IniFile ini(fileName);
        // The changes are gathered in memory and written together by UpdateFile.
        ini.setAutoSave(false);
        // Old keys go first; otherwise, after shrinking from five entries to three, those numbered
        // 3 and 4 would stay in the file.
        ini.EraseSection(Section);
        ini.WriteInteger(Section, QStringLiteral("Count"), int(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const QString n = QString::number(i);
            ini.WriteString(Section, QStringLiteral("Name") + n, entries[i].name);
            ini.WriteString(Section, QStringLiteral("File") + n, entries[i].file);
            ini.WriteString(Section, QStringLiteral("Desc") + n, entries[i].desc);
        }
        ini.UpdateFile();
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("The application list cannot be written: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

QString launcherLanguage()
{
    // A language set by setLauncherLanguage wins. Otherwise the system language is taken if it is
    // one of the three below, and everything else, such as "de", falls back to English.
    if (!g_language.isEmpty())
        return g_language;
    const QString system = systemLanguage();
    for (const char* known : { "ru", "uk", "hu" })
        if (system == QLatin1String(known))
            return system;
    return QStringLiteral("en");
}

void setLauncherLanguage(const QString& language)
{
    // Only stores the choice; the interface changes when useLauncherLanguage is called. An empty
    // string goes back to following the system.
    g_language = language;
}

QList<TranslationCatalogue> loaderCatalogues()
{
    return { { QStringLiteral("velmora") }, { QStringLiteral("vmo_Std") } };
}

void useLauncherLanguage()
{
    setInterfaceLanguage(launcherLanguage(), loaderCatalogues());
}

// ---- the entry dialog ----

TfrmProjectsFile::TfrmProjectsFile(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Приложение"));
    auto* group = new QGroupBox(tr("Приложение"), this);
    auto* form = new QFormLayout(group);
    Name1 = new QLineEdit(group);
    Name1->setObjectName(QStringLiteral("Name1"));
    File1 = new QLineEdit(group);
    File1->setObjectName(QStringLiteral("File1"));
    auto* browseButton = new QToolButton(group);
    browseButton->setText(QStringLiteral("..."));
    auto* fileRow = new QHBoxLayout();
    fileRow->addWidget(File1);
    fileRow->addWidget(browseButton);
    Desc1 = new QPlainTextEdit(group);
    Desc1->setObjectName(QStringLiteral("Desc1"));
    form->addRow(tr("Название проекта"), Name1);
    form->addRow(tr("Имя файла"), fileRow);
    form->addRow(tr("Описание проекта"), Desc1);
    cxButton1 = new QPushButton(QStringLiteral("OK"), this);
    cxButton1->setDefault(true);
    cxButton2 = new QPushButton(tr("Отмена"), this);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // Connected to this class's own accept, so the fields are checked before the dialog can close.
    connect(cxButton1, &QPushButton::clicked, this, &TfrmProjectsFile::accept);
    connect(cxButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(browseButton, &QToolButton::clicked, this, &TfrmProjectsFile::browse);
    resize(460, 260);
}

LauncherEntry TfrmProjectsFile::entry() const { return { Name1->text(), File1->text(), Desc1->toPlainText() }; }

void TfrmProjectsFile::setEntry(const LauncherEntry& e)
{
    Name1->setText(e.name);
    File1->setText(e.file);
    Desc1->setPlainText(e.desc);
}

void TfrmProjectsFile::accept()
{
    // Trimming serves the check alone: a name of blanks is refused, but entry() returns the text
    // as typed, outer spaces included. Returning without QDialog::accept keeps the dialog open for
    // a correction.
    if (Name1->text().trimmed().isEmpty()) {
        ask(tr("Укажите название проекта!"), MsgDlgType::mtWarning, mbOK);
        return;
    }
    if (File1->text().trimmed().isEmpty()) {
        ask(tr("Укажите файл проекта!"), MsgDlgType::mtWarning, mbOK);
        return;
    }
    QDialog::accept();
}

void TfrmProjectsFile::browse()
{
    FileRequest r;
    r.filter = QStringLiteral("Velmora Application (*.vlap)|*.vlap");
    r.fileName = File1->text();
    QString chosen;
    // The field changes only when a file was chosen; a cancelled request leaves the typed path
    // alone.
    if (Prompter::current().openFile(r, chosen)) {
        File1->setText(chosen);
        File1->setFocus();
    }
}

// ---- the list dialog ----

TfrmProjectsList::TfrmProjectsList(const QString& listFile, QWidget* parent) : QDialog(parent), m_listFile(listFile)
{
    setWindowTitle(tr("Список приложений"));
    setWindowIcon(applicationIcon());
    Label1 = new QLabel(QStringLiteral("Велмора ®"), this);
    QFont big = Label1->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    Label1->setFont(big);
    cxLabel1 = new QLabel(tr("Все права защищены.\nВелмора: платформа приложений для торговли и "
                             "услуг.\nПоддержка: см. README установки."),
        this);
    DCDrawListView1 = new QTreeWidget(this);
    // The rows themselves are the data of the dialog: column 0 shows the name, while the hidden
    // columns 1 and 2 carry the file and the description. The columns must exist before they can
    // be hidden.
    DCDrawListView1->setColumnCount(3);
    DCDrawListView1->setHeaderHidden(true);
    DCDrawListView1->setColumnHidden(1, true);
    DCDrawListView1->setColumnHidden(2, true);
    DCDrawListView1->setRootIsDecorated(false);
    DCDrawListView1->setItemDelegate(new PreviewDelegate(DCDrawListView1));
    DCDrawListView1->setIconSize(QSize(24, 24));
    cxButton1 = new QPushButton(tr("Запустить"), this);
    cxButton1->setDefault(true);
    cxButton2 = new QPushButton(tr("Отмена"), this);
    cxButton3 = new QPushButton(tr("Добавить"), this);
    cxButton4 = new QPushButton(tr("Правка"), this);
    cxButton5 = new QPushButton(tr("Удалить"), this);
    cxButton6 = new QPushButton(tr("Конфигуратор"), this);
    cxButton7 = new QPushButton(tr("Обновления"), this);
    auto* side = new QVBoxLayout();
    for (QPushButton* b : { cxButton1, cxButton3, cxButton4, cxButton5, cxButton6, cxButton7 })
        side->addWidget(b);
    side->addStretch();
    side->addWidget(cxButton2);
    auto* middle = new QHBoxLayout();
    middle->addWidget(DCDrawListView1, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(middle, 1);
    layout->addWidget(cxLabel1);
    connect(cxButton1, &QPushButton::clicked, this, &TfrmProjectsList::start);
    connect(cxButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(cxButton3, &QPushButton::clicked, this, &TfrmProjectsList::add);
    connect(cxButton4, &QPushButton::clicked, this, &TfrmProjectsList::edit);
    connect(cxButton5, &QPushButton::clicked, this, &TfrmProjectsList::remove);
    connect(cxButton6, &QPushButton::clicked, this, &TfrmProjectsList::configure);
    connect(cxButton7, &QPushButton::clicked, this, &TfrmProjectsList::updates);
    connect(DCDrawListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { rowActivated(row); });
    // add and edit reach the entry dialog through this member, so it can be replaced. The entry is
    // overwritten only on acceptance, and false tells the caller to change nothing.
    editEntry = [this](LauncherEntry& e) {
        TfrmProjectsFile dialog(this);
        dialog.setEntry(e);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        e = dialog.entry();
        return true;
    };
    for (const LauncherEntry& e : readLauncherList(m_listFile))
        appendRow(e);
    // The first row is made current so that the start button works at once; an empty list gives
    // null here.
    if (QTreeWidgetItem* first = DCDrawListView1->topLevelItem(0)) {
        DCDrawListView1->setCurrentItem(first);
        first->setSelected(true);
    }
    resize(560, 400);
    // The check runs beside the list, which opens at once; the button turns red when it is done.
    m_check = std::make_unique<LauncherUpdateCheck>(
        false, [this](const LauncherUpdateCheck::Result& r) { updateCheckDone(r); });
}

void TfrmProjectsList::updateCheckDone(const LauncherUpdateCheck::Result& result)
{
    // With a server stop the button is left as it is, because the list is about to close.
    if (result.updatesExist && !result.serverStopped) {
        // Red text and the plain look, so that it stands out.
        cxButton7->setText(tr("Скачать обновление"));
        cxButton7->setFlat(false);
        cxButton7->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
    }
    // Shown before the stop is carried out, while the list is still open.
    showServerMessages(result);
    if (result.serverStopped)
        stopByServer();
}

void TfrmProjectsList::stopByServer()
{
    // Set because a stop closes the list with the same result as a cancel; GetFile tells them
    // apart by this flag.
    m_serverStopped = true;
    reject();
}

bool TfrmProjectsList::waitForUpdateCheck(int ms)
{
    // Without a check there is nothing to wait for, which counts as finished.
    return !m_check || m_check->wait(ms);
}

void TfrmProjectsList::setRow(QTreeWidgetItem* row, const LauncherEntry& e)
{
    // The column order is shared with rowEntry, focusedFile, configure and the delegate, so a
    // change here has to be made in all of them.
    row->setText(0, e.name);
    row->setText(1, e.file);
    row->setText(2, e.desc);
}

LauncherEntry TfrmProjectsList::rowEntry(const QTreeWidgetItem* row) { return { row->text(0), row->text(1), row->text(2) }; }

void TfrmProjectsList::appendRow(const LauncherEntry& e)
{
    // Creating the item with the tree as its parent appends it at the end, which add relies on to
    // find the new row.
    auto* row = new QTreeWidgetItem(DCDrawListView1);
    setRow(row, e);
    row->setIcon(0, applicationIcon());
}

std::vector<LauncherEntry> TfrmProjectsList::entries() const
{
    std::vector<LauncherEntry> out;
    for (int i = 0; i < DCDrawListView1->topLevelItemCount(); ++i)
        out.push_back(rowEntry(DCDrawListView1->topLevelItem(i)));
    return out;
}

QString TfrmProjectsList::focusedFile() const
{
    const QTreeWidgetItem* row = DCDrawListView1->currentItem();
    // No current row gives an empty string.
    return row ? row->text(1) : QString();
}

bool TfrmProjectsList::startable(const QString& file) const
{
    // The two words are accepted as they stand, without looking for a file, and only in this exact
    // spelling. Anything else must be an existing file; a folder or an empty path brings the error
    // message and keeps the list open.
    if (file == QLatin1String("install") || file == QLatin1String("uninstall") || QFileInfo(file).isFile())
        return true;
    ask(QStringLiteral("File not found ") + file, MsgDlgType::mtError, mbOK);
    return false;
}

void TfrmProjectsList::start()
{
    if (!DCDrawListView1->currentItem())
        return;
    if (startable(focusedFile()))
        accept();
}

void TfrmProjectsList::rowActivated(QTreeWidgetItem* row)
{
    // A double click starts like the start button, with the same check.
    if (!row)
        return;
    // start works on the current row, so the clicked one has to become current first.
    DCDrawListView1->setCurrentItem(row);
    start();
}

void TfrmProjectsList::add()
{
    LauncherEntry e;
    if (editEntry && editEntry(e)) {
        appendRow(e);
        QTreeWidgetItem* row = DCDrawListView1->topLevelItem(DCDrawListView1->topLevelItemCount() - 1);
        DCDrawListView1->setCurrentItem(row);
        row->setSelected(true);
    }
    DCDrawListView1->setFocus();
}

void TfrmProjectsList::edit()
{
    QTreeWidgetItem* row = DCDrawListView1->currentItem();
    if (!row)
        return;
    // The dialog edits a copy, so a cancel leaves the row untouched.
    LauncherEntry e = rowEntry(row);
    if (editEntry && editEntry(e))
        setRow(row, e);
    DCDrawListView1->setFocus();
}

void TfrmProjectsList::remove()
{
    QTreeWidgetItem* row = DCDrawListView1->currentItem();
    if (!row)
        return;
    // Deleting the item also takes it out of the tree. The list file follows only when the dialog
    // closes.
    if (ask(tr("Удалить %1?").arg(row->text(0)), MsgDlgType::mtConfirmation, mbYesNo) == mrYes)
        delete row;
    DCDrawListView1->setFocus();
}

void TfrmProjectsList::configure()
{
    QTreeWidgetItem* row = DCDrawListView1->currentItem();
    if (!row)
        return;
    const QString file = row->text(1);
    // An application file opens in the development environment; otherwise the loader starts.
    QString program;
    QStringList args;
    if (QFileInfo(file).isFile()) {
        program = BinPath + QStringLiteral("VelmoraIDE");
        args << file;
    } else {
        program = BinPath + QStringLiteral("velmora");
    }
    // The program runs on its own and the list stays open; false means that it could not be
    // launched.
    if (!QProcess::startDetached(program, args))
        ask(QStringLiteral("Cannot start %1").arg(program), MsgDlgType::mtError, mbOK);
}

void TfrmProjectsList::done(int result)
{
    // A check still waiting for the server is given up with the list.
    if (m_check)
        m_check->abort();
    // Written for every result, since added, edited and removed rows exist only in the tree until
    // now. A failed write is logged and does not keep the dialog open.
    writeLauncherList(m_listFile, entries());
    QDialog::done(result);
}

void TfrmProjectsList::updates()
{
    // NotStarted needs no branch, as startUpdates has already shown its own message. When the
    // updater has started, the list is rejected rather than accepted, so that GetFile returns no
    // application to open.
    const UpdateStart r = GetUpdatesHook ? GetUpdatesHook(this) : startUpdates(this);
    if (r == UpdateStart::Started)
        reject();
    else if (r == UpdateStart::NoUpdates)
        ask(tr("Обновлений программы нет. Вы испоьзуете последнюю версию"), MsgDlgType::mtInformation, mbOK);
    else if (r == UpdateStart::ServerStop)
        stopByServer();
}

QString updaterProgram()
{
    // The name is appended directly, so executableDir() has to end with a separator.
    return Paths::executableDir() + QStringLiteral("zvl4updater");
}

UpdateStart startUpdates(QWidget* parent)
{
    // The window keeps painting while the engine waits for the server on its own thread;
    // its buttons wait for the answer.
    LauncherUpdateCheck check(true, nullptr);
    // Disabled so that its buttons cannot start another check during the wait, and enabled again
    // before the messages appear.
    if (parent)
        parent->setEnabled(false);
    if (TVelmoraUpdater* engine = check.engine())
        engine->ShowWait(TfrmProjectsList::tr("Проверка обновлений..."), 0, 0);
    // Every wait of the engine is bounded; this bound only guards against a wedged client.
    if (!check.wait(120000)) {
        check.abort();
        check.wait(30000);
    }
    if (TVelmoraUpdater* engine = check.engine())
        engine->ShowWait(QString(), 1, 0);
    if (parent)
        parent->setEnabled(true);
    showServerMessages(check.result());
    // Tested before updatesExist, so a stop wins even when there are updates, and the updater is
    // not started.
    if (check.result().serverStopped)
        return UpdateStart::ServerStop;
    if (!check.result().updatesExist)
        return UpdateStart::NoUpdates;
    const QString program = updaterProgram();
    // Started detached, so the updater can go on after the launcher has closed, with its own
    // folder as the working directory.
    if (QProcess::startDetached(program, {}, QFileInfo(program).absolutePath()))
        return UpdateStart::Started;
    ask(QStringLiteral("Updates are available, but the updater %1 could not be started.").arg(program), MsgDlgType::mtError, mbOK);
    return UpdateStart::NotStarted;
}

bool GetUpdates(QWidget* parent)
{
    // True only when the updater is running; no updates, a server stop and a failed start all give
    // false.
    return (GetUpdatesHook ? GetUpdatesHook(parent) : startUpdates(parent)) == UpdateStart::Started;
}

QString GetFile()
{
    if (GetFileHook)
        return GetFileHook();
    TfrmProjectsList dialog(launcherListFile());
    const int result = dialog.exec();
    // Asked before the result is looked at, because a stop also arrives as a rejected dialog and
    // would pass for a cancel. An ordinary cancel returns an empty string.
    if (dialog.serverStopped())
        throw UpdateServerStop();
    if (result != QDialog::Accepted)
        return QString();
    return dialog.focusedFile();
}

} // namespace vmo::kx
