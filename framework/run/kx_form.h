#pragma once
// Base forms (KXFrm, KXStddm): TKXForm, the base of every form an application shows, with
// its MDI furniture (TMDIParams), form variables and the form messages; TKXDataModule, the
// base of every data module.
//
// The form messages keep their numbers: 1124 reload resources (fonts and character set from
// the main form, then OnLoadresource), 1125 refresh data, 1126 the application is closing.
//
// The furniture of the main window, as this platform has it: the window list is a
// TdxBarListItem; the "bars" are the TToolBar components of the application's main form,
// in component order, and MDIWindowsBarIndex picks one of them; a form's window button is
// a grouped check TToolButton owned by the application object; the tab strip is a
// TTabControl whose tab objects are the forms.

#include "framework/project/item_designer.h"
#include "framework/project/project_item.h"
#include "framework/run/window_list.h"

#include "platform/vcl/actions.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/messages.h"

#include <QPointer>
#include <QWindow>

namespace vmo::kx {

class TKXForm;
class TVariablist;

// Message numbers and their script constants "SX_Loadresource", "SX_Refreshdata",
// "SX_Closeapplication".
constexpr unsigned SX_LOADRESOURCE = vcl::WM_USER + 100;
constexpr unsigned SX_REFRESHDATA = vcl::WM_USER + 101;
constexpr unsigned SX_CLOSEAPPLICATION = vcl::WM_USER + 102;

class TMDIParams : public vcl::Persistent {
    Q_OBJECT
public:
    explicit TMDIParams(TKXForm* form = nullptr);
    ~TMDIParams() override;

    TKXForm* Form() const { return m_form.data(); }
    int MDIWindowsBarIndex() const { return m_barIndex; }
    void SetMDIWindowsBarIndex(int index);
    TdxBarListItem* MDIMenuList() const { return m_menuList.data(); }
    void SetMDIMenuList(TdxBarListItem* list);
    QString MDIMenuCaption() const { return m_menuCaption; }
    void SetMDIMenuCaption(const QString& caption);
    QString MDIButtonCaption() const { return m_buttonCaption; }
    void SetMDIButtonCaption(const QString& caption);
    vcl::ImageList* ImageList() const { return m_imageList.data(); }
    void SetImageList(vcl::ImageList* list);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    vcl::TabControl* MDITabControl() const { return m_tabControl.data(); }
    void SetMDITabControl(vcl::TabControl* tabs); // the program's own; forms and scripts read it
    vcl::ToolBar* WindowBar() const { return m_windowBar.data(); }
    vcl::ToolButton* WindowButton() const { return m_windowButton.data(); }

    // Copies the indices, captions, window list and image list of another TMDIParams
    // without applying them; anything else is ignored.
    void assign(const vcl::Persistent* source) override;

    // The form's furniture goes: list entry, window button, tab (each step swallows errors).
    void removeFurniture();
    // The window button's click: shows its form and sends it 1125.
    static void windowButtonClick(vcl::ToolButton* button);

private:
    friend class TKXForm;
    bool designing() const;
    bool isMdiChild() const;
    int tabIndex() const; // the form's tab, -1 when none
    void createWindowButton();
    void applyImages();

    QPointer<TKXForm> m_form;
    QPointer<TdxBarListItem> m_menuList;
    QPointer<vcl::ToolBar> m_windowBar;
    QPointer<vcl::ImageList> m_imageList;
    QPointer<vcl::TabControl> m_tabControl;
    QPointer<vcl::ToolButton> m_windowButton;
    QString m_menuCaption;
    QString m_buttonCaption;
    int m_imageIndex = -1;
    int m_barIndex = -1;
};

// Closing: a form is freed through its close step (vcl::Component::prepareDestruction),
// which every way of freeing it runs first while the whole object exists: the window
// furniture goes (list entry, window button, tab), then OnStoreSetting and then OnDestroy
// fire. A derived form (the templates) overrides beforeDestruction() for its own part, calls
// TKXForm::beforeDestruction() at its end and frees its members in its destructor: handlers
// of both events see the derived class and reach its members and overrides. A form of an
// item hears OnStoreSetting from the item first (AfterDestroyEvents, while its script runs).
class TKXForm : public vcl::Form, public ItemBoundComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TKXForm(QObject* owner = nullptr);
    ~TKXForm() override;

