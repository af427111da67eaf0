#include "platform/vcl/standard_icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPair>

namespace vmo::vcl {

namespace {

QHash<QPair<const QStyle*, int>, QIcon>& cache()
{
    static QHash<QPair<const QStyle*, int>, QIcon> icons;
    static const bool cleared = [] {
        // Pictures go with the application, not after it.
        qAddPostRoutine([] { icons.clear(); });
        return true;
    }();
    (void)cleared;
    return icons;
}

// The style's icon of each kind, asked for once per style.
QIcon resolved(QStyle::StandardPixmap which)
{
    QStyle* style = QApplication::style();
    if (!style)
        return QIcon();
    auto& icons = cache();
    const QPair<const QStyle*, int> key(style, int(which));
    auto it = icons.find(key);
    if (it == icons.end())
        it = icons.insert(key, style->standardIcon(which));
    return *it;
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
    bool isNull() override { return resolved(m_which).isNull(); }
    QString key() const override { return QStringLiteral("vmo-standard-icon"); }
    QIconEngine* clone() const override { return new StandardIconEngine(m_which); }

private:
    QStyle::StandardPixmap m_which;
};

} // namespace

QIcon standardIcon(QStyle::StandardPixmap which)
{
    return QIcon(new StandardIconEngine(which));
}

} // namespace vmo::vcl
