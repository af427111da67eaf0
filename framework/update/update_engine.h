#pragma once
// The update engine (TVelmoraUpdater): finds the installed kernels through their shell
// association, lists the application files that belong to them with product names and
// versions, asks the supplier's update database which newer files exist, registers the
// computer, downloads files with a digest check and starts verified installers.
//
// One engine serves both server protocols: the vmo_Std one (every request through SP_SYS)
// and the updaters' one (SP_GETUPDATE and USERLOG_INS). The protocol is a strategy; what
// else differs (kernels, candidate files, log switch, mutex name) is the policy.
//
// Network and database failures never raise out of a request: they are logged and give
// false or empty values, so an unreachable server reports no updates.

#include "framework/update/machine_identity.h"
#include "framework/update/update_database.h"
#include "framework/update/update_download.h"
#include "framework/update/update_settings.h"
#include "platform/base/prompter.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QProgressBar;

namespace vmo {
class NamedMutex;
class TextLog;
}

namespace vmo::kx {

class UpdateWaitWindow;

struct TFileItem {
    int ID = 0;
    QString FileName;
    QString AppName;
    QString AppVersion;
    QString AppVersionDescription;
    QString KernelName;
    QString KernelVersion;
    QString UrlFile;
    QString UrlVer;
    QString UrlMD5;
    QString Downloadfile;
};

class TVelmoraUpdater;

// One server protocol.
class UpdateProtocol {
public:
    virtual ~UpdateProtocol();
    // Makes the connection the requests need; false when the server cannot be reached.
    virtual bool connect(TVelmoraUpdater& engine);
    // Asks for the available version of one item and fills its Url fields; false when the
    // server gave no answer.
    virtual bool getVersion(TVelmoraUpdater& engine, TFileItem& item) = 0;
    // Registers the computer; true only when the server took it.
    virtual bool registerComputer(TVelmoraUpdater& engine) = 0;
    // Reports one kernel file (name without folder, version, MD5); the answer is not used.
    virtual void reportKernelFile(TVelmoraUpdater& engine, const QString& name, const QString& version, const QString& md5);
};

struct EnginePolicy {
    // Kernels scanned in order, by the name of their shell key ("Velmora" →
    // "Applications\Velmora.exe\Shell\Open\Command").
    QStringList kernels { QStringLiteral("Velmora") };
    // The candidate files under one kernel's root (with a trailing "/"), full paths in order.
    std::function<QStringList(const QString& root)> candidates;
    QString mutexName = QStringLiteral("velmoraupdatermutex");
    bool alwaysLog = false;    // the updaters log always; vmo_Std only with savelog
    int probeTimeoutMs = 5000; // the reachability probe before connecting
};

class TVelmoraUpdater {
public:
    // iniFile and logFile empty: named like the executable (".ini", ".log").
    TVelmoraUpdater(std::unique_ptr<UpdateProtocol> protocol, EnginePolicy policy, QString iniFile = QString(),
                    QString logFile = QString());
    ~TVelmoraUpdater();
    TVelmoraUpdater(const TVelmoraUpdater&) = delete;
    TVelmoraUpdater& operator=(const TVelmoraUpdater&) = delete;

    std::vector<TFileItem> FileList;

    // Connects when needed (settings read again each time). After a failed connection or a
    // server that stopped answering, false without a new attempt until CloseConnection().
    bool FbIsConnected();
    bool IsConnected() { return FbIsConnected(); }
    // Closes the connection and ends the check: the next request may connect again.
    void CloseConnection();
    // Closes a connection the server dropped; the check goes on (a request may reconnect).
    void dropConnection();
    // From any thread: ends the database call under way and every later one of this check,
    // and cancels a download under way.
    void abortRequests();

    bool SearchFileList();
    bool SearchFileListandUpdates();
    bool FBGetVersion(int index);
    bool IsUpdatesExists();
    bool FBRegComputer();
    void CheckKernel();

