// The command exports: the data each one formats, the exact frames, the code tables, and the
// same formats under a locale with a decimal comma.
#include "fiscal/fprinterlib/code_tables.h"
#include "fiscal/fprinterlib/tests/engine_fixture.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace vmo::fpr::test {
namespace {

// The three leading arguments that the calls in the table share. A macro can stand for several
// arguments at once; it is undefined after the table, so the short name does not reach the tests
// below.
#define T 0, EngineFixture::record, 0

// One call to an export with the code and data it has to produce. The call is wrapped in a
// function, so nothing is sent while the table is built; checkAllRows runs it once the decimals
// are set.
struct FormatRow {
    const char* call;
    // Given to SetDecimals before send runs: a price of 1.5 comes out as "1.50" with 2 and as
    // "1.500" with 3.
    int decimals;
    std::function<int32_t()> send;
    // Compared twice, with the code in the result and with the command byte of the frame.
    int32_t code;
    std::string data; // Windows-1251, before translation
};

// Builds the expected data row by row; rows for the same export differ in the argument that picks
// a branch. For RegisterItemExT a quantity of 0 or 1 leaves out the "*" part and a discount of 0
// leaves out the comma part, so price 2, quantity 2.5 and discount -10 give "2.00*2.500,-10.00".
// The groups 0xE1 and 0xE3 come out as 0xC1 and 0xC3 there, while VoidSell keeps 0xE1. A blank,
// zero or unknown group becomes 0xC0.
std::vector<FormatRow> formatRows()
{
    // Some literals are split in two because a hex escape swallows every hex digit after it:
    // "\xC1" followed directly by "1.50" would be read as one longer escape. Widths are minimums
    // that count the sign, so -1 in four places is "-001", and the short date "0115" is filled
    // with blanks on the left to six. With 1 decimal, 2.25 is an exact tie in binary and goes to
    // the even digit, "2.2".
    return {
        { "ClearDisplay", 2, [] { return ClearDisplay(T); }, 0x21, "" },
        { "DisplayTextLL", 2, [] { return DisplayTextLL(T, "Hello"); }, 0x23, "Hello" },
        { "OpenNonfiscalReceipt", 2, [] { return OpenNonfiscalReceipt(T); }, 0x26, "" },
        { "CloseNonfiscalReceipt", 2, [] { return CloseNonfiscalReceipt(T); }, 0x27, "" },
        { "PrintNonfiscalText", 2, [] { return PrintNonfiscalText(T, "text"); }, 0x2A, "text" },
        { "PrintNonfiscalText null", 2, [] { return PrintNonfiscalText(T, nullptr); }, 0x2A, "" },
        { "SetHeaderFooter", 2, [] { return SetHeaderFooter(T, 2, "Shop"); }, 0x2B, "2Shop" },
        { "SetPrintOptions", 2, [] { return SetPrintOptions(T, 1, 0, 0, 1); }, 0x2B, "P1001" },
        { "SetPrintOptions none", 2, [] { return SetPrintOptions(T, 0, 0, 0, 0); }, 0x2B, "P0000" },
        { "SetForwardHeader on", 2, [] { return SetForwardHeader(T, 5); }, 0x2B, "H1" },
        { "SetForwardHeader off", 2, [] { return SetForwardHeader(T, 0); }, 0x2B, "H0" },
        { "AdvancePaper", 2, [] { return AdvancePaper(T, 3); }, 0x2C, "3" },
        { "CutReceipt", 2, [] { return CutReceipt(T); }, 0x2D, "" },
        { "DisplayTextUL", 2, [] { return DisplayTextUL(T, "Up"); }, 0x2F, "Up" },
        { "OpenFiscalReceipt invoice", 2, [] { return OpenFiscalReceipt(T, 1, "0000", 1, 1); }, 0x30,
          "00001,0000,00001,I" },
        { "OpenFiscalReceipt", 2, [] { return OpenFiscalReceipt(T, 12, "pw", 3, 0); }, 0x30, "00012,pw,00003" },
        { "OpenFiscalReceipt negative", 2, [] { return OpenFiscalReceipt(T, -1, "", 0, 0); }, 0x30,
          "4294967295,,00000" },
        { "RegisterItemExT quantity 0", 2, [] { return RegisterItemExT(T, "Bread", 0xE1, 1.5, 0, 0); }, 0x31,
          "Bread\t\xC1"
          "1.50" },
        { "RegisterItemExT quantity 1 discount", 2, [] { return RegisterItemExT(T, "Bread", 0xC0, 1.5, 1, 5); },
          0x31, "Bread\t\xC0"
                "1.50,5.00" },
        { "RegisterItemExT quantity", 2, [] { return RegisterItemExT(T, "Tea", 0xE3, 2, 3, 0); }, 0x31,
          "Tea\t\xC3"
          "2.00*3.000" },
        { "RegisterItemExT quantity discount", 2, [] { return RegisterItemExT(T, "Tea", '*', 2, 2.5, -10); },
          0x31, "Tea\t*2.00*2.500,-10.00" },
        { "RegisterItem blank group", 2, [] { return RegisterItem(T, "Milk", ' ', 0.89, 0); }, 0x31,
          "Milk\t\xC0"
          "0.89" },
        { "RegisterItem other group", 2, [] { return RegisterItem(T, "Milk", 'X', 0.89, 10); }, 0x31,
          "Milk\t\xC0"
          "0.89,10.00" },
        { "RegisterItem zero group", 2, [] { return RegisterItem(T, "Milk", 0, 1, 0); }, 0x31,
          "Milk\t\xC0"
          "1.00" },
        { "GetTaxRates", 2, [] { return GetTaxRates(T, "010115", "311215"); }, 0x32, "010115,311215" },
        { "GetLastTaxRates", 2, [] { return GetLastTaxRates(T); }, 0x32, "" },
        { "SubTotal", 2, [] { return SubTotal(T, 1, 0, 0); }, 0x33, "10" },
        { "SubTotal percent", 2, [] { return SubTotal(T, 1, 1, 5); }, 0x33, "11,5.00" },
        { "SubTotal surcharge", 2, [] { return SubTotal(T, 0, 1, -2.5); }, 0x33, "01,-2.50" },
        { "RegisterAndDisplay", 2, [] { return RegisterAndDisplay(T, "Tea", 0xC2, 2, 0); }, 0x34,
          "Tea\t\xC2"
          "2.00" },
        { "Total pay mode 0", 2, [] { return Total(T, "Cash", 0, 12.5); }, 0x35, "Cash\tP12.50" },
        { "Total card", 2, [] { return Total(T, "Card", 'C', 3); }, 0x35, "Card\tC3.00" },
        { "PrintFiscalText", 2, [] { return PrintFiscalText(T, "Thanks"); }, 0x36, "Thanks" },
        { "CloseFiscalReceipt", 2, [] { return CloseFiscalReceipt(T); }, 0x38, "" },
        { "SetDateTime", 2, [] { return SetDateTime(T, "15-03-11", "10:20:30"); }, 0x3D, "15-03-11 10:20:30" },
        { "GetDateTime", 2, [] { return GetDateTime(T); }, 0x3E, "" },
        { "DisplayDateTime", 2, [] { return DisplayDateTime(T); }, 0x3F, "" },
        { "LastFiscalClosure", 2, [] { return LastFiscalClosure(T); }, 0x40, "" },
        { "GetCurrentTaxes", 2, [] { return GetCurrentTaxes(T); }, 0x41, "" },
        { "FiscalMemoryLookup", 2, [] { return FiscalMemoryLookup(T, 7); }, 0x42, "0007" },
        { "FiscalMemoryLookup negative", 2, [] { return FiscalMemoryLookup(T, -1); }, 0x42, "-001" },
        { "GetCurrentSums", 2, [] { return GetCurrentSums(T); }, 0x43, "" },
        { "GetFreeClosures", 2, [] { return GetFreeClosures(T); }, 0x44, "" },
        { "FiscalClosure", 2, [] { return FiscalClosure(T, '0'); }, 0x45, "0" },
        { "FiscalClosure zero byte", 2, [] { return FiscalClosure(T, 0); }, 0x45, "" },
        { "ServiceInputOutput", 2, [] { return ServiceInputOutput(T, -25.5); }, 0x46, "-25.50" },
        { "PrintDiagnosticInfo", 2, [] { return PrintDiagnosticInfo(T); }, 0x47, "" },
        { "Fiscalise", 2, [] { return Fiscalise(T, "123", "456"); }, 0x48, "123,456" },
        { "PrintFiscalMemoryByNum", 2, [] { return PrintFiscalMemoryByNum(T, 1, 20, 0); }, 0x49, "0001,0020" },
        { "PrintFiscalMemoryByNum S", 2, [] { return PrintFiscalMemoryByNum(T, 1, 20, 1); }, 0x49, "0001,0020S" },
        { "GetStatus", 2, [] { return GetStatus(T, 0); }, 0x4A, "W" },
        { "GetStatus X", 2, [] { return GetStatus(T, 1); }, 0x4A, "X" },
        { "GetFiscalClosureStatus", 2, [] { return GetFiscalClosureStatus(T, 1); }, 0x4C, "T" },
        { "GetFiscalClosureStatus empty", 2, [] { return GetFiscalClosureStatus(T, 0); }, 0x4C, "" },
        { "PrintReportByDate", 2, [] { return PrintReportByDate(T, "010115", "311215"); }, 0x4F, "010115,311215" },
        { "SetMulDecCurRF", 2, [] { return SetMulDecCurRF(T, 100, 2, "UAH", 4); }, 0x53, "100,2,UAH ,4" },
        { "GetMulDecCurRF", 2, [] { return GetMulDecCurRF(T); }, 0x53, "" },
        { "PrintRepFreeText", 2, [] { return PrintRepFreeText(T, "free"); }, 0x54, "free" },
        { "SetFMNumber", 2, [] { return SetFMNumber(T, "FM0001"); }, 0x57, "FM0001" },
        { "ProgramTestArea", 2, [] { return ProgramTestArea(T, 1); }, 0x59, "T" },
        { "ProgramTestArea blank", 2, [] { return ProgramTestArea(T, 0); }, 0x59, " " },
        { "GetDiagnosticInfo", 2, [] { return GetDiagnosticInfo(T, 1); }, 0x5A, "1" },
        { "GetDiagnosticInfo 0", 2, [] { return GetDiagnosticInfo(T, 0); }, 0x5A, "0" },
        { "SetCountrySerial", 2, [] { return SetCountrySerial(T, 380, "AB123"); }, 0x5B, "380,AB123" },
        { "OperatorsReport", 2, [] { return OperatorsReport(T); }, 0x5D, "" },
        { "PrintFiscalMemoryByDate", 2, [] { return PrintFiscalMemoryByDate(T, "0115", "311215", 1); }, 0x5E,
          "  0115,311215S" },
        { "PrintFiscalMemoryByDate no S", 2, [] { return PrintFiscalMemoryByDate(T, "010115", "311215", 0); },
          0x5E, "010115,311215" },
        { "PrintReportByNum", 2, [] { return PrintReportByNum(T, 1, 20); }, 0x5F, "0001,0020" },
        { "SetTaxRates", 2, [] { return SetTaxRates(T, 20, 7, 0, 5); }, 0x60, "20,07,00,05" },
        { "GetCurrentTaxRates", 2, [] { return GetCurrentTaxRates(T); }, 0x61, "" },
        { "GetTaxNumber", 2, [] { return GetTaxNumber(T); }, 0x63, "" },
        { "DisplayFreeText", 2, [] { return DisplayFreeText(T, "Hi"); }, 0x64, "Hi" },
        { "SetOperatorPassword", 2, [] { return SetOperatorPassword(T, 1, "0000", "1234"); }, 0x65, "1,0000,1234" },
        { "SetOperatorName", 2, [] { return SetOperatorName(T, 2, "0000", "Anna"); }, 0x66, "2,0000,Anna" },
        { "GetReceiptInfo", 2, [] { return GetReceiptInfo(T); }, 0x67, "" },
        { "VoidSell keeps the group", 2, [] { return VoidSell(T, "Bread", 0xE1, 1.5); }, 0x69, "\xE1,Bread\t1.50" },
        { "VoidSell blank group", 2, [] { return VoidSell(T, "Bread", ' ', 1.5); }, 0x69, "\xC0,Bread\t1.50" },
        { "OpenDrawer", 2, [] { return OpenDrawer(T); }, 0x6A, "" },
        { "MakeReceiptCopy", 2, [] { return MakeReceiptCopy(T, '1'); }, 0x6D, "1" },
        { "DayInfo", 2, [] { return DayInfo(T); }, 0x6E, "" },
        { "GetOperatorInfo", 2, [] { return GetOperatorInfo(T, '1'); }, 0x70, "1" },
        { "GetLastReceipt", 2, [] { return GetLastReceipt(T); }, 0x71, "" },
        // The decimals setting applies to prices and cash amounts, not to discounts or Total.
        { "price with 0 decimals", 0, [] { return RegisterItem(T, "A", 0xC0, 12, 0); }, 0x31,
          "A\t\xC0"
          "12." },
        { "price with 3 decimals", 3, [] { return RegisterItem(T, "A", 0xC0, 1.5, 5); }, 0x31,
          "A\t\xC0"
          "1.500,5.00" },
        { "Total with 3 decimals", 3, [] { return Total(T, "", 0, 7); }, 0x35, "\tP7.00" },
        { "ServiceInputOutput with 0 decimals", 0, [] { return ServiceInputOutput(T, 100); }, 0x46, "100." },
        { "VoidSell with 1 decimal", 1, [] { return VoidSell(T, "A", 0xC0, 2.25); }, 0x69, "\xC0,A\t2.2" },
        // Rounding of the exact binary value.
        { "1.005 rounds down", 2, [] { return RegisterItem(T, "A", 0xC0, 1.005, 0); }, 0x31,
          "A\t\xC0"
          "1.00" },
        { "2.675 rounds down", 2, [] { return RegisterItem(T, "A", 0xC0, 2.675, 0); }, 0x31,
          "A\t\xC0"
          "2.67" },
    };
}

#undef T

// Holds the table check as a method, so that the same rows can run under the C locale and under
// one with a decimal comma.
class Commands : public EngineFixture {
protected:
    // Sends each row and compares the recorded result and the last frame with it. ASSERT is used
    // where going on makes no sense, such as before results[0] is read, and EXPECT elsewhere, so
    // one run can show several mismatches. A failed ASSERT leaves only this function; the locale
    // test that calls it still restores the locale and removes its folder.
    void checkAllRows()
    {
        openPort();
        // The answers carry no data, since the rows describe requests alone.
        answerAll("");
        const auto rows = formatRows();
        for (const FormatRow& row : rows) {
            // Names the row in a failure message; the line number is the same for all of them.
            SCOPED_TRACE(row.call);
            // Set for each row, because the setting outlives a call and the rows ask for 0 to 3
            // decimals.
            ASSERT_EQ(SetDecimals(row.decimals), 0);
            // Emptied first, so that a size of 1 below shows that this call reported exactly once.
            results.clear();
            ASSERT_EQ(row.send(), 0);
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].cmdCode, row.code);
            // The result hands back the data as it was formatted, before translation; the frame is
            // compared with the translated form below.
            EXPECT_EQ(results[0].sent, row.data);
            EXPECT_EQ(results[0].status, 0u);
            // Index 3 is CMD, behind the preamble, LEN and SEQ.
            EXPECT_EQ(lastFrame()[3], row.code);
            // The expected bytes come from translateToPrinter itself, so a wrong table entry would
            // not show here. The CodeTables tests pin the entries down.
            std::string translated(row.data.size(), '\0');
            translateToPrinter(row.data.data(), reinterpret_cast<uint8_t*>(translated.data()), row.data.size());
            EXPECT_EQ(requestData(lastFrame()), translated);
        }
    }
};

