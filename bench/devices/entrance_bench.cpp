// Cards per second through the whole entrance path: the simulator presents cards on a paced
// pseudo-terminal line → TComPort → packet cutter → TTurnStylerDevice's queue → a
// DelphiScript OnCheckSQL handler → the close command → the simulator, which presents the
// next card at that address as soon as the command arrives. Eight turnstiles keep the line
// busy. Printed beside the line's bound (a 14-byte card frame at 10 bits a byte, the inbound
// direction being the longer), at 9600 and 115200 baud, with the specified 100 ms queue
// timer and with 10 ms. Also the script's decision time (from the STACK report before the
// handler to the command it leads to) and the frame-to-command time, as medians.
//
//   entrance_bench [seconds per run, default 3]

#include "devices/register_devices.h"
#include "devices/turnstile/turnstyler_device.h"

#include "platform/comport/com_port.h"
#include "platform/rtti/registration.h"
#include "platform/script/scripter.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/strings.h"
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-entrance/entrance_device.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using namespace vmo;

// Presents a card at every address, and the next one at an address once its command came.
class CardSource : public sim::DeviceModel {
public:
    explicit CardSource(int addresses)
    {
        for (int i = 1; i <= addresses; ++i)
            m_addresses.push_back((i < 10 ? "0" : "") + std::to_string(i) + "A");
    }
    void receive(std::string_view bytes, sim::TimePoint, sim::DeviceOutput& out) override
    {
        m_input.append(bytes);
        for (size_t cr; (cr = m_input.find('\r')) != std::string::npos;) {
            const std::string frame = m_input.substr(0, cr);
            m_input.erase(0, cr + 1);
            if (frame.size() < 4 || frame[0] != '$')
                continue;
            ++answered;
            if (running)
                present(frame.substr(1, 3), out);
        }
    }
    void addCommands(sim::Console& console, sim::DeviceOutput& out) override
    {
        console.add("go", "go  (a card at every address)", [this, &out](const sim::Console::Args&) {
            running = true;
            for (const std::string& a : m_addresses)
                present(a, out);
            return std::string("ok");
        });
    }
    const std::vector<std::string>& addresses() const { return m_addresses; }
    std::atomic<bool> running { false };
    std::atomic<long> answered { 0 };

private:
    void present(const std::string& address, sim::DeviceOutput& out)
    {
        char card[16];
        std::snprintf(card, sizeof card, "%08ld", ++m_serial % 100000000);
        out.send(vsim::EntranceDevice::plain("$" + address + "R" + card));
    }
    std::vector<std::string> m_addresses;
    std::string m_input;
    long m_serial = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Result {
    double cardsPerSecond = 0;
    double decisionMs = 0;
    double frameToCommandMs = 0;
};

Result runOnce(int baud, int timerMs, double seconds)
{
    QTemporaryDir dir;
    qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
    std::string error;
    auto peer = sim::PtyPeer::open("COM4", dir.path().toStdString(), &error);
    if (!peer) {
        std::fprintf(stderr, "entrance_bench: %s\n", error.c_str());
        std::exit(1);
    }
    CardSource source(8);
    sim::FaultPlan faults;
    sim::RunnerOptions options;
    options.baud = baud;
    sim::Runner runner(*peer, source, faults, options);
    if (!runner.start(&error)) {
        std::fprintf(stderr, "entrance_bench: %s\n", error.c_str());
        std::exit(1);
    }
    comport::TComPort port;
    port.setPort(QStringLiteral("COM4"));
    port.setBaudRate(baud == 9600 ? comport::br9600 : comport::br115200);
    port.open();
    devices::TTurnStylerDevice gate;
    gate.setComPort(&port);
    for (const std::string& a : source.addresses())
        gate.deviceList()->add(QString::fromStdString(a));
    gate.setTimerInterval(timerMs);

    QElapsedTimer clock;
    clock.start();
    std::map<QString, qint64> readAt, askedAt;
    std::vector<double> decision, frameToCommand;
    gate.OnLog = [&](QObject*&, QString& line) {
        // "%Считано с порта% $01AR..." and "%Отправлено на порт% $01A000.."
        const qsizetype dollar = line.indexOf(QLatin1Char('$'));
        if (dollar < 0)
            return;
        const QString address = line.mid(dollar + 1, 3);
        if (line.startsWith(QStringLiteral("%Считано"))) {
            if (line.size() > dollar + 4 && line[dollar + 4] == QLatin1Char('R'))
                readAt[address] = clock.nsecsElapsed();
        } else if (readAt.count(address)) {
            const qint64 now = clock.nsecsElapsed();
            frameToCommand.push_back(double(now - readAt[address]) / 1e6);
            if (askedAt.count(address))
                decision.push_back(double(now - askedAt[address]) / 1e6);
            readAt.erase(address);
            askedAt.erase(address);
        }
    };
    gate.OnCheckStatus = [&](QObject*&, Variant& name, Variant& device, Variant&, Variant& s1, Variant&) {
        if (name.toString() == QLatin1String("STACK") && s1.toString() == QLatin1String("NEW"))
            askedAt[device.toString()] = clock.nsecsElapsed();
    };
    script::Scripter s;
    s.SetLanguage(QStringLiteral("DelphiScript"));
    s.AddItem(QStringLiteral("Gate"), true, rtti::VarFromObject(&gate));
    s.setScriptText(QStringLiteral("procedure GateCheckSQL(Sender: TObject; Device, Cardnumber, Status: Variant; Img: TBitmap;\n"
                                   "  AIndex: Variant; var AResult: Variant);\n"
                                   "begin\n"
                                   "  if Cardnumber = '12345678' then AResult := 1 else AResult := 0;\n"
                                   "end;\n"
                                   "begin end."));
    s.bindEvent(&gate, QStringLiteral("OnCheckSQL"), QStringLiteral("GateCheckSQL"), true);
    s.Run();
    s.setLinkEvents(true);

    // Warm up, then count the commands answered in the measured window.
    runner.command("go");
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    decision.clear();
    frameToCommand.clear();
    const long first = source.answered.load();
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < qint64(seconds * 1000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const long cards = source.answered.load() - first;
    const double elapsed = double(window.nsecsElapsed()) / 1e9;
    source.running = false;
    runner.stop();
    qunsetenv("VELMORA_DEVDIR");
    return { double(cards) / elapsed, median(decision), median(frameToCommand) };
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    vmo::vcl::registerComponentClasses();
    vmo::devices::initializeDeviceUnits(QStringLiteral("vmo_devices"), vmo::devices::DeviceBuild::Vmo);
    std::printf("%-8s %-7s %14s %14s %9s %12s %14s\n", "baud", "timer", "cards/s best", "cards/s med", "bound", "decision ms", "frame->cmd ms");
    for (const int baud : { 9600, 115200 }) {
        const double bound = baud / 10.0 / 14.0; // 14-byte card frames, 10 bits a byte
        for (const int timer : { 100, 10 }) {
            std::vector<double> rates, decisions, latencies;
            for (int run = 0; run < 3; ++run) {
                const Result r = runOnce(baud, timer, seconds);
                rates.push_back(r.cardsPerSecond);
                decisions.push_back(r.decisionMs);
                latencies.push_back(r.frameToCommandMs);
            }
            std::printf("%-8d %4d ms %14.1f %14.1f %9.1f %12.3f %14.1f\n", baud, timer, *std::max_element(rates.begin(), rates.end()),
                        median(rates), bound, median(decisions), median(latencies));
            std::fflush(stdout);
        }
    }
    vmo::devices::finalizeDeviceUnits(QStringLiteral("vmo_devices"));
    return 0;
}
