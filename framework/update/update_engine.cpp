/*
 * Finds installed application files, has a server protocol compare them with the update database,
 * and downloads and starts installers. A scan turns each kernel's shell association into a root
 * folder and fills FileList, which the protocol object then completes with the offered version,
 * URL and digest. Requests share one database connection whose failure or stop mark lasts until
 * CloseConnection, so a dead server is not tried again for each file. A download that passes its
 * digest check is remembered by path, and RunWizard starts nothing that lacks such an entry. Long
 * operations pump the Qt event loop, so callbacks may run in the middle of a call.
 */
#include "framework/update/update_engine.h"
#include "framework/update/ver_info_res.h"
#include "framework/update/wait_window.h"

#include "framework/shell/shell_association.h"
#include "platform/base/codepage.h"
#include "platform/base/named_mutex.h"
#include "platform/base/paths.h"
#include "platform/base/text_log.h"
#include "platform/storage/storage.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>

#include <sys/stat.h>

#include <algorithm>
#include <climits>

namespace vmo::kx {

UpdateProtocol::~UpdateProtocol() = default;

// The default needs nothing beyond the engine's own database connection; a protocol with a further
// handshake overrides it.
bool UpdateProtocol::connect(TVelmoraUpdater& engine)
{
    return engine.FbIsConnected();
}

// Doing nothing is a valid answer here, so a protocol without kernel reports need not override it.
// CheckKernel still scans and connects in that case.
void UpdateProtocol::reportKernelFile(TVelmoraUpdater&, const QString&, const QString&, const QString&) { }

namespace {

// The class library's Trim: every character up to the blank goes at both ends.
QString delphiTrim(const QString& s)
{
    // b and e bound a half-open range, and both loops stop where they meet, so a text of blanks
    // alone gives an empty string. NUL, tab and line ends count as blanks, while U+00A0 stays:
    // "\t2.1 \0" becomes "2.1".
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

bool isElf(const QString& fileName)
{
    // The four magic bytes decide, not the file name or its mode. A file that is shorter or cannot
    // be opened counts as not ELF, and SearchFileList then tries it as a storage file.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(4) == QByteArray("\x7f" "ELF", 4);
}

} // namespace

// Members are initialised in the order of their declaration, not of this list. m_log takes its
// name from m_logFile and readSettings needs m_iniFile, so both names must stay declared ahead of
// their users.
TVelmoraUpdater::TVelmoraUpdater(std::unique_ptr<UpdateProtocol> protocol, EnginePolicy policy, QString iniFile,
                                 QString logFile)
    : m_protocol(std::move(protocol))
    , m_policy(std::move(policy))
    , m_iniFile(iniFile.isEmpty() ? Paths::fileLikeExecutable(QStringLiteral(".ini"), Paths::Role::Config) : iniFile)
    , m_logFile(logFile.isEmpty() ? Paths::fileLikeExecutable(QStringLiteral(".log"), Paths::Role::Log) : logFile)
    , m_identity(MachineIdentity::current())
    , m_log(std::make_unique<TextLog>(m_logFile))
{
    readSettings();
}

TVelmoraUpdater::~TVelmoraUpdater()
{
    m_db.close();
}

void TVelmoraUpdater::readSettings()
{
    m_settings = UpdateSettings::read(m_iniFile);
}

void TVelmoraUpdater::SetLogFile(const QString& fileName)
{
    m_logFile = fileName;
    // The open log object has its own file name, so it must be told as well; m_logFile alone would
    // change just what LogFile() reports.
    m_log->setFileName(fileName);
}

void TVelmoraUpdater::SaveToLog(const QString& text)
{
    if (!(m_policy.alwaysLog || m_settings.saveLog))
        return;
    // One line per entry, also for the server's several-line messages.
    QString line = text;
    // The pair "\r\n" must go first. "a\r\nb" becomes "a; b"; replacing "\n" first would leave the
    // "\r" behind as an extra blank, "a ; b".
    line.replace(QLatin1String("\r\n"), QLatin1String("; ")).replace(u'\n', QLatin1String("; ")).replace(u'\r', u' ');
    m_log->write(line);
}

void TVelmoraUpdater::SetProgressBar(QProgressBar* bar)
{
    m_bar = bar;
}

void TVelmoraUpdater::progress(qint64 position, qint64 maximum)
{
    // m_bar is a QPointer, so it reads as null once the bar's window has deleted it. The maximum
    // is set before the value because QProgressBar ignores a value outside its range. A 3 GiB file
    // counts as 3145728 steps.
    if (m_bar) {
        // The bar counts in KiB so that files past 2 GiB fit its int range.
        m_bar->setMaximum(int(std::clamp<qint64>(maximum / 1024, 0, INT_MAX)));
        m_bar->setValue(int(std::clamp<qint64>(position / 1024, 0, INT_MAX)));
    }
    if (onProgress)
        onProgress(position, maximum);
    // Paint without letting the user click into the middle of a download.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TVelmoraUpdater::FbIsConnected()
{
    if (m_db.connected())
        return true;
    // Without this test a scan of twenty files would wait for the probe timeout twenty times when
    // the server is down. Both marks are cleared by CloseConnection.
    if (m_db.failed() || m_serverStopped)
        return false;
    // Read again before each attempt, so a changed ini file takes effect without a new engine.
    readSettings();
    QString error;
    if (!m_db.connect(m_settings, m_policy.probeTimeoutMs, error)) {
        if (!error.isEmpty())
            SaveToLog(QStringLiteral("Connetion \t") + error);
        return false;
    }
    return true;
}

void TVelmoraUpdater::CloseConnection()
{
    // Closing alone would not allow a new attempt: the recorded failure and the stop mark each
    // block FbIsConnected, so both are reset here.
    m_db.close();
    m_db.clearFailure();
    m_serverStopped = false;
}

void TVelmoraUpdater::dropConnection()
{
    // Unlike CloseConnection this leaves m_serverStopped as it is, so a server that asked for a
    // stop is not contacted again after a mere disconnect.
    m_db.close();
}

void TVelmoraUpdater::abortRequests()
{
    // The database call and the download are stopped by separate means, since a caller on another
    // thread cannot know which of them is running.
    m_db.abort();
    m_cancelDownload = true;
}

void TVelmoraUpdater::serverMessage(const QString& text, MsgDlgType type)
{
    // A handler replaces the dialog entirely. Without one, an error maps to kind 0 and other types
    // are shown as information.
    if (onServerMessage)
        onServerMessage(text, type);
    else
        Showmess(text, type == MsgDlgType::mtError ? 0 : 1);
}

void TVelmoraUpdater::ShowWait(const QString& text, int mode, int position)
{
    // A program with a plain QCoreApplication, or with none, cannot create widgets, so the call
    // does nothing there.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!m_waitWindow)
        m_waitWindow = std::make_unique<UpdateWaitWindow>();
    m_waitWindow->show(text, mode == 0, position);
    QCoreApplication::processEvents();
}

void TVelmoraUpdater::Showmess(const QString& text, int kind)
{
    // Hidden before the search below, which could otherwise pick the wait window as the visible
    // window to raise.
    if (m_waitWindow)
        m_waitWindow->hide();
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // When no window of the program is active, the first visible top-level window is raised
        // instead.
        QWidget* front = QApplication::activeWindow();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!front && top->isVisible())
                front = top;
        if (front) {
            front->raise();
            front->activateWindow();
        }
    }
    // Outside the QApplication test on purpose: a console program still gets the message through
    // its prompter.
    Prompter::current().MessageDlg(text, kind == 0 ? MsgDlgType::mtError : MsgDlgType::mtInformation, mbOK);
}

QString TVelmoraUpdater::GetRootDir(const QString& key)
{
    // The qualifier is required. The member of the same name hides the free function, so an
    // unqualified call would recurse without end.
    const QString root = kx::GetRootDir(key);
    SaveToLog(root.isEmpty() ? QStringLiteral("No shell command for ") + key : root);
    return root;
}

QString TVelmoraUpdater::GetKernelVersion(const QString& fileName)
{
    try {
        // A missing version section raises rtti::Error, which becomes an empty string here,
        // whereas GetExeAttributes answers "none".
        return TVerInfoRes(fileName).GetPreDefKeyString(TVerInfoType::viFileVersion);
    } catch (const rtti::Error&) {
        return QString();
    }
}

QString TVelmoraUpdater::GetExeAttributes(const QString& fileName, const QString& name)
{
    // A program without version information is listed as "none" instead of ending the scan:
    // one foreign file must not hide every update.
    try {
        const TVerInfoRes info(fileName);
        if (name.compare(QLatin1String("productname"), Qt::CaseInsensitive) == 0)
            return info.GetProductName();
        if (name.compare(QLatin1String("version"), Qt::CaseInsensitive) == 0)
            return info.GetProductVersion();
    } catch (const rtti::Error&) {
    }
    // Reached after an error and also for a name that is neither of the two above.
    return QStringLiteral("none");
}

QString TVelmoraUpdater::GetFileVariable(const QString& fileName, const QString& streamName)
{
    // The extension chooses how the stream is decoded: "vlte" as UTF-16, the listed ones as 8-bit
    // text. Other files answer "null" without being opened.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    static const QStringList eightBit { QStringLiteral("vlap"), QStringLiteral("vlapl"), QStringLiteral("vlpl"),
                                        QStringLiteral("zvap"), QStringLiteral("zvapl"), QStringLiteral("zvl") };
    const bool wide = ext == QLatin1String("vlte");
    if (!wide && !eightBit.contains(ext))
        return QStringLiteral("null");
    // Read-only under the shared lock: a loader opening the file at this moment still can.
    stg::StoragePtr root;
    HRESULT hr = stg::openRoot(fileName, stg::STGM_READ, root, std::chrono::milliseconds(500));
    stg::StreamPtr stream;
    if (hr == 0)
        hr = root->OpenStream(streamName, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, stream);
    QByteArray bytes;
    if (hr == 0)
        hr = stream->ReadAll(bytes);
    // The first failing step leaves its code in hr and the later steps are skipped, so one test
    // covers open, stream and read. The unsigned cast prints a failure as eight digits, such as
    // 80030002.
    if (hr != 0) {
        SaveToLog(QStringLiteral("%1: cannot read the stream %2 (0x%3)").arg(fileName, streamName).arg(uint32_t(hr), 8, 16, QLatin1Char('0')));
        return QStringLiteral("null");
    }
    if (wide) {
        // "none" means the stream was read but holds no usable text, in contrast to "null" for one
        // that could not be read. Two bytes are a single UTF-16 unit, which the mid(1) below would
        // drop anyway.
        if (bytes.size() < 3)
            return QStringLiteral("none");
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        // The first character is not part of the value, and at most 1000 after it are kept. This
        // text is not trimmed, unlike the 8-bit one.
        return text.mid(1, 1000);
    }
    // Sizes from 3 to 257 bytes are accepted, but at most 255 are decoded: of a 257-byte stream
    // the last two are ignored, and 258 bytes give "none".
    if (bytes.size() < 3 || bytes.size() > 257)
        return QStringLiteral("none");
    return delphiTrim(decode(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 255))));
}