TEST_F(Commands, EveryExportFormatsItsData) { checkAllRows(); }

// Generates a locale with a decimal comma into a private folder, so the test needs nothing
// installed system-wide; skipped where the locale sources or localedef are missing.
TEST_F(Commands, FormatsDoNotFollowTheLocale)
{
    // The process id keeps parallel runs from building into the same folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path()
        / ("fprinterlib-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string cmd = "localedef -i ru_RU -f UTF-8 " + (dir / "ru_RU.UTF-8").string() + " >/dev/null 2>&1";
    const bool made = std::system(cmd.c_str()) == 0;
    ::setenv("LOCPATH", dir.c_str(), 1);
    // LOCPATH makes glibc look in the private folder, so it has to be set before this call. When
    // localedef failed, setlocale is not called, and a setlocale that returns null changes
    // nothing; either way the old locale is still in force if set is false.
    const bool set = made && std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
    if (set) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5"); // the locale is really in force
        // The rows still expect a point. A format that followed the locale would turn "1.50" into
        // "1,50" and fail here; on the line that comma would look like the one between two fields.
        checkAllRows();
        // The locale belongs to the whole process, so it must go back before another test formats
        // a number.
        std::setlocale(LC_ALL, "C");
    }
    ::unsetenv("LOCPATH");
    // Cleaning up comes before the skip, because GTEST_SKIP returns from the test.
    std::filesystem::remove_all(dir);
    if (!set)
        GTEST_SKIP() << "no locale with a decimal comma could be made";
}

