/*
 * Runs one update check on a worker thread and brings the answer back to the thread that owns the
 * object. The constructor chooses between a hook and an engine before the thread starts. The
 * worker fills a Result of its own and posts a copy as a queued call, which sets m_result and
 * m_done. The owning thread must therefore run events before wait() or onDone can see the end.
 */
#include "framework/shell/launcher_update_check.h"

#include "framework/shell/launcher.h"
#include "framework/update/update_engine.h"

#include <QEventLoop>
#include <QTimer>

namespace vmo::kx {

LauncherUpdateCheck::LauncherUpdateCheck(
    bool registerFirst, std::function<void(const Result&)> onDone, QObject* parent)
    : QObject(parent)
    , m_onDone(std::move(onDone))
{
    // A check that registers first passes over UpdatesExistHook, so it goes to the engine even
    // while a test has the hook set.
    const std::function<bool()> hook = registerFirst ? std::function<bool()>() : UpdatesExistHook;
    if (!hook) {
        try {
            m_engine = createStdUpdater();
        } catch (const std::exception& e) {
            // A damaged installation never keeps the launcher from opening.
            qWarning("update check: %s", e.what());
        }
    }
    TVelmoraUpdater* engine = m_engine.get();
    m_thread = std::thread([this, engine, hook, registerFirst] {
        Result r;
        try {
            if (hook) {
                r.updatesExist = hook();
            } else if (engine) {
                engine->onServerMessage
                    = [&r](const QString& text, MsgDlgType type) { r.messages.emplace_back(text, type); };
                if (registerFirst)
                    engine->FBRegComputer();
                r.updatesExist = engine->IsUpdatesExists();
                r.serverStopped = engine->serverStopped();
                engine->CloseConnection();
            }
        } catch (const std::exception& e) {
            qWarning("update check: %s", e.what());
        }
        // The queued call runs in the owner's thread, so m_result, m_done and m_waiting need no
        // lock.
        QMetaObject::invokeMethod(
            this,
            [this, r] {
                m_result = r;
                m_done = true;
                if (m_waiting)
                    m_waiting->quit();
                if (m_onDone)
                    m_onDone(m_result);
            },
            Qt::QueuedConnection);
    });
}

LauncherUpdateCheck::~LauncherUpdateCheck()
{
    // Abort comes before join, or closing would last as long as the engine's pending request.
    abort();
    if (m_thread.joinable())
        m_thread.join();
}

void LauncherUpdateCheck::abort()
{
    if (m_engine && !m_done)
        m_engine->abortRequests();
}

bool LauncherUpdateCheck::wait(int ms)
{
    if (m_done)
        return true;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    m_waiting = &loop;
    loop.exec();
    m_waiting = nullptr;
    return m_done;
}

void showServerMessages(const LauncherUpdateCheck::Result& result)
{
    for (const auto& [text, type] : result.messages)
        Prompter::current().MessageDlg(text, type, mbOK);
}

} // namespace vmo::kx
