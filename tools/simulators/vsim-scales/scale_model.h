#pragma once
// A retail scale of one of the eight protocol types on the line: answers the requests of
// types 1-6 (the handshakes of types 1 and 2 included) and streams weights for types 7 and
// 8. The weight, overload, negative weight, an unstable reading, a garbled answer and
// silence are set from the console. With old set, only types 1-4 exist.
//
// The frames are written here on their own (not shared with the component) so that the two
// sides check each other.

#include "tools/simulators/simcore/device_runner.h"

#include <string>

namespace vmo::vsim {

class ScaleModel : public sim::DeviceModel {
public:
    enum class Mode { Normal, Overload, Negative, Unstable, Garble, Silent };

    explicit ScaleModel(int type = 2, bool old = false, std::chrono::milliseconds period = std::chrono::milliseconds(200));

    void receive(std::string_view bytes, sim::TimePoint now, sim::DeviceOutput& out) override;
    void addCommands(sim::Console& console, sim::DeviceOutput& out) override;
    sim::TimePoint nextWake() const override;
    void wake(sim::TimePoint now, sim::DeviceOutput& out) override;

    int type() const { return type_; }
    bool setType(int type);
    void setWeight(int w) { weight_ = w; }
    int weight() const { return weight_; }
    void setMode(Mode m) { mode_ = m; }
    Mode mode() const { return mode_; }
    int requests() const { return requests_; }

    // The answer (or streamed frame) of the type for the present weight and mode.
    std::string weightFrame() const;

private:
    std::string casFrame() const;

    int type_;
    bool old_;
    std::chrono::milliseconds period_;
    int weight_ = 0;
    Mode mode_ = Mode::Normal;
    int requests_ = 0;
    std::string input_;
    sim::TimePoint next_ = sim::TimePoint::max();
};

} // namespace vmo::vsim
