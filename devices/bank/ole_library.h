#pragma once
// One outside card-terminal library as TBankPOS drives it: each of the five (by PosType) is a
// strategy of its own over the late-bound object, holding which members it calls, with which
// arguments, and which of those arguments the library passes back by reference.
//
// Bridge contract of the libraries: a method answers its result, followed by the values after
// the call of the arguments it takes by reference, and of no others; a method without such
// arguments answers its result alone, whatever it is (a list too). So an answer is read by the
// member's declaration, never by its shape.
//
// Waits poll the library every 50 ms in a local event loop and end after the wait limit with
// an error. Events run during a wait, and one of them may free the component: the strategy and
// the state it writes are shared with the running call, which then unwinds without touching the
// component (OleLibrary::Freed).

#include "platform/automation/automation_object.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace vmo::devices {

// The component's published values that the libraries read and write.
struct OleTerminalState {
    QString logFile;
    bool log = false;
    int comPort = 0;
    int comPortRate = 115200;
    QString ip;
    int ipPort = 0;
    int timeOut = 0;
    int language = 2;
    QString rrn, transactionId, authId, pan, issuerName, merchantId, terminalId;
    QString deviceModelName, deviceSerialNumber, deviceSoftVer, deviceTerminalId, libVersion;
    QString lastErrorMsg, lastStatusMsg;
    int totals[6] = { 0, 0, 0, 0, 0, 0 }; // debit amount, number; credit; cancelled
    int waitLimitMs = 180000;
};

// What a library tells the component (OnLog, OnError, OnStatus).
class OleTerminalEvents {
public:
    virtual ~OleTerminalEvents() = default;
    virtual void log(const QString& text) = 0;
    virtual void error(int code, const QString& text) = 0;
    virtual void status(int code, const QString& text) = 0;
};

class OleLibrary {
public:
    // The component was freed while a call of it waited: thrown out of the wait, caught where
    // the call entered the component.
    struct Freed { };

    OleLibrary(automation::AutomationObjectPtr object, std::shared_ptr<OleTerminalState> state, OleTerminalEvents& events,
               QPointer<QObject> owner);
    virtual ~OleLibrary();

    // PosType -1 or one without a library: nothing.
    static std::unique_ptr<OleLibrary> make(int posType, automation::AutomationObjectPtr object, std::shared_ptr<OleTerminalState> state,
                                            OleTerminalEvents& events, QPointer<QObject> owner);
    static QString progIdFor(int posType);

    const automation::AutomationObjectPtr& object() const { return m_object; }

    // The set-up calls of Init; the operations (False where the library has none). Connect
    // ends with its closing log line (connectLine).
    virtual void setUp() = 0;
    virtual bool connect() { return false; }
    virtual bool disconnect() { return false; }
    virtual bool deviceInfo() { return false; }
    virtual bool test() { return false; }
    virtual bool purchase(int amount, int extra, int merchant);
    virtual bool purchaseReturn(int amount, const QString& rrn, const QString& voidRef, int merchant);
    virtual bool xReport(int merchant);
    virtual bool zReport(int merchant);
    // LastError, and LastErrorMsg with it.
    virtual int lastError() { return 0; }
    // A new operation starts (library 2 forgets the last completion).
    virtual void beginOperation() { }

protected:
    // The members this library takes arguments by reference in, by name (ignoring case), with
    // the positions (from 0) of those arguments.
    using OutParameters = std::map<QString, std::vector<int>>;
    virtual const OutParameters& outParameters() const = 0;
    static OutParameters declare(std::initializer_list<std::pair<const char*, std::vector<int>>> members);

    // Calls a member; the by-reference arguments it declares are written back into args.
    QVariant call(const QString& name, QVariantList& args);
    QVariant call(const QString& name, QVariantList&& args = {});
    QVariant get(const QString& name);
    int getInt(const QString& name) { return get(name).toInt(); }
    QString getText(const QString& name) { return get(name).toString(); }
    void put(const QString& name, const QVariant& value);

    // When the running wait must give up.
    qint64 waitDeadline() const;
    // Lets events run for 50 ms; false (and OnError) once the deadline has passed.
    bool pace(qint64 deadline);
    void pause(int ms);

    void log(const QString& text);
    void error(int code, const QString& text);
    void status(int code, const QString& text);
    void waitLine() { log(QStringLiteral("Цикл очікування")); }
    bool connectLine(bool ok)
    {
        log(ok ? QStringLiteral("З'єдналися") : QStringLiteral("Не з'єдналися"));
        return ok;
    }

    OleTerminalState& state() { return *m_state; }

private:
    // Fails with Freed when the component went while events ran.
    void checkOwner() const;

    automation::AutomationObjectPtr m_object;
    std::shared_ptr<OleTerminalState> m_state;
    OleTerminalEvents& m_events;
    QPointer<QObject> m_owner;
};

} // namespace vmo::devices
