// The class reference written from a registry: pages, member tables, parameters and the
// keyword index that context help reads. The registry is the process's own, with a module
// of test classes that is removed afterwards.

#include "ide/classref/class_reference.h"

#include "platform/rtti/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vmo::ide {

namespace {

// A file that cannot be opened gives the same empty string as an empty file, so a check that some
// text is absent proves nothing until the content is known to be non-empty.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Registers a small base and derived class, an event type and a constant in the shared registry,
// all under one module id so that TearDown() can drop them with a single call.
class ClassReferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtti::Registry& r = rtti::Registry::instance();
        m_module = r.moduleId(QStringLiteral("vmo_reftest"));
        r.registerClass(QStringLiteral("TRefBase"), QString(), nullptr, nullptr, m_module);
        r.registerClass(QStringLiteral("TRefButton"), QStringLiteral("TRefBase"), nullptr, nullptr, m_module);
        rtti::PropertyInfo caption;
        caption.name = QStringLiteral("Caption");
        caption.type = rtti::parseType(QStringLiteral("String"));
        caption.get = [](QObject*) { return Variant(); };
        caption.set = [](QObject*, const Variant&) { };
        caption.module = m_module;
        r.addProperty(QStringLiteral("TRefBase"), caption);
        // Count gets no setter, unlike Caption above; the page is expected to mark it as read-only
        // for that reason.
        rtti::PropertyInfo count;
        count.name = QStringLiteral("Count");
        count.type = rtti::parseType(QStringLiteral("Integer"));
        count.get = [](QObject*) { return Variant(); };
        count.module = m_module;
        r.addProperty(QStringLiteral("TRefButton"), count);
        // The event below names this type and carries no parameters itself, so the page has to
        // look them up here.
        r.registerEventType({ QStringLiteral("TRefKeyEvent"), rtti::parseParams(QStringLiteral("Sender: TObject; var Key: Integer")),
            rtti::TypeRef(rtti::TypeKind::Void), m_module });
        rtti::EventInfo onKey;
        onKey.name = QStringLiteral("OnRefKey");
        onKey.typeName = QStringLiteral("TRefKeyEvent");
        onKey.module = m_module;
        r.addEvent(QStringLiteral("TRefButton"), onKey);
        rtti::MethodInfo click;
        click.name = QStringLiteral("ClickTimes");
        click.params = rtti::parseParams(QStringLiteral("Times: Integer"));
        click.result = rtti::parseType(QStringLiteral("Boolean"));
        click.module = m_module;
        r.addMethod(QStringLiteral("TRefButton"), click);
        // The value holds markup characters so that the globals page shows whether it escapes
        // them.
        r.registerConst(QStringLiteral("RefMarkup"), Variant(QStringLiteral("<b>&")), m_module);
    }
    // Without this the test classes would stay in the process-wide registry and be seen by later
    // tests.
    void TearDown() override { rtti::Registry::instance().unregisterModule(m_module); }

    rtti::ModuleId m_module = 0;
};

} // namespace

TEST_F(ClassReferenceTest, PagesListMembersWithTypesAndParameters)
{
    QTemporaryDir dir;
    // The folder does not exist yet, so the writer has to create it.
    const QString folder = dir.filePath(QStringLiteral("classref"));
    const ReferenceFigures f = writeClassReference(rtti::Registry::instance(), folder);
    // A lower bound, because the registry may hold classes of other modules besides these two.
    EXPECT_GE(f.classes, 2);

    const QString button = readAll(folder + QStringLiteral("/TRefButton.html"));
    // Stops here on a missing page; the negative check further down would pass on empty text.
    ASSERT_FALSE(button.isEmpty());
    EXPECT_TRUE(button.contains(QStringLiteral("<a href=\"TRefBase.html\">TRefBase</a>"))) << "the base class is linked";
    EXPECT_TRUE(button.contains(QStringLiteral("name=\"prop-Count\"")));
    EXPECT_TRUE(button.contains(QStringLiteral("только чтение")));
    EXPECT_TRUE(button.contains(QStringLiteral("var Key: Integer"))) << "event parameters with their by-reference flag";
    EXPECT_TRUE(button.contains(QStringLiteral("<code>ClickTimes(Times: Integer): Boolean</code>")));
    EXPECT_FALSE(button.contains(QStringLiteral("name=\"prop-Caption\""))) << "inherited members stay on their class's page";

    const QString globals = readAll(folder + QStringLiteral("/globals.html"));
    EXPECT_TRUE(globals.contains(QStringLiteral("&lt;b&gt;&amp;"))) << "values are escaped";
    EXPECT_FALSE(globals.contains(QStringLiteral("<b>&")));

    // Split into lines so that each check compares a whole line: keyword, tab, page and, for a
    // member, an anchor such as prop-Caption. Members are keyed as class and name joined by a
    // comma, under the class that declares them.
    const QStringList keywords = readAll(folder + QStringLiteral("/keywords.txt")).split(QLatin1Char('\n'));
    EXPECT_TRUE(keywords.contains(QStringLiteral("TRefButton\tTRefButton.html")));
    EXPECT_TRUE(keywords.contains(QStringLiteral("TRefBase,Caption\tTRefBase.html#prop-Caption")));
    EXPECT_TRUE(keywords.contains(QStringLiteral("TRefButton,OnRefKey\tTRefButton.html#event-OnRefKey")));
    EXPECT_TRUE(keywords.contains(QStringLiteral("RefMarkup\tglobals.html#global-RefMarkup")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/index.html")));
    EXPECT_TRUE(readAll(folder + QStringLiteral("/classes.html")).contains(QStringLiteral("TRefButton.html")));
}

TEST_F(ClassReferenceTest, AnUnwritableFolderRaises)
{
    QTemporaryDir dir;
    // A plain file stands where a parent folder is needed, so creating the folder fails even for a
    // user with full rights.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(writeClassReference(rtti::Registry::instance(), dir.filePath(QStringLiteral("file/classref"))),
        std::runtime_error);
}

} // namespace vmo::ide
