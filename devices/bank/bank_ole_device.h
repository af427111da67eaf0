#pragma once
// TBankPOS: card payments, refunds and X/Z reports through one of five outside terminal
// libraries, chosen by PosType and driven by late-bound automation calls (the automation
// bridge: ProgID → registry layer → D-Bus service). The component does not speak to the
// terminal itself.
//
// Bridge contract of the libraries, as vsim-bankole serves it: a method with arguments
// answers its result followed by the values of all its arguments after the call, which is
// how by-reference arguments come back. The control of library 2 has no automation object
// of its own on Linux: it is served as "AXECR98Lib.AxECRClass98", and its events
// OnMsgReceived / OnTrxComplete are taken from its member NextEvent ("MsgReceived:<text>",
// "TrxComplete:<code>", or empty) while the component waits.
//
// Waits poll the library every 50 ms in a local event loop and end after WaitLimit (180 s by
// default) with an error, so a dead terminal never hangs the cash desk; one operation runs at
// a time; card numbers are masked in every log and status text.

#include "platform/automation/automation_object.h"
#include "platform/base/variant.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <functional>

namespace vmo::devices {

class TBankPOS : public vcl::Component {
    Q_OBJECT
public:
    using ObjectFactory = std::function<automation::AutomationObjectPtr(const QString& progId)>;

    Q_INVOKABLE explicit TBankPOS(QObject* owner = nullptr);
    ~TBankPOS() override;

    // How libraries are created (CreateOleObject on the session bus unless set).
    static void setObjectFactory(ObjectFactory factory);
    static QString progIdFor(int posType); // empty for no library

    int posType() const { return m_posType; }
    void setPosType(int v) { m_posType = v; }
    QString logFile() const { return m_logFile; }
    void setLogFile(const QString& v) { m_logFile = v; }
    bool logging() const { return m_log; }
    void setLogging(bool v) { m_log = v; }
    int comPort() const { return m_comPort; }
    void setComPort(int v) { m_comPort = v; }
    int comPortRate() const { return m_comPortRate; }
    void setComPortRate(int v) { m_comPortRate = v; }
    QString ip() const { return m_ip; }
    void setIp(const QString& v) { m_ip = v; }
    int ipPort() const { return m_ipPort; }
    void setIpPort(int v) { m_ipPort = v; }
    int timeOut() const { return m_timeOut; }
    void setTimeOut(int v) { m_timeOut = v; }
    int language() const { return m_language; }
    void setLanguage(int v) { m_language = v; }
    QString rrn() const { return m_rrn; }
    void setRrn(const QString& v) { m_rrn = v; }
    QString transactionId() const { return m_transactionId; }
    QString authId() const { return m_authId; }
    QString pan() const { return m_pan; }
    void setPan(const QString& v) { m_pan = v; }
    QString issuerName() const { return m_issuerName; }
    void setIssuerName(const QString& v) { m_issuerName = v; }
    QString merchantId() const { return m_merchantId; }
    void setMerchantId(const QString& v) { m_merchantId = v; }
    QString terminalId() const { return m_terminalId; }
    void setTerminalId(const QString& v) { m_terminalId = v; }
    QString deviceModelName() const { return m_deviceModelName; }
    QString deviceSerialNumber() const { return m_deviceSerialNumber; }
    QString deviceSoftVer() const { return m_deviceSoftVer; }
    QString deviceTerminalId() const { return m_deviceTerminalId; }
    QString libVersion() const { return m_libVersion; }
    int lastError();
    QString lastErrorMsg() const { return m_lastErrorMsg; }
    void setLastErrorMsg(const QString& v) { m_lastErrorMsg = v; }
    QString lastStatusMsg() const { return m_lastStatusMsg; }
    void setLastStatusMsg(const QString& v) { m_lastStatusMsg = v; }
    int lastStatus() const { return 0; }
    int totalsDebitAmt() const { return m_totals[0]; }
    void setTotalsDebitAmt(int v) { m_totals[0] = v; }
    int totalsDebitNum() const { return m_totals[1]; }
    void setTotalsDebitNum(int v) { m_totals[1] = v; }
    int totalsCreditAmt() const { return m_totals[2]; }
    void setTotalsCreditAmt(int v) { m_totals[2] = v; }
    int totalsCreditNum() const { return m_totals[3]; }
    void setTotalsCreditNum(int v) { m_totals[3] = v; }
    int totalsCancelledAmt() const { return m_totals[4]; }
    void setTotalsCancelledAmt(int v) { m_totals[4] = v; }
    int totalsCancelledNum() const { return m_totals[5]; }
    void setTotalsCancelledNum(int v) { m_totals[5] = v; }
    // The bound of every wait for the terminal, in milliseconds.
    int waitLimit() const { return m_waitLimitMs; }
    void setWaitLimit(int ms) { m_waitLimitMs = ms > 0 ? ms : 1; }
    Variant ecrInstance() const;

    // Script methods.
    bool init();
    bool isInit() const { return bool(m_lib); }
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

    // Fields of a library 3 answer (n from 1; an empty or missing field is "-1") and the texts
    // of its codes.
    static QString parseBlue(const QString& text, int n, QChar separator = QLatin1Char(';'));
    static QString errorBlue(const QString& code);

private:
    // Runs one operation: the log line, the busy guard, no instance → False.
    bool operation(const QString& logLine, const std::function<bool()>& body);
    QVariant call(const QString& name, QVariantList& args);
    QVariant call(const QString& name, QVariantList&& args = {});
    QVariant get(const QString& name);
    void put(const QString& name, const QVariant& value);
    int getInt(const QString& name) { return get(name).toInt(); }
    QString getText(const QString& name) { return get(name).toString(); }
    // Pauses 50 ms with events; false once the wait's deadline passed (reported).
    bool pace(qint64 deadline);
    bool wait();
    bool exchange(const QString& action, int amount, bool payment);
    void readResponseParameters(int r);
    void readDetailsOf1();
    bool blueResult(const QString& text, const std::function<void()>& onSuccess);
    void log(const QString& text);
    void error(int code, const QString& text);
    void status(int code, const QString& text);
    void takeControlEvents();

    automation::AutomationObjectPtr m_lib;
    int m_posType = -1;
    QString m_logFile;
    bool m_log = false;
    int m_comPort = 0;
    int m_comPortRate = 115200;
    QString m_ip;
    int m_ipPort = 0;
    int m_timeOut = 0;
    int m_language = 2;
    QString m_rrn, m_transactionId, m_authId, m_pan, m_issuerName, m_merchantId, m_terminalId;
    QString m_deviceModelName, m_deviceSerialNumber, m_deviceSoftVer, m_deviceTerminalId, m_libVersion;
    QString m_lastErrorMsg, m_lastStatusMsg;
    int m_totals[6] = { 0, 0, 0, 0, 0, 0 };
    int m_waitLimitMs = 180000;
    bool m_busy = false;
    // Library 2: the completion the control reported for the running operation.
    bool m_completed = false;
    int m_completionCode = 0;
};

void registerBankOle();

} // namespace vmo::devices
