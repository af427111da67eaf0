/*
 * Drives a bank terminal through an automation object and offers it to scripts as a component.
 * init() creates the library object for the chosen terminal type and sets it up; until that
 * succeeds, the other operations only log and return false. They all pass through operation(),
 * which refuses a second operation while one runs and keeps the library alive during the call.
 * Results and messages are kept in a state object shared with the library, while progress and
 * failures go out through the OnLog, OnError and OnStatus events. Handlers may run in the middle
 * of an operation and may even free the component, which decides the order of many steps here.
 */
#include "devices/bank/bank_ole_device.h"

#include "devices/common/device_lines.h"

#include "platform/automation/create_ole_object.h"
#include "platform/automation/script_bridge.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/binding_types.h"

#include <QPointer>

namespace vmo::devices {

namespace {

// One factory serves every component in the process. It is created on first use and returned by
// reference so that setObjectFactory() can replace it.
TBankPOS::ObjectFactory& objectFactory()
{
    static TBankPOS::ObjectFactory f = [](const QString& progId) { return automation::CreateOleObject(progId); };
    return f;
}

const QString kBusy = QStringLiteral("Термінал зайнятий іншою операцією");

} // namespace

// The state exists before any library does, because purchase() and purchaseReturn() clear fields
// in it without checking whether init() has run.
TBankPOS::TBankPOS(QObject* owner) : vcl::Component(owner), m_state(std::make_shared<OleTerminalState>()) { }

TBankPOS::~TBankPOS()
{
    markDestroying();
    // Freed while an operation waits: that operation ends by itself; nothing more is asked of
    // the terminal now.
    if (m_library && !designing() && !m_busy) {
        // An exception leaving a destructor would end the program, so a failed disconnect is
        // dropped. The handlers are still attached at this point and can receive the lines logged
        // here.
        try {
            disconnectTerminal();
        } catch (...) {
        }
        log(QStringLiteral("Заверщення роботи"));
    }
    // The handlers are detached before the library is released, so nothing raised during the
    // release reaches them.
    OnLog.clear();
    OnError.clear();
    OnStatus.clear();
    // Drops only this object's reference: an operation still waiting holds its own and releases
    // the library when it ends.
    m_library.reset();
}

// An empty factory restores the default. The factory is asked only when init() creates a library,
// so a library that already exists keeps its object.
void TBankPOS::setObjectFactory(ObjectFactory factory)
{
    objectFactory() = factory ? std::move(factory) : [](const QString& progId) { return automation::CreateOleObject(progId); };
}

// Gives scripts direct access to the automation object behind the library; an empty Variant while
// there is no library. Each call makes a new wrapper around the same object.
Variant TBankPOS::ecrInstance() const
{
    if (!m_library)
        return Variant();
    return Variant(ObjectPtr(std::make_shared<automation::AutomationDispatch>(m_library->object())));
}

// An exception from a handler, or from building the line, is swallowed: a failing log must not
// break off a terminal operation. error() and status() keep the same rule.
void TBankPOS::log(const QString& text)
{
    try {
        OnLog(this, deviceLine(this, text));
    } catch (...) {
    }
}

// Only notifies the handler. It does not store the text, so a caller that wants it in lastErrorMsg
// sets that itself, as init() does.
void TBankPOS::error(int code, const QString& text)
{
    try {
        OnError(this, code, deviceLine(this, text));
    } catch (...) {
    }
}

void TBankPOS::status(int code, const QString& text)
{
    try {
        OnStatus(this, code, deviceLine(this, text));
    } catch (...) {
    }
}

// Without a library the answer is 0, so 0 alone does not show that a terminal is ready.
int TBankPOS::lastError() { return m_library ? m_library->lastError() : 0; }

// Runs `body` on the library with the busy flag set and returns its answer. False can also mean
// that the call was refused as busy or that there is no library; only the busy case raises OnError
// here. The line is logged first, so refused calls leave a trace too.
bool TBankPOS::operation(const QString& logLine, const std::function<bool(OleLibrary&)>& body)
{
    log(logLine);
    // Catches calls made from an event handler or a script while another operation waits. init()
    // sets and tests the same flag, so setup and operations exclude each other.
    if (m_busy) {
        error(-2, kBusy);
        return false;
    }
    if (!m_library)
        return false;
    // Kept by this call: events run while it waits, and one of them may free this object.
    const std::shared_ptr<OleLibrary> library = m_library;
    // Turns null when the component is destroyed, which tells the handler below whether its
    // members still exist.
    QPointer<TBankPOS> self(this);
    m_busy = true;
    library->beginOperation();
    bool ok = false;
    try {
        // The body gets the local reference and not m_library, which the destructor may already
        // have reset.
        ok = body(*library);
    } catch (const OleLibrary::Freed&) {
        // Returns without touching any member, m_busy included, because the component may no
        // longer exist.
        return false;
    } catch (...) {
        // Any other exception goes on to the caller, but the flag is cleared first; left set, it
        // would make every later operation fail as busy.
        if (self)
            m_busy = false;
        throw;
    }
    m_busy = false;
    return ok;
}

// May be called again: an existing library is kept and only setUp() is repeated. It returns true
// once setUp() comes back without an exception.
bool TBankPOS::init()
{
    log(QStringLiteral("Ініціалізація об'єкту"));
    if (m_busy) {
        error(-2, kBusy);
        return false;
    }
    if (!m_library) {
        const QString progId = progIdFor(m_posType);
        // A terminal type without a program identifier creates nothing, and init() then returns
        // false without raising OnError.
        if (!progId.isEmpty()) {
            try {
                m_library = OleLibrary::make(m_posType, objectFactory()(progId), m_state, *this, QPointer<QObject>(this));
            } catch (const std::exception& e) {
                m_library.reset();
                // The message is stored before the event is raised, so a handler that reads
                // LastErrorMsg already finds it.
                m_state->lastErrorMsg = QStringLiteral("Неможливо створити OLE об'єкт. ") + QString::fromUtf8(e.what());
                error(-100, m_state->lastErrorMsg);
            }
        }
    }
    if (!m_library)
        return false;
    // Set only around setUp(), so a handler that starts an operation meanwhile is refused with
    // code -2. Both ways out clear it.
    m_busy = true;
    try {
        m_library->setUp();
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    return true;
}

// An exception from the library passes through operation() to the caller, so false is not the only
// sign of failure. The same holds for the operations below.
bool TBankPOS::connectTerminal()
{
    return operation(QStringLiteral("Починаємо з'єднання з терміналом"), [](OleLibrary& l) { return l.connect(); });
}

bool TBankPOS::disconnectTerminal()
{
    return operation(QStringLiteral("Відключення терміналу"), [](OleLibrary& l) { return l.disconnect(); });
}

bool TBankPOS::deviceInfo()
{
    return operation(QStringLiteral("Спроба отримати дані про термінал"), [](OleLibrary& l) { return l.deviceInfo(); });
}

bool TBankPOS::test()
{
    return operation(QStringLiteral("Починаємо тест терміналу"), [](OleLibrary& l) { return l.test(); });
}

// The fields from the previous sale are cleared before anything else, so a purchase that fails or
// never starts cannot show an earlier card or reference as its own.
bool TBankPOS::purchase(int amount, int extra, int merchant)
{
    OleTerminalState& s = *m_state;
    s.rrn.clear();
    s.transactionId.clear();
    s.pan.clear();
    s.issuerName.clear();
    s.merchantId.clear();
    s.terminalId.clear();
    // The arguments are captured by reference, which is valid because operation() runs the body
    // before it returns and does not keep it.
    return operation(QStringLiteral("Починаємо оплату"), [&](OleLibrary& l) { return l.purchase(amount, extra, merchant); });
}

// Clears only the reference and the transaction identifier; the card, issuer, merchant and
// terminal fields that purchase() also clears are left as they are.
bool TBankPOS::purchaseReturn(int amount, const QString& rrnIn, const QString& voidRef, int merchant)
{
    m_state->rrn.clear();
    m_state->transactionId.clear();
    return operation(QStringLiteral("Починаємо оплату"), [&](OleLibrary& l) { return l.purchaseReturn(amount, rrnIn, voidRef, merchant); });
}

bool TBankPOS::xReport(int merchant)
{
    return operation(QStringLiteral("Х звіт"), [&](OleLibrary& l) { return l.xReport(merchant); });
}

bool TBankPOS::zReport(int merchant)
{
    return operation(QStringLiteral("Z звіт"), [&](OleLibrary& l) { return l.zReport(merchant); });
}

// Makes the component available by name to forms and scripts. The two event types are registered
// ahead of the class, whose events refer to them by name; OnError and OnStatus share one type
// because both pass a code and a text.
void registerBankOle()
{
    using rtti::ClassBinding;
    vcl::registerEventType("TLogEvent", "Sender: TObject; const Str: String");
    vcl::registerEventType("TStatusEvent", "Sender: TObject; const ACode: Integer; const AStr: String");
    using T = TBankPOS;
    // The quoted names are what forms and scripts use, and some differ from the C++ ones:
    // "Connect" calls connectTerminal(). Renaming a C++ member is harmless, but changing a quoted
    // name breaks whatever refers to it. Properties given no setter, such as "AuthID" and
    // "LastStatus", are read-only.
    ClassBinding<T>("TBankPOS", "TComponent")
        .factory()
        .property("PosType", &T::posType, &T::setPosType)
        .defaultValue(-1)
        .property("logfile", &T::logFile, &T::setLogFile)
        .defaultValue(QString())
        .property("log", &T::logging, &T::setLogging)
        .defaultValue(false)
        .property("ComPort", &T::comPort, &T::setComPort)
        .defaultValue(0)
        .property("ComPortRate", &T::comPortRate, &T::setComPortRate)
        .defaultValue(115200)
        .property("IP", &T::ip, &T::setIp)
        .defaultValue(QString())
        .property("IPPort", &T::ipPort, &T::setIpPort)
        .defaultValue(0)
        .property("TimeOut", &T::timeOut, &T::setTimeOut)
        .defaultValue(0)
        .property("Language", &T::language, &T::setLanguage)
        .defaultValue(2)
        .property("RRN", &T::rrn, &T::setRrn)
        .defaultValue(QString())
        .property("TransactionID", &T::transactionId)
        .property("AuthID", &T::authId)
        .property("PAN", &T::pan, &T::setPan)
        .defaultValue(QString())
        .property("IssuerName", &T::issuerName, &T::setIssuerName)
        .defaultValue(QString())
        .property("MerchantID", &T::merchantId, &T::setMerchantId)
        .defaultValue(QString())
        .property("TerminalID", &T::terminalId, &T::setTerminalId)
        .defaultValue(QString())
        .property("DeviceModelName", &T::deviceModelName)
        .property("DeviceSerialNumber", &T::deviceSerialNumber)
        .property("DeviceSoftVer", &T::deviceSoftVer)
        .property("DeviceTerminalID", &T::deviceTerminalId)
        .property("LibVersion", &T::libVersion)
        .property("LastError", &T::lastError)
        .property("LastErrorMsg", &T::lastErrorMsg, &T::setLastErrorMsg)
        .defaultValue(QString())
        .property("LastStatusMsg", &T::lastStatusMsg, &T::setLastStatusMsg)
        .defaultValue(QString())
        .property("LastStatus", &T::lastStatus)
        .property("TotalsDebitAmt", &T::totalsDebitAmt, &T::setTotalsDebitAmt)
        .defaultValue(0)
        .property("TotalsDebitNum", &T::totalsDebitNum, &T::setTotalsDebitNum)
        .defaultValue(0)
        .property("TotalsCreditAmt", &T::totalsCreditAmt, &T::setTotalsCreditAmt)
        .defaultValue(0)
        .property("TotalsCreditNum", &T::totalsCreditNum, &T::setTotalsCreditNum)
        .defaultValue(0)
        .property("TotalsCancelledAmt", &T::totalsCancelledAmt, &T::setTotalsCancelledAmt)
        .defaultValue(0)
        .property("TotalsCancelledNum", &T::totalsCancelledNum, &T::setTotalsCancelledNum)
        .defaultValue(0)
        .property("IEcrInst", &T::ecrInstance)
        .unpublished()
        .method("Init", &T::init)
        .method("IsInit", &T::isInit)
        .method("Connect", &T::connectTerminal)
        .method("Disconnect", &T::disconnectTerminal)
        .method("DeviceInfo", &T::deviceInfo)
        .method("Test", &T::test)
        .method("Purchase", &T::purchase)
        .method("PurchaseReturn", &T::purchaseReturn)
        .method("XReport", &T::xReport)
        .method("ZReport", &T::zReport)
        .event("OnLog", "TLogEvent", vcl::eventSlot(&T::OnLog))
        .event("OnError", "TStatusEvent", vcl::eventSlot(&T::OnError))
        .event("OnStatus", "TStatusEvent", vcl::eventSlot(&T::OnStatus));
}

} // namespace vmo::devices
