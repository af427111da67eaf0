#pragma once
// The launcher (Uzuvel4): the list of known applications the loader shows when it is
// started without a usable application file. The list lives in "VelmoraAppList.txt", an INI
// file with the section [Projects]: Count, then Name<i>, File<i> and Desc<i>. It is kept per
// user ($XDG_CONFIG_HOME/velmora/), seeded from a copy beside the loader or in the
// machine's configuration folder; it is read when the launcher opens and written whenever
// it closes. A file entry may also be the word "install" or "uninstall".
//
// At every opening the launcher asks the update engine whether updates exist (the updates
// button turns red when they do); the button registers the computer and starts the updater
// program "zvl4updater" beside the loader when there are updates.

#include "framework/shell/launcher_update_check.h"
#include "platform/base/interface_language.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vmo::kx {

struct LauncherEntry {
    QString name;
    QString file;
    QString desc;
    friend bool operator==(const LauncherEntry&, const LauncherEntry&) = default;
};

// The user's list file (seeded on first use).
QString launcherListFile();
// Missing keys read as "Name", "File", "Desc"; a missing file is an empty list.
std::vector<LauncherEntry> readLauncherList(const QString& fileName);
// Erases [Projects] and writes Count and the entries; false (and a log line) when the file
// cannot be written.
bool writeLauncherList(const QString& fileName, const std::vector<LauncherEntry>& entries);

// The user's language as the launcher chooses its texts: "ru", "uk", "hu" when the user's
// language is Russian, Ukrainian or Hungarian (the Hungarian catalogue gives the entry
// dialog its English texts), else "en".
QString launcherLanguage();
// Tests fix the language; an empty text follows the system again.
void setLauncherLanguage(const QString& language);
// The translation catalogues of the loader: its own ("velmora": the launcher) and the
// framework's ("vmo_Std").
QList<TranslationCatalogue> loaderCatalogues();
// Makes launcherLanguage() the program's interface language (the loader does at its start).
void useLauncherLanguage();

// The entry dialog.
class TfrmProjectsFile : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProjectsFile(QWidget* parent = nullptr);
    LauncherEntry entry() const;
    void setEntry(const LauncherEntry& e);
    // OK: refused with a message while the name or the file is blank.
    void accept() override;
    void browse();

    QLineEdit* Name1;
    QLineEdit* File1;
    QPlainTextEdit* Desc1;
    QPushButton* cxButton1; // OK
    QPushButton* cxButton2; // cancel
};

// The list dialog.
class TfrmProjectsList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProjectsList(const QString& listFile, QWidget* parent = nullptr);

    // Edits an entry (the entry dialog by default); true when confirmed.
    std::function<bool(LauncherEntry& entry)> editEntry;

    std::vector<LauncherEntry> entries() const;
    // The file text of the focused row; empty when none.
    QString focusedFile() const;

    // The buttons.
    void start();
    void add();
    void edit();
    void remove();
    void configure();
    void rowActivated(QTreeWidgetItem* item);
    void updates();

    void done(int result) override;

    // Whether the check at opening has ended (tests wait for it, letting events run).
    bool waitForUpdateCheck(int ms);
    // True when the update server told the program to stop; the list has closed then.
    bool serverStopped() const { return m_serverStopped; }

    QLabel* Label1;
    QLabel* cxLabel1;
    QTreeWidget* DCDrawListView1;
    QPushButton* cxButton1; // start
    QPushButton* cxButton2; // cancel
    QPushButton* cxButton3; // add
    QPushButton* cxButton4; // edit
    QPushButton* cxButton5; // delete
    QPushButton* cxButton6; // configure
    QPushButton* cxButton7; // updates

private:
    void appendRow(const LauncherEntry& e);
    static LauncherEntry rowEntry(const QTreeWidgetItem* row);
    static void setRow(QTreeWidgetItem* row, const LauncherEntry& e);
    bool startable(const QString& file) const;
    void updateCheckDone(const LauncherUpdateCheck::Result& result);
    void stopByServer();
    QString m_listFile;
    std::unique_ptr<LauncherUpdateCheck> m_check;
    bool m_serverStopped = false;
};

// Shows the launcher modally; the focused row's file text when it ends with OK, else "".
// A host or test may replace what it does.
QString GetFile();
extern std::function<QString()> GetFileHook;

// The update check at opening runs the engine's IsUpdatesExists on a thread of its own
// (launcher_update_check.h); a test may answer in its place.
extern std::function<bool()> UpdatesExistHook;

// Raised out of GetFile when the update server told the program to stop (iostop 2) and its
// message has been shown: the program ends with exit code 1.
class UpdateServerStop : public std::runtime_error {
public:
    UpdateServerStop()
        : std::runtime_error("stopped by the update server")
    {
    }
    static constexpr int ExitCode = 1;
};

// The updates button's work: registers the computer and, when updates exist, starts the
// updater program beside the loader. Started only when the program really started;
// NotStarted has shown the user why; ServerStop: the server told the program to stop and
// its message has been shown.
enum class UpdateStart { Started, NoUpdates, NotStarted, ServerStop };
UpdateStart startUpdates(QWidget* parent);
extern std::function<UpdateStart(QWidget* parent)> GetUpdatesHook;
// True when the updater was started.
bool GetUpdates(QWidget* parent = nullptr);
// The updater program: "zvl4updater" in the loader's folder.
QString updaterProgram();

} // namespace vmo::kx
