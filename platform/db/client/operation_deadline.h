#pragma once
// A bound on calls to a server that may stop answering (one that took the connection and
// then says nothing, a stopped or wedged process): when the scope lasts longer than its
// limit, a watching thread aborts the attachment and the waiting call returns with a
// lost-connection error. The client library itself waits for such a server without end.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vmo::db::client {

class Attachment;

class OperationDeadline {
public:
    // A limit of zero or less watches nothing.
    OperationDeadline(std::shared_ptr<Attachment> attachment, std::chrono::milliseconds limit);
    ~OperationDeadline();
    OperationDeadline(const OperationDeadline&) = delete;
    OperationDeadline& operator=(const OperationDeadline&) = delete;

    // True once the limit passed and the attachment was aborted.
    bool expired() const;

private:
    std::shared_ptr<Attachment> m_attachment;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_expired = false;
    std::thread m_thread;
};

} // namespace vmo::db::client
