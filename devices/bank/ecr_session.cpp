/*
 * Runs the desk's side of the serial dialogue with a card terminal. feed hands bytes to EcrFramer,
 * which cuts out frames and checks their LRC; frame sorts them into amount requests, starts,
 * results and ends, and the answers go out through EcrHost. The phase moves from Idle to
 * AmountSent, then to Done, with Started between them if a start message was accepted, and it
 * decides whether a start or result is taken. m_lastRaw and m_lastAnswer give a repeated message
 * its earlier answer. tick must be called regularly during a wait, or a silent terminal is never
 * timed out.
 */
#include "devices/bank/ecr_session.h"

#include "devices/common/card_masking.h"

#include "platform/base/codepage.h"

namespace vmo::devices {

// XOR of the bytes, so 05 and 03 give 06; empty input gives 0.
char ecrLrc(QByteArrayView covered)
{
    char x = 0;
    for (char c : covered)
        x ^= c;
    return x;
}

// The LRC covers the body and ETX but not STX, and EcrFramer::feed checks it over the same range.
QByteArray ecrFrame(const QByteArray& body)
{
    QByteArray covered = body + ecr::ETX;
    return ecr::STX + covered + ecrLrc(covered);
}

namespace {

QByteArray twelveDigits(qint64 v) { return QByteArray::number(v).rightJustified(12, '0'); }

} // namespace

// Amount 1500 with discount 200 gives "05=000000001500", FS, "41=000000000200". The upper bound is
// the largest 12-digit number, as padding does not shorten a longer one. An empty result means the
// amount cannot be sent; a discount of zero or less just leaves its field out.
QByteArray ecrAmountFrame(qint64 amount, qint64 discount)
{
    if (amount < 0 || amount > 999999999999LL || discount > 999999999999LL)
        return {};
    QByteArray body = "05=" + twelveDigits(amount);
    if (discount > 0)
        body += ecr::FS + QByteArray("41=") + twelveDigits(discount);
    return ecrFrame(body);
}

// The first field that starts with the tag wins, and its value is cut at 1000 bytes. A missing
// field and an empty one both come back empty.
QByteArray ecrField(const QByteArray& body, const char* tag)
{
    const QByteArray t(tag);
    for (const QByteArray& part : body.split(ecr::FS))
        if (part.startsWith(t))
            return part.mid(t.size(), 1000);
    return {};
}

QString ecrMessage(int index, int lang)
{
    // 0-7 are the first software's; 8 and 9 tell of the port (its name follows).
    static const char* const texts[10][3] = {
        { "[1] Не найден компонент для чтения порта!", "[1] Не знайдено компонент для обробки порта!", "[1] Com port not found!" },
        { "[2] Запрос суммы платежа от терминала...", "[2] Запит на суму платежу від терминалу...", "[2] Request for payment is coming..." },
        { "[3] Отмена операции...", "[3] Скасування операції...", "[3] Canceling operation..." },
        { "[4] Отправлена сумма платежа ", "[4] Відправлена сума платежу ", "[4] Payment amount has been sent " },
        { "[5] Ожидание ответа...", "[5] Очікування відповіді...", "[5] Waiting answer..." },
        { "[6] Ошибка", "[6] Помилка", "[6] Error" },
        { "[7] Подтверджено", "[7] Підтверджено", "[7] Confirmed" },
        { "[8] Ожидание карты...", "[8] Очікування картки...", "[8] Waiting card..." },
        { "[9] Порт терминала отключен: ", "[9] Порт термінала відключено: ", "[9] Terminal port lost: " },
        { "[10] Порт терминала снова открыт: ", "[10] Порт термінала знову відкрито: ", "[10] Terminal port open again: " },
    };
    // The index is one below the number in the text: 8 gives "[9]". Outside the table the answer
    // is an empty string.
    if (index < 0 || index > 9 || lang < 0 || lang > 2)
        return {};
    return QString::fromUtf8(texts[index][lang]);
}

QStringList ecrPosTypeNames()
{
    return { QStringLiteral("Не выбрано"), QStringLiteral("«Ingenico» ICT220 Ver. 3"), QStringLiteral("«Ingenico» ICT220 Ver. 3+"),
             QStringLiteral("«Ingenico» ICT220 Ver. 3.2") };
}

// Makes a frame fit for the log: field 01= goes through maskCard and a non-empty 02= becomes three
// stars whatever its length. The other fields, ETX and the LRC are kept.
QString ecrLogText(const QByteArray& frame)
{
    QByteArray out;
    const QList<QByteArray> parts = frame.split(ecr::FS);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i)
            out += ecr::FS;
        QByteArray p = parts[i];
        // The first field still has STX before its tag, so the tag is looked for one byte later.
        const qsizetype lead = p.startsWith(ecr::STX) ? 1 : 0;
        const QByteArray field = p.mid(lead, 3);
        if (field == "01=" || field == "02=") {
            // The value runs to ecr::ETX in the last field.
            const qsizetype etx = p.indexOf(ecr::ETX, lead);
            const QByteArray value = p.mid(lead + 3, etx < 0 ? -1 : etx - lead - 3);
            const QByteArray masked = field == "01=" ? maskCard(decode(value)).toLatin1() : QByteArray(value.isEmpty() ? 0 : 3, '*');
            p = p.left(lead + 3) + masked + (etx < 0 ? QByteArray() : p.mid(etx));
        }
        out += p;
    }
    return decode(out);
}

