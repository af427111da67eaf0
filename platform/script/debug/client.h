#pragma once
// The debugger's end of one connection to a debug agent: connect (refusing an agent of
// another user), send, and read decoded messages, either when the caller's event loop says
// the socket is readable (readAvailable) or in a bounded wait for one particular message
// (waitFor), which keeps every other message for later. No event loop of its own, so the
// development environment and velmora-dbg both use it.

#include "platform/script/debug/protocol.h"

#include <deque>
#include <functional>

namespace vmo::dbg {

class Client {
public:
    Client() = default;
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    enum class ConnectResult { Ok, Refused, Failed };
    // Connects to an agent's socket within timeoutMs. Refused: nobody listens there (a
    // stale socket when its process is gone).
    ConnectResult connectTo(const QString& socketPath, int timeoutMs = 2000);
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Why the connection failed or ended.
    const QString& error() const { return m_error; }
    void close();

    // Queues and writes a message; false when the connection is gone. Waits at most
    // timeoutMs for room in the socket.
    bool send(const Message& m, int timeoutMs = 5000);

    // Reads what has arrived without waiting; decoded messages go to the queue. False when
    // the connection ended or the agent sent something malformed (then it is closed).
    bool readAvailable();
    // Waits up to timeoutMs for a message that `match` accepts (also one already queued);
    // it is taken out of the queue, the others stay in order.
    std::optional<Message> waitFor(const std::function<bool(const Message&)>& match, int timeoutMs);
    // Waits up to timeoutMs for any message.
    std::optional<Message> waitForAny(int timeoutMs)
    {
        return waitFor([](const Message&) { return true; }, timeoutMs);
    }
    // The oldest queued message.
    std::optional<Message> take();
    bool hasQueued() const { return !m_queue.empty(); }

private:
    bool fail(const QString& why);
    bool readOnce(int timeoutMs);

    int m_fd = -1;
    FrameReader m_reader;
    std::deque<Message> m_queue;
    QString m_error;
};

} // namespace vmo::dbg
