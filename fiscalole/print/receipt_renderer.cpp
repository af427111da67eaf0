/*
 * Stacks the template's items from top to bottom and draws them on a Qt paint device. The page
 * height comes from a dry run of the same text layout without a painter; then the page size is
 * set, the painter starts, and the items are drawn at the device's own resolution. Measuring and
 * painting each walk the items with the same spacing rules, so a change to the placing of one kind
 * has to be made in both walks.
 */
#include "fiscalole/print/receipt_renderer.h"

#include "fiscalole/core/receipt_sink.h"
#include "fiscalole/print/qr_code.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>

namespace vmo::fiscal {

namespace {

// Dots per inch for measuring and for the PDF. Sharing one value lets the PDF wrap its lines as
// they were measured.
constexpr int kMeasureDpi = 1200;

QFont fontFor(const TemplateItem& item)
{
    QFont f(item.fontName);
    f.setPointSizeF(item.fontSize);
    f.setBold(item.bold);
    // If the named font is missing, the hint asks for a typewriter-like one, which helps columns
    // of text stay aligned.
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

QString textFor(const TemplateItem& item, const ReceiptContent& content)
{
    // Kind and name must both match: a Text item called MemoBill still prints its own text.
    if (item.kind == TemplateItem::Kind::Memo
        && item.name.compare(QLatin1String("MemoBill"), Qt::CaseInsensitive) == 0)
        return content.memo;
    return item.text;
}

// The kind is not checked here, since both callers ask for QRCode items only. An item with another
// name encodes its own Text.
QString qrTextFor(const TemplateItem& item, const ReceiptContent& content)
{
    if (item.name.compare(QLatin1String("BarcodeUrl"), Qt::CaseInsensitive) == 0)
        return content.qrText;
    return item.text;
}

Qt::Alignment alignmentOf(TemplateItem::Align a)
{
    switch (a) {
    case TemplateItem::Align::Center:
        return Qt::AlignHCenter;
    case TemplateItem::Align::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// Lays the text's paragraphs out in `width` device units; answers the height used and,
// with a painter, draws them at `top`.
double layoutText(const QString& text, const QFont& font, QPaintDevice* device, double left, double top,
    double width, Qt::Alignment align, QPainter* painter)
{
    QString normalised = text;
    // Pairs go first, or each CR LF would turn into two breaks. "a\r\nb\r\n" becomes "a\nb": two
    // paragraphs, with the trailing break dropped so that it adds no height.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (normalised.endsWith(QLatin1Char('\n')))
        normalised.chop(1);
    if (normalised.isEmpty())
        return 0;
    double y = top;
    for (const QString& paragraph : normalised.split(QLatin1Char('\n'))) {
        // The device supplies the resolution by which the point size turns into device units, so
        // the result is in the same units as `width`.
        QTextLayout layout(paragraph, font, device);
        QTextOption option(align);
        // Breaks between words where possible, and inside a word that is wider than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double height = 0;
        // An empty paragraph still yields one line, so blank lines inside the text keep their
        // height.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width comes before height(), because setting it is what fills the line with
            // text.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, QPointF(left, y));
        y += height;
    }
    return y - top;
}

} // namespace

ReceiptRenderer::ReceiptRenderer(ReceiptTemplate tpl, ReceiptContent content)
    : m_tpl(std::move(tpl))
    , m_content(std::move(content))
{
}

double ReceiptRenderer::contentHeightMm() const
{
    // Nothing is drawn on this image; it only carries the resolution, 1200 / 25.4 = 47.24 dots per
    // mm or 47244 per metre.
    QImage measure(1, 1, QImage::Format_ARGB32);
    const double dotsPerMm = kMeasureDpi / 25.4;
    measure.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
    measure.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
    const double width = (m_tpl.pageWidth - m_tpl.marginLeft - m_tpl.marginRight) * dotsPerMm;
    double mm = m_tpl.marginTop + m_tpl.marginBottom;
    for (const TemplateItem& item : m_tpl.items) {
        mm += item.spaceBefore + item.spaceAfter;
        switch (item.kind) {
        case TemplateItem::Kind::Memo:
        case TemplateItem::Kind::Text:
            mm += layoutText(textFor(item, m_content), fontFor(item), &measure, 0, 0, width,
                      alignmentOf(item.align), nullptr)
                / dotsPerMm;
            break;
        case TemplateItem::Kind::QRCode:
            // Capped at the printable width as in paintAt(): with a 56 mm page and side margins of
            // 2, a size of 80 counts as 52.
            if (!qrTextFor(item, m_content).isEmpty())
                mm += std::min(item.size, m_tpl.pageWidth - m_tpl.marginLeft - m_tpl.marginRight);
            break;
        case TemplateItem::Kind::Spacer:
            mm += item.height;
            break;
        }
    }
    // Spare room for rounding differences between measuring and painting: 83.2 mm gives 84.2,
    // rounded up to 85.
    return std::ceil(mm + 1);
}

QSizeF ReceiptRenderer::pageSizeMm() const
{
    return QSizeF(m_tpl.pageWidth, m_tpl.pageHeight > 0 ? m_tpl.pageHeight : contentHeightMm());
}

void ReceiptRenderer::paintAt(QPainter& painter, double dotsPerMm) const
{
    const double left = m_tpl.marginLeft * dotsPerMm;
    const double width = (m_tpl.pageWidth - m_tpl.marginLeft - m_tpl.marginRight) * dotsPerMm;
    double y = m_tpl.marginTop * dotsPerMm;
    painter.setPen(Qt::black);
    for (const TemplateItem& item : m_tpl.items) {
        y += item.spaceBefore * dotsPerMm;
        switch (item.kind) {
        case TemplateItem::Kind::Memo:
        case TemplateItem::Kind::Text:
            y += layoutText(textFor(item, m_content), fontFor(item), painter.device(), left, y, width,
                alignmentOf(item.align), &painter);
            break;
        case TemplateItem::Kind::QRCode: {
            const QString text = qrTextFor(item, m_content);
            // Leaves only the switch, so the item's space after is still added, just as
            // contentHeightMm() counts it.
            if (text.isEmpty())
                break;
            const double side = std::min(item.size * dotsPerMm, width);
            double x = left;
            // With 52 mm of printable width and a 30 mm code, Center shifts it 11 mm from the left
            // margin and Right 22 mm.
            if (item.align == TemplateItem::Align::Center)
                x = left + (width - side) / 2;
            else if (item.align == TemplateItem::Align::Right)
                x = left + width - side;
            const QrMatrix qr = encodeQr(text.toUtf8(), item.level);
            // drawQr() would silently skip an empty matrix and leave a gap on the receipt, so the
            // failure is raised here.
            if (qr.width == 0)
                throw PrintError("the receipt-check address cannot be encoded as a QR code");
            drawQr(painter, qr, QRectF(x, y, side, side));
            y += side;
            break;
        }
        case TemplateItem::Kind::Spacer:
            y += item.height * dotsPerMm;
            break;
        }
        y += item.spaceAfter * dotsPerMm;
    }
}

void ReceiptRenderer::paint(QPagedPaintDevice& device) const
{
    const QSizeF size = pageSizeMm();
    // Set before the painter begins, so that the first page already has this size. The margins are
    // zero because paintAt() adds the template's own.
    device.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Millimeter), QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        throw PrintError("cannot start printing on the device");
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    paintAt(painter, dotsPerMm);
    painter.end();
}

void ReceiptRenderer::writePdf(const QString& path) const
{
    QPdfWriter writer(path);
    writer.setResolution(kMeasureDpi);
    writer.setCreator(QStringLiteral("fiscalole"));
    writer.setTitle(QStringLiteral("Receipt"));
    paint(writer);
    if (!QFile::exists(path))
        throw PrintError(QStringLiteral("cannot write %1").arg(path).toStdString());
}

} // namespace vmo::fiscal