// Requests that cannot be framed must fail with -1 and leave no trace, neither bytes on the port
// nor a recorded result. Two calls at the exact limit follow, to show that length alone made the
// difference.
TEST_F(Commands, DataTooLongForAFrameIsRefused)
{
    openPort();
    answerAll("");
    const std::string name(81, 'n'); // 81 + tab + group + "1.50" = 87
    EXPECT_EQ(RegisterItem(0, record, 0, name.c_str(), 0xC0, 1.5, 0), -1);
    // With two decimals 1e300 has 301 digits before the point, far beyond the 86 bytes a frame can
    // carry.
    EXPECT_EQ(RegisterItemExT(0, record, 0, "x", 0xC0, 1e300, 1, 0), -1);
    EXPECT_EQ(PrintFiscalText(0, record, 0, std::string(87, 't').c_str()), -1);
    EXPECT_EQ(SetHeaderFooter(0, record, 0, 1, std::string(200, 't').c_str()), -1);
    // A "%c" of a small number would put a framing byte on the line.
    EXPECT_EQ(MakeReceiptCopy(0, record, 0, 1), -1);
    // 5 is kPostamble, and the 1 above is kPreamble. The table passes the character '1' instead,
    // which is 0x31 and can be framed.
    EXPECT_EQ(GetOperatorInfo(0, record, 0, 5), -1);
    // These two checks have to stand before the accepted calls below, which do write and report.
    EXPECT_TRUE(port().written.empty());
    EXPECT_TRUE(results.empty());
    // Skipping one letter leaves 80 + tab + group + "1.50" = 86 bytes, exactly kMaxRequestData.
    EXPECT_EQ(RegisterItem(0, record, 0, name.c_str() + 1, 0xC0, 1.5, 0), 0);
    EXPECT_EQ(PrintFiscalText(0, record, 0, std::string(86, 't').c_str()), 0);
}

