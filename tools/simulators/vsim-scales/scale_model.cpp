/*
 * Simulates a scale by turning one weight, one mode and one protocol type into the bytes such a
 * scale would send. Types 1-6 answer from receive() when a request is recognised, while types 7
 * and 8 send from wake() at the time nextWake() gives. Both paths take their weight frame from
 * weightFrame(), and the console commands change the state it reads, so a new weight or mode shows
 * in the next frame. setType() has to be used for a change of type, because it also resets the
 * collected input and the timer.
 */
#include "tools/simulators/vsim-scales/scale_model.h"

#include <cstdio>

namespace vmo::vsim {

namespace {

// Grams as kilograms with three decimals: 1250 gives "1.250" and 5 gives "0.005". Expects w to be
// zero or more; the frames add the sign themselves from the mode.
std::string fixed3(int w)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%03d", w / 1000, w % 1000);
    return buf;
}

// Pads on the left and never shortens, so callers with a fixed field width cut the result
// themselves.
std::string rightJustified(std::string s, size_t n, char fill)
{
    if (s.size() < n)
        s.insert(0, n - s.size(), fill);
    return s;
}

} // namespace

ScaleModel::ScaleModel(int type, bool old, std::chrono::milliseconds period) : type_(type), old_(old), period_(period)
{
    // Called for its timer: it arms next_ when the type streams. It reads old_ and period_, which
    // are set by then.
    setType(type);
}

bool ScaleModel::setType(int type)
{
    // A refused type leaves the present one, its input and its timer as they were.
    if (type < 1 || type > (old_ ? 4 : 8))
        return false;
    type_ = type;
    // Bytes of a half-received request must not count towards a request of the new type.
    input_.clear();
    // The first streamed frame comes one period from now; max() means that no wake is wanted.
    next_ = type == 7 || type == 8 ? sim::SimClock::now() + period_ : sim::TimePoint::max();
    return true;
}

sim::TimePoint ScaleModel::nextWake() const { return next_; }

void ScaleModel::wake(sim::TimePoint now, sim::DeviceOutput& out)
{
    if (type_ != 7 && type_ != 8) {
        next_ = sim::TimePoint::max();
        return;
    }
    // Counted from this wake and not from the planned time, so a late wake is not followed by a
    // burst. It is set before the test for silence, so the stream goes on once the mode changes.
    next_ = now + period_;
    if (mode_ != Mode::Silent)
        out.send(weightFrame());
}

std::string ScaleModel::casFrame() const
{
    // SOH STX status sign weight(6) unit(2) BCC ETX EOT.
    const char status = mode_ == Mode::Overload ? 'F' : mode_ == Mode::Unstable ? 'U' : 'S';
    const char sign = mode_ == Mode::Negative ? '-' : ' ';
    // Six characters wide: 1250 gives "1.250", then "01.250". Longer text keeps its first six
    // characters.
    std::string field = mode_ == Mode::Overload ? std::string("FFFFFF") : rightJustified(fixed3(weight_), 6, '0').substr(0, 6);
    std::string covered = std::string(1, status) + sign + field + "kg";
    // XOR of the bytes from the status to the unit. For 1250 in normal mode these are "S
    // 01.250kg", which gives 0x67.
    char bcc = 0;
    for (char c : covered)
        bcc ^= c;
    // XOR with a value other than zero is sure to change the check byte, while the rest of the
    // frame stays intact.
    if (mode_ == Mode::Garble)
        bcc ^= 0x5A;
    return std::string("\x01\x02") + covered + bcc + "\x03\x04";
}

std::string ScaleModel::weightFrame() const
{
    const bool negative = mode_ == Mode::Negative;
    switch (type_) {
    case 1:
        // Two bytes, low byte first: 1250 is 0x04E2 and goes out as E2 04. Higher bits are cut
        // off, so 65536 reads as 0.
        return { static_cast<char>(weight_ & 0xFF), static_cast<char>((weight_ >> 8) & 0xFF) };
    case 2:
        return casFrame();
    case 3:
    case 4:
    case 5: {
        // The bytes behind the weight digits stay the character '0'; the length alone differs
        // between type 4 and the other two.
        std::string frame(type_ == 4 ? 17 : 18, '0');
        if (type_ == 5) {
            // Four digits, least significant first, one per byte.
            int w = weight_ % 10000;
            // The digits are plain values, not characters: 1250 gives the bytes 0, 5, 2, 1.
            for (int i = 0; i < 4; ++i, w /= 10)
                frame[size_t(i)] = static_cast<char>(w % 10);
        } else {
            // Six characters that the loop below writes in reverse: 1250 becomes "001250" and goes
            // out as "052100".
            std::string digits = rightJustified(std::to_string(weight_ % 1000000), 6, '0');
            // The minus takes the place of the highest digit, so after the reversal it is the
            // sixth byte.
            if (negative)
                digits[0] = '-';
            if (mode_ == Mode::Garble)
                digits = "x?z#k!";
            for (int i = 0; i < 6; ++i)
                frame[size_t(i)] = digits[size_t(5 - i)];
        }
        return frame;
    }
    case 6:
        if (mode_ == Mode::Overload || mode_ == Mode::Garble)
            return "BOL\r\n";
        return std::string("B") + (negative ? "-" : "") + fixed3(weight_) + "kg\r\n";
    case 7: {
        // Fifteen characters: status, the weight in characters 5-9, the unit.
        std::string status = mode_ == Mode::Unstable ? "US+ " : mode_ == Mode::Overload ? "OL+ " : "ST+ ";
        std::string w = mode_ == Mode::Overload || mode_ == Mode::Garble ? std::string("-----") : fixed3(weight_);
        if (negative)
            w = "-" + w.substr(w.size() > 4 ? w.size() - 4 : 0);
        // Cuts to the five characters of the field: 12345 gives "12.345", sent as "12.34".
        w = rightJustified(w, 5, ' ').substr(0, 5);
        return "\x02" + status + w + "kg  OK\r\n";
    }
    case 8:
        if (mode_ == Mode::Garble)
            return "W?#!kg";
        // 1250 gives "W 001.250kg" and the line end; the garbled answer above has no line end.
        return std::string("W") + (negative ? "-" : " ") + rightJustified(fixed3(weight_), 7, '0') + "kg\r\n";
    default:
        return {};
    }
}

