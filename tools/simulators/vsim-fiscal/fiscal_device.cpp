/*
 * Puts a fiscal printer model on a byte stream. Received bytes pass through the request parser; a
 * damaged frame gets a NAK, and a good one is run on the printer and its outcome framed as the
 * answer. Planned faults are taken by command key before the command runs: some end the exchange
 * there, the rest distort or delay the finished frame. The last sequence number and the last
 * intact answer are kept so that a retry does not run the command again. The console commands fill
 * the same plans that the next answers consume.
 */
#include "tools/simulators/vsim-fiscal/fiscal_device.h"

#include <cstdio>

namespace vmo::vsim {
namespace {

using sim::Console;
using sim::Fault;
using sim::FaultKind;
using sim::UsageError;

const std::pair<const char*, uint16_t> kFailFlags[] = {
    { "syntax", kSyntax }, { "invalid", kInvalidCommand }, { "clock", kClockNotSet },
    { "print", kPrintFailed }, { "overflow", kOverflow }, { "notallowed", kNotAllowed },
};

// Noise that contains no framing byte.
std::string garbage(long count)
{
    static const char pattern[] = "\x7f\x20\xff\x42\x90\x0a";
    std::string out;
    // The pattern repeats as often as needed, and its terminating zero is left out. A count of 0
    // gives an empty string, the normal case without a planned fault.
    for (long i = 0; i < count; ++i)
        out += pattern[i % (sizeof pattern - 1)];
    return out;
}

// Sends the typed number through commandKey so that it is spelled exactly like the key that
// answer() looks up. The cast keeps the low eight bits.
std::string keyOf(const std::string& word)
{
    return word == "*" ? word : FiscalDevice::commandKey(static_cast<uint8_t>(sim::parseNumber(word)));
}

// Takes a one-time plan: an entry for this very command wins over "*", and the one used is erased.
// If both exist, "*" stays for a later command. Without a match value is left untouched, and
// callers rely on that.
template <class T>
bool takeFrom(std::map<std::string, T>& m, const std::string& key, T& value)
{
    for (const std::string& k : { key, std::string("*") }) {
        if (auto it = m.find(k); it != m.end()) {
            value = it->second;
            m.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace

// The printer and the fault plan are held by reference and must outlive the device; the timing is
// copied.
FiscalDevice::FiscalDevice(FiscalPrinter& printer, sim::FaultPlan& faults, FiscalTiming timing)
    : printer_(printer), faults_(faults), timing_(timing)
{
}

std::string FiscalDevice::commandKey(uint8_t command)
{
    char key[8];
    std::snprintf(key, sizeof key, "0x%02X", command);
    return key;
}

// The parser keeps an unfinished frame between calls, so a request may arrive in pieces, and one
// call may also bring several requests, which are answered in order.
void FiscalDevice::receive(std::string_view bytes, sim::TimePoint, sim::DeviceOutput& out)
{
    for (const RequestParser::Event& e : parser_.feed(bytes)) {
        if (e.damaged) {
            out.note("damaged frame, NAK");
            out.send("\x15");
        } else {
            answer(e.request, out);
        }
    }
}

void FiscalDevice::answer(const Request& request, sim::DeviceOutput& out)
{
    const std::string key = commandKey(request.command);
    sim::microseconds delay { 0 }, busy { 0 };
    bool nak = false, silent = false, badChecksum = false, stale = false, oversize = false;
    // -1 stands for no truncation, because 0 is a real length that cuts the whole answer away.
    long truncate = -1, noise = 0;
    // Several planned delays or busy times add up, while for a truncation or garbage length the
    // last one counts.
    for (const Fault& f : faults_.take(key)) {
        switch (f.kind) {
        case FaultKind::Delay:
            delay += std::chrono::milliseconds(f.value);
            break;
        case FaultKind::Busy:
            busy += std::chrono::milliseconds(f.value);
            break;
        case FaultKind::Nak:
            nak = true;
            break;
        case FaultKind::Silence:
            silent = true;
            break;
        case FaultKind::BadChecksum:
            badChecksum = true;
            break;
        case FaultKind::Truncate:
            truncate = f.value;
            break;
        case FaultKind::Garbage:
            noise = f.value;
            break;
        case FaultKind::Stale:
            stale = true;
            break;
        case FaultKind::OversizeLength:
            oversize = true;
            break;
        // Leaves at once: the command is not run and no later fault in the list is looked at.
        case FaultKind::Unplug:
            out.unplug();
            return;
        }
    }
    // Silence wins over NAK. Both return before the printer runs the command and before the
    // sequence number is stored, so the client's retry is treated as new.
    if (silent) {
        out.note("silent");
        return;
    }
    if (nak) {
        out.send("\x15", delay);
        return;
    }

    std::string frame;
    // A client that lost an answer sends the same number again; without this branch a sale would
    // be booked twice. Plans for errors and data stay unused here, but the frame faults below
    // still apply.
    if (repeat_ && request.sequence == lastSequence_ && !lastAnswer_.empty()) {
        // The printer's rule: a repeated sequence number is a retry, not a new command.
        out.note("repeated sequence number, previous answer again");
        frame = lastAnswer_;
    } else {
        Outcome o = printer_.execute(request.command, request.data);
        ++executed_;
        uint16_t errors = 0;
        // Planned errors are added after the command has run, so the printer has already changed
        // its state although the answer reports a failure.
        if (takeFrom(failNext_, key, errors))
            o.errors |= errors;
        takeFrom(answerNext_, key, o.data);
        // A report takes one fixed time; other commands take time by the line, so 3 lines at 10 ms
        // add 30 ms.
        busy += o.report ? timing_.report : timing_.perPrintedLine * o.printedLines;
        const std::string previous = lastAnswer_;
        frame = answerFrame(request.sequence, request.command, o.data, printer_.status(o.errors));
        // Stored before any distortion below, so that a retry after a damaged answer receives the
        // intact frame.
        lastSequence_ = request.sequence;
        lastAnswer_ = frame;
        if (stale)
            frame = previous + frame; // a late answer to the previous command comes first
        if (!o.finishedReceipt.empty() && paperSink_)
            paperSink_(o.finishedReceipt);
    }
    // LEN 0xFF announces 212 data bytes and 7 status bytes (0x24 + 212 + 7 = 255). The 212 letters
    // come, but then the real answer starts where the status should be.
    if (oversize)
        frame = std::string("\x01\xFF", 2) + frame.substr(2, 2) + std::string(212, 'A') + frame;
    // The last byte is the 03, so this changes the final checksum character. Flipping the lowest
    // bit keeps it within 0x30..0x3F, and the frame stays well formed apart from its sum.
    if (badChecksum)
        frame[frame.size() - 2] ^= 0x01;
    if (truncate >= 0 && static_cast<size_t>(truncate) < frame.size())
        frame.resize(static_cast<size_t>(truncate));
    frame = garbage(noise) + frame;

    // Fills the busy time with SYN: busy 200 ms at a 60 ms interval sends them at 60, 120 and 180
    // and the answer at 200. The interval must be above zero, or the loop would not end.
    for (sim::microseconds t = timing_.synInterval; t < busy; t += timing_.synInterval)
        out.send("\x16", delay + t);
    out.send(frame, delay + busy);
}

void FiscalDevice::addCommands(Console& console, sim::DeviceOutput&)
{
    console.add("paper", "paper out|in", [this](const Console::Args& a) {
        if (a.size() != 1 || (a[0] != "out" && a[0] != "in"))
            throw UsageError { "out or in" };
        printer_.setPaperOut(a[0] == "out");
        return std::string("paper ") + a[0];
    });
    console.add("fail", "fail <command|*> <syntax|invalid|clock|print|overflow|notallowed>...",
                [this](const Console::Args& a) {
                    if (a.size() < 2)
                        throw UsageError { "a command and at least one flag" };
                    uint16_t bits = 0;
                    for (size_t i = 1; i < a.size(); ++i) {
                        bool known = false;
                        for (const auto& [name, bit] : kFailFlags)
                            if (a[i] == name) {
                                bits |= bit;
                                known = true;
                            }
                        if (!known)
                            throw UsageError { "unknown flag " + a[i] };
                    }
                    // A second "fail" for the same command replaces the first; the flags of one
                    // call are combined.
                    failNext_[keyOf(a[0])] = bits;
                    return std::string("the next answer to ") + a[0] + " fails";
                });
    console.add("answer", "answer <command|*> <data>  (data of the next answer)", [this](const Console::Args& a) {
        if (a.size() != 2)
            throw UsageError { "a command and the data" };
        answerNext_[keyOf(a[0])] = a[1];
        return std::string("planned");
    });
    console.add("syn", "syn <ms>  (busy before the next answer)", [this](const Console::Args& a) {
        if (a.size() != 1)
            throw UsageError { "milliseconds" };
        faults_.add("*", { FaultKind::Busy, sim::parseNumber(a[0]) });
        return std::string("planned");
    });
    console.add("nak", "nak next  (refuse the next request)", [this](const Console::Args&) {
        faults_.add("*", { FaultKind::Nak });
        return std::string("planned");
    });
    console.add("silent", "silent  (answer nothing until nofaults)", [this](const Console::Args&) {
        faults_.add("*", { FaultKind::Silence }, -1);
        return std::string("silent");
    });
    console.add("repeat", "repeat on|off  (previous answer for a repeated sequence number)",
                [this](const Console::Args& a) {
                    if (a.size() != 1 || (a[0] != "on" && a[0] != "off"))
                        throw UsageError { "on or off" };
                    repeat_ = a[0] == "on";
                    return "repeat " + a[0];
                });
    console.add("state", "state", [this](const Console::Args&) { return printer_.stateText(); });
    console.add("display", "display", [this](const Console::Args&) {
        return "[" + printerToUtf8(printer_.displayUpper()) + "]\n[" + printerToUtf8(printer_.displayLower()) + "]";
    });
    console.add("receipt", "receipt  (the receipt being printed)", [this](const Console::Args&) {
        std::string text;
        for (const std::string& line : printer_.currentReceipt())
            text += (text.empty() ? "" : "\n") + printerToUtf8(line);
        return text.empty() ? std::string("(empty)") : text;
    });
}

} // namespace vmo::vsim
