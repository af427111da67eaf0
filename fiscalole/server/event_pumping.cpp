/*
 * Replaces a blocking wait by a local event loop, which ends when a worker thread's request or a
 * timer is done.
 */
#include "fiscalole/server/event_pumping.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace vmo::fiscal {

HttpResponse EventPumpingTransport::perform(const HttpRequest& request)
{
    HttpResponse response;
    QEventLoop loop;
    std::thread worker([&] {
        response = m_inner.perform(request);
        // Queued, so a request that finishes before exec() starts still ends the loop.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // After the join, the worker no longer touches `response`.
    worker.join();
    return response;
}

void waitProcessingEvents(std::chrono::milliseconds pause)
{
    QEventLoop loop;
    QTimer::singleShot(pause, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace vmo::fiscal
