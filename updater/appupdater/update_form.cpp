/*
 * Fills the list from the engine, reminds the user by balloon, and downloads and installs the
 * ticked rows one after another. FormCreate picks the path from the argument; after that the
 * buttons, tray menu, timer and stop signals drive the form. The loop in DownloadAndInstall shares
 * m_busy, m_cancelled and m_finished with the handlers, which can set them while a download or a
 * question is open, so it tests them again after each wait. Closing by window, tray menu, last
 * installed row or signal ends in finish(), which tells main to quit.
 */
#include "updater/appupdater/update_form.h"

#include "framework/update/update_download.h"
#include "framework/update/update_engine.h"
#include "platform/base/prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vmo::updater {

namespace {

// The texts are Ukrainian in the code, the updater's own language; the product name takes
// the place of %1.
QString withProduct(const char* pattern)
{
    // Pattern and name are translated separately, so the name is put into the pattern already in
    // the user's language.
    return TUpdateForm::tr(pattern).arg(TUpdateForm::tr(ProductName));
}

// The macro only marks the text for the translation tools; tr() looks it up at the time of use,
// when the application and its language are set up.
const char* const BalloonTitle
    = QT_TRANSLATE_NOOP("vmo::updater::TUpdateForm", "Доступна нова версія програми %1");
const char* const BalloonText = QT_TRANSLATE_NOOP("vmo::updater::TUpdateForm",
    "Для вас доступна нова версія програми %1. Клікніть, щоб завантажити і встановити.");
const char* const IdleHint
    = QT_TRANSLATE_NOOP("vmo::updater::TUpdateForm", "Для отримання оновлення натисніть \"Завантажити\"");

} // namespace

std::function<bool()> TUpdateForm::TrayAvailableHook;

// A hook that is set decides alone. The question is asked anew at each call, so the answer may
// change while the program runs.
bool TUpdateForm::trayAvailable()
{
    return TrayAvailableHook ? TrayAvailableHook() : QSystemTrayIcon::isSystemTrayAvailable();
}

TUpdateForm::TUpdateForm(std::unique_ptr<kx::TVelmoraUpdater> engine, const QString& downloadFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_engine(std::move(engine))
    , m_downloadFolder(downloadFolder)
{
    // Must come before the tray icon is made, which takes its picture from windowIcon().
    setWindowIcon(QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_BrowserReload)
                                                       : QApplication::windowIcon());
    QDir().mkpath(m_downloadFolder);

    FileListView = new QTreeWidget(this);
    FileListView->setRootIsDecorated(false);
    FileListView->setColumnCount(3);
    FileListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FileListView->header()->setStretchLastSection(true);
    FileListView->setAlternatingRowColors(true);
    FileListView->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid); }"));

    BtnDownload = new QToolButton(this);
    BtnDownload->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    BtnDownload->setIconSize(QSize(24, 24));
    BtnDownload->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BtnDownload->setMinimumWidth(110);
    BtnCancel = new QToolButton(this);
    BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BtnCancel->setIconSize(QSize(24, 24));
    BtnCancel->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BtnCancel->setMinimumWidth(110);
    // Cancel is enabled only while DownloadAndInstall works through its rows.
    BtnCancel->setEnabled(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setValue(0);
    StaticText1 = new QLabel(this);
    StaticText1->setWordWrap(true);
    StaticText2 = new QLabel(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileListView, 1);
    layout->addWidget(StaticText1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(StaticText2);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnDownload);
    layout->addLayout(buttons);
    resize(520, 340);

    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    TrayMenu = new QMenu(this);
    Show1 = TrayMenu->addAction(QString());
    Close1 = TrayMenu->addAction(QString());
    TrayIcon1->setContextMenu(TrayMenu);
    Timer1 = new QTimer(this);
    // 600000 ms is ten minutes between reminders; FormCreate starts the timer only for the empty
    // and "hide" arguments.
    Timer1->setInterval(600000);

    // The engine gets a bare pointer to a child widget. That holds at the end too: m_engine, a
    // member, is destroyed before QWidget deletes its children.
    m_engine->SetProgressBar(ProgressBar1);

    connect(BtnDownload, &QToolButton::clicked, this, [this] { DownloadAndInstall(); });
    connect(BtnCancel, &QToolButton::clicked, this, [this] { cancelDownloads(); });
    connect(Timer1, &QTimer::timeout, this, [this] { timerTick(); });
    connect(Show1, &QAction::triggered, this, [this] {
        showFromTray();
        QApplication::setActiveWindow(this);
    });
    connect(Close1, &QAction::triggered, this, [this] { finish(); });
    connect(TrayIcon1, &QSystemTrayIcon::messageClicked, this, [this] { showFromTray(); });
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            showFromTray();
    });
}

