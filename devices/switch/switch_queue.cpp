/*
 * Keeps a wanted and a reported state for each relay and closes the gap between them one pass at a
 * time. Frames from the line, the network or the script enter through protocolIn: "$" requests set
 * the wanted state, "#" reports set the reported one, and polls go straight out. Commands to
 * switch a relay come from visit, which pass runs over the items and which asks the script first.
 * Every write goes through send, which also notes which controller now owes a report, so that a
 * late report is not mistaken for the answer to a newer command.
 */
#include "devices/switch/switch_queue.h"

#include "devices/turnstile/turnstile_frames.h"

#include <algorithm>
#include <exception>

namespace vmo::devices {

namespace {

const QString kSwitchSent = QStringLiteral("%Отправлено на порт% ");
const QString kSwitchRead = QStringLiteral("%Считано с порта% ");
const QString kSwitchPortNotOpen = QStringLiteral("Порт не открыт или не назначен");
// The same limit serves three purposes: how long an owed report is remembered, how long a command
// may stay unanswered, and how long a new item may stay at NONE before it counts as NOTINLINE.
constexpr qint64 kReportWaitMs = 2000; // a controller reports within this after a poll or a command

// Only the ASCII digits pass; QChar::isDigit would also accept digits of other scripts, which have
// no place in a frame.
bool isDecimal(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Two digits and a kind letter; the checksum counts the digits by value.
bool validDevice(const QString& d) { return d.size() == 3 && isDecimal(d[0]) && isDecimal(d[1]) && d[2].isLetter() && d[2].unicode() < 128; }
bool validRelay(const QString& r) { return r.size() == 1 && isDecimal(r[0]); }

QString dateTimeText(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")); }

} // namespace

SwitchQueue::SwitchQueue(SwitchHost& host, Clock clock) : m_host(host), m_clock(std::move(clock)) {}

// Positive while t1 is still ahead of t2. Because of the truncation, visit sees a switch-off time
// as passed only after a full second: 999 ms late gives 0, 1000 ms late gives -1.
int SwitchQueue::checkTimeout(const QDateTime& t1, const QDateTime& t2)
{
    // Between instants: a daylight-saving change in between does not count as an hour.
    const qint64 ms = t2.msecsTo(t1);
    const int seconds = int(ms / 1000); // truncated toward zero
    m_host.log(dateTimeText(t1) + QLatin1Char(' ') + dateTimeText(t2) + QLatin1Char(' ') + QString::number(seconds));
    return seconds;
}

// Tries each format against the whole trimmed text and takes the first that fits. The date and
// time are then read as local time in the zone of the clock, not of the system.
QDateTime SwitchQueue::readOffTime(const QString& text) const
{
    const QString t = text.trimmed();
    const QDateTime now = m_clock();
    for (const char* format : { "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm" }) {
        const QDateTime read = QDateTime::fromString(t, QLatin1String(format));
        if (!read.isValid())
            continue;
        // In the clock's zone. A time the spring change skips means the first instant after
        // the gap (the local clock passes it there).
        const QDateTime wall(read.date(), read.time(), Qt::UTC);
        // The stepping is done on a UTC value because UTC has no gaps. If the clock jumps from
        // 02:00 to 03:00, then 02:30:15 is invalid for minutes 0 to 29, and minute 30 gives
        // 03:00:15, cut to 03:00. Seconds are kept only when the time as written is valid.
        for (int minute = 0; minute <= 180; ++minute) {
            const QDateTime step = wall.addSecs(60 * minute);
            const QDateTime at(step.date(), minute == 0 ? step.time() : QTime(step.time().hour(), step.time().minute()), now.timeZone());
            if (at.isValid())
                return at;
        }
    }
    return {};
}

// A lookup that also creates: callers may use it on an address not seen before, and must check for
// -1 before indexing. The checks of address and size come after the search, so known items are
// still found when the queue is full.
int SwitchQueue::findDevice(const QString& device, const QString& relay)
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->device == device && m_items[i]->relay == relay)
            return int(i);
    if (!validDevice(device) || !validRelay(relay)) {
        m_host.error(QStringLiteral("Bad device or relay ") + device + QLatin1Char(' ') + relay);
        return -1;
    }
    if (int(m_items.size()) >= kMaxItems) {
        m_host.error(QStringLiteral("Too many relays, ignored ") + device + QLatin1Char(' ') + relay);
        return -1;
    }
    // Items are held by pointer so that their addresses survive growth of the vector: visit and
    // checkStatus keep a reference to an item while handlers run that may add more.
    auto item = std::make_unique<SwitchItem>();
    item->device = device;
    item->relay = relay;
    item->created = m_clock();
    // Until a request sets a later time, the item is already due: if OnNewItem turns it ON, the
    // expiry step of visit applies as soon as the relay is reported ON and a full second has
    // passed.
    item->offTime = item->created;
    m_items.push_back(std::move(item));
    return int(m_items.size()) - 1;
}

bool SwitchQueue::send(const QByteArray& frame, const QString& answeredBy)
{
    QString why;
    if (!m_host.writeFrame(frame, why)) {
        const QString text = why.isEmpty() ? kSwitchPortNotOpen : why;
        m_host.error(text);
        m_host.record(QStringLiteral("ERROR!") + text + QLatin1Char('&'));
        return false;
    }
    // Noted only after the write succeeded, since a frame that never went out will not be
    // answered.
    if (!answeredBy.isEmpty())
        owedReports(answeredBy).push_back(m_clock());
    const QString shown = QString::fromLatin1(frame);
    m_host.log(kSwitchSent + shown);
    m_host.record(QStringLiteral("LOG!") + kSwitchSent + shown + QLatin1Char('&'));
    return true;
}

std::deque<QDateTime>& SwitchQueue::owedReports(const QString& device)
{
    // A report that did not come within the wait is not coming: forget it, or every later
    // command's own report would be taken for an older one.
    std::deque<QDateTime>& owed = m_owed[device];
    // Entries are appended in sending order, so the oldest is in front and the loop can stop at
    // the first one still in time. With frames sent at 0 and 1500 ms, a call at 2100 ms drops the
    // first and keeps the second.
    const QDateTime now = m_clock();
    while (!owed.empty() && owed.front().msecsTo(now) > kReportWaitMs)
        owed.pop_front();
    return owed;
}

// Const, so it skips outdated entries instead of dropping them; its limit must stay the same as in
// owedReports.
int SwitchQueue::owedReportCount() const
{
    const QDateTime now = m_clock();
    int n = 0;
    for (const auto& [device, owed] : m_owed)
        n += int(std::count_if(owed.begin(), owed.end(), [&](const QDateTime& t) { return t.msecsTo(now) <= kReportWaitMs; }));
    return n;
}

bool SwitchQueue::sendCommand(int index, int mode)
{
    if (index < 0 || index >= int(m_items.size())) {
        m_host.error(QStringLiteral("List index out of bounds (%1)").arg(index));
        return false;
    }
    // With the default timeDelayOpen of 2, mode 1 gives "103"; every other mode gives "000". The
    // frame is sent without naming an answering controller, so no report is expected for it.
    const QString command = mode == 1 ? QStringLiteral("10") + QString::number(m_settings.timeDelayOpen + 1) : QStringLiteral("000");
    const std::optional<QByteArray> frame = commandFrame(m_items[size_t(index)]->device, command);
    if (!frame) {
        m_host.error(QStringLiteral("Bad command ") + command);
        return false;
    }
    return send(*frame);
}

// The command is the relay digit followed by "00", so relay 8 gives "800". The device is passed to
// send because the controller answers with a report, which controllerEvent later matches to this
// frame.
bool SwitchQueue::relay(const QString& device, const QString& relayDigit)
{
    const std::optional<QByteArray> frame = validRelay(relayDigit) ? commandFrame(device, relayDigit + QStringLiteral("00")) : std::nullopt;
    if (!frame) {
        m_host.error(QStringLiteral("Bad device or relay ") + device + QLatin1Char(' ') + relayDigit);
        return false;
    }
    return send(*frame, device);
}

// Addressed to no single controller, so nothing is entered as owed.
bool SwitchQueue::pollAll() { return send(kPollFrame + hex2(*commandChecksum(kPollFrame)) + '\r'); }

void SwitchQueue::reportName(const QString& name, const QString& device, const QString& relay, const QString& s1, const QString& s2,
                             const QString& recordName)
{
    // An exception from the status handler is reported here, so the monitor record below is still
    // written and the caller's sequence goes on.
    try {
        m_host.status(name, device, relay, s1, s2);
    } catch (const std::exception& e) {
        m_host.error(QString::fromUtf8(e.what()));
    }
    m_host.record(QStringLiteral("STATUS!%1!%2!%3!%4!%5&").arg(recordName.isEmpty() ? name : recordName, device, relay, s1, s2));
}

void SwitchQueue::report(const SwitchItem& item) { reportName(QStringLiteral("STACK"), item.device, item.relay, item.status, item.statusDevice); }

// Only stores the wish; the relay itself is switched by a later visit. Returns the wanted state,
// or an empty string when the address is refused.
QString SwitchQueue::checkStatus(const QString& device, const QString& relay, const QString& status, const QDateTime& offTime)
{
    const int at = findDevice(device, relay);
    if (at < 0)
        return {};
    SwitchItem& item = *m_items[size_t(at)];
    item.status = status;
    item.offTime = offTime;
    // "CHECK OLD" here, "CHECK" in the record: monitor clients match on that name.
    reportName(QStringLiteral("CHECK OLD"), device, relay, item.status, item.statusDevice, QStringLiteral("CHECK"));
    for (size_t i = 0; i < m_items.size(); ++i)
        m_host.log(QStringLiteral("%1 %2 %3").arg(i).arg(m_items[i]->device, m_items[i]->statusDevice));
    return item.status;
}

void SwitchQueue::protocolIn(const QByteArray& frame)
{
    const QString shown = QString::fromLatin1(frame);
    m_host.log(kSwitchRead + shown);
    m_host.record(QStringLiteral("LOG!") + kSwitchRead + shown + QLatin1Char('&'));
    // When the frame has been forwarded, the server does the work: nothing is queued or written
    // here.
    if (m_host.forwardToServer(frame))
        return;
    if (frame == kPollFrame) {
        pollAll();
        return;
    }
    // Three forms are accepted: the complete frame, the frame without its carriage return (as
    // visit passes it), and the bare seven characters without a checksum. What goes out is the
    // rebuilt frame in each case.
    if (frame.size() >= 7 && frame[0] == '$' && frame.mid(4, 3) == "900") {
        // A device poll: written as it is, once it is a poll of a real address.
        const QString device = QString::fromLatin1(frame.mid(1, 3));
        const std::optional<QByteArray> poll = validDevice(device) ? commandFrame(device, QStringLiteral("900")) : std::nullopt;
        if (!poll || !(frame + '\r' == *poll || frame == *poll || frame.size() == 7)) {
            m_host.error(QStringLiteral("Bad poll ") + shown);
            return;
        }
        send(*poll, device);
        return;
    }
    if (frame.startsWith('$'))
        switchRequest(frame);
    else if (frame.startsWith('#') && frame.size() > 4)
        controllerEvent(QString::fromLatin1(frame.mid(1, 3)), QString::fromLatin1(frame.mid(4)));
    else
        return;
    // The first request or event starts the timer and runs a pass at once rather than waiting for
    // the tick. Polls return earlier and do not start it.
    if (!m_timerRunning) {
        startTimer();
        pass();
    }
}

// Layout: "$", three characters of device, N or F, the relay digit, then the time for N.
// "$01AN82024-05-01 18:30" wants relay 8 of 01A on until 18:30 that day.
void SwitchQueue::switchRequest(const QByteArray& frame)
{
    m_host.record(QStringLiteral("MESSAGE!") + QString::fromLatin1(frame) + QLatin1Char('&'));
    const QString device = QString::fromLatin1(frame.mid(1, 3));
    const QString mode = QString::fromLatin1(frame.mid(4, 1));
    const QString relay = QString::fromLatin1(frame.mid(5, 1));
    if (!validDevice(device) || !validRelay(relay) || (mode != QLatin1String("N") && mode != QLatin1String("F"))) {
        m_host.error(QStringLiteral("Bad switching request ") + QString::fromLatin1(frame));
        return;
    }
    if (mode == QLatin1String("N")) {
        // A request whose time cannot be read changes nothing (it would hold the relay on).
        const QDateTime off = readOffTime(QString::fromLatin1(frame.mid(6)));
        if (!off.isValid()) {
            const QString text = QStringLiteral("Bad switch-off time ") + QString::fromLatin1(frame);
            m_host.error(text);
            m_host.record(QStringLiteral("ERROR!") + text + QLatin1Char('&'));
            return;
        }
        const QString status = checkStatus(device, relay, QStringLiteral("ON"), off);
        reportName(QStringLiteral("COME"), device, relay, QStringLiteral("N"), status);
        return;
    }
    // F changes only the wanted state. An unknown relay gets an item here too, so its controller
    // is polled and the relay switched off if it reports ON.
    const int at = findDevice(device, relay);
    if (at < 0)
        return;
    SwitchItem& item = *m_items[size_t(at)];
    item.status = QStringLiteral("OFF");
    reportName(QStringLiteral("COME"), device, relay, item.status, item.statusDevice);
}

void SwitchQueue::controllerEvent(const QString& device, const QString& event)
{
    if (!validDevice(device)) {
        m_host.error(QStringLiteral("Bad device ") + device);
        return;
    }
    reportName(QStringLiteral("COME"), device, QStringLiteral("NOCARDNUMBER"), event, event);
    // Nine characters are "Relay" plus four state characters; the length check keeps event[5 + i]
    // in range below.
    if (!event.left(5).startsWith(QLatin1String("Relay"), Qt::CaseInsensitive) || event.size() < 9)
        return;
    // The controller answers every poll and command in turn: this report answers the oldest.
    std::deque<QDateTime>& owed = owedReports(device);
    if (!owed.empty())
        owed.pop_front();
    // The state characters run from relay 8 down to 5: "Relay1000" means 8 is ON and 7, 6 and 5
    // are OFF. The first report of a controller creates items for all four.
    static const char* const relays[] = { "8", "7", "6", "5" };
    for (int i = 0; i < 4; ++i) {
        const int at = findDevice(device, QLatin1String(relays[i]));
        if (at < 0)
            continue;
        SwitchItem& item = *m_items[size_t(at)];
        // With one poll still owed when the command went out, staleReports is 1: the first report
        // is skipped for this relay and the second is taken. The controller's other relays still
        // use the first.
        if (item.awaitingReport && item.staleReports > 0) {
            // It answers a frame sent before the command: taken as the answer, the relay
            // would be switched a second time and toggle back.
            --item.staleReports;
            continue;
        }
        item.statusDevice = event[5 + i] == QLatin1Char('1') ? QStringLiteral("ON") : QStringLiteral("OFF");
        item.awaitingReport = false;
    }
}

// 1 means go ahead, and it is also the answer when there is no handler or it throws, so switching
// works without a script. It is set again after a false return because ask may have changed it.
int SwitchQueue::askScript(const SwitchItem& item, int step)
{
    int answer = 1;
    try {
        if (!m_host.ask(item, step, answer))
            answer = 1;
    } catch (const std::exception& e) {
        m_host.error(QString::fromUtf8(e.what()));
        answer = 1;
    }
    return answer;
}

void SwitchQueue::startTimer()
{
    m_timerRunning = true;
    m_host.setTimerRunning(true);
}

void SwitchQueue::pass()
{
    // Handlers called from visit can feed a frame back into protocolIn, which may call pass again;
    // the flag makes that inner call do nothing. Clear resets it even when a visit throws.
    if (m_busy)
        return;
    m_busy = true;
    struct Clear {
        bool& busy;
        ~Clear() { busy = false; }
    } clear { m_busy };
    // From the last to the first; items are never removed, so the indexes hold.
    for (size_t i = m_items.size(); i-- > 0;)
        visit(*m_items[i]);
    // True only if no item was ever created, for instance when a rejected request started the
    // timer.
    if (m_items.empty() && m_timerRunning) {
        m_timerRunning = false;
        m_host.setTimerRunning(false);
    }
}

// The steps run in order and each sees the states left by the one before, so one visit can go
// through several. Their order matters.
void SwitchQueue::visit(SwitchItem& item)
{
    const QDateTime now = m_clock();
    const auto relayCommand = [&] {
        // Counted before relay() adds its own entry, so the command's own report is not taken for
        // a stale one. If the write fails, the item does not wait for a report.
        const int owedBefore = int(owedReports(item.device).size());
        if (relay(item.device, item.relay)) {
            item.awaitingReport = true;
            item.commandSent = now;
            item.staleReports = owedBefore;
        }
    };
    if (item.awaitingReport) {
        // The controllers toggle: a second command before the report would undo the first.
        // Ask for the report instead; no report in time means the controller is gone.
        if (item.commandSent.msecsTo(now) > kReportWaitMs) {
            item.awaitingReport = false;
            item.staleReports = 0;
            item.statusDevice = QStringLiteral("NOTINLINE");
            report(item);
        } else {
            protocolIn(commandFrame(item.device, QStringLiteral("900"))->chopped(1));
        }
        return;
    }
    if (item.statusDevice == QLatin1String("NOTINLINE")) {
        report(item);
        // On any answer but 1 the wanted state stays. An item wanted ON then becomes ON/OFF below,
        // and the command is offered again in this same visit.
        if (askScript(item, 3) == 1) {
            item.status = QStringLiteral("OFF");
            reportName(QStringLiteral("STACK"), item.device, item.relay, item.status, QStringLiteral("XXX"));
            const QString text = QStringLiteral("Device ") + item.device + QStringLiteral(" does not working");
            m_host.error(text);
            m_host.record(QStringLiteral("ERROR!") + text + QLatin1Char('&'));
        }
        item.statusDevice = QStringLiteral("OFF");
    }
    if (item.statusDevice == QLatin1String("NONE")) {
        protocolIn(commandFrame(item.device, QStringLiteral("900"))->chopped(1));
        if (item.created.msecsTo(now) > kReportWaitMs)
            item.statusDevice = QStringLiteral("NOTINLINE");
        report(item);
    }
    if (item.status == QLatin1String("NONE")) {
        // OFF stands unless the handler sets something else, also when it throws.
        QString wanted = QStringLiteral("OFF");
        try {
            m_host.newItem(item, wanted);
        } catch (...) {
        }
        item.status = wanted;
    }
    if (item.status == QLatin1String("ON") && item.statusDevice == QLatin1String("OFF")) {
        report(item);
        if (askScript(item, 0) == 1)
            relayCommand();
        else
            item.status = QStringLiteral("OFF");
    }
    if (item.status == QLatin1String("OFF") && item.statusDevice == QLatin1String("ON")) {
        report(item);
        if (askScript(item, 1) == 1) {
            // Assumed OFF until the report comes; awaitingReport keeps later visits from acting on
            // the assumption.
            item.statusDevice = QStringLiteral("OFF");
            relayCommand();
        } else {
            // The refused item is now ON/ON, so the expiry test below applies to it in the same
            // visit.
            item.status = QStringLiteral("ON");
        }
    }
    if (item.status == QLatin1String("ON") && item.statusDevice == QLatin1String("ON")) {
        report(item);
        if (checkTimeout(item.offTime, now) < 0) {
            if (askScript(item, 2) == 1) {
                item.status = QStringLiteral("OFF");
                report(item);
                item.statusDevice = QStringLiteral("OFF");
                report(item);
                relayCommand();
            } else {
                // Postponed from now, not from the old time, so the script is asked again about a
                // minute later.
                item.offTime = now.addSecs(60);
            }
        }
    }
}

void SwitchQueue::check()
{
    // NONE makes the next visit call newItem again. Items that are ON, or whose controller has not
    // reported OFF, keep their state.
    for (const auto& item : m_items)
        if (item->status == QLatin1String("OFF") && item->statusDevice == QLatin1String("OFF"))
            item->status = QStringLiteral("NONE");
    pollAll();
}

} // namespace vmo::devices
