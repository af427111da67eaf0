/*
 * Runs an application's main window and ties it to the project it belongs to. Activation copies
 * the project's title and help file to the application object and makes this form the main form.
 * An accepted close tells the MDI children, passes the main-form role to a neighbouring open
 * application and then releases the project. Settings events and property stores run through
 * AfterCreateEvents and AfterDestroyEvents. An attached window list calls back into the form, so
 * its handlers have to be cleared before the form goes.
 */
#include "framework/run/main_form.h"

#include "framework/run/about_box.h"
#include "framework/run/form_vars.h"
#include "framework/project/kx_app.h"
#include "framework/run/kx_form.h"
#include "framework/project/projects.h"
#include "framework/run/window_list.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/property_store.h"
#include "platform/vcl/strings.h"

#include <QFileInfo>

namespace vmo::kx {

void SetMainForm(vcl::Form* form)
{
    if (vcl::Application* app = currentApplication())
        app->setMainForm(form);
}

// Tries the following position first, then the preceding one. With three projects, root at 2 fails
// 3 < 3 and yields the form at 1; a sole project at 0 fails both tests and yields null. An
// unlisted root (-1) yields the first project's form. A neighbour whose VCLObject is not a form
// gives null, and the search goes no further.
vcl::Form* NextMainForm(TProjectItem* root)
{
    const int i = Projects().indexOf(root);
    const auto formOf = [](int index) -> vcl::Form* {
        TRootItem* r = Projects().at(index);
        return r ? qobject_cast<vcl::Form*>(r->VCLObject.data()) : nullptr;
    };
    if (i + 1 < Projects().count())
        return formOf(i + 1);
    if (i - 1 >= 0)
        return formOf(i - 1);
    return nullptr;
}

QString applicationHelpFile(const TRootItem& root)
{
    if (root.HelpFile.isEmpty() || QFileInfo(root.HelpFile).isAbsolute())
        return root.HelpFile;
    // Folder and name are joined as they stand, with no separator added.
    const QString full = root.FilePath() + root.HelpFile;
    return QFileInfo::exists(full) ? full : root.HelpFile;
}

// No handler is bound while the constructor runs: the settings events come with the item's
// script (AfterCreateEvents).
TMainForm::TMainForm(QObject* owner) : vcl::Form(owner), m_variablist(new TVariablist(this))
{
    setFormStyle(vcl::fsMDIForm);
}

TMainForm::~TMainForm()
{
    prepareDestruction(); // after a plain delete, with the base parts only
    delete m_variablist;
    m_variablist = nullptr;
}

void TMainForm::AfterCreateEvents()
{
    if (designing())
        return;
    // Stores are restored before the events, so both handlers see the restored values and can
    // override them.
    vcl::guarded(this, [this] { vcl::PropertiesStore::restoreActiveStores(this); });
    OnRestoreSetting(this);
    OnLoadresource(this);
}

void TMainForm::AfterDestroyEvents()
{
    if (designing())
        return;
    // A handler that throws must not keep the property stores below from being written.
    try {
        OnStoreSetting(this);
    } catch (...) {
    }
    vcl::guarded(this, [this] { vcl::PropertiesStore::storeActiveStores(this); });
}

void TMainForm::beforeDestruction()
{
    AfterDestroyEvents();
    // Both handlers capture this form as a plain pointer, so a list that outlives the form must
    // not keep them. The pointer is null if the list went first.
    if (m_menuList) {
        m_menuList->OnClick.clear();
        m_menuList->OnGetData.clear();
    }
    vcl::Form::beforeDestruction();
}

void TMainForm::SetProject(TRootItem* root) { m_project = root; }

// An item that is not a TRootItem leaves the project null; activation and the release on closing
// then do nothing.
void TMainForm::setFormItem(TProjectItem* item) { m_project = qobject_cast<TRootItem*>(item); }

TProjectItem* TMainForm::formItem() const { return m_project.data(); }

// The form takes ownership: the old list is deleted and the new one becomes its child. Null or the
// current list is ignored, since deleting first would destroy the very list being set.
void TMainForm::SetVariablist(TVariablist* list)
{
    if (!list || list == m_variablist)
        return;
    delete m_variablist;
    list->setParent(this);
    m_variablist = list;
}

void TMainForm::SetMDIMenuList(TdxBarListItem* list)
{
    if (list) {
        list->Items()->clear();
        list->OnClick.clear();
        list->OnGetData.clear();
    }
    // The previous list stops calling this form. When the same list is set again, it is merely
    // cleared twice and bound anew below.
    if (m_menuList) {
        m_menuList->OnClick.clear();
        m_menuList->OnGetData.clear();
    }
    m_menuList = list;
    if (!list)
        return;
    list->OnGetData = [this](QObject*&) { windowListData(); };
    list->OnClick = [this](QObject*&) { windowListClick(); };
}

// Moves the list's selection to the entry whose object is the active MDI child, so the list marks
// the current window when it asks for its data.
void TMainForm::windowListData()
{
    try {
        if (m_menuList)
            m_menuList->SetItemIndex(m_menuList->Items()->indexOfObject(rtti::VarFromObject(activeMdiChild())));
    } catch (...) {
    }
}

void TMainForm::windowListClick()
{
    try {
        if (!m_menuList)
            return;
        const int i = m_menuList->ItemIndex();
        // Below zero no entry is selected, so there is no object to look up.
        if (i < 0)
            return;
        auto* form = qobject_cast<vcl::Form*>(rtti::VarToObject(m_menuList->Items()->object(i)));
        if (form && form != activeMdiChild())
            form->show();
    } catch (...) {
    }
}

void TMainForm::ActivateMainForm()
{
    // Without a project the form does not take the main-form role either.
    if (IdeRunning() || !m_project)
        return;
    if (vcl::Application* app = currentApplication()) {
        app->setTitle(m_project->Title);
        app->setHelpFile(applicationHelpFile(*m_project));
    }
    if (windowState() == vcl::wsMinimized)
        setWindowState(vcl::wsNormal);
    SetMainForm(this);
}

void TMainForm::ActivateNext()
{
    if (IdeRunning())
        return;
    vcl::Form* next = NextMainForm(m_project.data());
    if (!next)
        return;
    // The role moves before the window is restored and shown.
    SetMainForm(next);
    if (next->windowState() == vcl::wsMinimized)
        next->setWindowState(vcl::wsNormal);
    next->show();
}

void TMainForm::doActivate()
{
    ActivateMainForm();
    vcl::Form::doActivate();
}

void TMainForm::doClose(int& action)
{
    // Freeing is the starting choice; the base call receives it by reference and may change it,
    // and the code below goes by the result.
    action = vcl::caFree;
    vcl::Form::doClose(action);
    if (!designing() && action == vcl::caFree && m_menuList) {
        m_menuList->OnClick.clear();
        m_menuList->OnGetData.clear();
    }
    // Every MDI child hears that the application closes, last first, whatever the action.
    for (int i = mdiChildCount() - 1; i >= 0; --i)
        if (vcl::Form* child = mdiChild(i))
            vcl::SendMessage(child->handle(), SX_CLOSEAPPLICATION);
    // When the close was turned into something other than caFree, the project stays open and this
    // form keeps its role.
    if (IdeRunning() || action != vcl::caFree || !m_project)
        return;
    // The neighbour is found by this project's position in Projects, so the handover comes before
    // the release.
    ActivateNext();
    m_project->Release();
}

bool TMainForm::handleMessage(vcl::MessageEvent& message)
{
    switch (message.msg) {
    case SX_LOADRESOURCE:
        if (!designing()) {
            // This form's own font supplies the character set, for its components and for the
            // screen's shared fonts. OnLoadresource fires last, so its handler can still adjust
            // the result.
            const int charset = font()->charset();
            spreadCharset(this, charset);
            vcl::Screen* screen = vcl::Screen::instance();
            for (vcl::Font* f : { screen->iconFont(), screen->hintFont(), screen->menuFont() })
                if (f->charset() != charset)
                    f->setCharset(charset);
            OnLoadresource(this);
        }
        // Counts as handled at design time too, although nothing was reloaded.
        return true;
    case SX_REFRESHDATA:
        try {
            OnRefreshData(this);
        } catch (...) {
        }
        return true;
    default: return vcl::Form::handleMessage(message);
    }
}

void TMainForm::StdExitExecute(QObject* sender)
{
    Q_UNUSED(sender);
    // A main form that no application loaded has nothing to release.
    if (m_project)
        m_project->Release();
}

void TMainForm::StdAboutExecute(QObject* sender)
{
    Q_UNUSED(sender);
    ShowAppAbout(m_project.data());
}

// Takes the form's ordinary close, whereas StdExitExecute releases the project directly.
void TMainForm::CloseAppExecute(QObject* sender)
{
    Q_UNUSED(sender);
    close();
}

void registerMainFormClass()
{
    using rtti::ClassBinding;
    using vcl::eventSlot;
    // Publishes the form under TForm for scripts, with its events and action handlers. The default
    // for ShowMdiMaximized repeats the member's initial value, so the two change together.
    ClassBinding<TMainForm>(QStringLiteral("TMainForm"), QStringLiteral("TForm"))
        .factory()
        .property("MDIMenuList", &TMainForm::MDIMenuList, &TMainForm::SetMDIMenuList)
        .property("ShowMdiMaximized", [](TMainForm* f) { return f->ShowMdiMaximized; },
            [](TMainForm* f, bool on) { f->ShowMdiMaximized = on; })
        .defaultValue(Variant(false))
        .event("OnLoadresource", "TNotifyEvent", eventSlot(&TMainForm::OnLoadresource))
        .event("OnRestoreSetting", "TNotifyEvent", eventSlot(&TMainForm::OnRestoreSetting))
        .event("OnStoreSetting", "TNotifyEvent", eventSlot(&TMainForm::OnStoreSetting))
        .event("OnRefreshData", "TNotifyEvent", eventSlot(&TMainForm::OnRefreshData))
        .property("Variablist", &TMainForm::Variablist, &TMainForm::SetVariablist)
        .method("StdExitExecute", &TMainForm::StdExitExecute)
        .method("StdAboutExecute", &TMainForm::StdAboutExecute)
        .method("CloseAppExecute", &TMainForm::CloseAppExecute)
        .method("ActivateMainForm", &TMainForm::ActivateMainForm)
        .method("ActivateNext", &TMainForm::ActivateNext);
}

} // namespace vmo::kx
