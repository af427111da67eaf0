#include "packages/indy/while_events_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <exception>
#include <thread>

namespace vmo::indy {

void runWhileEventsRun(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::exception_ptr error;
    std::atomic<bool> done { false };
    QEventLoop loop;
    QObject wake; // receives the end of the work in this thread
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(
            &wake, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Ends when the work is done; a loop ended by the program's exit waits for it here.
    if (!done)
        loop.exec();
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace vmo::indy
