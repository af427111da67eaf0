// The updater window offscreen: its start modes, the download loop with its questions, the
// reminders, the single instance, and a screenshot with two updates listed.

#include "platform/base/named_mutex.h"
#include "platform/base/prompter.h"
#include "updater/appupdater/update_form.h"
#include "updater/core/get_update_protocol.h"
#include "updater/testsupport/file_server.h"
#include "updater/tests/update_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vmo::updater;
using namespace vmo::updater::testing;

namespace {

// Runs the updater window against a local file server and a table of offers, with small shell
// scripts as installers. form() wires the chain: the engine compares the offers with the
// application files, FillList() lists the newer ones, and DownloadAndInstall() fetches the ticked
// rows in order, asks through the prompter and starts the script, which adds a line to the marker
// file. The tests read the outcome from that marker, the prompter's calls, the request count and
// the window's own state. Whoever holds the mutex named in the policy counts as the running
// updater, so tests take it to play another instance.
struct WindowWorld {
    Installation inst;
    QTemporaryDir dir;
    FileServer files { true };
    // Set by form() and owned by the engine inside the returned window, so it is null before that
    // call and must not be used once the window is gone.
    TableProtocol* protocol = nullptr;
    QString root;
    QString marker;

    WindowWorld()
    {
        root = inst.registerKernel("Velmora");
        Installation::writeAppFile(root + "apps/shop/shop.vlap", "Магазин", "1.0");
        Installation::writeAppFile(root + "apps/cashdesk/cashdesk.vlap", "Каса", "3.2");
        Installation::writeAppFile(root + "apps/reports/reports.vlap", "Звіти", "1.5");
        marker = dir.filePath("installed.txt");
        // The file is closed, and so written out, when ini goes out of scope at the end of the
        // constructor, before form() hands its path to the engine.
        QFile ini(dir.filePath("u.ini"));
        (void)ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Database Setting]\nCAFile=%1\n").arg(files.caFile()).toUtf8());
    }
    // Offers for the shop and the cash desk (the reports are current).
    std::unique_ptr<TUpdateForm> form(bool shopFails = false)
    {
        auto p = std::make_unique<TableProtocol>();
        protocol = p.get();
        p->registered = true;
        const QByteArray shop = QStringLiteral("#!/bin/sh\necho shop >> '%1'\n").arg(marker).toUtf8();
        const QByteArray cash = QStringLiteral("#!/bin/sh\necho cashdesk >> '%1'\n").arg(marker).toUtf8();
        files.serve("/shop-1.1.sh", shop);
        files.serve("/cashdesk-3.3.sh", cash);
        files.status("/missing.sh", 404);
        // A failing shop changes only the address. Version 1.1 is still newer than 1.0, so the row
        // is listed and the failure comes with the download.
        p->offers.push_back({ "Магазин", files.url(shopFails ? "/missing.sh" : "/shop-1.1.sh"), md5Hex(shop), "1.1" });
        p->offers.push_back({ "Каса", files.url("/cashdesk-3.3.sh"), md5Hex(cash), "3.3" });
        // The offered 1.5 equals the installed 1.5, so this row is not listed and its address is
        // never asked for.
        p->offers.push_back({ "Звіти", files.url("/reports.sh"), md5Hex("x"), "1.5" });
        vmo::kx::EnginePolicy policy;
        policy.candidates = [](const QString& r) {
            QStringList l;
            for (const QString& c : updaterCandidates())
                l << r + c;
            return l;
        };
        policy.mutexName = QString::fromLatin1(UpdaterMutexName);
        policy.alwaysLog = true;
        auto engine = std::make_unique<vmo::kx::TVelmoraUpdater>(std::move(p), policy, dir.filePath("u.ini"), dir.filePath("u.log"));
        return std::make_unique<TUpdateForm>(std::move(engine), dir.filePath("Download/"));
    }
    QString installed() const
    {
        QFile f(marker);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    int downloads() const { return int(files.requests().size()); }
};

} // namespace

