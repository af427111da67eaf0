/*
 * Writes time-stamped trace lines to a file it opened or to a stream lent by the caller, which it
 * leaves open. Opening, attaching and writing share one mutex, so lines from different threads do
 * not mix.
 */
#include "tools/simulators/simcore/byte_trace.h"

namespace vmo::sim {

ByteTrace::~ByteTrace()
{
    if (owned_ && out_)
        std::fclose(out_);
}

bool ByteTrace::open(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    // On failure the current stream stays in use.
    if (!f)
        return false;
    std::lock_guard lock(mutex_);
    if (owned_ && out_)
        std::fclose(out_);
    out_ = f;
    owned_ = true;
    return true;
}

void ByteTrace::attach(std::FILE* stream)
{
    std::lock_guard lock(mutex_);
    out_ = stream;
    owned_ = false;
}

void ByteTrace::line(const char* direction, std::string_view bytes, bool hex)
{
    std::lock_guard lock(mutex_);
    if (!out_)
        return;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(out_, "%10.6f %s", t, direction);
    if (hex) {
        for (unsigned char c : bytes)
            std::fprintf(out_, " %02X", c);
    } else {
        std::fprintf(out_, " %.*s", static_cast<int>(bytes.size()), bytes.data());
    }
    std::fputc('\n', out_);
    // Flushed per line, so the trace can be followed while the simulator runs.
    std::fflush(out_);
}

} // namespace vmo::sim