void TVelmoraUpdater::SearchInDir(const QStringList& masks, const QString& folder, QStringList& list, bool recursive)
{
    QDir dir(folder);
    // Sorting by name keeps the result in the same order from run to run. Hidden entries are
    // included.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isDir()) {
            // A symlinked folder may loop or lead out of the installation.
            if (recursive && !e.isSymLink())
                SearchInDir(masks, e.filePath(), list, recursive);
            // Folders are never matched against the masks, so one called "old.so" does not enter
            // the list.
            continue;
        }
        if (QDir::match(masks, e.fileName()))
            list << e.filePath();
    }
}

bool TVelmoraUpdater::SearchFileList()
{
    FileList.clear();
    for (const QString& kernel : m_policy.kernels) {
        const QString root = GetRootDir(QStringLiteral("Applications\\%1.exe\\Shell\\Open\\Command").arg(kernel));
        // A kernel that is not installed, or whose folder is gone, is skipped and the scan goes on
        // with the next one.
        if (root.isEmpty() || !QFileInfo(root).isDir())
            continue;
        // The lower-case name is tried first and the policy's own spelling second: for "Velmora",
        // bin/velmora and then bin/Velmora.
        QString kernelFile = root + QStringLiteral("bin/") + kernel.toLower();
        if (!QFileInfo::exists(kernelFile))
            kernelFile = root + QStringLiteral("bin/") + kernel;
        // "0.0" stands for a missing kernel file; an existing one without version information
        // gives an empty string. The candidates are listed in both cases.
        QString kernelVersion = QFileInfo::exists(kernelFile) ? GetKernelVersion(kernelFile) : QStringLiteral("0.0");
        const QStringList candidates = m_policy.candidates ? m_policy.candidates(root) : QStringList();
        for (const QString& file : candidates) {
            if (!QFileInfo(file).isFile())
                continue;
            TFileItem item;
            // Taken before push_back, so the ID equals the item's index in FileList, which is what
            // FBGetVersion expects.
            item.ID = int(FileList.size());
            item.FileName = file;
            item.KernelName = kernel;
            item.KernelVersion = kernelVersion;
            if (isElf(file)) {
                item.AppName = GetExeAttributes(file, QStringLiteral("productname"));
                item.AppVersion = GetExeAttributes(file, QStringLiteral("version"));
            } else {
                item.AppName = GetFileVariable(file, QStringLiteral("ProductName"));
                item.AppVersion = GetFileVariable(file, QStringLiteral("Version"));
            }
            FileList.push_back(item);
        }
    }
    return !FileList.empty();
}

