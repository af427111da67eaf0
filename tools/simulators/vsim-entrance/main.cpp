// vsim-entrance: turnstile, door and relay controllers on a pseudo-terminal, for running and
// testing entrance applications without the hardware.
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-entrance/entrance_device.h"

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
    std::puts("usage: vsim-entrance [options]\n"
              "  --com COMn          name to publish (default COM3)\n"
              "  --devdir DIR        where to publish it (default $VELMORA_DEVDIR, else /tmp/velmora-dev-<uid>)\n"
              "  --devices LIST      controller addresses, comma-separated (default 01A,01D)\n"
              "  --trace FILE        write every byte on the line to FILE (- for stderr)\n"
              "  --control SOCKET    also take console commands on this Unix socket\n"
              "  --baud N|port|0     pace the line at N baud, at the port's speed (default), or not at all\n"
              "  --pass-ms N         open command to the end of the passage (default 100)\n"
              "  --no-console        ignore standard input\n"
              "Console: card 01A 12345678, button 01D, pass 01A, fail 01A, plan 01A fail, relay 05R 1001,\n"
              "offline 05R, commands; type help for all.");
}

} // namespace

int main(int argc, char** argv)
{
    std::string com = "COM3", trace, control, baud = "port", devices = "01A,01D";
    const char* envDir = std::getenv("VELMORA_DEVDIR");
    std::string devdir = envDir && *envDir ? envDir : "/tmp/velmora-dev-" + std::to_string(::getuid());
    bool console = true;
    vmo::vsim::EntranceTiming timing;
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
        else if (a == "--devices")
            devices = value();
        else if (a == "--trace")
            trace = value();
        else if (a == "--control")
            control = value();
        else if (a == "--baud")
            baud = value();
        else if (a == "--pass-ms") {
            const long ms = std::atol(value().c_str());
            timing.passed = std::chrono::milliseconds(ms);
            timing.progress = std::chrono::milliseconds(ms / 2);
        } else if (a == "--no-console")
            console = false;
        else {
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    std::vector<std::string> addresses;
    for (size_t start = 0; start <= devices.size();) {
        const size_t comma = devices.find(',', start);
        const std::string one = devices.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!one.empty())
            addresses.push_back(one);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }

    std::string error;
    auto peer = vmo::sim::PtyPeer::open(com, devdir, &error);
    if (!peer) {
        std::fprintf(stderr, "vsim-entrance: %s\n", error.c_str());
        return 1;
    }
    vmo::sim::ByteTrace byteTrace;
    if (trace == "-")
        byteTrace.attach(stderr);
    else if (!trace.empty() && !byteTrace.open(trace)) {
        std::fprintf(stderr, "vsim-entrance: cannot write %s\n", trace.c_str());
        return 1;
    }

    vmo::vsim::EntranceDevice device(addresses, timing);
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
        std::fprintf(stderr, "vsim-entrance: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
