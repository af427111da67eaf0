#pragma once
// The entrance of second-generation controllers without any I/O: frames in, a queue of card
// presentations keyed by device name that the script decides, commands to the connector and
// reports out. TTurnStylerDeviceD24 wires it to the connector, the timer, the script and the
// monitor relay; tests drive it with a fake clock.
//
// Differences from the first generation: kinds "I" (messages only), "T" and "D"; a message
// the script attaches to each card (InfoMess); commands optionally acknowledged ("ET"), and
// resent at most once a second until they are. Elapsed times run on a monotonic clock.

#include "devices/common/card_queue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vmo::devices {

struct D24Item {
    QString ip;
    QString deviceType; // "I", "T" from frames; any kind a script gives ("D" is a door)
    QString card;
    QString device;
    QString status;
    QString statusHard;
    QString infoMess;
    QTime startTime;
    int64_t startMs = 0;
    std::unique_ptr<QObject> picture;
    int sys = 0;
    QString command; // the last command sent, until acknowledged
    QString crc;     // what the connector answered for it
    bool finish = false;
    QTime crcTime;
    int64_t crcMs = 0;
    // Script values that refer to the item (TRFidInfo) watch this: they stop working when the item goes.
    std::shared_ptr<const char> alive = std::make_shared<const char>('\0');
};

struct D24Settings {
    int relayOpen = 1;
    int relayClose = 0;
    int relayOpenDoor = 3;
    int relayCloseDoor = 0;
    int timeDelayOpen = 2;
    int timeOut = 5;
    bool checkET = false;
};

class D24Host {
public:
    virtual ~D24Host() = default;
    // A connector is set and connected.
    virtual bool connectorReady() = 0;
    // Hands a command to the connector; its answer (the checksum the acknowledgement will
    // carry). May throw when the line cannot take it.
    virtual QString sendToConnector(const QString& command) = 0;
    virtual void log(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    virtual void status(const QString& name, const QString& ip, const QString& device, const QString& kind,
                        const QString& card, const QString& s1, const QString& s2) = 0;
    // The script's answer (AResult) and message (Mess); false when no handler is assigned.
    virtual bool ask(D24Item& item, int step, int& answer, QString& mess) = 0;
    virtual void record(const QString& text) { (void)text; }
    virtual std::unique_ptr<QObject> newPicture(const QString& device) { (void)device; return nullptr; }
    virtual void setTimerRunning(bool on) { (void)on; }
    // Client role: true when the frame went to the server instead.
    virtual bool forwardToServer(const QByteArray& frame) { (void)frame; return false; }
};

class D24Queue : public CardQueue<D24Item> {
public:
    D24Queue(D24Host& host, Clock clock, TimeOfDay timeOfDay);

    D24Settings& settings() { return m_settings; }
    const D24Settings& settings() const { return m_settings; }
    QStringList& deviceList() { return m_devices; }

    int findDevice(const QString& ip, const QString& device) const;
    int findDeviceByRelay(const QString& ip, const QString& device, const QString& kind, const QString& card);
    // Close (0) or open (1) command of the item; false when it did not reach the line.
    bool sendCommand(int index, int mode);
    QString checkStatus(const QString& ip, const QString& device, const QString& kind, const QString& card, const QString& command);
    void protocolIn(const QByteArray& frame);
    bool relay(const QString& ip, const QString& device, const QString& relay, int mode);
    bool pollAll();

private:
    Visit visit(int index, D24Item& item) override;
    bool askHost(D24Item& item, int index, int step, int& answer) override;
    void reportError(const QString& text) override { m_host.error(text); }
    void switchTimer(bool on) override { m_host.setTimerRunning(on); }
    std::unique_ptr<QObject> newPicture(const QString& device) override { return m_host.newPicture(device); }

    bool sendText(const QString& command, QString* answer, const QString& code);
    void report(const QString& name, const D24Item& item, const QString& s1, const QString& s2);
    void reportRaw(const QString& name, const QString& ip, const QString& device, const QString& kind, const QString& card,
                   const QString& s1, const QString& s2);
    void reportStack(const D24Item& item) override;
    D24Item& append(const QString& ip, const QString& device, const QString& kind, const QString& card);
    void dollarFrame(const struct D24Frame& f);
    void controllerEvent(const struct D24Frame& f);

    D24Host& m_host;
    D24Settings m_settings;
    QStringList m_devices;
};

} // namespace vmo::devices
