/*
 * Prints a memo's text with a header on each page. One QPrinter lives as long as the MemoPrinting
 * object, and both dialogs edit it, so choices made in the page setup carry over to later prints.
 * Each job copies those settings into a temporary TitledPrinter, which draws the header while
 * QScintilla lays out the pages.
 */
#include "ide/editor/memo_printing.h"

#include "ide/editor/code_memo.h"

#include "framework/dialogs/dialog_runner.h"

#include <QCoreApplication>
#include <Qsci/qsciprinter.h>

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>

#include <algorithm>

namespace vmo::ide {

namespace {

// A header line above each page's text: the title left, the page number right.
class TitledPrinter : public QsciPrinter {
public:
    // A QPrinter can't be copied, so the settings are carried over one by one; one that isn't
    // listed here doesn't reach the job. Word wrap continues long lines on the next row.
    explicit TitledPrinter(const QPrinter& settings, QString title)
        : m_title(std::move(title))
    {
        setPrinterName(settings.printerName());
        setOutputFormat(settings.outputFormat());
        setOutputFileName(settings.outputFileName());
        setPageLayout(settings.pageLayout());
        setCopyCount(settings.copyCount());
        setFromTo(settings.fromPage(), settings.toPage());
        setPrintRange(settings.printRange());
        setColorMode(settings.colorMode());
        setDuplex(settings.duplex());
        setCollateCopies(settings.collateCopies());
        setResolution(settings.resolution());
        setWrapMode(QsciScintilla::WrapWord);
    }
    // QScintilla calls this to measure a page as well as to draw it. The area must shrink by the
    // same amount both times, or the measured page breaks wouldn't fit the drawn text.
    void formatPage(QPainter& painter, bool drawing, QRect& area, int pageNumber) override
    {
        const QFontMetrics metrics(painter.font());
        // One and a half text heights: with a height of 100 the rule is drawn at 102 and the text
        // starts at 150.
        const int height = metrics.height() * 3 / 2;
        if (drawing) {
            const QRect line(area.left(), area.top(), area.width(), metrics.height());
            painter.save();
            painter.setPen(Qt::black);
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_title);
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1").arg(pageNumber));
            painter.drawLine(area.left(), area.top() + metrics.height() + 2, area.right(),
                area.top() + metrics.height() + 2);
            painter.restore();
            // Measured pages don't count; this keeps the highest page number drawn.
            m_pages = std::max(m_pages, pageNumber);
        }
        area.setTop(area.top() + height);
    }
    int pages() const { return m_pages; }

private:
    QString m_title;
    int m_pages = 0;
};

} // namespace

MemoPrinting::MemoPrinting()
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
}

// Defined here because the unique_ptr needs the complete QPrinter type, which the header only
// declares.
MemoPrinting::~MemoPrinting() = default;

bool MemoPrinting::setup(QWidget* parent)
{
    QPageSetupDialog dialog(m_printer.get(), parent);
    dialog.setWindowTitle(QCoreApplication::translate("vmo::ide::MemoPrinting", "Настройка печати"));
    return kx::runDialog(dialog) == QDialog::Accepted;
}

int MemoPrinting::print(CodeMemo* memo, const QString& title, QWidget* parent)
{
    if (!memo)
        return 0;
    QPrintDialog dialog(m_printer.get(), parent);
    dialog.setWindowTitle(QCoreApplication::translate("vmo::ide::MemoPrinting", "Печать"));
    if (kx::runDialog(dialog) != QDialog::Accepted)
        return 0;
    TitledPrinter printer(*m_printer, title);
    printer.setDocName(title);
    // The lines on paper as on screen, not the screen's dark or enlarged settings.
    printer.setMagnification(0);
    return printer.printRange(memo) ? printer.pages() : 0;
}

} // namespace vmo::ide
