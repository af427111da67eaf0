/*
 * Runs one application library as a service: start, event loop, stop. ServiceStart finds and
 * checks the library file, loads it into Root, runs it and reports ready; ServiceExecute then
 * turns the main loop until m_stopped is set or the application ends, and ServiceStop closes Root.
 * Stop requests from other threads go through requestStop, which sets an atomic flag and queues
 * stopFromLoop on the main thread. takeStop marks the moment the main thread accepts the stop, and
 * m_stopMutex keeps an interrupt meant for a busy script from hitting the close handlers. A failed
 * start leaves its reason in m_exitStatus.
 */
#include "hosts/service/velmora_service.h"
#include "hosts/service/monotonic_ms.h"

#include "hosts/service/systemd_notify.h"

#include "framework/project/item_kinds.h"
#include "framework/project/item_types.h"
#include "framework/project/kx_app.h"
#include "framework/project/project_item.h"
#include "framework/project/root_item.h"
#include "framework/run/project_open.h"

#include "platform/base/hresult.h"
#include "platform/base/ini_file.h"
#include "platform/base/paths.h"
#include "platform/script/debug/agent.h"
#include "platform/script/engine.h"
#include "platform/storage/stg_utils.h"
#include "platform/vcl/application.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <exception>

namespace vmo::service {

namespace {

// Rethrowing is how a stored exception gives up its type. The pointer must not be null, which the
// callers ensure by passing std::current_exception() from inside a catch block.
QString messageOf(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A service never asks: changes made while running are dropped, each with a warning.
void dropChanges(kx::TProjectItem& item, TVelmoraService& service)
{
    if (item.Modified) {
        service.log(QStringLiteral("Changes of %1 made while running are not saved").arg(item.GetPath()));
        item.Modified = false;
    }
    for (int i = 0; i < item.GetItemCount(); ++i)
        if (kx::TProjectItem* c = item.Child(i))
            dropChanges(*c, service);
}

} // namespace

TVelmoraService::TVelmoraService(QObject* parent)
    : QObject(parent)
    , m_log(Paths::fileLikeExecutable(QStringLiteral(".log"), Paths::Role::ServiceLog))
    , m_engine(&script::Engine::current())
{
    setObjectName(serviceName());
    m_log.setJournal(true, serviceName());
}

TVelmoraService::~TVelmoraService()
{
    stopDebugAgent();
}

QString TVelmoraService::serviceName()
{
    return QStringLiteral("VelmoraService");
}

QString TVelmoraService::displayName()
{
    return QStringLiteral("Velmora Service Application Loader");
}

void TVelmoraService::log(const QString& text)
{
    m_log.write(text);
}

// Records the exit status and lets ServiceStart leave in one step with return fail(...). An empty
// text means the reason has been logged already.
void TVelmoraService::fail(int status, const QString& text)
{
    if (!text.isEmpty())
        log(text);
    m_exitStatus = status;
}

bool TVelmoraService::filesAreSafe(const QString& ini, const QString& library)
{
    // The library's scripts run with the service's rights: nobody else may change what it runs.
    for (const QString& file : { ini, library }) {
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) != 0)
            continue;
        // Root and the account the process runs as are accepted as owners; write permission for
        // group or others refuses the file whoever owns it. Mode 0644 gives 0 against the mask
        // 0022 and passes, 0664 gives 0020 and is refused.
        const bool trustedOwner = st.st_uid == 0 || st.st_uid == ::geteuid();
        if (!trustedOwner || (st.st_mode & (S_IWGRP | S_IWOTH))) {
            fail(ExitUnsafeFiles,
                QStringLiteral("Refused: %1 may be changed by other users (owner %2, mode %3)")
                    .arg(file)
                    .arg(st.st_uid)
                    .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
            return false;
        }
    }
    return true;
}

// An item without a Designer is not judged by its own state, but its AutoLoad children are still
// checked. A child without AutoLoad is skipped together with all that is below it.
bool TVelmoraService::everythingRuns(kx::TRootItem& root) const
{
    // What a run starts: the root and, below every started item, its AutoLoad children.
    const std::function<bool(kx::TProjectItem&)> runs = [&](kx::TProjectItem& item) {
        if (item.Designer && item.State != kx::isRunning)
            return false;
        for (int i = 0; i < item.GetItemCount(); ++i)
            if (kx::TProjectItem* c = item.Child(i); c && c->AutoLoad && !runs(*c))
                return false;
        return true;
    };
    return runs(root);
}

void TVelmoraService::ServiceStart(bool& started)
{
    started = false;
    m_starting = true;
    // Clears m_starting on every way out, the early returns included, because stopFromLoop ignores
    // requests while it is set.
    struct Starting {
        bool& flag;
        ~Starting() { flag = false; }
    } starting { m_starting };
    const QString ini = Paths::fileLikeExecutable(QStringLiteral(".ini"), Paths::Role::Config);
    QString fileName;
    if (QFileInfo(ini).isFile()) {
        if (!QFileInfo(ini).isReadable())
            return fail(ExitNoSettings, QStringLiteral("Cannot read the settings file ") + ini);
        fileName = IniFile(ini).ReadString(QStringLiteral("ApplicationList"), QStringLiteral("ApplicationFile"));
    }
    fileName = Paths::fromScriptPath(fileName.trimmed());
    // A relative name counts from the folder of the INI, not from the working directory: with
    // /etc/velmora/host.ini, apps/main.vlapl becomes /etc/velmora/apps/main.vlapl.
    if (!fileName.isEmpty() && QFileInfo(fileName).isRelative())
        fileName = QFileInfo(ini).dir().absoluteFilePath(fileName);

    // One log line covers all cases, then the status tells them apart: no INI or no entry in it
    // gives ExitNoSettings, a name without a file gives ExitFileNotFound, with an empty text
    // because the name was logged just above.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        log(QStringLiteral("File not found ") + fileName);
        if (!QFileInfo(ini).isFile())
            return fail(ExitNoSettings, QStringLiteral("No settings file ") + ini);
        if (fileName.isEmpty())
            return fail(ExitNoSettings, QStringLiteral("No ApplicationFile in [ApplicationList] of ") + ini);
        return fail(ExitFileNotFound, QString());
    }
    if (!filesAreSafe(ini, fileName))
        return;
    startDebugAgent(ini);

