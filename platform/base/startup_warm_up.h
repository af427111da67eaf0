#pragma once
// Reading the system's font configuration and loading the image format plug-ins (the style's
// standard icons of menu bars and dock windows ask for them) are a good part of a window's
// start-up. A StartupWarmUp does both on a thread of its own while the program builds its
// windows, instead of when the first widget needs them; the font database and the plug-in
// loader serialise their users, so whoever comes first waits. The destructor joins it.

#include <thread>

namespace vmo {

class StartupWarmUp {
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace vmo
