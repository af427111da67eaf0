/*
 * Takes a form through creation, showing, activation, closing and destruction, as a plain window,
 * an MDI child, a modal dialog or a guest in a designer. FormWidget and SubWindowFilter turn Qt's
 * window events into calls on the form and refuse Qt's own closing, so close() and the
 * OnCloseQuery and OnClose handlers decide the outcome. Handlers may free the form, hence the
 * QPointer checks after them. showModal() runs a nested event loop steered by the modal result.
 * DataModule has the same create and destroy events without a window.
 */
#include "platform/vcl/form.h"

#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/messages.h"

#include "platform/rtti/dispatch.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>

namespace vmo::vcl {

namespace {

// The top-level window of a form: hands close requests, activation and visibility to it.
class FormWidget : public QWidget {
public:
    explicit FormWidget(Form* form) : m_form(form) { setAttribute(Qt::WA_DeleteOnClose, false); }
    // The widget outlives the start of the form's destructor; once the pointer is null, late
    // events find no form to call.
    void detach() { m_form = nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // Ignoring the event keeps Qt from hiding the window itself; the form then hides,
        // minimises or releases as its handlers decide.
        e->ignore();
        if (Form* f = m_form)
            guarded(f, [f] { f->close(); });
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        // A form with an MDI area and MDI children are left out here. Children learn of activation
        // from the area's subWindowActivated signal instead.
        if (e->type() == QEvent::ActivationChange && m_form && !m_form->mdiArea() && m_form->formStyle() != fsMDIChild)
            m_form->activated(isActiveWindow());
    }
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        // Spontaneous events come from the window system, for example on minimising or restoring,
        // and must not raise OnShow or OnHide.
        if (m_form && !e->spontaneous())
            m_form->widgetShown(true);
    }
    void hideEvent(QHideEvent* e) override
    {
        QWidget::hideEvent(e);
        if (m_form && !e->spontaneous())
            m_form->widgetShown(false);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        layoutClient();
    }

public:
    void layoutClient()
    {
        if (!m_form)
            return;
        int top = 0;
        // The bar takes room only while it is parented to this widget. With a bar 22 pixels high,
        // a 320x240 form leaves a client area of 320x218 starting at y = 22.
        if (MainMenu* m = m_form->menu(); m && m->menuBar() && m->menuBar()->parentWidget() == this) {
            QMenuBar* bar = m->menuBar();
            const int h = bar->sizeHint().height();
            bar->setGeometry(0, 0, width(), h);
            top = h;
        }
        if (QWidget* c = m_form->clientWidget())
            c->setGeometry(0, top, width(), std::max(0, height() - top));
    }

private:
    Form* m_form;
};

// Close requests of an MDI child's sub-window go to the form.
class SubWindowFilter : public QObject {
public:
    explicit SubWindowFilter(Form* f) : QObject(f), m_form(f) { }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Close && m_form) {
            e->ignore();
            Form* f = m_form;
            guarded(f, [f] { f->close(); });
            // Returning true stops the event here, before the sub-window can act on the close
            // itself.
            return true;
        }
        return false;
    }

private:
    QPointer<Form> m_form;
};

} // namespace

// FormWidget just stores the pointer in its constructor, so passing a form still under
// construction does no harm.
Form::Form(QObject* owner) : Control(owner, new FormWidget(this))
{
    m_client = new QWidget(m_widget);
    watch(m_client);
    m_visible = false;
    m_color = clBtnFace;
    setParentFont(false);
    m_widget->resize(320, 240);
    // A hidden widget receives its resize event only when it is about to be shown, so the client
    // area is laid out by hand. The client has to exist by now.
    static_cast<FormWidget*>(m_widget.data())->layoutClient();
    if (Screen* s = Screen::instance())
        s->addForm(this);
}

Form::~Form()
{
    prepareDestruction(); // after a plain delete
    // showModal() may still be waiting on the stack; quitting its loop lets it return, and its
    // QPointer tells it that the form is gone.
    if (m_modalLoop)
        m_modalLoop->quit();
    // Done before any teardown, so events sent to the widget meanwhile cannot reach a
    // half-destroyed form.
    static_cast<FormWidget*>(m_widget.data())->detach();
    if (Screen* s = Screen::current())
        s->removeForm(this);
    // Children go first, while the form's widget still exists.
    destroyComponents();
    if (m_subWindow) {
        // The sub-window deletes the form's widget with it.
        QMdiSubWindow* w = m_subWindow;
        // Cleared first so that nothing reached during the delete finds a sub-window that is going
        // away.
        m_subWindow = nullptr;
        delete w;
    }
}

