/*
 * Holds two lazily created singletons: one creates forms and runs the main event loop, the other
 * tracks forms, data modules, cursor and fonts. run() spins its loop until terminate() sets a flag
 * and quits the registered loops. Just before the event dispatcher waits, idle() runs OnIdle and
 * then refreshes the actions of showing forms and of data modules. handleException() passes an
 * error to the installed handler and falls back to the log.
 */
#include "platform/vcl/application.h"

#include "platform/vcl/actions.h"
#include "platform/vcl/form.h"
#include "platform/vcl/help.h"

#include "platform/rtti/registry.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScreen>

#include <algorithm>

namespace vmo::vcl {

namespace {
Application* g_app = nullptr;
Screen* g_screen = nullptr;

template <class T>
void prune(std::vector<QPointer<T>>& list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<T>& p) { return p.isNull(); }), list.end());
}
} // namespace

// The constructor looks up QApplication and the event dispatcher once, so the first call must come
// after QApplication exists; otherwise there is no default title and no idle processing.
Application* Application::instance()
{
    if (!g_app)
        g_app = new Application();
    return g_app;
}

// The application owns the forms made by createForm(), so it goes first, while the screen that
// lists them still exists.
void Application::shutdown()
{
    delete HelpWindow::current();
    delete g_app;
    g_app = nullptr;
    delete g_screen;
    g_screen = nullptr;
}

Application::Application() : Component(nullptr)
{
    setObjectName(QStringLiteral("Application"));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The program ends through terminate(), not when its last window closes.
        app->setQuitOnLastWindowClosed(false);
        m_title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    }
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { idle(); });
}

Application::~Application()
{
    markDestroying();
    // Components are destroyed while g_app still points here, so a call to instance() from their
    // teardown does not create a second application.
    destroyComponents();
    if (g_app == this)
        g_app = nullptr;
}

void Application::setTitle(const QString& t)
{
    m_title = t;
    QGuiApplication::setApplicationDisplayName(t);
}

QString Application::exeName() const { return QCoreApplication::applicationFilePath(); }

Form* Application::createForm(const QString& className)
{
    const rtti::ClassInfo* cls = rtti::Registry::instance().findClass(className);
    if (!cls || !cls->factory)
        throw rtti::Error(QStringLiteral("Class %1 not found").arg(className), QStringLiteral("EClassNotFound"));
    rtti::CallArgs none;
    QObject* o = cls->factory(this, none);
    auto* f = qobject_cast<Form*>(o);
    if (!f) {
        delete o;
        throw rtti::Error(QStringLiteral("%1 is not a form class").arg(className));
    }
    // Set before doCreate(), so code run there already finds the main form.
    if (!m_mainForm)
        m_mainForm = f;
    f->doCreate();
    return f;
}

void Application::run()
{
    if (!m_mainForm)
        return;
    if (m_showMainForm)
        m_mainForm->show();
    QEventLoop loop;
    pushLoop(&loop);
    // exec() can return because something quit only this loop; without the flag set it is entered
    // again. If terminate() came earlier, it is not entered at all.
    while (!m_terminated)
        loop.exec();
    popLoop(&loop);
}

void Application::terminate()
{
    // The flag is needed besides quit(), which has no effect on a loop that is not running yet.
    m_terminated = true;
    for (QEventLoop* l : m_loops)
        l->quit();
}

void Application::processMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::pushLoop(QEventLoop* loop) { m_loops.push_back(loop); }

void Application::popLoop(QEventLoop* loop) { m_loops.erase(std::remove(m_loops.begin(), m_loops.end(), loop), m_loops.end()); }

void Application::idle()
{
    // A handler that runs a nested event loop can bring control back here; such inner calls are
    // dropped until the outer pass is done.
    if (m_inIdle)
        return;
    m_inIdle = true;
    guarded(this, [this] {
        OnIdle(this);
        for (Form* f : Screen::instance()->forms())
            if (f->isShowing())
                f->updateActions();
        // Action lists are looked for only among a module's direct components.
        for (DataModule* d : Screen::instance()->dataModules())
            for (Component* c : d->components())
                if (auto* l = qobject_cast<ActionList*>(c))
                    l->updateActions();
    });
    m_inIdle = false;
}

