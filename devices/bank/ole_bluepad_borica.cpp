// Library 3: "BluePad50v2.Borica". It answers in ";"-separated texts; field 2 is the result
// code (0 success), and its codes have texts of their own.
#include "devices/bank/ole_libraries.h"

#include <QStringList>

namespace vmo::devices {

namespace {
// Turns the component's text answers into results and terminal state. purchase(), purchaseReturn()
// and zReport() make their call, take the answer from its output argument, log it and pass it to
// result(), which cuts out the code with parseBlue() and either runs the caller's success step or
// reports a failure with the text of errorBlue(). test() tries the terminal before the bank, and
// xReport() reads its answer straight into the totals. connect() has to come first, since it opens
// the port.
const QString kNoTerminal = QStringLiteral("Нема зв'язку з терміналом");
}

const OleLibrary::OutParameters& BluePadBorica::outParameters() const
{
    // Argument positions count from 0 and must agree with the a[n] read after each call: Purchase
    // answers in a[1], VoidOfPurchase in a[3].
    static const OutParameters out = declare({ { "OpenPort", { 1 } }, { "GetPinpadInfo", { 0, 1, 2, 3, 4 } }, { "TestConnection", { 0 } },
                                               { "Purchase", { 0, 1 } }, { "VoidOfPurchase", { 0, 1, 2, 3 } }, { "PurchaseReturn", { 0, 1, 2 } },
                                               { "GetXReport", { 0 } }, { "EndOfDay", { 0 } } });
    return out;
}

void BluePadBorica::setUp()
{
    put(QStringLiteral("SaveLog"), state().log);
    put(QStringLiteral("LogFileName"), state().logFile);
}

bool BluePadBorica::connect()
{
    QVariantList a { QStringLiteral("COM%1").arg(state().comPort), state().comPortRate };
    // The && keeps the order: Ping is tried only once OpenPort has succeeded.
    return connectLine(call(QStringLiteral("OpenPort"), a).toBool() && call(QStringLiteral("Ping")).toBool());
}

bool BluePadBorica::disconnect() { return call(QStringLiteral("ClosePort")).toBool(); }

bool BluePadBorica::deviceInfo()
{
    OleTerminalState& s = state();
    // The current values go in and whatever the arguments hold afterwards is copied back, even
    // when the call answers false. The fifth argument is not read back.
    QVariantList a { s.deviceModelName, s.deviceSerialNumber, s.deviceSoftVer, s.deviceTerminalId, false };
    const bool ok = call(QStringLiteral("GetPinpadInfo"), a).toBool();
    s.deviceModelName = a[0].toString();
    s.deviceSerialNumber = a[1].toString();
    s.deviceSoftVer = a[2].toString();
    s.deviceTerminalId = a[3].toString();
    return ok;
}

// The success step runs here, before the return, and only for a code of exactly "0"; on a failure
// it is skipped, so the state it would fill keeps its earlier values.
bool BluePadBorica::result(const QString& text, const std::function<void()>& onSuccess)
{
    const QString code = parseBlue(text, 2);
    if (code == QLatin1String("0")) {
        onSuccess();
        return true;
    }
    bool isNumber = false;
    const int c = code.toInt(&isNumber);
    // A code that is no number is reported as -1 with an empty text. A missing code field gives
    // the same, because parseBlue() turns it into "-1", which has no entry in the table.
    error(isNumber ? c : -1, errorBlue(code));
    return false;
}

bool BluePadBorica::test()
{
    if (!call(QStringLiteral("Ping")).toBool()) {
        error(-1, kNoTerminal);
        return false;
    }
    log(QStringLiteral("Є зв'язок з терміналом"));
    QVariantList a { QString() };
    call(QStringLiteral("TestConnection"), a);
    const QString text = a[0].toString();
    log(text);
    if (parseBlue(text, 2) == QLatin1String("0")) {
        log(QStringLiteral("Є зв'язок з банком"));
        return true;
    }
    log(QStringLiteral("Нема зв'язку з банком"));
    // The code is known not to be "0" here, so result() takes its failure path: it reports the
    // bank's code and answers false.
    return result(text, [] {});
}

bool BluePadBorica::purchase(int amount, int, int)
{
    QVariantList a { amount, QString() };
    call(QStringLiteral("Purchase"), a);
    const QString text = a[1].toString();
    log(text);
    // Capturing by reference holds because result() calls the lambda before it returns, while text
    // is still alive.
    return result(text, [&] {
        OleTerminalState& s = state();
        // These fields are stored as parseBlue() gives them, so one that is empty or missing in
        // the answer becomes "-1" in the state.
        s.rrn = parseBlue(text, 3);
        s.transactionId = parseBlue(text, 6);
        s.authId = parseBlue(text, 8);
        log(s.transactionId + QLatin1Char(' ') + s.rrn);
    });
}

bool BluePadBorica::purchaseReturn(int amount, const QString& rrn, const QString& voidRef, int)
{
    QVariantList a;
    QString text;
    // A non-empty voidRef selects the cancelling call, which has one argument more; that moves the
    // answer from a[2] to a[3]. The fields used from it are the same for both calls.
    if (!voidRef.isEmpty()) {
        a = { amount, rrn, voidRef, QString() };
        call(QStringLiteral("VoidOfPurchase"), a);
        text = a[3].toString();
    } else {
        a = { amount, rrn, QString() };
        call(QStringLiteral("PurchaseReturn"), a);
        text = a[2].toString();
    }
    log(text);
    return result(text, [&] {
        OleTerminalState& s = state();
        s.rrn = parseBlue(text, 3);
        s.transactionId = parseBlue(text, 8);
        log(s.transactionId + QLatin1Char(' ') + s.rrn);
    });
}

bool BluePadBorica::xReport(int)
{
    QVariantList a { QString() };
    const bool ok = call(QStringLiteral("GetXReport"), a).toBool();
    const QString text = a[0].toString();
    log(text);
    // Entries 1-3: kind (D debit, C credit), operation (O, R for cancelled), count, amount.
    int* totals = state().totals;
    // Each entry is cut again at blanks. "D x O 3 1500" gives kind D, operation O, count 3 and
    // amount 1500, so totals[0] becomes 1500 and totals[1] becomes 3. A missing entry reads as
    // "-1", fits no branch and changes no total.
    for (int i = 1; i <= 3; ++i) {
        const QString entry = parseBlue(text, i);
        const QString kind = parseBlue(entry, 1, QLatin1Char(' '));
        const QString op = parseBlue(entry, 3, QLatin1Char(' '));
        const int count = parseBlue(entry, 4, QLatin1Char(' ')).toInt();
        const int sum = parseBlue(entry, 5, QLatin1Char(' ')).toInt();
        if (op == QLatin1String("R") && (kind == QLatin1String("D") || kind == QLatin1String("C"))) {
            totals[4] = sum;
            totals[5] = count;
        } else if (op == QLatin1String("O") && kind == QLatin1String("D")) {
            totals[0] = sum;
            totals[1] = count;
        } else if (op == QLatin1String("O") && kind == QLatin1String("C")) {
            totals[2] = sum;
            totals[3] = count;
        }
    }
    return ok;
}

bool BluePadBorica::zReport(int)
{
    QVariantList a { QString() };
    call(QStringLiteral("EndOfDay"), a);
    const QString text = a[0].toString();
    log(text);
    return result(text, [] {});
}

int BluePadBorica::lastError()
{
    // The text is stored in the state as a side effect; only the code is returned.
    state().lastErrorMsg = getText(QStringLiteral("LastErrorMsg"));
    return getInt(QStringLiteral("LastErrorCode"));
}

// Differs from a plain split in long runs of separators: "a;;b" and "a;;;b" both give "a", "" and
// "b", so "b" is field 3 in each. The counter run holds the separators seen in a row and returns
// to 0 at any other character.
QString BluePadBorica::parseBlue(const QString& text, int n, QChar separator)
{
    QStringList fields;
    QString current;
    int run = 0;
    for (QChar c : text) {
        if (c == separator) {
            // One separator ends a field; a second in a row leaves an empty one; more add none.
            if (run < 2)
                fields << current;
            current.clear();
            ++run;
            continue;
        }
        run = 0;
        current += c;
    }
    // The last field has no separator after it and is added here, so even an empty text yields one
    // field.
    fields << current;
    if (n < 1 || n > fields.size())
        return QStringLiteral("-1");
    const QString f = fields[n - 1];
    // Callers cannot tell an empty field from one past the end, nor either from a field that
    // really holds "-1".
    return f.isEmpty() ? QStringLiteral("-1") : f;
}

QString BluePadBorica::errorBlue(const QString& code)
{
    static const std::pair<int, const char*> texts[] = {
        { 0, " no error" }, { 1, " some error" }, { 2, " no valid command or subcommand code" }, { 3, " invalid paremeter" },
        { 4, " address is outside limits" }, { 5, " value is outside limits" }, { 6, " length is outside limiuts" },
        { 7, " the action is not permit in current state" }, { 8, " there is no data to be returned" }, { 9, " timeout is occur" },
        { 10, " invalid key number" }, { 11, " invalid key attributes(ussage)" }, { 12, " calling of non-existing device" },
        { 13, " (no used in this FW version)" }, { 14, " Pin entering limit exceed" }, { 15, " some error in flash commands" },
        { 16, " some hardware error" }, { 17, " (no used in this FW version)" }, { 18, " the button \"CANCEL\" is pressed" },
        { 19, " invalid signature" }, { 20, " invalid data in header" }, { 21, " incorrent password" }, { 22, " invalid key format" },
        { 23, " some error in smart card reader" }, { 24, " error code is returned from HAL functions" },
        { 25, " invalid key (may be no pressent)" }, { 26, " the PIN length is <4 or >12" },
        { 27, " Issuer or ICC key invalid remainder length" }, { 28, " (no used in this FW version)" },
        { 29, " (no used in this FW version)" }, { 30, " (no used in this FW version)" }, { 31, " The action is not permited" },
        { 32, " TMK is not loaded. The action cannot be executed" }, { 33, " Wrong kek format" }, { 34, " Dublicated key" },
        { 35, " general keyboard error" }, { 36, " the keyboard is no calibrated" }, { 37, " keyboard bug detected" },
        { 38, " the device is busy, tray again" }, { 39, " the devicete in security tampered" }, { 40, " error in encrypted head" },
        { 41, " the button \"OK\" is pressed" }, { 42, " wrong PAN" }, { 43, " no enought memory" }, { 44, " some EMV error" },
        { 45, " cryptographic error" }, { 46, " something is received" }, { 47, " wrong version. update to old firmware for example" },
        { 48, " printer is out of paper" }, { 49, " printer is overheating" }, { 50, " the device is not connected" },
        { 51, " use the chip reader" }, { 52, " end the day first" }, { 56, " error open socket" },
    };
    bool ok = false;
    const int c = code.toInt(&ok);
    // toInt() accepts blanks around a number, so the comparison with the trimmed text is what
    // refuses a code such as " 5".
    if (!ok || code.trimmed() != code)
        return {};
    // The numbers have a gap (53 to 55), so entries are searched by number, not used as an index;
    // a code without an entry gives an empty text.
    for (const auto& [n, t] : texts)
        if (n == c)
            return QString::fromLatin1(t);
    return {};
}

} // namespace vmo::devices