void Form::setBounds(int l, int t, int w, int h)
{
    Control::setBounds(l, t, w, h);
    // Needed for hidden forms, whose resize event is still pending at this point.
    static_cast<FormWidget*>(m_widget.data())->layoutClient();
}

// A host puts the form's widget inside it, and null takes it out again as a top-level window. A
// form that already sits in an MDI sub-window is left alone.
void Form::embedInDesigner(QWidget* host)
{
    if (!m_widget || m_subWindow)
        return;
    if (host) {
        // The position is saved on the first embedding only; moving from one host to another would
        // otherwise overwrite it with a position relative to the old host.
        if (!m_embedded)
            m_windowPos = m_widget->pos();
        m_embedded = true;
        const QSize size = m_widget->size();
        m_widget->setParent(host, Qt::Widget);
        m_widget->setGeometry(QRect(QPoint(0, 0), size));
        // setParent() hides the widget, so it has to be shown again.
        m_widget->show();
        return;
    }
    if (!m_embedded)
        return;
    m_embedded = false;
    const QSize size = m_widget->size();
    m_widget->hide();
    m_widget->setParent(nullptr, Qt::Window);
    m_widget->setGeometry(QRect(m_windowPos, size));
}

void Form::doDestroy()
{
    if (m_destroyFired || designing())
        return;
    // Set before the handler runs, so that a handler which leads back here does not fire the event
    // twice.
    m_destroyFired = true;
    guarded(this, [this] { OnDestroy(this); });
}

void Form::beforeDestruction()
{
    doDestroy();
    Control::beforeDestruction();
}

void Form::doCreate()
{
    if (m_created || designing())
        return;
    m_created = true;
    // Called directly, so an exception that leaves the handler goes on to whoever asked for the
    // creation.
    OnCreate(this);
}

QString Form::text() const { return m_text; }

void Form::setText(const QString& t)
{
    m_text = t;
    m_widget->setWindowTitle(t);
    if (m_subWindow)
        m_subWindow->setWindowTitle(t);
}

void Form::setFormStyle(int style)
{
    if (style < fsNormal || style > fsStayOnTop)
        throw rtti::Error(QStringLiteral("Invalid property value"));
    if (style == m_formStyle)
        return;
    if (m_formStyle == fsMDIForm && m_mdiArea && style != fsMDIForm) {
        delete m_mdiArea;
        m_mdiArea = nullptr;
    }
    m_formStyle = style;
    if (style == fsMDIForm && !m_mdiArea) {
        m_mdiArea = new QMdiArea(m_client);
        // Puts the area behind the other children of the client, so that aligned controls and
        // toolbars stay visible.
        m_mdiArea->lower();
        m_mdiArea->show();
        connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
            // Tells every MDI child whether it is the active one. When `w` is null no sub-window
            // is active and all of them are deactivated; activated() drops the calls that change
            // nothing.
            for (Form* f : Screen::instance()->forms())
                if (f->m_subWindow)
                    f->activated(f->m_subWindow == w);
        });
        // The new area gets its rectangle from alignRemainder() during this pass.
        realign();
    }
    if (!designing())
        applyWindowFlags();
}

void Form::setBorderStyle(int b)
{
    m_borderStyle = b;
    if (!designing())
        applyWindowFlags();
}

void Form::applyWindowFlags()
{
    if (m_formStyle == fsMDIChild || !m_widget)
        return;
    Qt::WindowFlags flags = Qt::Window;
    switch (m_borderStyle) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    // Assigned rather than added: Qt::Dialog and Qt::Tool already contain the Window bit.
    case bsDialog: flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    default: break;
    }
    if (m_formStyle == fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // setWindowFlags() hides a visible window, so equal flags are skipped and a shown window is
    // shown again below.
    if (m_widget->windowFlags() == flags)
        return;
    const bool shown = m_widget->isVisible();
    m_widget->setWindowFlags(flags);
    if (shown)
        m_widget->show();
}

