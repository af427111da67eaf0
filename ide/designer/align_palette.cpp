/*
 * Builds a two-row grid of tool buttons and turns a click into a call of the `align` callback. A
 * local table drives the construction: each entry gives one horizontal and one vertical button,
 * which share a picture number and a grid column. The buttons are also kept beside their enum
 * values in m_horizontal and m_vertical, and both the enabling and the lookup walk those lists.
 * The palette knows nothing of the designer itself, so whoever owns it sets `align` and reports
 * each change of the selection through setSelectionCount.
 */
#include "ide/designer/align_palette.h"

#include <QGridLayout>
#include <QPainter>
#include <QToolButton>

namespace vmo::ide {

namespace {

constexpr int IconSize = 24;

// A picture of the alignment: two boxes placed as the command leaves them, and the line they
// meet on. Drawn for the horizontal commands and turned for the vertical ones.
QIcon picture(int kind, bool vertical)
{
    // A new QPixmap holds undefined pixels, so it is cleared to transparent before anything is
    // drawn.
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The turn maps (x, y) to (24 - y, x). The line at x = 3 for left sides becomes a horizontal
    // line at y = 3, the top, and the one at x = 21 becomes the bottom.
    if (vertical) {
        p.translate(IconSize, 0);
        p.rotate(90);
    }
    const QColor box(0x50, 0x70, 0xb0);
    const QColor line(0xc0, 0x30, 0x30);
    p.setPen(box.darker());
    p.setBrush(box);
    switch (kind) {
    case 0: // left sides
        p.drawRect(4, 4, 14, 6);
        p.drawRect(4, 14, 9, 6);
        p.setPen(line);
        p.drawLine(3, 2, 3, 22);
        break;
    // Both boxes share the middle x = 12: 5 + 14 / 2 and 7 + 10 / 2.
    case 1: // centres
        p.drawRect(5, 4, 14, 6);
        p.drawRect(7, 14, 10, 6);
        p.setPen(line);
        p.drawLine(12, 2, 12, 22);
        break;
    case 2: // right sides
        p.drawRect(6, 4, 14, 6);
        p.drawRect(11, 14, 9, 6);
        p.setPen(line);
        p.drawLine(21, 2, 21, 22);
        break;
    case 3: // space equally
        p.drawRect(2, 8, 5, 8);
        p.drawRect(10, 8, 5, 8);
        p.drawRect(18, 8, 5, 8);
        break;
    default: // centre in the window
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::gray);
        p.drawRect(1, 1, 21, 21);
        p.setPen(box.darker());
        p.setBrush(box);
        p.drawRect(8, 8, 7, 7);
        p.setPen(line);
        p.drawLine(11, 3, 11, 20);
        break;
    }
    return QIcon(pixmap);
}

} // namespace

AlignPalette::AlignPalette(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AlignPalette"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(1);
    // QT_TR_NOOP only marks the tips for translation; tr() in the loop below looks them up.
    const struct {
        HorizontalAlign h;
        VerticalAlign v;
        int picture;
        const char* hName;
        const char* hTip;
        const char* vName;
        const char* vTip;
    } rows[] = {
        { HorizontalAlign::LeftSides, VerticalAlign::Tops, 0, "AlignLefts", QT_TR_NOOP("Выровнять левые края"),
            "AlignTops", QT_TR_NOOP("Выровнять верхние края") },
        { HorizontalAlign::Centers, VerticalAlign::Centers, 1, "AlignHorzCenters",
            QT_TR_NOOP("Выровнять центры по горизонтали"), "AlignVertCenters", QT_TR_NOOP("Выровнять центры по вертикали") },
        { HorizontalAlign::RightSides, VerticalAlign::Bottoms, 2, "AlignRights", QT_TR_NOOP("Выровнять правые края"),
            "AlignBottoms", QT_TR_NOOP("Выровнять нижние края") },
        { HorizontalAlign::SpaceEqually, VerticalAlign::SpaceEqually, 3, "SpaceHorz",
            QT_TR_NOOP("Равные промежутки по горизонтали"), "SpaceVert", QT_TR_NOOP("Равные промежутки по вертикали") },
        { HorizontalAlign::CenterInWindow, VerticalAlign::CenterInWindow, 4, "CenterHorz",
            QT_TR_NOOP("По центру окна по горизонтали"), "CenterVert", QT_TR_NOOP("По центру окна по вертикали") },
    };
    int column = 0;
    for (const auto& r : rows) {
        QToolButton* h = make(QLatin1String(r.hName), tr(r.hTip), picture(r.picture, false));
        QToolButton* v = make(QLatin1String(r.vName), tr(r.vTip), picture(r.picture, true));
        // The enum value is copied into the lambda because the table dies with the constructor.
        // `align` is read at the click, so it may be set later, and an empty one makes the click
        // do nothing.
        connect(h, &QToolButton::clicked, this, [this, a = r.h] {
            if (align)
                align(a, VerticalAlign::NoChange);
        });
        connect(v, &QToolButton::clicked, this, [this, a = r.v] {
            if (align)
                align(HorizontalAlign::NoChange, a);
        });
        grid->addWidget(h, 0, column);
        grid->addWidget(v, 1, column);
        m_horizontal.emplace_back(r.h, h);
        m_vertical.emplace_back(r.v, v);
        ++column;
    }
    // After the loop `column` is 5, one past the last button. That empty column and the empty row
    // 2 take all spare space, which keeps the buttons packed at the top left.
    grid->setColumnStretch(column, 1);
    grid->setRowStretch(2, 1);
    setSelectionCount(0);
}

QToolButton* AlignPalette::make(const QString& name, const QString& tip, const QIcon& icon)
{
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setIcon(icon);
    b->setIconSize(QSize(IconSize, IconSize));
    b->setAutoRaise(true);
    return b;
}

// With one component only centring in the window is enabled; two add the sides and centres, and
// three add equal spacing. Zero disables every button.
void AlignPalette::setSelectionCount(int count)
{
    for (const auto& [a, b] : m_horizontal)
        b->setEnabled(a == HorizontalAlign::CenterInWindow ? count >= 1
                : a == HorizontalAlign::SpaceEqually       ? count >= 3
                                                           : count >= 2);
    for (const auto& [a, b] : m_vertical)
        b->setEnabled(a == VerticalAlign::CenterInWindow ? count >= 1
                : a == VerticalAlign::SpaceEqually       ? count >= 3
                                                         : count >= 2);
}

// Gives null for a value that has no button, such as NoChange.
QToolButton* AlignPalette::button(HorizontalAlign h) const
{
    for (const auto& [a, b] : m_horizontal)
        if (a == h)
            return b;
    return nullptr;
}

QToolButton* AlignPalette::button(VerticalAlign v) const
{
    for (const auto& [a, b] : m_vertical)
        if (a == v)
            return b;
    return nullptr;
}

} // namespace vmo::ide
