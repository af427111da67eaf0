#include "framework/run/kx_form.h"

#include "framework/run/form_vars.h"
#include "framework/project/project_item.h"
#include "framework/run/window_list.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bars.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/property_store.h"
#include "platform/vcl/strings.h"
#include "platform/vcl/ui_language.h"

#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

namespace vmo::kx {

namespace {

const char* const WindowFormProperty = "vmoWindowForm";

const char* const FontProperties[] = { "Font", "GroupFont", "HeaderFont", "BandFont", "PreviewFont", "ItemFont" };

void setFontCharset(QObject* object, const QString& property, int charset)
{
    try {
        rtti::Registry& r = rtti::Registry::instance();
        const rtti::ClassMember m = r.findMember(r.chain(object->metaObject()), property);
        if (m.kind != rtti::MemberKind::Property)
            return;
        const auto* p = static_cast<const rtti::PropertyInfo*>(m.info);
        if (!p->published || !p->get || p->type.kind != rtti::TypeKind::Object)
            return;
        // As the class library's font, an unchanged value changes nothing.
        if (auto* font = qobject_cast<vcl::Font*>(rtti::VarToObject(p->get(object))); font && font->charset() != charset)
            font->setCharset(charset);
    } catch (...) {
        // A lookup that fails counts as a component without that font.
    }
}

void walkCharset(vcl::Component* c, const QString& property, int charset)
{
    setFontCharset(c, property, charset);
    const std::vector<vcl::Component*> owned = c->components();
    for (vcl::Component* child : owned)
        walkCharset(child, property, charset);
}

// The entry of a form in a string list (its object), -1 when none.
int entryOf(vcl::Strings* list, QObject* form)
{
    return list && form ? list->indexOfObject(rtti::VarFromObject(form)) : -1;
}

template <class F>
void swallow(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

} // namespace

vcl::Form* applicationMainForm()
{
    vcl::Application* app = currentApplication();
    return app ? app->mainForm() : nullptr;
}

void spreadCharset(vcl::Component* start, int charset)
{
    for (const char* name : FontProperties) {
        const QString property = QString::fromLatin1(name);
        if (start) {
            walkCharset(start, property, charset);
        } else if (vcl::Application* app = currentApplication()) {
            const std::vector<vcl::Component*> owned = app->components();
            for (vcl::Component* c : owned)
                walkCharset(c, property, charset);
        }
    }
}

// ---- TMDIParams ----

TMDIParams::TMDIParams(TKXForm* form) : vcl::Persistent(form), m_form(form) { }

TMDIParams::~TMDIParams() = default;

bool TMDIParams::designing() const { return m_form && m_form->designing(); }

bool TMDIParams::isMdiChild() const { return m_form && m_form->formStyle() == vcl::fsMDIChild; }

int TMDIParams::tabIndex() const { return m_tabControl ? entryOf(m_tabControl->tabs(), m_form) : -1; }

void TMDIParams::SetMDIWindowsBarIndex(int index)
{
    m_barIndex = index;
    if (designing() || !m_form)
        return;
    vcl::Form* main = applicationMainForm();
    if (!main || index < 0)
        return;
    int n = 0;
    for (vcl::Component* c : main->components())
        if (auto* bar = qobject_cast<vcl::ToolBar*>(c)) {
            if (n == index)
                m_windowBar = bar;
            ++n;
        }
    if (m_windowBar && !m_windowButton)
        createWindowButton();
}

void TMDIParams::createWindowButton()
{
    vcl::Application* app = currentApplication();
    if (!app || !m_windowBar)
        return;
    auto* b = new vcl::ToolButton(app);
    b->setStyle(vcl::tbsCheck);
    b->setGrouped(true);
    b->setAllowAllUp(false);
    b->setText(m_buttonCaption);
    b->setProperty(WindowFormProperty, QVariant::fromValue<QObject*>(m_form.data()));
    b->OnClick = [](QObject*& sender) { windowButtonClick(qobject_cast<vcl::ToolButton*>(sender)); };
    b->setParentControl(m_windowBar);
    b->setDown(true);
    m_windowButton = b;
    applyImages();
}

void TMDIParams::windowButtonClick(vcl::ToolButton* button)
{
    vcl::Form* main = applicationMainForm();
    QWidget* window = main ? main->widget() : nullptr;
    if (window)
        window->setUpdatesEnabled(false);
    auto* form = button ? qobject_cast<TKXForm*>(button->property(WindowFormProperty).value<QObject*>()) : nullptr;
    try {
        if (form && !form->destroying()) {
            form->show();
            vcl::SendMessage(form->handle(), SX_REFRESHDATA);
        }
    } catch (...) {
        if (window)
            window->setUpdatesEnabled(true);
        throw;
    }
    if (window)
        window->setUpdatesEnabled(true);
}

void TMDIParams::SetMDIMenuList(TdxBarListItem* list)
{
    if (designing()) {
        m_menuList = list;
        return;
    }
    if (!list && m_menuList) {
        const int i = entryOf(m_menuList->Items(), m_form);
        if (i >= 0)
            m_menuList->Items()->remove(i);
    }
    m_menuList = list;
    if (list && isMdiChild() && entryOf(list->Items(), m_form) < 0)
        list->Items()->addObject(m_menuCaption, rtti::VarFromObject(m_form));
}

void TMDIParams::SetMDIMenuCaption(const QString& caption)
{
    m_menuCaption = caption;
    if (designing() || !m_form)
        return;
    if (m_menuList) {
        const int i = entryOf(m_menuList->Items(), m_form);
        if (i >= 0)
            m_menuList->Items()->put(i, caption);
    }
    m_form->setText(caption);
}

void TMDIParams::SetMDIButtonCaption(const QString& caption)
{
    m_buttonCaption = caption;
    if (designing() || !m_form)
        return;
    if (m_windowBar && m_windowButton)
        m_windowButton->setText(caption);
    if (m_tabControl) {
        const int i = tabIndex();
        if (i >= 0)
            m_tabControl->tabs()->put(i, caption);
        else
            m_tabControl->tabs()->addObject(caption, rtti::VarFromObject(m_form));
    }
}

void TMDIParams::applyImages()
{
    if (!m_form || !m_imageList || m_imageIndex < 0 || m_imageIndex >= m_imageList->count())
        return;
    const QIcon icon = m_imageList->icon(m_imageIndex);
    if (QWidget* w = m_form->widget())
        w->setWindowIcon(icon);
    if (m_windowButton)
        if (auto* b = qobject_cast<QToolButton*>(m_windowButton->widget())) {
            b->setIcon(icon);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
}

void TMDIParams::SetImageIndex(int index)
{
    m_imageIndex = index;
    if (designing())
        return;
    applyImages();
    vcl::ImageList* images = m_tabControl ? m_tabControl->images() : nullptr;
    const int tab = tabIndex();
    if (images && index >= 0 && index < images->count() && tab >= 0)
        if (auto* bar = m_tabControl->widget()->findChild<QTabBar*>())
            if (tab < bar->count())
                bar->setTabIcon(tab, images->icon(index));
}

void TMDIParams::SetImageList(vcl::ImageList* list)
{
    m_imageList = list;
    if (!designing())
        applyImages();
}

void TMDIParams::SetMDITabControl(vcl::TabControl* tabs) { m_tabControl = tabs; }

void TMDIParams::assign(const vcl::Persistent* source)
{
    const auto* other = qobject_cast<const TMDIParams*>(source);
    if (!other)
        return;
    m_imageIndex = other->m_imageIndex;
    m_barIndex = other->m_barIndex;
    m_menuCaption = other->m_menuCaption;
    m_buttonCaption = other->m_buttonCaption;
    m_menuList = other->m_menuList;
    m_imageList = other->m_imageList;
}

void TMDIParams::removeFurniture()
{
    swallow([this] {
        if (m_menuList) {
            const int i = entryOf(m_menuList->Items(), m_form);
            if (i >= 0)
                m_menuList->Items()->remove(i);
        }
    });
    swallow([this] {
        if (m_windowBar && m_windowButton) {
            m_windowButton->OnClick.clear();
            delete m_windowButton.data();
        }
    });
    swallow([this] {
        const int i = tabIndex();
        if (i >= 0)
            m_tabControl->tabs()->remove(i);
    });
}

// ---- TKXForm ----

TKXForm::TKXForm(QObject* owner) : vcl::Form(owner), m_mdiParams(new TMDIParams(this)), m_variablist(new TVariablist(this))
{
    if (vcl::Application* app = currentApplication())
        setText(app->title());
    takeMainFormCharset();
}

TKXForm::~TKXForm()
{
    prepareDestruction(); // after a plain delete, with the base parts only
    if (m_wheelWindow)
        m_wheelWindow->removeEventFilter(this);
    delete m_mdiParams;
    m_mdiParams = nullptr;
    delete m_variablist;
    m_variablist = nullptr;
}

void TKXForm::beforeDestruction()
{
    if (!designing()) {
        m_mdiParams->removeFurniture();
        vcl::guarded(this, [this] { OnStoreSetting(this); });
        vcl::guarded(this, [this] { vcl::PropertiesStore::storeActiveStores(this); });
    }
    vcl::Form::beforeDestruction();
}

void TKXForm::setFormItem(TProjectItem* item) { m_item = item; }

TProjectItem* TKXForm::formItem() const { return m_item.data(); }

void TKXForm::SetMDIParams(TMDIParams* params)
{
    if (params && params != m_mdiParams)
        m_mdiParams->assign(params);
}

void TKXForm::SetVariablist(TVariablist* list)
{
    if (!list || list == m_variablist)
        return;
    delete m_variablist;
    list->setParent(this);
    m_variablist = list;
}

void TKXForm::setFormStyle(int style)
{
    // An MDI child is embedded when it is shown: changing the style neither shows nor moves it.
    vcl::Form::setFormStyle(style);
}

void TKXForm::ShowSearchPanel(int mode) { Q_UNUSED(mode); }

void TKXForm::SetResources(int lang)
{
    // The platform's own texts on the form (grid menus and hints) speak the form's language.
    if (lang >= 0 && lang <= 3)
        vcl::setFormLanguage(this, lang);
}

QString TKXForm::GetSearchtext() { return QString(); }

void TKXForm::takeMainFormCharset()
{
    if (designing())
        return;
    vcl::Form* main = applicationMainForm();
    if (!main || main == this)
        return;
    const int charset = main->font()->charset();
    if (font()->charset() != charset)
        font()->setCharset(charset);
    spreadCharset(this, charset);
}

void TKXForm::loaded()
{
    if (!designing()) {
        if (vcl::Application* app = currentApplication())
            setText(app->title());
        takeMainFormCharset();
        // A bar button with an action is clicked through its action.
        for (vcl::Component* c : components()) {
            if (auto* b = qobject_cast<vcl::ToolButton*>(c); b && b->action()) {
                b->OnClick.clear();
                b->setEventBinding(QStringLiteral("OnClick"), QString());
            }
            if (auto* b = qobject_cast<vcl::BarButton*>(c); b && b->action()) {
                b->OnClick.clear();
                b->setEventBinding(QStringLiteral("OnClick"), QString());
            }
        }
    }
    vcl::Form::loaded();
}

void TKXForm::AfterCreateEvents()
{
    if (designing())
        return;
    OnLoadresource(this);
    // Active property stores put their values back first; the form's own handler may adjust.
    vcl::guarded(this, [this] { vcl::PropertiesStore::restoreActiveStores(this); });
    OnRestoreSetting(this);
    takeMainFormCharset();
}

void TKXForm::AfterDestroyEvents()
{
    if (designing())
        return;
    OnStoreSetting(this);
    vcl::guarded(this, [this] { vcl::PropertiesStore::storeActiveStores(this); });
}

void TKXForm::Loadresource()
{
    takeMainFormCharset();
    OnLoadresource(this);
}

void TKXForm::SetFormParams(QObject* o1, QObject* o2, QObject* o3, const Variant& v1, const Variant& v2, const Variant& v3,
    const Variant& v4, const Variant& v5, const Variant& v6, const Variant& v7)
{
    if (designing())
        return;
    OnSetFormParams(this, o1, o2, o3, Variant(v1), Variant(v2), Variant(v3), Variant(v4), Variant(v5), Variant(v6), Variant(v7));
}

void TKXForm::refreshData()
{
    try {
        OnRefreshData(this);
    } catch (...) {
        // A failing refresh leaves the form as it is.
    }
}

void TKXForm::closeApplicationMessage()
{
    show();
    bool canClose = true;
    OnCloseQuery(this, canClose);
    int action = vcl::caNone;
    OnClose(this, action);
    if (!canClose || action != vcl::caFree)
        return;
    // Never freed under its own message: an item's form goes with its item's release.
    if (m_item)
        m_item->Release();
    else
        release();
}

bool TKXForm::handleMessage(vcl::MessageEvent& message)
{
    switch (message.msg) {
    case SX_LOADRESOURCE:
        if (!designing())
            if (vcl::Form* main = applicationMainForm(); main && main != this) {
                setParentFont(main->parentFont());
                if (font()->charset() != main->font()->charset())
                    font()->setCharset(main->font()->charset());
                if (font()->name() != main->font()->name())
                    font()->setName(main->font()->name());
                spreadCharset(this, main->font()->charset());
            }
        OnLoadresource(this);
        return true;
    case SX_REFRESHDATA:
        if (!destroying())
            refreshData();
        return true;
    case SX_CLOSEAPPLICATION:
        if (!destroying())
            closeApplicationMessage();
        return true;
    default: return vcl::Form::handleMessage(message);
    }
}

void TKXForm::doActivate()
{
    vcl::Form::doActivate();
    if (vcl::ToolButton* b = m_mdiParams->WindowButton(); b && !b->down() && !destroying()) {
        refreshData();
        b->setDown(true);
    }
    if (vcl::TabControl* tabs = m_mdiParams->MDITabControl()) {
        const int i = m_mdiParams->tabIndex();
        if (i >= 0)
            tabs->setTabIndex(i);
        refreshData();
    }
}

void TKXForm::doClose(int& action)
{
    vcl::Form::doClose(action);
    if (designing() || action != vcl::caFree || formStyle() != vcl::fsMDIChild || !m_item)
        return;
    // The item closes and unloads, which frees the form after this message; the item stays
    // in the tree. An extra instance keeps its mark and goes with it.
    action = vcl::caNone;
    m_item->Release();
}

bool TKXForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_wheelWindow && event->type() == QEvent::Wheel)
        return windowWheel(event);
    if (watched == widget() && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        watchWindowWheel();
    if (event->type() == QEvent::Wheel && watched == widget() && OnQuickMouseWheel.assigned()) {
        // Heard at the window already when it came from there.
        if (!m_wheelDelivering) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            vcl::guarded(this, [this, delta] { OnQuickMouseWheel(this, delta); });
        }
        return true;
    }
    return vcl::Form::eventFilter(watched, event);
}

void TKXForm::watchWindowWheel()
{
    QWidget* w = widget();
    QWindow* window = w ? w->window()->windowHandle() : nullptr;
    if (window == m_wheelWindow)
        return;
    if (m_wheelWindow)
        m_wheelWindow->removeEventFilter(this);
    m_wheelWindow = window;
    if (window)
        window->installEventFilter(this);
}

bool TKXForm::windowWheel(QEvent* event)
{
    QWidget* w = widget();
    if (!w || !w->isVisible() || !OnQuickMouseWheel.assigned() || designing() || destroying())
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The window may hold other forms (MDI children): only a turn over this one counts.
    QWidget* top = w->window();
    QWidget* under = top->childAt(wheel->position().toPoint());
    if (!under)
        under = top;
    if (under != w && !w->isAncestorOf(under))
        return false;
    const int delta = wheel->angleDelta().y();
    vcl::guarded(this, [this, delta] { OnQuickMouseWheel(this, delta); });
    // Delivered as usual from here: the control under the pointer still scrolls.
    QPointer<TKXForm> self(this);
    QPointer<QWindow> window = m_wheelWindow;
    if (!window)
        return true; // the handler closed the window
    m_wheelDelivering = true;
    static_cast<QObject*>(window.data())->event(event);
    if (self)
        m_wheelDelivering = false;
    return true;
}

// ---- TKXDataModule ----

TKXDataModule::TKXDataModule(QObject* owner) : vcl::DataModule(owner)
{
    if (vcl::Form* main = applicationMainForm())
        spreadCharset(this, main->font()->charset());
}

void TKXDataModule::loaded()
{
    vcl::DataModule::loaded();
    if (designing())
        return;
    if (vcl::Form* main = applicationMainForm())
        spreadCharset(this, main->font()->charset());
}

bool TKXDataModule::handleMessage(vcl::MessageEvent& message)
{
    if (message.msg != SX_LOADRESOURCE)
        return vcl::DataModule::handleMessage(message);
    if (!designing())
        if (vcl::Form* main = applicationMainForm())
            spreadCharset(this, main->font()->charset());
    return true;
}

// ---- registration ----

void registerBaseFormClasses()
{
    using rtti::ClassBinding;
    using vcl::eventSlot;
    registerFormVariableClasses();
    registerWindowListClass();
    vcl::registerEventType("TNotifyEventForm",
        "Sender: TObject; O1, O2, O3: TObject; V1, V2, V3, V4, V5, V6, V7: Variant");
    rtti::Registry& r = rtti::Registry::instance();
    r.registerConst(QStringLiteral("SX_Loadresource"), Variant(int(SX_LOADRESOURCE)));
    r.registerConst(QStringLiteral("SX_Refreshdata"), Variant(int(SX_REFRESHDATA)));
    r.registerConst(QStringLiteral("SX_Closeapplication"), Variant(int(SX_CLOSEAPPLICATION)));

    ClassBinding<TMDIParams>(QStringLiteral("TMDIParams"), QStringLiteral("TPersistent"))
        .factory([](QObject*, rtti::CallArgs&) -> QObject* { return new TMDIParams(nullptr); })
        .property("MDIWindowsBarIndex", &TMDIParams::MDIWindowsBarIndex, &TMDIParams::SetMDIWindowsBarIndex)
        .defaultValue(Variant(-1))
        .property("MDIMenuList", &TMDIParams::MDIMenuList, &TMDIParams::SetMDIMenuList)
        .property("MDIMenuCaption", &TMDIParams::MDIMenuCaption, &TMDIParams::SetMDIMenuCaption)
        .defaultValue(Variant(QString()))
        .property("MDIButtonCaption", &TMDIParams::MDIButtonCaption, &TMDIParams::SetMDIButtonCaption)
        .defaultValue(Variant(QString()))
        .property("ImageList", &TMDIParams::ImageList, &TMDIParams::SetImageList)
        .property("ImageIndex", &TMDIParams::ImageIndex, &TMDIParams::SetImageIndex)
        .defaultValue(Variant(-1))
        .property("MDITabControl", &TMDIParams::MDITabControl) // set by the program, not by forms or scripts
        .property("Form", &TMDIParams::Form)
        .unpublished()
        .property("WindowBar", &TMDIParams::WindowBar)
        .unpublished()
        .property("WindowButton", &TMDIParams::WindowButton)
        .unpublished();

    ClassBinding<TKXForm>(QStringLiteral("TKXForm"), QStringLiteral("TForm"))
        .factory()
        .event("OnLoadresource", "TNotifyEvent", eventSlot(&TKXForm::OnLoadresource))
        .event("OnSetFormParams", "TNotifyEventForm", eventSlot(&TKXForm::OnSetFormParams))
        .event("OnRestoreSetting", "TNotifyEvent", eventSlot(&TKXForm::OnRestoreSetting))
        .event("OnStoreSetting", "TNotifyEvent", eventSlot(&TKXForm::OnStoreSetting))
        .event("OnRefreshData", "TNotifyEvent", eventSlot(&TKXForm::OnRefreshData))
        .property("MDIParams", &TKXForm::MDIParams, &TKXForm::SetMDIParams)
        .property("ReportName", [](TKXForm* f) { return f->ReportName; }, [](TKXForm* f, const QString& s) { f->ReportName = s; })
        .defaultValue(Variant(QString()))
        .property("SaveFile", [](TKXForm* f) { return f->SaveFile; }, [](TKXForm* f, const QString& s) { f->SaveFile = s; })
        .defaultValue(Variant(QString()))
        .property("StayonTopAction", &TKXForm::StayonTopAction, &TKXForm::SetStayonTopAction)
        .property("Variablist", &TKXForm::Variablist, &TKXForm::SetVariablist)
        .event("OnQuickMouseWheel", "TNotifyEventQuickMouse", eventSlot(&TKXForm::OnQuickMouseWheel))
        .method("ShowSearchPanel", &TKXForm::ShowSearchPanel)
        .method("SetResources", &TKXForm::SetResources)
        .method("GetSearchtext", &TKXForm::GetSearchtext)
        .method("Loadresource", &TKXForm::Loadresource)
        .method("SetFormParams", &TKXForm::SetFormParams);

    ClassBinding<TKXDataModule>(QStringLiteral("TKXDataModule"), QStringLiteral("TDataModule")).factory();
}

} // namespace vmo::kx
