/*
 * Finds the picture for a palette class: an image resource named after the class if one loads,
 * else a simple drawing chosen by ancestry, else a box with the class's letters. classIcon() wraps
 * this in an icon engine that renders on request and caches per icon. DrawnClassPictures prepares
 * the drawings on a worker thread; the engine asks it first and paints for itself when it gets a
 * null image. The worker paints on QImage alone, while registry and resource lookups are done
 * before it starts.
 */
#include "ide/palette/component_icons.h"

#include "platform/rtti/registry.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <vector>

namespace vmo::ide {

namespace {

// Letters is the fallback for a class that is unknown or has no ancestor in glyphOf()'s table.
enum class Glyph { Letters, Table, Database, Transaction, Source, Clock, Action, Menu, Images, Dialog, Button, Edit, Label, Panel, Grid, Check, List };


// Picks the drawing by ancestry, so a descendant of TComboBox gets List without a row of its own.
Glyph glyphOf(const QString& cls)
{
    const struct {
        const char* ancestor;
        Glyph glyph;
    } table[] = {
        { "TDataSet", Glyph::Table },          { "TpFIBDatabase", Glyph::Database }, { "TpFIBTransaction", Glyph::Transaction },
        { "TDataSource", Glyph::Source },      { "TTimer", Glyph::Clock },           { "TActionList", Glyph::Action },
        { "TAction", Glyph::Action },          { "TMenu", Glyph::Menu },             { "TImageList", Glyph::Images },
        { "TOpenDialog", Glyph::Dialog },      { "TButton", Glyph::Button },         { "TSpeedButton", Glyph::Button },
        { "TEdit", Glyph::Edit },              { "TLabel", Glyph::Label },           { "TPanel", Glyph::Panel },
        { "TGroupBox", Glyph::Panel },         { "TcxGrid", Glyph::Grid },           { "TStringGrid", Glyph::Grid },
        { "TCheckBox", Glyph::Check },         { "TListBox", Glyph::List },          { "TComboBox", Glyph::List },
    };
    const rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassInfo* c = r.findClass(cls);
    if (!c)
        return Glyph::Letters;
    // The class and its ancestors, looked up once for the whole table.
    const std::vector<const rtti::ClassInfo*> chain = r.chain(c);
    // The table is the outer loop, so the earlier row wins, not the nearest ancestor. If a chain
    // matches two rows, their order decides; mind this when adding one.
    for (const auto& t : table)
        for (const rtti::ClassInfo* a : chain)
            if (a->name.compare(QLatin1String(t.ancestor), Qt::CaseInsensitive) == 0)
                return t.glyph;
    return Glyph::Letters;
}

// Up to three capitals stand for the class. "TSpeedButton" loses its T and gives "SB"; "TcxGrid"
// keeps it, as a small letter follows, and gives "TG". A name without capitals gives its first two
// characters.
QString capitals(const QString& cls)
{
    QString name = cls;
    if (name.size() > 1 && name[0] == u'T' && name[1].isUpper())
        name = name.mid(1);
    QString out;
    for (const QChar c : name)
        if (c.isUpper() && out.size() < 3)
            out += c;
    return out.isEmpty() ? name.left(2) : out;
}

// Declared ahead because paintClassGlyph() calls it, while its body stands in the later unnamed
// namespace.
void drawGlyph(QPainter& p, const QRect& rect, Glyph glyph, const QString& className);

// The resource goes when its package unloads: look before loading (the pixmap cache may remember it).
QStringList packagePictureFiles(const QString& className)
{
    QStringList files;
    // The order is the preference: a .png is tried before an .xpm. The class name is put in
    // capitals, so TButton looks for ":/velmora/palette/TBUTTON.png".
    for (const char* ext : { ".png", ".xpm" })
        if (const QString file = QStringLiteral(":/velmora/palette/") + className.toUpper() + QLatin1String(ext); QFile::exists(file))
            files << file;
    return files;
}

} // namespace

// A file that exists but does not load is passed over for the next; a null pixmap tells the caller
// to draw a glyph instead.
QPixmap packagePicture(const QString& className)
{
    for (const QString& file : packagePictureFiles(className))
        if (QPixmap pm; pm.load(file))
            return pm;
    return QPixmap();
}

// The one entry that honours both sources: the package's picture comes first, and the drawn glyph
// is used only without one.
void paintClassGlyph(QPainter& p, const QRect& rect, const QString& className)
{
    if (const QPixmap picture = packagePicture(className); !picture.isNull()) {
        // Centred, made smaller to fit, never blown up (a small picture stays crisp).
        QSize size = picture.size();
        // A 48x32 picture in a 24x24 rect becomes 24x16, while a 16x16 one keeps its size.
        if (size.width() > rect.width() || size.height() > rect.height())
            size.scale(rect.size(), Qt::KeepAspectRatio);
        // QRect's centre rounds down, so 1 is added. In a 24x24 rect at 0,0 the centre is 11, and
        // a 16 pixel side starts at 11 - 8 + 1 = 4, leaving 4 pixels on both sides.
        const QRect target(rect.center().x() - size.width() / 2 + 1, rect.center().y() - size.height() / 2 + 1, size.width(), size.height());
        p.save();
        // Smoothing is on only for a picture that was made smaller.
        p.setRenderHint(QPainter::SmoothPixmapTransform, size != picture.size());
        p.drawPixmap(target, picture);
        p.restore();
        return;
    }
    drawGlyph(p, rect, glyphOf(className), className);
}

namespace {

// Also runs on the worker thread of DrawnClassPictures, so it must keep to the painter and its
// arguments: no pixmaps, widgets or shared state.
void drawGlyph(QPainter& p, const QRect& rect, Glyph glyph, const QString& className)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A margin of 15% on each side: a 24 pixel rect leaves a square of 16.8 starting at 3.6. The
    // shapes below are fractions of it, so they scale with the icon.
    const QRectF r = QRectF(rect).adjusted(rect.width() * 0.15, rect.height() * 0.15, -rect.width() * 0.15, -rect.height() * 0.15);
    const QColor ink(0x2b, 0x4a, 0x6f);
    const QColor fill(0xd8, 0xe6, 0xf5);
    // The line grows with the icon but stays at least 1 wide: 1.2 at 24 pixels, 1.0 at 16.
    QPen pen(ink, std::max(1.0, rect.width() / 20.0));
    p.setPen(pen);
    p.setBrush(fill);
    const double w = r.width(), h = r.height();
    switch (glyph) {
    case Glyph::Table:
    case Glyph::Grid:
        p.drawRect(r);
        // Two lines each way, at one third and two thirds, make nine cells.
        for (int i = 1; i < 3; ++i) {
            p.drawLine(QPointF(r.left(), r.top() + h * i / 3), QPointF(r.right(), r.top() + h * i / 3));
            p.drawLine(QPointF(r.left() + w * i / 3, r.top()), QPointF(r.left() + w * i / 3, r.bottom()));
        }
        break;
    case Glyph::Database: {
        const double e = h * 0.22;
        QPainterPath body;
        body.moveTo(r.left(), r.top() + e / 2);
        body.lineTo(r.left(), r.bottom() - e / 2);
        // Starts at the left (180 degrees) and sweeps 180 counterclockwise through the bottom to
        // the right side, where the next line goes up.
        body.arcTo(QRectF(r.left(), r.bottom() - e, w, e), 180, 180);
        body.lineTo(r.right(), r.top() + e / 2);
        p.drawPath(body);
        // Drawn after the body so that the filled lid covers its open top.
        p.drawEllipse(QRectF(r.left(), r.top(), w, e));
        // drawArc() counts in sixteenths of a degree, unlike arcTo() above, hence the factor 16.
        p.drawArc(QRectF(r.left(), r.top() + h * 0.35, w, e), 180 * 16, 180 * 16);
        break;
    }
    case Glyph::Transaction:
        p.drawEllipse(r);
        p.drawLine(QPointF(r.left() + w * 0.25, r.center().y()), QPointF(r.right() - w * 0.25, r.center().y()));
        p.drawLine(QPointF(r.right() - w * 0.4, r.center().y() - h * 0.15), QPointF(r.right() - w * 0.25, r.center().y()));
        p.drawLine(QPointF(r.right() - w * 0.4, r.center().y() + h * 0.15), QPointF(r.right() - w * 0.25, r.center().y()));
        break;
    case Glyph::Source:
        p.drawRect(QRectF(r.left(), r.top() + h * 0.3, w * 0.45, h * 0.4));
        p.drawLine(QPointF(r.left() + w * 0.45, r.center().y()), QPointF(r.right(), r.center().y()));
        p.drawLine(QPointF(r.right() - w * 0.2, r.top() + h * 0.2), QPointF(r.right() - w * 0.2, r.bottom() - h * 0.2));
        break;
    case Glyph::Clock:
        p.drawEllipse(r);
        p.drawLine(r.center(), QPointF(r.center().x(), r.top() + h * 0.2));
        p.drawLine(r.center(), QPointF(r.right() - w * 0.25, r.center().y()));
        break;
    case Glyph::Action: {
        QPolygonF bolt;
        bolt << QPointF(r.left() + w * 0.6, r.top()) << QPointF(r.left() + w * 0.2, r.top() + h * 0.55)
             << QPointF(r.left() + w * 0.5, r.top() + h * 0.55) << QPointF(r.left() + w * 0.35, r.bottom())
             << QPointF(r.right() - w * 0.15, r.top() + h * 0.4) << QPointF(r.left() + w * 0.55, r.top() + h * 0.4);
        p.drawPolygon(bolt);
        break;
    }
    case Glyph::Menu:
        p.drawRect(r);
        p.drawLine(QPointF(r.left(), r.top() + h * 0.28), QPointF(r.right(), r.top() + h * 0.28));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(r.left() + w * 0.15, r.top() + h * (0.45 + 0.17 * i)), QPointF(r.right() - w * 0.3, r.top() + h * (0.45 + 0.17 * i)));
        break;
    case Glyph::Images:
        p.drawRect(r.adjusted(w * 0.2, 0, 0, -h * 0.2));
        // The second sheet is filled and drawn later, so it hides the part of the first that lies
        // beneath it.
        p.drawRect(r.adjusted(0, h * 0.2, -w * 0.2, 0));
        p.drawLine(QPointF(r.left() + w * 0.1, r.bottom() - h * 0.1), QPointF(r.left() + w * 0.4, r.top() + h * 0.5));
        p.drawLine(QPointF(r.left() + w * 0.4, r.top() + h * 0.5), QPointF(r.left() + w * 0.7, r.bottom() - h * 0.1));
        break;
    case Glyph::Dialog:
        p.drawRect(r);
        // The title bar is filled with the line colour; the brush is put back by the restore() at
        // the end.
        p.setBrush(ink);
        p.drawRect(QRectF(r.left(), r.top(), w, h * 0.2));
        break;
    case Glyph::Button:
        p.drawRoundedRect(r.adjusted(0, h * 0.2, 0, -h * 0.2), 3, 3);
        p.drawLine(QPointF(r.left() + w * 0.3, r.center().y()), QPointF(r.right() - w * 0.3, r.center().y()));
        break;
    case Glyph::Edit:
        p.setBrush(Qt::white);
        p.drawRect(r.adjusted(0, h * 0.25, 0, -h * 0.25));
        p.drawLine(QPointF(r.left() + w * 0.2, r.top() + h * 0.35), QPointF(r.left() + w * 0.2, r.bottom() - h * 0.35));
        break;
    case Glyph::Label: {
        QFont f = p.font();
        f.setPixelSize(int(h * 0.9));
        f.setBold(true);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case Glyph::Panel:
        p.drawRect(r);
        // The inner frame has no fill, so only its outline is added to the panel.
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(w * 0.15, h * 0.15, -w * 0.15, -h * 0.15));
        break;
    case Glyph::Check:
        p.setBrush(Qt::white);
        p.drawRect(r.adjusted(w * 0.15, h * 0.15, -w * 0.15, -h * 0.15));
        p.drawLine(QPointF(r.left() + w * 0.3, r.center().y()), QPointF(r.center().x(), r.bottom() - h * 0.3));
        p.drawLine(QPointF(r.center().x(), r.bottom() - h * 0.3), QPointF(r.right() - w * 0.25, r.top() + h * 0.25));
        break;
    case Glyph::List:
        p.setBrush(Qt::white);
        p.drawRect(r);
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(r.left() + w * 0.15, r.top() + h * (0.25 + 0.25 * i)), QPointF(r.right() - w * 0.15, r.top() + h * (0.25 + 0.25 * i)));
        break;
    case Glyph::Letters: {
        p.drawRoundedRect(r, 3, 3);
        QFont f = p.font();
        const QString text = capitals(className);
        // Three letters need a smaller font to fit: at a box height of 16.8 they get 7 pixels, one
        // or two letters get 9. The floor of 6 holds for tiny icons.
        f.setPixelSize(std::max(6, int(h * (text.size() > 2 ? 0.42 : 0.55))));
        f.setBold(true);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, text);
        break;
    }
    }
    p.restore();
}

} // namespace

