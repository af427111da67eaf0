// Bytes from the line and from the monitor relay's sockets (both controller generations). Frames go straight into the entrance queue: the checksum test, the field
// parser and the queue never read outside the frame, never throw, and the queue stays
// bounded (one item per address, plus a button's passage).

#include "devices/common/card_masking.h"
#include "devices/d24/d24_frames.h"
#include "devices/d24/d24_queue.h"
#include "devices/monitor/monitor_records.h"
#include "devices/switch/switch_queue.h"
#include "devices/turnstile/turnstile_frames.h"
#include "devices/turnstile/turnstile_queue.h"

#include <cstdint>
#include <cstdlib>

namespace {

class SilentHost : public vmo::devices::TurnstileHost {
public:
    bool writeFrame(const QByteArray&, QString&) override { return true; }
    void log(const QString&) override { }
    void error(const QString&) override { }
    void status(const QString&, const QString&, const QString&, const QString&, const QString&) override { }
    bool ask(vmo::devices::QueueItem&, int, int step, int& answer) override
    {
        answer = step == 0 ? 7 : 0; // nothing is ever removed by the script
        return true;
    }
};

class SilentSwitchHost : public vmo::devices::SwitchHost {
public:
    bool writeFrame(const QByteArray&, QString&) override { return true; }
    void log(const QString&) override { }
    void error(const QString&) override { }
    void status(const QString&, const QString&, const QString&, const QString&, const QString&) override { }
    bool ask(const vmo::devices::SwitchItem&, int step, int& answer) override
    {
        answer = step % 2;
        return true;
    }
};

class SilentD24Host : public vmo::devices::D24Host {
public:
    bool connectorReady() override { return true; }
    QString sendToConnector(const QString& command) override { return QString::fromLatin1(vmo::devices::lineChecksum(command.toLatin1())); }
    void log(const QString&) override { }
    void error(const QString&) override { }
    void status(const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&) override { }
    bool ask(vmo::devices::D24Item&, int step, int& answer, QString& mess) override
    {
        answer = step == 0 ? 1 : 0;
        mess = QStringLiteral("|m");
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilentHost host;
    int64_t now = 0;
    vmo::devices::TurnstileQueue queue(host, [&] { return now; }, [] { return QTime(12, 0); });
    queue.settings().incomingChecksum = (size & 2) != 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& frame : input.split('\r')) {
        queue.protocolIn(frame);
        now += 700;
        queue.pass();
        if (queue.items().size() > 2 * 100 * 256)
            std::abort();
    }
    for (const auto form : { vmo::devices::FrameForm::Plain, vmo::devices::FrameForm::Checked }) {
        vmo::devices::maskFrame(QString::fromLatin1(input), form);
        vmo::devices::parseDollarFrame(input, form);
    }
    vmo::devices::maskCardsIn(QString::fromLatin1(input));

    // Second-generation frames, as read (mostly failing the checksum) and with their checksum
    // made right, so that the parser and the queue see every shape.
    SilentD24Host d24Host;
    vmo::devices::D24Queue d24(d24Host, [&] { return now; }, [] { return QTime(12, 0); });
    d24.settings().checkET = (size & 1) != 0;
    for (const QByteArray& frame : input.split('\r')) {
        d24.protocolIn(frame);
        d24.protocolIn(vmo::devices::withLineChecksum(frame));
        vmo::devices::commandLineBody(QString::fromLatin1(frame));
        vmo::devices::maskD24Frame(QString::fromLatin1(frame));
        now += 300;
        d24.pass();
        if (d24.items().size() > 2 * 256 * 256)
            std::abort();
    }

    // The relay switch reads requests (with their switch-off times) and relay reports.
    SilentSwitchHost switchHost;
    QDateTime wall(QDate(2026, 10, 25), QTime(1, 59, 0), QTimeZone("Europe/Berlin"));
    vmo::devices::SwitchQueue relays(switchHost, [&] { return wall; });
    for (const QByteArray& frame : input.split('\r')) {
        relays.protocolIn(frame);
        wall = wall.addSecs(1);
        relays.pass();
        if (relays.items().size() > size_t(vmo::devices::SwitchQueue::kMaxItems))
            std::abort();
    }

    // The same bytes as monitor records and forwarded frames, in chunks the input chooses.
    vmo::devices::MonitorRecordReader records;
    vmo::devices::MonitorRecordReader sevenFields(7);
    vmo::devices::ForwardedFrameReader frames;
    for (qsizetype i = 0; i < input.size();) {
        const qsizetype n = 1 + static_cast<unsigned char>(input[i]) % 61;
        const QByteArray chunk = input.mid(i, n);
        i += n;
        for (const vmo::devices::MonitorRecord& r : records.feed(chunk))
            if (r.kind == vmo::devices::MonitorRecord::Status && r.fields.size() != 5)
                std::abort();
        for (const vmo::devices::MonitorRecord& r : sevenFields.feed(chunk))
            if (r.kind == vmo::devices::MonitorRecord::Status && r.fields.size() != 7)
                std::abort();
        if (records.pending() > vmo::devices::MonitorRecordReader::kMaxRecord + 61)
            std::abort();
        for (const QByteArray& f : frames.feed(chunk))
            if (!vmo::devices::acceptableLineFrame(f))
                std::abort();
    }
    return 0;
}
