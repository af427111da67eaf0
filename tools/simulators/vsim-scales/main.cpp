// vsim-scales: a retail scale of one of the eight protocol types on a pseudo-terminal, for
// running and testing cash-desk applications without the hardware.
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-scales/scale_model.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

void usage()
{
    std::puts("usage: vsim-scales [options]\n"
              "  --com COMn          name to publish (default COM5)\n"
              "  --devdir DIR        where to publish it (default $VELMORA_DEVDIR, else /tmp/velmora-dev-<uid>)\n"
              "  --type N            protocol type 1-8 (default 2)\n"
              "  --old               the older driver's scale: types 1-4 only\n"
              "  --weight N          the weight at start, in grams (default 0)\n"
              "  --period-ms N       types 7 and 8: a reading every N ms (default 200)\n"
              "  --trace FILE        write every byte on the line to FILE (- for stderr)\n"
              "  --control SOCKET    also take console commands on this Unix socket\n"
              "  --baud N|port|0     pace the line at N baud, at the port's speed (default), or not at all\n"
              "  --no-console        ignore standard input\n"
              "Console: weight 1250, overload, negative, unstable, garble, silent, normal, type 7, requests;\n"
              "type help for all.");
}

} // namespace

int main(int argc, char** argv)
{
    std::string com = "COM5", trace, control, baud = "port";
    int type = 2, weight = 0, periodMs = 200;
    bool old = false;
    const char* envDir = std::getenv("VELMORA_DEVDIR");
    std::string devdir = envDir && *envDir ? envDir : "/tmp/velmora-dev-" + std::to_string(::getuid());
    bool console = true;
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
        else if (a == "--type")
            type = std::atoi(value().c_str());
        else if (a == "--old")
            old = true;
        else if (a == "--weight")
            weight = std::atoi(value().c_str());
        else if (a == "--period-ms")
            periodMs = std::atoi(value().c_str());
        else if (a == "--trace")
            trace = value();
        else if (a == "--control")
            control = value();
        else if (a == "--baud")
            baud = value();
        else if (a == "--no-console")
            console = false;
        else {
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    if (type < 1 || type > (old ? 4 : 8)) {
        std::fprintf(stderr, "vsim-scales: --type must be 1-%d\n", old ? 4 : 8);
        return 2;
    }
    std::string error;
    auto peer = vmo::sim::PtyPeer::open(com, devdir, &error);
    if (!peer) {
        std::fprintf(stderr, "vsim-scales: %s\n", error.c_str());
        return 1;
    }
    vmo::sim::ByteTrace byteTrace;
    if (trace == "-")
        byteTrace.attach(stderr);
    else if (!trace.empty() && !byteTrace.open(trace)) {
        std::fprintf(stderr, "vsim-scales: cannot write %s\n", trace.c_str());
        return 1;
    }

    vmo::vsim::ScaleModel device(type, old, std::chrono::milliseconds(periodMs > 0 ? periodMs : 200));
    device.setWeight(weight);
    vmo::sim::FaultPlan faults;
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
        std::fprintf(stderr, "vsim-scales: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
