#pragma once
// The updater window (TUpdateForm): registers the computer, lists the installed
// applications that have a newer version, reminds the user from the notification area
// and, on request, downloads the ticked updates and runs each verified installer.

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QProgressBar;
class QToolButton;
class QLabel;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;

namespace vmo::kx {
class TVelmoraUpdater;
}

namespace vmo::updater {

// The product name the texts carry.
inline constexpr const char* ProductName = QT_TRANSLATE_NOOP("vmo::updater::TUpdateForm", "Велмора");

class TUpdateForm : public QWidget {
    Q_OBJECT
public:
    // The form owns the engine; downloads go to downloadFolder (created when missing).
    TUpdateForm(std::unique_ptr<kx::TVelmoraUpdater> engine, const QString& downloadFolder, QWidget* parent = nullptr);
    ~TUpdateForm() override;

    enum class StartResult { Running, AnotherInstance };
    // FormCreate: texts, the single-instance test and the command-line argument.
    StartResult FormCreate(const QString& argument);

    void FillList();
    void DownloadAndInstall();
    // The Cancel button: stops the download under way and the rows after it.
    void cancelDownloads();
    // SIGTERM and SIGINT: cancels what runs and ends the program.
    void stop();
    // Shows the reminder balloon when the list has rows.
    void showBalloon();
    void timerTick();
    void showFromTray();

    // Whether the desktop has a notification area; without one the window starts minimised
    // (never invisible and out of reach) and reminders go out as desktop notifications.
    static bool trayAvailable();
    static std::function<bool()> TrayAvailableHook;

    kx::TVelmoraUpdater& engine() { return *m_engine; }
    bool busy() const { return m_busy; }
    int balloonsShown() const { return m_balloons; }
    // True once the program should end (installed the last row, or "Закрити").
    bool finished() const { return m_finished; }
    // The program's exit status: 1 once an installer could not be started, else 0.
    int exitCode() const { return m_exitCode; }

    QTreeWidget* FileListView;
    QToolButton* BtnDownload; // glyph above the caption
    QToolButton* BtnCancel; // enabled while files are loaded
    QProgressBar* ProgressBar1;
    QLabel* StaticText1;
    QLabel* StaticText2;
    QSystemTrayIcon* TrayIcon1;
    QMenu* TrayMenu;
    QAction* Show1;
    QAction* Close1;
    QTimer* Timer1;

signals:
    void finishedRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void finish();
    std::unique_ptr<kx::TVelmoraUpdater> m_engine;
    QString m_downloadFolder;
    bool m_busy = false;
    bool m_finished = false;
    bool m_cancelled = false;
    int m_exitCode = 0;
    int m_balloons = 0;
};

} // namespace vmo::updater
