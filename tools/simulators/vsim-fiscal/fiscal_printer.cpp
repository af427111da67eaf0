/*
 * Keeps the state of a fiscal printer in memory and carries out one command at a time. execute()
 * picks the action by command byte, and receipt_ decides which actions are allowed at that moment.
 * Printed lines gather in paper_ from the opening of a receipt to its close, when they are handed
 * out in the Outcome. A sale counts toward the open receipt first; closing moves its sums into the
 * day and the cash drawer, and a Z report closes the day. Errors are returned as bits, which the
 * caller passes to status().
 */
#include "tools/simulators/vsim-fiscal/fiscal_printer.h"

#include <cstdio>
#include <ctime>

namespace vmo::vsim {
namespace {

// The result has at least one entry: an empty text gives one empty field, and "1,,2" gives three
// with the middle one empty. Callers can therefore check the count and then index.
std::vector<std::string> fields(const std::string& text, char separator = ',')
{
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == separator)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// parseFixed with no decimals refuses "5.1" but accepts "5.", so the point is looked for
// separately. On failure value keeps its old content.
bool parseInt(const std::string& text, long& value)
{
    int64_t v = 0;
    if (!parseFixed(text, 0, v) || text.find('.') != std::string::npos)
        return false;
    value = static_cast<long>(v);
    return true;
}

// The printer's code of the tax group letters А..Г (0x80..0x83), or the Latin A..D.
int groupIndex(char g)
{
    // The cast matters where char is signed: there the byte 0x80 would be negative and miss the
    // range.
    const auto b = static_cast<uint8_t>(g);
    if (b >= 0x80 && b <= 0x83)
        return b - 0x80;
    if (g >= 'A' && g <= 'D')
        return g - 'A';
    // The star counts as the first group.
    if (g == '*')
        return 0;
    return -1;
}

// Aligns right to the end of the line with at least one space before it. The left text is cut to
// make room: a right part of 4 characters leaves it the width less 5. A right part that fills the
// line drops the left text altogether.
std::string twoColumns(const std::string& left, const std::string& right)
{
    const size_t width = FiscalPrinter::kLineWidth;
    if (right.size() + 1 >= width)
        return right.substr(0, width);
    const std::string l = left.substr(0, width - right.size() - 1);
    return l + std::string(width - l.size() - right.size(), ' ') + right;
}

int64_t scale(int64_t value, int64_t numerator, int64_t denominator)
{
    // Rounded half away from zero, as the printer rounds sums.
    const int64_t product = value * numerator;
    // Integer division cuts toward zero, so half the denominator is added on the side of the sign.
    // For 333 times 1500 over 1000 the exact value is 499.5; the result is 500, and for -333 it is
    // -500.
    return (product >= 0 ? product + denominator / 2 : product - denominator / 2) / denominator;
}

Outcome answer(std::string data)
{
    Outcome o;
    o.data = std::move(data);
    return o;
}

Outcome failure(uint16_t errors)
{
    Outcome o;
    o.errors = errors;
    return o;
}

const Outcome kSyntaxError = failure(kSyntax);
const Outcome kNotAllowedError = failure(kNotAllowed);

} // namespace

// Reads a decimal number into an integer without floating point, so sums stay exact. With two
// decimals "12.5" gives 1250 and "-3" gives -300, while "1.234" is refused and not rounded. A sign
// or a point without any digit fails, and value is written only on success.
bool parseFixed(const std::string& text, int decimals, int64_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t v = 0;
    int digits = 0, fraction = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && fraction < 0) {
            fraction = 0;
        } else if (c >= '0' && c <= '9') {
            // fraction is -1 until the point is seen, so this limits only the digits after it. The
            // cap of 12 digits, leading zeros included, keeps the value well within 64 bits even
            // after scaling.
            if (fraction >= decimals || ++digits > 12)
                return false;
            v = v * 10 + (c - '0');
            if (fraction >= 0)
                ++fraction;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    // Supplies the decimals that were not typed: "12.5" has one of two, so 125 is multiplied by 10
    // once.
    for (int f = fraction < 0 ? 0 : fraction; f < decimals; ++f)
        v *= 10;
    value = negative ? -v : v;
    return true;
}

std::string formatCents(int64_t cents)
{
    char text[32];
    // The sign is printed separately because -5 / 100 is 0 and would lose it; -5 comes out as
    // "-0.05".
    const int64_t a = cents < 0 ? -cents : cents;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(a / 100),
                  static_cast<long long>(a % 100));
    return text;
}

