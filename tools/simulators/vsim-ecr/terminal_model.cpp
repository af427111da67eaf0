/*
 * Plays the terminal's half of a payment dialogue as a small state machine around step_. receive
 * sorts the desk's bytes: a framed message goes to amountFrame, a lone ACK or '!' to answer, and
 * both look at step_ to choose the reply and the next step. Frames are built and sent by
 * sendFrame, which keeps the last one for repeat, while ACK and EOT go out as bare bytes. Console
 * commands set the same step_, so a dialogue moved on by hand continues from there.
 */
#include "tools/simulators/vsim-ecr/terminal_model.h"

namespace vmo::vsim {

namespace {
constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, FS = 0x1C;

// Accepts exactly twelve digits: "000000001250" gives 1250, while a shorter or signed number
// fails. After a failure value may hold a partial number, which the caller must not use.
bool twelveDigits(const std::string& s, long long& value)
{
    if (s.size() != 12)
        return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}
} // namespace

// XOR of the covered bytes: the body and its ETX, without the STX. For the body "A" it is 0x41 ^
// 0x03 = 0x42.
char TerminalModel::lrc(std::string_view covered)
{
    char x = 0;
    for (char c : covered)
        x ^= c;
    return x;
}

std::string TerminalModel::frame(const std::string& body, bool badLrc)
{
    const std::string covered = body + ETX;
    char l = lrc(covered);
    // Flipping four bits makes the LRC differ from the right one whatever the body: 0x42 becomes
    // 0x17.
    if (badLrc)
        l ^= 0x55;
    return STX + covered + l;
}

std::string TerminalModel::startBody() const
{
    return "01=" + card_ + FS + "03=1" + FS + "04=" + kind_ + FS + "10=1";
}

std::string TerminalModel::resultBody() const
{
    return "01=" + card_ + FS + "02=" + holder_ + FS + "03=1" + FS + "04=" + kind_ + FS + "06=" + code_ + FS + "10=1";
}

void TerminalModel::sendFrame(const std::string& body, sim::DeviceOutput& out)
{
    // last_ keeps the bytes as sent, so repeat after a spoiled frame sends the same wrong LRC
    // again. The flag is cleared at once and spoils one frame only.
    last_ = frame(body, badNext_);
    badNext_ = false;
    out.send(last_, delay_);
}

void TerminalModel::pay(sim::DeviceOutput& out)
{
    step_ = Step::AmountAsked;
    amount_ = -1;
    discount_ = 0;
    sendFrame(std::string(1, 0x05), out);
}

void TerminalModel::answer(const std::string& what, sim::DeviceOutput& out)
{
    // Recorded before the checks, so the list shows what the desk sent even while the terminal is
    // silent or driven by hand.
    record(what);
    if (silent_ || !auto_)
        return;
    if (what == "ACK") {
        if (step_ == Step::StartSent) {
            step_ = Step::ResultSent;
            sendFrame(resultBody(), out);
        } else if (step_ == Step::ResultSent) {
            step_ = Step::Done;
            out.send(std::string(1, EOT), delay_);
        }
    } else if (what == "!") {
        if (step_ == Step::StartSent || step_ == Step::ResultSent || step_ == Step::AmountAsked) {
            step_ = Step::Done;
            out.send(std::string(1, EOT), delay_);
        }
    }
}

void TerminalModel::amountFrame(const std::string& body, sim::DeviceOutput& out)
{
    // "05=" + 12 digits, optionally FS "41=" + 12 digits.
    long long amount = 0, discount = 0;
    // Without an FS, find gives npos and first is the whole body. "05=000000001250" FS
    // "41=000000000100" gives amount 1250 and discount 100; a third field would make the second
    // too long and the frame bad.
    const size_t fs = body.find(FS);
    const std::string first = body.substr(0, fs);
    bool ok = first.rfind("05=", 0) == 0 && twelveDigits(first.substr(3), amount);
    if (ok && fs != std::string::npos) {
        const std::string second = body.substr(fs + 1);
        ok = second.rfind("41=", 0) == 0 && twelveDigits(second.substr(3), discount);
    }
    if (!ok) {
        record("BAD " + body);
        return;
    }
    amount_ = amount;
    discount_ = discount;
    record("AMOUNT " + std::to_string(amount) + (discount ? " DISCOUNT " + std::to_string(discount) : std::string()));
    if (silent_ || step_ != Step::AmountAsked)
        return;
    // The ACK goes out before the start frame. With auto_ off the step stays at AmountSent until a
    // console command moves it.
    out.send(std::string(1, ACK), delay_);
    step_ = Step::AmountSent;
    if (auto_) {
        step_ = Step::StartSent;
        sendFrame(startBody(), out);
    }
}

void TerminalModel::receive(std::string_view bytes, sim::TimePoint, sim::DeviceOutput& out)
{
    // inFrame_ and input_ outlive the call, so a frame may arrive in pieces. Inside a frame ACK
    // and '!' are data, not answers.
    for (char c : bytes) {
        if (inFrame_) {
            input_ += c;
            // STX body ETX LRC: the byte after ETX closes the frame.
            if (input_.size() >= 2 && input_[input_.size() - 2] == ETX) {
                inFrame_ = false;
                const std::string covered = input_.substr(0, input_.size() - 1);
                if (lrc(covered) != input_.back())
                    record("BAD LRC");
                else
                    amountFrame(covered.substr(0, covered.size() - 1), out);
                input_.clear();
            } else if (input_.size() > 256) {
                // Gives up on a frame that does not end, so input_ stays bounded; the bytes that
                // follow are read as outside a frame.
                inFrame_ = false;
                input_.clear();
            }
            continue;
        }
        if (c == STX) {
            inFrame_ = true;
            input_.clear();
        } else if (c == ACK) {
            answer("ACK", out);
        } else if (c == '!') {
            answer("!", out);
        }
    }
}

void TerminalModel::addCommands(sim::Console& console, sim::DeviceOutput& out)
{
    // The handlers keep references to this object and to out, so both must outlive the console's
    // use of them.
    console.add("pay", "pay: ask the cash desk for the amount; the dialogue then runs to its end", [this, &out](const sim::Console::Args&) {
        pay(out);
        return std::string("amount requested");
    });
    console.add("start", "start CARD TYPE: send the start of an operation", [this, &out](const sim::Console::Args& a) {
        if (a.size() == 2)
            setCard(a[0], a[1]);
        else if (!a.empty())
            throw sim::UsageError { "start [CARD TYPE]" };
        // Sets the step as the automatic dialogue would, so the desk's ACK brings the result next.
        step_ = Step::StartSent;
        sendFrame(startBody(), out);
        return std::string("start sent");
    });
    console.add("result", "result CODE: send the result with this answer code (and use it from now on)", [this, &out](const sim::Console::Args& a) {
        if (a.size() != 1)
            throw sim::UsageError { "result CODE" };
        code_ = a[0];
        step_ = Step::ResultSent;
        sendFrame(resultBody(), out);
        return std::string("result sent");
    });
    console.add("code", "code CODE: the answer code of the next results", [this](const sim::Console::Args& a) {
        if (a.size() != 1)
            throw sim::UsageError { "code CODE" };
        code_ = a[0];
        return std::string("code ") + code_;
    });
    console.add("card", "card CARD TYPE: the card of the next operations", [this](const sim::Console::Args& a) {
        if (a.size() != 2)
            throw sim::UsageError { "card CARD TYPE" };
        setCard(a[0], a[1]);
        return std::string("card set");
    });
    console.add("eot", "eot: end the exchange", [this, &out](const sim::Console::Args&) {
        step_ = Step::Done;
        out.send(std::string(1, EOT), delay_);
        return std::string("eot sent");
    });
    console.add("badlrc", "badlrc: the next frame goes out with a wrong LRC", [this](const sim::Console::Args&) {
        badNext_ = true;
        return std::string("next frame spoiled");
    });
    console.add("repeat", "repeat: send the last frame again", [this, &out](const sim::Console::Args&) {
        if (!last_.empty())
            out.send(last_, delay_);
        return std::string("repeated");
    });
    console.add("silent", "silent: answer nothing any more (a terminal hanging mid-payment)", [this](const sim::Console::Args&) {
        // Stops the replies in answer and amountFrame only; console commands still send.
        silent_ = true;
        return std::string("silent");
    });
    console.add("manual", "manual: do not run the dialogue by itself after pay", [this](const sim::Console::Args&) {
        auto_ = false;
        return std::string("manual");
    });
    console.add("normal", "normal: run the dialogue by itself again", [this](const sim::Console::Args&) {
        auto_ = true;
        silent_ = false;
        return std::string("normal");
    });
    console.add("answers", "answers: what the cash desk answered", [this](const sim::Console::Args&) {
        std::string all;
        for (const std::string& a : answers())
            all += a + "\n";
        return all.empty() ? std::string("none") : all.substr(0, all.size() - 1);
    });
}

} // namespace vmo::vsim