// The tests stand for a desktop with a notification area unless they say otherwise.
struct WithTray {
    // The hook is static and outlives the window, so the destructor clears it for the next test.
    // The lambda copies the flag because it runs after this constructor has returned.
    explicit WithTray(bool available) { TUpdateForm::TrayAvailableHook = [available] { return available; }; }
    ~WithTray() { TUpdateForm::TrayAvailableHook = nullptr; }
};

TEST(UpdaterWindow, ListsUpdatesAndIsShownInUkrainian)
{
    isolateEnvironment();
    WithTray tray(true);
    WindowWorld w;
    auto form = w.form();
    ASSERT_EQ(form->FormCreate("hide"), TUpdateForm::StartResult::Running);
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(form->balloonsShown(), 1);
    ASSERT_EQ(form->FileListView->topLevelItemCount(), 2);
    EXPECT_EQ(form->FileListView->topLevelItem(0)->text(0), "Магазин");
    EXPECT_EQ(form->FileListView->topLevelItem(0)->text(1), "1.0");
    EXPECT_EQ(form->FileListView->topLevelItem(0)->text(2), "1.1");
    EXPECT_EQ(form->FileListView->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(form->windowTitle(), "Оновлення програми Велмора");
    EXPECT_EQ(form->TrayIcon1->toolTip(), "Доступна нова версія програми Велмора");
    EXPECT_EQ(form->Show1->text(), "Відкрити");
    EXPECT_EQ(form->Timer1->interval(), 600000);
    // The reminder is called by hand instead of waiting the 600000 ms, ten minutes, that the timer
    // would take.
    form->timerTick();
    EXPECT_EQ(form->balloonsShown(), 2) << "reminded while hidden";
    form->showFromTray();
    form->timerTick();
    EXPECT_EQ(form->balloonsShown(), 2) << "no reminder while shown";
    QDir().mkpath(ARTIFACTS_DIR);
    form->grab().save(QStringLiteral(ARTIFACTS_DIR "/updater_window.png"));
}

TEST(UpdaterWindow, StartArguments)
{
    isolateEnvironment();
    WithTray tray(true);
    // HIDE acts like hide. An unknown word shows the window and neither registers nor downloads,
    // which is why tests below start with "other" and call FillList() and DownloadAndInstall()
    // themselves.
    const struct {
        const char* arg;
        bool shown;
        int registrations;
        bool downloads;
    } rows[] = {
        { "", false, 1, false }, { "hide", false, 1, false }, { "HIDE", false, 1, false },
        { "install", true, 1, true }, { "HideInstall", false, 1, true }, { "whatever", true, 0, false },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.arg);
        WindowWorld w;
        vmo::ScriptedPrompter prompter;
        vmo::PrompterScope scope(prompter);
        // Two updates are listed, so the modes that download ask twice. Without a download both
        // answers stay unused.
        prompter.answer(vmo::mrNo).answer(vmo::mrNo);
        auto form = w.form();
        form->FormCreate(QString::fromLatin1(r.arg));
        EXPECT_EQ(form->isVisible(), r.shown);
        EXPECT_EQ(w.protocol->registrations, r.registrations);
        EXPECT_EQ(w.downloads() > 0, r.downloads);
        EXPECT_FALSE(form->busy());
    }
}

