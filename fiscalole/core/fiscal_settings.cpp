#include "fiscalole/core/fiscal_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#ifndef FISCALOLE_CHECK_HOST
#define FISCALOLE_CHECK_HOST ""
#endif
#ifndef FISCALOLE_RECEIPT_FOOTER
#define FISCALOLE_RECEIPT_FOOTER ""
#endif

namespace vmo::fiscal {

namespace {

QString stateDir()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/velmora");
}

std::chrono::milliseconds readMs(QSettings& s, const QString& key, std::chrono::milliseconds def)
{
    bool ok = false;
    const qlonglong v = s.value(key).toLongLong(&ok);
    if (!ok || v <= 0)
        return def;
    return std::chrono::milliseconds(v);
}

} // namespace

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
    if (!logEnv.isEmpty())
        s.logFolder = QDir(logEnv).filePath(QStringLiteral("logs"));
    else if (QFileInfo(besideLogs).isDir() && QFileInfo(besideLogs).isWritable())
        s.logFolder = besideLogs;
    else
        s.logFolder = stateDir() + QStringLiteral("/logs");
    s.pdfFolder = stateDir() + QStringLiteral("/receipts");
    const QString file = configFile(exeDir);
    if (QFileInfo::exists(file))
        s.readFile(file);
    return s;
}

void FiscalSettings::readFile(const QString& path)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Checkbox"));
    url = ini.value(QStringLiteral("URL"), url).toString();
    caFile = ini.value(QStringLiteral("CaFile"), caFile).toString();
    connectTimeout = readMs(ini, QStringLiteral("ConnectTimeoutMs"), connectTimeout);
    requestTimeout = readMs(ini, QStringLiteral("RequestTimeoutMs"), requestTimeout);
    pollFirst = readMs(ini, QStringLiteral("PollFirstMs"), pollFirst);
    pollLongest = readMs(ini, QStringLiteral("PollLongestMs"), pollLongest);
    pollBound = readMs(ini, QStringLiteral("PollBoundMs"), pollBound);
    footer = ini.value(QStringLiteral("Footer"), footer).toString();
    logFolder = ini.value(QStringLiteral("LogFolder"), logFolder).toString();
    ini.endGroup();
    ini.beginGroup(QStringLiteral("Printing"));
    checkHost = ini.value(QStringLiteral("ReceiptCheckHost"), checkHost).toString();
    templateFolder = ini.value(QStringLiteral("TemplateFolder"), templateFolder).toString();
    pdfPrinterName = ini.value(QStringLiteral("PdfPrinterName"), pdfPrinterName).toString();
    pdfFolder = ini.value(QStringLiteral("PdfFolder"), pdfFolder).toString();
    previewPrinterName = ini.value(QStringLiteral("PreviewPrinterName"), previewPrinterName).toString();
    ini.endGroup();
}

} // namespace vmo::fiscal
