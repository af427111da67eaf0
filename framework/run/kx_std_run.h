#pragma once
// The loader's whole run (KXStdRun): the association words, the launcher when no usable
// application file is given, opening and running the application, the message loop (or the
// tray loop of a library), and the orderly shut-down: every open application closed, then
// the run-time packages unloaded, also when running raised.

#include <QObject>
#include <QPointer>
#include <QString>

#include <thread>

class QMenu;
class QSystemTrayIcon;

namespace vmo::kx {

// "Стандартная исполнительная система": the application title while no application has
// set its own.
QString AppName();

// Unit start of the running side (idempotent): the base forms, the main form, the about
// box and the script interface of the project model are registered, then the item kinds.
void InitKXRun();
// Unit end: closes every open application, ends the units above the framework (last started
// first), and frees the debug object and the item manager.
void DoneKXRun();

// The class tables of the controls and the data components need no application object: made
// first thing in main, EarlyClassTables fills them on a thread of its own while the
// application object is being made (the platform plug-in, the screen), which leaves the
// processor free. wait() before anything else reads or fills the tables (InitKXAppUnit);
// InitKXRun then finds them filled. The destructor waits too.
class EarlyClassTables {
public:
    EarlyClassTables();
    ~EarlyClassTables();
    EarlyClassTables(const EarlyClassTables&) = delete;
    EarlyClassTables& operator=(const EarlyClassTables&) = delete;

    void wait();

private:
    std::thread m_thread;
};

// The loader's run with its first command-line argument. "install" and "uninstall" need
// only a core application object; everything else a widget application. Returns the exit
// code. Exceptions from opening the application pass to the caller after the shut-down.
int RunProject(const QString& arg);

// Seconds after which RunProject closes the main form as a user would (0: never);
// VELMORA_DEMO_SECONDS sets it for offscreen demonstrations. With VELMORA_QUIT_WHEN_SHOWN
// set, RunProject writes "velmora: main form shown" to standard error as soon as the loop
// runs with the main form up, and closes it (a start-up check, and what bench/startup times).
int runSeconds();

// The tray icon of an application run in tray mode: the application's icon and a menu
// "Закрыть приложение " (terminates the application) and "Показать главное окно" (shows
// the main form when there is one).
class TVmoTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TVmoTrayIcon(QObject* owner = nullptr);
    ~TVmoTrayIcon() override;

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* popupMenu() const { return m_menu; }
    void setActive(bool on);
    // The menu's handler: position 0 terminates, position 1 shows the main form.
    void MyPopupHandler(int position);

private:
    QSystemTrayIcon* m_icon;
    QMenu* m_menu;
};

} // namespace vmo::kx