TEST(UpdaterWindow, DownloadLoop)
{
    isolateEnvironment();
    {
        SCOPED_TRACE("a failed row is reported and the next goes on; yes on the last row installs and ends");
        WindowWorld w;
        vmo::ScriptedPrompter prompter;
        vmo::PrompterScope scope(prompter);
        // Ok closes the error box for the shop, Yes accepts the cash desk's installer.
        prompter.answer(vmo::mrOk).answer(vmo::mrYes);
        auto form = w.form(true);
        form->FormCreate("other");
        form->FillList();
        form->DownloadAndInstall();
        ASSERT_EQ(prompter.calls().size(), 2u);
        EXPECT_TRUE(prompter.calls()[0].text.startsWith("В процесі завантаження файлу виникла помилка. Спробуйте трохи пізніше."));
        EXPECT_TRUE(prompter.calls()[0].text.contains("404"));
        EXPECT_EQ(prompter.calls()[1].text, "Оновлення завантажено. Встановити?");
        EXPECT_EQ(w.installed(), "cashdesk\n");
        EXPECT_TRUE(form->finished());
        EXPECT_FALSE(QFile::exists(w.dir.filePath("Download/missing.sh")));
    }
    {
        SCOPED_TRACE("no keeps the file and goes on");
        WindowWorld w;
        vmo::ScriptedPrompter prompter;
        vmo::PrompterScope scope(prompter);
        prompter.answer(vmo::mrNo).answer(vmo::mrNo);
        auto form = w.form();
        form->FormCreate("other");
        form->FillList();
        form->DownloadAndInstall();
        EXPECT_TRUE(QFile::exists(w.dir.filePath("Download/shop-1.1.sh")));
        EXPECT_TRUE(QFile::exists(w.dir.filePath("Download/cashdesk-3.3.sh")));
        EXPECT_EQ(w.installed(), "");
        EXPECT_FALSE(form->finished());
        EXPECT_TRUE(form->BtnDownload->isEnabled());
        EXPECT_TRUE(form->StaticText2->text().isEmpty());
    }
    {
        SCOPED_TRACE("nothing ticked loads nothing");
        WindowWorld w;
        vmo::ScriptedPrompter prompter;
        vmo::PrompterScope scope(prompter);
        auto form = w.form();
        form->FormCreate("other");
        form->FillList();
        for (int i = 0; i < form->FileListView->topLevelItemCount(); ++i)
            form->FileListView->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        form->DownloadAndInstall();
        EXPECT_EQ(w.downloads(), 0);
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_EQ(form->StaticText1->text(), "Для отримання оновлення натисніть \"Завантажити\"");
        EXPECT_TRUE(form->StaticText2->text().isEmpty());
    }
}

TEST(UpdaterWindow, WithoutANotificationAreaItStartsMinimisedAndStillReminds)
{
    isolateEnvironment();
    WithTray tray(false);
    WindowWorld w;
    auto form = w.form();
    form->FormCreate("hide");
    // With no tray icon to open it from, a hidden window could not be reached, so "hide" leaves it
    // visible but minimised. For the reminder a minimised window still counts as out of sight,
    // unlike one opened from the tray.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isMinimized());
    EXPECT_EQ(form->balloonsShown(), 1);
    form->timerTick();
    EXPECT_EQ(form->balloonsShown(), 2);
}

TEST(UpdaterWindow, SecondStartEndsWithoutRegistering)
{
    isolateEnvironment();
    WindowWorld w;
    vmo::NamedMutex first(QString::fromLatin1(UpdaterMutexName));
    // False means that nobody held the name; the call also takes it, so the window created below
    // finds it in use even though both live in one process.
    ASSERT_FALSE(first.isRunnig(true));
    auto form = w.form();
    EXPECT_EQ(form->FormCreate(""), TUpdateForm::StartResult::AnotherInstance);
    EXPECT_EQ(w.protocol->registrations, 0);
}

