/*
 * Carries a signal out of handler context through one process-wide pipe: the constructor opens it
 * on first use, routes both signals to its write end and watches its read end with a notifier.
 */
#include "ide/app/close_on_signal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vmo::ide {

namespace {

int g_pipe[2] = { -1, -1 };

void onSignal(int)
{
    // The interrupted code may be about to check errno, which write() can change.
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe: a full pipe already holds a close request.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

CloseOnSignal::CloseOnSignal(std::function<void()> close, QObject* parent)
    : QObject(parent)
    , m_close(std::move(close))
{
    // The pipe outlives the object, so a later instance reuses it. If creation fails, no handler
    // is installed.
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
    }
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        // Non-blocking reads end the loop once the pipe is empty; three signals pending together
        // leave three bytes but cause one close call.
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) { }
        if (m_close)
            m_close();
    });
}

CloseOnSignal::~CloseOnSignal()
{
    // Back to the default: a signal after this ends the process as usual.
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace vmo::ide