// State and body survive between calls, so one frame may come in several chunks and one chunk may
// hold several frames. Outside a frame only STX and EOT count; other bytes are skipped.
std::vector<EcrFramer::Frame> EcrFramer::feed(QByteArrayView bytes)
{
    std::vector<Frame> frames;
    for (char c : bytes) {
        switch (m_state) {
        case State::Idle:
            if (c == ecr::STX) {
                m_body.clear();
                m_state = State::Body;
            } else if (c == ecr::EOT) {
                frames.push_back({ Frame::Eot, QByteArray(1, ecr::EOT), {} });
            }
            break;
        case State::Body:
            if (c == ecr::ETX) {
                m_state = State::Lrc;
            } else if (c == ecr::STX) {
                m_body.clear(); // a frame cut short; the terminal started again
            } else if (m_body.size() >= 4096) {
                m_state = State::Idle; // no frame is that long: noise
                m_body.clear();
            } else {
                m_body += c;
            }
            break;
        case State::Lrc: {
            // Whatever byte follows ETX is taken as the LRC, even one equal to STX or EOT, since a
            // checksum can have any value.
            Frame f;
            f.body = m_body;
            f.raw = ecr::STX + m_body + ecr::ETX + c;
            f.kind = ecrLrc(m_body + ecr::ETX) == c ? Frame::Data : Frame::BadLrc;
            frames.push_back(std::move(f));
            m_body.clear();
            m_state = State::Idle;
            break;
        }
        }
    }
    return frames;
}

void EcrFramer::reset()
{
    m_state = State::Idle;
    m_body.clear();
}

EcrSession::EcrSession(EcrHost& host, Clock clock) : m_host(host), m_clock(std::move(clock)) { }

// A setting of zero or less falls back to 180 s.
int64_t EcrSession::timeOutMs() const { return m_timeOut > 0 ? int64_t(m_timeOut) * 1800 * 1000 : int64_t(180) * 1000; }

void EcrSession::reset()
{
    m_framer.reset();
    m_waiting.clear();
    m_phase = Phase::Idle;
    m_lastRaw.clear();
    m_lastAnswer = 0;
}

void EcrSession::feed(QByteArrayView bytes)
{
    if (!active())
        return;
    for (const EcrFramer::Frame& f : m_framer.feed(bytes))
        frame(f);
}

