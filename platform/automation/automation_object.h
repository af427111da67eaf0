#pragma once
// A late-bound automation object as scripts see it: members are found by name (ignoring
// case), methods called with whatever values the script holds, properties read and
// written. Failures throw AutomationError.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

namespace vmo::automation {

class AutomationObject {
public:
    enum class MemberKind { None, Method, Property };

    virtual ~AutomationObject();
    virtual QString className() const = 0; // the ProgID it was created from
    virtual MemberKind memberKind(const QString& name) const = 0;
    // The member's dispatch identifier, when the interface keeps one.
    virtual std::optional<int> dispId(const QString& name) const = 0;
    virtual QVariant invoke(const QString& name, const QVariantList& args) = 0;
    virtual QVariant getProperty(const QString& name) = 0;
    virtual void setProperty(const QString& name, const QVariant& value) = 0;
};

using AutomationObjectPtr = std::shared_ptr<AutomationObject>;

} // namespace vmo::automation
