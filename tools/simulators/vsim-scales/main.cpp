// vsim-scales: a retail scale of one of the eight protocol types on a pseudo-terminal, for
// running and testing cash-desk applications without the hardware.
#include "tools/simulators/simcore/launcher.h"
#include "tools/simulators/vsim-scales/scale_model.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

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

// Gathers the options first and builds the scale afterwards, since the valid range of --type
// depends on --old.
int main(int argc, char** argv)
{
    vmo::sim::Launcher launcher("vsim-scales", "COM5");
    int type = 2, weight = 0, periodMs = 200;
    bool old = false;
    const int parsed = launcher.parse(
        argc, argv,
        [&](const std::string& a, const vmo::sim::Launcher::Value& value) {
            // The text goes through atoi, so a value that is not a number becomes 0, which the
            // range check below rejects.
            if (a == "--type")
                type = std::atoi(value().c_str());
            else if (a == "--old")
                old = true;
            else if (a == "--weight")
                weight = std::atoi(value().c_str());
            else if (a == "--period-ms")
                periodMs = std::atoi(value().c_str());
            else
                return false;
            // True marks the option as taken; false above leaves an unknown one to the launcher.
            return true;
        },
        usage);
    if (parsed >= 0)
        return parsed;
    // Checked after the whole command line is read, so "--type 5 --old" and "--old --type 5" are
    // both refused with status 2.
    if (type < 1 || type > (old ? 4 : 8)) {
        std::fprintf(stderr, "vsim-scales: --type must be 1-%d\n", old ? 4 : 8);
        return 2;
    }
    // A period of zero or less, or one that is not a number, falls back to 200 ms. A zero period
    // would make every next wake due at once for types 7 and 8.
    vmo::vsim::ScaleModel device(type, old, std::chrono::milliseconds(periodMs > 0 ? periodMs : 200));
    // Set before run(), so that the first answer already carries the weight.
    device.setWeight(weight);
    return launcher.run(device);
}
