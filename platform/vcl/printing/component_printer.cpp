/*
 * Lays a report table out on printer pages and manages the links that supply such tables to a
 * component printer. Preview, print and PDF export all arrive at ReportLink::paintTo, which opens
 * a painter and hands the table to paintReport; that function first divides the rows into pages,
 * then scales the columns and finally draws. Link and printer refer to each other, and both sides
 * must be changed together through setComponentPrinter, addLink and removeLink. Installed runners
 * can take the place of the preview and print dialogs.
 */
#include "platform/vcl/printing/component_printer.h"

#include "platform/rtti/dispatch.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace vmo::vcl {

// ---- painting

namespace {

struct PageSlice {
    int first = 0; // rows [first, end)
    int end = 0;
    bool title = false;
    bool footer = false;
};

} // namespace

int paintReport(const ReportTable& table, QPrinter& printer, QPainter& painter, bool landscape)
{
    Q_UNUSED(landscape);
    // The rectangle is in pixels at the printer's resolution and is moved to the origin, because
    // the painter's own origin is the corner of the printable area.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    QFont body = painter.font();
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont titleFont = body;
    titleFont.setPointSizeF(13);
    titleFont.setBold(true);

    painter.setFont(body);
    // Heights come from the font as measured on the printer, so the layout holds at any
    // resolution. The body font must be set before this line and the title font before its own
    // measurement.
    const double line = painter.fontMetrics().height() * 1.35;
    const double record = line * std::max(1, table.lines);
    painter.setFont(titleFont);
    const double titleHeight = table.title.isEmpty() ? 0 : painter.fontMetrics().height() * 1.8;
    const double footerHeight = line; // page numbers
    const bool hasHeader = !table.columns.empty();
    // The header is as tall as a record, plus one line when there are bands. Without columns there
    // is no header, not even for bands.
    const double headerHeight = hasHeader ? (table.bands.empty() ? 0 : line) + record : 0;
    auto isGroup = [&](int r) { return std::find(table.groupRows.begin(), table.groupRows.end(), r) != table.groupRows.end(); };
    auto heightOf = [&](int r) { return isGroup(r) ? line : record; };

    // Rows per page: the title on the first page, the header on every page, the summary
    // line after the last row.
    std::vector<PageSlice> pages;
    const int n = int(table.rows.size());
    int row = 0;
    double roomLeft = 0;
    // Running the body at least once gives a table without rows a page too. For example, with a
    // page height of 1000, a page-number line of 20, a title of 40, a header of 40 and records of
    // 20, the first page has room for 900, or 45 records, and later pages for 940, or 47. A
    // hundred records are split 45, 47 and 8.
    do {
        PageSlice s;
        s.first = row;
        s.title = pages.empty() && titleHeight > 0;
        double room = page.height() - footerHeight - (s.title ? titleHeight : 0) - headerHeight;
        s.end = row;
        // The first row of a page is taken even if it is too tall; otherwise row would not advance
        // and the loop would never end.
        while (s.end < n && (s.end == row || heightOf(s.end) <= room)) {
            room -= heightOf(s.end);
            ++s.end;
        }
        roomLeft = room;
        row = s.end;
        pages.push_back(s);
    } while (row < n);
    if (!table.footer.isEmpty()) {
        // The summary needs a full record of height. If the last page lacks it, an extra page with
        // an empty row range carries the summary below a repeated header.
        if (roomLeft >= record) {
            pages.back().footer = true;
        } else {
            PageSlice f;
            f.first = f.end = n;
            f.footer = true;
            pages.push_back(f);
        }
    }

    // Cells within a record, scaled to the page width: placed ones where they were put, the
    // others one after another.
    struct Place {
        double x, width;
        int row, rows;
    };
    std::vector<Place> places;
    double total = 0;
    for (const ReportTable::Column& c : table.columns) {
        // A negative x means the column was not placed, and it starts at the rightmost edge so
        // far. Unplaced widths of 50 and 100 give x of 0 and 50 and a total of 150. Such columns
        // are at least 10 wide, placed ones may shrink to zero.
        const double x = c.x >= 0 ? c.x : total;
        const double width = c.x >= 0 ? std::max(0, c.width) : std::max(10, c.width);
        places.push_back({ x, width, std::max(0, c.row), std::max(1, c.rows) });
        total = std::max(total, x + width);
    }
    // Bands can reach beyond the columns and must fit on the page as well.
    for (const ReportTable::Band& b : table.bands)
        total = std::max(total, double(b.x + b.width));
    // A total of 150 on a page 3000 pixels wide gives a scale of 20. The lower bound of 1 avoids a
    // division by zero when there are no columns.
    const double scale = page.width() / std::max(1.0, total);

    const double pad = line * 0.2;
    auto cellRect = [&](size_t col, double y, double height) {
        const Place& p = places[col];
        // The record height is shared among the column's rows: at height 60, row 1 of 3 starts at
        // 20 and is 20 high.
        const double top = height * p.row / p.rows;
        return QRectF(p.x * scale, y + top, p.width * scale, height * (p.row + 1) / p.rows - top);
    };
    auto drawRow = [&](const QStringList& cells, double y, double height, const QFont& font) {
        painter.setFont(font);
        for (size_t c = 0; c < table.columns.size(); ++c) {
            const QRectF r = cellRect(c, y, height).adjusted(pad, 0, -pad, 0);
            // Padding can use up a narrow column, which is then left undrawn.
            if (r.width() <= 0)
                continue;
            // A row may have fewer cells than there are columns; the rest are drawn empty.
            const QString text = c < size_t(cells.size()) ? cells[qsizetype(c)] : QString();
            painter.drawText(r, int(table.columns[c].alignment | Qt::AlignVCenter),
                             painter.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width())));
        }
    };
    // Lines between the rows of a record that takes several.
    auto drawRecordRules = [&](double y, double height) {
        if (table.lines <= 1)
            return;
        painter.setPen(QColor(225, 225, 225));
        for (size_t c = 0; c < table.columns.size(); ++c)
            if (places[c].row > 0) {
                const QRectF r = cellRect(c, y, height);
                painter.drawLine(r.topLeft(), r.topRight());
            }
        // The pen goes back to black, which the text and lines drawn next rely on.
        painter.setPen(Qt::black);
    };

    const int pageCount = int(pages.size());
    for (int p = 0; p < pageCount; ++p) {
        // The first page is already open once the painter has begun, so only later ones are
        // requested.
        if (p > 0)
            printer.newPage();
        const PageSlice& s = pages[size_t(p)];
        double y = 0;
        if (s.title) {
            painter.setFont(titleFont);
            painter.drawText(QRectF(0, y, page.width(), titleHeight), int(Qt::AlignLeft | Qt::AlignVCenter), table.title);
            y += titleHeight;
        }
        if (hasHeader) {
            if (!table.bands.empty()) {
                painter.setFont(bold);
                for (const ReportTable::Band& b : table.bands) {
                    const QRectF r(b.x * scale, y, b.width * scale, line);
                    painter.fillRect(r, QColor(210, 210, 210));
                    painter.drawRect(r);
                    painter.drawText(r.adjusted(pad, 0, -pad, 0), int(Qt::AlignCenter),
                                     painter.fontMetrics().elidedText(b.caption, Qt::ElideRight, int(r.width() - 2 * pad)));
                }
                y += line;
            }
            QStringList captions;
            for (const ReportTable::Column& c : table.columns)
                captions << c.caption;
            // The fill must come before the rules and captions or it would cover them.
            painter.fillRect(QRectF(0, y, page.width(), record), QColor(230, 230, 230));
            drawRecordRules(y, record);
            drawRow(captions, y, record, bold);
            painter.drawLine(QPointF(0, y + record), QPointF(page.width(), y + record));
            y += record;
        }
        for (int r = s.first; r < s.end; ++r) {
            if (isGroup(r)) {
                painter.setFont(bold);
                // A group row shows only its first cell, in bold across the full width, and takes
                // one line even when records take several.
                const QString text = table.rows[size_t(r)].isEmpty() ? QString() : table.rows[size_t(r)].first();
                painter.drawText(QRectF(pad, y, page.width() - 2 * pad, line), int(Qt::AlignLeft | Qt::AlignVCenter), text);
            } else {
                drawRecordRules(y, record);
                drawRow(table.rows[size_t(r)], y, record, body);
            }
            // The advance uses the same heights as the page division above, which keeps the drawn
            // rows within the room that was reckoned.
            y += heightOf(r);
            painter.setPen(QColor(200, 200, 200));
            painter.drawLine(QPointF(0, y), QPointF(page.width(), y));
            painter.setPen(Qt::black);
        }
        if (s.footer) {
            painter.drawLine(QPointF(0, y), QPointF(page.width(), y));
            drawRow(table.footer, y, record, bold);
            y += record;
        }
        // The font is set again because the rows or the summary may have left another one active.
        painter.setFont(body);
        painter.drawText(QRectF(0, page.height() - footerHeight, page.width(), footerHeight), int(Qt::AlignRight | Qt::AlignVCenter),
                         QStringLiteral("%1 / %2").arg(p + 1).arg(pageCount));
    }
    return pageCount;
}

