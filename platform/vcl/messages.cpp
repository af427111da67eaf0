#include "platform/vcl/messages.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace vmo::vcl {

namespace {
struct HandleTable {
    QHash<int, QPointer<QObject>> byHandle;
    QHash<QObject*, int> byObject;
    int next = 1;
};

HandleTable& table()
{
    static HandleTable t;
    return t;
}
} // namespace

QEvent::Type MessageEvent::type()
{
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

int allocateHandle(QObject* object)
{
    if (!object)
        return 0;
    HandleTable& t = table();
    const auto it = t.byObject.constFind(object);
    if (it != t.byObject.cend()) {
        // The address may belong to a new object that reuses freed memory.
        if (t.byHandle.value(*it) == object)
            return *it;
        t.byHandle.remove(*it);
    }
    const int h = t.next++;
    t.byHandle.insert(h, object);
    t.byObject.insert(object, h);
    return h;
}

QObject* findHandle(int handle)
{
    const auto it = table().byHandle.constFind(handle);
    return it == table().byHandle.cend() ? nullptr : it->data();
}

void releaseHandle(int handle)
{
    HandleTable& t = table();
    const auto it = t.byHandle.find(handle);
    if (it == t.byHandle.end())
        return;
    if (QObject* o = it->data())
        t.byObject.remove(o);
    else
        for (auto o = t.byObject.begin(); o != t.byObject.end(); ++o)
            if (*o == handle) {
                t.byObject.erase(o);
                break;
            }
    t.byHandle.erase(it);
}

int64_t SendMessage(int handle, unsigned msg, int64_t wParam, int64_t lParam)
{
    QObject* target = findHandle(handle);
    if (!target)
        return 0;
    MessageEvent e(msg, wParam, lParam);
    QCoreApplication::sendEvent(target, &e);
    return e.result;
}

bool PostMessage(int handle, unsigned msg, int64_t wParam, int64_t lParam)
{
    QObject* target = findHandle(handle);
    if (!target)
        return false;
    QCoreApplication::postEvent(target, new MessageEvent(msg, wParam, lParam));
    return true;
}

} // namespace vmo::vcl
