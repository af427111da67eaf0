/*
 * Loads the job's template afresh for each job, binds it to the job's texts in a renderer and
 * hands that renderer to one target. The printer name, compared without regard to case, picks the
 * target: the PDF name is tried first, then the preview name, and anything else must be a printer
 * known to the system.
 */
#include "fiscalole/print/qt_receipt_sink.h"

#include "fiscalole/print/receipt_renderer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace vmo::fiscal {

// The settings are kept by reference: the caller's object must outlive the sink, and later changes
// to it apply to the next job.
QtReceiptSink::QtReceiptSink(const FiscalSettings& settings, Preview preview)
    : m_settings(settings)
    , m_preview(std::move(preview))
{
}

void QtReceiptSink::print(const PrintJob& job)
{
    ReceiptTemplate tpl;
    try {
        tpl = ReceiptTemplate::load(job.templatePath);
    } catch (const TemplateError& e) {
        throw PrintError(e.what());
    }
    const ReceiptRenderer renderer(tpl, { job.text, job.checkUrl });

    if (job.printerName.compare(m_settings.pdfPrinterName, Qt::CaseInsensitive) == 0) {
        QDir().mkpath(m_settings.pdfFolder);
        QFile::setPermissions(m_settings.pdfFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The code comes from the service: only plain characters reach the file name.
        QString code = job.fiscalCode;
        // "12/AB.c" becomes "12ABc"; a code with nothing left is replaced by "report", and a long
        // one is cut to 64 characters.
        code.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
        const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
            + QLatin1Char('-') + (code.isEmpty() ? QStringLiteral("report") : code.left(64))
            + QStringLiteral(".pdf");
        m_lastPdf = QDir(m_settings.pdfFolder).filePath(name);
        // Receipts name the shop's customers and sums: readable by the owner only, from the
        // first byte on.
        QFile file(m_lastPdf);
        // NewOnly refuses a name that already exists, so an earlier PDF is not overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw PrintError(QStringLiteral("cannot write %1: %2").arg(m_lastPdf, file.errorString()).toStdString());
        // Has to come before writePdf(), while the file is still empty.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.close();
        renderer.writePdf(m_lastPdf);
        return;
    }
    if (job.printerName.compare(m_settings.previewPrinterName, Qt::CaseInsensitive) == 0) {
        if (!m_preview)
            throw PrintError("a preview needs a display");
        m_preview(renderer);
        return;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(job.printerName);
    if (info.isNull())
        throw PrintError(QStringLiteral("printer \"%1\" not found").arg(job.printerName).toStdString());
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setCopyCount(1);
    // Coordinates count from the paper's edge, as the template brings its own margins.
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("fiscalole"));
    renderer.paint(printer);
}

} // namespace vmo::fiscal
