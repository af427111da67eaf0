/*
 * A self-pipe carries a stop signal out of the handler, where little may be done, into ordinary
 * code. endOnStopSignals makes the pipe before it installs the handlers, so they find a valid
 * descriptor; handler, notifier and callback meet in the globals here. KeepStopSignals works apart
 * from them, on the process's signal settings.
 */
#include "platform/base/stop_signals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vmo {

namespace {

int g_pipe[2] = { -1, -1 };
std::function<void(int)> g_onStop;
QPointer<QSocketNotifier> g_notifier;

void onSignal(int signal)
{
    // write() may change errno, and the interrupted code may be about to read its own.
    const int saved = errno;
    const unsigned char n = static_cast<unsigned char>(signal);
    // The pipe does not block: when it is full the byte is dropped instead of hanging the handler.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &n, 1);
    errno = saved;
}

void restoreIfReplaced(int signal, const struct sigaction& saved)
{
    struct sigaction now { };
    if (::sigaction(signal, nullptr, &now) != 0)
        return;
    if (now.sa_handler != saved.sa_handler || (now.sa_flags & SA_SIGINFO) != (saved.sa_flags & SA_SIGINFO))
        ::sigaction(signal, &saved, nullptr);
}

} // namespace

void endOnStopSignals(std::function<void(int signal)> onStop)
{
    g_onStop = std::move(onStop);
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        // The pipe stays for the rest of the process: the handlers may fire until its end.
        struct sigaction action { };
        action.sa_handler = onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
    // Null again once the application object has deleted it; a later call then makes a new
    // notifier on the same pipe.
    if (g_notifier)
        return;
    // Goes with the application object; a request after it waits in the pipe unread.
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier.data(), &QSocketNotifier::activated, [] {
        unsigned char n = 0;
        // Drains the pipe until a read finds it empty, with one call of onStop for each queued
        // byte.
        while (::read(g_pipe[0], &n, 1) == 1) {
            if (g_onStop)
                g_onStop(n);
        }
    });
}

KeepStopSignals::KeepStopSignals()
{
    ::sigaction(SIGTERM, nullptr, &m_term);
    ::sigaction(SIGINT, nullptr, &m_int);
}

KeepStopSignals::~KeepStopSignals()
{
    restoreIfReplaced(SIGTERM, m_term);
    restoreIfReplaced(SIGINT, m_int);
}

} // namespace vmo
