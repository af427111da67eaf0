/*
 * Builds the settings in layers: member defaults first, then values taken from the build, the
 * environment and the program's folder, and last the INI file if there is one. load() runs these
 * steps in order and configFile() picks the single file to read. Files are not merged, so a
 * setting in a lower-ranked file has no effect once a higher one is chosen. Nothing here creates
 * folders or reports a missing file.
 */
#include "fiscalole/core/fiscal_settings.h"

#include "platform/base/ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef FISCALOLE_CHECK_HOST
// A build can define this itself. It must expand to a plain string literal, because load() passes
// it to QStringLiteral.
#define FISCALOLE_CHECK_HOST ""
#endif
#ifndef FISCALOLE_RECEIPT_FOOTER
#define FISCALOLE_RECEIPT_FOOTER ""
#endif

namespace vmo::fiscal {

namespace {

// Follows the XDG rule for state data: the variable if set, otherwise .local/state in the home
// folder.
QString stateDir()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/velmora");
}

// Only a whole number above zero is accepted: "5000" gives 5000 ms, while "5s", "0", "-1" or a
// missing key keep the default. A time-out can therefore not be switched off with 0.
std::chrono::milliseconds readMs(const IniFile& ini, const QString& key, std::chrono::milliseconds def)
{
    bool ok = false;
    const qlonglong v = ini.ReadString(QStringLiteral("Checkbox"), key).toLongLong(&ok);
    if (!ok || v <= 0)
        return def;
    return std::chrono::milliseconds(v);
}

} // namespace

// The first match wins. VELMORA_CONFIG_DIR is taken even if the file is not there, so a wrong
// folder leads to defaults and not to another file. The last path is returned unchecked too;
// load() does the check.
QString FiscalSettings::configFile(const QString& exeDir)
{
    const QString name = QStringLiteral("fiscalole.conf");
    const QString env = qEnvironmentVariable("VELMORA_CONFIG_DIR");
    if (!env.isEmpty())
        return QDir(env).filePath(name);
    const QString beside = QDir(exeDir).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    // A server registered per user reads the user's settings.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    const QString user = config + QStringLiteral("/velmora/") + name;
    if (QFileInfo::exists(user))
        return user;
    return QStringLiteral("/etc/velmora/") + name;
}

FiscalSettings FiscalSettings::load(const QString& exeDir)
{
    FiscalSettings s;
    s.checkHost = QStringLiteral(FISCALOLE_CHECK_HOST);
    s.footer = QStringLiteral(FISCALOLE_RECEIPT_FOOTER);
    s.templateFolder = exeDir;
    const QString logEnv = qEnvironmentVariable("VELMORA_LOG_DIR");
    const QString besideLogs = QDir(exeDir).filePath(QStringLiteral("logs"));
    // The folder beside the program is used only if it already exists and can be written to, as an
    // installed program's folder often cannot. Otherwise logs go to the user's state folder.
    if (!logEnv.isEmpty())
        s.logFolder = QDir(logEnv).filePath(QStringLiteral("logs"));
    else if (QFileInfo(besideLogs).isDir() && QFileInfo(besideLogs).isWritable())
        s.logFolder = besideLogs;
    else
        s.logFolder = stateDir() + QStringLiteral("/logs");
    s.pdfFolder = stateDir() + QStringLiteral("/receipts");
    s.journalFile = stateDir() + QStringLiteral("/pending.json");
    const QString file = configFile(exeDir);
    // Must come after all defaults are set, because readFile() hands the current values on as
    // fallbacks.
    if (QFileInfo::exists(file))
        s.readFile(file);
    return s;
}

// Each key is read with the member's present value as its fallback, so a file needs to name only
// what it changes.
void FiscalSettings::readFile(const QString& path)
{
    // Our INI reader: values are raw text, so a footer with commas or quotes stays whole.
    const IniFile ini(path);
    const QString cb = QStringLiteral("Checkbox");
    url = ini.ReadString(cb, QStringLiteral("URL"), url);
    caFile = ini.ReadString(cb, QStringLiteral("CaFile"), caFile);
    connectTimeout = readMs(ini, QStringLiteral("ConnectTimeoutMs"), connectTimeout);
    requestTimeout = readMs(ini, QStringLiteral("RequestTimeoutMs"), requestTimeout);
    pollFirst = readMs(ini, QStringLiteral("PollFirstMs"), pollFirst);
    pollLongest = readMs(ini, QStringLiteral("PollLongestMs"), pollLongest);
    pollBound = readMs(ini, QStringLiteral("PollBoundMs"), pollBound);
    footer = ini.ReadString(cb, QStringLiteral("Footer"), footer);
    logFolder = ini.ReadString(cb, QStringLiteral("LogFolder"), logFolder);
    journalFile = ini.ReadString(cb, QStringLiteral("JournalFile"), journalFile);
    const QString pr = QStringLiteral("Printing");
    checkHost = ini.ReadString(pr, QStringLiteral("ReceiptCheckHost"), checkHost);
    templateFolder = ini.ReadString(pr, QStringLiteral("TemplateFolder"), templateFolder);
    pdfPrinterName = ini.ReadString(pr, QStringLiteral("PdfPrinterName"), pdfPrinterName);
    pdfFolder = ini.ReadString(pr, QStringLiteral("PdfFolder"), pdfFolder);
    previewPrinterName = ini.ReadString(pr, QStringLiteral("PreviewPrinterName"), previewPrinterName);
}

} // namespace vmo::fiscal
