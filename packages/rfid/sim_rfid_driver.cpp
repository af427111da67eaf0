/*
 * Imitates the reader on a state object shared with its creator, which can change the card or plan
 * failures while the driver is in use. Each call first passes through answer, which journals it
 * and yields the planned result or 0, and then that result decides what the call does.
 */
#include "packages/rfid/sim_rfid_driver.h"

#include <cstring>

namespace vmo::rfid {

// The line is journalled before the failure lookup, so failed calls show up in the journal too.
int SimRfidDriver::answer(const QString& call, const QString& line)
{
    m_state->journal << line;
    const auto it = m_state->failures.find(call);
    return it == m_state->failures.end() ? 0 : it->second;
}

int SimRfidDriver::rf_init_com(int port, int baud)
{
    const int rc = answer(QStringLiteral("rf_init_com"), QStringLiteral("rf_init_com(%1,%2)").arg(port).arg(baud));
    // A failed opening leaves the port closed, and rf_request then finds no card.
    m_state->open = rc == 0;
    return rc;
}

int SimRfidDriver::rf_ClosePort()
{
    m_state->open = false;
    return answer(QStringLiteral("rf_ClosePort"), QStringLiteral("rf_ClosePort()"));
}

int SimRfidDriver::rf_request(int device, unsigned char mode, unsigned short* cardType)
{
    int rc = answer(QStringLiteral("rf_request"), QStringLiteral("rf_request(%1,0x%2)").arg(device).arg(mode, 2, 16, QLatin1Char('0')));
    // A planned failure keeps its own number; 1 is given when the card is empty or the port
    // closed.
    if (rc == 0 && (m_state->card.isEmpty() || !m_state->open))
        rc = 1; // no card answers
    if (rc == 0 && cardType)
        *cardType = 0x0004;
    return rc;
}

int SimRfidDriver::rf_anticoll(int device, unsigned char bcnt, unsigned char* snr, unsigned char* len)
{
    const int rc = answer(QStringLiteral("rf_anticoll"), QStringLiteral("rf_anticoll(%1,%2)").arg(device).arg(bcnt));
    if (rc != 0)
        return rc;
    // The vendor's buffer convention: the caller's buffer holds at least 16 bytes.
    const int n = std::min<int>(int(m_state->card.size()), 16);
    // The copy uses the real length and the report may differ: seven card bytes with
    // reportedLength 200 copy seven and claim 200.
    std::memcpy(snr, m_state->card.constData(), size_t(n));
    *len = (unsigned char)(m_state->reportedLength >= 0 ? m_state->reportedLength : n);
    return 0;
}

int SimRfidDriver::rf_select(int device, unsigned char* snr, unsigned char snrLen, unsigned char* size)
{
    // The journal shows the bytes handed in, so a seven-byte card selected with length 4 appears
    // as its first four bytes.
    const int rc = answer(QStringLiteral("rf_select"), QStringLiteral("rf_select(%1,%2,%3)")
                                                             .arg(device)
                                                             .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(snr), snrLen).toHex().toUpper()))
                                                             .arg(snrLen));
    if (rc == 0 && size)
        *size = 8;
    return rc;
}

int SimRfidDriver::rf_beep(int device, int ms) { return answer(QStringLiteral("rf_beep"), QStringLiteral("rf_beep(%1,%2)").arg(device).arg(ms)); }
int SimRfidDriver::rf_light(int device, int colour)
{
    return answer(QStringLiteral("rf_light"), QStringLiteral("rf_light(%1,%2)").arg(device).arg(colour));
}

} // namespace vmo::rfid
