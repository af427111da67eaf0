/*
 * Simulates five card-terminal libraries in one class, where the type number picks the member
 * table, the properties and the way a call is answered. A call enters through call(), which lets
 * result() act on a copy of the arguments and then appends the by-reference ones to the answer.
 * The outcome object belongs to the caller and is read while calls are served, so changing it
 * steers later answers. Types 0 and 1 are polled for a result, type 2 hands out queued events,
 * type 3 answers within the call, and type 4 delivers replies one receive at a time.
 */
#include "tools/simulators/vsim-bankole/bank_library.h"

#include "platform/automation/automation_error.h"

#include <QThread>

namespace vmo::vsim {

namespace {
// These numbers go out both as properties and as results of pos_receive, so a client comparing the
// two finds them equal.
constexpr int RESP_TIMEOUT = 1, RESP_MESSAGE = 2, RESP_IDENTIFIER = 3, RESP_CONFIRM = 4;
// Shared by the types that hand out a card number: 1, 3 and 4.
const QString kPan = QStringLiteral("4111111111111111");
} // namespace

// posType must be 0 to 4, because it indexes the table in methods(). The outcome is kept by
// reference and must outlive this object.
BankLibrary::BankLibrary(int posType, BankOutcome& outcome) : m_type(posType), m_outcome(outcome)
{
    // Every listed property starts as 0, so reading one before any operation gives a value instead
    // of the unknown-name error.
    for (const QString& p : propertyNames())
        m_props[p] = QVariant(0);
    m_props[QStringLiteral("LibraryVersion")] = QStringLiteral("sim-1.0");
    m_props[QStringLiteral("DLLVersion")] = QStringLiteral("sim-1.0");
    m_props[QStringLiteral("POS_SOFT_VER")] = QStringLiteral("sim-1.0");
    const std::pair<const char*, int> constants[] = {
        { "POS_AMOUNT", 1 }, { "POS_CURRENCY", 2 }, { "POS_REPORT", 3 }, { "POS_TRANS_STATUS", 4 }, { "ACTION_PAYMENT", 1 },
        { "ACTION_REPORT", 2 }, { "ACTION_CLOSE_DAY", 3 }, { "RESP_TIMEOUT", RESP_TIMEOUT }, { "RESP_MESSAGE", RESP_MESSAGE },
        { "RESP_IDENTIFIER", RESP_IDENTIFIER }, { "RESP_CONFIRM", RESP_CONFIRM },
    };
    // Only type 4 lists these names; the check keeps them from becoming readable on the other
    // types.
    for (const auto& [name, value] : constants)
        if (m_props.contains(QString::fromLatin1(name)))
            m_props[QString::fromLatin1(name)] = value;
}

// The position in this list is the type number used by methods() and propertyNames(), so the three
// must keep the same order. A number outside 0 to 4 gives an empty string.
QString BankLibrary::progId(int posType)
{
    static const char* const ids[] = { "ECRCommX.ECRLibSgn", "ECRCommX.BPOS1Lib", "AXECR98Lib.AxECRClass98", "BluePad50v2.Borica", "CardPay.PosApi" };
    return posType >= 0 && posType < 5 ? QString::fromLatin1(ids[posType]) : QString();
}

// The type number at the end keeps the five interfaces apart.
QString BankLibrary::interfaceName() const { return QStringLiteral("org.velmora.vsim.BankLibrary%1").arg(m_type); }

const std::vector<BankLibrary::Member>& BankLibrary::methods() const
{
    // By-reference arguments as the libraries declare them.
    static const std::vector<Member> lib[5] = {
        { { "SetUserTimeOut", 1, { 0 } }, { "SetCommNum", 2, { 0, 1 } }, { "ClosePort", 0, {} }, { "TerminalInfo", 1, { 0 } },
          { "PosPurchase", 3, { 0, 1 } }, { "PosXBalanceMer", 1, { 0 } }, { "PosSettleMer", 1, { 0 } }, { "GetLastResult", 0, {} },
          { "GetLastErrorCode", 0, {} }, { "GetLastErrorText", 0, {} }, { "getRRN", 0, {} }, { "InvoiceNum", 0, {} } },
        { { "useLogging", 2, { 1 } }, { "SetErrorLang", 1, { 0 } }, { "CommOpen", 2, {} }, { "CommOpenTCP", 2, {} }, { "CommClose", 0, {} },
          { "PosGetInfo", 0, {} }, { "Ping", 0, {} }, { "Purchase", 3, { 0, 1, 2 } }, { "Confirm", 0, {} }, { "ReqCurrReceipt", 0, {} },
          { "GetBatchTotals", 1, { 0 } }, { "PrintBatchTotals", 1, { 0 } }, { "Settlement", 1, { 0 } } },
        { { "PathToLogging", 1, { 0 } }, { "LoggingON", 0, {} }, { "LoggingOFF", 0, {} }, { "PosOpen", 1, { 0 } }, { "PosEchoTest", 0, {} },
          { "PosClose", 0, {} }, { "PosGetInfo", 0, {} }, { "PosPurchaseMer", 3, { 0, 2 } }, { "NextEvent", 0, {} } },
        { { "OpenPort", 2, { 1 } }, { "Ping", 0, {} }, { "ClosePort", 0, {} }, { "GetPinpadInfo", 5, { 0, 1, 2, 3, 4 } },
          { "TestConnection", 1, { 0 } }, { "Purchase", 2, { 0, 1 } }, { "VoidOfPurchase", 4, { 0, 1, 2, 3 } },
          { "PurchaseReturn", 3, { 0, 1, 2 } }, { "GetXReport", 1, { 0 } }, { "EndOfDay", 1, { 0 } } },
        { { "pos_open", 2, { 1 } }, { "pos_close", 0, {} }, { "pos_set", 2, {} }, { "pos_send", 1, {} }, { "pos_receive", 1, {} },
          { "pos_get", 2, { 1 } }, { "pos_get_first", 2, { 0, 1 } }, { "pos_get_next", 2, { 0, 1 } } },
    };
    return lib[m_type];
}

// Decides what the contract announces and what the constructor fills with 0. For type 1,
// LastResult and the two LastStatMsg values are listed here but worked out in property().
QStringList BankLibrary::propertyNames() const
{
    switch (m_type) {
    case 0:
        return { "LibraryVersion" };
    case 1:
        return { "LibraryVersion", "LastResult", "LastErrorCode", "LastErrorDescription", "LastStatMsgCode", "LastStatMsgDescription",
                 "TerminalInfo", "RRN", "InvoiceNum", "AuthCode", "PAN", "IssuerName", "MerchantID", "TerminalID", "TotalsDebitAmt",
                 "TotalsDebitNum", "TotalsCreditAmt", "TotalsCreditNum", "TotalsCancelledAmt", "TotalsCancelledNum" };
    case 2:
        return { "DLLVersion", "TransportType", "PosIP", "PosPort", "TrxRRNp", "Receipt", "AuthCode" };
    case 3:
        return { "SaveLog", "LogFileName", "LastErrorCode", "LastErrorMsg" };
    case 4:
        return { "POS_SOFT_VER", "POS_AMOUNT", "POS_CURRENCY", "POS_REPORT", "POS_TRANS_STATUS", "ACTION_PAYMENT", "ACTION_REPORT",
                 "ACTION_CLOSE_DAY", "RESP_TIMEOUT", "RESP_MESSAGE", "RESP_IDENTIFIER", "RESP_CONFIRM" };
    default:
        return {};
    }
}

QString BankLibrary::contractXml() const
{
    QString xml = QStringLiteral("<node><interface name=\"%1\">").arg(interfaceName());
    for (const QString& p : propertyNames())
        xml += QStringLiteral("<property name=\"%1\" type=\"v\" access=\"readwrite\"/>").arg(p);
    for (const Member& m : methods()) {
        xml += QStringLiteral("<method name=\"%1\">").arg(m.name);
        for (int i = 0; i < m.args; ++i)
            xml += QStringLiteral("<arg name=\"a%1\" type=\"v\" direction=\"in\"/>").arg(i);
        xml += QStringLiteral("<arg name=\"result\" type=\"v\" direction=\"out\"/>");
        // The out arguments follow the result in the order of byRef, which is the order call()
        // uses. SetCommNum, with two arguments, gets a0 and a1 in, then result, a0_after and
        // a1_after out.
        for (int i : m.byRef)
            xml += QStringLiteral("<arg name=\"a%1_after\" type=\"v\" direction=\"out\"/>").arg(i);
        xml += QStringLiteral("</method>");
    }
    return xml + QStringLiteral("</interface></node>");
}

QVariant BankLibrary::property(const QString& name)
{
    // Reading this property is a poll: it moves a running operation towards its end, so an extra
    // read changes what the next one returns.
    if (m_type == 1 && name == QLatin1String("LastResult"))
        return lastResult();
    // The status message exists only while the operation runs, so it disappears once a poll of
    // LastResult has returned the final value.
    if (m_type == 1 && name == QLatin1String("LastStatMsgDescription"))
        return m_running ? QStringLiteral("Вставте картку") : QString();
    if (m_type == 1 && name == QLatin1String("LastStatMsgCode"))
        return m_running ? 1 : 0;
    if (!m_props.contains(name))
        throw automation::AutomationError(DISP_E_UNKNOWNNAME, QStringLiteral("no property ") + name);
    return m_props.value(name);
}

// Accepts names that are not listed, and property() then finds them. For the three computed values
// of type 1 a stored value is not seen.
void BankLibrary::setProperty(const QString& name, const QVariant& value) { m_props[name] = value; }

// Records the operation and restarts the poll count. The final result is left for lastResult() to
// decide.
void BankLibrary::begin(const QString& what)
{
    m_operations << what;
    m_running = true;
    m_polls = 0;
    // Type 2 is not polled for a result, so its whole course is queued here and the outcome is
    // fixed at the start. A decline with code 05 queues TrxComplete:5, as the code passes through
    // toInt(). A hang queues the card message alone, so no completion ever follows.
    if (m_type == 2) {
        m_events.push_back(QStringLiteral("MsgReceived:Вставте картку"));
        if (m_outcome.kind == BankOutcome::Approve)
            m_events.push_back(QStringLiteral("TrxComplete:0"));
        else if (m_outcome.kind == BankOutcome::Decline)
            m_events.push_back(QStringLiteral("TrxComplete:") + QString::number(m_outcome.code.toInt()));
    }
}

// 2 while the operation runs, then 0 (approved) or 1 (declined); a hanging terminal stays at 2.
int BankLibrary::lastResult()
{
    // Once finished, the result repeats until the next begin().
    if (!m_running)
        return m_final;
    // With pendingPolls at 2, the first and second polls return 2 and the third gives the final
    // result. A hang is tested first and does not count polls, so switching to approve later still
    // leaves the pending answers to come.
    if (m_outcome.kind == BankOutcome::Hang || m_polls++ < m_outcome.pendingPolls)
        return 2;
    m_running = false;
    // The outcome is read at this poll and not at the start, so a change made while the operation
    // runs still decides how it ends.
    m_final = m_outcome.kind == BankOutcome::Approve ? 0 : 1;
    return m_final;
}

// result() may overwrite entries of args, so it has to run before they are copied to the answer.
// For TerminalInfo of type 0 the answer is true followed by the terminal text that replaced
// argument 0.
QVariantList BankLibrary::call(const QString& method, const QVariantList& in)
{
    QVariantList args = in;
    QVariantList out { result(method, args) };
    for (const Member& m : methods())
        if (m.name.compare(method, Qt::CaseInsensitive) == 0)
            for (int i : m.byRef)
                out << args.value(i);
    return out;
}

// Returns the method's own result and writes by-reference values into a. Several branches index a
// directly, so it must hold as many arguments as methods() declares.
QVariant BankLibrary::result(const QString& m, QVariantList& a)
{
    const bool approve = m_outcome.kind == BankOutcome::Approve;
    switch (m_type) {
    case 0:
        if (m == QLatin1String("SetCommNum") || m == QLatin1String("PosPurchase") || m == QLatin1String("PosXBalanceMer")
            || m == QLatin1String("PosSettleMer")) {
            // Setting the port counts as an operation too, so the client polls GetLastResult after
            // it just as after a purchase.
            begin(m + (a.isEmpty() ? QString() : QLatin1Char(' ') + a[0].toString()));
            return true;
        }
        if (m == QLatin1String("GetLastResult"))
            return lastResult();
        // The code is a number here: a decline with 05 gives 5.
        if (m == QLatin1String("GetLastErrorCode"))
            return approve ? 0 : m_outcome.code.toInt();
        if (m == QLatin1String("GetLastErrorText"))
            return approve ? QString() : QStringLiteral("Відмова банку");
        if (m == QLatin1String("getRRN"))
            return QStringLiteral("123456789012");
        if (m == QLatin1String("InvoiceNum"))
            return QStringLiteral("000042");
        if (m == QLatin1String("TerminalInfo")) {
            a[0] = QStringLiteral("ICT250 29007305/sim");
            return true;
        }
        return true;
    case 1:
        if (m == QLatin1String("Purchase") || m == QLatin1String("CommOpen") || m == QLatin1String("CommOpenTCP")
            || m == QLatin1String("Ping") || m == QLatin1String("PosGetInfo") || m == QLatin1String("GetBatchTotals")
            || m == QLatin1String("Settlement") || m == QLatin1String("Confirm") || m == QLatin1String("ReqCurrReceipt")
            || m == QLatin1String("CommClose")) {
            begin(m + (a.isEmpty() ? QString() : QLatin1Char(' ') + a[0].toString()));
            // The error properties are set as the operation starts, while LastResult still answers
            // 2, so they mean something to a client only after the final result.
            m_props[QStringLiteral("LastErrorCode")] = approve ? 0 : m_outcome.code.toInt();
            m_props[QStringLiteral("LastErrorDescription")] = approve ? QString() : QStringLiteral("Відмова банку");
            if (m == QLatin1String("Purchase") && approve) {
                m_props[QStringLiteral("RRN")] = QStringLiteral("123456789012");
                m_props[QStringLiteral("InvoiceNum")] = 42;
                m_props[QStringLiteral("AuthCode")] = QStringLiteral("A1B2C3");
                m_props[QStringLiteral("PAN")] = kPan;
                m_props[QStringLiteral("IssuerName")] = QStringLiteral("VISA");
            }
            // The spaces at both ends belong to the value, so a client sees them unless it trims
            // the text.
            if (m == QLatin1String("PosGetInfo"))
                m_props[QStringLiteral("TerminalInfo")] = QStringLiteral(" ICT250 29007305/sim ");
            return true;
        }
        return true;
    case 2:
        if (m == QLatin1String("NextEvent")) {
            // An empty string means that no event is waiting; the client can go on asking.
            if (m_events.empty())
                return QString();
            const QString e = m_events.front();
            m_events.pop_front();
            return e;
        }
        if (m == QLatin1String("PosEchoTest") || m == QLatin1String("PosPurchaseMer")) {
            // Events left unread from an earlier operation would otherwise be taken for the answer
            // to this one.
            m_events.clear();
            begin(m + (a.isEmpty() ? QString() : QLatin1Char(' ') + a[0].toString()));
            if (m == QLatin1String("PosPurchaseMer") && approve) {
                m_props[QStringLiteral("TrxRRNp")] = QStringLiteral("123456789012");
                m_props[QStringLiteral("Receipt")] = QStringLiteral("000042");
                m_props[QStringLiteral("AuthCode")] = QStringLiteral("A1B2C3");
            }
        }
        return true;
    case 3: {
        // Wraps the answers that depend on the terminal. The text is returned even after a hang,
        // once the sleep is over.
        const auto answer = [&](const QString& text) {
            if (m_outcome.kind == BankOutcome::Hang)
                QThread::sleep(30); // the library blocks its caller until the call's time-out
            return text;
        };
        // Approval is the code 0; a decline passes its code on as text, so 05 keeps its leading
        // zero.
        const QString code = approve ? QStringLiteral("0") : m_outcome.code;
        if (m == QLatin1String("OpenPort") || m == QLatin1String("Ping") || m == QLatin1String("ClosePort"))
            return true;
        if (m == QLatin1String("GetPinpadInfo")) {
            // Fills the first four arguments; the fifth goes back as the caller passed it.
            a[0] = QStringLiteral("BluePad50");
            a[1] = QStringLiteral("SN0001");
            a[2] = QStringLiteral("5.0");
            a[3] = QStringLiteral("29007305");
            return true;
        }
        if (m == QLatin1String("Purchase")) {
            // Recorded directly and not through begin(), because the answer comes within the same
            // call and nothing is polled afterwards.
            m_operations << QStringLiteral("Purchase ") + a[0].toString();
            a[1] = answer(QStringLiteral("P;%1;123456789012;%2;x;000042;x;A1B2C3").arg(code, kPan));
            return true;
        }
        if (m == QLatin1String("PurchaseReturn") || m == QLatin1String("VoidOfPurchase")) {
            m_operations << m + QLatin1Char(' ') + a[0].toString();
            // The answer belongs in the last argument, which is number 2 for PurchaseReturn and
            // number 3 for VoidOfPurchase, counting from 0.
            a[a.size() - 1] = answer(QStringLiteral("R;%1;123456789013;x;x;x;x;000043").arg(code));
            return true;
        }
        if (m == QLatin1String("TestConnection") || m == QLatin1String("EndOfDay")) {
            a[0] = answer(QStringLiteral("T;%1").arg(code));
            return true;
        }
        if (m == QLatin1String("GetXReport")) {
            a[0] = answer(QStringLiteral("D 0 O 5 12500;C 0 O 1 300;D 0 R 1 100"));
            return true;
        }
        return true;
    }
    case 4:
        if (m == QLatin1String("pos_open") || m == QLatin1String("pos_close") || m == QLatin1String("pos_set"))
            return 1;
        if (m == QLatin1String("pos_send")) {
            m_operations << QStringLiteral("pos_send ") + a[0].toString();
            // Each request starts its replies afresh, so the first receive after it brings the
            // card message again.
            m_receives = 0;
            return 1;
        }
        if (m == QLatin1String("pos_receive")) {
            // Drops pairs left unread from the previous reply, so that the client reads only those
            // of this one.
            m_params.clear();
            if (m_outcome.kind == BankOutcome::Hang) {
                // The short sleep slows down a client that repeats the call on every time-out and
                // would otherwise spin.
                QThread::msleep(20);
                return RESP_TIMEOUT;
            }
            // The first receive returns a message with one pair to read. The second returns the
            // confirmation with four pairs, or 0 when the outcome is not approval.
            if (m_receives++ == 0) {
                m_params.push_back({ QStringLiteral("msg"), QStringLiteral("Вставте картку") });
                return RESP_MESSAGE;
            }
            if (!approve)
                return 0;
            m_params.push_back({ QStringLiteral("RRN"), QStringLiteral("123456789012") });
            m_params.push_back({ QStringLiteral("Approval"), QStringLiteral("A1B2C3") });
            m_params.push_back({ QStringLiteral("trans_rcpt"), QStringLiteral("000042") });
            m_params.push_back({ QStringLiteral("pan"), kPan });
            return RESP_CONFIRM;
        }
        if (m == QLatin1String("pos_get")) {
            a[1] = QStringLiteral("Відмова, код ") + m_outcome.code;
            return 1;
        }
        if (m == QLatin1String("pos_get_first") || m == QLatin1String("pos_get_next")) {
            // Both methods take the front pair and remove it, so a pair is read once; false tells
            // the client that none is left.
            if (m_params.empty())
                return false;
            a[0] = m_params.front().first;
            a[1] = m_params.front().second;
            m_params.pop_front();
            return true;
        }
        return 0;
    default:
        return {};
    }
}

} // namespace vmo::vsim
