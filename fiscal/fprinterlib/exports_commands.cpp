// One exported function per printer command: each formats its data and sends it through the
// engine. Numbers are formatted without the C locale.
#include "fiscal/fprinterlib/data_builder.h"
#include "fiscal/fprinterlib/engine.h"
#include "fiscal/fprinterlib/export_guard.h"

using namespace vmo::fpr;

namespace {

// For data that needs no formatting. A null text is accepted: the engine sends it as empty data.
int32_t sendText(const Target& t, int32_t code, const char* text)
{
    return libraryEngine().sendCmdAll(t, code, text);
}

// Data that did not fit the builder is refused here, before the engine is involved, so a cut-off
// command never reaches the printer and no result is delivered.
int32_t sendData(const Target& t, int32_t code, const DataBuilder& data)
{
    if (data.overflowed())
        return -1;
    return libraryEngine().sendCmdAll(t, code, data.c_str());
}

// Read anew for each command, so a change made with SetDecimals applies from the next formatted
// price on.
int decimals() { return libraryEngine().decimals(); }

// "%s\t%c%-#.Nlf": the article, its tax group and its price with the decimals setting.
void appendSale(DataBuilder& d, const char* name, unsigned char group, double price)
{
    d.text(name).ch('\t').ch(saleGroup(group)).fixed(price, decimals());
}

int32_t registerSale(const Target& t, int32_t code, const char* name, unsigned char group, double price,
                     double discount)
{
    DataBuilder d;
    appendSale(d, name, group, price);
    // A zero discount leaves out the comma as well. Otherwise it has two decimals whatever the
    // price setting is.
    if (discount != 0)
        d.ch(',').fixed(discount, 2);
    return sendData(t, code, d);
}

// "%c": one byte (a zero byte sends nothing)
int32_t sendByte(const Target& t, int32_t code, uint8_t byte)
{
    DataBuilder d;
    d.ch(byte);
    return sendData(t, code, d);
}

// "%s,%s"
int32_t sendPair(const Target& t, int32_t code, const char* first, const char* second)
{
    DataBuilder d;
    d.text(first).ch(',').text(second);
    return sendData(t, code, d);
}

// "%04d,%04d" and an optional "S"
int32_t sendRange(const Target& t, int32_t code, int32_t from, int32_t to, bool withS)
{
    DataBuilder d;
    // 5 and 12 give "0005,0012". Four digits is a minimum width, so 12345 keeps all five.
    d.integer("%04lld", from).ch(',').integer("%04lld", to);
    if (withS)
        d.ch('S');
    return sendData(t, code, d);
}

// "%-1.1d,%s,%s": an operator, the password and a new value
int32_t sendOperator(const Target& t, int32_t code, int32_t operatorNumber, const char* password, const char* value)
{
    DataBuilder d;
    d.integer("%-1.1lld", operatorNumber).ch(',').text(password).ch(',').text(value);
    return sendData(t, code, d);
}

// Any value other than 0 selects whenTrue, negative ones included.
const char* flagText(int32_t flag, const char* whenTrue, const char* whenFalse) { return flag ? whenTrue : whenFalse; }

} // namespace

// FP_T picks these parameters up by name, so the names here and there must stay the same.
#define FP_PARAMS intptr_t window, FPCallback callback, int32_t userData
#define FP_T Target { window, callback, userData }
// __VA_OPT__ adds the comma only when a command has arguments of its own, which lets FP_EMPTY use
// the same macro.
#define FP_EXPORT(name, ...) FP_API int32_t name(FP_PARAMS __VA_OPT__(, ) __VA_ARGS__) noexcept
#define FP_EMPTY(name, code) \
    FP_EXPORT(name) { return guarded([&] { return sendText(FP_T, code, ""); }); }
#define FP_TEXT(name, code) \
    FP_EXPORT(name, const char* text) { return guarded([&] { return sendText(FP_T, code, text); }); }