// Compares whole frames, which covers LEN, SEQ and the checksum together. The bytes are written
// out and not computed with buildRequestFrame, so an error there cannot hide. SEQ comes from a
// counter that moves on with each request, so the calls have to stay in this order.
TEST_F(Commands, ExactFrames)
{
    openPort();
    answerAll("");
    ASSERT_EQ(GetDateTime(0, record, 0), 0); // counter 1
    // Without data LEN is 0x20 + 4 = 0x24. The sum 0x24 + 0x21 + 0x3E + 0x05 is 0x88, written as
    // 30 30 38 38.
    EXPECT_EQ(lastFrame(), bytes({ 0x01, 0x24, 0x21, 0x3E, 0x05, 0x30, 0x30, 0x38, 0x38, 0x03 }));
    ASSERT_EQ(GetStatus(0, record, 0, 0), 0); // counter 2
    // One data byte, "W", raises LEN to 0x25; the sum is 0xED, whose nibbles 14 and 13 become 3E
    // and 3D.
    EXPECT_EQ(lastFrame(), bytes({ 0x01, 0x25, 0x22, 0x4A, 0x57, 0x05, 0x30, 0x30, 0x3E, 0x3D, 0x03 }));
    ASSERT_EQ(GetDateTime(0, record, 0), 0); // counter 3: the low nibble 10 is written ":"
    EXPECT_EQ(lastFrame(), bytes({ 0x01, 0x24, 0x23, 0x3E, 0x05, 0x30, 0x30, 0x38, 0x3A, 0x03 }));

    // The last argument is the counter to start from. The next request uses counter 1 again, so
    // SEQ is 0x21 and the sum falls by one to 0xEC.
    libraryEngine().reset(opener, clock, Timing {}, 0);
    openPort();
    answerAll("");
    ASSERT_EQ(GetStatus(0, record, 0, 0), 0);
    EXPECT_EQ(lastFrame(), bytes({ 0x01, 0x25, 0x21, 0x4A, 0x57, 0x05, 0x30, 0x30, 0x3E, 0x3C, 0x03 }));

    // Starting from 94 makes the next counter 95, and 0x20 + 95 % 95 is 0x20: the sequence byte
    // wraps to its lowest value.
    libraryEngine().reset(opener, clock, Timing {}, 94);
    openPort();
    answerAll("");
    ASSERT_EQ(GetStatus(0, record, 0, 0), 0); // counter 95
    EXPECT_EQ(lastFrame(), bytes({ 0x01, 0x25, 0x20, 0x4A, 0x57, 0x05, 0x30, 0x30, 0x3E, 0x3B, 0x03 }));

    libraryEngine().reset(opener, clock, Timing {}, 0);
    openPort();
    answerAll("");
    ASSERT_EQ(RegisterItem(0, record, 0, "\xD5\xEB\xE5\xE1", 0xC0, 1.50, 0), 0); // "Хлеб", group А
    // Ten data bytes give LEN 0x2E. The four letters and the group are each 0x40 lower than in the
    // call, so 0xD5 is sent as 0x95, while the tab and the price stay as they are. The sum is
    // 0x0458, the one case here that needs a third nibble.
    EXPECT_EQ(lastFrame(), bytes({ 0x01, 0x2E, 0x21, 0x31, 0x95, 0xAB, 0xA5, 0xA1, 0x09, 0x80, 0x31, 0x2E, 0x35,
                                   0x30, 0x05, 0x30, 0x34, 0x35, 0x38, 0x03 }));
}

