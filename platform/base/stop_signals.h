#pragma once
// SIGTERM and SIGINT as a request to end the program in order. The handler only writes the
// signal's number to a pipe; a notifier in the thread that installed it calls onStop from
// that thread's event loop, where the program can close what it holds and leave its loops.
//
// Libraries may put handlers of their own in place of ours or of the default action (the
// Firebird client does at its first attachment, and then the signals end nothing): code that
// calls such a library keeps the program's choice with a KeepStopSignals around the call.

#include <functional>

#include <signal.h>

namespace vmo {

// Installs the handlers; a second call only replaces onStop. Call after the application
// object exists, in the thread whose loop should take the request.
void endOnStopSignals(std::function<void(int signal)> onStop);

// Saves what SIGTERM and SIGINT do and puts it back when it goes, should a call made
// meanwhile have replaced it.
class KeepStopSignals {
public:
    KeepStopSignals();
    ~KeepStopSignals();
    KeepStopSignals(const KeepStopSignals&) = delete;
    KeepStopSignals& operator=(const KeepStopSignals&) = delete;

private:
    struct sigaction m_term { };
    struct sigaction m_int { };
};

} // namespace vmo
