#pragma once
// Forms and data modules.
//
// A form is a top-level window (or an MDI child inside the main form's MDI area) with the
// class library's protocols:
//  - ShowModal runs a local event loop until ModalResult becomes non-zero; a non-zero
//    ModalResult first asks CloseQuery and OnClose, and a refusal (CanClose false or the
//    action caNone) resets it to 0 and the loop goes on.
//  - Close asks CloseQuery (MDI children first for an MDI form), then OnClose with the
//    default action (caHide; caMinimize for an MDI child), and hides, minimises or frees
//    the form; closing the main form terminates the application.
//  - Release frees the form once the current event has been handled.

#include "platform/vcl/control.h"

#include <QPointer>

class QEventLoop;
class QMdiArea;
class QMdiSubWindow;

namespace vmo::vcl {

class MainMenu;

enum FormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum BorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum Position { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum WindowState { wsNormal, wsMinimized, wsMaximized };
enum CloseAction { caNone, caHide, caFree, caMinimize };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11 };

class Form : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Form(QObject* owner = nullptr);
    ~Form() override;

    QWidget* clientWidget() const override { return m_client; }
    void setBounds(int left, int top, int width, int height) override;

    QString text() const override;
    void setText(const QString& t) override;
    int formStyle() const { return m_formStyle; }
    virtual void setFormStyle(int style);
    int position() const { return m_position; }
    void setPosition(int p) { m_position = p; }
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int b);
    int windowState() const;
    void setWindowState(int s);
    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on) { m_keyPreview = on; }
    Control* activeControl() const { return m_activeControl.data(); }
    void setActiveControl(Control* c);
    MainMenu* menu() const { return m_menu.data(); }
    void setMenu(MainMenu* m);
    int modalResult() const { return m_modalResult; }
    void setModalResult(int r);
    bool isModal() const { return m_modalLoop != nullptr; }
    bool active() const { return m_active; }

    void setVisible(bool on) override;
    bool isShowing() const;
    void show();
    void hide();
    int showModal();
    void close();
    // Whether the form may close: the MDI children of an MDI form first, then OnCloseQuery.
    // Form classes add their own rules around it.
    virtual bool closeQuery();
    // Frees the form after the current event.
    void release();
    // OnCreate; the creator calls it once the stream is read (the project model calls the
    // handler it took over itself).
    void doCreate();

    // MDI.
    QMdiArea* mdiArea() const { return m_mdiArea; }
    int mdiChildCount() const;
    Form* mdiChild(int index) const;
    Form* activeMdiChild() const;
    void cascade();
    void tile();
    void next();
    void previous();

    // The form designer shows the form inside its own window: the form's widget becomes a
    // plain child of host (null makes it a window again); Left and Top keep the window
    // position meanwhile.
    void embedInDesigner(QWidget* host);
    bool embeddedInDesigner() const { return m_embedded; }

    // The idle pass over the form's action lists.
    void updateActions();
    bool handleMessage(MessageEvent& message) override;
    void loaded() override;

    Event<QObject*> OnCreate;
    Event<QObject*> OnDestroy;
    Event<QObject*> OnShow;
    Event<QObject*> OnHide;
    Event<QObject*> OnActivate;
    Event<QObject*> OnDeactivate;
    Event<QObject*, bool> OnCloseQuery; // (Sender; var CanClose)
    Event<QObject*, int> OnClose;       // (Sender; var Action: TCloseAction)
    Event<QObject*> OnPaint;

    // Called by the window and the MDI area.
    void activated(bool on);
    void widgetShown(bool on);
    void controlFocused(Control* c);

protected:
    // The close step: fires OnClose; forms override it to change the action afterwards.
    virtual void doClose(int& action);
    // The activation steps: fire OnActivate and OnDeactivate; forms extend them.
    virtual void doActivate() { OnActivate(this); }
    virtual void doDeactivate() { OnDeactivate(this); }
    // Fires OnDestroy once (outside design time).
    void doDestroy();
    // The close step: OnDestroy.
    void beforeDestruction() override;
    QRect alignRect() const override;
    bool isWindowControl() const override { return true; }
    void alignRemainder(const QRect& rect) override;
    void applyColor() override;

private:
    void closeModal();
    void applyWindowFlags();
    void applyPosition();
    void embedInMdi();
    QWidget* frame() const; // the sub-window of an MDI child, else the form's widget

    QWidget* m_client = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QPointer<QMdiSubWindow> m_subWindow;
    QPointer<MainMenu> m_menu;
    QPointer<Control> m_activeControl;
    QEventLoop* m_modalLoop = nullptr;
    int m_formStyle = fsNormal;
    int m_position = poDesigned;
    int m_borderStyle = bsSizeable;
    int m_windowState = wsNormal;
    int m_modalResult = mrNone;
    bool m_keyPreview = false;
    bool m_active = false;
    bool m_positioned = false;
    bool m_destroyFired = false;
    bool m_created = false;
};

class DataModule : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataModule(QObject* owner = nullptr);
    ~DataModule() override;
    void doCreate();

    Event<QObject*> OnCreate;
    Event<QObject*> OnDestroy;

protected:
    void doDestroy();
    // The close step: OnDestroy.
    void beforeDestruction() override;

private:
    bool m_destroyFired = false;
    bool m_created = false;
};

} // namespace vmo::vcl
