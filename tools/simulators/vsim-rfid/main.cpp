// vsim-rfid: a card reader that sends card numbers on a pseudo-terminal, for running and
// testing applications with TRfidReader (type Other) without the hardware.
#include "tools/simulators/vsim-rfid/rfid_device.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t rfidStopRequested = 0;
void onRfidSignal(int) { rfidStopRequested = 1; }

std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            if (c == 'r')
                out += '\r';
            else if (c == 'n')
                out += '\n';
            else if (c == 'x' && i + 2 < s.size()) {
                out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else
                out += c;
        } else
            out += s[i];
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::string com = "COM5", control, start = "\x02", stop = "\r";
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
        else if (a == "--start")
            start = unescape(value());
        else if (a == "--stop")
            stop = unescape(value());
        else if (a == "--control")
            control = value();
        else if (a == "--no-console")
            console = false;
        else {
            std::puts("usage: vsim-rfid [--com COMn] [--devdir DIR] [--start TEXT] [--stop TEXT] [--control SOCKET] [--no-console]\n"
                      "  start and stop default to \\x02 and \\r\n"
                      "Console: card SERIAL, hold SERIAL, remove, garbage, polls, quit; help lists them.");
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    std::string error;
    auto peer = vmo::sim::PtyPeer::open(com, devdir, &error);
    if (!peer) {
        std::fprintf(stderr, "vsim-rfid: %s\n", error.c_str());
        return 1;
    }
    vmo::vsim::RfidReaderDevice device(start, stop);
    vmo::sim::FaultPlan faults;
    vmo::sim::RunnerOptions options;
    options.consoleOnStdin = console;
    options.controlSocket = control;
    options.stopFlag = &rfidStopRequested;
    struct sigaction sa {};
    sa.sa_handler = onRfidSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    vmo::sim::Runner runner(*peer, device, faults, options);
    std::printf("ready %s -> %s\n", peer->linkPath().c_str(), peer->slavePath().c_str());
    std::fflush(stdout);
    if (!runner.run(&error)) {
        std::fprintf(stderr, "vsim-rfid: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
