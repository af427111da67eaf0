#pragma once
// The fiscal printer on the line: framing, NAK for a damaged frame, SYN every 60 ms while it
// prints, the previous answer again for a repeated sequence number, the planned faults and the
// console commands of this family.

#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-fiscal/fiscal_printer.h"

#include <functional>
#include <map>

namespace vmo::vsim {

struct FiscalTiming {
    sim::microseconds perPrintedLine { 0 };
    sim::microseconds report { std::chrono::milliseconds(1500) };
    sim::microseconds synInterval { std::chrono::milliseconds(60) };
};

class FiscalDevice : public sim::DeviceModel {
public:
    using PaperSink = std::function<void(const std::vector<std::string>& receiptLines)>;

    FiscalDevice(FiscalPrinter& printer, sim::FaultPlan& faults, FiscalTiming timing = {});

    void receive(std::string_view bytes, sim::TimePoint now, sim::DeviceOutput& out) override;
    void addCommands(sim::Console& console, sim::DeviceOutput& out) override;

    // Called with each receipt as it leaves the printer (lines in the printer's bytes).
    void setPaperSink(PaperSink sink) { paperSink_ = std::move(sink); }
    void setRepeatLastAnswer(bool on) { repeat_ = on; }
    int executedCommands() const { return executed_; }

    static std::string commandKey(uint8_t command);

private:
    void answer(const Request& request, sim::DeviceOutput& out);

    FiscalPrinter& printer_;
    sim::FaultPlan& faults_;
    FiscalTiming timing_;
    RequestParser parser_;
    PaperSink paperSink_;
    bool repeat_ = true;
    int lastSequence_ = -1;
    std::string lastAnswer_;
    int executed_ = 0;
    std::map<std::string, uint16_t> failNext_; // command key → error bits of its next answer
    std::map<std::string, std::string> answerNext_; // command key → data of its next answer
};

} // namespace vmo::vsim
