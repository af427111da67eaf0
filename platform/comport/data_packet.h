#pragma once
// TComDataPacket: cuts what its port receives into packets (PacketCutter) and raises
// OnPacket for each. Bound with ComPort; nil detaches it. OnCustomStart and OnCustomStop let
// a handler decide where a packet starts and stops (Pos comes in as -1: the strings decide;
// 0: not yet; n: the 1-based position).

#include "platform/comport/packet_cutter.h"

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QPointer>

namespace vmo::comport {

class TComPort;

class TComDataPacket : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TComDataPacket(QObject* owner = nullptr);
    ~TComDataPacket() override;

    TComPort* comPort() const { return m_port.data(); }
    void setComPort(TComPort* port);
    QString startString() const;
    void setStartString(const QString& s);
    QString stopString() const;
    void setStopString(const QString& s);
    int size() const { return m_cutter.size(); }
    void setSize(int bytes) { m_cutter.setSize(bytes); }
    // The longest packet kept while its stop has not come (default 1024 bytes).
    int maxPacket() const { return m_maxPacket; }
    void setMaxPacket(int bytes);

    // Hands bytes to the cutter as the port does; the completed packets with the offset of
    // their last byte, for the port to deliver in line order.
    std::vector<PacketCutter::Packet> cut(const QByteArray& chunk);
    // Raises the packet events for one packet.
    void deliver(const QByteArray& packet);
    void resetBuffer() { m_cutter.reset(); }

    vcl::Event<QObject*, QString> OnPacket;                 // (Sender; const Str: String)
    vcl::Event<QObject*, QString, int> OnCustomStart;       // (Sender; const Str: String; var Pos: Integer)
    vcl::Event<QObject*, QString, int> OnCustomStop;
    vcl::Event<QObject*> OnDiscard;                         // bytes were thrown away (noise, overlong packet)

    // For native users: the packet's bytes (before OnPacket), and what was thrown away.
    std::function<void(const QByteArray&)> onPacketBytes;
    std::function<void(PacketCutter::Discard, const QByteArray&)> onDiscardBytes;

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    int askPosition(vcl::Event<QObject*, QString, int>& event, const QByteArray& text);

    QPointer<TComPort> m_port;
    PacketCutter m_cutter;
    int m_maxPacket = 1024;
};

} // namespace vmo::comport
