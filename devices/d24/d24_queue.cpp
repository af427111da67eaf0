/*
 * Runs each passage through the second-generation controllers, from the presented card to its
 * release from the queue. protocolIn checks a frame, may hand it to a server, and otherwise lets
 * it create an item or change an item's status; it then makes sure the timer runs. The timer's
 * passes call visit, which asks the script, sends commands and moves the status onward. Host
 * callbacks may change the queue while they run, so an item has to be confirmed as still in place
 * before it is used after one.
 */
#include "devices/d24/d24_queue.h"

#include "devices/d24/d24_frames.h"
#include "devices/turnstile/turnstile_frames.h"
#include "devices/turnstile/turnstile_queue.h"

#include <exception>

namespace vmo::devices {

namespace {

const QString kD24Sent = QStringLiteral("%Отправлено на порт% ");
const QString kD24Read = QStringLiteral("%Считано с порта% ");
const QString kD24NoPort = QStringLiteral("Порт не открыт или не назначен");

} // namespace

D24Queue::D24Queue(D24Host& host, Clock clock, TimeOfDay timeOfDay) : CardQueue(std::move(clock), std::move(timeOfDay)), m_host(host) { }

int D24Queue::findDevice(const QString&, const QString& device) const
{
    // Keyed by device name: controllers with one name on two addresses share an item.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->device == device)
            return int(i);
    return -1;
}

// Unlike findDevice this also compares the card, so one device may get several items. A missing
// item is appended, so the index returned is valid.
int D24Queue::findDeviceByRelay(const QString& ip, const QString& device, const QString& kind, const QString& card)
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->device == device && m_items[i]->card == card)
            return int(i);
    append(ip, device, kind, card);
    return int(m_items.size()) - 1;
}

D24Item& D24Queue::append(const QString& ip, const QString& device, const QString& kind, const QString& card)
{
    auto item = std::make_unique<D24Item>();
    item->ip = ip;
    item->device = device;
    item->deviceType = kind;
    item->card = card;
    return CardQueue::append(std::move(item));
}

// Failures are reported here and answered with false, so callers need not report them again. The
// answer is written only after a successful send, and code is the prefix of the error text for a
// failed send.
bool D24Queue::sendText(const QString& command, QString* answer, const QString& code)
{
    if (!m_host.connectorReady()) {
        const QString text = QStringLiteral("[04] ") + kD24NoPort;
        m_host.error(text);
        m_host.record(QStringLiteral("ERROR!") + text + QLatin1Char('&'));
        return false;
    }
    try {
        const QString crc = m_host.sendToConnector(command);
        if (answer)
            *answer = crc;
    } catch (const std::exception& e) {
        // Nothing went out: not logged as sent.
        const QString text = code + QString::fromUtf8(e.what());
        m_host.error(text);
        m_host.record(QStringLiteral("ERROR!") + text + QLatin1Char('&'));
        return false;
    }
    m_host.log(kD24Sent + command);
    m_host.record(QStringLiteral("LOG!") + kD24Sent + command + QLatin1Char('&'));
    return true;
}

bool D24Queue::sendCommand(int index, int mode)
{
    if (index < 0 || index >= int(m_items.size()))
        return false;
    D24Item& item = *m_items[size_t(index)];
    const QString target = item.ip + QLatin1Char(':') + item.device;
    QString command;
    if (item.deviceType == QLatin1String("I")) {
        // An item of kind "I" has nothing to open or close, so mode is ignored and the message is
        // all that goes out.
        command = QStringLiteral("SH") + target + item.infoMess;
    } else {
        if (!item.infoMess.isEmpty() && m_host.connectorReady())
            sendText(QStringLiteral("SH") + target + item.infoMess, nullptr, QStringLiteral("[04] "));
        command = (mode == 0 ? QStringLiteral("CL") : QStringLiteral("GO")) + target + item.infoMess;
    }
    // Called only to report the missing port; returning before the command is stored leaves
    // nothing for visit to repeat.
    if (!m_host.connectorReady())
        return sendText(command, nullptr, QStringLiteral("[04] "));
    item.command = command;
    item.finish = false;
    QString crc;
    const bool sent = sendText(command, &crc, QStringLiteral("[04] "));
    // The handler may have changed the queue: find the item again.
    if (index < int(m_items.size()) && m_items[size_t(index)].get() == &item) {
        // An "ET" frame has to carry this checksum to acknowledge the command, and crcMs starts
        // the one-second wait before visit repeats it.
        item.crc = crc;
        item.crcTime = timeOfDay();
        item.crcMs = now();
    }
    return sent;
}