// Cancel stops the download under way and the rows after it, without an error box and
// without a partial file.
TEST(UpdaterWindow, CancelStopsTheDownloads)
{
    isolateEnvironment();
    WindowWorld w;
    vmo::ScriptedPrompter prompter;
    vmo::PrompterScope scope(prompter);
    auto form = w.form();
    form->FormCreate("other");
    form->FillList();
    QByteArray big(4 * 1024 * 1024, 'x');
    // Replaces the script form() put there. 4 MiB in pieces of 16384 bytes are 256 pieces, and at
    // 50 ms apart they take about 12.8 s, longer than the 10 s limit below, so only a working
    // cancel can pass.
    w.files.slow("/shop-1.1.sh", big, 16384, std::chrono::milliseconds(50));
    EXPECT_FALSE(form->BtnCancel->isEnabled());
    bool enabledMeanwhile = false;
    // Fires inside DownloadAndInstall(), which runs events while it loads. The button's state is
    // noted before the click, since it is disabled again once the download has ended.
    QTimer::singleShot(400, form.get(), [&] {
        enabledMeanwhile = form->BtnCancel->isEnabled();
        form->BtnCancel->click();
    });
    QElapsedTimer t;
    t.start();
    form->DownloadAndInstall();
    EXPECT_LT(t.elapsed(), 10000) << "the download ran on";
    EXPECT_TRUE(enabledMeanwhile);
    EXPECT_TRUE(prompter.calls().empty()) << "no error and no question after a cancel";
    EXPECT_EQ(w.downloads(), 1) << "the rows after it are not loaded";
    // Hidden files are included because a partial download has a name that begins with a dot.
    EXPECT_TRUE(QDir(w.dir.filePath("Download")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(form->BtnCancel->isEnabled());
    EXPECT_TRUE(form->BtnDownload->isEnabled());
    EXPECT_EQ(form->exitCode(), 0);
}

// An installer that cannot start is reported, the other rows go on, and the program's exit
// status says so.
TEST(UpdaterWindow, AnInstallerThatCannotStartIsReportedAndEndsWithStatusOne)
{
    isolateEnvironment();
    WindowWorld w;
    vmo::ScriptedPrompter prompter;
    vmo::PrompterScope scope(prompter);
    // Yes accepts the shop's installer, Ok closes the error box, and Yes accepts the cash desk's.
    prompter.answer(vmo::mrYes).answer(vmo::mrOk).answer(vmo::mrYes);
    auto form = w.form();
    const QByteArray archive = QByteArrayLiteral("PK\x03\x04 not a program");
    w.files.serve("/shop-1.1.sh", archive);
    // The sum has to match the new bytes, or the row would fail as a download and the installer's
    // start would not be reached. Both changes come after form(), which sets up the first script
    // and its sum.
    w.protocol->offers[0].md5 = md5Hex(archive);
    form->FormCreate("other");
    form->FillList();
    form->DownloadAndInstall();
    ASSERT_EQ(prompter.calls().size(), 3u);
    EXPECT_EQ(prompter.calls()[1].type, vmo::MsgDlgType::mtError);
    EXPECT_TRUE(
        prompter.calls()[1].text.startsWith("Не вдалося запустити встановлення оновлення shop-1.1.sh."))
        << prompter.calls()[1].text.toStdString();
    EXPECT_EQ(w.installed(), "cashdesk\n") << "the next row still installs";
    EXPECT_TRUE(form->finished());
    // The run counts as finished because the last row was installed, but the earlier failure stays
    // in the exit status.
    EXPECT_EQ(form->exitCode(), 1);
}

// What a killed run left half-loaded goes at the next start, once this run holds the lock;
// a second start never touches the downloads of the one running.
TEST(UpdaterWindow, UnfinishedDownloadsOfAKilledRunAreRemovedAtStart)
{
    isolateEnvironment();
    WindowWorld w;
    const QString folder = w.dir.filePath("Download/");
    QDir().mkpath(folder);
    // A partial file is named with a leading dot, the target's name, a middle part and .part.
    // notes.txt has none of this and shows that the clean-up leaves other files alone.
    const QString part = folder + ".shop-1.1.sh.Qw3rTy.part";
    const QString other = folder + "notes.txt";
    for (const QString& f : { part, other }) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        // The lock is held for this block only. Its release at the closing brace lets the next
        // window start as the running one and clean up.
        vmo::NamedMutex running(QString::fromLatin1(UpdaterMutexName));
        ASSERT_FALSE(running.isRunnig(true));
        auto second = w.form();
        EXPECT_EQ(second->FormCreate("other"), TUpdateForm::StartResult::AnotherInstance);
        EXPECT_TRUE(QFile::exists(part)) << "another updater may be loading it";
    }
    auto form = w.form();
    ASSERT_EQ(form->FormCreate("other"), TUpdateForm::StartResult::Running);
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_TRUE(QFile::exists(other));
}