std::string printerToUtf8(const std::string& bytes)
{
    static const unsigned kUkrainian[] = { 0x404, 0x454, 0x407, 0x457 }; // Є є Ї ї
    std::string out;
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        unsigned code = b;
        // The 64 codes from 0x80 follow the same order as the letters from U+0410 on, so an offset
        // is enough. Codes above 0xC3 become a question mark.
        if (b >= 0x80 && b <= 0xBF)
            code = 0x410 + (b - 0x80); // А..я
        else if (b >= 0xC0 && b <= 0xC3)
            code = kUkrainian[b - 0xC0];
        else if (b >= 0x80)
            code = '?';
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else {
            // Two bytes are enough because the codes used here lie below 0x800. The printer's 0x80
            // becomes U+0410, written as D0 90.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

FiscalPrinter::FiscalPrinter()
{
    header_[0] = "VELMORA TEST SHOP";
    header_[1] = "1 Main Street";
    for (int i = 0; i < kOperators; ++i)
        operators_[i].name = "Operator " + std::to_string(i + 1);
}

StatusBytes FiscalPrinter::status(uint16_t errors) const
{
    StatusBytes s { 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 };
    // The low byte of the error word supplies the lower five bits of status byte 0 and the high
    // byte goes to status byte 1. The top bit is set in all six bytes from the start.
    s[0] |= static_cast<uint8_t>(errors & 0x1F);
    s[1] |= static_cast<uint8_t>(errors >> 8);
    if (paperOut_)
        s[2] |= 0x01;
    if (receipt_ == ReceiptState::Fiscal)
        s[2] |= 0x08;
    if (receipt_ == ReceiptState::NonFiscal)
        s[2] |= 0x20;
    s[5] |= 0x02 | 0x08 | 0x10; // fiscal memory formatted, fiscalised, serial number set
    // The general error 0.5 goes with every bit the protocol marks "#" (syntax 0.0, printing
    // 0.4, not allowed 1.1, RAM cleared 1.2, printing restarted 1.3, RAM destroyed 1.4, paper
    // out 2.0), and with an invalid command code.
    if ((s[0] & 0x11) || (errors & kInvalidCommand) || (s[1] & 0x1E) || (s[2] & 0x01))
        s[0] |= 0x20;
    return s;
}

// Adds the offset stored by setDateTime to the system clock, so a date set by the client keeps
// running.
std::string FiscalPrinter::now() const
{
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + clockOffset_);
    std::tm tm {};
    ::localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%d-%m-%y %H:%M:%S", &tm);
    return text;
}

std::string FiscalPrinter::stateText() const
{
    // Indexed by the numeric value of the receipt state, so the texts must stay in the order of
    // its enumerators.
    static const char* names[] = { "no receipt", "fiscal receipt", "non-fiscal receipt" };
    return std::string(names[static_cast<int>(receipt_)]) + ", receipt " + std::to_string(receiptNumber_)
        + ", total " + formatCents(total_) + ", paid " + formatCents(paid_) + ", cash " + formatCents(cash_)
        + ", closures " + std::to_string(closures_) + (paperOut_ ? ", paper out" : "");
}

// Returns false and marks the outcome when paper is out; the caller then returns that same
// outcome, which carries the error bit into the status bytes.
bool FiscalPrinter::checkPaper(Outcome& o) const
{
    if (paperOut_)
        o.errors |= kPrintFailed;
    return !paperOut_;
}

void FiscalPrinter::print(const std::string& line) { paper_.push_back(line.substr(0, kLineWidth)); }

// Unused header lines take no paper. The date line is printed in any case, so a new receipt is
// never empty.
void FiscalPrinter::printHeader()
{
    for (const std::string& h : header_)
        if (!h.empty())
            print(h);
    print(now());
}

std::string FiscalPrinter::groupSums(const std::array<int64_t, 4>& sums) const
{
    return formatCents(sums[0]) + "," + formatCents(sums[1]) + "," + formatCents(sums[2]) + ","
        + formatCents(sums[3]);
}

// Dispatches on the command byte. Short commands are handled in place, the others in their own
// methods; a code not listed ends as an invalid command.
Outcome FiscalPrinter::execute(uint8_t command, const std::string& data)
{
    switch (command) {
    case 0x21:
        display_ = {};
        return {};
    case 0x23:
        display_[1] = data.substr(0, 20);
        return {};
    case 0x2F:
        display_[0] = data.substr(0, 20);
        return {};
    case 0x64:
        display_[0] = data.substr(0, 20);
        // substr throws when the start lies beyond the end, so the second line is taken only from
        // data longer than 20 characters.
        display_[1] = data.size() > 20 ? data.substr(20, 20) : "";
        return {};
    case 0x3F:
        display_[0] = now();
        return {};
    case 0x26:
        return openNonFiscal();
    case 0x27:
        return closeNonFiscal();
    case 0x2A:
        return printText(ReceiptState::NonFiscal, data);
    case 0x36:
        return printText(ReceiptState::Fiscal, "#" + data);
    case 0x2B:
        return setup(data);
    case 0x2C: {
        long lines = 0;
        Outcome o;
        // Empty data does not parse as a number, so the line count cannot be left out.
        if (!parseInt(data, lines) || lines < 0 || lines > 99)
            return kSyntaxError;
        if (!checkPaper(o))
            return o;
        for (long i = 0; i < lines; ++i)
            print("");
        o.printedLines = static_cast<int>(lines);
        return o;
    }
    case 0x2D:
        print("- - - - - - - - - - - - - - - - - - - - -");
        return {};
    case 0x30:
        return openFiscal(data);
    case 0x31:
        return sale(data, false);
    case 0x34:
        return sale(data, true);
    case 0x33:
        return subtotal(data);
    case 0x35:
        return total(data);
    case 0x38:
        return closeFiscal();
    case 0x69:
        return voidSale(data);
    case 0x3D:
        return setDateTime(data);
    case 0x3E:
        return answer(now());
    case 0x40:
        return answer(std::to_string(closures_) + "," + groupSums(lastClosureGroups_));
    case 0x41:
    case 0x43:
        return answer(groupSums(dayGroups_));
    case 0x44:
        // Counts down from 1825 with every Z report: after 3 closures the answer is "1822,1825".
        return answer(std::to_string(1825 - closures_) + ",1825");
    case 0x45:
        return report(data);
    case 0x46:
        return serviceCash(data);
    case 0x4A:
        return {};
    case 0x4C:
        return answer(std::string(receipt_ == ReceiptState::Fiscal ? "1" : "0") + "," + std::to_string(articles_) + ","
                 + std::to_string(total_) + "," + std::to_string(paid_));
    case 0x53:
        // The command also serves as a query: empty data changes nothing and returns the current
        // setting.
        if (!data.empty())
            multiplierDecimals_ = data;
        return answer(multiplierDecimals_);
    case 0x5A:
        return answer("FP-3530 1.00 01Jan24 1200,ABCD,00,804,SN00000001,FM00000001");
    case 0x60: {
        const auto f = fields(data);
        if (f.size() != 4)
            return kSyntaxError;
        for (int i = 0; i < 4; ++i) {
            long rate = 0;
            if (!parseInt(f[i], rate) || rate < 0 || rate > 99)
                return kSyntaxError;
            // Whole percents are stored in hundredths, so that command 0x61 can print them with
            // formatCents: 20 is kept as 2000 and read back as "20.00".
            taxRates_[i] = static_cast<int>(rate * 100);
        }
        return {};
    }
    case 0x61: {
        std::string text;
        for (int r : taxRates_)
            text += (text.empty() ? "" : ",") + formatCents(r);
        return answer(text);
    }
    case 0x62:
        taxNumber_ = data;
        return {};
    case 0x63:
        return answer(taxNumber_);
    case 0x65:
    case 0x66:
        return setOperator(command, data);
    case 0x67:
        return answer(std::string(receipt_ == ReceiptState::Fiscal && articles_ > 0 ? "1" : "0") + ","
                 + groupSums(receiptGroups_) + "," + (invoice_ ? "1" : "0") + ",");
    case 0x6A:
        return {};
    case 0x6D: {
        Outcome o;
        if (receipt_ != ReceiptState::None || lastReceipt_.empty())
            return kNotAllowedError;
        if (!checkPaper(o))
            return o;
        o.finishedReceipt = lastReceipt_;
        // The heading goes into the outgoing lines and not into lastReceipt_, so a second copy
        // does not get two of them.
        o.finishedReceipt.insert(o.finishedReceipt.begin(), "COPY");
        o.printedLines = static_cast<int>(o.finishedReceipt.size());
        return o;
    }
    case 0x6E:
        return answer(formatCents(cash_) + "," + std::to_string(receiptNumber_) + "," + std::to_string(fiscalNumber_));
    case 0x70:
        return operatorInfo(data);
    case 0x71:
        return answer(std::to_string(receiptNumber_));
    // Fiscal memory, fiscalisation and the reports over periods: accepted, nothing to keep.
    case 0x32:
    case 0x42:
    case 0x47:
    case 0x48:
    case 0x49:
    case 0x4F:
    case 0x54:
    case 0x57:
    case 0x58:
    case 0x59:
    case 0x5B:
    case 0x5D:
    case 0x5E:
    case 0x5F: {
        Outcome o;
        // The codes in this group other than these five count as reports, so the device stays busy
        // for the report time before it answers.
        o.report = command != 0x32 && command != 0x48 && command != 0x57 && command != 0x59 && command != 0x5B;
        return o;
    }
    default:
        return failure(kInvalidCommand);
    }
}

Outcome FiscalPrinter::openNonFiscal()
{
    Outcome o;
    if (receipt_ != ReceiptState::None)
        return kNotAllowedError;
    if (!checkPaper(o))
        return o;
    receipt_ = ReceiptState::NonFiscal;
    // One counter runs through fiscal and non-fiscal receipts, reports and service cash slips;
    // fiscalNumber_ moves only when a fiscal receipt opens.
    ++receiptNumber_;
    paper_.clear();
    printHeader();
    print("NON-FISCAL RECEIPT");
    o.data = std::to_string(receiptNumber_);
    // paper_ was cleared just above, so its size is exactly what this command printed.
    o.printedLines = static_cast<int>(paper_.size());
    return o;
}

Outcome FiscalPrinter::closeNonFiscal()
{
    if (receipt_ != ReceiptState::NonFiscal)
        return kNotAllowedError;
    Outcome o;
    print("NON-FISCAL RECEIPT");
    receipt_ = ReceiptState::None;
    o.data = std::to_string(receiptNumber_);
    o.finishedReceipt = paper_;
    // Kept after the close for the copy command 0x6D, since paper_ is cleared by the next receipt.
    lastReceipt_ = paper_;
    o.printedLines = 1;
    return o;
}

Outcome FiscalPrinter::printText(ReceiptState needed, const std::string& text)
{
    Outcome o;
    // The caller names the kind of receipt it needs, so text for a fiscal receipt is refused in a
    // non-fiscal one, and the other way round.
    if (receipt_ != needed)
        return kNotAllowedError;
    if (!checkPaper(o))
        return o;
    print(text);
    o.printedLines = 1;
    return o;
}

Outcome FiscalPrinter::setup(const std::string& data)
{
    if (data.empty())
        return kSyntaxError;
    if (receipt_ != ReceiptState::None)
        return kNotAllowedError;
    if (data[0] >= '0' && data[0] < '0' + kHeaderLines) {
        header_[data[0] - '0'] = data.substr(1, kLineWidth);
        return {};
    }
    if (data[0] == 'P' && data.size() == 5) {
        printOptions_ = data;
        return {};
    }
    if (data == "H0" || data == "H1") {
        forwardHeader_ = data;
        return {};
    }
    return kSyntaxError;
}

// Expects operator, password, till and an optional "I" for an invoice. A malformed request is a
// syntax error, while a wrong password or a receipt already open is reported as not allowed.
Outcome FiscalPrinter::openFiscal(const std::string& data)
{
    const auto f = fields(data);
    long op = 0, till = 0;
    if (f.size() < 3 || f.size() > 4 || !parseInt(f[0], op) || !parseInt(f[2], till) || (f.size() == 4 && f[3] != "I"))
        return kSyntaxError;
    // Has to come before the password check, which uses the number as an index.
    if (op < 1 || op > kOperators)
        return kSyntaxError;
    if (receipt_ != ReceiptState::None || operators_[op - 1].password != f[1])
        return kNotAllowedError;
    Outcome o;
    if (!checkPaper(o))
        return o;
    receipt_ = ReceiptState::Fiscal;
    operator_ = static_cast<int>(op);
    invoice_ = f.size() == 4;
    ++receiptNumber_;
    ++fiscalNumber_;
    // Clears the sums of the previous receipt. They are left standing after a close, so the state
    // text and command 0x4C still show them until this point.
    total_ = paid_ = 0;
    articles_ = 0;
    receiptGroups_ = {};
    paper_.clear();
    printHeader();
    print(operators_[op - 1].name + "  till " + std::to_string(till) + (invoice_ ? "  INVOICE" : ""));
    o.data = std::to_string(receiptNumber_) + "," + std::to_string(fiscalNumber_);
    o.printedLines = static_cast<int>(paper_.size());
    return o;
}

Outcome FiscalPrinter::sale(const std::string& data, bool display)
{
    // name TAB group price [* quantity] [, percent]
    const size_t tab = data.find('\t');
    // The group letter must follow the tab; a tab at the very end leaves none to read.
    if (tab == std::string::npos || tab + 2 > data.size())
        return kSyntaxError;
    const std::string name = data.substr(0, tab);
    const int group = groupIndex(data[tab + 1]);
    std::string rest = data.substr(tab + 2);
    std::string percentText, quantityText = "1";
    // The percent is cut off first, then the quantity, because they stand in that order from the
    // end: "10.00*2.5,-5.00" splits into price 10.00, quantity 2.5 and percent -5.00. A missing
    // quantity means 1.
    if (const size_t comma = rest.find(','); comma != std::string::npos) {
        percentText = rest.substr(comma + 1);
        rest.resize(comma);
    }
    if (const size_t star = rest.find('*'); star != std::string::npos) {
        quantityText = rest.substr(star + 1);
        rest.resize(star);
    }
    int64_t price = 0, quantity = 0, percent = 0;
    if (group < 0 || !parseFixed(rest, 2, price) || !parseFixed(quantityText, 3, quantity) || quantity <= 0
        || (!percentText.empty() && !parseFixed(percentText, 2, percent)))
        return kSyntaxError;
    // Once a payment has been booked, the receipt takes no more sales, otherwise the remainder
    // already reported to the client would be wrong.
    if (receipt_ != ReceiptState::Fiscal || paid_ != 0)
        return kNotAllowedError;
    Outcome o;
    if (!checkPaper(o))
        return o;
    // Price is in hundredths, quantity in thousandths and percent in hundredths of a percent. For
    // 10.00, 2.5 and -5.00: 1000 * 2500 / 1000 = 2500, then 2500 * -500 / 10000 = -125, which
    // leaves 2375 or 23.75.
    int64_t amount = scale(price, quantity, 1000);
    amount += scale(amount, percent, 10000);
    // The limit is 999999999.99. It is tested before anything is booked, so a refused sale leaves
    // the receipt as it was.
    if (total_ + amount > 99999999999)
        return failure(kOverflow);
    // The receipt total and the group sum change by the same amount, as they do in subtotal() and
    // voidSale(); total_ therefore stays equal to the sum of the four groups.
    total_ += amount;
    receiptGroups_[group] += amount;
    ++articles_;
    print(name);
    // 1000 is a quantity of one and gets no line. The printed quantity loses its third decimal,
    // 1.234 showing as 1.23, while the amount is computed from the full value.
    if (quantity != 1000)
        print("  " + formatCents(quantity / 10) + " x " + formatCents(price));
    if (percent != 0)
        print("  " + formatCents(percent) + "%");
    print(twoColumns("", formatCents(amount) + " " + std::string(1, static_cast<char>('A' + group))));
    if (display) {
        display_[0] = name.substr(0, 20);
        display_[1] = formatCents(amount);
    }
    o.printedLines = 2;
    return o;
}

// The first flag asks for a printed line and the second for the display; a percent may follow
// after a comma, as in "11,-10.00".
Outcome FiscalPrinter::subtotal(const std::string& data)
{
    if (data.size() < 2 || (data[0] != '0' && data[0] != '1') || (data[1] != '0' && data[1] != '1'))
        return kSyntaxError;
    int64_t percent = 0;
    if (data.size() > 2 && (data[2] != ',' || !parseFixed(data.substr(3), 2, percent)))
        return kSyntaxError;
    if (receipt_ != ReceiptState::Fiscal)
        return kNotAllowedError;
    Outcome o;
    // A discount or surcharge on the whole receipt is booked to the first group, which keeps the
    // groups adding up to the total. With 20.00 and -10.00 percent the change is 2000 * -1000 /
    // 10000 = -200, leaving 18.00.
    if (percent != 0) {
        const int64_t change = scale(total_, percent, 10000);
        total_ += change;
        receiptGroups_[0] += change;
    }
    if (data[0] == '1') {
        if (!checkPaper(o))
            return o;
        print(twoColumns("SUBTOTAL", formatCents(total_)));
        o.printedLines = 1;
    }
    if (data[1] == '1') {
        display_[0] = "SUBTOTAL";
        display_[1] = formatCents(total_);
    }
    o.data = formatCents(total_) + "," + groupSums(receiptGroups_);
    return o;
}

Outcome FiscalPrinter::total(const std::string& data)
{
    // text TAB mode [amount]
    const size_t tab = data.find('\t');
    if (tab == std::string::npos || tab + 1 >= data.size())
        return kSyntaxError;
    const char mode = data[tab + 1];
    // Without an amount after the mode character, the payment covers what is still owed.
    int64_t amount = total_ - paid_;
    if (tab + 2 < data.size() && !parseFixed(data.substr(tab + 2), 2, amount))
        return kSyntaxError;
    if (receipt_ != ReceiptState::Fiscal || articles_ == 0 || amount < 0)
        return kNotAllowedError;
    Outcome o;
    if (!checkPaper(o))
        return o;
    // The total line belongs to the first payment; later part payments do not repeat it.
    if (paid_ == 0)
        print(twoColumns("TOTAL", formatCents(total_)));
    paid_ += amount;
    const std::string text = data.substr(0, tab);
    print(twoColumns(text.empty() ? std::string(1, mode) : text, formatCents(amount)));
    o.printedLines = 2;
    // D announces the sum still owed and R the change. On a total of 18.00 a first 10.00 gives
    // "D8.00" and a second 10.00 gives "R2.00"; an exact payment gives "R0.00".
    o.data = paid_ < total_ ? "D" + formatCents(total_ - paid_) : "R" + formatCents(paid_ - total_);
    return o;
}

Outcome FiscalPrinter::closeFiscal()
{
    if (receipt_ != ReceiptState::Fiscal)
        return kNotAllowedError;
    Outcome o;
    if (!checkPaper(o))
        return o;
    // A receipt closed before it is fully paid has the rest booked as cash. The total line is
    // added only if no payment has printed it already.
    if (paid_ < total_) {
        if (paid_ == 0)
            print(twoColumns("TOTAL", formatCents(total_)));
        print(twoColumns("CASH", formatCents(total_ - paid_)));
        paid_ = total_;
    }
    if (paid_ > total_)
        print(twoColumns("CHANGE", formatCents(paid_ - total_)));
    // The day sums change only here, so an open receipt does not show in the day's figures.
    for (int g = 0; g < 4; ++g)
        dayGroups_[g] += receiptGroups_[g];
    // Adds the total and not what was paid: 20.00 given for 18.00 leaves 18.00 once the change is
    // handed back.
    cash_ += total_;
    operators_[operator_ - 1].receipts++;
    operators_[operator_ - 1].total += total_;
    print("FISCAL RECEIPT " + std::to_string(fiscalNumber_));
    receipt_ = ReceiptState::None;
    o.finishedReceipt = paper_;
    lastReceipt_ = paper_;
    o.printedLines = 3;
    o.data = std::to_string(receiptNumber_) + "," + std::to_string(fiscalNumber_);
    return o;
}

Outcome FiscalPrinter::voidSale(const std::string& data)
{
    // group , name TAB price
    const size_t tab = data.find('\t');
    int64_t price = 0;
    // The length is tested first because the next condition reads the second character.
    if (data.size() < 3 || data[1] != ',' || tab == std::string::npos || !parseFixed(data.substr(tab + 1), 2, price))
        return kSyntaxError;
    int group = groupIndex(data[0]);
    if (group < 0)
        group = 0;
    // A void may not exceed what the group holds on this receipt, and it is refused once payment
    // has begun.
    if (receipt_ != ReceiptState::Fiscal || paid_ != 0 || price > receiptGroups_[group])
        return kNotAllowedError;
    Outcome o;
    if (!checkPaper(o))
        return o;
    total_ -= price;
    receiptGroups_[group] -= price;
    print("VOID " + data.substr(2, tab - 2));
    print(twoColumns("", "-" + formatCents(price)));
    o.printedLines = 2;
    return o;
}

Outcome FiscalPrinter::setDateTime(const std::string& data)
{
    std::tm tm {};
    int d, m, y, hh, mm, ss;
    char tail;
    // The extra character at the end of the pattern catches trailing text: with it sscanf returns
    // 7, so exactly 6 means the whole input matched.
    if (std::sscanf(data.c_str(), "%2d-%2d-%2d %2d:%2d:%2d%c", &d, &m, &y, &hh, &mm, &ss, &tail) != 6 || d < 1
        || d > 31 || m < 1 || m > 12 || hh > 23 || mm > 59 || ss > 59)
        return kSyntaxError;
    tm.tm_mday = d;
    tm.tm_mon = m - 1;
    // tm_year counts from 1900, so a two-digit 24 becomes 124, the year 2024.
    tm.tm_year = y + 100;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    // -1 lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    const std::time_t wanted = std::mktime(&tm);
    // Only the difference is stored and the system clock is not touched; a time one hour ahead
    // gives an offset of 3600 seconds.
    clockOffset_ = std::chrono::seconds(wanted - std::time(nullptr));
    return {};
}

Outcome FiscalPrinter::report(const std::string& data)
{
    if (data.size() != 1 || data[0] < '0' || data[0] > '3')
        return kSyntaxError;
    if (receipt_ != ReceiptState::None)
        return kNotAllowedError;
    Outcome o;
    if (!checkPaper(o))
        return o;
    // Types 0 and 1 close the day, while 2 and 3 print the same figures and leave the day open.
    const bool z = data[0] == '0' || data[0] == '1';
    int64_t sum = 0;
    for (int64_t g : dayGroups_)
        sum += g;
    paper_.clear();
    printHeader();
    print(z ? "Z REPORT" : "X REPORT");
    for (int g = 0; g < 4; ++g)
        print(twoColumns(std::string("GROUP ") + static_cast<char>('A' + g), formatCents(dayGroups_[g])));
    print(twoColumns("TOTAL", formatCents(sum)));
    print(twoColumns("CASH", formatCents(cash_)));
    ++receiptNumber_;
    if (z) {
        ++closures_;
        lastClosureGroups_ = dayGroups_;
        print("CLOSURE " + std::to_string(closures_));
    }
    // Built before the day sums are cleared below, and after the closure was counted, so a Z
    // report returns its own number with the sums it closed.
    o.data = std::to_string(closures_) + "," + formatCents(sum) + "," + groupSums(dayGroups_);
    if (z)
        dayGroups_ = {};
    o.report = true;
    o.finishedReceipt = paper_;
    lastReceipt_ = paper_;
    return o;
}

Outcome FiscalPrinter::serviceCash(const std::string& data)
{
    int64_t amount = 0;
    if (!parseFixed(data, 2, amount))
        return kSyntaxError;
    // A withdrawal larger than the drawer's content is refused, so service cash cannot make it
    // negative.
    if (receipt_ != ReceiptState::None || cash_ + amount < 0)
        return kNotAllowedError;
    Outcome o;
    // An amount of zero is a query: nothing is printed or numbered, and the answer still carries
    // the three sums.
    if (amount != 0) {
        if (!checkPaper(o))
            return o;
        paper_.clear();
        printHeader();
        print(twoColumns(amount > 0 ? "SERVICE IN" : "SERVICE OUT", formatCents(amount < 0 ? -amount : amount)));
        ++receiptNumber_;
        cash_ += amount;
        (amount > 0 ? serviceIn_ : serviceOut_) += amount > 0 ? amount : -amount;
        o.finishedReceipt = paper_;
        o.printedLines = static_cast<int>(paper_.size());
    }
    // Each sum in hundredths behind a one-letter tag.
    o.data = "P" + std::to_string(cash_) + ",I" + std::to_string(serviceIn_) + ",O" + std::to_string(serviceOut_);
    return o;
}

// Changes the password (0x65) or the name (0x66); both need the operator's current password and no
// open receipt. Exactly three fields are required, so a name that contains a comma is refused.
Outcome FiscalPrinter::setOperator(uint8_t command, const std::string& data)
{
    const auto f = fields(data);
    long op = 0;
    if (f.size() != 3 || !parseInt(f[0], op) || op < 1 || op > kOperators)
        return kSyntaxError;
    Operator& o = operators_[op - 1];
    if (o.password != f[1] || receipt_ != ReceiptState::None)
        return kNotAllowedError;
    if (command == 0x65) {
        if (f[2].empty() || f[2].size() > 8)
            return kSyntaxError;
        o.password = f[2];
    } else {
        o.name = f[2].substr(0, 24);
    }
    return {};
}

Outcome FiscalPrinter::operatorInfo(const std::string& data)
{
    long op = 0;
    if (!parseInt(data, op) || op < 1 || op > kOperators)
        return kSyntaxError;
    const Operator& o = operators_[op - 1];
    // Receipts and turnover come from closeFiscal(), so an open receipt is not counted yet. The
    // three zeros are constant.
    return answer(std::to_string(o.receipts) + "," + formatCents(o.total) + ",0,0,0," + o.name);
}

} // namespace vmo::vsim
