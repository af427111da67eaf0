// Library 2: the ActiveX control of AXECR98Lib. The control reports the end of an operation
// only through OnTrxComplete(code): an operation waits until that came, and is judged by
// its code (0 success).
#include "devices/bank/ole_libraries.h"

namespace vmo::devices {

// Drives the control by calling a method and then polling its queued events until the completion
// comes. connect(), test() and payment() start an operation and hand over to wait(), which empties
// the queue through takeEvents(); that sets m_completed and m_completionCode, the state they
// share. beginOperation() has to clear m_completed before an operation, or wait() would return at
// once with the previous code.
const OleLibrary::OutParameters& AxEcrControl::outParameters() const
{
    static const OutParameters out = declare({ { "PathToLogging", { 0 } }, { "PosOpen", { 0 } }, { "PosPurchaseMer", { 0, 2 } } });
    return out;
}

void AxEcrControl::setUp()
{
    state().libVersion = getText(QStringLiteral("DLLVersion"));
    QVariantList a { state().logFile };
    call(QStringLiteral("PathToLogging"), a);
    state().logFile = a[0].toString();
    call(state().log ? QStringLiteral("LoggingON") : QStringLiteral("LoggingOFF"));
}

void AxEcrControl::takeEvents()
{
    // The bound of 100 keeps a queue that never runs dry from holding the caller here. Both
    // prefixes are 12 characters long, so "TrxComplete:5" leaves code 5.
    for (int i = 0; i < 100; ++i) {
        const QString e = getText(QStringLiteral("NextEvent"));
        if (e.isEmpty())
            return;
        if (e.startsWith(QLatin1String("MsgReceived:"))) {
            status(0, e.mid(12));
        } else if (e.startsWith(QLatin1String("TrxComplete:"))) {
            m_completionCode = e.mid(12).toInt();
            m_completed = true;
        }
    }
}

bool AxEcrControl::wait()
{
    waitLine();
    const qint64 deadline = waitDeadline();
    takeEvents();
    while (!m_completed) {
        status(0, QString());
        // When pace() ends the wait, m_completed is still false. That is how connect() and
        // payment() tell a completion that never came from a failure code; they pass only the
        // latter to error().
        if (!pace(deadline))
            return false;
        takeEvents();
    }
    return m_completionCode == 0;
}

bool AxEcrControl::connect()
{
    const OleTerminalState& s = state();
    put(QStringLiteral("TransportType"), 0);
    // Port 0 selects the network: address and port are set first, then TransportType changes to 2,
    // and PosOpen is given 0 as its port.
    if (s.comPort == 0) {
        put(QStringLiteral("PosIP"), s.ip);
        put(QStringLiteral("PosPort"), s.ipPort);
        put(QStringLiteral("TransportType"), 2);
    }
    QVariantList a { s.comPort };
    call(QStringLiteral("PosOpen"), a);
    call(QStringLiteral("PosEchoTest"));
    // A failed wait answers False (the first software answered True after reporting it).
    const bool ok = wait();
    if (!ok && m_completed)
        error(lastError(), state().lastErrorMsg);
    return connectLine(ok);
}

bool AxEcrControl::disconnect()
{
    call(QStringLiteral("PosClose"));
    return true;
}

bool AxEcrControl::deviceInfo() { return call(QStringLiteral("PosGetInfo")).toBool(); }

bool AxEcrControl::test()
{
    call(QStringLiteral("PosEchoTest"));
    return wait() && lastError() == 0;
}

bool AxEcrControl::payment(int amount, int merchant, bool refund)
{
    // A refund uses the same call as a purchase with the sign turned: 1500 is sent as -1500.
    QVariantList a { refund ? -amount : amount, 0, merchant };
    call(QStringLiteral("PosPurchaseMer"), a);
    if (!wait()) {
        if (m_completed)
            error(lastError(), state().lastErrorMsg);
        return false;
    }
    state().rrn = getText(QStringLiteral("TrxRRNp"));
    state().transactionId = getText(QStringLiteral("Receipt"));
    if (refund)
        state().authId = getText(QStringLiteral("AuthCode"));
    return true;
}

bool AxEcrControl::purchase(int amount, int, int merchant) { return payment(amount, merchant, false); }

bool AxEcrControl::purchaseReturn(int amount, const QString&, const QString&, int merchant) { return payment(amount, merchant, true); }

int AxEcrControl::lastError()
{
    state().lastErrorMsg = QStringLiteral("AXErrorCode");
    return m_completionCode;
}

} // namespace vmo::devices
