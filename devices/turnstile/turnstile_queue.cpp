/*
 * Takes entrance frames from the line and carries queued cards through their statuses until they
 * are released. protocolIn checks and logs a frame, then hands it to dollarFrame or
 * controllerEvent, which add items or change their status and statusHard. During a timer pass,
 * visit asks the host for decisions, sends relay commands and applies the time limits, so a status
 * set by a frame takes effect at the next visit. Commands leave through send. An address finds the
 * first item of its device, which makes the order of the queue matter.
 */
#include "devices/turnstile/turnstile_queue.h"

#include "devices/turnstile/turnstile_frames.h"

#include <algorithm>

namespace vmo::devices {

namespace {

const QString kSent = QStringLiteral("%Отправлено на порт% ");
const QString kRead = QStringLiteral("%Считано с порта% ");
const QString kPortNotOpen = QStringLiteral("Порт не открыт или не назначен");

QString kindOf(const QString& device) { return device.size() >= 3 ? device.mid(2, 1) : QString(); }

} // namespace

TurnstileQueue::TurnstileQueue(TurnstileHost& host, Clock clock, TimeOfDay timeOfDay)
    : CardQueue(std::move(clock), std::move(timeOfDay)), m_host(host)
{
}

bool TurnstileQueue::isDoor(const QString& device) const { return kindOf(device) == m_settings.doorIndex; }
bool TurnstileQueue::isTurnstile(const QString& device) const { return kindOf(device) == QLatin1String("A"); }

int TurnstileQueue::findDevice(const QString& device) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->device == device)
            return int(i);
    return -1;
}

// Unlike findDevice this does not answer -1: a pair not found is queued as a new item, and the
// returned index relies on append putting it last.
int TurnstileQueue::findDeviceByRelay(const QString& device, const QString& card)
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->device == device && m_items[i]->card == card)
            return int(i);
    append(device, card);
    return int(m_items.size()) - 1;
}

QueueItem& TurnstileQueue::append(const QString& device, const QString& card)
{
    auto item = std::make_unique<QueueItem>();
    item->card = card;
    item->device = device;
    return CardQueue::append(std::move(item));
}

bool TurnstileQueue::send(const QByteArray& frame, const QString& code)
{
    QString why;
    // An empty reason means no open port and is reported as [04] whatever code the caller gave; a
    // write that failed with a reason keeps the caller's code, such as [03] for a poll.
    if (!m_host.writeFrame(frame, why)) {
        // Nothing went out: said once, and not logged as sent.
        const QString text = why.isEmpty() ? QStringLiteral("[04] ") + kPortNotOpen : code + why;
        m_host.error(text);
        m_host.record(QStringLiteral("ERROR!") + text + QLatin1Char('&'));
        return false;
    }
    const QString shown = QString::fromLatin1(frame);
    m_host.log(kSent + shown);
    m_host.record(QStringLiteral("LOG!") + kSent + shown + QLatin1Char('&'));
    return true;
}

bool TurnstileQueue::sendCommandText(const QString& device, const QString& command)
{
    const std::optional<QByteArray> frame = commandFrame(device, command);
    if (!frame) {
        // An address from the line that the checksum cannot cover: nothing goes out.
        m_host.error(QStringLiteral("[04] Bad address ") + device);
        return false;
    }
    return send(*frame, QStringLiteral("[04] "));
}

bool TurnstileQueue::sendCommand(int index, int mode)
{
    if (index < 0 || index >= int(m_items.size()))
        return false;
    const QueueItem& item = *m_items[size_t(index)];
    // With the default settings a close command is 000, a turnstile opens with 103 and a door, or
    // any other kind, with 323; the last digit is timeDelayOpen + 1.
    const QString delay = QString::number(m_settings.timeDelayOpen + 1);
    if (mode == 0)
        return sendCommandText(item.device, QString::number(m_settings.relayClose) + QStringLiteral("00"));
    if (isTurnstile(item.device))
        return sendCommandText(item.device, QString::number(m_settings.relayOpen) + QLatin1Char('0') + delay);
    return sendCommandText(item.device, QString::number(m_settings.relayOpenDoor) + QLatin1Char('2') + delay);
}

bool TurnstileQueue::relay(const QString& device, const QString& relayDigit, int mode)
{
    // For a turnstile the mode changes nothing: it gets 00 after the relay digit either way, and
    // only other kinds get 20 when the mode is not 0.
    const bool plain = mode == 0 || isTurnstile(device);
    return sendCommandText(device, relayDigit + (plain ? QStringLiteral("00") : QStringLiteral("20")));
}

