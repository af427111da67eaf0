/*
 * Holds the dialog handler and the automation factory of the process in two slots. A setter
 * replaces what its slot holds, and each later call looks there again, so a change applies at
 * once. With no handler set, a silent one logs the text and answers by itself.
 */
#include "platform/script/host.h"

#include "platform/script/error.h"

#include <QDebug>

namespace vmo::script {

namespace {
class SilentPrompter : public ScriptPrompter {
public:
    void showMessage(const QString& text) override { qInfo().noquote() << "script message:" << text; }
    int messageDlg(const QString& text, int, int buttons) override
    {
        qInfo().noquote() << "script question:" << text;
        // The first button of the usual order.
        if (buttons & 4)
            return 1; // mrOk
        // Yes with No (1 | 2 = 3) lacks bit 4 and has bit 1, so it answers 6.
        if (buttons & 1)
            return 6; // mrYes
        return 2;     // mrCancel
    }
    bool inputQuery(const QString&, const QString& prompt, QString&) override
    {
        qInfo().noquote() << "script input:" << prompt;
        return false;
    }
};

// A static inside a function exists from its first use, whatever the order of static
// initialisation elsewhere.
std::shared_ptr<ScriptPrompter>& prompterSlot()
{
    static std::shared_ptr<ScriptPrompter> p;
    return p;
}

OleFactory& factorySlot()
{
    static OleFactory f;
    return f;
}
} // namespace

void setScriptPrompter(std::shared_ptr<ScriptPrompter> prompter) { prompterSlot() = std::move(prompter); }

ScriptPrompter& scriptPrompter()
{
    static SilentPrompter silent;
    return prompterSlot() ? *prompterSlot() : silent;
}

void setOleFactory(OleFactory factory) { factorySlot() = std::move(factory); }

Variant createOleObject(const QString& progId)
{
    if (factorySlot()) {
        Variant v = factorySlot()(progId);
        if (v.isObject() && v.toObject())
            return v;
    }
    throw ScriptError(QStringLiteral("Class not registered"), QStringLiteral("EOleSysError"));
}

} // namespace vmo::script
