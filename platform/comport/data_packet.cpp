/*
 * Connects a packet cutter to a port and turns its results into events. The port calls cut() with
 * each chunk and later deliver() with each finished packet, so cutting and reporting are separate
 * steps and the port can order packets from several objects in between. Strings are encoded on
 * their way into the cutter and decoded on their way out.
 */
#include "platform/comport/data_packet.h"

#include "platform/comport/com_port.h"

#include "platform/base/codepage.h"

namespace vmo::comport {

TComDataPacket::TComDataPacket(QObject* owner) : vcl::Component(owner)
{
    m_cutter.setMaxPacket(m_maxPacket);
    m_cutter.onDiscard = [this](PacketCutter::Discard why, const QByteArray& bytes) {
        if (onDiscardBytes)
            onDiscardBytes(why, bytes);
        OnDiscard(this);
    };
}

TComDataPacket::~TComDataPacket()
{
    markDestroying();
    if (m_port)
        m_port->detachPacket(this);
}

void TComDataPacket::setComPort(TComPort* port)
{
    if (port == m_port)
        return;
    // The old port is left completely before the new one is joined, and bytes gathered from the
    // old line are dropped by the reset.
    if (m_port) {
        m_port->detachPacket(this);
        m_port->removeFreeNotification(this);
    }
    m_port = port;
    m_cutter.reset();
    if (port) {
        port->attachPacket(this);
        port->freeNotification(this);
    }
}

void TComDataPacket::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    // The port is going away, so the pointer is just cleared and nothing is called on it.
    if (operation == vcl::Operation::Remove && component == m_port)
        m_port = nullptr;
}

QString TComDataPacket::startString() const { return decode(m_cutter.startString()); }
void TComDataPacket::setStartString(const QString& s)
{
    m_cutter.setStartString(encode(s));
    // A half-gathered packet was begun under the old strings, so it is given up.
    m_cutter.reset();
}
QString TComDataPacket::stopString() const { return decode(m_cutter.stopString()); }
void TComDataPacket::setStopString(const QString& s)
{
    m_cutter.setStopString(encode(s));
    m_cutter.reset();
}

void TComDataPacket::setMaxPacket(int bytes)
{
    m_maxPacket = bytes < 1 ? 1 : bytes;
    m_cutter.setMaxPacket(m_maxPacket);
}

int TComDataPacket::askPosition(vcl::Event<QObject*, QString, int>& event, const QByteArray& text)
{
    // A handler that leaves the position alone hands the decision back to the start and stop
    // strings, and so does one that sets a lower value.
    int pos = PacketCutter::kDecideByStrings;
    event(this, decode(text), pos);
    return pos < PacketCutter::kDecideByStrings ? PacketCutter::kDecideByStrings : pos;
}

std::vector<PacketCutter::Packet> TComDataPacket::cut(const QByteArray& chunk)
{
    // The handlers are looked at for each chunk: a script may bind them at any time.
    if (OnCustomStart.assigned())
        m_cutter.setStartHandler([this](const QByteArray& t) { return askPosition(OnCustomStart, t); });
    else
        m_cutter.setStartHandler(nullptr);
    if (OnCustomStop.assigned())
        m_cutter.setStopHandler([this](const QByteArray& t) { return askPosition(OnCustomStop, t); });
    else
        m_cutter.setStopHandler(nullptr);
    return m_cutter.feed(chunk);
}

void TComDataPacket::deliver(const QByteArray& packet)
{
    // The byte handler may delete this object, so the check comes before the event is touched.
    QPointer<TComDataPacket> self(this);
    if (onPacketBytes)
        onPacketBytes(packet);
    if (self)
        OnPacket(this, decode(packet));
}

} // namespace vmo::comport
