#pragma once
// xCheckbox: the automation class of fiscalole. Every member of IxCheckbox forwards to the
// process's one TCheckbox, so all clients share the cashier, the properties and the line
// buffer. The cashier's password and the bearer token can be written but read back only
// as a mask: any program of the session could otherwise read them.

#include "platform/automation/dbus_automation_server.h"

#include <functional>

namespace vmo::fiscal {

class TCheckbox;
class UserInteraction;

class XCheckboxClass : public automation::AutomationClass {
public:
    static inline const QString kProgId = QStringLiteral("fiscalole.xCheckbox");
    static inline const QString kInterface = QStringLiteral("org.velmora.fiscalole.IxCheckbox");
    static inline const QString kClsid = QStringLiteral("{D1792D1C-E4DE-4BD8-B4C2-A85F47AC2112}");
    static inline const QString kSecretMask = QStringLiteral("********");

    XCheckboxClass(TCheckbox& client, UserInteraction& ui, std::function<void()> quit);

    QString contractXml() const override;
    QString interfaceName() const override { return kInterface; }
    QVariantList call(const QString& method, const QVariantList& args) override;
    QVariant property(const QString& name) override;
    void setProperty(const QString& name, const QVariant& value) override;

private:
    void show(const QString& text);
    TCheckbox& m_client;
    UserInteraction& m_ui;
    std::function<void()> m_quit;
};

} // namespace vmo::fiscal
