#pragma once
// The relay switch without any I/O: relays of controllers on one line are held in the state
// the application wants, each switched on until a switch-off date and time. Items are found
// by device and relay and never removed; a pass (the queue timer's tick) polls controllers
// that have not reported, asks the script before every switching step, and switches relays
// whose reported state differs from the wanted one. The component (TSwitchDevice) wires it to
// the port, the timers, the script events and the monitor relay; tests drive it with a fake
// clock.
//
// Times are absolute date-times in the clock's time zone, and every difference is taken
// between instants, so a switch-off time after midnight or across a daylight-saving change
// comes when it should.

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vmo::devices {

struct SwitchItem {
    QString device;
    QString relay;
    QString status = QStringLiteral("NONE");       // wanted: NONE, ON, OFF
    QString statusDevice = QStringLiteral("NONE"); // reported: NONE, ON, OFF, NOTINLINE
    QDateTime created;
    QDateTime offTime;
    // A relay command went out and its report has not come yet: the controllers toggle, so
    // the command is not repeated blindly.
    bool awaitingReport = false;
    QDateTime commandSent;
    // Reports the controller still owed for frames sent before that command: they show the
    // relays as they were and do not answer it.
    int staleReports = 0;
};

struct SwitchSettings {
    int timeDelayOpen = 2;
    int timeOut = 5;
};

class SwitchHost {
public:
    virtual ~SwitchHost() = default;
    // Writes one frame; false with the reason when it was not written (empty: no open port).
    virtual bool writeFrame(const QByteArray& frame, QString& error) = 0;
    virtual void log(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    virtual void status(const QString& name, const QString& device, const QString& relay, const QString& s1, const QString& s2) = 0;
    // The script's answer (AResult) for the item at this step; false when no handler is
    // assigned. May throw: the queue reports the message and takes 1.
    virtual bool ask(const SwitchItem& item, int step, int& answer) = 0;
    // OnNewItem: the wanted state of a new item (starts as "OFF").
    virtual void newItem(const SwitchItem& item, QString& newStatus) { (void)item; (void)newStatus; }
    // A monitor record for the clients ("LOG!...&").
    virtual void record(const QString& text) { (void)text; }
    virtual void setTimerRunning(bool on) { (void)on; }
    // Client role: true when the frame went to the server instead.
    virtual bool forwardToServer(const QByteArray& frame) { (void)frame; return false; }
};

class SwitchQueue {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kMaxItems = 400; // addresses come from the line and the network

    SwitchQueue(SwitchHost& host, Clock clock);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    SwitchSettings& settings() { return m_settings; }
    const SwitchSettings& settings() const { return m_settings; }
    const std::vector<std::unique_ptr<SwitchItem>>& items() const { return m_items; }
    bool timerRunning() const { return m_timerRunning; }
    // Reports the controllers still owe for polls and commands sent within the report wait.
    int owedReportCount() const;

    // Whole seconds of t1 - t2, truncated toward zero (logged).
    int checkTimeout(const QDateTime& t1, const QDateTime& t2);
    // The item's index, a new item when there is none; -1 for an address that is not
    // two digits and a letter with one relay character, or when the queue is full.
    int findDevice(const QString& device, const QString& relay);
    // Mode 0: "$" + device + "000"; mode 1: the on command. False when nothing was written.
    bool sendCommand(int index, int mode);
    QString checkStatus(const QString& device, const QString& relay, const QString& status, const QDateTime& offTime);
    void protocolIn(const QByteArray& frame);
    bool relay(const QString& device, const QString& relay);
    bool pollAll();
    // One pass over the queue (the queue timer's tick).
    void pass();
    // The check timer's tick: OFF/OFF items are offered to OnNewItem again, then a poll.
    void check();

    // The switch-off time of a request: "yyyy-MM-dd hh:mm:ss" (or with "T", seconds
    // optional) in the clock's time zone; invalid when it cannot be read.
    QDateTime readOffTime(const QString& text) const;

private:
    // answeredBy: the controller that answers the frame with a report (a poll, a relay command).
    bool send(const QByteArray& frame, const QString& answeredBy = QString());
    // Reports the controller owes for frames sent within the report wait.
    std::deque<QDateTime>& owedReports(const QString& device);
    void report(const SwitchItem& item);
    // recordName: the name the monitor record carries, when it is not the local one.
    void reportName(const QString& name, const QString& device, const QString& relay, const QString& s1, const QString& s2,
                    const QString& recordName = QString());
    int askScript(const SwitchItem& item, int step);
    void visit(SwitchItem& item);
    void switchRequest(const QByteArray& frame);
    void controllerEvent(const QString& device, const QString& event);
    void startTimer();

    SwitchHost& m_host;
    Clock m_clock;
    SwitchSettings m_settings;
    std::vector<std::unique_ptr<SwitchItem>> m_items;
    std::map<QString, std::deque<QDateTime>> m_owed; // by controller: when each answered frame went out
    bool m_busy = false;
    bool m_timerRunning = false;
};

} // namespace vmo::devices
