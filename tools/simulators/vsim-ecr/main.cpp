// vsim-ecr: a card terminal speaking the serial ECR dialogue on a pseudo-terminal, for
// running and testing cash-desk applications without the hardware.
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-ecr/terminal_model.h"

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
    std::puts("usage: vsim-ecr [options]\n"
              "  --com COMn          name to publish (default COM6)\n"
              "  --devdir DIR        where to publish it (default $VELMORA_DEVDIR, else /tmp/velmora-dev-<uid>)\n"
              "  --code CODE         answer code of the results (default 00)\n"
              "  --manual            do not run the dialogue by itself after pay\n"
              "  --trace FILE        write every byte on the line to FILE (- for stderr)\n"
              "  --control SOCKET    also take console commands on this Unix socket\n"
              "  --baud N|port|0     pace the line at N baud, at the port's speed (default), or not at all\n"
              "  --no-console        ignore standard input\n"
              "Console: pay, start 4111111111111111 VISA, result 00, eot, badlrc, repeat, silent, answers;\n"
              "type help for all.");
}

} // namespace

int main(int argc, char** argv)
{
    std::string com = "COM6", trace, control, baud = "port";
    std::string code = "00";
    bool manual = false;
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
        else if (a == "--code")
            code = value();
        else if (a == "--manual")
            manual = true;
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
    std::string error;
    auto peer = vmo::sim::PtyPeer::open(com, devdir, &error);
    if (!peer) {
        std::fprintf(stderr, "vsim-ecr: %s\n", error.c_str());
        return 1;
    }
    vmo::sim::ByteTrace byteTrace;
    if (trace == "-")
        byteTrace.attach(stderr);
    else if (!trace.empty() && !byteTrace.open(trace)) {
        std::fprintf(stderr, "vsim-ecr: cannot write %s\n", trace.c_str());
        return 1;
    }

    vmo::vsim::TerminalModel device;
    device.setCode(code);
    device.setAuto(!manual);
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
        std::fprintf(stderr, "vsim-ecr: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
