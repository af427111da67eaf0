#pragma once
// The real serial line: POSIX termios, raw 8N1, one exclusive open per device.

#include "fiscal/fprinterlib/port.h"

#include <termios.h>

namespace vmo::fpr {

// termios speed of a baud rate, or B0 when termios has none.
speed_t termiosSpeed(int32_t baud);

class PosixPortOpener : public PortOpener {
public:
    std::unique_ptr<Port> open(int32_t number, int32_t baud) override;
};

class SteadyClock : public Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
};

} // namespace vmo::fpr