// Reads the live state from the frame when it is visible or an MDI sub-window, since the user may
// have changed it. Otherwise the stored value counts.
int Form::windowState() const
{
    const QWidget* w = frame();
    if (!w)
        return m_windowState;
    if (w->isVisible() || m_subWindow) {
        if (w->windowState() & Qt::WindowMinimized)
            return wsMinimized;
        if (w->windowState() & Qt::WindowMaximized)
            return wsMaximized;
        return wsNormal;
    }
    return m_windowState;
}

void Form::setWindowState(int s)
{
    m_windowState = s;
    QWidget* w = frame();
    // A hidden form only remembers the state; show() applies it later.
    if (!w || !w->isVisible())
        return;
    if (s == wsMinimized)
        w->showMinimized();
    else if (s == wsMaximized)
        w->showMaximized();
    else
        w->showNormal();
}

// On a form that is not showing, the control is merely remembered and gets the focus in
// widgetShown().
void Form::setActiveControl(Control* c)
{
    m_activeControl = c;
    if (c && isShowing() && c->canFocus())
        c->setFocus();
}

void Form::controlFocused(Control* c) { m_activeControl = c; }

void Form::setMenu(MainMenu* m)
{
    if (m_menu == m)
        return;
    // Detaching the old bar leaves it with its menu; as a child of this widget it would be deleted
    // together with the form.
    if (m_menu && m_menu->menuBar())
        m_menu->menuBar()->setParent(nullptr);
    m_menu = m;
    if (m) {
        m->freeNotification(this);
        QMenuBar* bar = m->menuBar();
        bar->setParent(m_widget);
        // Reparenting hid the bar, so it needs an explicit show.
        bar->show();
    }
    static_cast<FormWidget*>(m_widget.data())->layoutClient();
}

void Form::setModalResult(int r)
{
    m_modalResult = r;
    // mrNone keeps a modal form open. Outside showModal() the value is just stored.
    if (r != mrNone && m_modalLoop)
        m_modalLoop->quit();
}

QWidget* Form::frame() const
{
    if (m_subWindow)
        return m_subWindow.data();
    return m_widget.data();
}

bool Form::isShowing() const
{
    const QWidget* w = frame();
    return w && w->isVisible();
}

// While loading, the wish is only recorded, so the form does not appear half built; loaded() shows
// it afterwards.
void Form::setVisible(bool on)
{
    if (loading() || designing()) {
        m_visible = on;
        return;
    }
    if (on)
        show();
    else
        hide();
}

