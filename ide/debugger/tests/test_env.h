#pragma once
// The debugger core's tests: a widget application offscreen (binding loads items, and
// items of form kinds make their forms), the project model's kinds, and private folders
// for settings, logs and the debug sockets.

#include <QString>

#include <functional>

namespace vmo::ide::test {

// The private runtime folder of this test program (XDG_RUNTIME_DIR).
QString runtimeFolder();
// A private folder for the test's files.
QString scratchFolder();

// Runs the event loop until `done` holds or timeoutMs pass; true when it holds.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000);

} // namespace vmo::ide::test
