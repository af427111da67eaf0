// Library 1: "ECRCommX.BPOS1Lib", the ECRCommX component.
#include "devices/bank/ole_libraries.h"

namespace vmo::devices {

// Starts each operation with a call and then polls LastResult until the terminal is no longer
// busy. connect(), deviceInfo(), test() and purchase() all go through wait(), which shows status
// texts, reports a failure through lastError() and answers whether the result was 0. The values of
// a finished operation are read from the component's members afterwards and kept in the shared
// terminal state, so they must be read after the wait that belongs to them.
const OleLibrary::OutParameters& Bpos1Lib::outParameters() const
{
    static const OutParameters out = declare({ { "useLogging", { 1 } }, { "SetErrorLang", { 0 } }, { "Purchase", { 0, 1, 2 } },
                                               { "GetBatchTotals", { 0 } }, { "PrintBatchTotals", { 0 } }, { "Settlement", { 0 } } });
    return out;
}

void Bpos1Lib::setUp()
{
    OleTerminalState& s = state();
    s.libVersion = getText(QStringLiteral("LibraryVersion"));
    QVariantList a { s.log ? 1 : 0, s.log ? s.logFile : QString() };
    call(QStringLiteral("useLogging"), a);
    // The path is taken back only with logging on; otherwise the empty text passed in could
    // replace the configured logFile.
    if (s.log)
        s.logFile = a[1].toString();
    QVariantList l { s.language };
    call(QStringLiteral("SetErrorLang"), l);
    s.language = l[0].toInt();
}

// While LastResult is 2 the terminal works (its status texts shown); then 0 is success, 1 a
// failure with its code and text, anything else a failure.
bool Bpos1Lib::wait()
{
    waitLine();
    const qint64 deadline = waitDeadline();
    int r = getInt(QStringLiteral("LastResult"));
    while (r == 2) {
        const QString d = getText(QStringLiteral("LastStatMsgDescription"));
        // The status code is fetched only when there is a text to show with it.
        if (!d.trimmed().isEmpty())
            status(getInt(QStringLiteral("LastStatMsgCode")), d);
        if (!pace(deadline))
            return false;
        r = getInt(QStringLiteral("LastResult"));
    }
    if (r == 1) {
        // lastError() also refreshes lastErrorMsg, so it is called in a statement of its own; the
        // order in which arguments are evaluated is not fixed.
        const int code = lastError();
        error(code, state().lastErrorMsg);
    }
    return r == 0;
}

// A serial port takes precedence: the address is used only when comPort is 0, and its port number
// is passed as text.
bool Bpos1Lib::connect()
{
    const OleTerminalState& s = state();
    if (s.comPort != 0)
        call(QStringLiteral("CommOpen"), { s.comPort, s.comPortRate });
    else if (!s.ip.trimmed().isEmpty())
        call(QStringLiteral("CommOpenTCP"), { s.ip, QString::number(s.ipPort) });
    else
        return false; // nowhere to connect: said without the closing line
    return connectLine(wait());
}

bool Bpos1Lib::disconnect()
{
    call(QStringLiteral("CommClose"));
    pause(500);
    return wait();
}

bool Bpos1Lib::deviceInfo()
{
    call(QStringLiteral("PosGetInfo"));
    if (!wait())
        return false;
    const QString info = getText(QStringLiteral("TerminalInfo")).trimmed();
    log(info);
    // The model before the first blank, the terminal number from there up to a "/".
    const qsizetype blank = info.indexOf(QLatin1Char(' '));
    state().deviceModelName = blank < 0 ? info : info.left(blank);
    if (blank >= 0) {
        const qsizetype slash = info.indexOf(QLatin1Char('/'), blank + 1);
        // For "ABC1 12345/7" the blank is at 4 and the slash at 10, so 5 characters from position
        // 5 give "12345". Without a slash the length is -1, which takes the rest; without a blank
        // the terminal number is left alone.
        state().deviceTerminalId = info.mid(blank + 1, slash < 0 ? -1 : slash - blank - 1);
    }
    return true;
}

bool Bpos1Lib::test()
{
    call(QStringLiteral("Ping"));
    const bool ok = wait();
    // lastError() stands first so that it is called, and lastErrorMsg refreshed, even after a
    // failed wait.
    if (lastError() == 0 && ok) {
        log(QStringLiteral("Є зв'язок з банком"));
        return true;
    }
    error(-1, QStringLiteral("Нема зв'язку з терміналом"));
    return false;
}

void Bpos1Lib::readDetails()
{
    const auto read = [this](const char* name, QString& into) {
        // Each value has its own try, so one that throws does not keep the following ones from
        // being read.
        try {
            const QString v = getText(QString::fromLatin1(name)).trimmed();
            if (!v.isEmpty())
                into = v;
        } catch (...) {
            // A detail the library cannot give is left as it was.
        }
    };
    read("PAN", state().pan);
    read("IssuerName", state().issuerName);
    read("MerchantID", state().merchantId);
    read("TerminalID", state().terminalId);
}

bool Bpos1Lib::purchase(int amount, int extra, int merchant)
{
    QVariantList a { amount, extra, merchant };
    call(QStringLiteral("Purchase"), a);
    if (!wait() || getInt(QStringLiteral("LastResult")) != 0)
        return false;
    OleTerminalState& s = state();
    s.rrn = getText(QStringLiteral("RRN"));
    s.transactionId = QString::number(getInt(QStringLiteral("InvoiceNum")));
    s.authId = getText(QStringLiteral("AuthCode"));
    readDetails();
    call(QStringLiteral("Confirm"));
    // After Confirm the values are read a second time, but a blank text or a number of 0 does not
    // replace what was stored before it.
    if (const QString v = getText(QStringLiteral("RRN")); !v.trimmed().isEmpty())
        s.rrn = v;
    if (const int n = getInt(QStringLiteral("InvoiceNum")); n != 0)
        s.transactionId = QString::number(n);
    if (const QString v = getText(QStringLiteral("AuthCode")); !v.trimmed().isEmpty())
        s.authId = v;
    readDetails();
    // A false answer from here on leaves the rrn, transactionId and authId stored above in place.
    if (!wait() || getInt(QStringLiteral("LastResult")) != 0)
        return false;
    call(QStringLiteral("ReqCurrReceipt"));
    return wait() && getInt(QStringLiteral("LastResult")) == 0;
}

bool Bpos1Lib::xReport(int merchant)
{
    QVariantList a { merchant };
    call(QStringLiteral("GetBatchTotals"), a);
    const bool ok = wait();
    // The order of the names is the layout of totals: amount then count, for debit (0, 1), credit
    // (2, 3) and cancelled (4, 5).
    static const char* const names[6] = { "TotalsDebitAmt", "TotalsDebitNum", "TotalsCreditAmt", "TotalsCreditNum", "TotalsCancelledAmt",
                                          "TotalsCancelledNum" };
    for (int i = 0; i < 6; ++i)
        state().totals[i] = getInt(QString::fromLatin1(names[i]));
    QVariantList p { merchant };
    call(QStringLiteral("PrintBatchTotals"), p);
    call(QStringLiteral("ReqCurrReceipt"));
    // The answer is that of the totals request alone; printing and the receipt do not change it.
    return ok;
}

bool Bpos1Lib::zReport(int merchant)
{
    QVariantList a { merchant };
    call(QStringLiteral("Settlement"), a);
    wait();
    call(QStringLiteral("ReqCurrReceipt"));
    wait();
    return false;
}

int Bpos1Lib::lastError()
{
    state().lastErrorMsg = getText(QStringLiteral("LastErrorDescription"));
    return getInt(QStringLiteral("LastErrorCode"));
}

} // namespace vmo::devices