void EcrSession::frame(const EcrFramer::Frame& f)
{
    // Any complete frame restarts the wait, even one with a bad LRC, as it shows that the terminal
    // is still there.
    m_lastPacketMs = m_clock();
    if (f.kind == EcrFramer::Frame::BadLrc) {
        // The body is not looked at, and m_lastRaw stays as it was, so a clean repeat is handled
        // as a new message.
        m_host.write(QByteArray(1, ecr::kRefuse));
        return;
    }
    m_host.log(QStringLiteral("[-17]") + maskCardsIn(ecrLogText(f.raw)));
    if (f.kind == EcrFramer::Frame::Eot) {
        finish();
        return;
    }
    const QByteArray& body = f.body;
    if (body == QByteArray(1, 0x05)) {
        amountRequest();
        return;
    }
    const auto has = [&](const char* tag) {
        const QByteArray t(tag);
        for (const QByteArray& part : body.split(ecr::FS))
            if (part.startsWith(t))
                return true;
        return false;
    };
    // Field 06= marks a result. It is tested first because a result that also carries 03= and 10=
    // would pass for a start. A message that fits neither gets no answer.
    if (has("01=") && has("06=")) {
        result(body, f.raw);
    } else if (has("01=") && has("03=") && has("10=")) {
        start(body, f.raw);
    }
}

// Tells the script of one status and returns Apply as the handler left it; the value passed in
// stands if the handler does not change it.
bool EcrSession::raise(const QString& status, const QByteArray& body, bool apply)
{
    EcrOperation op;
    op.apply = apply;
    op.status = status;
    op.discount = QStringLiteral("0");
    // These three statuses come with no message behind them, so the card fields stay empty and the
    // discount is "0".
    const bool fields = status != QLatin1String("WAIT") && status != QLatin1String("TIMEOUT") && status != QLatin1String("FINISH");
    if (fields) {
        const auto f = [&](const char* tag) { return decode(ecrField(body, tag)); };
        op.cardNo = f("01=");
        op.cardType = f("04=");
        op.cardHolder = f("02=");
        op.operation = f("03=");
        op.answer = f("06=");
        op.bankType = f("10=");
        if (status == QLatin1String("CANCEL_1")) {
            op.discountType = f("42=");
            op.discount = f("41=");
        } else if (m_posType == 1) {
            op.discountType = QStringLiteral("CT");
        } else if (m_posType == 2) {
            op.discountType = f("41=");
            op.discount = f("40=");
        } else {
            op.discountType = f("42=");
            op.discount = f("41=");
        }
    }
    m_host.requestOperation(op);
    return op.apply;
}

// Keeps the frame with its answer, so that start and result can recognise a repeat and send the
// same byte again.
void EcrSession::answer(char byte, const QByteArray& raw)
{
    m_host.write(QByteArray(1, byte));
    m_lastRaw = raw;
    m_lastAnswer = byte;
}

void EcrSession::amountRequest()
{
    // A new dialogue: whatever came before is over.
    m_lastRaw.clear();
    m_phase = Phase::Idle;
    raise(QStringLiteral("WAIT"), {});
    m_host.log(msg(1));
    // The request is acknowledged before the script is asked; the amount frame or the refusal
    // follows as a second message.
    m_host.write(QByteArray(1, ecr::ACK));
    int amount = 0, discount = 0;
    bool apply = false;
    m_host.requestAmount(amount, discount, apply);
    if (apply) {
        // An int cannot exceed twelve digits, so here only a negative amount gives an empty frame;
        // it is then refused like an Apply of False.
        const QByteArray frame = ecrAmountFrame(amount, discount);
        if (frame.isEmpty()) {
            m_host.error(QStringLiteral("Amount not accepted: ") + QString::number(amount));
            apply = false;
        } else {
            m_host.write(frame);
            m_host.log(msg(3) + QString::number(amount));
            m_waiting = QStringLiteral("WAIT");
            m_phase = Phase::AmountSent;
            // The wait is counted from the sending of the amount, so time the script spent on
            // finding it is not taken from the terminal.
            m_lastPacketMs = m_clock();
            m_host.setTimerRunning(true);
            raise(QStringLiteral("WAIT"), {});
            m_host.log(msg(4));
            return;
        }
    }
    m_host.write(QByteArray(1, ecr::kRefuse));
    m_host.log(msg(2));
    raise(QStringLiteral("CANCEL_1"), {});
}

