// The launcher list and its dialogs, and the shell association read back.

#include "framework/run/tests/run_env.h"

#include "framework/shell/launcher.h"
#include "framework/shell/shell_association.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace vmo::kx::test {
namespace {

// Fixture for the launcher's dialogs and the association. Its tests start in Russian, which is why
// they expect Russian texts until they call speak() themselves.
class Launcher : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        speak("ru");
    }
    void TearDown() override
    {
        // The language is global state; without these two calls the last one spoken would reach
        // the tests that follow.
        setLauncherLanguage(QString());
        resetInterfaceLanguage();
        RunTest::TearDown();
    }
    // The language the loader would choose for a user of that language.
    static void speak(const char* language)
    {
        // Both calls are needed, in this order: the first fixes what launcherLanguage() answers,
        // the second makes that answer the interface language.
        setLauncherLanguage(QLatin1String(language));
        useLauncherLanguage();
    }
    QString list() const { return path(QStringLiteral("VelmoraAppList.txt")); }
    void writeList(const QByteArray& text)
    {
        QFile f(list());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The file text goes into the INI line as it is, so it must hold no line break.
    void writeOne(const QString& file)
    {
        writeList(QStringLiteral("[Projects]\nCount=1\nName0=X\nFile0=%1\nDesc0=D\n").arg(file).toUtf8());
    }
    QString listText() const
    {
        QFile f(list());
        // An unreadable file gives an empty text, so a comparison with the expected content fails
        // instead of stopping the test.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(Launcher, TheListFileReadsWithDefaultsAndIsRewrittenAtEveryClose)
{
    // The second entry has no Desc1 on purpose: it must read as "Desc", and the rewritten file
    // must then carry that default as a real line.
    writeList("[Projects]\nCount=2\nName0=Shop\nFile0=/apps/shop.vlap\nDesc0=Cash desk\nName1=Stock\nFile1=install\n");
    {
        TfrmProjectsList dialog(list());
        const std::vector<LauncherEntry> expected = { { QStringLiteral("Shop"), QStringLiteral("/apps/shop.vlap"), QStringLiteral("Cash desk") },
            { QStringLiteral("Stock"), QStringLiteral("install"), QStringLiteral("Desc") } };
        EXPECT_EQ(dialog.entries(), expected);
        EXPECT_EQ(dialog.focusedFile(), QStringLiteral("/apps/shop.vlap")); // the first row is focused
        dialog.reject(); // cancelling still writes the list
    }
    // The whole text is compared, so the order of the keys and the absence of leftovers are
    // checked too.
    EXPECT_EQ(listText(), QStringLiteral("[Projects]\nCount=2\nName0=Shop\nFile0=/apps/shop.vlap\nDesc0=Cash desk\nName1=Stock\nFile1=install\nDesc1=Desc\n"));
    {
        TfrmProjectsList dialog(list());
        // One answer for each remove() below: yes deletes Shop, no keeps Stock, yes deletes Stock.
        prompter.answer(mrYes).answer(mrNo).answer(mrYes);
        dialog.remove();
        dialog.remove(); // "no" keeps it
        EXPECT_EQ(dialog.entries().size(), 1u);
        dialog.remove();
        EXPECT_TRUE(dialog.entries().empty());
        EXPECT_EQ(prompter.calls()[0].text, QStringLiteral("Удалить Shop?"));
        dialog.reject();
    }
    // Name0 and the other keys of the deleted entries must be gone as well, not just Count lowered
    // to 0.
    EXPECT_EQ(listText(), QStringLiteral("[Projects]\nCount=0\n"));
    // A missing file is an empty list, written at closing.
    QFile::remove(list());
    {
        TfrmProjectsList dialog(list());
        EXPECT_TRUE(dialog.entries().empty());
        dialog.reject();
    }
    EXPECT_TRUE(QFile::exists(list()));
}

TEST_F(Launcher, StartChecksTheFileAndTheWordsAlsoOnADoubleClick)
{
    // An empty file is enough, since the launcher starts an entry whose file exists without
    // judging its content here.
    QFile app(path(QStringLiteral("shop.vlap")));
    ASSERT_TRUE(app.open(QIODevice::WriteOnly));
    app.close();
    const struct {
        const char* file;
        bool starts;
    } rows[] = { { "shop.vlap", true }, { "install", true }, { "uninstall", true }, { "gone.vlap", false } };
    for (const auto& r : rows) {
        for (const bool doubleClick : { false, true }) {
            SCOPED_TRACE(r.file);
            // Names ending in .vlap become full paths in the test's folder; the two words must
            // reach the list unchanged.
            const QString file = QString::fromLatin1(r.file).endsWith(QLatin1String(".vlap")) ? path(QString::fromLatin1(r.file))
                                                                                                 : QString::fromLatin1(r.file);
            writeOne(file);
            TfrmProjectsList dialog(list());
            const size_t before = prompter.calls().size();
            // Only the refused row brings up a message box, so only then is an answer queued.
            if (!r.starts)
                prompter.answer(mrOk);
            if (doubleClick)
                dialog.rowActivated(dialog.DCDrawListView1->topLevelItem(0));
            else
                dialog.start();
            // Each pass has a new dialog, so an Accepted result can come only from the call just
            // made.
            EXPECT_EQ(dialog.result() == QDialog::Accepted, r.starts);
            if (r.starts) {
                EXPECT_EQ(prompter.calls().size(), before);
                EXPECT_EQ(dialog.focusedFile(), file);
            } else {
                ASSERT_EQ(prompter.calls().size(), before + 1);
                // This message is expected in English although the fixture speaks Russian.
                EXPECT_EQ(prompter.calls().back().text, QStringLiteral("File not found ") + file);
            }
        }
    }
}

TEST_F(Launcher, AddAndEditGoThroughTheEntryDialog)
{
    TfrmProjectsList dialog(list());
    dialog.editEntry = [](LauncherEntry& e) {
        // The stub appends to the name it is handed, which shows what each button passes in. add()
        // hands over an empty name and gives "Shop"; edit() hands over the row's own and gives
        // "ShopShop".
        e = { e.name + QStringLiteral("Shop"), QStringLiteral("/apps/shop.vlap"), QStringLiteral("Till 1") };
        return true;
    };
    dialog.add();
    dialog.edit();
    ASSERT_EQ(dialog.entries().size(), 1u);
    EXPECT_EQ(dialog.entries()[0].name, QStringLiteral("ShopShop"));
    // False stands for a cancelled entry dialog, after which the row must keep its values.
    dialog.editEntry = [](LauncherEntry&) { return false; };
    dialog.edit();
    EXPECT_EQ(dialog.entries()[0].name, QStringLiteral("ShopShop"));
    dialog.reject();

    // The entry dialog refuses a blank name, then a blank file.
    TfrmProjectsFile entry;
    // One answer for each of the two refusals; the third accept() must ask nothing, which the
    // count of two calls below confirms.
    prompter.answer(mrOk).answer(mrOk);
    // Blanks alone count as an empty name, and the same is tried for the file next.
    entry.setEntry({ QStringLiteral("  "), QStringLiteral("f.vlap"), QString() });
    entry.accept();
    entry.setEntry({ QStringLiteral("Shop"), QStringLiteral(" "), QString() });
    entry.accept();
    EXPECT_NE(entry.result(), QDialog::Accepted);
    // A line break in the description must survive the dialog, as Desc1 is a field of several
    // lines.
    entry.setEntry({ QStringLiteral("Shop"), QStringLiteral("f.vlap"), QStringLiteral("two\nlines") });
    entry.accept();
    EXPECT_EQ(entry.result(), QDialog::Accepted);
    EXPECT_EQ(entry.entry().desc, QStringLiteral("two\nlines"));
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].text, QStringLiteral("Укажите название проекта!"));
    EXPECT_EQ(prompter.calls()[1].text, QStringLiteral("Укажите файл проекта!"));
}

