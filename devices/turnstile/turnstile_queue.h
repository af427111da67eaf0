#pragma once
// The entrance of first-generation controllers without any I/O: frames in, a queue of card
// presentations that the script decides, relay commands and reports out. The component
// (TTurnStylerDevice) wires it to the port, the timer, the script events and the monitor
// relay; tests drive it with a fake clock.
//
// Elapsed times are measured on a monotonic clock (a card presented before midnight does
// not time out at midnight); Starttime keeps the time of day for display.

#include "devices/common/card_queue.h"
#include "devices/turnstile/turnstile_frames.h"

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

struct QueueItem {
    QString card;
    QString device;
    QString status;      // NEW, OPEN, CLOSE, PROGRESS, FINISH, TIMEOUT, NOANSWER
    QString statusHard;  // the last hardware event: RELAY, CRC-ERROR, GATEOPEN
    QTime startTime;     // time of day when presented
    int64_t startMs = 0; // monotonic
    std::unique_ptr<QObject> picture;
    int sys = 0;
};

struct TurnstileSettings {
    int relayOpen = 1;
    int relayClose = 0;
    int relayOpenDoor = 3;
    int relayCloseDoor = 0;
    int timeDelayOpen = 2;
    int timeOut = 5;
    QString doorIndex = QStringLiteral("D");
    // The controllers append a checksum to every "$" frame (the checked form).
    bool incomingChecksum = false;
};

// What the queue asks of its owner.
class TurnstileHost {
public:
    virtual ~TurnstileHost() = default;
    // Writes one frame; false with the reason when it was not written (empty: no open port).
    virtual bool writeFrame(const QByteArray& frame, QString& error) = 0;
    virtual void log(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    virtual void status(const QString& name, const QString& device, const QString& card, const QString& s1, const QString& s2) = 0;
    // The script's answer for the item at this step (AResult); false when no handler is
    // assigned. May throw: the queue reports [05] and takes the step's default.
    virtual bool ask(QueueItem& item, int index, int step, int& answer) = 0;
    // A monitor record for the clients ("LOG!...&").
    virtual void record(const QString& text) { (void)text; }
    // A new item's picture, filled by OnGetImg.
    virtual std::unique_ptr<QObject> newPicture(const QString& device) { (void)device; return nullptr; }
    // The queue timer (100 ms) should run or stop.
    virtual void setTimerRunning(bool on) { (void)on; }
    // Client role: true when the frame went to the server instead.
    virtual bool forwardToServer(const QByteArray& frame) { (void)frame; return false; }
};

class TurnstileQueue : public CardQueue<QueueItem> {
public:
    TurnstileQueue(TurnstileHost& host, Clock clock, TimeOfDay timeOfDay);

    TurnstileSettings& settings() { return m_settings; }
    const TurnstileSettings& settings() const { return m_settings; }
    QStringList& deviceList() { return m_devices; }

    int findDevice(const QString& device) const;
    int findDeviceByRelay(const QString& device, const QString& card);
    // Close (mode 0) or open (mode 1) command for the item; false when nothing was written.
    bool sendCommand(int index, int mode);
    QString checkStatus(const QString& device, const QString& card, const QString& command);
    void protocolIn(const QByteArray& frame);
    bool relay(const QString& device, const QString& relay, int mode);
    bool pollAll();

private:
    Visit visit(int index, QueueItem& item) override;
    bool askHost(QueueItem& item, int index, int step, int& answer) override;
    void reportError(const QString& text) override { m_host.error(text); }
    void switchTimer(bool on) override { m_host.setTimerRunning(on); }
    std::unique_ptr<QObject> newPicture(const QString& device) override { return m_host.newPicture(device); }

    FrameForm form() const;
    bool isDoor(const QString& device) const;
    bool isTurnstile(const QString& device) const;
    bool send(const QByteArray& frame, const QString& code);
    bool sendCommandText(const QString& device, const QString& command);
    void report(const QString& name, const QString& device, const QString& card, const QString& s1, const QString& s2);
    void reportStack(const QueueItem& item) override;
    QueueItem& append(const QString& device, const QString& card);
    void controllerEvent(const QString& device, const QString& event);
    void dollarFrame(const QByteArray& frame);

    TurnstileHost& m_host;
    TurnstileSettings m_settings;
    QStringList m_devices;
};

} // namespace vmo::devices
