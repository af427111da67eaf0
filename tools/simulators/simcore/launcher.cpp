/*
 * Takes a simulator program from its command line to a running device. The options are parsed
 * first; then run() opens the pseudo-terminal, sets up tracing and signal handling, announces the
 * port and stays in the runner's loop until it ends. SIGINT and SIGTERM just set a flag that the
 * loop looks at, so the normal cleanup still takes place.
 */
#include "tools/simulators/simcore/launcher.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace vmo::sim {

namespace {

volatile std::sig_atomic_t launcherStopRequested = 0;
void onLauncherSignal(int) { launcherStopRequested = 1; }

} // namespace

Launcher::Launcher(std::string program, std::string defaultCom, bool withLine, bool withDevdirHint)
    : program_(std::move(program)), com_(std::move(defaultCom)), withLine_(withLine),
      withDevdirHint_(withDevdirHint), envDir_(std::getenv("VELMORA_DEVDIR"))
{
    // An empty variable counts as unset; the user id in the default keeps users' directories
    // apart.
    devdir_ = envDir_ && *envDir_ ? envDir_ : "/tmp/velmora-dev-" + std::to_string(::getuid());
}

// -1 means carry on; other results are the exit code, 0 after a request for help and 2 for an
// unknown option.
int Launcher::parse(int argc, char** argv, const OwnOption& own, const std::function<void()>& usage)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const Value value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--com")
            com_ = value();
        else if (a == "--devdir")
            devdir_ = value();
        else if (a == "--control")
            control_ = value();
        else if (a == "--no-console")
            console_ = false;
        else if (withLine_ && a == "--trace")
            trace_ = value();
        else if (withLine_ && a == "--baud")
            baud_ = value();
        else if (!own(a, value)) {
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    return -1;
}

int Launcher::fail(const std::string& message) const
{
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), message.c_str());
    return 1;
}

int Launcher::run(DeviceModel& device)
{
    FaultPlan faults;
    return run(device, faults);
}

int Launcher::run(DeviceModel& device, FaultPlan& faults)
{
    std::string error;
    auto peer = PtyPeer::open(com_, devdir_, &error);
    if (!peer)
        return fail(error);
    ByteTrace byteTrace;
    if (trace_ == "-")
        byteTrace.attach(stderr);
    else if (!trace_.empty() && !byteTrace.open(trace_))
        return fail("cannot write " + trace_);

    RunnerOptions options;
    if (withLine_) {
        options.baud = baud_ == "port" ? 0 : std::atoi(baud_.c_str());
        options.followPortSpeed = baud_ == "port";
        options.trace = byteTrace.active() ? &byteTrace : nullptr;
    }
    options.consoleOnStdin = console_;
    options.controlSocket = control_;
    options.stopFlag = &launcherStopRequested;

    struct sigaction sa {};
    sa.sa_handler = onLauncherSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write to a control client that has gone then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared after the peer and the trace it refers to, so it is destroyed before them.
    Runner runner(*peer, device, faults, options);
    std::printf("ready %s -> %s\n", peer->linkPath().c_str(), peer->slavePath().c_str());
    if (withDevdirHint_ && (!envDir_ || devdir_ != envDir_))
        std::printf("programs find it with: export VELMORA_DEVDIR=%s\n", devdir_.c_str());
    // stdout is buffered when piped, so a waiting parent might not see the line without this.
    std::fflush(stdout);
    if (!runner.run(&error))
        return fail(error);
    return 0;
}

} // namespace vmo::sim
