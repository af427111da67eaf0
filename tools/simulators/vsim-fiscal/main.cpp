// vsim-fiscal: a fiscal printer on a pseudo-terminal, for running and testing the cash desk
// without the hardware.
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-fiscal/fiscal_device.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

void usage()
{
    std::puts("usage: vsim-fiscal [options]\n"
              "  --com COMn          name to publish (default COM1)\n"
              "  --devdir DIR        where to publish it (default $VELMORA_DEVDIR, else /tmp/velmora-dev-<uid>)\n"
              "  --paper             print every receipt as text\n"
              "  --trace FILE        write every byte on the line to FILE (- for stderr)\n"
              "  --control SOCKET    also take console commands on this Unix socket\n"
              "  --baud N|port|0     pace the line at N baud, at the port's speed (default), or not at all\n"
              "  --print-ms N        busy time per printed line (default 0)\n"
              "  --report-ms N       busy time of a report (default 1500)\n"
              "  --no-repeat         execute a repeated sequence number again\n"
              "  --no-console        ignore standard input\n"
              "Console: type help.");
}

void printReceipt(const std::vector<std::string>& lines)
{
    const std::string rule = "+" + std::string(vmo::vsim::FiscalPrinter::kLineWidth + 2, '-') + "+";
    std::printf("%s\n", rule.c_str());
    for (const std::string& line : lines) {
        const std::string text = vmo::vsim::printerToUtf8(line);
        std::printf("| %s%*s |\n", text.c_str(), static_cast<int>(vmo::vsim::FiscalPrinter::kLineWidth - line.size()), "");
    }
    std::printf("%s\n", rule.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::string com = "COM1", trace, control, baud = "port";
    const char* envDir = std::getenv("VELMORA_DEVDIR");
    std::string devdir = envDir && *envDir ? envDir : "/tmp/velmora-dev-" + std::to_string(::getuid());
    bool paper = false, repeat = true, console = true;
    vmo::vsim::FiscalTiming timing;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--com")
            com = value();
        else if (a == "--devdir")
            devdir = value();
        else if (a == "--paper")
            paper = true;
        else if (a == "--trace")
            trace = value();
        else if (a == "--control")
            control = value();
        else if (a == "--baud")
            baud = value();
        else if (a == "--print-ms")
            timing.perPrintedLine = std::chrono::milliseconds(std::atol(value().c_str()));
        else if (a == "--report-ms")
            timing.report = std::chrono::milliseconds(std::atol(value().c_str()));
        else if (a == "--no-repeat")
            repeat = false;
        else if (a == "--no-console")
            console = false;
        else {
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }

    std::string error;
    auto peer = vmo::sim::PtyPeer::open(com, devdir, &error);
    if (!peer) {
        std::fprintf(stderr, "vsim-fiscal: %s\n", error.c_str());
        return 1;
    }
    vmo::sim::ByteTrace byteTrace;
    if (trace == "-")
        byteTrace.attach(stderr);
    else if (!trace.empty() && !byteTrace.open(trace)) {
        std::fprintf(stderr, "vsim-fiscal: cannot write %s\n", trace.c_str());
        return 1;
    }

    vmo::vsim::FiscalPrinter printer;
    vmo::sim::FaultPlan faults;
    vmo::vsim::FiscalDevice device(printer, faults, timing);
    device.setRepeatLastAnswer(repeat);
    if (paper)
        device.setPaperSink(printReceipt);

    vmo::sim::RunnerOptions options;
    options.baud = baud == "port" ? 0 : std::atoi(baud.c_str());
    options.followPortSpeed = baud == "port";
    options.consoleOnStdin = console;
    options.controlSocket = control;
    options.trace = byteTrace.active() ? &byteTrace : nullptr;
    options.stopFlag = &stopRequested;

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    vmo::sim::Runner runner(*peer, device, faults, options);
    std::printf("ready %s -> %s\n", peer->linkPath().c_str(), peer->slavePath().c_str());
    if (!envDir || devdir != envDir)
        std::printf("programs find it with: export VELMORA_DEVDIR=%s\n", devdir.c_str());
    std::fflush(stdout);
    if (!runner.run(&error)) {
        std::fprintf(stderr, "vsim-fiscal: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