// Rethrows to recover the type. The class name stays Exception unless an rtti::Error carries its
// own.
void Application::describe(std::exception_ptr e, QString& message, QString& className)
{
    className = QStringLiteral("Exception");
    try {
        std::rethrow_exception(e);
    } catch (const rtti::Error& err) {
        message = err.message();
        if (!err.className().isEmpty())
            className = err.className();
    } catch (const std::exception& err) {
        message = QString::fromUtf8(err.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
}

void Application::handleException(QObject* sender, std::exception_ptr e)
{
    QString message, className;
    describe(e, message, className);
    // Reads g_app directly, since instance() would create an application just to report an error.
    Application* app = g_app;
    if (app && app->m_onException) {
        try {
            app->m_onException(sender, message, className);
            return;
        } catch (...) {
            // A failing handler must not take the process down; report below.
        }
    }
    qWarning("%s: %s", qPrintable(className), qPrintable(message));
}

Screen* Screen::instance()
{
    if (!g_screen) {
        g_screen = new Screen();
    }
    return g_screen;
}

Screen* Screen::current() { return g_screen; }

Screen::Screen() : Component(nullptr), m_iconFont(new Font(this)), m_hintFont(new Font(this)), m_menuFont(new Font(this))
{
    setObjectName(QStringLiteral("Screen"));
}

int Screen::formCount() const { return int(forms().size()); }

Form* Screen::form(int index) const
{
    const auto list = forms();
    if (index < 0 || index >= int(list.size()))
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return list[size_t(index)];
}

// Forms already being destroyed are left out, so form() and formCount() work on the remaining
// ones, in the order they were added.
std::vector<Form*> Screen::forms() const
{
    std::vector<Form*> out;
    for (const auto& f : m_forms)
        if (f && !f->destroying())
            out.push_back(f);
    return out;
}

int Screen::dataModuleCount() const { return int(dataModules().size()); }

DataModule* Screen::dataModule(int index) const
{
    const auto list = dataModules();
    if (index < 0 || index >= int(list.size()))
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return list[size_t(index)];
}

std::vector<DataModule*> Screen::dataModules() const
{
    std::vector<DataModule*> out;
    for (const auto& d : m_dataModules)
        if (d && !d->destroying())
            out.push_back(d);
    return out;
}

QStringList Screen::fonts() const { return QFontDatabase::families(); }

// Filled on the first call and kept: fonts installed later can show up in fonts() but not here.
Strings* Screen::fontList()
{
    if (!m_fontList) {
        m_fontList = new StringList(this);
        m_fontList->setStringList(fonts());
    }
    return m_fontList;
}

void Screen::setCursor(int c)
{
    if (c == m_cursor)
        return;
    // Qt stacks override cursors. Removing the previous one first keeps at most one from here on
    // the stack; 0 means none.
    if (m_cursor != 0)
        QGuiApplication::restoreOverrideCursor();
    m_cursor = c;
    if (c != 0)
        QGuiApplication::setOverrideCursor(QCursor(toCursorShape(c)));
}

int Screen::width() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int Screen::height() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

// Forms are searched first, so a form wins over a data module of the same name; case is ignored.
Component* Screen::findGlobalComponent(const QString& name) const
{
    for (Form* f : forms())
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    for (DataModule* d : dataModules())
        if (d->name().compare(name, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

void Screen::addForm(Form* f)
{
    prune(m_forms);
    m_forms.emplace_back(f);
}

void Screen::removeForm(Form* f)
{
    // Null entries go as well, so the list does not collect forms that died without being removed.
    m_forms.erase(std::remove_if(m_forms.begin(), m_forms.end(), [f](const QPointer<Form>& p) { return p.isNull() || p == f; }),
                  m_forms.end());
    if (m_activeForm == f)
        m_activeForm = nullptr;
}

void Screen::addDataModule(DataModule* d)
{
    prune(m_dataModules);
    m_dataModules.emplace_back(d);
}

void Screen::removeDataModule(DataModule* d)
{
    m_dataModules.erase(std::remove_if(m_dataModules.begin(), m_dataModules.end(),
                                       [d](const QPointer<DataModule>& p) { return p.isNull() || p == d; }),
                        m_dataModules.end());
}

} // namespace vmo::vcl
