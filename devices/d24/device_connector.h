#pragma once
// TDeviceConnector: owns the serial line of second-generation controllers. It cuts what the
// line receives into "$" and "#" frames and hands each, start character in front, to
// OnGetData (and so to a bound TTurnStylerDeviceD24); it writes the devices' commands
// ("GO", "CL", "SH", and ready-made "$" frames) to the line and answers the checksum the
// controller's acknowledgement will carry.

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QPointer>

#include <functional>

namespace vmo::comport {
class TComPort;
class TComDataPacket;
}

namespace vmo::devices {

enum ConnectorType { vmoEmpty, vmoComPort, vmoNet };

class TDeviceConnector : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDeviceConnector(QObject* owner = nullptr);
    ~TDeviceConnector() override;

    comport::TComPort* comPort() const;
    void setComPort(comport::TComPort* port);
    int connectorType() const { return m_type; }
    void setConnectorType(int t) { m_type = t; }

    // Raises OnGetData (and the bound controller's listener) with one frame.
    void getCommand(const QString& data);
    // Writes a device command to the line; answers its checksum, empty when the text is not a
    // command. Raises when the line is not open or the write fails.
    QString sendCommand(const QString& command);
    void sendDirectCommand(const QString& device, const QString& command);
    void closeAll();
    bool isConnected();
    void setIsConnected(bool on);

    vcl::Event<QObject*, QString> OnError;
    vcl::Event<QObject*, QString> OnLog;
    vcl::Event<QObject*, QString> OnGetData;

    // The controller bound to this connector (set by TTurnStylerDeviceD24.Connector); frames
    // reach it besides OnGetData, so a script handler on OnGetData does not cut it off.
    std::function<void(const QByteArray&)> listener;

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    void frameFromLine(const QByteArray& frame);

    QPointer<comport::TComPort> m_port;
    comport::TComDataPacket* m_dollar = nullptr;
    comport::TComDataPacket* m_hash = nullptr;
    int m_type = vmoEmpty;
};

void registerDeviceConnector();

} // namespace vmo::devices