// Checks toPrinter in three parts: the letters from 0xC0 up, which move down by a fixed distance,
// the codes with a target of their own, and ASCII.
TEST(CodeTables, SendTable)
{
    for (int c = 0xC0; c <= 0xEF; ++c)
        EXPECT_EQ(toPrinter(static_cast<uint8_t>(c)), c - 0x40) << c;
    // The shift carries on to the end of the range, so 0xFF becomes 0xBF.
    for (int c = 0xF0; c <= 0xFF; ++c)
        EXPECT_EQ(toPrinter(static_cast<uint8_t>(c)), c - 0x40) << c;
    const std::pair<int, int> listed[] = {
        { 0xAA, 0xC0 }, { 0xBA, 0xC1 }, { 0xAF, 0xC2 }, { 0xBF, 0xC3 }, { 0xB2, 0x49 }, { 0xB3, 0x69 },
        { 0xA8, 0x85 }, { 0xB8, 0xA5 },
        // Not in the printer's table: the nearest character instead of an unrelated letter.
        { 0xB9, 'N' }, { 0xAB, '"' }, { 0xBB, '"' }, { 0x96, '-' }, { 0x97, '-' }, { 0xA0, ' ' },
        { 0xA5, 0x83 }, { 0xB4, 0xA3 }, { 0x98, '?' },
    };
    for (auto [from, to] : listed)
        EXPECT_EQ(toPrinter(static_cast<uint8_t>(from)), to) << from;
    // ASCII maps to itself, so the digits, tabs and commas that the exports put into the data
    // reach the printer unchanged.
    for (int c = 0; c < 0x80; ++c)
        EXPECT_EQ(toPrinter(static_cast<uint8_t>(c)), c);
}

// Checks fromPrinter for all 256 codes against a rule worked out in the loop: 0x80 to 0x9F move up
// by 0x40, four codes have their own targets, and the others stay. So 0x95 becomes 0xD5 and 0x41
// stays 0x41.
TEST(CodeTables, ReceiveTable)
{
    for (int c = 0; c < 256; ++c) {
        int expected = c;
        if (c >= 0x80 && c <= 0x9F)
            expected = c + 0x40;
        // These undo the first four entries listed in SendTable. They lie outside the shifted
        // range, so neither step disturbs the other.
        const std::pair<int, int> special[] = { { 0xC0, 0xAA }, { 0xC1, 0xBA }, { 0xC2, 0xAF }, { 0xC3, 0xBF } };
        for (auto [from, to] : special)
            if (c == from)
                expected = to;
        EXPECT_EQ(fromPrinter(static_cast<uint8_t>(c)), expected) << c;
    }
}

} // namespace
} // namespace vmo::fpr::test