extern "C" {

// Some codes serve two functions and differ only in their data: GetLastTaxRates sends 0x32 empty
// where GetTaxRates sends a pair, and GetMulDecCurRF sends 0x53 empty where SetMulDecCurRF sends
// values.
FP_EMPTY(ClearDisplay, 0x21)
FP_TEXT(DisplayTextLL, 0x23)
FP_EMPTY(OpenNonfiscalReceipt, 0x26)
FP_EMPTY(CloseNonfiscalReceipt, 0x27)
FP_TEXT(PrintNonfiscalText, 0x2A)
FP_EMPTY(CutReceipt, 0x2D)
FP_TEXT(DisplayTextUL, 0x2F)
FP_EMPTY(GetLastTaxRates, 0x32)
FP_TEXT(PrintFiscalText, 0x36)
FP_EMPTY(CloseFiscalReceipt, 0x38)
FP_EMPTY(GetDateTime, 0x3E)
FP_EMPTY(DisplayDateTime, 0x3F)
FP_EMPTY(LastFiscalClosure, 0x40)
FP_EMPTY(GetCurrentTaxes, 0x41)
FP_EMPTY(GetCurrentSums, 0x43)
FP_EMPTY(GetFreeClosures, 0x44)
FP_EMPTY(PrintDiagnosticInfo, 0x47)
FP_EMPTY(GetMulDecCurRF, 0x53)
FP_TEXT(PrintRepFreeText, 0x54)
FP_TEXT(SetFMNumber, 0x57)
FP_EMPTY(OperatorsReport, 0x5D)
FP_EMPTY(GetCurrentTaxRates, 0x61)
FP_EMPTY(GetTaxNumber, 0x63)
FP_TEXT(DisplayFreeText, 0x64)
FP_EMPTY(GetReceiptInfo, 0x67)
FP_EMPTY(OpenDrawer, 0x6A)
FP_EMPTY(DayInfo, 0x6E)
FP_EMPTY(GetLastReceipt, 0x71)

FP_EXPORT(SetHeaderFooter, int32_t line, const char* text)
{
    return guarded([&] {
        DataBuilder d;
        d.ch(static_cast<uint8_t>('0' + line)).text(text);
        return sendData(FP_T, 0x2B, d);
    });
}

FP_EXPORT(SetPrintOptions, int32_t flag1, int32_t flag2, int32_t flag3, int32_t flag4)
{
    return guarded([&] {
        // Flag i lands at position i + 1, after the letter: flags 1, 0, 0, 1 give "P1001".
        char options[] = "P0000";
        const int32_t flags[] = { flag1, flag2, flag3, flag4 };
        for (int i = 0; i < 4; ++i)
            if (flags[i])
                options[i + 1] = '1';
        return sendText(FP_T, 0x2B, options);
    });
}

FP_EXPORT(SetForwardHeader, int32_t flag)
{
    return guarded([&] { return sendText(FP_T, 0x2B, flagText(flag, "H1", "H0")); });
}

FP_EXPORT(AdvancePaper, int32_t lines)
{
    return guarded([&] {
        DataBuilder d;
        d.integer("%lld", lines);
        return sendData(FP_T, 0x2C, d);
    });
}

FP_EXPORT(OpenFiscalReceipt, int32_t operatorNumber, const char* password, int32_t till, int32_t invoice)
{
    return guarded([&] {
        DataBuilder d;
        // Operator 1, password "0000" and till 1 give "00001,0000,00001", followed by ",I" for an
        // invoice. The numbers are formatted as unsigned 32-bit values, so -1 would appear as
        // 4294967295 and not with a minus sign.
        d.unsignedInteger("%05llu", static_cast<uint32_t>(operatorNumber)).ch(',').text(password).ch(',');
        d.unsignedInteger("%05llu", static_cast<uint32_t>(till));
        if (invoice)
            d.text(",I");
        return sendData(FP_T, 0x30, d);
    });
}

FP_EXPORT(RegisterItemExT, const char* name, unsigned char group, double price, double quantity, double discount)
{
    return guarded([&] {
        DataBuilder d;
        appendSale(d, name, group, price);
        // A quantity of 0 or 1 is left out, so the data is then the same as RegisterItem builds.
        // Otherwise it stands between price and discount: 2 pieces at 0.89 add "*2.000" after the
        // price.
        if (quantity != 0 && quantity != 1)
            d.ch('*').fixed(quantity, 3);
        if (discount != 0)
            d.ch(',').fixed(discount, 2);
        return sendData(FP_T, 0x31, d);
    });
}

FP_EXPORT(RegisterItem, const char* name, unsigned char group, double price, double discount)
{
    return guarded([&] { return registerSale(FP_T, 0x31, name, group, price, discount); });
}

FP_EXPORT(RegisterAndDisplay, const char* name, unsigned char group, double price, double discount)
{
    // Builds the same data as RegisterItem; only the command code differs.
    return guarded([&] { return registerSale(FP_T, 0x34, name, group, price, discount); });
}

FP_EXPORT(GetTaxRates, const char* from, const char* to)
{
    return guarded([&] { return sendPair(FP_T, 0x32, from, to); });
}

FP_EXPORT(SubTotal, int32_t print, int32_t display, double percent)
{
    return guarded([&] {
        DataBuilder d;
        // Both flags are always present as digits, while the percentage is optional: print 1,
        // display 0 and percent 5 give "10,5.00".
        d.ch(print ? '1' : '0').ch(display ? '1' : '0');
        if (percent != 0)
            d.ch(',').fixed(percent, 2);
        return sendData(FP_T, 0x33, d);
    });
}

FP_EXPORT(Total, const char* text, unsigned char payMode, double amount)
{
    return guarded([&] {
        DataBuilder d;
        // The tab ends the text, and the pay mode stands directly before the amount: "Cash", 'P'
        // and 5.00 give "Cash", a tab and "P5.00". A pay mode of 0 is sent as 'P'.
        d.text(text).ch('\t').ch(payMode != 0 ? payMode : 'P').fixed(amount, 2);
        return sendData(FP_T, 0x35, d);
    });
}

FP_EXPORT(SetDateTime, const char* date, const char* time)
{
    return guarded([&] {
        DataBuilder d;
        d.text(date).ch(' ').text(time);
        return sendData(FP_T, 0x3D, d);
    });
}

FP_EXPORT(FiscalMemoryLookup, int32_t number)
{
    return guarded([&] {
        DataBuilder d;
        // Padded with zeros to at least four digits: 7 is sent as "0007".
        d.integer("%04lld", number);
        return sendData(FP_T, 0x42, d);
    });
}

FP_EXPORT(FiscalClosure, unsigned char option)
{
    // An option of 0 still sends the command, but with empty data.
    return guarded([&] { return sendByte(FP_T, 0x45, option); });
}

FP_EXPORT(ServiceInputOutput, double amount)
{
    return guarded([&] {
        DataBuilder d;
        // Follows the SetDecimals setting, like the article prices.
        d.fixed(amount, decimals());
        return sendData(FP_T, 0x46, d);
    });
}

FP_EXPORT(Fiscalise, const char* first, const char* second)
{
    return guarded([&] { return sendPair(FP_T, 0x48, first, second); });
}

FP_EXPORT(PrintFiscalMemoryByNum, int32_t from, int32_t to, int32_t flag)
{
    return guarded([&] { return sendRange(FP_T, 0x49, from, to, flag != 0); });
}

FP_EXPORT(GetStatus, int32_t flag)
{
    // Both cases send a letter, so this command never goes out with empty data.
    return guarded([&] { return sendText(FP_T, 0x4A, flagText(flag, "X", "W")); });
}

FP_EXPORT(GetFiscalClosureStatus, int32_t flag)
{
    return guarded([&] { return sendText(FP_T, 0x4C, flagText(flag, "T", "")); });
}

FP_EXPORT(PrintReportByDate, const char* from, const char* to)
{
    return guarded([&] { return sendPair(FP_T, 0x4F, from, to); });
}

FP_EXPORT(SetMulDecCurRF, int32_t multiplier, int32_t decimalCount, const char* currency, int32_t groups)
{
    return guarded([&] {
        DataBuilder d;
        // A space always follows the currency before the comma: 1, 2, "EUR" and 3 give "1,2,EUR
        // ,3".
        d.integer("%lld", multiplier).ch(',').integer("%lld", decimalCount).ch(',').text(currency).text(" ,");
        d.integer("%lld", groups);
        return sendData(FP_T, 0x53, d);
    });
}

FP_EXPORT(ProgramTestArea, int32_t flag)
{
    // A false flag sends a single space here, not empty data as in GetFiscalClosureStatus.
    return guarded([&] { return sendText(FP_T, 0x59, flagText(flag, "T", " ")); });
}

FP_EXPORT(GetDiagnosticInfo, int32_t flag)
{
    return guarded([&] { return sendText(FP_T, 0x5A, flagText(flag, "1", "0")); });
}

FP_EXPORT(SetCountrySerial, int32_t country, const char* serial)
{
    return guarded([&] {
        DataBuilder d;
        d.integer("%lld", country).ch(',').text(serial);
        return sendData(FP_T, 0x5B, d);
    });
}

FP_EXPORT(PrintFiscalMemoryByDate, const char* from, const char* to, int32_t flag)
{
    return guarded([&] {
        DataBuilder d;
        // Each date is right-aligned in a field of six characters, whereas PrintReportByDate
        // passes its dates on as given.
        d.rightAligned(from, 6).ch(',').rightAligned(to, 6);
        if (flag)
            d.ch('S');
        return sendData(FP_T, 0x5E, d);
    });
}

FP_EXPORT(PrintReportByNum, int32_t from, int32_t to)
{
    // Same number format as PrintFiscalMemoryByNum, but never with the trailing "S".
    return guarded([&] { return sendRange(FP_T, 0x5F, from, to, false); });
}

FP_EXPORT(SetTaxRates, int32_t rate1, int32_t rate2, int32_t rate3, int32_t rate4)
{
    return guarded([&] {
        DataBuilder d;
        // Each rate has at least two digits: 9, 20, 0 and 0 give "09,20,00,00".
        d.integer("%02lld", rate1).ch(',').integer("%02lld", rate2).ch(',').integer("%02lld", rate3).ch(',');
        d.integer("%02lld", rate4);
        return sendData(FP_T, 0x60, d);
    });
}

FP_EXPORT(SetOperatorPassword, int32_t operatorNumber, const char* oldPassword, const char* newPassword)
{
    // Only the last field and the command code differ from SetOperatorName: here the old password
    // is followed by the new one.
    return guarded([&] { return sendOperator(FP_T, 0x65, operatorNumber, oldPassword, newPassword); });
}

FP_EXPORT(SetOperatorName, int32_t operatorNumber, const char* password, const char* name)
{
    return guarded([&] { return sendOperator(FP_T, 0x66, operatorNumber, password, name); });
}

FP_EXPORT(VoidSell, const char* name, unsigned char group, double price)
{
    return guarded([&] {
        DataBuilder d;
        // The order differs from a sale: the group comes first, followed by a comma, the name, a
        // tab and the price. The group does not pass through saleGroup; a space or 0 is replaced
        // by 0xC0 here, and any other byte is sent unchanged.
        d.ch(group == ' ' || group == 0 ? 0xC0 : group).ch(',').text(name).ch('\t').fixed(price, decimals());
        return sendData(FP_T, 0x69, d);
    });
}

FP_EXPORT(MakeReceiptCopy, unsigned char copies)
{
    // The byte is sent as it is and not turned into a digit: '1' sends the character 1, while the
    // number 1 sends the byte 0x01.
    return guarded([&] { return sendByte(FP_T, 0x6D, copies); });
}

FP_EXPORT(GetOperatorInfo, unsigned char operatorNumber)
{
    // Takes a raw byte as MakeReceiptCopy does, so the operator is not formatted as a decimal
    // number.
    return guarded([&] { return sendByte(FP_T, 0x70, operatorNumber); });
}

} // extern "C"