TEST_F(Launcher, TextsFollowTheUsersLanguage)
{
    const struct {
        const char* language;
        const char* caption;
        const char* start;
        const char* entryCaption;
    } rows[] = {
        { "ru", "Список приложений", "Запустить", "Приложение" },
        { "uk", "Перелік додатків", "Запустити", "Додаток" },
        { "en", "Application List", "Start", "Application" },
        { "hu", "Alkalmazáslista", "Indítás", "Application" }, // the entry dialog has no Hungarian
    };
    for (const auto& r : rows) {
        // The language is set before either dialog is built, so that both are created with its
        // texts.
        speak(r.language);
        TfrmProjectsList dialog(list());
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(r.caption));
        EXPECT_EQ(dialog.cxButton1->text(), QString::fromUtf8(r.start));
        EXPECT_TRUE(dialog.cxButton7->isEnabled());
        TfrmProjectsFile entry;
        EXPECT_EQ(entry.windowTitle(), QString::fromUtf8(r.entryCaption));
        EXPECT_EQ(entry.cxButton1->text(), QStringLiteral("OK"));
        dialog.reject();
    }
}

TEST_F(Launcher, TheUpdateCheckBothWays)
{
    for (const bool exist : { true, false }) {
        // The hook must be set before the dialog exists, because the check starts at opening and
        // copies the hook then.
        UpdatesExistHook = [exist] { return exist; };
        TfrmProjectsList dialog(list());
        // The check runs beside the opened list; the button changes when it is done.
        EXPECT_EQ(dialog.cxButton7->text(), QStringLiteral("Обновления"));
        // The answer arrives as a queued call, so even a hook that returns at once cannot change
        // the button before this wait lets events run.
        ASSERT_TRUE(dialog.waitForUpdateCheck(5000));
        EXPECT_EQ(dialog.cxButton7->text(), exist ? QStringLiteral("Скачать обновление") : QStringLiteral("Обновления"));
        EXPECT_EQ(dialog.cxButton7->styleSheet().contains(QLatin1String("red")), exist);
        dialog.reject();
    }
    // From here on the checks at opening go to the real engine again.
    UpdatesExistHook = nullptr;
    {
        SCOPED_TRACE("the updater started: the launcher closes");
        GetUpdatesHook = [](QWidget*) { return UpdateStart::Started; };
        TfrmProjectsList dialog(list());
        dialog.show();
        dialog.updates();
        EXPECT_FALSE(dialog.isVisible());
        // Rejected, because no application was chosen: GetFile then returns an empty text.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    const struct {
        const char* language;
        const char* message;
    } rows[] = {
        { "ru", "Обновлений программы нет. Вы испоьзуете последнюю версию" },
        { "uk", "Оновлень наразі нема. Ви використовуєте останню версію" },
        { "hu", "No updates found." },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("no updates: one message, the launcher stays");
        speak(r.language);
        GetUpdatesHook = [](QWidget*) { return UpdateStart::NoUpdates; };
        TfrmProjectsList dialog(list());
        dialog.show();
        prompter.answer(mrOk);
        // Counted before the click, so that exactly one new message is demanded, not merely a
        // matching last one.
        const size_t before = prompter.calls().size();
        dialog.updates();
        ASSERT_EQ(prompter.calls().size(), before + 1);
        EXPECT_EQ(prompter.calls().back().text, QString::fromUtf8(r.message));
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    }
    // Without the hook, GetUpdates and the button do their real work.
    GetUpdatesHook = nullptr;
    {
        SCOPED_TRACE("no update server reachable: the real engine reports no updates");
        speak("en");
        TfrmProjectsList dialog(list());
        EXPECT_EQ(dialog.cxButton7->text(), QStringLiteral("Check Updates"));
        prompter.answer(mrOk);
        const size_t before = prompter.calls().size();
        // GetUpdates itself reports by its result only. The single message counted below comes
        // from updates(), which is why one answer is enough for both calls.
        EXPECT_FALSE(GetUpdates(&dialog));
        dialog.updates();
        ASSERT_EQ(prompter.calls().size(), before + 1);
        EXPECT_EQ(prompter.calls().back().text, QStringLiteral("No updates found."));
        dialog.reject();
    }
}

