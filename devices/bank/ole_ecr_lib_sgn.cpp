// Library 0: "ECRCommX.ECRLibSgn".
#include "devices/bank/ole_libraries.h"

namespace vmo::devices {

// Starts each operation with a call and polls GetLastResult until it is no longer 2. wait() holds
// that loop for connect(), purchase() and the reports, shows a waiting text meanwhile and reports
// a failure with the component's code and text. A purchase then reads its reference numbers into
// the shared terminal state, which also supplies the port, its rate and the time limit.
const OleLibrary::OutParameters& EcrLibSgn::outParameters() const
{
    static const OutParameters out = declare({ { "SetUserTimeOut", { 0 } }, { "SetCommNum", { 0, 1 } }, { "TerminalInfo", { 0 } },
                                               { "PosPurchase", { 0, 1 } }, { "PosXBalanceMer", { 0 } }, { "PosSettleMer", { 0 } } });
    return out;
}

void EcrLibSgn::setUp()
{
    state().libVersion = getText(QStringLiteral("LibraryVersion"));
    // A time limit of 0 or less is not sent, so the component keeps its own; otherwise the value
    // left in the argument is taken back into the state.
    if (state().timeOut > 0) {
        QVariantList a { state().timeOut };
        call(QStringLiteral("SetUserTimeOut"), a);
        state().timeOut = a[0].toInt();
    }
}

// While GetLastResult is 2 the terminal works; then 0 is success, 1 a failure with its code
// and text, anything else success.
bool EcrLibSgn::wait()
{
    waitLine();
    const qint64 deadline = waitDeadline();
    int r = getInt(QStringLiteral("GetLastResult"));
    while (r == 2) {
        status(0, QStringLiteral("Зачекайте будь ласка..."));
        if (!pace(deadline))
            return false;
        r = getInt(QStringLiteral("GetLastResult"));
    }
    // Only 1 is reported as an error; a wait ended by pace() answers false without one.
    if (r == 1) {
        const int code = getInt(QStringLiteral("GetLastErrorCode"));
        error(code, getText(QStringLiteral("GetLastErrorText")));
        return false;
    }
    return true;
}

bool EcrLibSgn::connect()
{
    QVariantList a { state().comPort, state().comPortRate };
    call(QStringLiteral("SetCommNum"), a);
    return connectLine(wait());
}

bool EcrLibSgn::disconnect()
{
    call(QStringLiteral("ClosePort"));
    return true;
}

bool EcrLibSgn::deviceInfo()
{
    QVariantList a { QString() };
    return call(QStringLiteral("TerminalInfo"), a).toBool(); // the text is not kept
}

bool EcrLibSgn::purchase(int amount, int extra, int)
{
    QVariantList a { amount, extra, QString() };
    call(QStringLiteral("PosPurchase"), a);
    wait();
    // The result is read again because wait() is more lenient: a result of 3 passes there but
    // fails here, and a wait that ran out fails too while the component still gives 2.
    if (getInt(QStringLiteral("GetLastResult")) != 0)
        return false;
    state().rrn = getText(QStringLiteral("getRRN"));
    state().transactionId = getText(QStringLiteral("InvoiceNum"));
    return true;
}

bool EcrLibSgn::xReport(int merchant)
{
    QVariantList a { merchant };
    call(QStringLiteral("PosXBalanceMer"), a);
    wait();
    return false;
}

bool EcrLibSgn::zReport(int merchant)
{
    QVariantList a { merchant };
    call(QStringLiteral("PosSettleMer"), a);
    wait();
    return false;
}

int EcrLibSgn::lastError()
{
    // The text goes into the state, and the code, read after it, is the return value.
    state().lastErrorMsg = getText(QStringLiteral("GetLastErrorText"));
    return getInt(QStringLiteral("GetLastErrorCode"));
}

} // namespace vmo::devices
