#pragma once
// Start-up checks say a window is up once its first frame is painted, not when it is only
// asked to show: the first frame is a good part of what a user waits for.

#include <functional>

class QWidget;

namespace vmo::vcl {

// Calls `then` once, from the event loop, after the first paint of `window` or of any
// widget in it. A window that is not visible is never painted: `then` runs at once.
void afterFirstPaint(QWidget* window, std::function<void()> then);

} // namespace vmo::vcl