bool D24Queue::relay(const QString& ip, const QString& device, const QString& relayDigit, int mode)
{
    // The first generation's relay frame, addressed by network address and device name; the
    // checksum covers the whole body, since the name puts letters where the first
    // generation's checksum needs digits.
    // The kind a script gave the device's item (a door "D"), else the name's: "I" or "T".
    const int at = findDevice(ip, device);
    const QString kind = at >= 0 ? m_items[size_t(at)]->deviceType
                                 : (device.endsWith(QLatin1Char('I')) ? QStringLiteral("I") : QStringLiteral("T"));
    const bool door = kind != QLatin1String("T") && kind != QLatin1String("I") && mode != 0;
    const QByteArray body = '$' + ip.toLatin1() + ':' + device.toLatin1() + relayDigit.toLatin1() + (door ? "20" : "00");
    return sendText(QString::fromLatin1(withLineChecksum(body) + '\r'), nullptr, QStringLiteral("[04] "));
}

bool D24Queue::pollAll() { return sendText(QString::fromLatin1(*commandFrame(QStringLiteral("000"), QStringLiteral("900"))), nullptr, QStringLiteral("[03] ")); }

void D24Queue::reportRaw(const QString& name, const QString& ip, const QString& device, const QString& kind, const QString& card,
                         const QString& s1, const QString& s2)
{
    try {
        m_host.status(name, ip, device, kind, card, s1, s2);
    } catch (...) {
        // A status handler's failure does not stop the entrance.
    }
    // A separate try, so the record is still sent when the status handler throws. The handler gets
    // the raw card, the record the masked one.
    try {
        m_host.record(QStringLiteral("STATUS!%1!%2!%3!%4!%5!%6!%7&").arg(name, ip, device, kind, shownCard(card), s1, s2));
    } catch (...) {
    }
}

void D24Queue::report(const QString& name, const D24Item& item, const QString& s1, const QString& s2)
{
    reportRaw(name, item.ip, item.device, item.deviceType, item.card, s1, s2);
}

QString D24Queue::checkStatus(const QString& ip, const QString& device, const QString& kind, const QString& card, const QString& command)
{
    const int at = findDevice(ip, device);
    if (at >= 0) {
        // Copied before the report, since the handler may remove the item. The item's own card is
        // not replaced: a second card at a busy device gets the status of the passage already
        // there.
        const QString status = m_items[size_t(at)]->status;
        reportRaw(QStringLiteral("CHECK"), ip, device, kind, card, command, status);
        return status;
    }
    append(ip, device, kind, card);
    reportRaw(QStringLiteral("CHECK"), ip, device, kind, card, command, QStringLiteral("NEW"));
    return QStringLiteral("NEW");
}

void D24Queue::protocolIn(const QByteArray& frame)
{
    const QString shown = maskD24Frame(QString::fromLatin1(frame));
    const std::optional<D24Frame> f = checkLineFrame(frame) ? parseD24Frame(frame) : std::nullopt;
    // A frame with a bad checksum or shape stops here, without changing an item or starting the
    // timer.
    if (!f) {
        m_host.error(QStringLiteral("[33] Bad CRC ") + shown);
        return;
    }
    m_host.log(kD24Read + shown);
    m_host.record(QStringLiteral("LOG!") + kD24Read + shown + QLatin1Char('&'));
    // When the server takes the frame, this queue leaves its items and timer alone.
    if (m_host.forwardToServer(frame))
        return;
    if (f->start == '$')
        dollarFrame(*f);
    else
        controllerEvent(*f);
    // Starting a stopped timer also runs a pass at once, so a new card reaches the script without
    // waiting for a tick; with the timer already running, the next tick handles it.
    startTimer();
}