// ---- links

ReportLink::ReportLink(QObject* owner) : Component(owner), m_title(new ReportTitle(this)), m_page(new PrinterPage(this)) { }

ReportLink::~ReportLink()
{
    markDestroying();
    // The printer must forget the link while it is still a whole object.
    if (m_printer)
        m_printer->removeLink(this);
}

void ReportLink::setComponent(Component* c)
{
    m_component = c;
    if (c)
        c->freeNotification(this);
}

void ReportLink::setComponentPrinter(ComponentPrinter* p)
{
    if (m_printer == p)
        return;
    if (m_printer)
        m_printer->removeLink(this);
    // The pointer is set before addLink is called, so addLink finds the link already attached and
    // does not call back here.
    m_printer = p;
    if (p)
        p->addLink(this);
}

void ReportLink::notification(Component* component, Operation operation)
{
    Component::notification(component, operation);
    // An earlier component may still announce its removal after another was set, so only the
    // current one clears the pointer.
    if (operation == Operation::Remove && m_component == component)
        m_component = nullptr;
}

Component* ReportLink::streamParent() const
{
    return m_printer.data();
}

ReportTable ReportLink::buildTable() const
{
    // This table has no columns or rows, so paintReport makes a single page of it with the title,
    // if there is one, and "1 / 1".
    ReportTable t;
    t.title = m_title->text;
    return t;
}