void EcrSession::start(const QByteArray& body, const QByteArray& raw)
{
    if (raw == m_lastRaw && m_lastAnswer) {
        m_host.write(QByteArray(1, m_lastAnswer));
        return;
    }
    // A start is accepted only once per amount: after an accepted one the phase is Started, and a
    // different start message is refused.
    if (m_phase != Phase::AmountSent) {
        m_host.write(QByteArray(1, ecr::kRefuse));
        m_host.error(QStringLiteral("Terminal message out of order refused"));
        return;
    }
    const bool apply = raise(QStringLiteral("START"), body);
    answer(apply ? ecr::ACK : ecr::kRefuse, raw);
    if (apply) {
        m_phase = Phase::Started;
    } else {
        m_host.log(msg(2));
        raise(QStringLiteral("CANCEL_3"), body);
    }
}

void EcrSession::result(const QByteArray& body, const QByteArray& raw)
{
    // A repeat (the terminal did not hear the answer) gets the same answer, with no events:
    // the script must not register one payment twice.
    if (raw == m_lastRaw && m_lastAnswer) {
        m_host.write(QByteArray(1, m_lastAnswer));
        return;
    }
    if (m_phase != Phase::AmountSent && m_phase != Phase::Started) {
        // No amount is outstanding (never sent, or the wait timed out): the desk did not
        // take this payment.
        m_host.write(QByteArray(1, ecr::kRefuse));
        m_host.error(QStringLiteral("Terminal message out of order refused"));
        return;
    }
    // Stopped before the script is called, so a slow GET handler cannot run into a TIMEOUT for a
    // payment that has already answered.
    m_host.setTimerRunning(false);
    m_waiting = QStringLiteral("GET");
    m_phase = Phase::Done;
    bool apply = raise(QStringLiteral("GET"), body);
    // The terminal gets its answer here, after GET; Apply in the later OK and ERROR events no
    // longer changes it.
    answer(apply ? ecr::ACK : ecr::kRefuse, raw);
    if (!apply) {
        m_host.log(msg(2));
        raise(QStringLiteral("CANCEL_2"), body);
        return;
    }
    const QString code = decode(ecrField(body, "06="));
    if (codeListed(m_codeOk, code)) {
        m_host.log(msg(6));
        apply = raise(QStringLiteral("OK"), body, apply);
    }
    // A code in both lists raises OK and then ERROR, unless the OK handler clears Apply. A code in
    // neither list raises no further event.
    if (apply && codeListed(m_codeError, code)) {
        m_host.log(msg(5));
        raise(QStringLiteral("ERROR"), body, apply);
    }
}

void EcrSession::finish()
{
    // The last frame and its answer are kept, so a result repeated after the EOT still gets the
    // same byte.
    m_phase = Phase::Idle;
    raise(QStringLiteral("FINISH"), {});
}

void EcrSession::tick()
{
    if (m_waiting != QLatin1String("WAIT"))
        return;
    // Exactly the limit still counts as waiting: with 180000 ms the time-out comes from 180001 on.
    if (m_clock() - m_lastPacketMs <= timeOutMs())
        return;
    // Cleared before the event, so the time-out is raised once and a result that comes late is
    // refused.
    m_waiting.clear();
    m_phase = Phase::Idle;
    m_host.setTimerRunning(false);
    raise(QStringLiteral("TIMEOUT"), {});
}

// The list is split at semicolons and its entries trimmed, so "00; 10" holds "00" and "10". The
// comparison is of text: "0" does not match "00". An empty code is never listed.
bool EcrSession::codeListed(const QString& list, const QString& code)
{
    if (code.isEmpty())
        return false;
    for (const QString& c : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (c.trimmed() == code)
            return true;
    return false;
}

} // namespace vmo::devices
