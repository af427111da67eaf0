// vsim-rfid: a card reader that sends card numbers on a pseudo-terminal, for running and
// testing applications with TRfidReader (type Other) without the hardware.
#include "tools/simulators/simcore/launcher.h"
#include "tools/simulators/vsim-rfid/rfid_device.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Turns the escapes \r, \n and \xHH of an option's text into bytes, so that control characters can
// be typed on a command line. A backslash before another character gives that character itself, so
// a doubled backslash gives one; a lone backslash at the end is kept.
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
                // Takes exactly two characters after the x: for \x02 the text "02" becomes the
                // byte 2 and i moves to its last digit. With fewer than two left, the branch is
                // not taken and a plain x goes out.
                out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else
                out += c;
        } else
            out += s[i];
    }
    return out;
}

void usage()
{
    std::puts("usage: vsim-rfid [--com COMn] [--devdir DIR] [--start TEXT] [--stop TEXT] [--control SOCKET] [--no-console]\n"
              "  start and stop default to \\x02 and \\r\n"
              "Console: card SERIAL, hold SERIAL, remove, garbage, polls, quit; help lists them.");
}

} // namespace

int main(int argc, char** argv)
{
    vmo::sim::Launcher launcher("vsim-rfid", "COM5", false, false);
    std::string start = "\x02", stop = "\r";
    const int parsed = launcher.parse(
        argc, argv,
        [&](const std::string& a, const vmo::sim::Launcher::Value& value) {
            if (a == "--start")
                start = unescape(value());
            else if (a == "--stop")
                stop = unescape(value());
            else
                return false;
            return true;
        },
        usage);
    // A result of zero or more is the exit status, and the device is not built.
    if (parsed >= 0)
        return parsed;
    vmo::vsim::RfidReaderDevice device(start, stop);
    return launcher.run(device);
}