// Defined here because the header only declares TVelmoraUpdater, and unique_ptr needs the complete
// type to delete it.
TUpdateForm::~TUpdateForm() = default;

TUpdateForm::StartResult TUpdateForm::FormCreate(const QString& argument)
{
    const QString caption
        = withProduct(QT_TRANSLATE_NOOP("vmo::updater::TUpdateForm", "Оновлення програми %1"));
    QApplication::setApplicationDisplayName(caption);
    setWindowTitle(caption);
    StaticText1->setText(tr(IdleHint));
    StaticText2->clear();
    BtnDownload->setText(tr("Завантажити"));
    BtnCancel->setText(tr("Скасувати"));
    FileListView->setHeaderLabels({ tr("Додаток"), tr("Поточна версія"), tr("Доступна версія") });
    TrayIcon1->setToolTip(withProduct(BalloonTitle));
    Show1->setText(tr("Відкрити"));
    Close1->setText(tr("Закрити"));
    // Centres the window in the area left free by panels. With 1920x1040 free at the origin and a
    // 520x340 window, the centres are (959,519) and (259,169), so it moves to (700,350).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // This test must stay ahead of the clean-up below: another running updater may still be
    // writing its part files in the same folder.
    if (m_engine->isRunnig(true))
        return StartResult::AnotherInstance;
    // Ours alone now: what a killed run of the updater left half-loaded goes.
    if (const int stale = kx::removeStalePartFiles(m_downloadFolder); stale > 0)
        m_engine->SaveToLog(QStringLiteral("Removed %1 unfinished download(s) of an earlier run").arg(stale));

    const QString arg = argument.toLower();
    if (arg.isEmpty() || arg == QLatin1String("hide")) {
        FillList();
        if (!trayAvailable())
            showMinimized();
        TrayIcon1->show();
        Timer1->start();
        showBalloon();
    } else if (arg == QLatin1String("install")) {
        show();
        FillList();
        DownloadAndInstall();
    } else if (arg == QLatin1String("hideinstall")) {
        FillList();
        DownloadAndInstall();
    } else {
        show();
    }
    return StartResult::Running;
}

void TUpdateForm::FillList()
{
    m_engine->FBRegComputer();
    FileListView->clear();
    if (m_engine->IsUpdatesExists()) {
        for (const kx::TFileItem& item : m_engine->FileList) {
            // Versions are compared for equality, not order: 2.1 against 2.1 gives no row, while
            // any differing version with a file to load does.
            if (item.UrlFile.isEmpty() || item.UrlVer == item.AppVersion)
                continue;
            auto* row = new QTreeWidgetItem(FileListView, { item.AppName, item.AppVersion, item.UrlVer });
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(0, Qt::Checked);
            // DownloadAndInstall uses this ID as the index into FileList. The row number would not
            // do, because skipped items leave no row: when item 1 of 0, 1, 2 is skipped, the
            // second row must still lead to item 2.
            row->setData(0, Qt::UserRole, item.ID);
        }
    }
    // Reached with or without updates, so the database connection is not held while the window
    // waits for the user.
    m_engine->CloseConnection();
}

