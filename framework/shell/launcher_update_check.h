#pragma once
// The launcher's update check on a thread of its own, so that the list opens at once and
// stays painted whatever the update server does; every wait of the engine is bounded, and
// closing the list aborts a check under way. The server's messages are kept and shown by
// the window's thread once the check is done.

#include "platform/base/prompter.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class QEventLoop;

namespace vmo::kx {

class TVelmoraUpdater;

class LauncherUpdateCheck : public QObject {
public:
    struct Result {
        bool updatesExist = false;
        bool serverStopped = false; // the server told the program to stop (iostop 2)
        std::vector<std::pair<QString, MsgDlgType>> messages; // in the order the server sent them
    };
    // registerFirst: the updates button's check, which registers the computer first.
    // onDone runs in this object's thread when the check has ended.
    LauncherUpdateCheck(
        bool registerFirst, std::function<void(const Result&)> onDone, QObject* parent = nullptr);
    // Aborts a check under way and waits for its thread.
    ~LauncherUpdateCheck() override;

    // From the window's thread: ends the database call under way and every later one.
    void abort();
    const Result& result() const { return m_result; }
    // Lets window events run until the check is done or ms have passed; true when done.
    bool wait(int ms);
    // The engine, for the wait window (ShowWait) of the window's thread.
    TVelmoraUpdater* engine() const { return m_engine.get(); }

private:
    std::unique_ptr<TVelmoraUpdater> m_engine; // null when a test hook answers
    std::function<void(const Result&)> m_onDone;
    Result m_result;
    bool m_done = false;
    QEventLoop* m_waiting = nullptr;
    std::thread m_thread;
};

// Shows the server's messages of a check in their order (information or error boxes).
void showServerMessages(const LauncherUpdateCheck::Result& result);

} // namespace vmo::kx
