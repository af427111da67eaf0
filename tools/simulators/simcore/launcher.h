#pragma once
// The start-up every simulator program shares: the common command-line options, the
// pseudo-terminal and trace, the stop signals, the "ready" line and the run until stopped.
// Each program adds its own options and builds its device between parse() and run().

#include "tools/simulators/simcore/device_runner.h"

#include <functional>
#include <string>

namespace vmo::sim {

class Launcher {
public:
    // Returns the option's value, or exits with 2 when it has none.
    using Value = std::function<std::string()>;
    // True when the program knows the option.
    using OwnOption = std::function<bool(const std::string& option, const Value& value)>;

    // withLine: the program takes --trace and --baud. withDevdirHint: "ready" is followed by the
    // export line when the published folder is not the one in $VELMORA_DEVDIR.
    Launcher(std::string program, std::string defaultCom, bool withLine = true, bool withDevdirHint = true);

    // Takes --com, --devdir, --control, --no-console (and --trace, --baud) and hands the rest to
    // own. An option nobody knows prints usage; the result is then the exit code (0 for --help,
    // 2 otherwise), else -1.
    int parse(int argc, char** argv, const OwnOption& own, const std::function<void()>& usage);

    // Publishes the pseudo-terminal, opens the trace, and runs the device until SIGINT or
    // SIGTERM. The exit code.
    int run(DeviceModel& device, FaultPlan& faults);
    int run(DeviceModel& device);

private:
    int fail(const std::string& message) const;

    std::string program_;
    std::string com_, devdir_, trace_, control_, baud_ = "port";
    bool console_ = true;
    bool withLine_, withDevdirHint_;
    const char* envDir_;
};

} // namespace vmo::sim