void D24Queue::dollarFrame(const D24Frame& f)
{
    // An unlisted device is only reported; its frame is still processed.
    if (!m_devices.contains(f.device))
        m_host.error(QStringLiteral("[02] Device not found ") + f.device);
    // Looked up after the error report, because that handler may have changed the queue.
    const int at = findDevice(f.address, f.device);
    D24Item* item = at >= 0 ? m_items[size_t(at)].get() : nullptr;
    if (f.command == QLatin1String("ET")) {
        // Clearing the command and setting finish stops the repeats in visit; an "I" item that is
        // OPEN also waits for finish.
        if (m_settings.checkET && item && !item->crc.isEmpty() && f.data.left(2) == item->crc) {
            item->command.clear();
            item->finish = true;
        }
        return;
    }
    // Handled before the null test below, since the first card at a device has no item yet and
    // checkStatus creates it.
    if (f.command == QLatin1String("RQ")) {
        const QString status = checkStatus(f.address, f.device, f.kind, f.data, QStringLiteral("RQ"));
        reportRaw(QStringLiteral("COME"), f.address, f.device, f.kind, f.data, status, status);
        return;
    }
    if (!item)
        return;
    // A door is finished at once, while a turnstile still waits for "GR". Other kinds keep their
    // status but are reported all the same.
    if (f.command == QLatin1String("PR")) {
        if (item->deviceType == QLatin1String("D"))
            item->status = QStringLiteral("FINISH");
        else if (item->deviceType == QLatin1String("T"))
            item->status = QStringLiteral("PROGRESS");
    } else if (f.command == QLatin1String("GR")) {
        item->status = QStringLiteral("FINISH");
    } else if (f.command == QLatin1String("FK")) {
        item->status = QStringLiteral("TIMEOUT");
    } else {
        return;
    }
    report(QStringLiteral("COME"), *item, item->status, item->status);
}

