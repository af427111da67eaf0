/*
 * Splits a byte stream into packets by switching between two states: outside a packet the buffer
 * is searched for a start, inside one for a stop. feed appends the chunk and alternates findStart
 * and findStop until one of them needs more bytes, so a chunk can complete several packets and a
 * packet can span several chunks. Settled bytes leave the front of the shared buffer, and
 * m_scanned marks how much of the current packet was already searched.
 */
#include "platform/comport/packet_cutter.h"

#include <algorithm>

namespace vmo::comport {

void PacketCutter::reset()
{
    m_buffer.clear();
    m_inPacket = false;
    m_scanned = 0;
}

void PacketCutter::discard(Discard why, const QByteArray& bytes)
{
    if (onDiscard && !bytes.isEmpty())
        onDiscard(why, bytes);
}

std::vector<PacketCutter::Packet> PacketCutter::feed(const QByteArray& chunk)
{
    std::vector<Packet> out;
    m_buffer += chunk;
    const qsizetype chunkSize = chunk.size();
    for (;;) {
        if (!m_inPacket && !findStart())
            break;
        QByteArray packet;
        if (findStop(packet)) {
            // Whatever follows the packet in the buffer came after its last byte.
            const qsizetype end = std::max<qsizetype>(0, chunkSize - m_buffer.size());
            // If the 12 bytes "$01R1\r$02R2\r" arrive at once, 6 are left after the first packet,
            // so its offset is 12 - 6 = 6.
            out.push_back({ std::move(packet), end });
            continue;
        }
        // Tested only after findStop has failed, so a long packet whose stop is already buffered
        // is still returned.
        if (m_buffer.size() > m_maxPacket) {
            discard(Discard::Oversized, m_buffer);
            reset();
            continue;
        }
        break;
    }
    // A start handler that keeps answering 0 can fill the buffer up to here. The oldest bytes go:
    // 5000 buffered against a bound of 4096 loses the first 904.
    if (!m_inPacket && m_buffer.size() > m_maxBuffer) {
        const qsizetype drop = m_buffer.size() - m_maxBuffer;
        discard(Discard::Overflow, m_buffer.left(drop));
        m_buffer.remove(0, drop);
    }
    return out;
}

bool PacketCutter::findStart()
{
    if (m_buffer.isEmpty())
        return false;
    if (m_onStart) {
        const int at = m_onStart(m_buffer);
        // A position past the text handed over is not there yet.
        if (at == 0 || at > m_buffer.size())
            return false;
        if (at > 0) {
            // The position is 1-based and its byte stays in the packet: an answer of 3 removes two
            // bytes.
            m_buffer.remove(0, at - 1);
            m_inPacket = true;
            m_scanned = 0;
            return true;
        }
    }
    if (m_start.isEmpty()) {
        m_inPacket = true;
        m_scanned = 0;
        return true;
    }
    const qsizetype at = m_buffer.indexOf(m_start);
    if (at < 0) {
        // Only a start string cut across two reads can still matter.
        const qsizetype keep = m_start.size() - 1;
        if (m_buffer.size() > keep)
            m_buffer.remove(0, m_buffer.size() - keep);
        return false;
    }
    m_buffer.remove(0, at + m_start.size());
    m_inPacket = true;
    m_scanned = 0;
    return true;
}

bool PacketCutter::findStop(QByteArray& packet)
{
    if (m_onStop) {
        const int at = m_onStop(m_buffer);
        if (at == 0 || at > m_buffer.size()) {
            m_scanned = m_buffer.size();
            return false;
        }
        if (at > 0) {
            const qsizetype n = at;
            packet = m_buffer.left(n);
            m_buffer.remove(0, n);
            m_inPacket = false;
            m_scanned = 0;
            return true;
        }
    }
    for (;;) {
        qsizetype stopAt = -1;
        // Backs up by one byte less than the stop string. With stop "\r\n" and "ab\r" already
        // searched, the search resumes at 2 and finds the pair once "\n" arrives.
        if (!m_stop.isEmpty())
            stopAt = m_buffer.indexOf(m_stop, std::max<qsizetype>(0, m_scanned - m_stop.size() + 1));
        if (!m_start.isEmpty()) {
            // A start string again before the stop: the packet so far was a broken one.
            const qsizetype limit = stopAt < 0 ? m_buffer.size() : stopAt;
            const qsizetype again = m_buffer.indexOf(m_start, std::max<qsizetype>(0, m_scanned - m_start.size() + 1));
            // The strict comparison lets the stop win when start and stop are the same string.
            if (again >= 0 && again < limit) {
                m_buffer.remove(0, again + m_start.size());
                m_scanned = 0;
                continue;
            }
        }
        if (stopAt >= 0) {
            packet = m_buffer.left(stopAt);
            m_buffer.remove(0, stopAt + m_stop.size());
            m_inPacket = false;
            m_scanned = 0;
            return true;
        }
        break;
    }
    // The size cuts only while no stop string is buffered, because that search came first.
    if (m_size > 0 && m_buffer.size() >= m_size) {
        packet = m_buffer.left(m_size);
        m_buffer.remove(0, m_size);
        m_inPacket = false;
        m_scanned = 0;
        return true;
    }
    if (m_stop.isEmpty() && m_size == 0 && !m_onStop) {
        // Neither a stop nor a size: what arrived is the packet.
        packet = m_buffer;
        m_buffer.clear();
        m_inPacket = false;
        m_scanned = 0;
        return !packet.isEmpty();
    }
    m_scanned = m_buffer.size();
    return false;
}

} // namespace vmo::comport
