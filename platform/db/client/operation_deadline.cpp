/*
 * A scope object starts a thread that sleeps on a condition variable; the destructor wakes and
 * joins it, and a limit reached first makes it abort the attachment.
 */
#include "platform/db/client/operation_deadline.h"

#include "platform/db/client/attachment.h"

namespace vmo::db::client {

OperationDeadline::OperationDeadline(std::shared_ptr<Attachment> attachment, std::chrono::milliseconds limit)
    : m_attachment(std::move(attachment))
{
    if (!m_attachment || limit.count() <= 0)
        return;
    const auto until = std::chrono::steady_clock::now() + limit;
    m_thread = std::thread([this, until] {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_until(lock, until, [this] { return m_done; }))
            return;
        m_expired = true;
        // The mutex is released first because expired() and the destructor take it and would
        // otherwise wait for as long as abort() runs.
        lock.unlock();
        m_attachment->abort();
    });
}

OperationDeadline::~OperationDeadline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool OperationDeadline::expired() const
{
    const std::lock_guard lock(m_mutex);
    return m_expired;
}

} // namespace vmo::db::client
