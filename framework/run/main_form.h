#pragma once
// The application's main window (MainFrm): the form of the application kind's root. It hosts
// the other forms as MDI children, keeps the window list, makes itself the process's main
// form when activated, hands that role to the next open application when it closes, and
// starts the orderly close of its application.

#include "framework/project/item_designer.h"
#include "framework/project/root_item.h"
#include "framework/run/window_list.h"

#include "platform/vcl/form.h"
#include "platform/vcl/messages.h"

#include <QPointer>

namespace vmo::kx {

class TVariablist;

// The settings events reach the application's script: the item calls AfterCreateEvents
// (OnRestoreSetting, OnLoadresource) once the script's main block ran and before the form's
// OnCreate, as the class library's form fires them before OnCreate; AfterDestroyEvents
// (OnStoreSetting) when the script stops, before OnDestroy. The close step
// (beforeDestruction, see TKXForm) fires OnStoreSetting and then OnDestroy once more for
// handlers still bound then, with the whole form, derived parts included.
class TMainForm : public vcl::Form, public ItemBoundComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TMainForm(QObject* owner = nullptr);
    ~TMainForm() override;

    TRootItem* Project() const { return m_project.data(); }
    void SetProject(TRootItem* root);
    // ItemBoundComponent: the application item binds itself as the project.
    void setFormItem(TProjectItem* item) override;
    TProjectItem* formItem() const override;

    TdxBarListItem* MDIMenuList() const { return m_menuList.data(); }
    void SetMDIMenuList(TdxBarListItem* list);
    bool ShowMdiMaximized = false; // a setting for the application's scripts
    TVariablist* Variablist() const { return m_variablist; }
    void SetVariablist(TVariablist* list);

    // Makes this form the application's main form (title, help file, restored).
    virtual void ActivateMainForm();
    // Hands the main-form role to the next open application's form and shows it.
    virtual void ActivateNext();

    // OnRestoreSetting, then OnLoadresource (outside design time).
    void AfterCreateEvents();
    // OnStoreSetting (outside design time; its errors are swallowed).
    void AfterDestroyEvents();

    // Handlers for actions placed on a main form.
    void StdExitExecute(QObject* sender);
    void StdAboutExecute(QObject* sender);
    void CloseAppExecute(QObject* sender);

    bool handleMessage(vcl::MessageEvent& message) override;

    vcl::Event<QObject*> OnRestoreSetting;
    vcl::Event<QObject*> OnStoreSetting;
    vcl::Event<QObject*> OnLoadresource;
    vcl::Event<QObject*> OnRefreshData;

protected:
    void doActivate() override;
    void doClose(int& action) override;
    // The close step: OnStoreSetting, the window list's handlers, OnDestroy.
    void beforeDestruction() override;

private:
    void windowListData();
    void windowListClick();

    QPointer<TRootItem> m_project;
    QPointer<TdxBarListItem> m_menuList;
    TVariablist* m_variablist;
};

// Makes the form the application object's main form.
void SetMainForm(vcl::Form* form);
// The main form of the open application next to root in Projects: the one after it, else
// the one before it, else null. A root not listed counts as position -1.
vcl::Form* NextMainForm(TProjectItem* root);
// The help file of an application: the root file's folder and HelpFile when that file
// exists, else HelpFile as written.
QString applicationHelpFile(const TRootItem& root);

void registerMainFormClass();

} // namespace vmo::kx
