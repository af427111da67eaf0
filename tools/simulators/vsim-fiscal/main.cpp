// vsim-fiscal: a fiscal printer on a pseudo-terminal, for running and testing the cash desk
// without the hardware.
#include "tools/simulators/simcore/launcher.h"
#include "tools/simulators/vsim-fiscal/fiscal_device.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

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

// Under --paper this is the device's sink for receipts. Lines come in as printer bytes, and each
// is converted to UTF-8 only for output.
void printReceipt(const std::vector<std::string>& lines)
{
    // The two extra dashes cover the blank on either side of the text, so 44 dashes stand between
    // the plus signs.
    const std::string rule = "+" + std::string(vmo::vsim::FiscalPrinter::kLineWidth + 2, '-') + "+";
    std::printf("%s\n", rule.c_str());
    for (const std::string& line : lines) {
        const std::string text = vmo::vsim::printerToUtf8(line);
        // Padding is counted on the printer bytes, since a letter can take two bytes or more in
        // UTF-8; a 5-byte line gets 37 blanks.
        std::printf("| %s%*s |\n", text.c_str(), static_cast<int>(vmo::vsim::FiscalPrinter::kLineWidth - line.size()), "");
    }
    std::printf("%s\n", rule.c_str());
    // Stdout is block buffered when it goes to a pipe or file; the flush makes each receipt appear
    // at once.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    vmo::sim::Launcher launcher("vsim-fiscal", "COM1");
    bool paper = false, repeat = true;
    vmo::vsim::FiscalTiming timing;
    const int parsed = launcher.parse(
        argc, argv,
        [&](const std::string& a, const vmo::sim::Launcher::Value& value) {
            // value() is called only in the branches whose option takes an argument; false tells
            // the launcher that the option is not one of these.
            if (a == "--paper")
                paper = true;
            else if (a == "--print-ms")
                timing.perPrintedLine = std::chrono::milliseconds(std::atol(value().c_str()));
            else if (a == "--report-ms")
                timing.report = std::chrono::milliseconds(std::atol(value().c_str()));
            else if (a == "--no-repeat")
                repeat = false;
            else
                return false;
            return true;
        },
        usage);
    // Zero or more is an exit code to pass on; a negative result means carry on and start the
    // device.
    if (parsed >= 0)
        return parsed;
    // The device works on this printer and fault plan, so both are declared first and destroyed
    // after it. The launcher gets the same plan.
    vmo::vsim::FiscalPrinter printer;
    vmo::sim::FaultPlan faults;
    vmo::vsim::FiscalDevice device(printer, faults, timing);
    device.setRepeatLastAnswer(repeat);
    if (paper)
        device.setPaperSink(printReceipt);
    return launcher.run(device, faults);
}
