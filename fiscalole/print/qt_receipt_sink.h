#pragma once
// Prints receipts and reports through their template with Qt: to the named printer (CUPS
// underneath, no dialog, one copy), to a PDF file when the printer name is the PDF
// printer's of the settings, or onto a preview window when it is the preview's.

#include "fiscalole/core/fiscal_settings.h"
#include "fiscalole/core/receipt_sink.h"

#include <functional>

namespace vmo::fiscal {

class ReceiptRenderer;

class QtReceiptSink : public ReceiptSink {
public:
    using Preview = std::function<void(const ReceiptRenderer&)>;
    QtReceiptSink(const FiscalSettings& settings, Preview preview = {});
    void print(const PrintJob& job) override;
    QString lastPdf() const { return m_lastPdf; }

private:
    const FiscalSettings& m_settings;
    Preview m_preview;
    QString m_lastPdf;
};

} // namespace vmo::fiscal
