#pragma once
// First-generation turnstile and door controllers on one line, by address ("01A", "01D"):
// checks the checksum of every command, records it, and answers an open command with the
// relay event and then the passage ("P" then "G"), a failed passage ("F") or nothing, as
// each controller's plan says. Cards, exit buttons and passages are also raised from the
// console. Their "$" frames come in the plain form (no checksum: "$01AR12345678") or, as
// controllers set to append one send them, the checked form (a checksum over the frame). Relay controllers (kind letter "R", e.g. "05R") answer a poll with their four relays
// ("#05RRelay1001": relays 8, 7, 6, 5) and toggle a relay on its command.
//
// Second-generation controllers are named by network address and a four-character device
// ("10.0.0.5:T001"): they send "$" + name + "RQ" + card, "PR", "GR", "FK" and "#" + name +
// event, each with an XOR checksum over the whole frame, acknowledge every command with "ET"
// and its checksum, and answer "GO" as a first-generation turnstile answers its open command.
//
// The checksum is written here on its own (not shared with the component) so that the two
// sides check each other.

#include "tools/simulators/simcore/device_runner.h"

#include <map>
#include <string>
#include <vector>

namespace vmo::vsim {

// The controllers' XOR checksum over a frame body (two hex digits).
std::string entranceChecksum(const std::string& body);

struct EntranceTiming {
    sim::microseconds relay { std::chrono::milliseconds(5) };    // open command → relay event
    sim::microseconds progress { std::chrono::milliseconds(50) }; // → "P"
    sim::microseconds passed { std::chrono::milliseconds(100) };  // → "G"
};

class EntranceDevice : public sim::DeviceModel {
public:
    enum class Plan { Pass, Fail, Silent };
    enum class Form { Plain, Checked };
    struct Controller {
        bool online = true;
        Plan plan = Plan::Pass;
        std::string relays;  // relay controllers: the state they were told, e.g. "1001"
        std::string message; // second generation: the fields of the last "SH"
    };

    explicit EntranceDevice(std::vector<std::string> addresses = { "01A", "01D" }, EntranceTiming timing = {});

    void receive(std::string_view bytes, sim::TimePoint now, sim::DeviceOutput& out) override;
    void addCommands(sim::Console& console, sim::DeviceOutput& out) override;

    // Commands received with a good checksum (without CR), and the count of bad ones.
    const std::vector<std::string>& commands() const { return commands_; }
    int badCommands() const { return bad_; }
    std::map<std::string, Controller>& controllers() { return controllers_; }
    Form form() const { return form_; }
    void setForm(Form form) { form_ = form; }

    // What a controller sends: a "$" frame in the device's form, or a "#" event, with CR.
    std::string dollar(const std::string& body) const;
    // A "$" frame in the plain form and in the checked form.
    static std::string plain(const std::string& body);
    static std::string checked(const std::string& body);
    static std::string event(const std::string& address, const std::string& text);
    // A second-generation frame: body + checksum + CR.
    static std::string second(const std::string& body);

private:
    void command(const std::string& frame, sim::DeviceOutput& out);
    void secondCommand(const std::string& frame, sim::DeviceOutput& out);
    static bool isRelayController(const std::string& address);
    static std::string relayStates(const Controller& c);
    void relayCommand(const std::string& address, Controller& c, const std::string& text, sim::DeviceOutput& out);
    Controller* find(const std::string& address);

    std::map<std::string, Controller> controllers_;
    EntranceTiming timing_;
    Form form_ = Form::Plain;
    std::string input_;
    std::vector<std::string> commands_;
    int bad_ = 0;
};

} // namespace vmo::vsim