bool TurnstileQueue::pollAll() { return send(*commandFrame(QStringLiteral("000"), QStringLiteral("900")), QStringLiteral("[03] ")); }

void TurnstileQueue::report(const QString& name, const QString& device, const QString& card, const QString& s1, const QString& s2)
{
    try {
        m_host.status(name, device, card, s1, s2);
    } catch (...) {
        // A status handler's failure does not stop the entrance.
    }
    try {
        // All values go into one arg call, which does not expand a %1 that happens to stand in an
        // event text.
        m_host.record(QStringLiteral("STATUS!%1!%2!%3!%4!%5&").arg(name, device, shownCard(card), s1, s2));
    } catch (...) {
    }
}

QString TurnstileQueue::checkStatus(const QString& device, const QString& card, const QString& command)
{
    // While a device has an item queued, a second card is not added here but reported with the
    // status of the waiting item.
    const int at = findDevice(device);
    if (at >= 0) {
        const QString status = m_items[size_t(at)]->status;
        report(QStringLiteral("CHECK"), device, card, command, status);
        return status;
    }
    append(device, card);
    report(QStringLiteral("CHECK"), device, card, command, QStringLiteral("NEW"));
    return QStringLiteral("NEW");
}

FrameForm TurnstileQueue::form() const { return m_settings.incomingChecksum ? FrameForm::Checked : FrameForm::Plain; }

void TurnstileQueue::protocolIn(const QByteArray& frame)
{
    if (!checkFrame(frame, form())) {
        // Which part would be the checksum is not known: all of it is masked as the card.
        m_host.error(QStringLiteral("[33] Bad CRC ") + maskFrame(QString::fromLatin1(frame), FrameForm::Plain));
        return;
    }
    const QString shown = maskFrame(QString::fromLatin1(frame), form());
    m_host.log(kRead + shown);
    m_host.record(QStringLiteral("LOG!") + kRead + shown + QLatin1Char('&'));
    // Logging comes first, so a client that forwards its frames still shows them; a forwarded
    // frame touches neither the queue nor the timer here.
    if (m_host.forwardToServer(frame))
        return;
    if (frame == kPollFrame) {
        pollAll();
        return;
    }
    if (frame.startsWith('$'))
        dollarFrame(frame);
    else
        controllerEvent(QString::fromLatin1(frame.mid(1, 3)), QString::fromLatin1(frame.mid(4)));
    startTimer();
}

void TurnstileQueue::dollarFrame(const QByteArray& frame)
{
    const std::optional<DollarFrame> f = parseDollarFrame(frame, form());
    if (!f)
        return;
    if (!m_devices.contains(f->address))
        m_host.error(QStringLiteral("[02] Device not found ") + f->address);
    const QChar cmd = f->command;
    if (cmd == QLatin1Char('R')) {
        const QString status = checkStatus(f->address, f->card, QStringLiteral("R"));
        report(QStringLiteral("COME"), f->address, f->card, status, status);
        return;
    }
    // Digits end here as well, which keeps commands of another instance on the line from changing
    // an item.
    if (cmd != QLatin1Char('P') && cmd != QLatin1Char('G') && cmd != QLatin1Char('F'))
        return;
    const int at = findDevice(f->address);
    if (at < 0)
        return;
    QueueItem& item = *m_items[size_t(at)];
    // P completes a door but only begins a turnstile's passage, which a later G finishes; for
    // other kinds the status stays and is reported again.
    if (cmd == QLatin1Char('P')) {
        if (isDoor(item.device))
            item.status = QStringLiteral("FINISH");
        else if (isTurnstile(item.device))
            item.status = QStringLiteral("PROGRESS");
    } else if (cmd == QLatin1Char('G')) {
        item.status = QStringLiteral("FINISH");
    } else {
        item.status = QStringLiteral("TIMEOUT");
    }
    report(QStringLiteral("COME"), item.device, item.card, item.status, item.status);
}

