#pragma once
// A card terminal in charge of the serial ECR dialogue: asks the cash desk for the amount
// (pay), then, once the desk sent it, reports the start of the operation, the result with
// its answer code and the end (EOT), each after the desk's ACK. It checks the LRC and layout
// of the desk's amount frame. Frames can also be sent one by one from the console (start,
// result, eot), sent with a bad LRC (badlrc), repeated (repeat), or the terminal can fall
// silent after the amount (silent), as a terminal that hangs mid-payment.
//
// The frames are written here on their own (not shared with the component) so that the two
// sides check each other.

#include "tools/simulators/simcore/device_runner.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vmo::vsim {

class TerminalModel : public sim::DeviceModel {
public:
    enum class Step { Idle, AmountAsked, AmountSent, StartSent, ResultSent, Done };

    void receive(std::string_view bytes, sim::TimePoint now, sim::DeviceOutput& out) override;
    void addCommands(sim::Console& console, sim::DeviceOutput& out) override;

    // STX body ETX LRC (the LRC spoiled when badLrc).
    static std::string frame(const std::string& body, bool badLrc = false);
    static char lrc(std::string_view covered);

    void pay(sim::DeviceOutput& out);
    void sendFrame(const std::string& body, sim::DeviceOutput& out);

    Step step() const { return step_; }
    // amount() and answers() may be read from another thread than the runner's (tests).
    long long amount() const { return amount_; }
    long long discount() const { return discount_; }
    // What the desk answered, in order: "ACK", "!", "AMOUNT 1250", "BAD ..." for frames that
    // do not follow the layout.
    std::vector<std::string> answers() const
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        return answers_;
    }
    void setCard(std::string card, std::string kind)
    {
        card_ = std::move(card);
        kind_ = std::move(kind);
    }
    void setCode(std::string code) { code_ = std::move(code); }
    void setSilent(bool on) { silent_ = on; }
    void setAuto(bool on) { auto_ = on; }
    // The terminal's pause before each of its sends (20 ms by default).
    void setReplyDelay(sim::microseconds d) { delay_ = d; }

    std::string startBody() const;
    std::string resultBody() const;

private:
    void answer(const std::string& what, sim::DeviceOutput& out);
    void amountFrame(const std::string& body, sim::DeviceOutput& out);
    void record(std::string what)
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        answers_.push_back(std::move(what));
    }

    Step step_ = Step::Idle;
    std::string input_;
    bool inFrame_ = false;
    std::string card_ = "4111111111111111";
    std::string kind_ = "VISA";
    std::string holder_ = "IVAN PETRENKO";
    std::string code_ = "00";
    std::atomic<long long> amount_ { -1 };
    long long discount_ = 0;
    bool silent_ = false;
    bool auto_ = true;
    bool badNext_ = false;
    std::string last_;
    mutable std::mutex answersMutex_;
    std::vector<std::string> answers_;
    sim::microseconds delay_ { std::chrono::milliseconds(20) };
};

} // namespace vmo::vsim
