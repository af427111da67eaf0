/*
 * Simulates a line of entrance controllers of two generations, told apart by a colon in the
 * address. receive cuts the input into frames at CR; command checks and answers first-generation
 * ones and hands those with a colon to secondCommand. Both record a good frame, look up the
 * controller by address, stay quiet when it is unknown or offline, and otherwise answer by its
 * plan. Console commands change the same controllers_ map or send frames directly, without waiting
 * for a command.
 */
#include "tools/simulators/vsim-entrance/entrance_device.h"

#include <cstdio>

namespace vmo::vsim {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// A digit counts as its number and any other character as its code: '7' is 7, 'A' is 65.
int value(char c) { return isDigit(c) ? c - '0' : static_cast<unsigned char>(c); }

bool isSecondGeneration(const std::string& a) { return a.find(':') != std::string::npos; }

std::string checkAddress(const std::string& a)
{
    if (isSecondGeneration(a)) {
        const size_t colon = a.find(':');
        if (colon == 0 || a.size() != colon + 5)
            throw sim::UsageError { "a second-generation address is the network address, ':' and four characters, e.g. 10.0.0.5:T001" };
        return a;
    }
    if (a.size() != 3 || !isDigit(a[0]) || !isDigit(a[1]))
        throw sim::UsageError { "an address is two digits and a kind letter, e.g. 01A" };
    return a;
}

} // namespace

// XOR over the body in which positions 0 and 3 count as character codes, positions 1 and 2
// together as one decimal number, and the rest by value(). For "$01A120" it is 0x24 ^ 1 ^ 0x41 ^ 1
// ^ 2 ^ 0 = 0x67, written "67".
std::string entranceChecksum(const std::string& body)
{
    int v = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        if (i == 0 || i == 3)
            v ^= static_cast<unsigned char>(body[i]);
        else if (i == 1)
            v ^= 10 * value(body[1]) + (body.size() > 2 ? value(body[2]) : 0);
        else if (i != 2)
            v ^= value(body[i]);
    }
    // Room for two digits and the terminating zero. A letter in the address number can push v
    // above 0xFF, so the mask keeps the output to two digits.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", v & 0xFF);
    return hex;
}

std::string secondChecksum(const std::string& body)
{
    int v = 0;
    for (const char c : body)
        v ^= static_cast<unsigned char>(c);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", v & 0xFF);
    return hex;
}

std::string EntranceDevice::plain(const std::string& body) { return body + "\r"; }
std::string EntranceDevice::checked(const std::string& body) { return body + entranceChecksum(body) + "\r"; }
std::string EntranceDevice::dollar(const std::string& body) const { return form_ == Form::Checked ? checked(body) : plain(body); }
// A first-generation event carries no checksum whatever form_ says; a second-generation one does.
std::string EntranceDevice::event(const std::string& address, const std::string& text)
{
    if (isSecondGeneration(address))
        return second("#" + address + text);
    return "#" + address + text + "\r";
}
std::string EntranceDevice::second(const std::string& body) { return body + secondChecksum(body) + "\r"; }

EntranceDevice::EntranceDevice(std::vector<std::string> addresses, EntranceTiming timing) : timing_(timing)
{
    for (const std::string& a : addresses)
        controllers_[a] = Controller {};
}

// Returns null for an unknown address and adds nothing, unlike the controllers_[] used by some
// console commands.
EntranceDevice::Controller* EntranceDevice::find(const std::string& address)
{
    const auto it = controllers_.find(address);
    return it == controllers_.end() ? nullptr : &it->second;
}

void EntranceDevice::receive(std::string_view bytes, sim::TimePoint, sim::DeviceOutput& out)
{
    input_.append(bytes);
    for (;;) {
        const size_t cr = input_.find('\r');
        if (cr == std::string::npos)
            break;
        std::string frame = input_.substr(0, cr);
        input_.erase(0, cr + 1);
        // Cutting at the last '$' drops noise or a broken-off frame before it: "$01$01A12067"
        // leaves "$01A12067". A piece without '$' is skipped and not counted as bad.
        const size_t start = frame.rfind('$');
        if (start == std::string::npos)
            continue;
        command(frame.substr(start), out);
    }
    if (input_.size() > 256)
        input_.erase(0, input_.size() - 256); // noise without CR
}

