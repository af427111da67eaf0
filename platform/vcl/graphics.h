#pragma once
// Colours, fonts, pens, brushes and pictures with the class library's property names and
// value encodings: colours are TColor integers ($00BBGGRR, system colours $80000000 + index),
// font styles and other sets are bit masks over their enumeration's ordinals.

#include "platform/vcl/persistent.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPixmap>

namespace vmo::vcl {

// TColor values the controls use as defaults.
constexpr int clBlack = 0x000000;
constexpr int clWhite = 0xFFFFFF;
constexpr int clRed = 0x0000FF;
constexpr int clNone = 0x1FFFFFFF;
constexpr int clDefault = 0x20000000;
constexpr int clBtnFace = int(0x8000000F);
constexpr int clWindow = int(0x80000005);
constexpr int clWindowText = int(0x80000008);
constexpr int clHighlight = int(0x8000000D);
constexpr int clBtnText = int(0x80000012);
constexpr int clInfoBk = int(0x80000018);
constexpr int clGrayText = int(0x80000011);

QColor toQColor(int color);
int fromQColor(const QColor& c);
// Cursor ids (crDefault 0, crArrow -2, crHourGlass -11, ...) to Qt shapes.
Qt::CursorShape toCursorShape(int cursor);

enum FontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class Font : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Font(QObject* parent = nullptr);

    QString name() const { return m_font.family(); }
    void setName(const QString& n);
    int size() const { return m_size; }
    void setSize(int points);
    // Negative heights are character heights in pixels, as the class library stores them.
    int height() const;
    void setHeight(int h);
    int style() const;
    void setStyle(int mask);
    int color() const { return m_color; }
    void setColor(int c);
    int charset() const { return m_charset; }
    void setCharset(int c);

    const QFont& qfont() const { return m_font; }
    void setQFont(const QFont& f);
    void assign(const Persistent* source) override;

    std::function<void()> onChanged;

private:
    void changed();
    QFont m_font;
    int m_size = 8;
    int m_color = clWindowText;
    int m_charset = 1; // DEFAULT_CHARSET
};

class Brush : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Brush(QObject* parent = nullptr) : Persistent(parent) { }
    int color() const { return m_color; }
    void setColor(int c) { m_color = c; changed(); }
    int style() const { return m_style; } // bsSolid 0, bsClear 1, ...
    void setStyle(int s) { m_style = s; changed(); }
    std::function<void()> onChanged;

private:
    void changed() { if (onChanged) onChanged(); }
    int m_color = clWhite;
    int m_style = 0;
};

class Pen : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Pen(QObject* parent = nullptr) : Persistent(parent) { }
    int color() const { return m_color; }
    void setColor(int c) { m_color = c; changed(); }
    int width() const { return m_width; }
    void setWidth(int w) { m_width = w < 0 ? 0 : w; changed(); }
    int style() const { return m_style; } // psSolid 0, psDash 1, psDot 2, psDashDot 3, psDashDotDot 4, psClear 5
    void setStyle(int s) { m_style = s; changed(); }
    std::function<void()> onChanged;

private:
    void changed() { if (onChanged) onChanged(); }
    int m_color = clBlack;
    int m_width = 1;
    int m_style = 0;
};

// A picture: the encoded image bytes (PNG, JPEG, BMP, ...) as stored, decoded on demand.
class Picture : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Picture(QObject* parent = nullptr) : Persistent(parent) { }
    // Raises rtti::Error naming the file when it cannot be read or decoded.
    void loadFromFile(const QString& fileName);
    void saveToFile(const QString& fileName) const;
    // Encoded bytes; setting undecodable bytes raises and keeps the old picture.
    const QByteArray& data() const { return m_data; }
    void setData(const QByteArray& bytes);
    void clear();
    bool isEmpty() const { return m_data.isEmpty(); }
    int width() const { return m_pixmap.width(); }
    int height() const { return m_pixmap.height(); }
    const QPixmap& pixmap() const { return m_pixmap; }
    void setPixmap(const QPixmap& p); // stored as PNG
    void assign(const Persistent* source) override;
    std::function<void()> onChanged;

private:
    QByteArray m_data;
    QPixmap m_pixmap;
};

// TBitmap: a picture a component hands to scripts (a card holder's photo, a state icon).
class Bitmap : public Picture {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Bitmap(QObject* parent = nullptr) : Picture(parent) { }
};

} // namespace vmo::vcl
