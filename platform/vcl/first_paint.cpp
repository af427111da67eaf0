#include "platform/vcl/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vmo::vcl {

namespace {

// Watches every paint of the application until one lands in the window; a top-level window
// covered by its children may get none of its own.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> then)
        : QObject(QCoreApplication::instance()), m_window(window), m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() || m_fired)
            return false;
        if (!m_window || static_cast<QWidget*>(watched)->window() != m_window)
            return false;
        m_fired = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // After the frame is flushed to the window.
        QTimer::singleShot(0, this, [this] {
            const auto then = std::move(m_then);
            deleteLater();
            then();
        });
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_then;
    bool m_fired = false;
};

} // namespace

void afterFirstPaint(QWidget* window, std::function<void()> then)
{
    if (!window || !window->isVisible()) {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(then));
        return;
    }
    new FirstPaintWatch(window, std::move(then));
}

} // namespace vmo::vcl
