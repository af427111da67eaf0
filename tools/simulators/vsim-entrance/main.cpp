// vsim-entrance: turnstile, door and relay controllers on a pseudo-terminal, for running and
// testing entrance applications without the hardware.
#include "tools/simulators/simcore/launcher.h"
#include "tools/simulators/vsim-entrance/entrance_device.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void usage()
{
    std::puts("usage: vsim-entrance [options]\n"
              "  --com COMn          name to publish (default COM3)\n"
              "  --devdir DIR        where to publish it (default $VELMORA_DEVDIR, else /tmp/velmora-dev-<uid>)\n"
              "  --devices LIST      controller addresses, comma-separated (default 01A,01D)\n"
              "  --frames FORM       plain (default): \"$\" frames without a checksum; checked: with one\n"
              "  --trace FILE        write every byte on the line to FILE (- for stderr)\n"
              "  --control SOCKET    also take console commands on this Unix socket\n"
              "  --baud N|port|0     pace the line at N baud, at the port's speed (default), or not at all\n"
              "  --pass-ms N         open command to the end of the passage (default 100)\n"
              "  --no-console        ignore standard input\n"
              "Console: card 01A 12345678, button 01D, pass 01A, fail 01A, plan 01A fail, relay 05R 1001,\n"
              "offline 05R, frames checked, commands; type help for all.");
}

} // namespace

// Parsing comes first because the controllers are built from the finished address list, and the
// frame form is set before the launcher starts the line.
int main(int argc, char** argv)
{
    vmo::sim::Launcher launcher("vsim-entrance", "COM3");
    std::string devices = "01A,01D";
    vmo::vsim::EntranceDevice::Form form = vmo::vsim::EntranceDevice::Form::Plain;
    vmo::vsim::EntranceTiming timing;
    // The callback takes the options of this program and returns false for one it does not know,
    // and also for a --frames word other than plain or checked.
    const int parsed = launcher.parse(
        argc, argv,
        [&](const std::string& a, const vmo::sim::Launcher::Value& value) {
            if (a == "--devices")
                devices = value();
            else if (a == "--frames") {
                const std::string f = value();
                if (f == "checked")
                    form = vmo::vsim::EntranceDevice::Form::Checked;
                else if (f != "plain")
                    return false;
            }
            else if (a == "--pass-ms") {
                // The second time is half of the first in whole milliseconds: 100 gives 50, and 25
                // gives 12. Text without a leading number reads as 0, which makes both times zero.
                const long ms = std::atol(value().c_str());
                timing.passed = std::chrono::milliseconds(ms);
                timing.progress = std::chrono::milliseconds(ms / 2);
            } else
                return false;
            return true;
        },
        usage);
    // Zero or more is an exit code and ends the program here; a negative result means carry on.
    if (parsed >= 0)
        return parsed;
    std::vector<std::string> addresses;
    // Empty parts are dropped, so "01A,,01D," gives two addresses. After a trailing comma start
    // equals the size, where substr still works and returns an empty string.
    for (size_t start = 0; start <= devices.size();) {
        const size_t comma = devices.find(',', start);
        const std::string one = devices.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!one.empty())
            addresses.push_back(one);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    vmo::vsim::EntranceDevice device(addresses, timing);
    device.setForm(form);
    return launcher.run(device);
}
