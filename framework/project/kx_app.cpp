/*
 * Holds the process-wide settings, starts and ends the framework, and writes the debug log.
 * InitKXAppUnit runs once until DoneKXAppUnit resets it; it loads the settings before its first
 * log line, because logTarget consults a flag that LoadKXSettings reads from the registry. Log
 * text from dcWriteLog, the exception handler and the start and end steps meets in DebugLog, which
 * picks the target anew for each line. CloseKXApp works through the package loader and so belongs
 * before DoneKXAppUnit, which frees it.
 */
#include "framework/project/kx_app.h"

#include "framework/project/item_designer.h"
#include "framework/project/package_loader.h"

#include "platform/base/paths.h"
#include "platform/base/prompter.h"
#include "platform/base/registry.h"
#include "platform/base/text_log.h"
#include "platform/vcl/application.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmo::kx {

QString BinPath;
QString InstallPath;
QString SEdition;
QString SCompany;
QString SUserName;
QString DefaultScript = QStringLiteral("DelphiScript");
bool ConfirmOnClose = true;
bool StoreOptionsInFile = false;
std::function<void(const Variant&)> WriteLogEvent;

namespace {

bool g_ideRunning = false;
bool g_unitStarted = false;
bool g_registryDebugLog = false;
// A QPointer turns null when the application object is destroyed, so DoneKXAppUnit does not call
// into a dead object.
QPointer<vcl::Application> g_handlerApp;
std::mutex g_logMutex;

// The owner's full name from the account (the first field of its comment), else its login.
QString accountOwner()
{
    // sysconf may answer -1 for no fixed limit; 16384 bytes are used then.
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd pw {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    // The comment field is a comma-separated list, so "Full Name,Room 12,555" gives "Full Name".
    const QString gecos = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "").section(u',', 0, 0).trimmed();
    return gecos.isEmpty() ? QString::fromLocal8Bit(found->pw_name) : gecos;
}

QString defaultLogFile()
{
    return Paths::stateHome() + QStringLiteral("/velmora/kxlog.txt");
}

enum class LogTarget { Off, File, Journal };

// The environment variable outranks the registry: "0" or "off" keeps the log off even when the
// registry turns it on, and text that is none of the keywords is taken as a path. The file
// argument is set only when the answer is File.
LogTarget logTarget(QString& file)
{
    const QByteArray env = qgetenv("VELMORA_DEBUG_LOG").trimmed();
    if (env.isEmpty()) {
        if (!g_registryDebugLog)
            return LogTarget::Off;
        file = defaultLogFile();
        return LogTarget::File;
    }
    if (env == "0" || env.compare("off", Qt::CaseInsensitive) == 0)
        return LogTarget::Off;
    if (env.compare("journal", Qt::CaseInsensitive) == 0)
        return LogTarget::Journal;
    if (env == "1" || env.compare("on", Qt::CaseInsensitive) == 0) {
        file = defaultLogFile();
        return LogTarget::File;
    }
    file = QFile::decodeName(env);
    return LogTarget::File;
}

// Appends to a file of this user only; a link or somebody else's file is not written.
bool appendLine(const QString& file, const QByteArray& line)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // O_NOFOLLOW makes the open fail when the last part of the path is a link, O_APPEND puts each
    // write at the current end, and a new file is readable and writable by its owner alone.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file examined is the one written
    // even if the path changes meanwhile.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    // A partial write counts as a failure.
    if (ok)
        ok = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    return ok;
}

} // namespace

QString KXIniFileName()
{
    return BinPath + QStringLiteral("VelmoraIDE.ini");
}

QString OptionsFileName()
{
    return BinPath + QStringLiteral("VelmoraIDE.opt");
}

bool IdeRunning()
{
    return g_ideRunning;
}

void SetIdeRunning(bool on)
{
    g_ideRunning = on;
}

QString debugLogFile()
{
    // Works the target out again, so a change to the environment variable shows at once.
    QString file;
    return logTarget(file) == LogTarget::File ? file : QString();
}

void dcWriteLog(const Variant& value) noexcept
{
    QString text;
    try {
        text = value.toString();
    } catch (...) {
    }
    DebugLog(text);
}

