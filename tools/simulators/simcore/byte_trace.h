#pragma once
// A record of every byte on the line: time since the trace began, direction and hex.
//   0.012345 << 01 25 21 4A 57 05 30 30 3E 3C 03      (from the program under test)
//   0.015012 >> 16                                    (sent by the simulator)
//   0.020001 -- unplugged                             (a note)

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace vmo::sim {

class ByteTrace {
public:
    ByteTrace() = default;
    ~ByteTrace();
    // Writes to a file (false when it cannot be created) or to an open stream.
    bool open(const std::string& path);
    void attach(std::FILE* stream);
    bool active() const { return out_ != nullptr; }

    void received(std::string_view bytes) { line("<<", bytes, true); }
    void sent(std::string_view bytes) { line(">>", bytes, true); }
    void note(std::string_view text) { line("--", text, false); }

private:
    void line(const char* direction, std::string_view bytes, bool hex);

    std::mutex mutex_;
    std::FILE* out_ = nullptr;
    bool owned_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace vmo::sim