int ReportLink::paintTo(QPrinter& printer) const
{
    // The orientation must be set before the painter begins, since paintReport takes its page size
    // from the printer.
    printer.setPageOrientation(m_page->orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(m_title->text.isEmpty() ? name() : m_title->text);
    QPainter painter;
    // Failing to begin is reported according to the target: an output file name means the file
    // could not be written, none means the printer did not open.
    if (!painter.begin(&printer))
        throw rtti::Error(printer.outputFileName().isEmpty() ? QStringLiteral("The printer cannot be opened")
                                                             : QStringLiteral("Cannot write %1").arg(printer.outputFileName()));
    const int pages = paintReport(buildTable(), printer, painter, m_page->orientation == poLandscape);
    painter.end();
    return pages;
}

void ReportLink::exportToPdf(const QString& fileName) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    paintTo(printer);
}

bool ReportLink::preview()
{
    // An installed runner replaces the dialog completely, and its result is returned as it is.
    if (ComponentPrinter::previewRunner())
        return ComponentPrinter::previewRunner()(this);
    // The dialogs are widgets and need a QApplication; under any other application object nothing
    // is shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(m_title->text.isEmpty() ? m_caption : m_title->text);
    // The dialog can ask for painting several times, for instance when page settings change, and
    // the table is built anew each time.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter* p) { guarded(const_cast<ReportLink*>(this), [this, p] { paintTo(*p); }); });
    dialog.exec();
    return true;
}

