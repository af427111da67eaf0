// Opening, creating, saving under another name and closing whole applications; the
// loader's run as far as it can be watched in process.

#include "framework/run/tests/run_env.h"

#include "framework/run/kx_std_run.h"
#include "framework/shell/launcher.h"
#include "framework/project/package_loader.h"

#include "platform/storage/stg_utils.h"
#include "platform/vcl/application.h"

#include <QDir>
#include <QFile>

namespace vmo::kx::test {
namespace {

// Exercises the life of an application file in process: opening, creating, saving under another
// name, running and closing. Projects() lists the open roots and PackageLoader() holds the
// packages, and both are shared state that tests compare before and after a call. LoadProject only
// opens a root, and Load or start brings it to the loaded state. Failures come back in different
// ways, as null, as an exception or as a question to the launcher, and the tests pin down which
// case gives which.
class OpenClose : public RunTest {
protected:
    // The Packages attribute is one text with a name per line, here two names. The child form
    // Orders serves as a marker by which SaveAs results are recognised.
    AppFileBuilder shop()
    {
        AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
        app.root().script(QStringLiteral("begin end.")).attribute(QStringLiteral("Packages"), Variant(QStringLiteral("Devices\r\nFiscal\r\n")));
        app.root().add(ITEMID_FORM, QStringLiteral("Orders")).script(QStringLiteral("begin end."));
        return app;
    }
};

// Opening a path twice gives back the same root, while passing true adds a second root for the
// same file behind the first.
TEST_F(OpenClose, LoadProjectFindsTheOpenFileUnlessANewInstanceIsAsked)
{
    TRootItem* root = build(shop());
    ASSERT_TRUE(root);
    EXPECT_EQ(Projects().count(), 1);
    EXPECT_EQ(LoadProject(path(QStringLiteral("app.vlap"))), root);
    // Another spelling of the same file is the same file.
    QDir().mkpath(path(QStringLiteral("x")));
    EXPECT_EQ(LoadProject(path(QStringLiteral("x/../app.vlap"))), root);
    TRootItem* second = LoadProject(path(QStringLiteral("app.vlap")), true);
    ASSERT_TRUE(second);
    EXPECT_NE(second, root);
    EXPECT_EQ(Projects().indexOf(root), 0);
    EXPECT_EQ(Projects().indexOf(second), 1);
    // The stored list of packages, without package entries.
    EXPECT_EQ(root->Packages.lines(), QStringList({ QStringLiteral("Devices"), QStringLiteral("Fiscal") }));
    // The names come from the stored text alone, so a name can be listed while its info is null.
    EXPECT_EQ(root->Packages.info(0), nullptr);
    EXPECT_FALSE(root->Loaded);
}

TEST_F(OpenClose, FilesThatCannotBeOpenedLeaveNothingListed)
{
    // Taken as a baseline, so the check holds whatever number of packages is already there.
    const int packages = PackageLoader().GetPackageCount();
    EXPECT_EQ(LoadProject(QString()), nullptr);
    EXPECT_EQ(LoadProject(path(QStringLiteral("missing.vlap"))), nullptr);
    // Puts a side file with a package entry beside an application that does not exist. LoadProject
    // must give up before it merges that entry.
    QFile side(path(QStringLiteral("missing.ini")));
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    side.write("[Packages]\n0=Ghost,ghost.so,1\n");
    side.close();
    EXPECT_EQ(LoadProject(path(QStringLiteral("missing.vlap"))), nullptr);
    EXPECT_EQ(PackageLoader().GetPackageCount(), packages); // nothing merged for a missing file

    // Files that are no application at all say so, with their name.
    const std::pair<const char*, QByteArray> notApplications[] = {
        { "text.vlap", "plain text, not an application" },
        { "empty.vlap", QByteArray() },
        { "random.vlap", QByteArray::fromHex("5be8a3f1097c44d2e6b1a0ff3c2918d7aa04b5e3c6f7019284a6cbde1f203a4b") },
    };
    for (const auto& [name, bytes] : notApplications) {
        QFile f(path(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        try {
            // A file that exists but cannot be read as an application must throw. Returning null,
            // as for a missing file, also counts as a failure here.
            LoadProject(f.fileName());
            ADD_FAILURE() << name << ": no error";
        } catch (const OleError& e) {
            // The message carries the canonical path, so the expected text is built from that form
            // and not from the name passed in.
            EXPECT_EQ(e.message(), QStringLiteral("%1 is not an application file.").arg(QFileInfo(f.fileName()).canonicalFilePath())) << name;
        }
    }

    AppFileBuilder unknown(ITEMID_MAINFORM, QStringLiteral("Odd"));
    unknown.root().storage(Guid { 0x01234567, 0x89AB, 0xCDEF, { 1, 2, 3, 4, 5, 6, 7, 8 } }, QStringLiteral("x"));
    ASSERT_EQ(unknown.write(path(QStringLiteral("odd.vlap"))), S_OK);
    {
        // The inner scope releases the storage before LoadProject opens the same file.
        stg::StoragePtr root;
        ASSERT_EQ(StgUtils::OpenRootStorage(path(QStringLiteral("odd.vlap")), root), S_OK);
        root->SetClass(ITEMID_FORM); // a kind, but no root kind
    }
    try {
        LoadProject(path(QStringLiteral("odd.vlap")));
        // This case raises rtti::Error, not the OleError of the files above: the storage itself is
        // readable and only its class is refused.
        ADD_FAILURE() << "no error";
    } catch (const rtti::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Незарегистрированный тип приложения"));
    }
    EXPECT_EQ(Projects().count(), 0);
}

TEST_F(OpenClose, CreateNewProjectRefusesToReplaceAFileUnlessAsked)
{
    TRootItem* made = CreateNewProject(ITEMID_MAINFORM, path(QStringLiteral("new.vlap")), QStringLiteral("DelphiScript"),
        QStringLiteral("MainForm"), QStringLiteral("New shop"));
    ASSERT_TRUE(made);
    EXPECT_EQ(StgUtils::GetRootGUID(path(QStringLiteral("new.vlap"))), ITEMID_MAINFORM);
    EXPECT_EQ(made->Title, QStringLiteral("New shop"));
    // Unlike LoadProject, creating a project returns a root that is already loaded, with its .ini
    // side file written.
    EXPECT_TRUE(made->Loaded);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("new.ini"))));
    // Closes the root first, so that the refusal below comes from the file on disk and not from an
    // open project.
    CloseProjects();
    EXPECT_THROW(CreateNewProject(ITEMID_MAINFORM, path(QStringLiteral("new.vlap")), QStringLiteral("DelphiScript"),
                     QStringLiteral("MainForm"), QStringLiteral("Again")),
        OleError);
    EXPECT_EQ(Projects().count(), 0);
    // The final true permits replacement. The new kind differs from the old one, so the root GUID
    // read back shows that the file was really rewritten.
    TRootItem* replaced = CreateNewProject(ITEMID_MAINUNIT, path(QStringLiteral("new.vlap")), QStringLiteral("DelphiScript"),
        QStringLiteral("MainUnit"), QStringLiteral("Library"), true);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(StgUtils::GetRootGUID(path(QStringLiteral("new.vlap"))), ITEMID_MAINUNIT);
}

// The target starts with a child named Foreign and the source has Orders. Finding only Orders
// afterwards proves that the old content was replaced.
TEST_F(OpenClose, SaveAsReplacesAnExistingFileWhole)
{
    AppFileBuilder other(ITEMID_MAINUNIT, QStringLiteral("Other"));
    other.root().script(QStringLiteral("begin end."));
    other.root().add(ITEMID_UNIT, QStringLiteral("Foreign")).script(QStringLiteral("begin end."));
    ASSERT_EQ(other.write(path(QStringLiteral("other.vlap"))), S_OK);

    TRootItem* root = build(shop());
    ASSERT_EQ(root->Load(), S_OK);
    EXPECT_EQ(root->SaveAs(path(QStringLiteral("app.vlap"))), S_OK); // the same name only saves
    EXPECT_EQ(root->FileName, path(QStringLiteral("app.vlap")));
    ASSERT_EQ(root->SaveAs(path(QStringLiteral("other.vlap"))), S_OK);
    EXPECT_EQ(root->FileName, path(QStringLiteral("other.vlap")));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("other.ini"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("app.vlap"))));
    // LoadProject would hand back the root that is still open, so everything is closed to force a
    // fresh read from disk.
    CloseProjects();
    TRootItem* copy = LoadProject(path(QStringLiteral("other.vlap")));
    ASSERT_TRUE(copy);
    EXPECT_EQ(StgUtils::GetRootGUID(path(QStringLiteral("other.vlap"))), ITEMID_MAINFORM);
    EXPECT_TRUE(copy->ChildByCaption(QStringLiteral("Orders")));
    EXPECT_FALSE(copy->ChildByCaption(QStringLiteral("Foreign"))); // no merge with the old content
}

