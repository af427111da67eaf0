#pragma once
// Where a receipt or report text goes once its template is chosen: a printer, a PDF file
// or a preview. The client decides whether to print; the sink renders.

#include <QDate>
#include <QString>

#include <stdexcept>

namespace vmo::fiscal {

struct PrintJob {
    QString templatePath;
    QString printerName;
    QString text; // the whole receipt or report text (the memo "MemoBill")
    QString checkUrl; // the receipt-check address for "BarcodeUrl"; empty for reports
    QString fiscalCode;
    QDate date;
};

class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReceiptSink {
public:
    virtual ~ReceiptSink();
    // Renders the job; throws PrintError when it cannot.
    virtual void print(const PrintJob& job) = 0;
};

// "https://" host "/cashregs/check?id=" CODE "&date=" yyyyMMdd; the code in upper case
// and percent-encoded.
QString receiptCheckUrl(const QString& host, const QString& fiscalCode, const QDate& date);

} // namespace vmo::fiscal
