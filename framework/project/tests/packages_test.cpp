// Run-time packages of applications and the process settings: the [Packages] format, the
// merge of several applications' lists, the debug log and the exception handler.

#include "framework/project/tests/test_env.h"

#include "framework/project/kx_app.h"
#include "framework/project/package_list.h"
#include "framework/project/package_loader.h"

#include "platform/base/paths.h"
#include "platform/vcl/application.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace vmo::kx::test {
namespace {

TEST(PackagesSection, LineFormat)
{
    const struct {
        const char* value;
        bool valid;
        const char* description;
        const char* file;
        bool loaded;
    } rows[] = {
        { "Devices,vmo_devices.bpl,1", true, "Devices", "vmo_devices.bpl", true },
        { "Devices,vmo_devices.so,0", true, "Devices", "vmo_devices.so", false },
        { "\"Device components\",vmo_devices.so,1", true, "Device components", "vmo_devices.so", true },
        { "\"Scales, turnstiles\",vmo_devices.so,1", true, "Scales, turnstiles", "vmo_devices.so", true },
        { "\"The \"\"best\"\" ones\",/opt/p/x.so,1", true, "The \"best\" ones", "/opt/p/x.so", true },
        { "Devices,vmo_devices.so,10", true, "Devices", "vmo_devices.so", false }, // begins with 1, is not "1"
        { "Devices,vmo_devices.so", false, "", "", false },                      // two fields
        { "Devices,vmo_devices.so,2", false, "", "", false },
        { "Devices,vmo_devices.so,1,extra", false, "", "", false },
        { "Device components,vmo_devices.so,1", false, "", "", false },           // an unquoted blank splits a field
        { "", false, "", "", false },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        PackageLine line;
        ASSERT_EQ(ParsePackageLine(QString::fromUtf8(r.value), line), r.valid);
        if (!r.valid)
            continue;
        EXPECT_EQ(line.description, QString::fromUtf8(r.description));
        EXPECT_EQ(line.fileName, QString::fromUtf8(r.file));
        EXPECT_EQ(line.loaded, r.loaded);
        // What is written reads back the same.
        PackageLine again;
        ASSERT_TRUE(ParsePackageLine(FormatPackageLine(line), again));
        EXPECT_EQ(again.description, line.description);
        EXPECT_EQ(again.fileName, line.fileName);
        EXPECT_EQ(again.loaded, line.loaded);
    }
}

TEST(PackagesSection, TextLinesEndAtEveryKindOfBreak)
{
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        { "", {} },
        { "a", { "a" } },
        { "a\n", { "a" } },
        { "a\n\n", { "a", "" } },
        { "\n", { "" } },
        { "a\r\nb\rc\nd", { "a", "b", "c", "d" } },
        { "a\r", { "a" } },
        { "a\n\rb", { "a", "", "b" } },
        { "\r\n\r\nx=1", { "", "", "x=1" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitTextLines(QString::fromLatin1(c.text)), c.lines) << c.text;
}

TEST(PackagesSection, ProjectListsWriteBareNamesInThePackageFolder)
{
    TPackageList list;
    list.add(TPackageInfo { QStringLiteral("Devices"), PackagesPath() + QStringLiteral("vmo_devices.so"), true });
    list.add(TPackageInfo { QStringLiteral("Mine, private"), QStringLiteral("/srv/pkgs/mine.so"), false });
    IniFile ini = IniFile::fromText(QStringLiteral("[Packages]\n7=old,old.so,1\n[Other]\nx=1\n"));
    SaveProjectConfig(ini, list);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Packages"), QStringLiteral("0")), QStringLiteral("Devices,vmo_devices.so,1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Packages"), QStringLiteral("1")), QStringLiteral("\"Mine, private\",/srv/pkgs/mine.so,0"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Packages"), QStringLiteral("7"))); // the section is replaced
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("x")), QStringLiteral("1"));

