#pragma once
// Window messages without windows: a MessageEvent carries (Msg, WParam, LParam, Result) to
// a QObject found through a process-wide handle table. Handles are small positive integers,
// never reused during a process, so a stale handle finds nothing instead of another object.
// Message numbers are the classic ones (WM_USER + 100 = 1124, ...).

#include <QEvent>
#include <QObject>

#include <cstdint>

namespace vmo::vcl {

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_APP = 0x8000;

class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned msg, int64_t wParam, int64_t lParam) : QEvent(type()), msg(msg), wParam(wParam), lParam(lParam) { }
    static QEvent::Type type();

    unsigned msg;
    int64_t wParam;
    int64_t lParam;
    int64_t result = 0;
    bool handled = false;
};

// The handle table. allocateHandle gives the object's handle (the same one on every call
// while it lives); findHandle gives the live object or null.
int allocateHandle(QObject* object);
QObject* findHandle(int handle);
void releaseHandle(int handle);

// Delivers the message at once in this thread; the result the handler set, 0 when the
// handle names no live object or nobody handled it.
int64_t SendMessage(int handle, unsigned msg, int64_t wParam = 0, int64_t lParam = 0);
// Queues the message behind the current one; false when the handle names no live object.
bool PostMessage(int handle, unsigned msg, int64_t wParam = 0, int64_t lParam = 0);

} // namespace vmo::vcl