    // ItemBoundComponent
    void setFormItem(TProjectItem* item) override;
    TProjectItem* formItem() const override;

    TMDIParams* MDIParams() const { return m_mdiParams; }
    void SetMDIParams(TMDIParams* params); // copies a non-nil value
    TVariablist* Variablist() const { return m_variablist; }
    // The form holds the given list from then on (a null list keeps the current one).
    void SetVariablist(TVariablist* list);
    vcl::Action* StayonTopAction() const { return m_stayOnTop.data(); }
    void SetStayonTopAction(vcl::Action* a) { m_stayOnTop = a; }
    QString ReportName;
    QString SaveFile;

    void setFormStyle(int style) override;

    // The template operations (the base does nothing).
    virtual void ShowSearchPanel(int mode);
    virtual void SetResources(int lang);
    virtual QString GetSearchtext();

    // After the item's script and its saved OnCreate ran: OnLoadresource, OnRestoreSetting,
    // then the main form's character set.
    void AfterCreateEvents();
    // When the item's script stops: OnStoreSetting.
    void AfterDestroyEvents();
    void Loadresource();
    void SetFormParams(QObject* o1, QObject* o2, QObject* o3, const Variant& v1, const Variant& v2, const Variant& v3,
        const Variant& v4, const Variant& v5, const Variant& v6, const Variant& v7);

    bool handleMessage(vcl::MessageEvent& message) override;
    void loaded() override;

    vcl::Event<QObject*> OnLoadresource;
    vcl::Event<QObject*> OnRestoreSetting;
    vcl::Event<QObject*> OnStoreSetting;
    vcl::Event<QObject*> OnRefreshData;
    vcl::Event<QObject*, QObject*, QObject*, QObject*, Variant, Variant, Variant, Variant, Variant, Variant, Variant> OnSetFormParams;
    vcl::Event<QObject*, int> OnQuickMouseWheel;

protected:
    void doActivate() override;
    void doClose(int& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The close step: furniture, OnStoreSetting, OnDestroy (outside design time).
    void beforeDestruction() override;

private:
    void takeMainFormCharset();
    void refreshData();
    void closeApplicationMessage();

    // The wheel reaches OnQuickMouseWheel wherever it turns over the form, also over a child
    // that takes it (a grid scrolling): the form watches its window, where every wheel event
    // arrives once before a widget gets it.
    void watchWindowWheel();
    bool windowWheel(QEvent* event);

    QPointer<TProjectItem> m_item;
    TMDIParams* m_mdiParams;
    TVariablist* m_variablist;
    QPointer<vcl::Action> m_stayOnTop;
    QPointer<QWindow> m_wheelWindow;
    bool m_wheelDelivering = false;
};

class TKXDataModule : public vcl::DataModule, public ItemBoundComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TKXDataModule(QObject* owner = nullptr);
    void setFormItem(TProjectItem* item) override { m_item = item; }
    TProjectItem* formItem() const override { return m_item.data(); }
    bool handleMessage(vcl::MessageEvent& message) override;
    void loaded() override;

private:
    QPointer<TProjectItem> m_item;
};

// Spreads a character set over every "Font", "GroupFont", "HeaderFont", "BandFont",
// "PreviewFont" and "ItemFont" object from `start` down through the owned components; a
// null start walks everything the application object owns.
void spreadCharset(vcl::Component* start, int charset);
// The application's main form when there is one.
vcl::Form* applicationMainForm();

// Registers TMDIParams, TKXForm, TKXDataModule, the window list, the form variables and the
// message constants.
void registerBaseFormClasses();

} // namespace vmo::kx
