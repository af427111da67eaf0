#pragma once
// Settings of fiscalole, from "fiscalole.conf" (INI, UTF-8) in the configuration folder:
// the service endpoint, trust, time-outs, polling, the receipt-check host, the receipt
// footer, where logs and PDF receipts go. Every value has a usable default.

#include <QString>

#include <chrono>

namespace vmo::fiscal {

struct FiscalSettings {
    QString url; // the starting value of the URL property
    QString caFile; // extra trust anchor for the service (empty: the system store)
    std::chrono::milliseconds connectTimeout { 10000 };
    std::chrono::milliseconds requestTimeout { 60000 };
    // Receipt status polling: the first pause, growing to the longest one, until the bound.
    std::chrono::milliseconds pollFirst { 1000 };
    std::chrono::milliseconds pollLongest { 5000 };
    std::chrono::milliseconds pollBound { 120000 };
    QString checkHost; // host of the tax authority's receipt-check page
    QString footer; // the receipt footer text
    QString logFolder; // folder of the daily request logs
    QString templateFolder; // holds "56/Fiscal.fr3" and "80/Fiscal.fr3"
    QString pdfPrinterName = QStringLiteral("PDF"); // this printer name writes PDF files
    QString pdfFolder; // where those files go
    QString journalFile; // operations not confirmed yet (empty: kept in memory only)
    QString previewPrinterName = QStringLiteral("Preview"); // this printer name shows a preview

    // Defaults for a program in folder exeDir, overridden by the file when it exists.
    static FiscalSettings load(const QString& exeDir);
    // The file read by load(): $VELMORA_CONFIG_DIR, beside the program,
    // $XDG_CONFIG_HOME/velmora, /etc/velmora.
    static QString configFile(const QString& exeDir);
    void readFile(const QString& path);
};

} // namespace vmo::fiscal
