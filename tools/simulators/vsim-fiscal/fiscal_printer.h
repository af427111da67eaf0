#pragma once
// What the fiscal printer does with each command: receipts, sums and counters, header lines,
// operators, display, clock and paper. Texts are kept as the printer's own bytes. No I/O.

#include "tools/simulators/vsim-fiscal/fiscal_frames.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vmo::vsim {

// Error bits a command can raise, in the layout of status bytes 0 and 1.
enum Error : uint16_t {
    kSyntax = 0x0001,
    kInvalidCommand = 0x0002,
    kClockNotSet = 0x0004,
    kPrintFailed = 0x0010,
    kOverflow = 0x0100,
    kNotAllowed = 0x0200,
};

struct Outcome {
    std::string data; // answer data
    uint16_t errors = 0;
    int printedLines = 0; // for the time the printer is busy
    bool report = false; // a report: busy for the report time
    std::vector<std::string> finishedReceipt; // lines of a receipt that came out of the printer
};

enum class ReceiptState { None, Fiscal, NonFiscal };

class FiscalPrinter {
public:
    FiscalPrinter();

    Outcome execute(uint8_t command, const std::string& data);
    // Status bytes of the printer's state plus the errors of the last command.
    StatusBytes status(uint16_t errors) const;

    void setPaperOut(bool out) { paperOut_ = out; }
    bool paperOut() const { return paperOut_; }
    ReceiptState receipt() const { return receipt_; }
    int64_t receiptTotal() const { return total_; }
    int64_t receiptPaid() const { return paid_; }
    int64_t cash() const { return cash_; }
    int receiptNumber() const { return receiptNumber_; }
    int closures() const { return closures_; }
    const std::string& displayUpper() const { return display_[0]; }
    const std::string& displayLower() const { return display_[1]; }
    const std::string& headerLine(int index) const { return header_.at(size_t(index)); }
    int receiptLines() const { return articles_; }
    const std::vector<std::string>& currentReceipt() const { return paper_; }
    std::string stateText() const;

    static constexpr int kOperators = 16;
    static constexpr int kHeaderLines = 8;
    static constexpr size_t kLineWidth = 42;

private:
    struct Operator {
        std::string password = "0000";
        std::string name;
        int receipts = 0;
        int64_t total = 0;
    };

    Outcome openNonFiscal();
    Outcome closeNonFiscal();
    Outcome printText(ReceiptState needed, const std::string& text);
    Outcome setup(const std::string& data);
    Outcome openFiscal(const std::string& data);
    Outcome sale(const std::string& data, bool display);
    Outcome subtotal(const std::string& data);
    Outcome total(const std::string& data);
    Outcome closeFiscal();
    Outcome voidSale(const std::string& data);
    Outcome setDateTime(const std::string& data);
    Outcome report(const std::string& data);
    Outcome serviceCash(const std::string& data);
    Outcome setOperator(uint8_t command, const std::string& data);
    Outcome operatorInfo(const std::string& data);

    bool checkPaper(Outcome& o) const;
    void print(const std::string& line);
    void printHeader();
    std::string groupSums(const std::array<int64_t, 4>& sums) const;
    std::string now() const;

    ReceiptState receipt_ = ReceiptState::None;
    bool paperOut_ = false;
    bool invoice_ = false;
    int operator_ = 0;
    int receiptNumber_ = 0, fiscalNumber_ = 0, closures_ = 0;
    int articles_ = 0;
    int64_t total_ = 0, paid_ = 0;
    std::array<int64_t, 4> receiptGroups_ {}, dayGroups_ {}, lastClosureGroups_ {};
    int64_t cash_ = 0, serviceIn_ = 0, serviceOut_ = 0;
    std::array<int, 4> taxRates_ { 2000, 700, 0, 0 }; // hundredths of a percent
    std::array<std::string, kHeaderLines> header_;
    std::string printOptions_ = "P0000", forwardHeader_ = "H0", taxNumber_ = "1234567890";
    std::string multiplierDecimals_ = "0,2,UAH ,4";
    std::array<Operator, kOperators> operators_;
    std::array<std::string, 2> display_;
    std::vector<std::string> paper_, lastReceipt_;
    std::chrono::seconds clockOffset_ { 0 };
};

// Money and quantities as the commands write them ("12.50", "-3", "2.500"), in units of
// 10^-decimals; false on anything else.
bool parseFixed(const std::string& text, int decimals, int64_t& value);
std::string formatCents(int64_t cents);
// Printer bytes → UTF-8, for the paper and the console.
std::string printerToUtf8(const std::string& bytes);

} // namespace vmo::vsim