void TUpdateForm::DownloadAndInstall()
{
    StaticText2->setText(tr("Зачекайте..."));
    // Clears an earlier cancel, which would otherwise stop this run before its first row.
    m_cancelled = false;
    const int rows = FileListView->topLevelItemCount();
    if (rows > 0) {
        BtnDownload->setEnabled(false);
        BtnCancel->setEnabled(true);
        m_busy = true;
        // FillList must not run during this loop: it deletes the row items and would leave the
        // count in rows out of date.
        for (int i = 0; i < rows && !m_finished && !m_cancelled; ++i) {
            QTreeWidgetItem* row = FileListView->topLevelItem(i);
            if (row->checkState(0) != Qt::Checked)
                continue;
            const int id = row->data(0, Qt::UserRole).toInt();
            if (id < 0 || size_t(id) >= m_engine->FileList.size())
                continue;
            kx::TFileItem& item = m_engine->FileList[size_t(id)];
            StaticText1->setText(item.UrlFile);
            if (m_engine->DownloadFile(m_downloadFolder, item)) {
                const int answer = Prompter::current().MessageDlg(tr("Оновлення завантажено. Встановити?"),
                                                                  MsgDlgType::mtConfirmation, mbYesNo);
                // m_finished is tested again because stop() or the tray menu may have ended the
                // program while the question was open.
                if (answer == mrYes && !m_finished) {
                    if (!m_engine->RunWizard(item.Downloadfile, true)) {
                        // The update is not installed: the user hears of it, and the program
                        // says so in its exit status.
                        m_exitCode = 1;
                        Prompter::current().MessageDlg(
                            tr("Не вдалося запустити встановлення оновлення %1.\n\n%2")
                                .arg(QFileInfo(item.Downloadfile).fileName(), m_engine->lastRunError()),
                            MsgDlgType::mtError, mbOK);
                    }
                    // A Yes on the last row ends the program even when its installer did not
                    // start; m_exitCode keeps the failure for main. After a Yes on an earlier row
                    // the loop goes on.
                    if (i == rows - 1) {
                        m_busy = false;
                        StaticText1->clear();
                        finish();
                        break;
                    }
                }
            } else if (!m_cancelled && !m_finished) {
                // Shown only for a real failure; after a cancel or an end of the program the user
                // needs no error message.
                Prompter::current().MessageDlg(
                    tr("В процесі завантаження файлу виникла помилка. Спробуйте трохи пізніше.\n\n")
                        + m_engine->lastDownloadError(),
                    MsgDlgType::mtError, mbOK);
            }
            StaticText1->clear();
        }
    }
    BtnDownload->setEnabled(true);
    BtnCancel->setEnabled(false);
    m_busy = false;
    StaticText2->clear();
    // After finish() the idle hint is left out, as the window is already hidden.
    if (!m_finished)
        StaticText1->setText(tr(IdleHint));
}

void TUpdateForm::cancelDownloads()
{
    // stop() also calls this when nothing runs; the engine is then left alone.
    if (!m_busy)
        return;
    // Set before the engine is told, so that DownloadAndInstall already sees the cancel when
    // DownloadFile returns and takes it for no error.
    m_cancelled = true;
    m_engine->cancelDownload();
    StaticText2->setText(tr("Скасовано"));
}

void TUpdateForm::stop()
{
    // The order matters: finish() clears m_busy, after which cancelDownloads() would do nothing.
    // m_finished is also set before the dialogs close, so no answer can start an installer.
    cancelDownloads();
    m_engine->abortRequests();
    finish();
    // A question still open is answered as if closed; a running installer is waited for.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        // A dialog that refuses to close stays the active one, and without the break this loop
        // would never end.
        if (!modal->close())
            break;
    }
}

void TUpdateForm::showBalloon()
{
    if (FileListView->topLevelItemCount() == 0)
        return;
    // Counts reminders sent either way, by tray or by desktop notification.
    ++m_balloons;
    if (trayAvailable()) {
        TrayIcon1->showMessage(withProduct(BalloonTitle), withProduct(BalloonText), QSystemTrayIcon::Information);
        return;
    }
    // No notification area: the desktop's notification service, without waiting for it.
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The argument types must match the Notify call exactly, hence 0u for an unsigned number; 0
    // asks for a new notification instead of replacing one, and 10000 ms shows it for ten seconds.
    m << QStringLiteral("appupdater") << 0u << QString() << withProduct(BalloonTitle) << withProduct(BalloonText) << QStringList()
      << QVariantMap() << 10000;
    QDBusConnection::sessionBus().send(m);
}

void TUpdateForm::timerTick()
{
    // No reminder while the window is open on the screen, where the list can be seen.
    if (isHidden() || isMinimized())
        showBalloon();
}


void TUpdateForm::showFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void TUpdateForm::finish()
{
    // Several paths can lead here in one run, as when a signal follows a close; the guard lets
    // finishedRequested go out once.
    if (m_finished)
        return;
    m_finished = true;
    m_busy = false;
    Timer1->stop();
    TrayIcon1->hide();
    hide();
    // Hiding the window does not end the program, as main turned off quitting on the last closed
    // window; this signal does.
    emit finishedRequested();
}

void TUpdateForm::closeEvent(QCloseEvent* event)
{
    // The window cannot be closed in the middle of a run; Cancel has to end the run first.
    if (m_busy) {
        event->ignore();
        return;
    }
    event->accept();
    finish();
}

void TUpdateForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && trayAvailable()) {
        // Minimising puts the window into the notification area.
        QTimer::singleShot(0, this, [this] {
            hide();
            // Without this the window would stay marked as minimised while hidden. The change
            // raises another state event, but the minimised bit is gone by then, so the test above
            // fails and nothing repeats.
            setWindowState(windowState() & ~Qt::WindowMinimized);
            showBalloon();
        });
    }
}

} // namespace vmo::updater