bool TVelmoraUpdater::FBGetVersion(int index)
{
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= FileList.size())
        return false;
    return m_protocol->getVersion(*this, FileList[size_t(index)]);
}

bool TVelmoraUpdater::SearchFileListandUpdates()
{
    SearchFileList();
    // With an empty list no connection is made. When the connection fails, FileList stays filled,
    // so the caller can still show what is installed.
    if (FileList.empty() || !m_protocol->connect(*this))
        return false;
    // Single answers are not looked at: true means the server was reached, and an item it did not
    // answer for may keep its Url fields empty.
    for (size_t i = 0; i < FileList.size(); ++i)
        FBGetVersion(int(i));
    return true;
}

bool TVelmoraUpdater::IsUpdatesExists()
{
    SearchFileListandUpdates();
    for (const TFileItem& item : FileList) {
        // Versions are compared as text for difference, not for order. The scan has just rebuilt
        // the items, so after a failed connection their UrlFile is empty and the answer is false.
        if (!item.UrlFile.isEmpty() && item.AppVersion != item.UrlVer)
            return true;
    }
    return false;
}

bool TVelmoraUpdater::FBRegComputer()
{
    if (!m_settings.registerComputer) {
        SaveToLog(QStringLiteral("Registration switched off (RegisterComputer=0)"));
        return false;
    }
    return m_protocol->registerComputer(*this);
}

