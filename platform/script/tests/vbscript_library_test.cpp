// The VBScript library against the language's behaviour: one table per group, snippet ->
// value ("Kind:text") or "error N: message". A snippet with a line break is a script that
// sets R; otherwise it is an expression. The routines defined as following
// the user's locale run with fixed settings here.
#include "platform/script/tests/helpers.h"

#include "platform/base/clock.h"
#include "platform/base/prompter.h"
#include "platform/script/host.h"
#include "platform/script/vbscript/dictionary.h"
#include "platform/script/vbscript/library_support.h"

#include <QLocale>

using namespace vmo;
using namespace vmo::script;
using namespace vmo::script::testing;

namespace vbscript_library_tests {

// Both texts are UTF-8. The expected one includes the kind of the value, so a result of 5 as a
// Double does not pass for an Integer.
struct Case {
    const char* code;
    const char* expected;
};

// Turns either result, value or error, into one text, so that a table row can expect an error in
// the same way as a value.
QString outcomeOf(const QString& code)
{
    // The line break decides: CInt(2.5) is evaluated as an expression, while a snippet of several
    // lines is put after a Dim of the four names that snippets share. A script of a single line
    // needs a line break added, or it would be taken for an expression.
    const Outcome o = code.contains(u'\n') ? runVb(QStringLiteral("Dim R, S, A, D\n%1\n").arg(code)) : evalVb(code);
    return o.ok ? showVb(o.value) : QStringLiteral("error %1: %2").arg(o.number).arg(o.error);
}

// The locale settings are shared state outside the fixture, so they are set again before each test
// and not just once. Expected texts such as 31.01.2024 and 1,234.50 depend on that.
class VbLibrary : public ::testing::Test {
protected:
    void SetUp() override { vbscript::detail::setLocaleSettings(FormatSettings::invariant()); }
    // A row that differs is reported with its group and its snippet, and the remaining rows still
    // run.
    static void check(const char* group, std::initializer_list<Case> cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(outcomeOf(QString::fromUtf8(c.code)), QString::fromUtf8(c.expected)) << group << ": " << c.code;
    }
};

// Null passes through the functions tested with it, while positions below 1 raise error 5.
// Positions past the end are no error: Mid("abc", 5) is empty and InStr(5, "abc", "") is 0.
TEST_F(VbLibrary, Strings)
{
    // Several results are joined in one row, so read them from left to right. The InStr row gives
    // 4, 4, 1, 2, 0 and 0, hence "441200": a match is counted from the start of the string even
    // when the search begins at 3, and an empty needle is found at the starting position. Replace
    // with start 3 also drops what lies before it: "abcabc" becomes "cabc" and then "cac". Hex(-1)
    // is FFFF because a small literal is a 16-bit Integer.
    check("strings", {
        { "Len(\"héllo\") & Len(123) & IsNull(Len(Null))", "String:53True" },
        { "Left(\"abc\", 2) & \"|\" & Left(\"abc\", 10) & \"|\" & Right(\"abc\", 2) & \"|\" & Right(\"abc\", 0)", "String:ab|abc|bc|" },
        { "Mid(\"abcdef\", 2, 3) & \"|\" & Mid(\"abc\", 5) & \"|\" & Mid(\"abc\", 2) & \"|\" & Mid(\"abc\", 3, 100)", "String:bcd||bc|c" },
        { "Mid(\"abc\", 0)", "error 5: Invalid procedure call or argument: 'Mid'" },
        { "IsNull(Mid(Null, 1)) And IsNull(Left(Null, 1)) And IsNull(UCase(Null)) And IsNull(Trim(Null))", "Boolean:True" },
        { "InStr(\"hello\", \"lo\") & InStr(3, \"abcabc\", \"a\") & InStr(\"abc\", \"\") & InStr(1, \"ABC\", \"b\", 1) & InStr(\"abc\", \"x\") & InStr(5, \"abc\", \"\")",
          "String:441200" },
        { "InStr(0, \"abc\", \"a\")", "error 5: Invalid procedure call or argument: 'InStr'" },
        { "InStrRev(\"abcabc\", \"bc\") & InStrRev(\"abcabc\", \"bc\", 4) & InStrRev(\"abc\", \"x\") & InStrRev(\"ABC\", \"a\", -1, 1)", "String:5201" },
        { "Replace(\"aXbxc\", \"x\", \"-\") & \"|\" & Replace(\"aXbxc\", \"x\", \"-\", 1, -1, 1) & \"|\" & Replace(\"abcabc\", \"b\", \"\", 3) & \"|\" & Replace(\"aaaa\", \"a\", \"b\", 1, 2)",
          "String:aXb-c|a-b-c|cac|bbaa" },
        { "Join(Split(\"a,b,,c\", \",\"), \"|\") & \"/\" & UBound(Split(\"\")) & \"/\" & Join(Split(\"a b c d\", \" \", 2), \"|\") & \"/\" & Join(Split(\"aXbxc\", \"x\", -1, 1), \"|\")",
          "String:a|b||c/-1/a|b c d/a|b|c" },
        { "Join(Split(\"one two\")) & \"|\" & Join(Array(1, \"x\", Null), \"-\") & \"|\" & Join(Split(\"abc\", \"\"), \",\")", "String:one two|1-x-|abc" },
        { "Join(Filter(Array(\"ab\", \"cd\", \"xB\"), \"b\"), \"|\") & \"/\" & Join(Filter(Array(\"ab\", \"cd\", \"xB\"), \"b\", False, 1), \"|\")", "String:ab/cd" },
        { "UCase(\"abcäé\") & LCase(\"ÄB\")", "String:ABCÄÉäb" },
        { "\"[\" & Trim(\"  a b  \") & \"][\" & LTrim(\"  x \") & \"][\" & RTrim(\" y  \") & \"]\" & Len(Trim(vbTab & \"x \"))", "String:[a b][x ][ y]2" },
        { "Space(3) & \"|\" & String(3, \"xyz\") & String(2, 65) & \"|\" & StrReverse(\"abc\")", "String:   |xxxAA|cba" },
        { "StrComp(\"a\", \"B\") & StrComp(\"a\", \"B\", vbTextCompare) & StrComp(\"b\", \"b\") & IsNull(StrComp(Null, \"b\"))", "String:1-10True" },
        { "Asc(\"A\") & \"|\" & Asc(\"я\") & \"|\" & AscW(\"я\") & \"|\" & Chr(65) & Chr(255) & ChrW(1103)", "String:65|255|1103|Aяя" },
        { "Asc(\"\")", "error 5: Invalid procedure call or argument: 'Asc'" },
        { "Hex(255) & \"|\" & Hex(-1) & \"|\" & Oct(8) & \"|\" & IsNull(Hex(Null))", "String:FF|FFFF|10|True" },
        { "vbCrLf = Chr(13) & Chr(10) And vbTab = Chr(9) And Len(vbNullChar) = 1", "Boolean:True" },
    });
}

// Range errors are tried one step beyond the limit, with -32769 for CInt and 256 for CByte. Text
// that is not a number or a date gives a type mismatch, error 13, instead.
TEST_F(VbLibrary, Conversions)
{
    // Halves go to the even neighbour: CInt(2.5) is 2 and CInt(3.5) is 4. Round does the same on
    // the decimal digits as written, so 2.675 gives 2.68 and 1.2345 gives 1.234, although neither
    // number is exact in binary. Int rounds down and Fix towards zero, hence -3 and -2 for -2.5.
    // True counts as -1, which makes the CDbl sum 0.5. CStr leaves out a midnight time, and leaves
    // out the date when only a time was given. VarType(Array(1)) is 8204, which is 8192 for an
    // array plus 12 for Variant.
    check("conversions", {
        { "CInt(2.5) & CInt(3.5) & CInt(\"12\") & CLng(\"&HFF\") & CLng(-2.5)", "String:2412255-2" },
        { "CInt(-32769)", "error 6: Overflow: 'CInt'" },
        { "CByte(255) & \"|\" & TypeName(CByte(1))", "String:255|Byte" },
        { "CByte(256)", "error 6: Overflow: 'CByte'" },
        { "CDbl(\"1.5\") + CDbl(True)", "Double:0.5" },
        { "CCur(1.23456) & \"|\" & TypeName(CCur(1)) & \"|\" & CCur(\"2.5\") * 2", "String:1.2346|Currency|5" },
        { "CStr(1/4) & CStr(True) & CStr(#2024-01-31#) & \"|\" & CStr(#2024-01-31 14:05#) & \"|\" & CStr(#14:05:09#)",
          "String:0.25True31.01.2024|31.01.2024 14:05:00|14:05:09" },
        { "CBool(\"true\") & CBool(0) & CBool(-3)", "String:TrueFalseTrue" },
        { "CBool(\"abc\")", "error 13: Type mismatch" },
        { "CDate(\"2024-01-31 10:30\") = #1/31/2024 10:30#", "Boolean:True" },
        { "CDate(\"31.01.2024\") = CDate(\"Jan 31, 2024\")", "Boolean:True" },
        { "CDate(\"abc\")", "error 13: Type mismatch: 'CDate'" },
        { "Int(-2.5) & \"|\" & Fix(-2.5) & \"|\" & Int(2.7) & \"|\" & TypeName(Int(2.7)) & \"|\" & IsNull(Int(Null))", "String:-3|-2|2|Double|True" },
        { "Round(2.5)", "Double:2" },
        { "Round(3.5) & \"|\" & Round(-2.5) & \"|\" & Round(2.675, 2) & \"|\" & Round(1.2345, 3) & \"|\" & Round(7)", "String:4|-2|2.68|1.234|7" },
        { "IsNumeric(\"12.5\") & IsNumeric(\"abc\") & IsNumeric(Empty) & IsNumeric(Null) & IsNumeric(\" &HFF \") & IsNumeric(\"1e3\") & IsNumeric(#1/1/2024#)",
          "String:TrueFalseTrueFalseTrueTrueFalse" },
        { "IsDate(\"31.01.2024\") & IsDate(\"2024-02-30\") & IsDate(\"1/31/2024\") & IsDate(\"10:30 PM\") & IsDate(42)", "String:TrueFalseTrueTrueFalse" },
        { "IsEmpty(Empty) & IsEmpty(\"\") & IsNull(Null) & IsObject(Nothing) & IsObject(1) & IsArray(Array()) & IsArray(\"a\")",
          "String:TrueFalseTrueTrueFalseTrueFalse" },
        { "TypeName(1) & TypeName(1.5) & TypeName(\"x\") & TypeName(Empty) & TypeName(Null) & TypeName(Nothing) & TypeName(Array()) & TypeName(True) & TypeName(Now) & TypeName(CCur(1)) & TypeName(Err)",
          "String:IntegerDoubleStringEmptyNullNothingVariant()BooleanDateCurrencyErrObject" },
        { "VarType(1) & \",\" & VarType(\"x\") & \",\" & VarType(Array(1)) & \",\" & VarType(Null) & \",\" & VarType(Err) & \",\" & VarType(Nothing) & \",\" & (VarType(#1/1/2024#) = vbDate)",
          "String:2,8,8204,1,3,9,True" },
    });
}

// Covers date arithmetic at the ends of months and years, where carrying and clipping differ:
// DateAdd clips to the last day of the month, DateSerial carries the excess over.
TEST_F(VbLibrary, Dates)
{
    // Now, Date, Time and Timer read this fixed moment, so their results can be written down.
    // Timer counts seconds since midnight: 10 * 3600 + 30 = 36030. The clock is declared before
    // its scope, so the scope ends first and is not left with a dead clock.
    FakeClock clock(QDateTime(QDate(2024, 1, 15), QTime(10, 0, 30)));
    ClockScope scope(clock);
    // One month after 31 January 2024 is 29 February, whereas DateSerial takes day 0 of March as
    // that same day and day -30 of January as 1 December. DateDiff counts the boundaries crossed,
    // not the time passed: 23:59 to 00:01 is one hour, and 31 December to 1 January is one year.
    // The interval "w" counts whole weeks instead, so 13 days give 1. TimeSerial(25, 0, 0) runs
    // over into the day after the zero date, 30.12.1899. Adding 9000 years passes the last year
    // allowed, 9999, and raises error 5.
    check("dates", {
        { "DateAdd(\"m\", 1, DateSerial(2024, 1, 31)) = #2/29/2024#", "Boolean:True" },
        { "CStr(DateAdd(\"yyyy\", 1, #2/29/2024#)) & \"|\" & CStr(DateAdd(\"d\", -1, #3/1/2024#)) & \"|\" & CStr(DateAdd(\"h\", 25, #1/1/2024#)) & \"|\" & CStr(DateAdd(\"q\", 1, #11/30/2024#)) & \"|\" & CStr(DateAdd(\"ww\", 2, #1/1/2024#)) & \"|\" & CStr(DateAdd(\"n\", -1, #1/1/2024#))",
          "String:28.02.2025|29.02.2024|02.01.2024 01:00:00|28.02.2025|15.01.2024|31.12.2023 23:59:00" },
        { "DateAdd(\"x\", 1, Now)", "error 5: Invalid procedure call or argument: 'DateAdd'" },
        { "DateAdd(\"yyyy\", 9000, #1/1/2024#)", "error 5: Invalid procedure call or argument: 'DateAdd'" },
        { "(DateSerial(2024, 13, 1) = #1/1/2025#) & (DateSerial(2024, 3, 0) = #2/29/2024#) & Year(DateSerial(24, 1, 1)) & (DateSerial(2024, 1, -30) = #12/1/2023#)",
          "String:TrueTrue2024True" },
        { "CStr(TimeSerial(0, 90, 0)) & \"|\" & CStr(TimeSerial(25, 0, 0))", "String:01:30:00|31.12.1899 01:00:00" },
        { "DateDiff(\"d\", #1/1/2024#, #3/1/2024#) & \"|\" & DateDiff(\"d\", #3/1/2024#, #1/1/2024#) & \"|\" & DateDiff(\"m\", #1/31/2024#, #2/1/2024#) & \"|\" & DateDiff(\"yyyy\", #12/31/2023#, #1/1/2024#) & \"|\" & DateDiff(\"h\", #1/1/2024 23:59#, #1/2/2024 00:01#)",
          "String:60|-60|1|1|1" },
        { "DateDiff(\"ww\", #1/6/2024#, #1/7/2024#) & DateDiff(\"w\", #1/1/2024#, #1/14/2024#) & DateDiff(\"q\", #3/31/2024#, #4/1/2024#) & DateDiff(\"s\", #1/1/2024#, #1/1/2024 00:01#)",
          "String:11160" },
        { "DatePart(\"q\", #5/15/2024#) & DatePart(\"y\", #2/1/2024#) & DatePart(\"w\", #1/1/2024#) & DatePart(\"ww\", #1/1/2024#) & \"|\" & DatePart(\"ww\", #12/31/2024#) & \"|\" & DatePart(\"ww\", #1/1/2021#, vbMonday, vbFirstFourDays)",
          "String:23221|53|53" },
        { "Weekday(#1/7/2024#) & Weekday(#1/7/2024#, vbMonday) & Year(\"2024-03-05 10:30:15\") & Month(\"2024-03-05\") & Day(#3/5/2024#) & Hour(\"10:30:15\") & Minute(#10:30:15#) & Second(#10:30:15#)",
          "String:17202435103015" },
        { "IsNull(Year(Null)) And IsNull(DateAdd(\"d\", 1, Null)) And IsNull(DateDiff(\"d\", Null, Now))", "Boolean:True" },
        { "(DateValue(\"2024-01-31 10:30\") = #1/31/2024#) & \"|\" & CStr(TimeValue(\"2024-01-31 10:30\"))", "String:True|10:30:00" },
        { "FormatDateTime(#1/31/2024 14:05:09#, vbShortDate) & \"|\" & FormatDateTime(#1/31/2024 14:05:09#, vbLongDate) & \"|\" & FormatDateTime(#1/31/2024 14:05:09#, vbLongTime) & \"|\" & FormatDateTime(#1/31/2024 14:05:09#, vbShortTime) & \"|\" & FormatDateTime(#1/31/2024 14:05:09#)",
          "String:31.01.2024|31 January 2024|14:05:09|14:05|31.01.2024 14:05:09" },
        { "MonthName(2) & \"|\" & MonthName(12, True) & \"|\" & WeekdayName(1) & \"|\" & WeekdayName(1, True, vbMonday)", "String:February|Dec|Sunday|Mon" },
        { "MonthName(13)", "error 5: Invalid procedure call or argument: 'MonthName'" },
        { "Year(Now) & Month(Date) & Day(Date) & Hour(Time) & \"|\" & Timer & \"|\" & (Date = #1/15/2024#)", "String:202411510|36030|True" },
    });
}

// Arguments outside a function's domain give error 5, while a result too large for a Double, as
// with Exp(1000), gives error 6.
TEST_F(VbLibrary, NumbersAndFormats)
{
    // The Format functions round halves away from zero, unlike Round: FormatNumber(-0.5, 0) is -1
    // and 1234.5 without decimals is 1235. Random numbers are checked by repetition, not by value:
    // a negative argument to Rnd followed by the same Randomize must restart the same sequence,
    // and Rnd(0) returns the last number again. That snippet also assigns x, which is not among
    // the declared names, so it relies on Option Explicit being off.
    check("numbers", {
        { "Abs(-5) & \"|\" & Abs(-2.5) & \"|\" & Sgn(-3) & Sgn(0) & Sgn(7) & \"|\" & IsNull(Abs(Null))", "String:5|2.5|-101|True" },
        { "Sqr(16)", "Double:4" },
        { "Sqr(-1)", "error 5: Invalid procedure call or argument: 'Sqr'" },
        { "Log(0)", "error 5: Invalid procedure call or argument: 'Log'" },
        { "Exp(0) & \"|\" & Round(Atn(1) * 4, 5) & \"|\" & Round(Sin(0) + Cos(0) + Tan(0), 3) & \"|\" & Round(Log(Exp(2)), 10)", "String:1|3.14159|1|2" },
        { "Exp(1000)", "error 6: Overflow: 'Exp'" },
        { "x = Rnd(-1)\nRandomize 10\nA = Rnd\nx = Rnd(-1)\nRandomize 10\nR = (A = Rnd) And A >= 0 And A < 1 And Rnd(0) = Rnd(0)", "Boolean:True" },
        { "FormatNumber(1234.5) & \"|\" & FormatNumber(-0.5, 0) & \"|\" & FormatNumber(0.5, 2, 0) & \"|\" & FormatNumber(-3, 1, , -1) & \"|\" & FormatNumber(1234.5, 0, , , 0)",
          "String:1,234.50|-1|.50|(3.0)|1235" },
        { "FormatPercent(0.256) & \"|\" & FormatPercent(1, 0) & \"|\" & FormatCurrency(5)", "String:25.60%|100%|5.00" },
    });
}

// FormatCurrency puts the sign where the locale does, with its spacing, and writes a
// negative amount in the locale's form unless the parentheses argument says otherwise.
TEST_F(VbLibrary, FormatCurrencyFollowsTheLocale)
{
    struct LocaleCase {
        const char* locale;
        const char* code;
        const char* expected;
    };
    const LocaleCase cases[] = {
        { "ru_RU", "FormatCurrency(1234.5)", "String:1\u00A0234,50\u00A0₽" },
        { "ru_RU", "FormatCurrency(-1234.5)", "String:-1\u00A0234,50\u00A0₽" },
        { "ru_RU", "FormatCurrency(-1234.5, , , True)", "String:(1\u00A0234,50\u00A0₽)" },
        { "ru_RU", "FormatCurrency(1234.5, 0, , , False)", "String:1235\u00A0₽" },
        { "en_US", "FormatCurrency(1234.5)", "String:$1,234.50" },
        { "en_US", "FormatCurrency(-1234.5)", "String:($1,234.50)" },
        { "en_US", "FormatCurrency(-1234.5, , , False)", "String:-$1,234.50" },
        { "en_US", "FormatCurrency(0.5, , False)", "String:$.50" },
        { "en_US", "FormatCurrency(-0.001)", "String:$0.00" },
        { "de_DE", "FormatCurrency(-1234.5)", "String:-1.234,50\u00A0€" },
        { "ja_JP", "FormatCurrency(1234.5)", "String:￥1,235" },
    };
    for (const LocaleCase& c : cases) {
        // Replaces the invariant settings from SetUp for this row; they stay in force until the
        // next call.
        vbscript::detail::setLocaleSettings(FormatSettings::fromLocale(QLocale(QString::fromLatin1(c.locale))));
        EXPECT_EQ(outcomeOf(QString::fromUtf8(c.code)), QString::fromUtf8(c.expected)) << c.locale << ": " << c.code;
    }
    // Tests of other suites in this program read the same settings.
    vbscript::detail::setLocaleSettings(FormatSettings::invariant());
}

// Bounds and missing elements are the main concern: an empty array has the upper bound -1, and a
// dimension that does not exist raises error 9.
TEST_F(VbLibrary, ArraysAndObjects)
{
    // The first dictionary row shows three rules. Keys differ by case unless CompareMode says
    // otherwise, so "A" is not found. Keys and items keep the order in which they were added.
    // Reading a missing key adds it with an Empty value, so D("new") brings the count back from 2
    // to 3. CompareMode is set while the dictionary is still empty, and "key" then collides with
    // "Key". RGB puts red in the lowest byte: 255 + 0 * 256 + 1 * 65536 = 65791.
    check("arrays", {
        { "UBound(Array()) & \"|\" & LBound(Array(1)) & \"|\" & UBound(Array(1, 2, 3))", "String:-1|0|2" },
        { "UBound(5)", "error 13: Type mismatch: 'UBound'" },
        { "Dim m(2, 3)\nR = UBound(m, 2) & UBound(m)\nR = R & UBound(m, 3)", "error 9: Subscript out of range: 'UBound'" },
        { "A = Array(Array(1, 2), 3)\nR = A(0)(1) + A(1)", "Integer:5" },
        { "Set D = CreateObject(\"Scripting.Dictionary\")\nD.Add \"a\", 1 : D.Add 2, \"two\" : D(\"c\") = 3\n"
          "R = D.Count & D.Exists(\"a\") & D.Exists(\"A\") & D(2) & Join(D.Keys, \",\") & Join(D.Items, \",\")\n"
          "D.Remove \"a\" : D.Key(\"c\") = \"C\"\nR = R & \"|\" & Join(D.Keys, \",\") & IsEmpty(D(\"new\")) & D.Count",
          "String:3TrueFalsetwoa,2,c1,two,3|2,CTrue3" },
        { "Set D = CreateObject(\"Scripting.Dictionary\")\nD.CompareMode = vbTextCompare\nD.Add \"Key\", 1\nR = D.Exists(\"KEY\")\nD.Add \"key\", 2",
          "error 457: This key is already associated with an element of this collection" },
        { "Set D = CreateObject(\"scripting.dictionary\")\nD.Remove \"none\"", "error 32811: Element not found" },
        { "Set D = CreateObject(\"Excel.Application\")\nR = 1", "error 429: Automation server can't create object: 'Excel.Application' (Class not registered)" },
        { "RGB(255, 0, 1) & \"|\" & ScriptEngine & ScriptEngineMajorVersion", "String:65791|VBScript5" },
    });
}

// The answers are queued beforehand and the questions recorded, so both directions are checked:
// what the script asked the user, and what it made of the reply.
TEST_F(VbLibrary, DialogsGoThroughThePrompter)
{
    struct DialogCase {
        const char* code;
        // Tested with >= 0, so -1 queues no message answer.
        int answer;        // message result, or -1
        const char* input; // input answer, or null
        bool cancel;       // cancel the input
        // What the script leaves in R. A MsgBox called as a statement returns nothing to it, so
        // those rows set R themselves to show that the script went on.
        const char* expected;
        const char* asked;
        const char* caption;
        // Compared only for message boxes, like the buttons below; the InputBox rows fill both
        // with values that are not looked at.
        MsgDlgType type;
        MsgDlgButtons buttons;
    };
    // The icon constant decides the dialog type: vbQuestion becomes a confirmation, vbExclamation
    // a warning, and no icon the custom type. The button pressed is translated back into the
    // language's own number, so mrNo arrives as 7. A cancelled InputBox returns an empty string,
    // not the default "def".
    const DialogCase cases[] = {
        { "R = MsgBox(\"Save?\", vbYesNoCancel + vbQuestion, \"Orders\")", mrNo, nullptr, false, "Integer:7", "Save?", "Orders",
          MsgDlgType::mtConfirmation, mbYesNoCancel },
        { "R = (MsgBox(\"Done\") = vbOK)", mrOk, nullptr, false, "Boolean:True", "Done", "", MsgDlgType::mtCustom, mbOK },
        { "MsgBox \"Stock low\", vbExclamation + vbOKCancel, \"Stock\" : R = 1", mrCancel, nullptr, false, "Integer:1", "Stock low", "Stock",
          MsgDlgType::mtWarning, mbOKCancel },
        { "MsgBox \"Plain\", , \"Title\" : R = 2", mrOk, nullptr, false, "Integer:2", "Plain", "Title", MsgDlgType::mtCustom, mbOK },
        { "R = InputBox(\"Name:\", \"Cap\", \"def\")", -1, "Bob", false, "String:Bob", "Name:", "Cap", MsgDlgType::mtInformation, 0 },
        { "R = InputBox(\"Name:\", \"Cap\", \"def\")", -1, nullptr, true, "String:", "Name:", "Cap", MsgDlgType::mtInformation, 0 },
    };
    for (const DialogCase& c : cases) {
        // A new prompter for each row starts with no recorded calls and no answers left over,
        // which the count of exactly one call below depends on. It is declared before its scope
        // and so outlives it.
        ScriptedPrompter prompter;
        PrompterScope scope(prompter);
        if (c.answer >= 0)
            prompter.answer(c.answer);
        if (c.input)
            prompter.answerInput(QString::fromUtf8(c.input));
        if (c.cancel)
            prompter.cancelNext(ScriptedPrompter::Kind::Input);
        // These snippets are single lines, so the leading line break is what makes outcomeOf run
        // them as scripts.
        EXPECT_EQ(outcomeOf(QStringLiteral("\n") + QString::fromUtf8(c.code)), QString::fromUtf8(c.expected)) << c.code;
        // Fatal, unlike the other checks, because the next line reads the first call and there may
        // be none.
        ASSERT_EQ(prompter.calls().size(), 1u) << c.code;
        const ScriptedPrompter::Call& call = prompter.calls()[0];
        EXPECT_EQ(call.text, QString::fromUtf8(c.asked)) << c.code;
        EXPECT_EQ(call.caption, QString::fromUtf8(c.caption)) << c.code;
        // An InputBox call has only its text and caption compared.
        if (call.kind == ScriptedPrompter::Kind::Message) {
            EXPECT_EQ(call.type, c.type) << c.code;
            EXPECT_EQ(call.buttons, c.buttons) << c.code;
        }
    }
}

TEST_F(VbLibrary, CreateObjectGoesThroughTheAutomationBridge)
{
    // The bridge hands out an object; a script without Set gets the language's error.
    setOleFactory([](const QString& progId) -> Variant {
        // Stands in for an automation server by returning a new dictionary, an object the script
        // can use without any outside component.
        if (progId == "Shop.Counter")
            return vbscript::newDictionary();
        // An empty Variant for other names means that no object was made.
        return Variant();
    });
    // Assigning through the index goes to the object the factory returned: A("n") = 5 stores the
    // item, and the next line reads it back as an Integer.
    EXPECT_EQ(outcomeOf("Set A = CreateObject(\"Shop.Counter\")\nA(\"n\") = 5\nR = A(\"n\")"), "Integer:5");
    // The factory is shared by the whole program, and other tests expect unknown classes to be
    // refused, so it is taken out again. The check above is not fatal, so this line is reached
    // even when it fails.
    setOleFactory(nullptr);
}

} // namespace
