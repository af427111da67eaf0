// Library 4: "CardPay.PosApi". An operation is pos_send of an action, then pos_receive until
// the terminal's final response; the names of its parameters and codes are members read at
// each use.
#include "devices/bank/ole_libraries.h"

namespace vmo::devices {

// Runs payments and reports through one exchange with the terminal. purchase(), xReport() and
// zReport() choose an action, and exchange() sends it and receives responses until one that is not
// a message, a timeout or an identifier. Parameters must be set before that, because exchange()
// sends at once. Positive responses other than a timeout go through readResponseParameters(),
// which copies the known ones into the terminal state.
const OleLibrary::OutParameters& CardPayPosApi::outParameters() const
{
    static const OutParameters out
        = declare({ { "pos_open", { 1 } }, { "pos_get", { 1 } }, { "pos_get_first", { 0, 1 } }, { "pos_get_next", { 0, 1 } } });
    return out;
}

void CardPayPosApi::setUp() { state().libVersion = getText(QStringLiteral("POS_SOFT_VER")); }

bool CardPayPosApi::connect()
{
    const OleTerminalState& s = state();
    // A non-zero port 3 gives "COM3"; port 0 gives the address and its port joined by a colon.
    const QString where = s.comPort ? QStringLiteral("COM%1").arg(s.comPort) : s.ip + QLatin1Char(':') + QString::number(s.ipPort);
    QVariantList a { where, s.logFile };
    return connectLine(call(QStringLiteral("pos_open"), a).toInt() == 1);
}

bool CardPayPosApi::disconnect() { return call(QStringLiteral("pos_close")).toInt() == 1; }

bool CardPayPosApi::purchase(int amount, int, int) { return exchange(QStringLiteral("ACTION_PAYMENT"), amount, true); }

bool CardPayPosApi::xReport(int)
{
    // exchange() sets parameters only for a payment, so the report's own one is set here, before
    // the action is sent.
    call(QStringLiteral("pos_set"), { get(QStringLiteral("POS_REPORT")), 2 });
    return exchange(QStringLiteral("ACTION_REPORT"), 0, false);
}

bool CardPayPosApi::zReport(int)
{
    call(QStringLiteral("pos_set"), { get(QStringLiteral("POS_REPORT")), 2 });
    return exchange(QStringLiteral("ACTION_CLOSE_DAY"), 0, false);
}

bool CardPayPosApi::exchange(const QString& action, int amount, bool payment)
{
    if (payment) {
        call(QStringLiteral("pos_set"), { get(QStringLiteral("POS_AMOUNT")), QString::number(amount) });
        call(QStringLiteral("pos_set"), { get(QStringLiteral("POS_CURRENCY")), QStringLiteral("980") });
    }
    if (call(QStringLiteral("pos_send"), { get(action) }).toInt() == 0)
        error(-110, QStringLiteral("Неможливо відправити дані та термінал!"));
    const qint64 deadline = waitDeadline();
    bool confirmed = false;
    for (;;) {
        const int r = call(QStringLiteral("pos_receive"), { 30000 }).toInt();
        log(QStringLiteral("response = ") + QString::number(r));
        const int timeoutCode = getInt(QStringLiteral("RESP_TIMEOUT"));
        // Parameters are stored as they arrive, before the outcome is known, so the state may hold
        // a rrn even when the exchange ends without a confirmation.
        if (r > 0 && r != timeoutCode)
            readResponseParameters(r);
        if (r == 0) {
            QVariantList a { get(QStringLiteral("POS_TRANS_STATUS")), state().lastStatusMsg };
            call(QStringLiteral("pos_get"), a);
            state().lastStatusMsg = a[1].toString();
            error(-110, QStringLiteral("Операція не успішна!\r\n") + state().lastStatusMsg);
        }
        if (r == getInt(QStringLiteral("RESP_CONFIRM")))
            confirmed = true;
        // These three responses mean that more will follow. Any other ends the loop, and the
        // answer is true only if RESP_CONFIRM was received.
        if (r != getInt(QStringLiteral("RESP_MESSAGE")) && r != timeoutCode && r != getInt(QStringLiteral("RESP_IDENTIFIER")))
            break;
        // The deadline is handed over only between two receives, so a long pos_receive can run
        // past it.
        if (!pace(deadline))
            return false;
    }
    return confirmed;
}

void CardPayPosApi::readResponseParameters(int r)
{
    log(QStringLiteral("response = ") + QString::number(r));
    QVariantList a { QString(), QString() };
    bool more = call(QStringLiteral("pos_get_first"), a).toBool();
    // The cap of 1000 ends the listing even if the component keeps announcing another parameter.
    for (int n = 0; more && n < 1000; ++n) {
        const QString name = a[0].toString(), value = a[1].toString();
        status(0, name + QLatin1Char(' ') + value);
        log(QStringLiteral("param =") + name + QStringLiteral(" Val = ") + value);
        // Names are compared in lower case, so "RRN" and "rrn" both match.
        const QString key = name.toLower();
        if (key == QLatin1String("rrn"))
            state().rrn = value;
        else if (key == QLatin1String("approval"))
            state().authId = value;
        else if (key == QLatin1String("trans_rcpt"))
            state().transactionId = value;
        // Fresh empty texts keep the previous pair from being passed into the next call.
        a = { QString(), QString() };
        more = call(QStringLiteral("pos_get_next"), a).toBool();
    }
}

} // namespace vmo::devices