TEST_F(Launcher, TheAssociationIsReadBackAsTheInstallationRoot)
{
    // Forces the per-user place, so that a run as root does not write into the system folders.
    qputenv("VELMORA_ASSOCIATION_SCOPE", "user");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Points the search at a folder without entries, so that a loader installed on the machine
    // cannot be found instead.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(path(QStringLiteral("nothing"))));
    // Three cases: a trailing slash after bin, blanks and quotes that must survive the escaping
    // both ways, and a folder that merely ends in the letters "bin".
    for (const QString& folder : { path(QStringLiteral("opt/velmora/bin/")), path(QStringLiteral("with blank/and \"quote\"/bin")),
             path(QStringLiteral("cabin")) }) {
        SCOPED_TRACE(folder.toStdString());
        zvlInstall(folder);
        const QStringList command = shellOpenCommand(QStringLiteral("Applications\\Velmora.exe\\Shell\\Open\\Command"));
        // Exactly two parts, the program and %f; a blank in the path that was not quoted would
        // give more.
        ASSERT_EQ(command.size(), 2);
        EXPECT_EQ(command[0], QDir::cleanPath(folder) + QStringLiteral("/velmora"));
        EXPECT_EQ(command[1], QStringLiteral("%f"));
        const QString root = GetRootDir(QStringLiteral("Applications\\Velmora.exe\\Shell\\Open\\Command"));
        // cleanPath drops the trailing slash, so .../opt/velmora/bin/ becomes .../opt/velmora/bin
        // and, less its last four characters, .../opt/velmora. The path ending in cabin has no
        // "/bin" at its end and stays whole.
        QString expected = QDir::cleanPath(folder);
        if (expected.endsWith(QLatin1String("/bin")))
            expected.chop(4);
        EXPECT_EQ(root, expected + u'/');
    }
    // A well-formed key whose desktop entry exists nowhere gives an empty text, not "/".
    EXPECT_EQ(GetRootDir(QStringLiteral("Applications\\Nothing.exe\\Shell\\Open\\Command")), QString());
    zvlUnInstall();
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/applications/velmora.desktop")));
    zvlUnInstall(); // nothing left: no error
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("VELMORA_ASSOCIATION_SCOPE");
}

TEST_F(Launcher, ExecArgumentsQuoteAndSplitBack)
{
    // The last text holds each character that quoteExecArgument treats specially: the quote,
    // dollar, backquote, backslash and percent sign. Its 100% is written as 100%% and must come
    // back with one sign, while the %f added outside the quotes stays an argument of its own.
    for (const char* s : { "/opt/velmora/bin/velmora", "/with blank/velmora", "/q\"uote/$x/`y`/back\\slash/100%" }) {
        const QString arg = QString::fromUtf8(s);
        EXPECT_EQ(splitExec(quoteExecArgument(arg) + QStringLiteral(" %f")), QStringList({ arg, QStringLiteral("%f") })) << s;
    }
}

} // namespace
} // namespace vmo::kx::test
