#include "framework/project/tests/test_env.h"

#include "framework/project/kx_app.h"

#include "platform/rtti/binding.h"
#include "platform/storage/attribute_codec.h"
#include "platform/storage/document.h"
#include "platform/storage/stg_utils.h"
#include "platform/vcl/application.h"

#include <QApplication>
#include <QFile>

namespace vmo::kx::test {

namespace {

int g_argc = 1;
char g_name[] = "framework_tests";
char* g_argv[] = { g_name, nullptr };

// Registers a stand-in under a class name of the kinds table unless the real class exists.
template <class T>
void standIn(const char* name, const char* base)
{
    if (!rtti::Registry::instance().findClass(QString::fromLatin1(name)))
        rtti::ClassBinding<T>(QString::fromLatin1(name), QString::fromLatin1(base)).factory();
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VELMORA_DEBUG_LOG", "0");
        // The machine's and the user's registry files stay out of the tests.
        qputenv("VELMORA_SYSCONFDIR", QFile::encodeName(m_config.filePath(QStringLiteral("etc"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("config"))));
        m_app = new QApplication(g_argc, g_argv);
        InitKXItems();
        InitKXAppUnit();
        // Stand-ins for the base forms and data modules of the running side.
        standIn<StandInKXForm>("TKXForm", "TForm");
        standIn<StandInMainForm>("TMainForm", "TKXForm");
        standIn<StandInGuideForm>("TfrmGuide", "TKXForm");
        standIn<StandInEventForm>("TcxVmoSchedulerEventEditorForm", "TKXForm");
        standIn<BoundDataModule>("TKXDataModule", "TDataModule");
    }
    void TearDown() override
    {
        DoneKXItems();
        DoneKXAppUnit();
        vcl::Application::shutdown();
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
    QTemporaryDir m_config;
};

[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment());

constexpr uint32_t Read = stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE;

stg::StoragePtr openPath(const QString& file, const QStringList& parts, stg::StoragePtr& root)
{
    if (Failed(stg::openRoot(file, Read, root)))
        return nullptr;
    stg::StoragePtr cur = root;
    for (const QString& p : parts) {
        stg::StoragePtr next;
        if (Failed(cur->OpenStorage(p, Read, next)))
            return nullptr;
        cur = next;
    }
    return cur;
}

} // namespace

void processPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void ProjectTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    stg::setLockWait(std::chrono::milliseconds(0));
    stg::detail::clearTreeCache();
    prompterScope = std::make_unique<PrompterScope>(prompter);
    dialogGuard = std::make_unique<::vmo::testing::FailOnModalDialog>();
}

void ProjectTest::TearDown()
{
    CloseProjects();
    processPosted();
    dialogGuard.reset();
    prompterScope.reset();
    EXPECT_TRUE(prompter.unexpected().empty()) << prompter.unexpected().front().toStdString();
}

TRootItem* ProjectTest::build(const AppFileBuilder& app, const QString& name)
{
    const HRESULT hr = app.write(path(name));
    EXPECT_EQ(hr, S_OK) << hresultMessage(hr).toStdString();
    return open(name);
}

TRootItem* ProjectTest::open(const QString& name)
{
    return OpenRootItem(path(name));
}

std::optional<QByteArray> storedStream(const QString& file, const QString& path)
{
    QStringList parts = path.split(u'\\');
    const QString stream = parts.takeLast();
    stg::StoragePtr root;
    stg::StoragePtr storage = openPath(file, parts, root);
    stg::StreamPtr s;
    if (!storage || Failed(storage->OpenStream(stream, Read, s)))
        return std::nullopt;
    QByteArray bytes;
    s->ReadAll(bytes);
    return bytes;
}

Variant storedAttribute(const QString& file, const QString& path)
{
    const std::optional<QByteArray> bytes = storedStream(file, path);
    return bytes ? stg::decodeAttribute(*bytes, Variant()) : Variant::null();
}

bool storedExists(const QString& file, const QString& path)
{
    QStringList parts = path.split(u'\\');
    const QString last = parts.takeLast();
    stg::StoragePtr root;
    stg::StoragePtr storage = openPath(file, parts, root);
    if (!storage)
        return false;
    std::vector<stg::StatStg> elements;
    storage->EnumElements(elements);
    for (const auto& e : elements)
        if (e.name.compare(last, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Guid storedClass(const QString& file, const QString& storagePath)
{
    stg::StoragePtr root;
    stg::StoragePtr storage = openPath(file, storagePath.isEmpty() ? QStringList() : storagePath.split(u'\\'), root);
    stg::StatStg stat;
    if (storage)
        storage->Stat(stat);
    return stat.clsid;
}

} // namespace vmo::kx::test
