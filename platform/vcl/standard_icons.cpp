#include "platform/vcl/standard_icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPair>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vmo::vcl {

namespace {

using Key = QPair<const QStyle*, int>;

// The icons made so far, and the kinds the maker thread (while there is one) is asked for.
struct Icons {
    std::mutex mutex;
    std::condition_variable made;
    QHash<Key, QIcon> icons;
    const QStyle* makerStyle = nullptr; // the style the maker makes for; none: no maker
    std::deque<int> queue;
    int making = -1; // the kind the maker is making now
    bool stop = false;
};

Icons& shared()
{
    static Icons icons;
    static const bool cleared = [] {
        // Pictures go with the application, not after it.
        qAddPostRoutine([] {
            const std::lock_guard lock(icons.mutex);
            icons.icons.clear();
        });
        return true;
    }();
    (void)cleared;
    return icons;
}

// The style's icon of each kind, made once per style: by the maker when it has it in hand,
// otherwise here.
QIcon resolved(QStyle::StandardPixmap which)
{
    QStyle* style = QApplication::style();
    if (!style)
        return QIcon();
    Icons& s = shared();
    const Key key(style, int(which));
    {
        std::unique_lock lock(s.mutex);
        if (s.makerStyle == style) {
            s.made.wait(lock, [&] { return s.making != int(which); });
            std::erase(s.queue, int(which));
        }
        const auto it = s.icons.constFind(key);
        if (it != s.icons.constEnd())
            return *it;
    }
    QIcon icon = style->standardIcon(which);
    const std::lock_guard lock(s.mutex);
    return *s.icons.insert(key, icon);
}

// Whether the style's icon is known to be empty, without making it: making it decodes every
// size of its pictures, which hidden tool buttons would otherwise pay when layouts measure them.
bool knownNull(QStyle::StandardPixmap which)
{
    Icons& s = shared();
    const std::lock_guard lock(s.mutex);
    const auto it = s.icons.constFind(Key(QApplication::style(), int(which)));
    return it != s.icons.constEnd() && it->isNull();
}

// Hands a kind to the maker thread, if there is one and the icon is not made yet.
void ask(QStyle::StandardPixmap which)
{
    Icons& s = shared();
    const std::lock_guard lock(s.mutex);
    if (!s.makerStyle || s.makerStyle != QApplication::style() || s.making == int(which)
        || s.icons.contains(Key(s.makerStyle, int(which))) || std::find(s.queue.begin(), s.queue.end(), int(which)) != s.queue.end())
        return;
    s.queue.push_back(int(which));
    s.made.notify_all();
}

class StandardIconEngine : public QIconEngine {
public:
    explicit StandardIconEngine(QStyle::StandardPixmap which) : m_which(which) { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        resolved(m_which).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved(m_which).pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return resolved(m_which).pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved(m_which).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return resolved(m_which).availableSizes(mode, state);
    }
    bool isNull() override { return knownNull(m_which); }
    QString key() const override { return QStringLiteral("vmo-standard-icon"); }
    QIconEngine* clone() const override { return new StandardIconEngine(m_which); }

private:
    QStyle::StandardPixmap m_which;
};

} // namespace

QIcon standardIcon(QStyle::StandardPixmap which)
{
    ask(which);
    return QIcon(new StandardIconEngine(which));
}

StandardIconMaker::StandardIconMaker(std::function<void()> first)
{
    QStyle* style = QApplication::style();
    // An icon theme is read through a loader that is not safe to share between threads; the
    // style makes its own pictures without one. Pictures may be made off the main thread on
    // these platforms (raster pixmaps), not on every one.
    static const QStringList threadedPixmaps = { QStringLiteral("xcb"), QStringLiteral("offscreen"),
        QStringLiteral("wayland") };
    if (!style || !QIcon::themeName().isEmpty() || !threadedPixmaps.contains(QGuiApplication::platformName()))
        return;
    Icons& s = shared();
    {
        const std::lock_guard lock(s.mutex);
        if (s.makerStyle)
            return; // one maker at a time
        s.makerStyle = style;
        s.stop = false;
    }
    m_thread = std::thread([style, first = std::move(first)] {
        if (first)
            first();
        Icons& s = shared();
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.made.wait(lock, [&] { return s.stop || !s.queue.empty(); });
            if (s.stop)
                break;
            const int which = s.queue.front();
            s.queue.pop_front();
            s.making = which;
            lock.unlock();
            QIcon icon = style->standardIcon(QStyle::StandardPixmap(which));
            lock.lock();
            s.icons.insert(Key(style, which), icon);
            s.making = -1;
            s.made.notify_all();
        }
    });
}

StandardIconMaker::~StandardIconMaker()
{
    if (!m_thread.joinable())
        return;
    Icons& s = shared();
    {
        const std::lock_guard lock(s.mutex);
        s.stop = true;
        s.made.notify_all();
    }
    m_thread.join();
    const std::lock_guard lock(s.mutex);
    s.makerStyle = nullptr;
    s.queue.clear();
}

} // namespace vmo::vcl