void EntranceDevice::command(const std::string& frame, sim::DeviceOutput& out)
{
    if (frame.find(':') != std::string::npos) {
        secondCommand(frame, out);
        return;
    }
    // "$" + address + three or four command characters + checksum over the first seven.
    if (frame.size() < 9 || entranceChecksum(frame.substr(0, 7)) != frame.substr(frame.size() - 2)) {
        ++bad_;
        out.note("bad checksum: " + frame);
        return;
    }
    const std::string text = frame.substr(0, frame.size() - 2);
    // Recorded with its checksum and before the address is looked up, so commands to unknown or
    // offline controllers are listed too.
    commands_.push_back(frame);
    const std::string address = text.substr(1, 3);
    // The poll, "$0009001D" with its checksum, is for the whole line: each online controller of
    // either generation reports, in the map's address order.
    if (address == "000" && text == "$000900") {
        for (const auto& [a, c] : controllers_)
            if (c.online)
                out.send(event(a, isRelayController(a) ? "Relay" + relayStates(c) : std::string("Wait-Card")));
        return;
    }
    Controller* c = find(address);
    if (!c || !c->online)
        return;
    if (isRelayController(address)) {
        relayCommand(address, *c, text, out);
        return;
    }
    const char relay = text[4];
    // A relay digit with a time or the door's "2": the passage opens. Relay 0 closes.
    const bool open = relay != '0' && !(text[5] == '0' && text.substr(6) == "0");
    // "$01A120" opens, while "$01A100" and "$01A020" close. With a fourth character the comparison
    // with "0" fails, so "$01A1002" opens.
    if (!open) {
        out.send(event(address, "Relay0"), timing_.relay);
        return;
    }
    out.send(event(address, std::string("Relay") + relay), timing_.relay);
    // The relay event has been sent whatever the plan; the plan decides only what is reported of
    // the passage after it.
    switch (c->plan) {
    case Plan::Pass:
        out.send(dollar("$" + address + "P"), timing_.progress);
        out.send(dollar("$" + address + "G"), timing_.passed);
        break;
    case Plan::Fail:
        out.send(dollar("$" + address + "F"), timing_.passed);
        break;
    case Plan::Silent:
        break;
    }
}

void EntranceDevice::secondCommand(const std::string& frame, sim::DeviceOutput& out)
{
    // "$" + address ":" device + command + data + checksum over everything before it.
    const size_t colon = frame.find(':');
    // The shortest frame is the colon's index plus nine characters long: "$N:T001GO" has its colon
    // at 2, so with the checksum it is 11. There name becomes "N:T001", the key in controllers_,
    // and verb "GO".
    if (frame.size() < colon + 9 || secondChecksum(frame.substr(0, frame.size() - 2)) != frame.substr(frame.size() - 2)) {
        ++bad_;
        out.note("bad checksum: " + frame);
        return;
    }
    commands_.push_back(frame);
    const std::string name = frame.substr(1, colon + 4);
    const std::string verb = frame.substr(colon + 5, 2);
    const std::string crc = frame.substr(frame.size() - 2);
    Controller* c = find(name);
    if (!c || !c->online)
        return;
    // ET repeats the checksum of the command it acknowledges and is sent before the relay event.
    // Other verbs get no ET.
    if (verb == "GO" || verb == "CL" || verb == "SH")
        out.send(second("$" + name + "ET" + crc));
    if (verb == "SH") {
        const size_t bar = frame.find('|');
        // The length leaves out the two checksum digits, so "SH|HELLO" stores "HELLO". A command
        // without a bar clears the message.
        c->message = bar == std::string::npos ? std::string() : frame.substr(bar + 1, frame.size() - 2 - bar - 1);
        return;
    }
    if (verb == "CL") {
        out.send(event(name, "Relay0"), timing_.relay);
        return;
    }
    // Any other verb is taken as a relay digit and a mode: "20" is answered with Relay2, and the
    // mode is not used.
    if (verb != "GO") {
        // A relay frame: relay digit and mode.
        out.send(event(name, "Relay" + verb.substr(0, 1)), timing_.relay);
        return;
    }
    out.send(event(name, "Relay1"), timing_.relay);
    switch (c->plan) {
    case Plan::Pass:
        out.send(second("$" + name + "PR"), timing_.progress);
        out.send(second("$" + name + "GR"), timing_.passed);
        break;
    case Plan::Fail:
        out.send(second("$" + name + "FK"), timing_.passed);
        break;
    case Plan::Silent:
        break;
    }
}

bool EntranceDevice::isRelayController(const std::string& address) { return address.size() == 3 && address[2] == 'R'; }

// Reads as all off until four states have been stored, so an untouched controller reports "0000".
std::string EntranceDevice::relayStates(const Controller& c) { return c.relays.size() == 4 ? c.relays : std::string("0000"); }

void EntranceDevice::relayCommand(const std::string& address, Controller& c, const std::string& text, sim::DeviceOutput& out)
{
    // "900" asks for the report; relay r with "00" toggles it (relays 8, 7, 6, 5 in the report).
    const std::string command = text.substr(4);
    if (command != "900") {
        if (command.size() != 3 || command.substr(1) != "00" || command[0] < '5' || command[0] > '8') {
            out.note("not a relay command: " + text);
            return;
        }
        // Fills in an empty string before the indexing below, which needs four characters. Relay 8
        // is index 0 and relay 5 index 3, so "700" turns "1001" into "1101".
        c.relays = relayStates(c);
        char& state = c.relays[size_t('8' - command[0])];
        state = state == '1' ? '0' : '1';
    }
    // Reached by the report request and by a toggle, so the answer shows the states after the
    // change. A refused command has returned above without a report.
    out.send(event(address, "Relay" + relayStates(c)), timing_.relay);
}

