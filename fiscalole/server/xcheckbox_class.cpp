/*
 * Translates automation requests, which arrive as a member name with variants, into calls and
 * field accesses on one shared TCheckbox. Names are compared one after another, with exact case,
 * and a name that matches nothing raises DISP_E_MEMBERNOTFOUND. Results go back as variants, while
 * test output and some errors are shown through the UserInteraction. The client and the
 * interaction are held by reference and must outlive this object.
 */
#include "fiscalole/server/xcheckbox_class.h"

#include "fiscalole/core/checkbox.h"
#include "fiscalole/core/user_interaction.h"
#include "platform/automation/automation_error.h"

#include <QFile>

namespace vmo::fiscal {

XCheckboxClass::XCheckboxClass(TCheckbox& client, UserInteraction& ui, std::function<void()> quit)
    : m_client(client)
    , m_ui(ui)
    , m_quit(std::move(quit))
{
}

QString XCheckboxClass::contractXml() const
{
    // The contract is a Qt resource inside the program, so the path must match the entry in the
    // resource file.
    QFile f(QStringLiteral(":/fiscalole/org.velmora.fiscalole.IxCheckbox.xml"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void XCheckboxClass::show(const QString& text)
{
    m_ui.showMessage(QStringLiteral("fiscalole"), text, UserInteraction::Icon::None);
}

// Branches index the arguments without checking the count, so the list must already fit the
// contract: DataAddRecord reads up to a[9]. Where a branch has no catch of its own, an exception
// from the client passes on to the caller of this method.
QVariantList XCheckboxClass::call(const QString& m, const QVariantList& a)
{
    TCheckbox& cb = m_client;
    // The Data members answer with a status, not a boolean: 0 stands for yes or success, -1 for no
    // or failure.
    const auto active = [&] { return cb._DataIsActive() ? 0 : -1; };
    if (m == QLatin1String("Test")) {
        show(QStringLiteral("OK"));
        return {};
    }
    if (m == QLatin1String("PrintXZ"))
        return { cb._PrintXZ(a[0].toInt()) };
    if (m == QLatin1String("TestXZ")) {
        // The argument is only displayed; the report is requested with 0. TestXZ(5) shows "5" and
        // then runs _PrintXZ(0). The answer is false whatever happens, and an error appears as a
        // message instead of reaching the caller.
        show(QString::number(a[0].toInt()));
        try {
            cb._PrintXZ(0);
        } catch (const std::exception& e) {
            m_ui.showMessage(
                QStringLiteral("fiscalole"), QString::fromUtf8(e.what()), UserInteraction::Icon::Error);
        }
        return { false };
    }
    if (m == QLatin1String("Quit")) {
        m_quit();
        return {};
    }
    if (m == QLatin1String("MoneyInOut"))
        return { cb._MoneyInOut(a[0].toDouble(), a[1].toInt()) };
    if (m == QLatin1String("IsDriverConnectedTest")) {
        try {
            // Only the arguments at 6, 7 and 8 are used; the six before them are accepted and
            // ignored.
            return { cb._IsDriverConnectedTest(a[6].toString(), a[7].toString(), a[8].toString()) };
        } catch (const std::exception& e) {
            m_ui.showMessage(
                QStringLiteral("fiscalole"), QString::fromUtf8(e.what()), UserInteraction::Icon::Error);
            return { false };
        }
    }
    if (m == QLatin1String("DataOpen")) {
        try {
            // A refusal and an exception both answer -1; the exception's text is seen only in the
            // message.
            return { cb._DataOpen() ? 0 : -1 };
        } catch (const std::exception& e) {
            m_ui.showMessage(
                QStringLiteral("fiscalole"), QString::fromUtf8(e.what()), UserInteraction::Icon::Error);
            return { -1 };
        }
    }
    if (m == QLatin1String("DataClose")) {
        cb._DataClose();
        // The test is reversed compared with DataIsActive: after a successful close the buffer is
        // inactive, so this returns 0, while DataIsActive would then return -1.
        return { cb._DataIsActive() ? -1 : 0 };
    }
    if (m == QLatin1String("DataIsActive"))
        return { active() };
    if (m == QLatin1String("DataAddRecord"))
        return { cb._DataAddRecord(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toDouble(),
                     a[4].toDouble(), a[5].toDouble(), a[6].toString(), a[7].toString(), a[8].toString(),
                     a[9].toString())
                ? 0
                : -1 };
    if (m == QLatin1String("PrintFCheck"))
        return { cb._PrintFCheck(a[0].toInt()) };
    if (m == QLatin1String("PrintNullCheck"))
        return { cb.cb_PrintNullCheck() };
    if (m == QLatin1String("PrintCheckCopy"))
        return { cb._PrintCheckCopy(a[0].toString()) };
    throw automation::AutomationError(DISP_E_MEMBERNOTFOUND, QStringLiteral("Member not found: %1").arg(m));
}

QVariant XCheckboxClass::property(const QString& n)
{
    const TCheckbox& cb = m_client;
    if (n == QLatin1String("Version"))
        return cb.FVersion;
    if (n == QLatin1String("URL"))
        return cb.FURL;
    // Reads as empty, and setProperty ignores writes to it, so clients that use the property keep
    // working.
    if (n == QLatin1String("CashSerial_a"))
        return QString();
    if (n == QLatin1String("Cashman"))
        return cb.FCashMan;
    // An unset password reads as empty and a set one as the mask, so a client can tell whether
    // there is one without seeing it.
    if (n == QLatin1String("CashPassword"))
        return cb.FCashPassword.isEmpty() ? QString() : kSecretMask;
    if (n == QLatin1String("accesskey"))
        return cb.Faccesskey.isEmpty() ? QString() : kSecretMask;
    if (n == QLatin1String("Width"))
        return cb.FWidth;
    if (n == QLatin1String("UserName"))
        return cb.fusername;
    if (n == QLatin1String("Departmen"))
        return cb.fdepartment;
    if (n == QLatin1String("payment"))
        return cb.fpayment;
    if (n == QLatin1String("Printer"))
        return cb.fprinter;
    if (n == QLatin1String("SSD"))
        return cb.FSSD;
    if (n == QLatin1String("BankRRN"))
        return cb.FBankRRN;
    throw automation::AutomationError(DISP_E_MEMBERNOTFOUND, QStringLiteral("Member not found: %1").arg(n));
}

void XCheckboxClass::setProperty(const QString& n, const QVariant& v)
{
    TCheckbox& cb = m_client;
    // Converted once for the text properties. Width and payment convert the variant themselves,
    // and toInt gives 0 for text that is not a number.
    const QString s = v.toString();
    // Writes to these two are dropped silently instead of raising an error.
    if (n == QLatin1String("Version") || n == QLatin1String("CashSerial_a"))
        return;
    if (n == QLatin1String("URL"))
        cb.FURL = s;
    else if (n == QLatin1String("Cashman"))
        cb.FCashMan = s;
    else if (n == QLatin1String("CashPassword")) {
        if (s != kSecretMask) // the mask read back and written again keeps the password
            cb.FCashPassword = s;
    } else if (n == QLatin1String("accesskey")) {
        // Same rule as for the password. An empty string differs from the mask, so writing one
        // clears the token.
        if (s != kSecretMask)
            cb.Faccesskey = s;
    } else if (n == QLatin1String("Width"))
        cb.FWidth = v.toInt();
    else if (n == QLatin1String("UserName"))
        cb.fusername = s;
    else if (n == QLatin1String("Departmen"))
        cb.fdepartment = s;
    else if (n == QLatin1String("payment"))
        cb.fpayment = v.toInt();
    else if (n == QLatin1String("Printer"))
        cb.fprinter = s;
    else if (n == QLatin1String("SSD"))
        cb.FSSD = s;
    else if (n == QLatin1String("BankRRN"))
        cb.FBankRRN = s;
    else
        throw automation::AutomationError(
            DISP_E_MEMBERNOTFOUND, QStringLiteral("Member not found: %1").arg(n));
}

} // namespace vmo::fiscal
