#pragma once
// A card reader that sends card numbers as text packets: a start string, the number, a stop
// string. A card shown once is sent at once; a card held on the reader is sent again each
// time the program polls (any bytes it writes), or at once when it does not poll.

#include "tools/simulators/simcore/device_runner.h"

#include <string>

namespace vmo::vsim {

class RfidReaderDevice final : public sim::DeviceModel {
public:
    RfidReaderDevice(std::string start, std::string stop) : start_(std::move(start)), stop_(std::move(stop)) { }
    void receive(std::string_view bytes, sim::TimePoint now, sim::DeviceOutput& out) override;
    void addCommands(sim::Console& console, sim::DeviceOutput& out) override;
    std::string packet(const std::string& serial) const { return start_ + serial + stop_; }
    const std::string& polls() const { return polls_; }

private:
    std::string start_, stop_;
    std::string held_;
    std::string polls_;
};

} // namespace vmo::vsim
