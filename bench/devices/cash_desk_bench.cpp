// Weight readings per second and a card payment's round trip at 9600 baud, through the real
// components, TComPort and a pseudo-terminal whose simulator paces both directions at the
// line speed; each figure beside the bound the line itself sets (10 bits a byte).

#include "devices/bank/bank_pos_device.h"
#include "devices/scales/scales_device.h"

#include "platform/comport/com_port.h"
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-ecr/terminal_model.h"
#include "tools/simulators/vsim-scales/scale_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vmo;

namespace {

constexpr int kBaud = 9600;
// A byte is one start bit, eight data bits and one stop bit, so 9600 baud carries 960 bytes a
// second; 18 bytes take 18.75 ms.
double lineSeconds(int bytes) { return bytes * 10.0 / kBaud; }

// One simulated serial line: the model behind the runner at one end, the component's port at the
// other. Members are destroyed in reverse order, so the port goes first and the runner before the
// fault plan and the peer it was built on; keep the declaration order.
struct Line {
    explicit Line(sim::DeviceModel& model, const char* com)
    {
        // The port below is given only its COM name, so the directory holding the pseudo-terminal
        // reaches it through the environment.
        qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
        std::string error;
        peer = sim::PtyPeer::open(com, dir.path().toStdString(), &error);
        sim::RunnerOptions options;
        options.baud = kBaud;
        runner = std::make_unique<sim::Runner>(*peer, model, faults, options);
        runner->start(&error);
        port.setPort(QString::fromLatin1(com));
    }
    QTemporaryDir dir;
    std::unique_ptr<sim::PtyPeer> peer;
    sim::FaultPlan faults;
    std::unique_ptr<sim::Runner> runner;
    comport::TComPort port;
};

// Needs at least one value. The copy leaves the caller's order alone; with an even count the upper
// middle is taken, the sixth smallest of ten.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void weights(int type, int bytesPerReading, int readings)
{
    vsim::ScaleModel model(type);
    Line line(model, "COM11");
    devices::TScalesDevice scales(devices::ScalesProfile::Full, nullptr);
    scales.setComPort(&line.port);
    scales.setScalesType(type);
    scales.setUpComport();
    scales.setConnection(true);
    std::vector<double> rates;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        int good = 0;
        for (int i = 0; i < readings; ++i) {
            // The weight differs from one reading to the next, so a value left over from the
            // previous reading doesn't count as good.
            model.setWeight(1000 + i);
            // A failed or wrong reading adds 0 but its time still counts, which lowers the rate.
            good += scales.getWeight(false) == 1000 + i;
        }
        rates.push_back(good / (t.nsecsElapsed() / 1e9));
    }
    // Request and reply take turns, so the bytes of both directions add up: 18 bytes give 53.3
    // readings a second, 12 bytes give 80.
    const double bound = 1.0 / lineSeconds(bytesPerReading);
    std::printf("type %d  %3d bytes a reading  %7.1f readings/s (median of 5, best %.1f)  line bound %.1f/s  %.0f%% of it\n", type,
                bytesPerReading, median(rates), *std::max_element(rates.begin(), rates.end()), bound, 100.0 * median(rates) / bound);
}

void payments(int count)
{
    vsim::TerminalModel terminal;
    // No thinking time in the terminal, so the excess over the bound comes from the line handling
    // and the component.
    terminal.setReplyDelay(sim::microseconds(0));
    Line line(terminal, "COM12");
    devices::TBankPos pos;
    pos.setPosType(2);
    pos.setComPort(&line.port);
    pos.setCodeOk(QStringLiteral("00;"));
    bool finished = false;
    pos.OnRequestAmount = [](QObject*&, int& amount, int&, bool& apply) {
        amount = 1250;
        apply = true;
    };
    // Latches the end of the dialogue: a status arriving after FINISH doesn't clear the flag, only
    // the next payment does.
    pos.OnRequestOperation = [&](QObject*&, QString&, QString&, QString&, QString&, QString&, QString&, bool& apply, QString& status,
                                 QString&, QString&) {
        apply = true;
        finished = finished || status == QLatin1String("FINISH");
    };
    pos.setConnection(true);
    // Terminal: amount request 4, ACK of the amount 1, start 29, result 53, EOT 1;
    // desk: ACK 1, amount 18, ACK 1, ACK 1.
    const int startBytes = int(vsim::TerminalModel::frame(terminal.startBody()).size());
    const int resultBytes = int(vsim::TerminalModel::frame(terminal.resultBody()).size());
    // In dialogue order, with start 29 and result 53: 109 bytes, or about 113.5 ms at 9600 baud.
    const int bytes = 4 + 1 + 18 + 1 + startBytes + 1 + resultBytes + 1 + 1;
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        // Must be cleared before the command, or the wait below would end at once on the previous
        // payment's flag.
        finished = false;
        QElapsedTimer t;
        t.start();
        line.runner->command("pay");
        QDeadlineTimer deadline(10000);
        while (!finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // A payment that runs into the ten seconds leaves no sample, so the figures cover finished
        // dialogues only.
        if (finished)
            ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // The median and the minimum below both need a sample.
    if (ms.empty()) {
        std::printf("payment: no dialogue finished\n");
        return;
    }
    // Here the percentage is the excess, not the share that weights() prints: a median of 125 ms
    // against 113.5 ms is 10% over.
    const double bound = lineSeconds(bytes) * 1000;
    std::printf("payment  %3d bytes on the line  %7.1f ms a round trip (median of %zu, best %.1f)  line bound %.1f ms  %.0f%% over it\n",
                bytes, median(ms), ms.size(), *std::min_element(ms.begin(), ms.end()), bound, 100.0 * (median(ms) - bound) / bound);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that isn't a number reads as 0 and is raised to 1, so each median has data to work on.
    const int readings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    std::printf("at %d baud, 8N1 (10 bits a byte)\n", kBaud);
    // The types that run at 9600 baud and answer a request.
    weights(2, 1 + 1 + 1 + 15, readings); // ENQ, ACK, DC1, the frame
    weights(6, 2 + 10, readings);         // ENQ CR, "B1.000kg" CR LF
    payments(count);
    return 0;
}
