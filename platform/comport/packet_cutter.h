#pragma once
// Cuts the bytes a serial port receives into packets: between a start string and a stop
// string (both left out), or where handlers say a packet starts and stops (then the packet
// runs from that start to that stop inclusive). Each cutter keeps its own buffer, so several
// cutters can watch one line. Bytes before a start are dropped; a start string seen again
// before the stop begins the packet anew; the buffer and the packet length are bounded, so a
// noisy line cannot grow memory.

#include <QByteArray>

#include <functional>
#include <vector>

namespace vmo::comport {

class PacketCutter {
public:
    // Position answers of the handlers: kDecideByStrings leaves it to the strings, 0 means
    // "not yet", n > 0 is a 1-based position in the text handed over.
    static constexpr int kDecideByStrings = -1;
    // What the start handler sees: the buffered bytes. What the stop handler sees: the
    // packet's bytes so far (from its first byte, after a start string).
    using PositionHandler = std::function<int(const QByteArray& text)>;

    struct Packet {
        QByteArray data;
        qsizetype endOffset = 0; // index in the fed chunk of the byte that completed it, + 1
    };
    enum class Discard { Overflow, Oversized };

    void setStartString(QByteArray s) { m_start = std::move(s); }
    void setStopString(QByteArray s) { m_stop = std::move(s); }
    const QByteArray& startString() const { return m_start; }
    const QByteArray& stopString() const { return m_stop; }
    // A packet without a stop string ends after this many bytes; a packet that grows past
    // maxPacket without its stop is dropped. 0: no fixed size.
    void setSize(int bytes) { m_size = bytes < 0 ? 0 : bytes; }
    int size() const { return m_size; }
    void setMaxPacket(int bytes) { m_maxPacket = bytes < 1 ? 1 : bytes; }
    void setMaxBuffer(int bytes) { m_maxBuffer = bytes < 16 ? 16 : bytes; }
    void setStartHandler(PositionHandler h) { m_onStart = std::move(h); }
    void setStopHandler(PositionHandler h) { m_onStop = std::move(h); }
    // Told about bytes thrown away (a full buffer, a packet that never ended).
    std::function<void(Discard, const QByteArray&)> onDiscard;

    // Feeds one chunk; the packets it completed, in order.
    std::vector<Packet> feed(const QByteArray& chunk);
    void reset();
    qsizetype buffered() const { return m_buffer.size(); }

private:
    bool inPacket() const { return m_inPacket; }
    // Looks for the start in the buffer; true when a packet has begun.
    bool findStart();
    // Looks for the stop in the packet; true with the packet when it ended.
    bool findStop(QByteArray& packet);
    void discard(Discard why, const QByteArray& bytes);

    QByteArray m_start, m_stop;
    int m_size = 0;
    int m_maxPacket = 1024;
    int m_maxBuffer = 4096;
    PositionHandler m_onStart, m_onStop;
    QByteArray m_buffer; // before a start: unsearched bytes; inside a packet: the packet so far
    bool m_inPacket = false;
    qsizetype m_scanned = 0; // bytes of the packet already searched for the stop
};

} // namespace vmo::comport