void EntranceDevice::addCommands(sim::Console& console, sim::DeviceOutput& out)
{
    auto need = [](const sim::Console::Args& a, size_t n, const char* usage) {
        if (a.size() < n)
            throw sim::UsageError { usage };
    };
    // card, button, pass, fail and event consult neither the map nor the online flag, so they also
    // speak for an offline or unlisted controller.
    console.add("card", "card <address> <number>  (a card presented)", [this, &out, need](const sim::Console::Args& a) {
        need(a, 2, "card <address> <number>");
        if (isSecondGeneration(checkAddress(a[0])))
            out.send(second("$" + a[0] + "RQ" + a[1]));
        else
            out.send(dollar("$" + a[0] + "R" + a[1]));
        return std::string("ok");
    });
    console.add("button", "button <address>  (exit button)", [&out, need](const sim::Console::Args& a) {
        need(a, 1, "button <address>");
        out.send(event(checkAddress(a[0]), isSecondGeneration(a[0]) ? "InG-Activ" : "Btn-Activ"));
        return std::string("ok");
    });
    console.add("pass", "pass <address>  (someone passes)", [this, &out, need](const sim::Console::Args& a) {
        need(a, 1, "pass <address>");
        if (isSecondGeneration(checkAddress(a[0]))) {
            out.send(second("$" + a[0] + "PR"));
            out.send(second("$" + a[0] + "GR"));
        } else {
            out.send(dollar("$" + a[0] + "P"));
            out.send(dollar("$" + a[0] + "G"));
        }
        return std::string("ok");
    });
    console.add("fail", "fail <address>  (nobody passed in time)", [this, &out, need](const sim::Console::Args& a) {
        need(a, 1, "fail <address>");
        out.send(isSecondGeneration(checkAddress(a[0])) ? second("$" + a[0] + "FK") : dollar("$" + a[0] + "F"));
        return std::string("ok");
    });
    console.add("event", "event <address> <text>  (any controller event, e.g. HardReset)", [&out, need](const sim::Console::Args& a) {
        need(a, 2, "event <address> <text>");
        out.send(event(checkAddress(a[0]), a[1]));
        return std::string("ok");
    });
    console.add("frames", "frames plain|checked  (\"$\" frames without or with a checksum)", [this, need](const sim::Console::Args& a) {
        need(a, 1, "frames plain|checked");
        if (a[0] == "plain")
            form_ = Form::Plain;
        else if (a[0] == "checked")
            form_ = Form::Checked;
        else
            throw sim::UsageError { "frames plain|checked" };
        return std::string("ok");
    });
    console.add("plan", "plan <address> pass|fail|silent  (the answer to open commands)", [this, need](const sim::Console::Args& a) {
        need(a, 2, "plan <address> pass|fail|silent");
        // The index adds an address not yet listed, as an online controller with the Pass plan.
        // checkAddress runs first, so a malformed address adds nothing. relay, offline, online and
        // message do the same.
        Controller& c = controllers_[checkAddress(a[0])];
        if (a[1] == "pass")
            c.plan = Plan::Pass;
        else if (a[1] == "fail")
            c.plan = Plan::Fail;
        else if (a[1] == "silent")
            c.plan = Plan::Silent;
        else
            throw sim::UsageError { "plan <address> pass|fail|silent" };
        return std::string("ok");
    });
    console.add("relay", "relay <address> <states>  (a relay controller's relays 8 7 6 5, e.g. 1001)", [this, &out, need](const sim::Console::Args& a) {
        need(a, 2, "relay <address> <states>");
        if (a[1].size() != 4 || a[1].find_first_not_of("01") != std::string::npos)
            throw sim::UsageError { "relay states are four digits 0 or 1, relays 8 7 6 5" };
        // The states are stored as well as sent, so a later poll or toggle starts from them.
        controllers_[checkAddress(a[0])].relays = a[1];
        out.send(event(a[0], "Relay" + a[1]));
        return std::string("ok");
    });
    console.add("offline", "offline <address>  (stops answering)", [this, need](const sim::Console::Args& a) {
        need(a, 1, "offline <address>");
        // Only the flag changes: commands are still recorded, and plan, relays and message are
        // kept for when the controller comes back.
        controllers_[checkAddress(a[0])].online = false;
        return std::string("ok");
    });
    console.add("online", "online <address>", [this, &out, need](const sim::Console::Args& a) {
        need(a, 1, "online <address>");
        controllers_[checkAddress(a[0])].online = true;
        out.send(event(a[0], "HardReset"));
        return std::string("ok");
    });
    console.add("message", "message <address>  (what a second-generation device shows)", [this, need](const sim::Console::Args& a) {
        need(a, 1, "message <address>");
        return controllers_[checkAddress(a[0])].message;
    });
    console.add("commands", "commands  (what the program sent, and the bad ones)", [this](const sim::Console::Args&) {
        std::string all;
        for (const std::string& c : commands_)
            all += c + "\n";
        return all + "bad " + std::to_string(bad_);
    });
}

} // namespace vmo::vsim