    // The kind is the root's class, whatever the extension says.
    Guid classId;
    const HRESULT kind = StgUtils::GetRootGUID(fileName, classId);
    if (Failed(kind))
        return fail(ExitCannotOpen,
            QStringLiteral("File can not be Load ") + fileName + QStringLiteral(": ")
                + fileErrorMessage(kind, fileName));
    if (classId != kx::ITEMID_MAINUNIT) {
        log(QStringLiteral("File can not be Load ") + fileName + QStringLiteral(" Create .vlapl lib for the service "));
        return fail(ExitNotALibrary, QStringLiteral("File can not be Load ") + fileName);
    }
    try {
        Root = kx::LoadProject(fileName, false);
    } catch (...) {
        return fail(ExitCannotOpen,
            QStringLiteral("File can not be Load ") + fileName + QStringLiteral(": ") + messageOf(std::current_exception()));
    }
    if (!Root)
        return fail(ExitCannotOpen, QStringLiteral("File can not be Load ") + fileName);
    log(QStringLiteral("File Loaded ") + fileName);

    // Relative names in the library's scripts mean its own folder, as in the loader.
    QDir::setCurrent(QFileInfo(fileName).absolutePath());
    try {
        const HRESULT r = Root->Run();
        // Compares with S_OK instead of using Failed(), so success codes such as S_FALSE also end
        // the start.
        if (r != S_OK)
            return fail(ExitRunFailed,
                QStringLiteral("Project run failed %1: %2").arg(hresultHex(r), hresultMessage(r)));
        log(QStringLiteral("Project run ") + fileName);
    } catch (...) {
        // An exception during a requested stop is no failure, as interruptBusyScript may have
        // ended the main block; it falls through to the stop branch below.
        if (!m_stopRequested)
            return fail(
                ExitRunFailed, messageOf(std::current_exception()) + QStringLiteral(" for ") + fileName);
    }
    if (m_stopRequested) {
        // A stop asked for during the start (a main block it ended included) is a stop.
        takeStop();
        m_stoppedDuringStart = true;
        log(QStringLiteral("Stopped during the start; the service does not start"));
        return;
    }
    // An S_OK from Run is not taken as proof that the scripts below the root came up, so their
    // states are checked. Root is a QPointer and reads as null if the run destroyed the root.
    if (!Root || !everythingRuns(*Root))
        return fail(ExitScriptFailed,
            QStringLiteral("A script of %1 failed in its main block; the service does not start").arg(fileName));
    log(QStringLiteral("Velmora Service Started"));
    notifyReady(QStringLiteral("Running ") + fileName);
    started = true;
}

