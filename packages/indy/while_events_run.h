#pragma once
// Work that blocks on the network, moved off the window's thread: it runs on a thread of its
// own while the calling thread's events keep flowing (windows paint, timers and script
// events run, as they do during an FTP transfer), and the call returns when the work is
// done. An exception of the work is raised again in the caller.

#include <functional>

namespace vmo::indy {

void runWhileEventsRun(const std::function<void()>& work);

} // namespace vmo::indy
