#pragma once
// The automation bridge as scripts see it: CreateOleObject('fiscalole.xCheckbox') gives a
// script object whose methods and properties are the server's, called late-bound; a
// failing call raises EOleException with the server's message.

#include "platform/automation/automation_object.h"
#include "platform/rtti/dispatch.h"

#include <QDBusConnection>

namespace vmo::automation {

// Sets the script runtime's CreateOleObject to this bridge on the session bus (or `bus`).
void installScriptOleFactory();
void installScriptOleFactory(const QDBusConnection& bus);

// An automation object wrapped for scripts.
class AutomationDispatch : public rtti::Dispatch {
public:
    explicit AutomationDispatch(AutomationObjectPtr object);
    QString className() const override;
    bool lookup(const QString& name, rtti::MemberRef& ref) override;
    Variant get(const rtti::MemberRef& ref, rtti::CallArgs& args) override;
    void set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value) override;
    Variant call(const rtti::MemberRef& ref, rtti::CallArgs& args) override;

private:
    const QString& nameOf(const rtti::MemberRef& ref) const;
    AutomationObjectPtr m_object;
    std::vector<QString> m_names; // the names looked up, by MemberRef index
};

// Script values and automation values.
QVariant toAutomationValue(const Variant& v);
Variant fromAutomationValue(const QVariant& v);

} // namespace vmo::automation
