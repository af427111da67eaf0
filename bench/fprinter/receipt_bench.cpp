// A 20-line fiscal receipt through the fiscal printer component, from the first call to the
// printer's close, against the simulator on a pseudo-terminal with the line paced at the
// port's speed. Beside it, the bound the line sets: every byte that crossed it (requests,
// answers, busy signals, read from the simulator's byte trace) × 10 bits / baud.
//
//   fiscal_receipt_bench [runs per speed]     (default 3; prints each run, then the best)
#include "fiscal/component/fiscal_printer.h"
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-fiscal/fiscal_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Bytes on the line in both directions, from the trace.
size_t lineBytes(const std::string& traceFile)
{
    std::ifstream in(traceFile);
    std::string line;
    size_t bytes = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string time, direction, word;
        words >> time >> direction;
        if (direction != "<<" && direction != ">>")
            continue;
        while (words >> word)
            ++bytes;
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto dir = std::filesystem::temp_directory_path() / ("fiscal-receipt-bench-" + std::to_string(::getpid()));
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
    vmo::vsim::FiscalTiming timing;
    timing.perPrintedLine = std::chrono::milliseconds(0);
    vmo::vsim::FiscalDevice device(printer, faults, timing);
    const std::string traceFile = (dir / "trace").string();
    vmo::sim::ByteTrace trace;
    trace.open(traceFile);
    vmo::sim::RunnerOptions options;
    options.followPortSpeed = true;
    options.trace = &trace;
    vmo::sim::Runner runner(*peer, device, faults, options);
    if (!runner.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    vmo::fiscal::TwDatecsFP3530 fp;
    fp.Enabled = true;
    fp.SerialPortNumber = 1;
    fp.CurrentOperatorNumber = 1;
    fp.CurrentOperatorPassword = QStringLiteral("0000");
    std::printf("%7s %6s %10s %10s %7s\n", "baud", "bytes", "measured s", "bound s", "ratio");
    int failures = 0;
    for (int baud : { 9600, 19200 }) {
        fp.BaudRate = baud;
        double best = 1e9;
        for (int run = 0; run < runs; ++run) {
            std::ofstream(traceFile, std::ios::trunc).close();
            trace.open(traceFile);
            const auto start = std::chrono::steady_clock::now();
            fp.KeepOpened = true;
            bool ok = fp.Connect() && fp.FiscalReceiptOpen(true);
            for (int i = 0; ok && i < 20; ++i)
                ok = fp.SaleItemMoldova(QStringLiteral("Товар %1").arg(i + 1), QLatin1Char(' '), 1.25 + i, 1, 0);
            ok = ok && fp.FiscalReceiptTotalMoldova(215, QLatin1Char('P')) && fp.FiscalReceiptClose(true);
            fp.KeepOpened = false;
            fp.DisConnect();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const size_t bytes = lineBytes(traceFile);
            const double bound = 10.0 * double(bytes) / baud;
            if (!ok)
                ++failures;
            best = std::min(best, seconds / bound);
            std::printf("%7d %6zu %10.3f %10.3f %6.1f%%%s\n", baud, bytes, seconds, bound, 100.0 * seconds / bound,
                        ok ? "" : "  FAILED");
        }
        std::printf("%7d best: %.1f%% of the line's bound (goal: within 115%%)\n", baud, 100.0 * best);
    }
    runner.stop();
    std::filesystem::remove_all(dir);
    return failures ? 1 : 0;
}
