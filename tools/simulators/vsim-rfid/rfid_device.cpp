/*
 * Plays the reader by joining a serial with the start and stop strings, and sends the result
 * either straight from the "card" command or from receive(). The two paths meet in held_: "hold"
 * and "remove" change it, and receive() reads it when bytes come in. Received bytes are not
 * parsed, just logged in polls_ for the "polls" command.
 */
#include "tools/simulators/vsim-rfid/rfid_device.h"

namespace vmo::vsim {

void RfidReaderDevice::receive(std::string_view bytes, sim::TimePoint, sim::DeviceOutput& out)
{
    polls_.append(bytes);
    // Drops the oldest bytes, so the log keeps the last 4096.
    if (polls_.size() > 4096)
        polls_.erase(0, polls_.size() - 4096);
    // One packet per call, however many bytes came. An empty held_ means no card.
    if (!held_.empty())
        out.send(packet(held_));
}

void RfidReaderDevice::addCommands(sim::Console& console, sim::DeviceOutput& out)
{
    // The commands keep a reference to out, which must therefore outlive them.
    console.add("card", "card SERIAL: show a card once", [this, &out](const sim::Console::Args& a) -> std::string {
        if (a.size() != 1)
            return "error: card SERIAL";
        out.send(packet(a[0]));
        return "ok";
    });
    console.add("hold", "hold SERIAL: leave a card on the reader (sent at every poll)", [this](const sim::Console::Args& a) -> std::string {
        if (a.size() != 1)
            return "error: hold SERIAL";
        held_ = a[0];
        return "ok";
    });
    console.add("remove", "remove: take the held card away", [this](const sim::Console::Args&) -> std::string {
        held_.clear();
        return "ok";
    });
    console.add("garbage", "garbage: noise on the line, no packet", [&out](const sim::Console::Args&) -> std::string {
        out.send(std::string("\x01\xff\xfe noise \x7f", 11));
        return "ok";
    });
    console.add("polls", "polls: what the program sent so far", [this](const sim::Console::Args&) -> std::string { return polls_; });
}

} // namespace vmo::vsim
