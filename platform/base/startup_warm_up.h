#pragma once
// Reading the system's font configuration and loading the image format plug-ins (the style's
// standard icons of menu bars and dock windows ask for them) are a good part of a window's
// start-up. A StartupWarmUp does both on a thread of its own while the program builds its
// windows, instead of when the first widget needs them; the font database and the plug-in
// loader serialise their users, so whoever comes first waits. The destructor joins it.

#include <future>
#include <thread>

namespace vmo {

class StartupWarmUp {
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

    // Returns once the font database is read: other start-up threads wait for it so as not to
    // take the processor from it (the windows' building waits for the fonts).
    void waitForFonts() const { m_fonts.wait(); }

private:
    std::shared_future<void> m_fonts;
    std::thread m_thread;
};

} // namespace vmo