// Sorts out the classes on the calling thread, then starts the drawing and returns without waiting
// for it.
DrawnClassPictures::DrawnClassPictures(const QStringList& classNames, int size) : m_size(size)
{
    struct Recipe {
        QString className;
        Glyph glyph;
    };
    std::vector<Recipe> recipes;
    // A class with a picture file gets no recipe, so picture() returns null for it and the icon
    // engine loads the file itself.
    for (const QString& cls : classNames)
        if (packagePictureFiles(cls).isEmpty()) // loaded as a pixmap, which is the main thread's
            recipes.push_back({ cls, glyphOf(cls) });
    // The recipes are moved in and size is copied, so the worker touches no member of this object.
    // share() makes a result that can be read many times, as picture() does for one class after
    // another.
    m_images = std::async(std::launch::async, [recipes = std::move(recipes), size] {
        QHash<QString, QImage> images;
        for (const Recipe& r : recipes) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            drawGlyph(p, image.rect(), r.glyph, r.className);
            // Ended before the insert, so that the hash takes an image no painter is still working
            // on.
            p.end();
            images.insert(r.className, image);
        }
        return images;
    }).share();
}

// Holds the destructor until the worker is done, so the drawing does not run on past the object.
DrawnClassPictures::~DrawnClassPictures()
{
    m_images.wait();
}