void TVelmoraUpdater::CheckKernel()
{
    const QString root = GetRootDir(QStringLiteral("Applications\\Velmora.exe\\Shell\\Open\\Command"));
    if (root.isEmpty())
        return;
    QStringList files;
    // Programs in bin may have no extension, so everything is collected there and the base name
    // decides below; in lib the mask already limits the list to ".so".
    SearchInDir({ QStringLiteral("*") }, root + QStringLiteral("bin/"), files, true);
    SearchInDir({ QStringLiteral("*.so") }, root + QStringLiteral("lib/"), files, true);
    if (!m_protocol->connect(*this))
        return;
    for (const QString& file : files) {
        // "libvmo_core.so" becomes "libvmo_core" and then "vmo_core", which is in the list;
        // "velmora" from bin passes unchanged.
        QString base = QFileInfo(file).completeBaseName();
        if (base.startsWith(QLatin1String("lib")))
            base = base.mid(3);
        static const QStringList kernelFiles { QStringLiteral("velmora"), QStringLiteral("vmo_std"), QStringLiteral("vmo_core") };
        if (!kernelFiles.contains(base.toLower()))
            continue;
        m_protocol->reportKernelFile(*this, QFileInfo(file).fileName(), GetKernelVersion(file), MD5HashFile(file));
    }
    CloseConnection();
}

