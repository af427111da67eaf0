#pragma once
// The style's standard icons, read once per process and only when first drawn: the style
// decodes every size of an icon's pictures each time it is asked for one, and a window with
// many actions asked for dozens at start.

#include <QIcon>
#include <QStyle>

#include <functional>
#include <thread>

namespace vmo::vcl {

// The application style's icon; what the style gives, the first time it is drawn or measured.
// It counts as not empty until then (a kind the style has no picture of is empty once drawn).
QIcon standardIcon(QStyle::StandardPixmap which);

// While one lives, the icons asked for are made on a thread of its own, beside the building
// of the windows that will draw them; drawing one that is being made waits for it. Made after
// the application object, ended before it. Without effect under an icon theme and on
// platforms other than xcb, Wayland and offscreen. `first` runs on the thread before anything
// else (waiting for another start-up thread, say).
class StandardIconMaker {
public:
    explicit StandardIconMaker(std::function<void()> first = {});
    ~StandardIconMaker();
    StandardIconMaker(const StandardIconMaker&) = delete;
    StandardIconMaker& operator=(const StandardIconMaker&) = delete;

private:
    std::thread m_thread;
};

} // namespace vmo::vcl
