// Command round trips per second through libfprinterlib against the fiscal printer simulator
// on a pseudo-terminal, with the line paced at the port's speed, beside the bound that frame
// lengths and line speed set: (request + answer bytes) × 10 bits / baud per round trip.
//
//   fprinter_bench [round trips per row]     (default 100)
#include "fiscal/fprinterlib/fprinterlib.h"
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-fiscal/fiscal_device.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

uint32_t lastStatus = 0;
int32_t keepStatus(TRetData* r)
{
    lastStatus = r->Status;
    return 0;
}

struct Row {
    const char* name;
    size_t requestBytes, answerBytes;
    std::function<int32_t()> send;
};

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const auto dir = std::filesystem::temp_directory_path() / ("fprinter-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("VELMORA_DEVDIR", dir.c_str(), 1);

    std::string error;
    auto peer = vmo::sim::PtyPeer::open("COM1", dir.string(), &error);
    if (!peer) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    vmo::vsim::FiscalPrinter printer;
    vmo::sim::FaultPlan faults;
    vmo::vsim::FiscalDevice device(printer, faults);
    vmo::sim::RunnerOptions options;
    options.followPortSpeed = true; // the simulator moves bytes no faster than the line would
    vmo::sim::Runner runner(*peer, device, faults, options);
    if (!runner.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    const Row rows[] = {
        // 01 LEN SEQ CMD "W" 05 cccc 03, and the answer without data: 11 + 17 bytes.
        { "GetStatus", 11, 17, [] { return GetStatus(0, keepStatus, 0, 0); } },
        // The date and time: 10 + 34 bytes.
        { "GetDateTime", 10, 34, [] { return GetDateTime(0, keepStatus, 0); } },
    };
    std::printf("%-12s %7s %6s %12s %12s %7s\n", "command", "baud", "bytes", "measured/s", "bound/s", "ratio");
    int failures = 0;
    for (int baud : { 9600, 19200, 115200 }) {
        if (InitFPport(1, baud) < 0) {
            std::fprintf(stderr, "cannot open COM1 at %d\n", baud);
            return 1;
        }
        for (const Row& row : rows) {
            row.send(); // warm up
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                if (row.send() != 0 || (lastStatus & (FP_TIMEOUT | FP_NACK_RECEIVED | FP_PROTOCOL_ERROR)))
                    ++failures;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double measured = count / seconds;
            const double bound = baud / (10.0 * static_cast<double>(row.requestBytes + row.answerBytes));
            std::printf("%-12s %7d %6zu %12.1f %12.1f %6.1f%%\n", row.name, baud, row.requestBytes + row.answerBytes,
                        measured, bound, 100.0 * measured / bound);
        }
        CloseFPport();
    }
    runner.stop();
    std::filesystem::remove_all(dir);
    if (failures)
        std::fprintf(stderr, "%d round trips failed\n", failures);
    return failures ? 1 : 0;
}
