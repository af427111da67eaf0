#pragma once
// The application and screen objects. Application owns the forms made with createForm,
// knows the main form, runs the event loop until terminate(), updates actions when the loop
// goes idle and receives every exception that a handler lets out of the event loop.
// Qt's quit-on-last-window-closed is off: the loop ends when terminate() is called (closing
// the main form does it).

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"
#include "platform/vcl/form.h"
#include "platform/vcl/strings.h"

#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

class QEventLoop;

namespace vmo::vcl {

class DataModule;
class Form;

class Application : public Component {
    Q_OBJECT
public:
    // The process's application object, made on first use (a QApplication must exist).
    static Application* instance();
    // Frees the application object and everything it owns (tests, process end).
    static void shutdown();

    QString title() const { return m_title; }
    void setTitle(const QString& t);
    QString helpFile() const { return m_helpFile; }
    void setHelpFile(const QString& f) { m_helpFile = f; }
    QString exeName() const;
    Form* mainForm() const { return m_mainForm.data(); }
    void setMainForm(Form* f) { m_mainForm = f; }
    bool showMainForm() const { return m_showMainForm; }
    void setShowMainForm(bool on) { m_showMainForm = on; }

    // Creates a form of a registered class owned by the application; the first one becomes
    // the main form. Fires its OnCreate. Raises for an unknown class.
    Form* createForm(const QString& className);

    // Shows the main form and runs the loop until terminate(); returns at once without a
    // main form.
    void run();
    void terminate();
    bool terminated() const { return m_terminated; }
    // Clears the terminated state (a host that runs a second application).
    void resetTerminated() { m_terminated = false; }
    void processMessages();
    // Runs the idle pass now: action updates of visible forms and data modules.
    void idle();

    // Exceptions out of event handlers. The handler receives the sender and the message;
    // without one the message is written to the log stream.
    using ExceptionHandler = std::function<void(QObject* sender, const QString& message, const QString& className)>;
    void setExceptionHandler(ExceptionHandler h) { m_onException = std::move(h); }
    static void handleException(QObject* sender, std::exception_ptr e);
    // Describes an exception: message and class name ("Exception" for foreign ones).
    static void describe(std::exception_ptr e, QString& message, QString& className);

    // Loops that terminate() must end (modal loops register here).
    void pushLoop(QEventLoop* loop);
    void popLoop(QEventLoop* loop);

    Event<QObject*> OnIdle;

private:
    Application();
    ~Application() override;
    QString m_title;
    QString m_helpFile;
    QPointer<Form> m_mainForm;
    std::vector<QEventLoop*> m_loops;
    ExceptionHandler m_onException;
    bool m_terminated = false;
    bool m_showMainForm = true;
    bool m_inIdle = false;
};

class Screen : public Component {
    Q_OBJECT
public:
    static Screen* instance();
    // The screen object when it exists (null before first use and after shutdown).
    static Screen* current();

    int formCount() const;
    Form* form(int index) const; // raises on a bad index
    std::vector<Form*> forms() const;
    int dataModuleCount() const;
    DataModule* dataModule(int index) const;
    std::vector<DataModule*> dataModules() const;
    Form* activeForm() const { return m_activeForm.data(); }
    QStringList fonts() const;
    // The font names as a string list object (made once).
    Strings* fontList();
    // The fonts of icon titles, hints and menus (the main form spreads its character set to
    // them with message 1124).
    Font* iconFont() const { return m_iconFont; }
    Font* hintFont() const { return m_hintFont; }
    Font* menuFont() const { return m_menuFont; }
    int cursor() const { return m_cursor; }
    void setCursor(int c);
    int width() const;
    int height() const;
    // A form or data module by name, ignoring case (used modules of stream references).
    Component* findGlobalComponent(const QString& name) const;

    void addForm(Form* f);
    void removeForm(Form* f);
    void addDataModule(DataModule* d);
    void removeDataModule(DataModule* d);
    void setActiveForm(Form* f) { m_activeForm = f; }

private:
    Screen();
    std::vector<QPointer<Form>> m_forms;
    std::vector<QPointer<DataModule>> m_dataModules;
    QPointer<Form> m_activeForm;
    Strings* m_fontList = nullptr;
    Font* m_iconFont = nullptr;
    Font* m_hintFont = nullptr;
    Font* m_menuFont = nullptr;
    int m_cursor = 0;
};

} // namespace vmo::vcl
