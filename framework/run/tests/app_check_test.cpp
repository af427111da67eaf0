// Checking an application before it is assembled: forms against the registered classes,
// references between forms in any order, scripts' syntax, and vlap-build refusing to write
// what does not pass.

#include "framework/run/tests/run_env.h"

#include "framework/testing/app_check.h"

#include <QFile>
#include <QProcess>

namespace vmo::kx::test {
namespace {

// Each check reads real files from the test's folder, so a test changes one file with put and
// checks the same description again.
class AppCheck : public RunTest {
protected:
    void put(const QString& name, const QByteArray& text)
    {
        // Opening for writing empties an existing file, and the file is closed on return, so the
        // next check reads exactly this text. The assertion leaves put alone, not the calling
        // test.
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    testing::CheckResult check(const QString& description)
    {
        // Written to a file first so that errors can name "app.desc" and a line in it.
        put(QStringLiteral("app.desc"), description.toUtf8());
        return testing::checkApplication(AppFileBuilder::fromDescriptionFile(path(QStringLiteral("app.desc"))));
    }
};

// A set of files that passes comes first; then each row breaks one of them and must cause a single
// error at the named place.
TEST_F(AppCheck, FormsAndScriptsAreCheckedWithTheirFilesAndLines)
{
    // The main form names a component of the data module, which comes later in the file.
    put(QStringLiteral("main.dfm"), "component-text 1\nobject Main: TMainForm\n  object Grid: TcxGrid\n  end\n"
                                    "  object Src: TDataSource\n    DataSet = Data.Customers\n  end\nend\n");
    put(QStringLiteral("data.dfm"), "component-text 1\nobject Data: TKXDataModule\n  object Customers: TpFIBDataSet\n  end\nend\n");
    put(QStringLiteral("main.pas"), "begin\n  Debug.Print('main');\nend.\n");
    const QString good = QStringLiteral("PROJECT \"Shop\"\n  script main.pas\n  form main.dfm\n"
                                        "  DM \"Data\"\n    autoload\n    form data.dfm\n");
    const testing::CheckResult fine = check(good);
    EXPECT_TRUE(fine.errors.isEmpty()) << fine.errors.join(u'\n').toStdString();

    const struct {
        const char* file;
        const char* text;
        const char* error;
    } rows[] = {
        { "main.dfm", "component-text 1\nobject Main: TMainForm\n  object E: TcxDBTextEdit\n    Heigth = 21\n  end\nend\n",
          "main.dfm:4: Unknown property 'Heigth' of TcxDBTextEdit" },
        { "main.dfm", "component-text 1\nobject Main: TMainForm\n  object G: TcxGridd\n  end\nend\n", "main.dfm:3: Class TcxGridd not found" },
        { "main.dfm", "component-text 1\nobject Main: TMainForm\n  object S: TDataSource\n    DataSet = Data.Nobody\n  end\nend\n",
          "main.dfm:4: Unresolved reference to 'Data.Nobody'" },
        { "main.dfm", "component-text 1\nobject Main: TKXDataModule\nend\n", "main.dfm:2: The stream holds a TKXDataModule, not a TMainForm" },
        { "main.pas", "begin\n  Total := ;\nend.\n", "main.pas:2:12: " },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.error);
        const QString file = QString::fromLatin1(r.file);
        QFile original(path(file));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray kept = original.readAll();
        // Closed before put opens the same file for writing.
        original.close();
        put(file, r.text);
        const testing::CheckResult bad = check(good);
        // One mistake must not bring further errors with it. The test stops here on a wrong count
        // because errors[0] is read next.
        ASSERT_EQ(bad.errors.size(), 1) << bad.errors.join(u'\n').toStdString();
        EXPECT_TRUE(bad.errors[0].startsWith(QString::fromLatin1(r.error))) << bad.errors[0].toStdString();
        // The rows build on the good files: the last one breaks main.pas and would report main.dfm
        // too if that were still damaged.
        put(file, kept);
    }

    // Text written in the description names the description's line.
    const testing::CheckResult inlineText = check(good + QStringLiteral("  UNIT \"Tools\"\n    script-text \"begin\\n  x := ;\\nend.\"\n"));
    ASSERT_EQ(inlineText.errors.size(), 1);
    EXPECT_TRUE(inlineText.errors[0].startsWith(QStringLiteral("app.desc:8: line 2, column"))) << inlineText.errors[0].toStdString();

    // Scripts in a language the runtime lacks cannot be checked: that is an error too.
    const testing::CheckResult other = check(good + QStringLiteral("  language NoSuchScript\n"));
    ASSERT_EQ(other.errors.size(), 1);
    EXPECT_TRUE(other.errors[0].contains(QStringLiteral("'NoSuchScript'")));
}

TEST_F(AppCheck, VlapBuildWritesNothingThatDoesNotPass)
{
    put(QStringLiteral("app.desc"), "PROJECT \"Shop\"\n  form-text \"component-text 1\\nobject Main: TMainForm\\n  Colour = 1\\nend\\n\"\n");
    QProcess p;
    // The tool gets bare file names, so it has to start in the test's folder to find the
    // description there.
    p.setWorkingDirectory(path(QString()));
    p.start(QStringLiteral(VLAP_BUILD), { QStringLiteral("app.desc"), QStringLiteral("app.vlap") });
    // The exit code and the error output are meaningful only once the process has ended.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("app.desc:2: line 3: Unknown property 'Colour' of TMainForm"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("app.vlap"))));
}

} // namespace
} // namespace vmo::kx::test