bool TVelmoraUpdater::DownloadFile(const QString& folder, TFileItem& item)
{
    // Cleared before any check, so a failed call cannot leave the path or error text of an earlier
    // one behind.
    item.Downloadfile.clear();
    m_lastDownloadError.clear();
    if (folder.isEmpty() || item.UrlFile.isEmpty() || !QDir().mkpath(folder)) {
        m_lastDownloadError = QStringLiteral("no file to download");
        return false;
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // The name comes from the server's URL. A refused name ends the call here, before a path is
    // built from it or a transfer starts.
    const QString name = updateFileName(item.UrlFile);
    if (name.isEmpty()) {
        m_lastDownloadError = QStringLiteral("the server's file name is not allowed: %1").arg(item.UrlFile);
        SaveToLog(m_lastDownloadError);
        return false;
    }
    const QString target = QDir(folder).absoluteFilePath(name);
    DownloadOptions options;
    options.caFile = m_settings.caFile;
    options.connectTimeout = std::chrono::milliseconds(m_settings.connectTimeoutMs);
    options.readTimeout = std::chrono::milliseconds(m_settings.readTimeoutMs);
    options.maxBytes = m_settings.maxDownloadBytes;
    options.lowSpeedBytesPerSecond = m_settings.lowSpeedBytesPerSecond;
    options.lowSpeedTime = std::chrono::milliseconds(m_settings.lowSpeedTimeMs);
    // Clears a cancel meant for an earlier transfer, which would otherwise end this one at its
    // first check.
    m_cancelDownload = false;
    // The flag is atomic because cancelDownload and abortRequests may set it from another thread.
    options.cancelled = [this] { return m_cancelDownload.load(); };
    options.progress = [this](qint64 p, qint64 m) { progress(p, m); };
    const DownloadResult r = downloadVerified(item.UrlFile, target, item.UrlMD5, options);
    if (!r.ok) {
        m_lastDownloadError = r.error;
        SaveToLog(QStringLiteral("%1\t%2").arg(item.UrlFile, r.error));
        return false;
    }
    item.Downloadfile = target;
    // Keyed by absolute path, as RunWizard looks it up. Downloading to the same target again
    // replaces the digest.
    m_verified[target] = r.digest;
    return true;
}

bool TVelmoraUpdater::RunWizard(const QString& fileName, bool wait)
{
    m_lastRunError.clear();
    // Sets the user's text and the log entry together and returns false, so each refusal below is
    // a single statement.
    const auto fail = [this, &fileName](const QString& why) {
        m_lastRunError = why;
        SaveToLog(QStringLiteral("%1\t%2").arg(fileName, why));
        return false;
    };
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const auto known = m_verified.find(path);
    // The list lives in memory, so a file left by an earlier run of the program is refused until
    // this engine has downloaded it again.
    if (known == m_verified.end())
        return fail(QStringLiteral("Not a verified download, not started"));
    // The stored digest's length selects the algorithm: 32 digits for MD5, 64 for SHA-256. A file
    // that has become unreadable gives an empty digest, which does not match and is refused too.
    if (fileDigestLike(path, known->second).compare(known->second, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("The file changed after its check, not started"));
    ::chmod(QFile::encodeName(path).constData(), 0700);
    if (!wait) {
        // A detached installer can outlive this program, for instance to replace its files. The
        // empty argument list passes the path as it is, without a shell to split it at blanks.
        if (!QProcess::startDetached(path, {}, QFileInfo(path).absolutePath()))
            return fail(QStringLiteral("Cannot start it"));
        return true;
    }
    QProcess process;
    process.setProgram(path);
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(10000))
        return fail(QStringLiteral("Cannot start it: ") + process.errorString());
    // The installer may take as long as the user needs; the window keeps painting.
    while (!process.waitForFinished(100)) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The exit code is not examined, so true does not tell whether the installer succeeded.
    return true;
}

bool TVelmoraUpdater::isRunnig(bool createIt)
{
    // Created on the first question and kept as a member, because a lock taken with createIt must
    // last as long as the engine; a local object would release it on return.
    if (!m_mutex)
        m_mutex = std::make_unique<NamedMutex>(m_policy.mutexName);
    return m_mutex->isRunnig(createIt);
}

} // namespace vmo::kx
