// vsim-ecr: a card terminal speaking the serial ECR dialogue on a pseudo-terminal, for
// running and testing cash-desk applications without the hardware.
#include "tools/simulators/simcore/launcher.h"
#include "tools/simulators/vsim-ecr/terminal_model.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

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
    vmo::sim::Launcher launcher("vsim-ecr", "COM6");
    std::string code = "00";
    bool manual = false;
    // The callback takes the two options of this simulator and returns false for any other. It
    // calls value() in the --code branch alone, because --manual has no argument to fetch.
    const int parsed = launcher.parse(
        argc, argv,
        [&](const std::string& a, const vmo::sim::Launcher::Value& value) {
            if (a == "--code")
                code = value();
            else if (a == "--manual")
                manual = true;
            else
                return false;
            return true;
        },
        usage);
    // A result of zero or more is the exit status and ends the program here, before a device
    // exists; a negative one means go on.
    if (parsed >= 0)
        return parsed;
    vmo::vsim::TerminalModel device;
    // The options wait in locals until parsing is over, so the device has its settings before the
    // launcher runs it. --manual is inverted here: when given, it turns the automatic replies off,
    // and an ACK from the desk is then only recorded.
    device.setCode(code);
    device.setAuto(!manual);
    return launcher.run(device);
}