void DebugLog(const QString& text) noexcept
{
    try {
        QString file;
        const LogTarget target = logTarget(file);
        if (target == LogTarget::Off)
            return;
        if (target == LogTarget::Journal) {
            journalPrint(text, QStringLiteral("velmora"));
            return;
        }
        const QString line = QStringLiteral("%1, Process: %2, Message: %3\n")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                 .arg(qint64(gettid()))
                                 .arg(text);
        // Only the append is serialised; the line is already put together, so threads wait no
        // longer than one write takes.
        std::lock_guard lock(g_logMutex);
        appendLine(file, line.toUtf8());
    } catch (...) {
        // Logging never fails its caller.
    }
}

QString exceptionText(const QObject* sender, const QString& message)
{
    const auto* component = qobject_cast<const vcl::Component*>(sender);
    if (component && !component->name().isEmpty())
        return component->name() + QStringLiteral(" - ") + message;
    return message;
}

void InstallExceptionHandler(vcl::Application* app)
{
    if (!app)
        return;
    // Remembered so that DoneKXAppUnit can take the handler off the same object. A null argument
    // returns earlier and leaves the present handler in place.
    g_handlerApp = app;
    app->setExceptionHandler([](QObject* sender, const QString& message, const QString&) {
        const QString text = exceptionText(sender, message);
        // Logged first, so the text is recorded whatever becomes of the message box.
        DebugLog(text);
        MessageRequest box;
        box.text = text;
        box.type = MsgDlgType::mtError;
        box.buttons = mbOK;
        Prompter::current().message(box);
    });
}

void LoadKXSettings()
{
    Registry machine(HKEY_LOCAL_MACHINE);
    const bool productKey = machine.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Velmora"));
    // Without the product key each of these values is empty, and the fallbacks below apply to the
    // user name and the edition.
    SCompany = productKey ? machine.ReadString(QStringLiteral("RegisteredOrganization")) : QString();
    const QString owner = productKey ? machine.ReadString(QStringLiteral("RegisteredOwner")) : QString();
    SUserName = owner.isEmpty() ? accountOwner() : owner;
    SEdition = productKey ? machine.ReadString(QStringLiteral("Edition")) : QString();
    InstallPath = productKey ? machine.ReadString(QStringLiteral("InstallDir")) : QString();
    if (SEdition.isEmpty())
        SEdition = QStringLiteral("Version 4.0\r");
    BinPath = Paths::binPath();
    Registry user(HKEY_CURRENT_USER);
    g_registryDebugLog = user.OpenKeyReadOnly(QStringLiteral("Software\\Velmora"))
        && user.ReadString(QStringLiteral("DebugLog")).trimmed() == QLatin1String("1");
}

void InitKXAppUnit()
{
    if (g_unitStarted)
        return;
    // Set before the work, so a nested call from one of the steps below returns at once instead of
    // starting again.
    g_unitStarted = true;
    LoadKXSettings();
    StoreOptionsInFile = true;
    WriteLogEvent = dcWriteLog;
    PackageLoader();
    DebugLog(Paths::executableName() + QStringLiteral(" - Started."));
    // Does nothing while there is no application object; InitKXApp installs the handler again for
    // that case.
    InstallExceptionHandler(currentApplication());
}

void DoneKXAppUnit()
{
    if (!g_unitStarted)
        return;
    if (g_handlerApp)
        g_handlerApp->setExceptionHandler(nullptr);
    g_handlerApp = nullptr;
    DebugLog(Paths::executableName() + QStringLiteral(" - closed."));
    FreePackageLoader();
    // Lets a later InitKXAppUnit go through the whole start again.
    g_unitStarted = false;
}

void InitKXApp(const QString& fileName)
{
    InitKXAppUnit();
    InstallExceptionHandler(currentApplication());
    QDir::setCurrent(Paths::executableDir());
    const QFileInfo info(fileName);
    // Only the last suffix is replaced: "/apps/stock.v2.app" gives "/apps/stock.v2.ini".
    PackageLoader().ConfigFile = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".ini");
    // The configuration is loaded while the executable's folder is current; the move to the folder
    // of fileName comes only afterwards.
    PackageLoader().LoadConfig();
    QDir::setCurrent(info.absolutePath());
}

void CloseKXApp()
{
    DebugLog(QStringLiteral("UnregisterPackages - started"));
    // Exceptions end here as log lines, so closing goes on and the completed line is written in
    // either case.
    try {
        PackageLoader().UnregisterAll();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Error!!!! ") + QString::fromUtf8(e.what()));
    } catch (...) {
        DebugLog(QStringLiteral("Error!!!! Unknown error"));
    }
    DebugLog(QStringLiteral("UnregisterPackages - completed"));
}

} // namespace vmo::kx