void TVelmoraService::startDebugAgent(const QString& ini)
{
    // Only an INI that passed the safety check may open the service's scripts to a debugger.
    if (!QFileInfo(ini).isFile() || !IniFile(ini).ReadBool(QStringLiteral("Debug"), QStringLiteral("Enabled"), false))
        return;
    dbg::Agent& agent = dbg::Agent::instance();
    // The agent is a shared instance and the handler captures this, so the handler has to be taken
    // off again, here on failure and otherwise in stopDebugAgent.
    agent.logHandler = [this](const QString& text) { log(text); };
    QString error;
    if (!agent.enable(&error)) {
        agent.logHandler = nullptr;
        log(QStringLiteral("Debugging is not available: ") + error);
        return;
    }
    m_debugAgent = true;
    log(QStringLiteral("Debugging enabled: ") + agent.socketPath());
}

// Called from ServiceStop and again from the destructor; m_debugAgent makes the second call do
// nothing.
void TVelmoraService::stopDebugAgent()
{
    if (!m_debugAgent)
        return;
    m_debugAgent = false;
    dbg::Agent& agent = dbg::Agent::instance();
    agent.disable();
    agent.logHandler = nullptr;
}

void TVelmoraService::ServiceExecute()
{
    vcl::Application* app = vcl::Application::instance();
    QEventLoop loop;
    // The loop's heartbeat: what the stop thread looks at to tell a busy script, and the
    // watchdog's ping while the loop comes round.
    QTimer turn;
    const auto watchdog = watchdogInterval();
    // At most one second, and at most half the watchdog interval so that a ping arrives in time:
    // 60000 ms gives min(1000, 30000) = 1000, 1500 ms gives 750.
    turn.setInterval(watchdog.count() > 0 ? std::min<qint64>(1000, watchdog.count() / 2) : 1000);
    connect(&turn, &QTimer::timeout, this, [this, watchdog] {
        m_lastTurn = monotonicMs();
        if (watchdog.count() > 0)
            notifyWatchdog();
    });
    turn.start();
    m_lastTurn = monotonicMs();
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    m_loop = &loop;
    app->pushLoop(&loop);
    while (!m_stopped && !app->terminated())
        loop.exec();
    app->popLoop(&loop);
    m_loop = nullptr;
    // No stop was taken on this path, so it goes through the same steps as stopFromLoop: takeStop
    // first, which clears a pending interrupt before the close handlers run, then ServiceStop.
    if (!m_stopped) {
        log(QStringLiteral("The application ended itself"));
        takeStop();
        bool stopped = false;
        ServiceStop(stopped);
    }
}

void TVelmoraService::ServiceStop(bool& stopped)
{
    if (Root) {
        // An exception while closing is logged and the stop goes on; if it escaped, m_stopped
        // would stay false and the debug agent would stay enabled.
        try {
            dropChanges(*Root, *this);
            const HRESULT r = Root->Close();
            if (Failed(r))
                log(QStringLiteral("Error ") + hresultMessage(r));
        } catch (...) {
            log(QStringLiteral("Error ") + messageOf(std::current_exception()));
        }
        // The closed root is freed by its unload; it is never used again from here.
        Root = nullptr;
    }
    stopDebugAgent();
    log(QStringLiteral("Velmora Service Stoped"));
    m_stopped = true;
    m_stopDone = true;
    stopped = true;
}

void TVelmoraService::requestStop()
{
    // The flag is set before the call is queued. During a start it is ServiceStart that acts on
    // the flag, since stopFromLoop returns at once while m_starting is set.
    m_stopRequested = true;
    QMetaObject::invokeMethod(this, "stopFromLoop", Qt::QueuedConnection);
}

void TVelmoraService::interruptBusyScript()
{
    // Check and interrupt happen under one lock. Otherwise takeStop could clear the interrupt
    // between them, and a late one would end a close handler instead of the busy script.
    std::lock_guard lock(m_stopMutex);
    if (!m_stopTaken.load())
        m_engine->interrupt();
}

void TVelmoraService::interruptCloseHandler()
{
    std::lock_guard lock(m_stopMutex);
    if (m_stopTaken.load() && !m_stopDone.load())
        m_engine->interrupt();
}

void TVelmoraService::takeStop()
{
    {
        // From here on the close handlers run; an interrupt meant for the busy script must
        // not end them.
        std::lock_guard lock(m_stopMutex);
        m_stopTaken = true;
        m_stopTakenAt = monotonicMs();
        m_engine->clearInterrupt();
    }
    notifyStopping();
}

void TVelmoraService::stopFromLoop()
{
    // During the start the request waits for it (a main block may let events run): the
    // start ends, then the library closes.
    if (m_stopped || m_starting || m_stopTaken)
        return;
    takeStop();
    bool stopped = false;
    ServiceStop(stopped);
    if (m_loop)
        m_loop->quit();
}

} // namespace vmo::service