// One root is started and the other only opened from the same file, so closing has to cope with
// both states.
TEST_F(OpenClose, CloseProjectsClosesLoadedAndUnloadedRootsOnce)
{
    TRootItem* loaded = start(shop());
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(LoadProject(path(QStringLiteral("app.vlap")), true));
    EXPECT_EQ(Projects().count(), 2);
    CloseProjects();
    processPosted();
    EXPECT_EQ(Projects().count(), 0);
}

TEST_F(OpenClose, RunProjectWithoutAFileAsksTheLauncher)
{
    int asked = 0;
    // Counts the questions and returns an empty name, which RunProject takes as a cancel and
    // answers with 0. Both the empty and the missing file name lead here, hence two.
    GetFileHook = [&asked] {
        ++asked;
        return QString(); // cancelled
    };
    EXPECT_EQ(RunProject(QString()), 0);
    EXPECT_EQ(RunProject(path(QStringLiteral("missing.vlap"))), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Projects().count(), 0);
    // The launcher's "install" installs and runs nothing.
    qputenv("VELMORA_ASSOCIATION_SCOPE", "user");
    GetFileHook = [] { return QStringLiteral("install"); };
    EXPECT_EQ(RunProject(QString()), 0);
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/velmora.desktop")));
    GetFileHook = [] { return QStringLiteral("uninstall"); };
    EXPECT_EQ(RunProject(QString()), 0);
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/velmora.desktop")));
    // The hook is global, so it is cleared to keep later tests from getting this answer.
    GetFileHook = nullptr;
    qunsetenv("VELMORA_ASSOCIATION_SCOPE");
}

// A file that exists but is no application throws out of RunProject instead of asking the
// launcher. The open projects and registered packages must be gone even on that path.
TEST_F(OpenClose, RunProjectClosesEverythingAlsoWhenTheFileCannotBeOpened)
{
    QFile text(path(QStringLiteral("text.vlap")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an application");
    text.close();
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end, whatever the run did to it.
    const QString here = QDir::currentPath();
    EXPECT_THROW(RunProject(path(QStringLiteral("text.vlap"))), OleError);
    EXPECT_EQ(Projects().count(), 0);
    EXPECT_EQ(PackageLoader().RegisteredPackageCount(), 0);
    QDir::setCurrent(here);
}

} // namespace
} // namespace vmo::kx::test