void D24Queue::controllerEvent(const D24Frame& f)
{
    const QString& event = f.data;
    const auto is = [&](const char* name) { return event.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    const auto addDevice = [&] {
        if (!m_devices.contains(f.device))
            m_devices.append(f.device);
    };
    const int at = findDevice(f.address, f.device);
    D24Item* item = at >= 0 ? m_items[size_t(at)].get() : nullptr;
    if (is("HardReset") || is("Wait-Card")) {
        addDevice();
    } else if (event.startsWith(QLatin1String("Relay"), Qt::CaseInsensitive)) {
        addDevice();
        if (item)
            item->statusHard = QStringLiteral("RELAY");
    } else if (is("CRC-ERROR")) {
        if (item)
            item->statusHard = QStringLiteral("CRC-ERROR");
    } else if (is("Gate-Open")) {
        if (item) {
            // A turnstile's status stays as it is; the non-empty statusHard alone spares its OPEN
            // item the early NOANSWER in visit.
            item->statusHard = QStringLiteral("GATEOPEN");
            if (item->deviceType == QLatin1String("D"))
                item->status = QStringLiteral("FINISH");
        }
    } else if (is("InG-Activ")) {
        // The first press queues an item under the button marker, which visit then puts to the
        // script. Another press while that item is still NEW opens the passage without asking.
        if (!item) {
            checkStatus(f.address, f.device, f.kind, kButtonCard, QStringLiteral("RQ"));
        } else if (item->status == QLatin1String("NEW") && item->card == kButtonCard) {
            if (sendCommand(at, 1))
                item->status = QStringLiteral("OPEN");
        }
        // A card that waits for the script is not opened by the button: the button's own
        // passage follows once the card's ends.
    }
    reportRaw(QStringLiteral("COME"), f.address, f.device, f.kind, kNoCardNumber, event, event);
}

bool D24Queue::askHost(D24Item& item, int, int step, int& answer)
{
    QString mess;
    if (!m_host.ask(item, step, answer, mess))
        return false;
    // Only the message given at step 0 is kept, and sendCommand puts it into the commands;
    // messages from later steps are dropped.
    if (step == 0)
        item.infoMess = mess;
    return true;
}

void D24Queue::reportStack(const D24Item& it) { report(QStringLiteral("STACK"), it, it.status, it.status); }

// The status checks run in order within one visit, so an item can go from NEW through NOANSWER to
// removal in a single pass. The script is asked with step 0 for NEW, 1 for TIMEOUT, 2 for FINISH
// and 3 for NOANSWER.
D24Queue::Visit D24Queue::visit(int i, D24Item& it)
{
    D24Item* item = &it;
    // An unacknowledged command goes again, at most once a second.
    if (m_settings.checkET && !item->finish && !item->command.isEmpty() && now() - item->crcMs > 1000 && m_host.connectorReady()) {
        try {
            m_host.sendToConnector(item->command);
        } catch (const std::exception& e) {
            m_host.error(QStringLiteral("[04] ") + QString::fromUtf8(e.what()));
        }
        // The time is renewed even when the send failed, so a broken connector is also tried only
        // about once a second.
        item->crcTime = timeOfDay();
        item->crcMs = now();
    }
    // A reference into the item, so it must not be read once the item has been removed.
    const QString& kind = item->deviceType;
    int answer = -1;
    if (item->status == QLatin1String("NEW")) {
        reportStack(*item);
        if (!ask(i, item, 0, answer))
            return Visit::EndPass;
        // Without a handler, or when it fails, step 0 also gives -1. An answer other than -1, 0 or
        // 1 leaves the item NEW, and the next pass asks again.
        if (answer == -1) {
            item->status = QStringLiteral("NOANSWER");
        } else if (answer == 0) {
            sendCommand(i, 0);
            if (!still(i, item))
                return Visit::EndPass;
            item->status = QStringLiteral("CLOSE");
        } else if (answer == 1) {
            // OPEN only when the open command reached the line; otherwise nobody will
            // answer it.
            const bool sent = sendCommand(i, 1);
            if (!still(i, item))
                return Visit::EndPass;
            item->status = sent ? QStringLiteral("OPEN") : QStringLiteral("NOANSWER");
        }
    }
    // The limits count from the item's creation, so time spent waiting for the script is included.
    // Whole seconds must exceed the limit: a door times out from 4000 ms, and a turnstile with
    // timeOut 5 from 8000 ms.
    if (item->status == QLatin1String("OPEN")) {
        reportStack(*item);
        if (kind == QLatin1String("I")) {
            if (!m_settings.checkET || item->finish || elapsed(item->startMs, 2))
                item->status = QStringLiteral("NOANSWER");
        } else if (kind == QLatin1String("D")) {
            if (elapsed(item->startMs, 3))
                item->status = QStringLiteral("TIMEOUT");
        } else if (elapsed(item->startMs, m_settings.timeOut + 2)) {
            // Turnstiles, and any kind a script gave: a passage never blocks its device.
            item->status = QStringLiteral("TIMEOUT");
        }
    }
    // With no hardware event the item gives up from 2000 ms, so the longer limits above mostly
    // matter once the controller has reported something.
    if (item->statusHard.isEmpty() && item->status == QLatin1String("OPEN") && elapsed(item->startMs, 1))
        item->status = QStringLiteral("NOANSWER");
    // Any answer but 0 releases a NOANSWER item; a FINISH item the script keeps is NOANSWER.
    if (item->status == QLatin1String("NOANSWER") && askToRelease(i, item, 3, answer, true))
        return Visit::EndPass;
    // Only the answer 1 removes the item, and that is also the default without a handler;
    // otherwise it stays TIMEOUT and is asked about again in the next pass.
    if (item->status == QLatin1String("TIMEOUT") && askToRelease(i, item, 1, answer))
        return Visit::EndPass;
    if (item->status == QLatin1String("CLOSE")) {
        reportStack(*item);
        // Removal shifts the later items, so the pass ends here and they wait for the next tick.
        // That tick is also the one that stops the timer if the queue is now empty.
        return removeAt(i);
    }
    if (item->status == QLatin1String("PROGRESS")) {
        reportStack(*item);
        // With timeOut 5 this applies from 16000 ms. The TIMEOUT step lies above, so the script is
        // asked in the next pass.
        if (kind != QLatin1String("D") && elapsed(item->startMs, m_settings.timeOut + 10))
            item->status = QStringLiteral("TIMEOUT");
    }
    if (item->status == QLatin1String("FINISH")) {
        if (askToRelease(i, item, 2, answer))
            return Visit::EndPass;
        // The next pass asks with step 3, where any answer but 0 releases the item.
        item->status = QStringLiteral("NOANSWER");
    }
    return Visit::Next;
}

} // namespace vmo::devices