void Form::applyPosition()
{
    // Runs for the first show only, so a form that was hidden and shown again stays where the user
    // left it.
    if (m_positioned)
        return;
    m_positioned = true;
    QWidget* w = m_widget;
    QRect area;
    switch (m_position) {
    case poScreenCenter:
    case poDesktopCenter:
        if (QScreen* s = QGuiApplication::primaryScreen())
            area = s->availableGeometry();
        break;
    case poMainFormCenter:
        if (Form* mf = Application::instance()->mainForm(); mf && mf != this)
            area = mf->frame()->frameGeometry();
        break;
    case poOwnerFormCenter:
        if (auto* of = qobject_cast<Form*>(owner()))
            area = of->frame()->frameGeometry();
        break;
    default: break;
    }
    // The area stays invalid without a screen, main form or owner form, and the window is then not
    // moved. For a 1920x1080 area the centre is (959, 539), which puts a 320x240 form at (799,
    // 419).
    if (area.isValid())
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

void Form::embedInMdi()
{
    // A child keeps its sub-window when hidden, so showing it again reuses the same one.
    if (m_subWindow)
        return;
    Form* parent = Application::instance()->mainForm();
    if (!parent || !parent->m_mdiArea)
        throw rtti::Error(QStringLiteral("Cannot create form. No MDI forms are currently active"), QStringLiteral("EInvalidOperation"));
    // Read before addSubWindow(), which reparents the widget and may resize it.
    const QSize size = m_widget->size();
    m_subWindow = parent->m_mdiArea->addSubWindow(m_widget);
    // addSubWindow() creates the sub-window with delete-on-close set, which would take the form's
    // widget with it.
    m_subWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    m_subWindow->installEventFilter(new SubWindowFilter(this));
    m_subWindow->setWindowTitle(m_text);
    m_subWindow->resize(m_subWindow->sizeHint().expandedTo(size));
}

void Form::show()
{
    if (m_formStyle == fsMDIChild && !designing()) {
        embedInMdi();
        m_visible = true;
        m_widget->show();
        m_subWindow->show();
        if (m_windowState == wsMaximized)
            m_subWindow->showMaximized();
        m_subWindow->mdiArea()->setActiveSubWindow(m_subWindow);
        return;
    }
    // Flags go first because changing them can hide the window, and the position is set before
    // showing so that the window does not jump.
    applyWindowFlags();
    applyPosition();
    m_visible = true;
    if (m_windowState == wsMaximized)
        m_widget->showMaximized();
    else if (m_windowState == wsMinimized)
        m_widget->showMinimized();
    else
        m_widget->show();
    m_widget->raise();
    m_widget->activateWindow();
}

void Form::hide()
{
    m_visible = false;
    if (QWidget* w = frame())
        w->hide();
}

void Form::widgetShown(bool on)
{
    if (designing())
        return;
    if (on) {
        // Focus is set before OnShow, so a handler that moves it has the last word.
        if (m_activeControl && m_activeControl->canFocus())
            m_activeControl->widget()->setFocus(Qt::OtherFocusReason);
        OnShow(this);
    } else {
        OnHide(this);
    }
}

void Form::activated(bool on)
{
    // Qt can report the same state more than once; comparing with m_active gives one event per
    // real change.
    if (on == m_active || designing())
        return;
    m_active = on;
    if (on) {
        Screen::instance()->setActiveForm(this);
        doActivate();
    } else {
        doDeactivate();
    }
}

// Shows the form and returns its modal result. Each pass waits for a result and then asks
// closeModal(), which can reset it to mrNone and so send the form back to waiting. If the form is
// freed meanwhile, the answer is mrCancel.
int Form::showModal()
{
    if (isShowing() || m_modalLoop || !isEnabled())
        throw rtti::Error(QStringLiteral("Cannot make a visible window modal"), QStringLiteral("EInvalidOperation"));
    if (m_formStyle == fsMDIChild)
        throw rtti::Error(QStringLiteral("Cannot make an MDI child window modal"), QStringLiteral("EInvalidOperation"));
    Application* app = Application::instance();
    QPointer<Form> self(this);
    QEventLoop loop;
    m_modalLoop = &loop;
    app->pushLoop(&loop);
    // Cleared before show(), because an OnShow handler may already set a result that has to count.
    m_modalResult = mrNone;
    m_widget->setWindowModality(Qt::ApplicationModal);
    int result = mrCancel;
    try {
        show();
        for (;;) {
            // quit() has no effect on a loop that is not running yet, so with a result set during
            // show(), entering exec() would wait for a second one.
            if (self && m_modalResult == mrNone && !app->terminated())
                loop.exec();
            if (!self)
                break;
            // When the application is ending, the form closes without asking its handlers.
            if (app->terminated())
                m_modalResult = mrCancel;
            else if (m_modalResult != mrNone)
                closeModal();
            if (!self || m_modalResult != mrNone)
                break;
        }
    } catch (...) {
        // The loop lives on this stack frame, so it must be popped on each way out, whether or not
        // the form still exists.
        app->popLoop(&loop);
        if (self) {
            m_modalLoop = nullptr;
            m_widget->setWindowModality(Qt::NonModal);
            hide();
        }
        throw;
    }
    app->popLoop(&loop);
    if (self) {
        result = m_modalResult;
        m_modalLoop = nullptr;
        hide();
        m_widget->setWindowModality(Qt::NonModal);
    }
    return result;
}

// Decides whether a modal result stands. A refusal in OnCloseQuery or caNone from OnClose resets
// it to mrNone, which keeps the dialog open. With caHide nothing is done here, as showModal()
// hides the form itself.
void Form::closeModal()
{
    try {
        int action = caNone;
        if (closeQuery()) {
            action = caHide;
            doClose(action);
        }
        if (action == caNone)
            m_modalResult = mrNone;
        else if (action == caFree)
            release();
    } catch (...) {
        // An exception from a handler counts as a refusal: it is reported and the form stays open.
        m_modalResult = mrNone;
        Application::handleException(this, std::current_exception());
    }
}

bool Form::closeQuery()
{
    // MDI children are asked first, and the first refusal ends the search before this form's own
    // handler is called.
    if (m_formStyle == fsMDIForm)
        for (int i = 0; i < mdiChildCount(); ++i)
            if (!mdiChild(i)->closeQuery())
                return false;
    bool canClose = true;
    OnCloseQuery(this, canClose);
    return canClose;
}

void Form::doClose(int& action) { OnClose(this, action); }

void Form::close()
{
    // Only sets the result here; showModal() then puts the questions through closeModal(), so they
    // are not asked twice.
    if (m_modalLoop) {
        setModalResult(mrCancel);
        return;
    }
    if (!closeQuery())
        return;
    // OnClose receives this default and may change it. An MDI child left at its default is
    // minimised, another form hidden.
    int action = m_formStyle == fsMDIChild ? caMinimize : caHide;
    QPointer<Form> self(this);
    doClose(action);
    if (!self || action == caNone)
        return;
    // For the main form any action but caNone ends the application.
    if (Application::instance()->mainForm() == this)
        Application::instance()->terminate();
    else if (action == caHide)
        hide();
    else if (action == caMinimize)
        setWindowState(wsMinimized);
    else
        release();
}

// Deletion waits for the event loop, so handlers of this form that are still on the stack can
// finish.
void Form::release()
{
    hide();
    deleteLater();
}

int Form::mdiChildCount() const { return m_mdiArea ? int(m_mdiArea->subWindowList().size()) : 0; }

Form* Form::mdiChild(int index) const
{
    if (!m_mdiArea || index < 0 || index >= mdiChildCount())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    QMdiSubWindow* w = m_mdiArea->subWindowList().at(index);
    // The area knows only Qt windows, so the form is found by comparing sub-windows across the
    // screen's forms.
    for (Form* f : Screen::instance()->forms())
        if (f->m_subWindow == w)
            return f;
    return nullptr;
}

Form* Form::activeMdiChild() const
{
    if (!m_mdiArea || !m_mdiArea->activeSubWindow())
        return nullptr;
    for (Form* f : Screen::instance()->forms())
        if (f->m_subWindow == m_mdiArea->activeSubWindow())
            return f;
    return nullptr;
}

void Form::cascade()
{
    if (m_mdiArea)
        m_mdiArea->cascadeSubWindows();
}

void Form::tile()
{
    if (m_mdiArea)
        m_mdiArea->tileSubWindows();
}

void Form::next()
{
    if (m_mdiArea)
        m_mdiArea->activateNextSubWindow();
}

void Form::previous()
{
    if (m_mdiArea)
        m_mdiArea->activatePreviousSubWindow();
}

void Form::updateActions()
{
    // Reaches only action lists among the form's own components, not those of forms or modules
    // elsewhere.
    for (Component* c : components())
        if (auto* l = qobject_cast<ActionList*>(c))
            l->updateActions();
}

bool Form::handleMessage(MessageEvent& message)
{
    if (message.msg == WM_CLOSE) {
        // Sends the message down the same path as the window's close button, so the close handlers
        // run as usual.
        close();
        return true;
    }
    return Control::handleMessage(message);
}

void Form::loaded()
{
    Control::loaded();
    if (m_visible && !designing())
        show();
}

// The client widget starts below the menu bar, so aligned controls never slide under it.
QRect Form::alignRect() const { return m_client->rect(); }

void Form::alignRemainder(const QRect& rect)
{
    if (m_mdiArea)
        m_mdiArea->setGeometry(rect);
}

void Form::applyColor()
{
    Control::applyColor();
    // With no fill of its own the client lets the form's background colour show through.
    m_client->setAutoFillBackground(false);
}

DataModule::DataModule(QObject* owner) : Component(owner)
{
    if (Screen* s = Screen::instance())
        s->addDataModule(this);
}

DataModule::~DataModule()
{
    prepareDestruction(); // after a plain delete
    if (Screen* s = Screen::current())
        s->removeDataModule(this);
}

void DataModule::doCreate()
{
    if (m_created || designing())
        return;
    m_created = true;
    OnCreate(this);
}

void DataModule::beforeDestruction()
{
    // OnDestroy fires before the base class starts its own part, and at most once thanks to the
    // flag in doDestroy().
    doDestroy();
    Component::beforeDestruction();
}

void DataModule::doDestroy()
{
    if (m_destroyFired || designing())
        return;
    m_destroyFired = true;
    guarded(this, [this] { OnDestroy(this); });
}

} // namespace vmo::vcl
