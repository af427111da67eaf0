#pragma once
// TComPort: one serial port for the device components, over QSerialPort. The port name is
// "COMn" (resolved to a device path as Paths::comPortDevice says) or a device path. Bytes go
// out exactly as given; bytes coming in are cut into packets by the TComDataPacket objects
// bound to the port, and every packet reaches its handler in the order its last byte came
// off the line, whichever packet object cut it.
//
// A port that goes away while open (a USB adapter pulled, a simulator gone) closes itself,
// tells its watchers and is opened again once a second until the device is back; Close
// stops that.

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QByteArray>
#include <QPointer>

#include <vector>

class QSerialPort;
class QTimer;

namespace vmo::comport {

class TComDataPacket;

enum BaudRate {
    brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200, br38400, br56000, br57600,
    br115200, br128000, br256000
};
enum DataBits { dbFive, dbSix, dbSeven, dbEight };
enum StopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum ParityBits { prNone, prOdd, prEven, prMark, prSpace };
// Stored for the forms that set it; events always arrive in the thread that owns the port.
enum SyncMethod { smThreadSync, smWindowSync, smNone };

int baudRateValue(int rate); // br9600 → 9600; 0 for brCustom and unknown values

// TComParity: the port's Parity sub-object.
class TComParity : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TComParity(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    int bits() const { return m_bits; }
    void setBits(int b);
    void assign(const Persistent* source) override;
    std::function<void()> onChanged;

private:
    int m_bits = prNone;
};

class TComPort : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TComPort(QObject* owner = nullptr);
    ~TComPort() override;

    QString port() const { return m_port; }
    void setPort(const QString& name); // an open port is closed and opened again on the new name
    int baudRate() const { return m_baudRate; }
    void setBaudRate(int rate);
    int customBaudRate() const { return m_customBaud; }
    void setCustomBaudRate(int baud);
    int dataBits() const { return m_dataBits; }
    void setDataBits(int bits);
    int stopBits() const { return m_stopBits; }
    void setStopBits(int bits);
    TComParity* parity() const { return m_parity; }
    void setParity(TComParity* p) { m_parity->assign(p); }
    int syncMethod() const { return m_syncMethod; }
    void setSyncMethod(int m) { m_syncMethod = m; }
    // The line speed in baud of the settings now.
    int baud() const;

    // Opening an open port does nothing. Raises rtti::Error("EComPort") naming the port and
    // the system's reason.
    void open();
    void close();
    bool connected() const;
    void setConnected(bool on);
    // The device path the name resolves to now.
    QString devicePath() const;

    // Writes the text's bytes (Windows-1251) in order, adding nothing; raises when the port
    // is not open or the write fails.
    void writeStr(const QString& text);
    void write(const QByteArray& bytes);
    // Bytes written but not yet handed to the system.
    qint64 bytesToWrite() const;

    // Packet objects register here when bound to the port (attach order is kept).
    void attachPacket(TComDataPacket* packet);
    void detachPacket(TComDataPacket* packet);

    vcl::Event<QObject*> OnAfterOpen;
    vcl::Event<QObject*> OnAfterClose;
    // (Sender; const Str: String): the port went away or came back, with the reason.
    vcl::Event<QObject*, QString> OnPortLost;

    // For native watchers (the device components): every chunk read, before its packets.
    std::function<void(const QByteArray&)> onRawData;

signals:
    // The port closed because the device went away (reason), and later opened again.
    void lost(const QString& reason);
    void reopened();

private:
    void openNow();
    void applySettings();
    void readAvailable();
    void portError(int error);
    void tryReopen();

    QString m_port = QStringLiteral("COM1");
    int m_baudRate = br9600;
    int m_customBaud = 9600;
    int m_dataBits = dbEight;
    int m_stopBits = sbOneStopBit;
    int m_syncMethod = smThreadSync;
    TComParity* m_parity;
    QSerialPort* m_serial = nullptr;
    QTimer* m_reopen = nullptr;
    std::vector<QPointer<TComDataPacket>> m_packets;
};

} // namespace vmo::comport