    TPackageList back;
    back.add(QStringLiteral("stale"));
    LoadProjectConfig(ini, back);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.line(0), QStringLiteral("Devices"));
    EXPECT_EQ(back.info(0)->FileName, QStringLiteral("vmo_devices.so"));
    EXPECT_TRUE(back.info(0)->Loaded);
    EXPECT_EQ(back.info(1)->Description, QStringLiteral("Mine, private"));
    EXPECT_FALSE(back.info(1)->Loaded);

    // A long section is read whole.
    QString text = QStringLiteral("[Packages]\n");
    for (int i = 0; i < 600; ++i)
        text += QStringLiteral("%1=\"Package with a long description number %1\",package_%1.so,0\n").arg(i);
    EXPECT_EQ(ReadPackageLines(IniFile::fromText(text)).size(), 600u);
}

class Packages : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        for (QString* folder : { &folderA, &folderB }) {
            *folder = path(folder == &folderA ? QStringLiteral("pkgs1") : QStringLiteral("pkgs2"));
            ASSERT_TRUE(QDir().mkpath(*folder));
            PackageLoader().addTrustedFolder(*folder);
        }
        for (const char* p : { "pkg_a.so", "pkg_b.so" })
            ASSERT_TRUE(QFile::copy(QStringLiteral(FRAMEWORK_TEST_PACKAGE_DIR "/") + QLatin1String(p), folderA + u'/' + QLatin1String(p)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(FRAMEWORK_TEST_PACKAGE_DIR "/pkg_a.so"), folderB + QStringLiteral("/pkg_a.so")));
    }
    void TearDown() override
    {
        PackageLoader().UnregisterAll();
        ProjectTest::TearDown();
    }
    // An application file with a side file holding these [Packages] values.
    TRootItem* appWith(const QString& name, const QStringList& values)
    {
        QString ini = QStringLiteral("[Packages]\n");
        for (int i = 0; i < values.size(); ++i)
            ini += QStringLiteral("%1=%2\n").arg(i).arg(values[i]);
        QFile f(path(name + QStringLiteral(".ini")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
        f.close();
        return build(AppFileBuilder(ITEMID_MAINFORM, name), name + QStringLiteral(".vlap"));
    }
    void merge(TRootItem* root) { MergePackagesConfig(IniFile(root->SideFileName()), root->SideFileName()); }
    static bool registered(const char* cls) { return rtti::Registry::instance().findClass(QString::fromLatin1(cls)) != nullptr; }

    QString folderA, folderB;
};

TEST_F(Packages, APackageStaysLoadedWhileAnOpenApplicationNeedsIt)
{
    TKXPackageLoader& loader = PackageLoader();
    TRootItem* a = appWith(QStringLiteral("a"), { QStringLiteral("\"Widgets A\",%1/pkg_a.so,1").arg(folderA),
                                                   QStringLiteral("\"Widgets B\",pkg_b.so,1"),
                                                   QStringLiteral("Missing,/nowhere/none.so,1") });
    merge(a);
    ASSERT_EQ(loader.GetPackageCount(), 2); // the missing one is skipped
    EXPECT_TRUE(registered("TPkgWidgetA"));
    EXPECT_TRUE(registered("TPkgWidgetB"));
    EXPECT_EQ(loader.GetPackageDesc(loader.GetPackageIndex(QStringLiteral("pkg_a.so"))), QStringLiteral("Widgets A"));

    // Another application names the same package file in another folder: one package, only
    // its flag and description change, and "0" does not unload what A needs.
    TRootItem* b = appWith(QStringLiteral("b"), { QStringLiteral("\"A again\",%1/pkg_a.so,0").arg(folderB) });
    merge(b);
    EXPECT_EQ(loader.GetPackageCount(), 2);
    const int indexA = loader.GetPackageIndex(QStringLiteral("/elsewhere/PKG_A.so"));
    ASSERT_GE(indexA, 0);
    EXPECT_TRUE(loader.GetPackageLoaded(indexA));
    EXPECT_TRUE(loader.IsNeeded(indexA));
    EXPECT_EQ(loader.GetPackageDesc(indexA), QStringLiteral("A again"));
    EXPECT_TRUE(registered("TPkgWidgetA"));

    // Once A is closed, B's "0" unloads it.
    Projects().free(a);
    merge(b);
    EXPECT_FALSE(loader.GetPackageLoaded(indexA));
    EXPECT_FALSE(registered("TPkgWidgetA"));
    EXPECT_TRUE(registered("TPkgWidgetB"));

    // The projects dialogs list what the loader holds.
    TPackageList list;
    InitProjectConfig(list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.info(0)->Description, QStringLiteral("A again"));
    EXPECT_FALSE(list.info(0)->Loaded);

    // The loader's own configuration needs what it marks "1", whatever the applications say.
    IniFile own = IniFile::fromText(QStringLiteral("[Packages]\n0=Widgets,%1/pkg_a.so,1\n").arg(folderA));
    loader.LoadIniConfig(own);
    merge(b);
    EXPECT_TRUE(loader.GetPackageLoaded(indexA));
}

TEST_F(Packages, CloseKXAppUnloadsEverythingAndLogsIt)
{
    const QString log = path("kx.log");
    qputenv("VELMORA_DEBUG_LOG", QFile::encodeName(log));
    TRootItem* a = appWith(QStringLiteral("a"), { QStringLiteral("A,%1/pkg_a.so,1").arg(folderA) });
    merge(a);
    ASSERT_TRUE(registered("TPkgWidgetA"));
    CloseKXApp();
    qputenv("VELMORA_DEBUG_LOG", "0");
    EXPECT_EQ(PackageLoader().GetPackageCount(), 0);
    EXPECT_FALSE(registered("TPkgWidgetA"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Message: UnregisterPackages - started\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Message: UnregisterPackages - completed\n")));
}

TEST_F(Packages, SavingTheLoadersListAndReadingItBack)
{
    TKXPackageLoader& loader = PackageLoader();
    loader.ConfigFile = path("own.ini");
    IniFile first = IniFile::fromText(QStringLiteral("[Packages]\n0=\"Widgets B\",pkg_b.so,1\n"));
    loader.LoadIniConfig(first);
    loader.SaveConfig();
    IniFile saved(path("own.ini"));
    const auto lines = ReadPackageLines(saved);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].description, QStringLiteral("Widgets B"));
    EXPECT_TRUE(lines[0].fileName.endsWith(QStringLiteral("/pkg_b.so"))); // not in the installation's folder
    EXPECT_TRUE(lines[0].loaded);
    loader.UnregisterAll();
    loader.LoadConfig();
    EXPECT_TRUE(registered("TPkgWidgetB"));
    loader.ConfigFile.clear();
}

class Settings : public ProjectTest {
protected:
    void TearDown() override
    {
        qputenv("VELMORA_DEBUG_LOG", "0");
        ProjectTest::TearDown();
    }
    QString readAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(Settings, DebugLogLinesAndWhereTheyGo)
{
    const QString log = path("kx.log");
    qputenv("VELMORA_DEBUG_LOG", "0");
    DebugLog(QStringLiteral("not written"));
    EXPECT_FALSE(QFile::exists(log));

    qputenv("VELMORA_DEBUG_LOG", QFile::encodeName(log));
    EXPECT_EQ(debugLogFile(), log);
    DebugLog(QStringLiteral("первая строка"));
    DebugLog(QStringLiteral("second"));
    const QStringList lines = readAll(log).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    static const QRegularExpression format(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, Process: \\d+, Message: (.*)$"));
    const QRegularExpressionMatch m = format.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(m.captured(1), QStringLiteral("первая строка"));

    // A link planted at the log's place is not followed; a path that cannot be a file is
    // quietly skipped. Neither throws.
    const QString target = path("target.txt");
    const QString link = path("link.log");
    ASSERT_TRUE(QFile::link(target, link));
    qputenv("VELMORA_DEBUG_LOG", QFile::encodeName(link));
    DebugLog(QStringLiteral("through a link"));
    EXPECT_FALSE(QFile::exists(target));
    qputenv("VELMORA_DEBUG_LOG", QFile::encodeName(log + QStringLiteral("/below/a/file")));
    DebugLog(QStringLiteral("nowhere"));

    // The engine's log hook ends in the same log, whatever value it is given.
    qputenv("VELMORA_DEBUG_LOG", QFile::encodeName(log));
    ASSERT_TRUE(WriteLogEvent);
    WriteLogEvent(Variant(42));
    WriteLogEvent(Variant::null());
    const QStringList more = readAll(log).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(more.size(), 4);
    EXPECT_TRUE(more[2].endsWith(QStringLiteral("Message: 42"))) << more[2].toStdString();
    EXPECT_TRUE(more[3].endsWith(QStringLiteral("Message: "))) << more[3].toStdString();
}

TEST_F(Settings, TheExceptionHandlerLogsAndShows)
{
    const QString log = path("kx.log");
    qputenv("VELMORA_DEBUG_LOG", QFile::encodeName(log));
    vcl::Application* app = currentApplication();
    ASSERT_TRUE(app);
    InstallExceptionHandler(app);
    vcl::Component button;
    button.setName(QStringLiteral("Button1"));
    prompter.answer(mrOk);
    vcl::guarded(&button, [] { throw rtti::Error(QStringLiteral("Деление на ноль")); });
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, QStringLiteral("Button1 - Деление на ноль"));
    EXPECT_EQ(prompter.calls()[0].type, MsgDlgType::mtError);
    EXPECT_TRUE(readAll(log).contains(QStringLiteral("Message: Button1 - Деление на ноль")));
    EXPECT_EQ(exceptionText(nullptr, QStringLiteral("x")), QStringLiteral("x"));
    vcl::Component unnamed;
    EXPECT_EQ(exceptionText(&unnamed, QStringLiteral("x")), QStringLiteral("x"));
    app->setExceptionHandler(nullptr);
}

TEST_F(Settings, FromTheRegistryAndTheAccount)
{
    const QString etc = QString::fromLocal8Bit(qgetenv("VELMORA_SYSCONFDIR"));
    ASSERT_TRUE(QDir().mkpath(etc));
    QFile conf(etc + QStringLiteral("/registry.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[SOFTWARE\\Velmora]\nEdition=Shop edition\nInstallDir=/opt/velmora\nRegisteredOrganization=ООО Ромашка\n");
    conf.close();
    LoadKXSettings();
    EXPECT_EQ(SEdition, QStringLiteral("Shop edition"));
    EXPECT_EQ(InstallPath, QStringLiteral("/opt/velmora"));
    EXPECT_EQ(BinPath, QStringLiteral("/opt/velmora/bin/"));
    EXPECT_EQ(PackagesPath(), QStringLiteral("/opt/velmora/lib/velmora/packages/"));
    EXPECT_EQ(SCompany, QStringLiteral("ООО Ромашка"));
    EXPECT_FALSE(SUserName.isEmpty()); // the account's name without a registered owner

    QFile::remove(conf.fileName());
    LoadKXSettings();
    EXPECT_EQ(SEdition, QStringLiteral("Version 4.0\r"));
    EXPECT_EQ(InstallPath, QString());
    EXPECT_EQ(SCompany, QString());
    EXPECT_EQ(BinPath, Paths::executableDir());
}

TEST_F(Settings, InitKXAppLoadsTheProgramsPackageList)
{
    const QString cwd = QDir::currentPath();
    QFile ini(path("velmora.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Packages]\n0=Nothing,/nowhere/none.so,1\n");
    ini.close();
    InitKXApp(path("velmora"));
    EXPECT_EQ(PackageLoader().ConfigFile, path("velmora.ini"));
    EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(PackageLoader().GetPackageCount(), 0); // the line that cannot be loaded is skipped
    QDir::setCurrent(cwd);
    PackageLoader().ConfigFile.clear();
}

TEST_F(Settings, ProcessValues)
{
    EXPECT_EQ(DefaultScript, QStringLiteral("DelphiScript"));
    EXPECT_TRUE(BinPath.endsWith(u'/'));
    EXPECT_EQ(KXIniFileName(), BinPath + QStringLiteral("VelmoraIDE.ini"));
    EXPECT_EQ(OptionsFileName(), BinPath + QStringLiteral("VelmoraIDE.opt"));
    EXPECT_TRUE(StoreOptionsInFile);
    EXPECT_FALSE(SEdition.isEmpty());
    EXPECT_FALSE(SUserName.isEmpty()); // from the account when the registry has none
    EXPECT_FALSE(IdeRunning());
    SetIdeRunning(true);
    EXPECT_TRUE(IdeRunning());
    SetIdeRunning(false);
}

} // namespace
} // namespace vmo::kx::test