bool ReportLink::print(bool showDialog)
{
    // The runner is asked only when a dialog is wanted, and it must do the printing itself because
    // paintTo is not reached after it.
    if (showDialog && ComponentPrinter::printDialogRunner())
        return ComponentPrinter::printDialogRunner()(this);
    QPrinter printer(QPrinter::HighResolution);
    if (showDialog) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return false;
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    paintTo(printer);
    return true;
}

// ---- the printer

namespace {
ComponentPrinter::Runner& runnerSlot(int which)
{
    // The slots are created on first use, so a runner can be installed at any time. Index 0 is
    // preview and 1 the print dialog; the index is not checked.
    static ComponentPrinter::Runner runners[2];
    return runners[which];
}
} // namespace

ComponentPrinter::Runner& ComponentPrinter::previewRunner() { return runnerSlot(0); }
ComponentPrinter::Runner& ComponentPrinter::printDialogRunner() { return runnerSlot(1); }
void ComponentPrinter::setPreviewRunner(Runner r) { runnerSlot(0) = std::move(r); }
void ComponentPrinter::setPrintDialogRunner(Runner r) { runnerSlot(1) = std::move(r); }

ComponentPrinter::ComponentPrinter(QObject* owner) : Component(owner) { }

ComponentPrinter::~ComponentPrinter()
{
    markDestroying();
    // The pointers are cleared directly, because setComponentPrinter would call removeLink and
    // erase from the list being walked.
    for (const QPointer<ReportLink>& l : m_links)
        if (l)
            l->m_printer = nullptr;
}

ReportLink* ComponentPrinter::currentLink() const
{
    // Without a chosen link the first living one serves, so a printer with a single link needs no
    // choice.
    if (m_current)
        return m_current.data();
    for (const QPointer<ReportLink>& l : m_links)
        if (l)
            return l.data();
    return nullptr;
}

void ComponentPrinter::setCurrentLink(ReportLink* l)
{
    m_current = l;
}

int ComponentPrinter::linkCount() const
{
    return int(std::count_if(m_links.begin(), m_links.end(), [](const QPointer<ReportLink>& l) { return !l.isNull(); }));
}

ReportLink* ComponentPrinter::link(int index) const
{
    int i = 0;
    // The counter moves only past living links, in step with linkCount: with A, a deleted link and
    // B, index 1 gives B. A negative index matches nothing and raises.
    for (const QPointer<ReportLink>& l : m_links)
        if (l && i++ == index)
            return l.data();
    throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void ComponentPrinter::addLink(ReportLink* l)
{
    if (std::find(m_links.begin(), m_links.end(), l) == m_links.end())
        m_links.emplace_back(l);
    // Whichever side starts, both end up set: setComponentPrinter calls addLink again, which then
    // finds the link listed and attached and stops.
    if (l->componentPrinter() != this)
        l->setComponentPrinter(this);
}

void ComponentPrinter::removeLink(ReportLink* l)
{
    // Entries whose link has been deleted are swept out on the same pass.
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [l](const QPointer<ReportLink>& p) { return !p || p == l; }),
                  m_links.end());
    if (m_current == l)
        m_current = nullptr;
}

bool ComponentPrinter::preview(ReportLink* link)
{
    ReportLink* l = link ? link : currentLink();
    if (!l)
        return false;
    OnBeforePreview(this, l);
    const bool shown = l->preview();
    // This event also fires when nothing was shown; print fires neither of the two.
    OnAfterPreview(this, l);
    return shown;
}

bool ComponentPrinter::print(bool showDialog, ReportLink* link)
{
    ReportLink* l = link ? link : currentLink();
    return l && l->print(showDialog);
}

void ComponentPrinter::insertStreamChild(Component* child)
{
    // A link read from a stream is attached to this printer, while other children take the usual
    // way.
    if (auto* l = qobject_cast<ReportLink*>(child))
        l->setComponentPrinter(this);
    else
        Component::insertStreamChild(child);
}

} // namespace vmo::vcl