void ScaleModel::receive(std::string_view bytes, sim::TimePoint, sim::DeviceOutput& out)
{
    for (char c : bytes) {
        // Bytes that come during silence are dropped and not counted, so they are not answered
        // later when the mode changes.
        if (mode_ == Mode::Silent)
            continue;
        switch (type_) {
        case 1:
            if (c == 'D') {
                ++requests_;
                // The lengths are given because the zero byte would otherwise end the string.
                if (mode_ == Mode::Garble)
                    out.send(std::string("\x80\x00\x55", 3)); // one byte too many
                else
                    out.send(std::string("\x80\x00", 2)); // ready
            } else if (c == 'E') {
                out.send(weightFrame());
            }
            break;
        case 2:
            // The request is counted at this first step of the handshake; the weight follows on
            // 0x11, which is answered whether or not 0x05 came before.
            if (c == 0x05) {
                ++requests_;
                out.send("\x06");
            } else if (c == 0x11) {
                out.send(weightFrame());
            }
            break;
        case 3:
        case 4:
        case 5: {
            input_ += c;
            // A request is recognised by its length alone, and it may arrive in pieces.
            const size_t need = type_ == 4 ? 8 : 3;
            if (input_.size() >= need) {
                ++requests_;
                input_.clear();
                out.send(weightFrame());
            }
            break;
        }
        case 6:
            input_ += c;
            // Looks at the last two bytes, so noise ahead of a request does no harm. This test
            // comes before the length limit, so a request whose end is the 17th byte is still
            // answered.
            if (input_.size() >= 2 && input_.substr(input_.size() - 2) == "\x05\r") {
                ++requests_;
                input_.clear();
                out.send(weightFrame());
            } else if (input_.size() > 16) {
                input_.clear();
            }
            break;
        default:
            break;
        }
    }
}

void ScaleModel::addCommands(sim::Console& console, sim::DeviceOutput&)
{
    console.add("weight", "weight N: the weight in the scale's unit (grams); a normal reading", [this](const sim::Console::Args& a) {
        if (a.size() != 1)
            throw sim::UsageError { "weight N" };
        weight_ = static_cast<int>(sim::parseNumber(a[0]));
        // A new weight ends any special mode, so for an unstable 500 g give "weight 500" first and
        // "unstable" second.
        mode_ = Mode::Normal;
        return std::string("weight ") + std::to_string(weight_);
    });
    // Registers a command that does nothing but set a mode. The command keeps the pointer name, so
    // it must be a string that lives on, as the literals below do.
    const auto mode = [this, &console](const char* name, Mode m, const char* usage) {
        console.add(name, usage, [this, m, name](const sim::Console::Args&) {
            mode_ = m;
            return std::string(name);
        });
    };
    mode("overload", Mode::Overload, "overload: the scale reports an overload");
    mode("negative", Mode::Negative, "negative: the weight is below zero");
    mode("unstable", Mode::Unstable, "unstable: the reading is not settled (types 2 and 7)");
    mode("garble", Mode::Garble, "garble: answers are corrupted");
    mode("silent", Mode::Silent, "silent: the scale answers nothing");
    mode("normal", Mode::Normal, "normal: answers as usual again");
    console.add("type", "type N: switch the protocol type", [this](const sim::Console::Args& a) {
        // The type is switched inside this condition, after the number of arguments is known to be
        // right.
        if (a.size() != 1 || !setType(static_cast<int>(sim::parseNumber(a[0]))))
            throw sim::UsageError { old_ ? "type 1-4" : "type 1-8" };
        return std::string("type ") + std::to_string(type_);
    });
    // The count runs on across changes of type and mode.
    console.add("requests", "requests: how many weight requests came", [this](const sim::Console::Args&) { return std::to_string(requests_); });
}

} // namespace vmo::vsim
