#pragma once
// TBankPOS: card payments, refunds and X/Z reports through one of five outside terminal
// libraries, chosen by PosType and driven by late-bound automation calls (the automation
// bridge: ProgID → registry layer → D-Bus service). The component does not speak to the
// terminal itself; each library is a strategy of its own (devices/bank/ole_libraries.h), which
// reads by-reference arguments back as the member declares them.
//
// Waits poll the library every 50 ms in a local event loop and end after WaitLimit (180 s by
// default) with an error, so a dead terminal never hangs the cash desk; one operation runs at
// a time; card numbers are masked in every log and status text. The component may be freed
// while an operation of it waits (a form closed meanwhile): the operation then answers False
// without touching it.

#include "devices/bank/ole_library.h"

#include "platform/automation/automation_object.h"
#include "platform/base/variant.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <functional>
#include <memory>

namespace vmo::devices {

class TBankPOS : public vcl::Component, private OleTerminalEvents {
    Q_OBJECT
public:
    using ObjectFactory = std::function<automation::AutomationObjectPtr(const QString& progId)>;

    Q_INVOKABLE explicit TBankPOS(QObject* owner = nullptr);
    ~TBankPOS() override;

    // How libraries are created (CreateOleObject on the session bus unless set).
    static void setObjectFactory(ObjectFactory factory);
    static QString progIdFor(int posType) { return OleLibrary::progIdFor(posType); }

    int posType() const { return m_posType; }
    void setPosType(int v) { m_posType = v; }
    QString logFile() const { return m_state->logFile; }
    void setLogFile(const QString& v) { m_state->logFile = v; }
    bool logging() const { return m_state->log; }
    void setLogging(bool v) { m_state->log = v; }
    int comPort() const { return m_state->comPort; }
    void setComPort(int v) { m_state->comPort = v; }
    int comPortRate() const { return m_state->comPortRate; }
    void setComPortRate(int v) { m_state->comPortRate = v; }
    QString ip() const { return m_state->ip; }
    void setIp(const QString& v) { m_state->ip = v; }
    int ipPort() const { return m_state->ipPort; }
    void setIpPort(int v) { m_state->ipPort = v; }
    int timeOut() const { return m_state->timeOut; }
    void setTimeOut(int v) { m_state->timeOut = v; }
    int language() const { return m_state->language; }
    void setLanguage(int v) { m_state->language = v; }
    QString rrn() const { return m_state->rrn; }
    void setRrn(const QString& v) { m_state->rrn = v; }
    QString transactionId() const { return m_state->transactionId; }
    QString authId() const { return m_state->authId; }
    QString pan() const { return m_state->pan; }
    void setPan(const QString& v) { m_state->pan = v; }
    QString issuerName() const { return m_state->issuerName; }
    void setIssuerName(const QString& v) { m_state->issuerName = v; }
    QString merchantId() const { return m_state->merchantId; }
    void setMerchantId(const QString& v) { m_state->merchantId = v; }
    QString terminalId() const { return m_state->terminalId; }
    void setTerminalId(const QString& v) { m_state->terminalId = v; }
    QString deviceModelName() const { return m_state->deviceModelName; }
    QString deviceSerialNumber() const { return m_state->deviceSerialNumber; }
    QString deviceSoftVer() const { return m_state->deviceSoftVer; }
    QString deviceTerminalId() const { return m_state->deviceTerminalId; }
    QString libVersion() const { return m_state->libVersion; }
    int lastError();
    QString lastErrorMsg() const { return m_state->lastErrorMsg; }
    void setLastErrorMsg(const QString& v) { m_state->lastErrorMsg = v; }
    QString lastStatusMsg() const { return m_state->lastStatusMsg; }
    void setLastStatusMsg(const QString& v) { m_state->lastStatusMsg = v; }
    int lastStatus() const { return 0; }
    int totalsDebitAmt() const { return m_state->totals[0]; }
    void setTotalsDebitAmt(int v) { m_state->totals[0] = v; }
    int totalsDebitNum() const { return m_state->totals[1]; }
    void setTotalsDebitNum(int v) { m_state->totals[1] = v; }
    int totalsCreditAmt() const { return m_state->totals[2]; }
    void setTotalsCreditAmt(int v) { m_state->totals[2] = v; }
    int totalsCreditNum() const { return m_state->totals[3]; }
    void setTotalsCreditNum(int v) { m_state->totals[3] = v; }
    int totalsCancelledAmt() const { return m_state->totals[4]; }
    void setTotalsCancelledAmt(int v) { m_state->totals[4] = v; }
    int totalsCancelledNum() const { return m_state->totals[5]; }
    void setTotalsCancelledNum(int v) { m_state->totals[5] = v; }
    // The bound of every wait for the terminal, in milliseconds.
    int waitLimit() const { return m_state->waitLimitMs; }
    void setWaitLimit(int ms) { m_state->waitLimitMs = ms > 0 ? ms : 1; }
    Variant ecrInstance() const;

    // Script methods.
    bool init();
    bool isInit() const { return bool(m_library); }
    bool connectTerminal();
    bool disconnectTerminal();
    bool deviceInfo();
    bool test();
    bool purchase(int amount, int extra, int merchant);
    bool purchaseReturn(int amount, const QString& rrn, const QString& voidRef, int merchant);
    bool xReport(int merchant);
    bool zReport(int merchant);

    vcl::Event<QObject*, QString> OnLog;
    vcl::Event<QObject*, int, QString> OnError;
    vcl::Event<QObject*, int, QString> OnStatus;

private:
    // Runs one operation of the library: the log line, the busy guard, no instance → False;
    // freed during it → False without touching this object.
    bool operation(const QString& logLine, const std::function<bool(OleLibrary&)>& body);
    void log(const QString& text) override;
    void error(int code, const QString& text) override;
    void status(int code, const QString& text) override;

    int m_posType = -1;
    std::shared_ptr<OleTerminalState> m_state;
    // Shared with a running operation, which keeps it while it unwinds.
    std::shared_ptr<OleLibrary> m_library;
    bool m_busy = false;
};

void registerBankOle();

} // namespace vmo::devices