// Null means "draw it yourself": the size is not the prepared one, or the class was left out.
QImage DrawnClassPictures::picture(const QString& className, const QSize& size) const
{
    if (size != QSize(m_size, m_size))
        return QImage();
    // The first call blocks until the whole batch is drawn, not just this class; an exception from
    // the worker comes out here.
    return m_images.get().value(className);
}

namespace {

// Draws the class's picture when a button first shows it: the palette holds hundreds of
// classes, and drawing them all made a good part of the environment's start.
class ClassIconEngine : public QIconEngine {
public:
    // ahead may be null, and then each picture is drawn when first asked for. The shared pointer
    // keeps the prepared batch alive as long as an engine uses it.
    ClassIconEngine(const QString& className, int size, std::shared_ptr<const DrawnClassPictures> ahead)
        : m_className(className), m_size(size), m_ahead(std::move(ahead))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // Per icon, not in the process-wide cache: a palette rebuilt after a package loads or
        // unloads makes new icons, and the class's picture may have changed with it.
        const quint64 key = (quint64(quint32(size.width())) << 32) | (quint64(quint16(size.height())) << 16) | quint64(mode);
        if (const auto found = m_cache.constFind(key); found != m_cache.constEnd())
            return *found;
        QPixmap pm;
        if (m_ahead)
            if (const QImage drawn = m_ahead->picture(m_className, size); !drawn.isNull())
                pm = QPixmap::fromImage(drawn);
        // Reached without a prepared image. The pixmap is made transparent first, since a new one
        // has undefined contents and the glyph does not cover all of it.
        if (pm.isNull()) {
            pm = QPixmap(size);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            paintClassGlyph(p, pm.rect(), m_className);
        }
        // Disabled and Selected are derived by the style from the normal picture; Active looks the
        // same as Normal.
        if (mode != QIcon::Normal && mode != QIcon::Active) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        // Stored after the style's change, so a repeated request for a disabled icon skips both
        // the drawing and the greying.
        m_cache.insert(key, pm);
        return pm;
    }

    // Any valid size is granted as asked, since glyphs are drawn to measure; the constructor's
    // size serves only an invalid request.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return size.isValid() ? size : QSize(m_size, m_size);
    }

    // The copy shares the prepared batch and starts with the pixmaps cached so far.
    QIconEngine* clone() const override { return new ClassIconEngine(*this); }

private:
    QString m_className;
    int m_size;
    std::shared_ptr<const DrawnClassPictures> m_ahead;
    QHash<quint64, QPixmap> m_cache;
};

} // namespace

// QIcon takes over the engine and deletes it. Nothing is drawn yet, so making icons for a whole
// palette stays cheap.
QIcon classIcon(const QString& className, int size, std::shared_ptr<const DrawnClassPictures> ahead)
{
    return QIcon(new ClassIconEngine(className, size, std::move(ahead)));
}

} // namespace vmo::ide
