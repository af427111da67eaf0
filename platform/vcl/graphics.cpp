/*
 * Translates colour and cursor numbers into Qt values, and implements the setters of Font and
 * Picture. Font keeps its point size, colour and charset beside a QFont and reports changes
 * through changed(), which calls onChanged when one is set. Picture holds encoded bytes next to
 * the decoded pixmap and replaces both together, so the bytes it saves belong to the image it
 * shows.
 */
#include "platform/vcl/graphics.h"

#include "platform/rtti/dispatch.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPalette>

#include <cmath>

namespace vmo::vcl {

QColor toQColor(int color)
{
    const uint32_t c = uint32_t(color);
    // The high bit marks a system colour and the low byte selects it: 0x8000000F gives the
    // palette's Button colour, as does an index not listed. The palette is read on each call, so
    // the result follows the application's current one.
    if (c & 0x80000000u) {
        const QPalette p = QApplication::palette();
        switch (c & 0xFF) {
        case 0x05: return p.color(QPalette::Base);            // clWindow
        case 0x08: return p.color(QPalette::Text);            // clWindowText
        case 0x0D: return p.color(QPalette::Highlight);       // clHighlight
        case 0x0E: return p.color(QPalette::HighlightedText); // clHighlightText
        case 0x11: return p.color(QPalette::Disabled, QPalette::Text);
        case 0x12: return p.color(QPalette::ButtonText);
        case 0x17: return p.color(QPalette::ToolTipText);
        case 0x18: return p.color(QPalette::ToolTipBase);
        case 0x0F:                                            // clBtnFace
        default: return p.color(QPalette::Button);
        }
    }
    // Neither marker has the high bit set, so both must be caught here; otherwise clNone,
    // 0x1FFFFFFF, would come out as white. The caller gets an invalid QColor.
    if (color == clNone || color == clDefault)
        return QColor();
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

int fromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

Qt::CursorShape toCursorShape(int cursor)
{
    switch (cursor) {
    case -2: return Qt::ArrowCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case -11: return Qt::WaitCursor;
    case -12: return Qt::DragMoveCursor;
    case -13: return Qt::DragCopyCursor;
    case -14: return Qt::SplitVCursor;
    case -15: return Qt::SplitHCursor;
    case -18: return Qt::ForbiddenCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case -21: return Qt::PointingHandCursor;
    case -22: return Qt::SizeAllCursor;
    case -1: return Qt::BlankCursor;
    default: return Qt::ArrowCursor;
    }
}

Font::Font(QObject* parent) : Persistent(parent), m_font(QApplication::font())
{
    // pointSize() is -1 for a font sized in pixels; 8 points then stand in, so m_size starts out
    // positive.
    m_size = m_font.pointSize() > 0 ? m_font.pointSize() : 8;
    m_font.setPointSize(m_size);
}

void Font::changed()
{
    if (onChanged)
        onChanged();
}

void Font::setName(const QString& n)
{
    if (n == m_font.family())
        return;
    m_font.setFamily(n);
    changed();
}

void Font::setSize(int points)
{
    if (points == 0)
        points = 8;
    m_size = std::abs(points);
    m_font.setPointSize(m_size);
    changed();
}

// The pixel scale is fixed at 96 per inch, with 72 points to the inch: 8 points give 10.67,
// rounded to 11 and returned as -11.
int Font::height() const { return -int(std::lround(m_size * 96.0 / 72.0)); }

// The sign is dropped: -11 gives 8.25 and so 8 points, while 0 reaches setSize as 0 and becomes 8.
void Font::setHeight(int h) { setSize(int(std::lround(std::abs(h) * 72.0 / 96.0))); }

int Font::style() const
{
    return (m_font.bold() ? fsBold : 0) | (m_font.italic() ? fsItalic : 0) | (m_font.underline() ? fsUnderline : 0)
        | (m_font.strikeOut() ? fsStrikeOut : 0);
}

void Font::setStyle(int mask)
{
    m_font.setBold(mask & fsBold);
    m_font.setItalic(mask & fsItalic);
    m_font.setUnderline(mask & fsUnderline);
    m_font.setStrikeOut(mask & fsStrikeOut);
    changed();
}

void Font::setColor(int c)
{
    m_color = c;
    changed();
}

void Font::setCharset(int c)
{
    m_charset = c & 0xFF;
    changed();
}

void Font::setQFont(const QFont& f)
{
    m_font = f;
    if (f.pointSize() > 0)
        m_size = f.pointSize();
    changed();
}

void Font::assign(const Persistent* source)
{
    if (const auto* f = qobject_cast<const Font*>(source)) {
        // Copying the members directly instead of calling the setters gives listeners one
        // notification; the source's onChanged is not taken over.
        m_font = f->m_font;
        m_size = f->m_size;
        m_color = f->m_color;
        m_charset = f->m_charset;
        changed();
        return;
    }
    Persistent::assign(source);
}

void Picture::loadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw rtti::Error(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()), QStringLiteral("EFOpenError"));
    const QByteArray bytes = f.readAll();
    // Decoding into a local first means a failure throws before either member changes, so the old
    // picture stays.
    QPixmap p;
    if (!p.loadFromData(bytes))
        throw rtti::Error(QStringLiteral("Unknown picture file extension or bad image data: %1").arg(fileName),
                          QStringLiteral("EInvalidGraphic"));
    m_data = bytes;
    m_pixmap = p;
    if (onChanged)
        onChanged();
}

void Picture::saveToFile(const QString& fileName) const
{
    QFile f(fileName);
    // The stored bytes go out as they are, without re-encoding; a write that takes fewer of them
    // raises too.
    if (!f.open(QIODevice::WriteOnly) || f.write(m_data) != m_data.size())
        throw rtti::Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()), QStringLiteral("EFCreateError"));
}

void Picture::setData(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        clear();
        return;
    }
    QPixmap p;
    if (!p.loadFromData(bytes))
        throw rtti::Error(QStringLiteral("Bad image data"), QStringLiteral("EInvalidGraphic"));
    m_data = bytes;
    m_pixmap = p;
    if (onChanged)
        onChanged();
}

void Picture::clear()
{
    m_data.clear();
    m_pixmap = QPixmap();
    if (onChanged)
        onChanged();
}

void Picture::setPixmap(const QPixmap& p)
{
    // A pixmap carries no encoded bytes, so they are made here to keep data() and saveToFile in
    // step with it.
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    p.save(&buf, "PNG");
    m_data = bytes;
    m_pixmap = p;
    if (onChanged)
        onChanged();
}

void Picture::assign(const Persistent* source)
{
    if (const auto* p = qobject_cast<const Picture*>(source)) {
        m_data = p->m_data;
        m_pixmap = p->m_pixmap;
        if (onChanged)
            onChanged();
        return;
    }
    Persistent::assign(source);
}

} // namespace vmo::vcl
