/*
 * Turns the bytes of a retail scale into weights and decides what to send it. ScalesSession does
 * no I/O itself: request() sends the query of the current type through the host, feed() collects
 * replies in m_buffer and cuts frames from them, and packet() reads a frame, which can move a
 * handshake on, report an error or deliver a weight. m_state separates the two phases of types 1
 * and 2, while m_awaiting and m_requestMs let the next request() see that the last one went
 * unanswered. The free functions are stateless tables and text helpers.
 */
#include "devices/scales/scales_protocol.h"

#include "platform/base/codepage.h"

namespace vmo::devices {

namespace {

// ASCII control characters. ENQ, ACK and DC1 make up the type 2 handshake, SOH and EOT bound its
// weight frame, ETX shows that the frame carries a checksum, and STX opens a type 7 frame.
constexpr char kScaleSoh = 0x01, kScaleStx = 0x02, kScaleEtx = 0x03, kScaleEot = 0x04, kScaleEnq = 0x05, kScaleAck = 0x06, kScaleDc1 = 0x11;

QString scaleText(const QByteArray& bytes) { return decode(bytes); }

QString scaleHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')).toUpper(); }

} // namespace

// The position in the list is the type number, so names may be appended but not reordered. Five
// names plus the four of the full build make the 9 that scalesTypeCount returns; change both
// together.
QStringList scalesTypeNames(ScalesProfile profile)
{
    QStringList names {
        QStringLiteral("Не выбрано"),
        QStringLiteral("«МАССА-К» МК_ТВ, МК_ТН"),
        QStringLiteral("«CAS» АР, AD, DB, ER, EM"),
        QStringLiteral("ВА-xx, ВЕ-xx, ПВ-xx, ПВм-xx, ВТА-60, ICSxxNT, TigerE"),
        QStringLiteral("ВР4149, BS-15D1.3T"),
    };
    if (profile == ScalesProfile::Full)
        names << QStringLiteral("ВH-600 Промприлад") << QStringLiteral("«DIGI» DS-788") << QStringLiteral("«Axis»")
              << QStringLiteral("«UPA-Q» continuous mode (made in China)");
    return names;
}

int scalesTypeCount(ScalesProfile profile) { return profile == ScalesProfile::Full ? 9 : 5; }

// The braces fill change, baud and evenParity in that order. An empty result keeps change false:
// types 0, 4 and 5 get it, and so do 6 to 8 in the old build.
ScalesPortSettings scalesPortSettings(int type, ScalesProfile profile)
{
    switch (type) {
    case 1:
    case 3:
        return { true, 4800, true };
    case 2:
        return { true, 9600, false };
    case 6:
    case 7:
    case 8:
        if (profile == ScalesProfile::Full)
            return { true, 9600, false };
        return {};
    default:
        return {};
    }
}

QByteArray scalesRequest(int type)
{
    switch (type) {
    case 1:
        return QByteArrayLiteral("D");
    case 2:
        return QByteArray(1, kScaleEnq);
    case 3:
    case 5:
        // The length is given because the request holds zero bytes; without it the constructor
        // would stop at the first one and give an empty array.
        return QByteArray("\x00\x00\x03", 3);
    case 4:
        return QByteArray("\x00\x00\x03\x00\x00\x00\x00\x00", 8);
    case 6:
        return QByteArray("\x05\r", 2);
    default:
        return {};
    }
}

QString scalesMessage(int number, int lang)
{
    // 1-4 are the first software's; 5-9 tell what it raised or kept silent about.
    static const char* const texts[9][3] = {
        { "[1] Не найден компонент для чтения порта!", "[1] Не знайдено компонент для обробки порта!", "[1] Com port not found!" },
        { "[2] Весы перегружены!", "[2] Вага перевантажена!", "[2] Scales are overvalue!" },
        { "[3] Отрицательный вес!", "[3] Від`ємна вага!", "[3] Weight <0!" },
        { "[4] Весы не отвечают!", "[4] Вага не відповідає!", "[4] Scales does not answer!" },
        { "[5] Вес не является числом: ", "[5] Вага не є числом: ", "[5] Weight is not a number: " },
        { "[6] Ответ весов не распознан: ", "[6] Відповідь ваги не розпізнано: ", "[6] Weight frame not understood: " },
        { "[7] Ошибка контрольной суммы: ", "[7] Помилка контрольної суми: ", "[7] Checksum error: " },
        { "[8] Порт весов отключен: ", "[8] Порт ваги відключено: ", "[8] Scales port lost: " },
        { "[9] Порт весов снова открыт: ", "[9] Порт ваги знову відкрито: ", "[9] Scales port open again: " },
    };
    // Both indexes are checked before the table is read. Messages count from 1 and rows from 0, so
    // message 4 in language 2 is texts[3][2]. A tenth message needs a new row and a higher limit
    // here.
    if (number < 1 || number > 9 || lang < 0 || lang > 2)
        return {};
    return QString::fromUtf8(texts[number - 1][lang]);
}

// XOR of the bytes, 0 for empty input: 31 and 32 hex give 03.
int stringLrc(const QByteArray& bytes)
{
    unsigned char x = 0;
    for (char c : bytes)
        x ^= static_cast<unsigned char>(c);
    return x;
}

// Keeps ASCII digits alone, so "-1.250 kg" gives "1250". The sign is lost, which is why callers
// look for a minus before they call this.
QString digitsOnly(const QString& s)
{
    QString out;
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

// Writes the low eight bits, highest first: 5 gives "00000101" and 256 gives eight zeros.
QString byteToBinStr(int value)
{
    QString out;
    for (int bit = 7; bit >= 0; --bit)
        out += (value >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Reverse of byteToBinStr. A character other than '1' counts as 0, and the mask keeps the last
// eight bits, so nine ones give 255.
int bitToInt(const QString& bits)
{
    int v = 0;
    for (QChar c : bits)
        v = (v << 1) | (c == QLatin1Char('1') ? 1 : 0);
    return v & 0xFF;
}

QString replaceStr(const QString& s, const QString& oldText, const QString& newText)
{
    // QString::replace with an empty search text would insert newText around every character.
    if (oldText.isEmpty())
        return s;
    QString out = s;
    return out.replace(oldText, newText);
}

ScalesSession::ScalesSession(ScalesHost& host, Clock clock, ScalesProfile profile)
    : m_host(host), m_clock(std::move(clock)), m_profile(profile)
{
}

void ScalesSession::setType(int type)
{
    // m_state is left alone: the next request() puts it back to Hey, and the streaming types do
    // not depend on it.
    m_type = type;
    m_buffer.clear();
}

// In the old build types 5 to 8 neither ask nor stream, so request() and feed() ignore them.
bool ScalesSession::asks() const { return m_type >= 1 && m_type <= (m_profile == ScalesProfile::Full ? 6 : 4); }
bool ScalesSession::streams() const { return m_profile == ScalesProfile::Full && (m_type == 7 || m_type == 8); }

// Skips the repeat filter of readingError, so an overload is reported for each frame that shows
// it.
void ScalesSession::message(int number) { m_host.error(scalesMessage(number, m_lang)); }

void ScalesSession::readingError(int number, const QByteArray& packet)
{
    // A streaming scale repeats its frame every few hundred milliseconds: the same error is
    // told once, until a weight is read, another error comes or the port is reset.
    if (number == m_lastReadingError)
        return;
    m_lastReadingError = number;
    m_host.error(scalesMessage(number, m_lang) + (packet.isNull() ? QString() : scaleHex(packet)));
}

// Delivers the weight without the threshold of notifyWithHysteresis, and lets an error told
// earlier be told again.
void ScalesSession::weightRead(int weight)
{
    m_lastReadingError = 0;
    m_host.setLastWeight(weight);
}

// Leaves m_misses alone: request() calls this after counting a miss, and clearing the count here
// would keep it from ever reaching message 4.
void ScalesSession::resetState()
{
    m_state = ScalesState::Hey;
    m_buffer.clear();
    m_lastReadingError = 0;
}

void ScalesSession::request()
{
    if (!asks())
        return;
    const QByteArray req = scalesRequest(m_type);
    const int64_t now = m_clock();
    // A miss is a request that got no answer within the window; a scale read less often
    // than that is no miss.
    if (m_awaiting && now - m_requestMs > windowMs()) {
        // The first three misses bring the count to 3. The fourth finds 3, reports and restarts at
        // 1, so the seventh is the next to report.
        if (m_misses > 2) {
            message(4);
            m_misses = 0;
        }
        ++m_misses;
        if (m_type == 1) {
            m_host.resetPort();
            resetState();
            m_host.writeToPort(req);
        } else {
            m_host.writeToPort(req);
            m_host.resetPort();
            resetState();
        }
    } else {
        m_misses = 0;
        // Whatever is still buffered belongs to an earlier request.
        m_state = ScalesState::Hey;
        // Otherwise a late reply would be joined to the new one; type 1, which accepts exactly two
        // bytes, would then refuse all four.
        m_buffer.clear();
        m_host.writeToPort(req);
    }
    m_awaiting = true;
    // The clock is read again because the reset and the write take time, and the window starts
    // after them.
    m_requestMs = m_clock();
}

void ScalesSession::feed(const QByteArray& bytes)
{
    if (m_type <= 0 || (!asks() && !streams()))
        return;
    m_buffer += bytes;
    // The longest frame of any type is under 64 bytes; a line of noise must not grow memory.
    if (m_buffer.size() > 4096)
        m_buffer = m_buffer.right(256);
    // One delivery may hold part of a frame or several frames. Each pass cuts out one; an
    // unfinished one stays in m_buffer for the next call.
    for (;;) {
        QByteArray frame;
        switch (m_type) {
        case 1:
            // Exactly two bytes answer a request; more means noise, read nothing until the
            // next request flushes the line.
            if (m_buffer.size() != 2)
                return;
            frame = m_buffer;
            m_buffer.clear();
            break;
        case 2: {
            // The state is read anew on each pass because packet() switches it to Ask after the
            // ACK. An ACK and a weight frame that arrive together are therefore both handled.
            const char start = m_state == ScalesState::Hey ? kScaleAck : kScaleSoh;
            const qsizetype s = m_buffer.indexOf(start);
            if (s < 0) {
                m_buffer.clear();
                return;
            }
            if (m_state == ScalesState::Hey) {
                frame = QByteArray(1, kScaleAck);
                m_buffer.remove(0, s + 1);
                break;
            }
            const qsizetype e = m_buffer.indexOf(kScaleEot, s);
            if (e < 0) {
                m_buffer.remove(0, s);
                return;
            }
            frame = m_buffer.mid(s, e - s + 1);
            m_buffer.remove(0, e + 1);
            break;
        }
        case 3:
        case 5:
        case 4: {
            // No marker is searched for: the whole buffer becomes the frame once it is long
            // enough. This minimum is what lets packet() index the first six bytes without a
            // check.
            const int need = m_type == 4 ? 17 : 18;
            if (m_buffer.size() < need)
                return;
            frame = m_buffer;
            m_buffer.clear();
            break;
        }
        case 6: {
            // Searching from the end takes the newest complete line: of "B 100\r\nB 120\r\n" just
            // the 120 is read.
            const qsizetype crlf = m_buffer.lastIndexOf("\r\n");
            if (crlf < 0)
                return;
            const qsizetype b = m_buffer.lastIndexOf('B', crlf);
            frame = b < 0 ? QByteArray() : m_buffer.mid(b, crlf - b + 1);
            m_buffer.remove(0, crlf + 2);
            if (frame.isEmpty())
                continue;
            break;
        }
        case 7:
        case 8: {
            // The streaming types share one path, and the frame passed on holds neither mark.
            const QByteArray startMark = m_type == 7 ? QByteArray(1, kScaleStx) : QByteArrayLiteral("W");
            const QByteArray stopMark = m_type == 7 ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("kg");
            const qsizetype s = m_buffer.indexOf(startMark);
            if (s < 0) {
                m_buffer = m_buffer.right(startMark.size() - 1);
                return;
            }
            const qsizetype e = m_buffer.indexOf(stopMark, s + startMark.size());
            if (e < 0) {
                m_buffer.remove(0, s);
                if (m_buffer.size() > 256)
                    m_buffer.clear();
                return;
            }
            // A start seen again before the stop begins the frame anew.
            const qsizetype again = m_buffer.lastIndexOf(startMark, e - 1);
            // In "W12W34kg" the stop is at 6 and the second start at 3, so the frame is "34" and
            // the broken "12" is dropped.
            const qsizetype from = again > s ? again : s;
            frame = m_buffer.mid(from + startMark.size(), e - from - startMark.size());
            m_buffer.remove(0, e + stopMark.size());
            break;
        }
        default:
            return;
        }
        // The frame has already left m_buffer, so a host callback that resets the session cannot
        // make the loop read it twice.
        packet(frame);
        if (m_buffer.isEmpty())
            return;
    }
}

// Passes on a change of 3 or more: after 100, readings from 98 to 102 are held back and 103 is
// delivered. A reading held back still clears the error memory, since the frame was understood.
void ScalesSession::notifyWithHysteresis(int weight)
{
    m_lastReadingError = 0;
    const int last = m_host.lastWeight();
    if (weight - last > 2 || last - weight > 2)
        m_host.setLastWeight(weight);
}

void ScalesSession::weightText(const QString& raw, const QByteArray& packet, bool logFirst)
{
    const QString t = raw.trimmed();
    if (t.isEmpty())
        return;
    if (logFirst)
        m_host.log(t);
    // Digits with an optional sign and decimal point; the point only places the digits.
    bool negative = false;
    // "1.250" becomes 1250, and "-0.000" becomes 0 and is accepted. A minus after a digit, as in
    // "12-3", makes the text bad.
    QString digits;
    bool bad = false;
    for (QChar c : t) {
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c == QLatin1Char('-') && digits.isEmpty() && !negative)
            negative = true;
        else if (c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('+'))
            continue;
        else
            bad = true;
    }
    bool ok = false;
    // toInt fails both on no digits and on a number too large for int, so either ends as error 5.
    const int value = digits.toInt(&ok);
    if (bad || !ok) {
        readingError(5, packet);
        return;
    }
    if (negative && value != 0) {
        readingError(3);
        return;
    }
    weightRead(value);
    if (logFirst)
        m_host.log(QString::number(value));
}

void ScalesSession::packet(const QByteArray& p)
{
    // A frame counts as an answer even if it cannot be read, so silence alone makes a miss. The
    // handshake steps below set the flag again to give the second reply its own window.
    m_awaiting = false;
    m_host.log(QStringLiteral("[03] Get from port ") + scaleText(p));
    switch (m_type) {
    case 1: {
        if (p.size() != 2)
            return;
        const auto b0 = static_cast<unsigned char>(p[0]);
        const auto b1 = static_cast<unsigned char>(p[1]);
        if (m_state == ScalesState::Hey) {
            // Without the top bit the state stays Hey and no "E" is sent; the next request()
            // starts over.
            if (b0 & 0x80) {
                m_host.writeToPort(QByteArrayLiteral("E"));
                m_state = ScalesState::Ask;
                m_awaiting = true;
                m_requestMs = m_clock();
            }
            return;
        }
        // The low byte comes first: 2C 01 hex is 1 * 256 + 44 = 300.
        const int weight = b1 * 256 + b0;
        m_host.log(QString::number(m_host.lastWeight()) + QLatin1Char(' ') + QString::number(weight));
        notifyWithHysteresis(weight);
        return;
    }
    case 2:
        if (m_state == ScalesState::Hey) {
            m_state = ScalesState::Ask;
            m_host.writeToPort(QByteArray(1, kScaleDc1));
            m_awaiting = true;
            m_requestMs = m_clock();
            return;
        }
        casFrame(p);
        return;
    case 3:
    case 4: {
        m_state = ScalesState::Ask;
        if (m_type == 3)
            m_host.log(QStringLiteral("Ask  ") + scaleText(p));
        // The digits arrive lowest first: "052100" is turned into "001250" and read as 1250.
        QByteArray reversed;
        for (int i = 5; i >= 0; --i)
            reversed += p.at(i);
        weightText(scaleText(reversed), p, true);
        return;
    }
    case 5: {
        m_state = ScalesState::Ask;
        QString t;
        // Here the bytes are numbers, not characters: 0, 5, 2, 1 are read from the fourth back as
        // "1250".
        for (int i = 3; i >= 0; --i)
            t += QString::number(static_cast<unsigned char>(p.at(i)));
        weightText(t, p, true);
        return;
    }
    case 6: {
        m_state = ScalesState::Ask;
        // "B", the weight, the unit; a sign before the digits is kept.
        QString t = scaleText(p).mid(1).trimmed();
        // The sign is noted before digitsOnly drops it, then put back so that weightText can
        // report message 3.
        const bool negative = t.contains(QLatin1Char('-'));
        t = digitsOnly(t);
        if (t.isEmpty()) {
            readingError(5, p);
            return;
        }
        weightText((negative ? QStringLiteral("-") : QString()) + t, p, true);
        return;
    }
    case 7: {
        m_state = ScalesState::Ask;
        const QString t = scaleText(p).trimmed();
        if (t.size() != 15) {
            readingError(6, p);
            return;
        }
        // The weight is at positions 4 to 8, which holds just for the 15-character form checked
        // above. A blank field is passed over without an error.
        QString w = t.mid(4, 5).trimmed();
        if (w.isEmpty())
            return;
        weightText(w, p, false);
        m_host.log(QLatin1Char('%') + QString::number(m_host.lastWeight()) + QLatin1Char(' ') + scaleText(p));
        return;
    }
    case 8: {
        m_state = ScalesState::Ask;
        const QString t = scaleText(p).trimmed();
        if (t.isEmpty())
            return;
        const bool negative = t.startsWith(QLatin1Char('-'));
        const QString d = digitsOnly(t);
        if (negative && !d.isEmpty() && d.toInt() != 0) {
            readingError(3);
            return;
        }
        weightRead(d.isEmpty() ? 0 : d.toInt());
        m_host.log(QLatin1Char('%') + QString::number(m_host.lastWeight()) + QLatin1Char(' ') + scaleText(p));
        return;
    }
    default:
        return;
    }
}

// SOH STX status sign weight(6) unit(2) BCC ETX EOT; characters counted from SOH as 1. The
// BCC (XOR of status through unit) is checked when the frame carries one.
void ScalesSession::casFrame(const QByteArray& f)
{
    if (f.size() < 4)
        return;
    // With ETX at index 13 the BCC is at 12 and covers indexes 2 to 11. The cast matters where
    // char is signed, as a BCC of 80 hex or more would otherwise compare as negative.
    if (f.size() >= 15 && f.at(13) == kScaleEtx && stringLrc(f.mid(2, 10)) != static_cast<unsigned char>(f.at(12))) {
        readingError(7, f);
        return;
    }
    const char status = f.at(2);
    // Ten bytes end just before the unit, so a letter in the unit is not taken for an overload.
    const QByteArray head = f.left(10);
    // An overload may show as "F" in the status, the sign or the weight field.
    if (status == 'F' || head.indexOf('F', 3) >= 0) {
        message(2);
        return;
    }
    // Other statuses are passed over quietly. packet() has already noted an answer, so they do not
    // count as a miss.
    const bool accepted = status == 'S' || (status == 'U' && m_profile == ScalesProfile::Full);
    if (!accepted)
        return;
    if (f.at(3) == '-') {
        message(3);
        return;
    }
    const QString d = digitsOnly(scaleText(f.mid(4, 6)));
    if (d.isEmpty())
        return;
    // Six characters at most, so the number fits an int: " 1.250" gives 1250.
    notifyWithHysteresis(d.toInt());
}

} // namespace vmo::devices
