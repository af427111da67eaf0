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
    const double line = painter.fontMetrics().height() * 1.35;
    painter.setFont(titleFont);
    const double titleHeight = table.title.isEmpty() ? 0 : painter.fontMetrics().height() * 1.8;
    const double footerHeight = line; // page numbers
    const bool hasHeader = !table.columns.empty();

    // Rows per page: the title on the first page, the header on every page, the summary
    // line after the last row.
    std::vector<PageSlice> pages;
    const int n = int(table.rows.size());
    int row = 0;
    double roomLeft = 0;
    do {
        PageSlice s;
        s.first = row;
        s.title = pages.empty() && titleHeight > 0;
        const double room = page.height() - footerHeight - (s.title ? titleHeight : 0) - (hasHeader ? line : 0);
        const int fit = std::max(1, int(std::floor(room / line)));
        s.end = std::min(n, row + fit);
        roomLeft = room - (s.end - s.first) * line;
        row = s.end;
        pages.push_back(s);
    } while (row < n);
    if (!table.footer.isEmpty()) {
        if (roomLeft >= line) {
            pages.back().footer = true;
        } else {
            PageSlice f;
            f.first = f.end = n;
            f.footer = true;
            pages.push_back(f);
        }
    }

    // Column edges, scaled to the page width.
    double total = 0;
    for (const ReportTable::Column& c : table.columns)
        total += std::max(10, c.width);
    std::vector<double> left;
    double x = 0;
    for (const ReportTable::Column& c : table.columns) {
        left.push_back(x);
        x += page.width() * std::max(10, c.width) / std::max(1.0, total);
    }
    left.push_back(page.width());

    const double pad = line * 0.2;
    auto cellRect = [&](size_t col, double y) { return QRectF(left[col] + pad, y, left[col + 1] - left[col] - 2 * pad, line); };
    auto drawRow = [&](const QStringList& cells, double y, const QFont& font) {
        painter.setFont(font);
        for (size_t c = 0; c < table.columns.size(); ++c) {
            const QRectF r = cellRect(c, y);
            const QString text = c < size_t(cells.size()) ? cells[qsizetype(c)] : QString();
            painter.drawText(r, int(table.columns[c].alignment | Qt::AlignVCenter),
                             painter.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width())));
        }
    };

    const int pageCount = int(pages.size());
    for (int p = 0; p < pageCount; ++p) {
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
            QStringList captions;
            for (const ReportTable::Column& c : table.columns)
                captions << c.caption;
            painter.fillRect(QRectF(0, y, page.width(), line), QColor(230, 230, 230));
            drawRow(captions, y, bold);
            painter.drawLine(QPointF(0, y + line), QPointF(page.width(), y + line));
            y += line;
        }
        for (int r = s.first; r < s.end; ++r) {
            const bool group = std::find(table.groupRows.begin(), table.groupRows.end(), r) != table.groupRows.end();
            if (group) {
                painter.setFont(bold);
                const QString text = table.rows[size_t(r)].isEmpty() ? QString() : table.rows[size_t(r)].first();
                painter.drawText(QRectF(pad, y, page.width() - 2 * pad, line), int(Qt::AlignLeft | Qt::AlignVCenter), text);
            } else {
                drawRow(table.rows[size_t(r)], y, body);
            }
            y += line;
            painter.setPen(QColor(200, 200, 200));
            painter.drawLine(QPointF(0, y), QPointF(page.width(), y));
            painter.setPen(Qt::black);
        }
        if (s.footer) {
            painter.drawLine(QPointF(0, y), QPointF(page.width(), y));
            drawRow(table.footer, y, bold);
            y += line;
        }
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
    m_printer = p;
    if (p)
        p->addLink(this);
}

void ReportLink::notification(Component* component, Operation operation)
{
    Component::notification(component, operation);
    if (operation == Operation::Remove && m_component == component)
        m_component = nullptr;
}

Component* ReportLink::streamParent() const
{
    return m_printer.data();
}

ReportTable ReportLink::buildTable() const
{
    ReportTable t;
    t.title = m_title->text;
    return t;
}

int ReportLink::paintTo(QPrinter& printer) const
{
    printer.setPageOrientation(m_page->orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(m_title->text.isEmpty() ? name() : m_title->text);
    QPainter painter;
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
    if (ComponentPrinter::previewRunner())
        return ComponentPrinter::previewRunner()(this);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(m_title->text.isEmpty() ? m_caption : m_title->text);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter* p) { guarded(const_cast<ReportLink*>(this), [this, p] { paintTo(*p); }); });
    dialog.exec();
    return true;
}

bool ReportLink::print(bool showDialog)
{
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
    for (const QPointer<ReportLink>& l : m_links)
        if (l)
            l->m_printer = nullptr;
}

ReportLink* ComponentPrinter::currentLink() const
{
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
    for (const QPointer<ReportLink>& l : m_links)
        if (l && i++ == index)
            return l.data();
    throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void ComponentPrinter::addLink(ReportLink* l)
{
    if (std::find(m_links.begin(), m_links.end(), l) == m_links.end())
        m_links.emplace_back(l);
    if (l->componentPrinter() != this)
        l->setComponentPrinter(this);
}

void ComponentPrinter::removeLink(ReportLink* l)
{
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
    if (auto* l = qobject_cast<ReportLink*>(child))
        l->setComponentPrinter(this);
    else
        Component::insertStreamChild(child);
}

} // namespace vmo::vcl