void TurnstileQueue::controllerEvent(const QString& device, const QString& event)
{
    const auto is = [&](const char* name) { return event.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    const auto addDevice = [&] {
        if (!m_devices.contains(device))
            m_devices.append(device);
    };
    const int at = findDevice(device);
    QueueItem* item = at >= 0 ? m_items[size_t(at)].get() : nullptr;
    if (is("HardReset") || is("Wait-Card")) {
        addDevice();
    } else if (event.startsWith(QLatin1String("Relay"), Qt::CaseInsensitive)) {
        addDevice();
        if (item)
            item->statusHard = QStringLiteral("RELAY");
    } else if (is("CRC-ERROR")) {
        // Even a CRC error counts as an answer from the hardware: a filled statusHard keeps visit
        // from turning the item into NOANSWER.
        if (item)
            item->statusHard = QStringLiteral("CRC-ERROR");
    } else if (is("Gate-Open")) {
        if (item) {
            item->statusHard = QStringLiteral("GATEOPEN");
            if (isDoor(device))
                item->status = QStringLiteral("FINISH");
        }
    } else if ((is("Btn-Activ") && isDoor(device)) || is("InG-Activ")) {
        // Btn-Activ counts only for doors, InG-Activ for any device. With no item the press is
        // queued as kButtonCard; once the item is past NEW, the press is only reported.
        if (!item) {
            checkStatus(device, kButtonCard, QStringLiteral("R"));
        } else if (item->status == QLatin1String("NEW")) {
            if (item->card == kButtonCard) {
                // The button pressed again while its passage waits: open at once (a command
                // that could not be written ends as NOANSWER, like any other).
                sendCommand(at, 1);
                item->status = QStringLiteral("OPEN");
            } else {
                // A card waits for the script: the button's passage is its own and goes
                // first, so that the door opened by the button is not reported as the card's.
                append(device, kButtonCard);
                // The new item moves from the end to the place of the waiting one: with at = 1, a
                // b c n becomes a n b c, so findDevice meets the button's item first.
                std::rotate(m_items.begin() + at, m_items.end() - 1, m_items.end());
                report(QStringLiteral("CHECK"), device, kButtonCard, QStringLiteral("R"), QStringLiteral("NEW"));
            }
        }
    }
    report(QStringLiteral("COME"), device, kNoCardNumber, event, event);
}

bool TurnstileQueue::askHost(QueueItem& item, int index, int step, int& answer) { return m_host.ask(item, index, step, answer); }

void TurnstileQueue::reportStack(const QueueItem& it) { report(QStringLiteral("STACK"), it.device, it.card, it.status, it.status); }

// The tests run in sequence, not as alternatives, so one visit can take an item through several
// statuses: an answer of 0 sends the close command, sets CLOSE and removes the item at once. An
// answer other than 0 or 1 leaves it NEW, to be asked about again at the next pass.
TurnstileQueue::Visit TurnstileQueue::visit(int i, QueueItem& it)
{
    QueueItem* item = &it;
    int answer = -1;
    if (item->status == QLatin1String("NEW")) {
        reportStack(*item);
        if (!ask(i, item, 0, answer))
            return Visit::EndPass; // the handler changed the queue
        if (answer == 0) {
            sendCommand(i, 0);
            item->status = QStringLiteral("CLOSE");
        } else if (answer == 1) {
            // OPEN after the command, written or not: a command that did not reach the line is
            // reported once and gets no hardware answer, so the item ends as NOANSWER.
            sendCommand(i, 1);
            item->status = QStringLiteral("OPEN");
        }
    }
    if (item->status == QLatin1String("OPEN")) {
        reportStack(*item);
        // Time counts from startMs, and nothing here resets it when the command is sent. With
        // timeOut at 5 a turnstile gets 7, while a door gets 3 whatever timeOut says.
        const int limit = isDoor(item->device) ? 3 : m_settings.timeOut + 2;
        if (elapsed(item->startMs, limit))
            item->status = QStringLiteral("TIMEOUT");
    }
    // Tested after the time limit, so a late visit that has already set TIMEOUT keeps it;
    // otherwise an opening without any hardware event ends here.
    if (item->statusHard.isEmpty() && item->status == QLatin1String("OPEN") && elapsed(item->startMs, 1))
        item->status = QStringLiteral("NOANSWER");
    if (item->status == QLatin1String("NOANSWER") && askToRelease(i, item, 3, answer))
        return Visit::EndPass;
    if (item->status == QLatin1String("TIMEOUT") && askToRelease(i, item, 1, answer))
        return Visit::EndPass;
    if (item->status == QLatin1String("CLOSE")) {
        reportStack(*item);
        return removeAt(i);
    }
    // A TIMEOUT set in this block is met at the next pass, because its test stands above; with
    // timeOut at 5 the limit is 15.
    if (item->status == QLatin1String("PROGRESS")) {
        reportStack(*item);
        // Turnstiles and any kind that is not a door: a passage that never ends times out.
        if (!isDoor(item->device) && elapsed(item->startMs, m_settings.timeOut + 10))
            item->status = QStringLiteral("TIMEOUT");
    }
    if (item->status == QLatin1String("FINISH") && askToRelease(i, item, 2, answer))
        return Visit::EndPass;
    return Visit::Next;
}

} // namespace vmo::devices