    // Downloads the item's file into folder; on success Downloadfile names it.
    bool DownloadFile(const QString& folder, TFileItem& item);
    // From any thread: stops the download under way (it fails as cancelled, leaving nothing).
    void cancelDownload() { m_cancelDownload = true; }
    // Why the last download failed (for the user), empty after a success.
    const QString& lastDownloadError() const { return m_lastDownloadError; }
    // Starts a file this engine downloaded and verified (checked again right before the
    // start), without a shell or arguments; with wait, returns when it has ended while
    // the window keeps painting. False when the file is not such a file or cannot start.
    bool RunWizard(const QString& fileName, bool wait);
    // Why the last RunWizard did not start the file, empty after a start.
    const QString& lastRunError() const { return m_lastRunError; }

    // The single-instance test (a lock file, released when the engine goes).
    bool isRunnig(bool createIt);

    // The installation root a kernel's shell key names, with a trailing "/"; empty when none.
    QString GetRootDir(const QString& key);
    // The "FileVersion" string of an executable's version section; empty without one.
    static QString GetKernelVersion(const QString& fileName);
    // "productname" or "version" of an executable's version section; "none" without one.
    static QString GetExeAttributes(const QString& fileName, const QString& name);
    // A stream of an application file's root storage; "null" when it cannot be read.
    QString GetFileVariable(const QString& fileName, const QString& streamName);
    // Files under folder matching the masks; symlinked folders are not entered.
    static void SearchInDir(const QStringList& masks, const QString& folder, QStringList& list, bool recursive);

    // The update server's messages (an information, or an error that stops the program):
    // shown through the prompter unless the caller takes them (a check made away from the
    // window's thread shows them once it is back there).
    std::function<void(const QString& text, MsgDlgType type)> onServerMessage;
    void serverMessage(const QString& text, MsgDlgType type);
    // Set when the server told the program to stop (iostop 2); no request is made after it
    // until CloseConnection() ends the check.
    bool serverStopped() const { return m_serverStopped; }
    void setServerStopped() { m_serverStopped = true; }

    // The wait window (created once, on top, centred): text and position 0..10; mode 0 shows
    // it, 1 hides it; then pending window events run.
    void ShowWait(const QString& text, int mode, int position);
    // Hides the wait window, brings the program to the front and shows text with an OK
    // button: kind 0 as an error, 1 as information.
    void Showmess(const QString& text, int kind);

    void SaveToLog(const QString& text);
    const QString& LogFile() const { return m_logFile; }
    void SetLogFile(const QString& fileName);
    void SetProgressBar(QProgressBar* bar);
    // Progress of downloads for programs without a bar.
    std::function<void(qint64 position, qint64 maximum)> onProgress;

    const UpdateSettings& settings() const { return m_settings; }
    UpdateDatabase& database() { return m_db; }
    const MachineIdentity& identity() const { return m_identity; }
    void setIdentity(const MachineIdentity& identity) { m_identity = identity; }
    const EnginePolicy& policy() const { return m_policy; }
    const QString& iniFile() const { return m_iniFile; }

private:
    void readSettings();
    void progress(qint64 position, qint64 maximum);

    std::unique_ptr<UpdateProtocol> m_protocol;
    EnginePolicy m_policy;
    QString m_iniFile;
    QString m_logFile;
    UpdateSettings m_settings;
    UpdateDatabase m_db;
    MachineIdentity m_identity;
    std::unique_ptr<NamedMutex> m_mutex;
    std::unique_ptr<TextLog> m_log;
    QPointer<QProgressBar> m_bar;
    QString m_lastDownloadError;
    QString m_lastRunError;
    std::map<QString, QString> m_verified; // downloaded file → its digest
    bool m_serverStopped = false;
    std::atomic<bool> m_cancelDownload { false };
    std::unique_ptr<UpdateWaitWindow> m_waitWindow;
};

// The vmo_Std engine: the SP_SYS protocol, the kernel "Velmora" and its library files.
std::unique_ptr<TVelmoraUpdater> createStdUpdater(const QString& iniFile = QString(), const QString& logFile = QString());

} // namespace vmo::kx
