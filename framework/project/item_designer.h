#pragma once
// The script designer of an item: its scripter (language, text, module form, event
// bindings), the component being designed, the used modules that stream references may
// name, and the change notification of the form designer. Created for kinds with a form or
// a script and owned by the item.
//
// Also the host interfaces the development environment fills: showing and closing the form
// designer and the item properties dialog, and the interface through which base forms and
// data modules learn the item that loaded them.

#include "platform/base/hresult.h"
#include "platform/script/scripter.h"
#include "platform/vcl/component.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace vmo::script {
class Frontend;
}
namespace vmo::vcl {
class Application;
}

namespace vmo::kx {

class TProjectItem;

class TScriptDesigner {
public:
    TScriptDesigner();
    ~TScriptDesigner();
    TScriptDesigner(const TScriptDesigner&) = delete;
    TScriptDesigner& operator=(const TScriptDesigner&) = delete;

    script::Scripter& scripter() { return m_scripter; }
    // The outline services of the script's language (the code designer); null when the
    // language is unknown.
    const script::Frontend* codeDesigner() const { return m_scripter.frontend(); }

    vcl::Component* designedComponent() const { return m_designed.data(); }
    void SetDesignedComponent(vcl::Component* component);

    // Other loaded forms and data modules that references in the designed form may name.
    void AddUsedModule(vcl::Component* module);
    void ClearUsedModules() { m_usedModules.clear(); }
    std::vector<vcl::Component*> usedModules() const;
    vcl::Component* findUsedModule(const QString& name) const;

    // A valid component name based on `base` that no used module, form or data module of the
    // screen has (the designer's unique form of a refused name).
    QString UniqueName(const QString& base) const;

    // The form designer calls this after an edit of the designed component.
    void Changed();
    std::function<void()> OnChange;

private:
    script::Scripter m_scripter;
    QPointer<vcl::Component> m_designed;
    std::vector<QPointer<vcl::Component>> m_usedModules;
};

// Base forms and data modules implement this to learn the item that loaded them.
class ItemBoundComponent {
public:
    virtual ~ItemBoundComponent();
    virtual void setFormItem(TProjectItem* item) = 0;
    virtual TProjectItem* formItem() const = 0;
};

// What the development environment supplies; without it items have no designer. The
// properties dialogs are the framework's own (framework/dialogs); a host may replace them.
class ItemDesignerHost {
public:
    virtual ~ItemDesignerHost();
    virtual HRESULT showDesigner(TProjectItem& item) = 0;
    virtual void closeDesigner(TProjectItem& item) = 0;
    // E_NOTIMPL (the default) leaves the item to the framework's properties dialog.
    virtual HRESULT editProps(TProjectItem& item);
};
// nullptr removes it.
void setItemDesignerHost(ItemDesignerHost* host);
ItemDesignerHost* itemDesignerHost();

// The application object when the process has a widget application, else null.
vcl::Application* currentApplication();

} // namespace vmo::kx
