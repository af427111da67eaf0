// The VBScript language: one table per area, snippet -> value ("Kind:text"), error or
// effect. VBScript's own rules are what is checked: variant arithmetic and comparisons,
// Null and Empty, ByRef by default, On Error Resume Next, Set for objects.
#include "platform/script/tests/helpers.h"

#include "platform/rtti/binding.h"
#include "platform/script/frontend.h"
#include "platform/script/vbscript/errors.h"

using namespace vmo;
using namespace vmo::script;
using namespace vmo::script::testing;

namespace vbscript_language_tests {

// One expression and the full text its evaluation must give. The kind is part of that text, so
// "Integer:7" and "Double:7" are different results and a right number of the wrong subtype fails.
struct ExprCase {
    const char* expr;
    const char* expected;
};

// Folds success and failure into one string, so a table can expect either: a value as "Integer:7"
// or a failure as "error 6: Overflow". A case that fails unexpectedly then shows its number and
// message in the test output. Line and column are left out here; the ErrorCase table checks those.
QString outcomeText(const Outcome& o) { return o.ok ? showVb(o.value) : QStringLiteral("error %1: %2").arg(o.number).arg(o.error); }

// Each expression is evaluated by itself through evalVb, with no variables around it, so operands
// are literals, conversions or the results of other operators. Several rows join results with &
// and "|" to check related cases in one string.
TEST(VbLanguage, ExpressionsFollowTheLanguagesTypeRules)
{
    const ExprCase cases[] = {
        { "\"5\" + 3", "Double:8" },
        { "\"5\" & 3", "String:53" },
        { "\"5\" + \"3\"", "String:53" },
        { "1 + 2 * 3", "Integer:7" },
        { "2 ^ 3 ^ 2", "Double:64" },
        { "-2 ^ 2", "Double:-4" },
        { "2 ^ -1", "Double:0.5" },
        { "7 / 2", "Double:3.5" },
        { "7 \\ 2 & \"|\" & -7 \\ 2 & \"|\" & 7.5 \\ 2", "String:3|-3|4" },
        { "-7 Mod 3 & \"|\" & 5.5 Mod 2", "String:-1|0" },
        { "2147483647 + 1", "Double:2147483648" },
        { "True + True", "Integer:-2" },
        { "\"x\" & 1.5 & \"|\" & 1E20 & \"|\" & 0.00001 & \"|\" & True & \"|\" & 1/3", "String:x1.5|1E+20|1E-05|True|0.333333333333333" },
        // Null propagates through arithmetic and comparison; & takes it as nothing.
        { "Null + 1", "Null" },
        { "Null = Null", "Null" },
        { "\"a\" & Null", "String:a" },
        { "Null & Null", "Null" },
        // Empty is 0 to numbers and "" to texts.
        { "Empty + 1", "Integer:1" },
        { "Empty & \"x\"", "String:x" },
        { "(Empty = 0) And (Empty = \"\")", "Boolean:True" },
        // And, Or, Xor, Eqv, Imp: Boolean with Booleans, bitwise with numbers, three-valued with Null.
        { "True And 5", "Integer:5" },
        { "12 Or 3", "Integer:15" },
        { "Not 0", "Integer:-1" },
        { "Not True", "Boolean:False" },
        { "Null And False", "Boolean:False" },
        { "Null Or True", "Boolean:True" },
        { "Null And True", "Null" },
        { "True Eqv False", "Boolean:False" },
        { "False Imp Null", "Boolean:True" },
        { "True Imp Null", "Null" },
        { "5 Eqv 3", "Integer:-7" },
        { "\"abc\" < \"abd\"", "Boolean:True" },
        { "\"ABC\" = \"abc\"", "Boolean:False" },
        { "&HFF & \"|\" & &HFFFF & \"|\" & &HFFFF& & \"|\" & &O17", "String:255|-1|65535|15" },
        { ".5 + 1E3", "Double:1000.5" },
        { "#1/31/2024# + 1 = #2/1/2024#", "Boolean:True" },
        { "Year(#2024-03-05 10:30#) * 100 + Hour(#2024-03-05 10:30#)", "Long:202410" },
        { "Nothing Is Nothing", "Boolean:True" },
        { "1 _\n  + 2", "Integer:3" },
    };
    // EXPECT_EQ goes on after a mismatch, so one run reports all the failing rows, each with its
    // expression.
    for (const ExprCase& c : cases)
        EXPECT_EQ(outcomeText(evalVb(QString::fromLatin1(c.expr))), QString::fromLatin1(c.expected)) << c.expr;
}

// One expression and three views of its value: the text, the type's name and the type's number.
// Checking them together catches a value that prints correctly but has the wrong subtype, such as
// 3 as a Double where an Integer is due.
struct SubtypeCase {
    const char* expr;
    const char* text; // CStr of the value
    const char* typeName;
    // What VarType answers and must agree with typeName: 2 Integer, 3 Long, 4 Single, 5 Double, 6
    // Currency, 11 Boolean, 17 Byte.
    int varType;
};

// Integer, Byte and Single are kept apart from Long and Double: literals, conversions,
// the order of precision of each operator and the promotion of a result that overflows.
TEST(VbLanguage, SubtypesFollowLiteralsConversionsAndPromotion)
{
    // A result takes the narrowest subtype that the operands' rule allows and that can hold it.
    // CByte(200) + CByte(100) = 300 goes to Integer, but CByte(255) * CByte(255) = 65025 is beyond
    // 32767 and goes on to Long. A Single with a Long gives a Double, hence CSng(1.5) + 100000.
    // Bitwise operators keep the width: CByte(5) Eqv CByte(3) complements 6 within 8 bits and
    // gives 249, where plain Integers give -7. CCur keeps Currency when added to a Double but not
    // when multiplied by one.
    const SubtypeCase cases[] = {
        // literals: whole numbers that fit 16 bits are Integers
        { "1", "1", "Integer", 2 },
        { "32767", "32767", "Integer", 2 },
        { "32768", "32768", "Long", 3 },
        { "-32768", "-32768", "Long", 3 }, // the negation of the Long 32768
        { "2147483648", "2147483648", "Double", 5 },
        { "&HFFFF", "-1", "Integer", 2 },
        { "&H10000", "65536", "Long", 3 },
        { "&HFFFF&", "65535", "Long", 3 },
        { "1.5", "1.5", "Double", 5 },
        // conversions
        { "CInt(2.5)", "2", "Integer", 2 },
        { "CLng(7)", "7", "Long", 3 },
        { "CByte(7)", "7", "Byte", 17 },
        { "CSng(3.14159265358979)", "3.141593", "Single", 4 },
        { "CSng(123456789)", "1.234568E+08", "Single", 4 },
        { "CDbl(CSng(0.1))", "0.100000001490116", "Double", 5 },
        { "CCur(CSng(0.1))", "0.1", "Currency", 6 },
        // + - *: the more precise operand decides; an overflow promotes
        { "32767 + 1", "32768", "Long", 3 },
        { "CInt(-32768) - 1", "-32769", "Long", 3 },
        { "CInt(200) * CInt(200)", "40000", "Long", 3 },
        { "CByte(200) + CByte(100)", "300", "Integer", 2 },
        { "CByte(255) * CByte(255)", "65025", "Long", 3 },
        { "CByte(1) - CByte(2)", "-1", "Integer", 2 },
        { "CByte(1) + 1", "2", "Integer", 2 },
        { "2147483647 + 1", "2147483648", "Double", 5 },
        { "CSng(1.5) + 1", "2.5", "Single", 4 },
        { "CSng(1.5) + 1.5", "3", "Double", 5 },
        { "CSng(1.5) + 100000", "100001.5", "Double", 5 },
        { "CSng(1.5) * CLng(2)", "3", "Double", 5 },
        { "CSng(2 ^ 127) * 2", "3.40282366920938E+38", "Double", 5 },
        { "CCur(1.5) + 0.25", "1.75", "Currency", 6 },
        { "CCur(1.5) * 0.25", "0.375", "Double", 5 },
        { "CCur(1.5) * CSng(2)", "3", "Currency", 6 },
        { "True + True", "-2", "Integer", 2 },
        { "Empty + Empty", "0", "Integer", 2 },
        { "Empty + CByte(5)", "5", "Byte", 17 },
        { "\"5\" + 3", "8", "Double", 5 },
        { "-CByte(5)", "-5", "Integer", 2 },
        { "-CInt(-32768)", "32768", "Long", 3 },
        { "-CSng(1.5)", "-1.5", "Single", 4 },
        // / gives a Double, a Single only from Singles, Integers and Bytes; ^ a Double
        { "7 / 2", "3.5", "Double", 5 },
        { "CSng(1) / 3", "0.3333333", "Single", 4 },
        { "CSng(1) / CLng(3)", "0.333333333333333", "Double", 5 },
        { "2 ^ 2", "4", "Double", 5 },
        // \ and Mod round to whole numbers of the wider operand (anything beyond Integer is a Long)
        { "7 \\ 2", "3", "Integer", 2 },
        { "7 Mod 2", "1", "Integer", 2 },
        { "7.5 \\ 2", "4", "Long", 3 },
        { "100000 \\ 3", "33333", "Long", 3 },
        { "CByte(7) \\ CByte(2)", "3", "Byte", 17 },
        { "CInt(-32768) \\ -1", "32768", "Long", 3 },
        // And, Or, Not, Eqv keep the operands' width
        { "12 Or 3", "15", "Integer", 2 },
        { "CByte(12) Or CByte(3)", "15", "Byte", 17 },
        { "Not CByte(0)", "255", "Byte", 17 },
        { "CByte(5) Eqv CByte(3)", "249", "Byte", 17 },
        { "Not 0", "-1", "Integer", 2 },
        { "Not CLng(0)", "-1", "Long", 3 },
        { "100000 And 3", "0", "Long", 3 },
        { "True And 5", "5", "Integer", 2 },
        { "1.5 Or 0", "2", "Long", 3 },
        // comparison: a Single against a Double compares the Single's own value
        { "CSng(0.1) = 0.1", "False", "Boolean", 11 },
        { "CSng(0.5) = 0.5", "True", "Boolean", 11 },
        { "CByte(3) < 300", "True", "Boolean", 11 },
        // routines keep the subtype or give the one the language defines
        { "Int(CSng(2.7))", "2", "Single", 4 },
        { "Fix(CByte(7))", "7", "Byte", 17 },
        { "Abs(CInt(-5))", "5", "Integer", 2 },
        { "Abs(CInt(-32768))", "32768", "Long", 3 },
        { "Round(CSng(2.5))", "2", "Single", 4 },
        { "Sgn(-7.5)", "-1", "Integer", 2 },
        { "Year(#2024-03-05#)", "2024", "Integer", 2 },
        { "Asc(\"A\")", "65", "Integer", 2 },
        { "Len(\"abc\")", "3", "Long", 3 },
        { "VarType(1)", "2", "Integer", 2 },
    };
    // The rows hold only expressions; the script around them is built here, the same for each row.
    for (const SubtypeCase& c : cases) {
        // The value is stored in X before it is examined, so the row also checks that a plain
        // assignment keeps the subtype. For "32767 + 1" the script ends with R = "32768|Long|3".
        // CStr, TypeName and VarType all read the one stored value, so the expression is evaluated
        // once.
        const Outcome o = runVb(QStringLiteral("Dim R, X\nX = %1\nR = CStr(X) & \"|\" & TypeName(X) & \"|\" & VarType(X)").arg(QString::fromLatin1(c.expr)));
        // The two-argument arg() fills %1 and %2 in a single pass, and the integer then takes the
        // lowest marker left, %3. The leading "String:" is the kind of R itself, which is a joined
        // text, not the kind of the value examined.
        EXPECT_EQ(outcomeText(o), QStringLiteral("String:%1|%2|%3").arg(QString::fromLatin1(c.text), QString::fromLatin1(c.typeName)).arg(c.varType))
            << c.expr;
    }
}

// A whole script that leaves its answer in R. The expected text is R's kind and value, or "error
// n: message" when the script must fail. The name is what a failure prints, since the scripts are
// too long to recognise quickly.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* expected;
};

// Taking the array by reference lets the compiler deduce N from the table, so rows can be added
// without a count to maintain. A plain pointer parameter would lose the length and the range-based
// loop would not compile.
template <size_t N>
void checkScripts(const ScriptCase (&cases)[N])
{
    // Each row gets its own runVb call, and a mismatch does not stop the rows after it.
    for (const ScriptCase& c : cases)
        EXPECT_EQ(outcomeText(runVb(QString::fromLatin1(c.script))), QString::fromLatin1(c.expected)) << c.name;
}

// Loop counters, stored values and natives: a subtype lasts as long as the value does.
TEST(VbLanguage, SubtypesLastThroughLoopsStorageAndNatives)
{
    // The natives bound below belong to this module. Its name must match the one looked up at the
    // end of the test, where they are removed from the shared registry.
    rtti::ModuleScope scope("vb_subtypes");
    // Takes and returns a Variant unchanged, so the subtype that TypeName sees afterwards is the
    // one that survived the way into native code and back.
    rtti::bindProc("Keep", [](const Variant& v) { return v; });
    // The int parameter makes the script's value convert on the way in: CSng(1.5) arrives as 2,
    // rounded to even, and gives 4. The int result comes back as a Long even when it is small, so
    // TypeName(Twice(1)) is "Long" and not "Integer".
    rtti::bindProc("Twice", [](int x) { return 2 * x; });
    // A double parameter accepts the narrower subtypes without loss: CInt(3) arrives as 3.0 and
    // 1.5 comes back.
    rtti::bindProc("Half", [](double x) { return x / 2; });
    // The counter is read after the loop, when it holds the first value past the limit. From 32766
    // to 32767 the last step makes 32768, which no Integer can hold, so the counter has to become
    // a Long for the loop to end at all. CByte(1) stepped by the Integer 1 is an Integer from the
    // first addition on.
    const ScriptCase cases[] = {
        { "an Integer counter stays an Integer", "Dim R, i\nFor i = 1 To 3 : Next\nR = i & TypeName(i)", "String:4Integer" },
        { "a counter overflows into a Long", "Dim R, i\nFor i = 32766 To 32767 : Next\nR = i & TypeName(i)", "String:32768Long" },
        { "a Byte counter with an Integer step", "Dim R, i\nFor i = CByte(1) To 2 : Next\nR = i & TypeName(i)", "String:3Integer" },
        { "a Long counter", "Dim R, i\nFor i = 1 To 3 Step CLng(2) : Next\nR = i & TypeName(i)", "String:5Long" },
        { "array elements and dictionary items",
          "Dim R, a(1), d\na(0) = CByte(7)\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"k\", CSng(1.5)\nR = TypeName(a(0)) & TypeName(d(\"k\"))",
          "String:ByteSingle" },
        { "through a native's Variant and back", "Dim R\nR = TypeName(Keep(CByte(7))) & TypeName(Keep(CSng(2))) & TypeName(Keep(5))",
          "String:ByteSingleInteger" },
        { "natives take them as numbers", "Dim R\nR = Twice(CByte(200)) & \"|\" & Twice(CSng(1.5)) & \"|\" & Half(CInt(3)) & \"|\" & TypeName(Twice(1))",
          "String:400|4|1.5|Long" },
    };
    checkScripts(cases);
    // Takes Keep, Twice and Half out again so that tests run later in this process do not find
    // them. A mismatch in the table does not prevent this, because checkScripts only uses EXPECT.
    rtti::Registry::instance().unregisterModule(rtti::Registry::instance().moduleId("vb_subtypes"));
}

// Stores, counters and loops that take short ways must give what the general rules give.
TEST(VbLanguage, ShortWaysAgreeWithTheGeneralRules)
{
    // In the first row a and b start as one shared array. b(0) = b(2) must separate them, leaving
    // b as 3, 2, 3, and a(1) = a(0) then makes a 1, 1, 3, hence "113|32". In the overflow rows x *
    // 2 + 2 is 4294967296, a Double: dividing it by 2 gives 2147483648, but Mod needs whole
    // numbers of Long range and raises error 6. The last row is the same script without the Mod
    // and succeeds.
    const ScriptCase cases[] = {
        { "elements copied within an array and from one that shares it",
          "Dim R, a, b\na = Array(1, 2, 3)\nb = a\nb(0) = b(2)\na(1) = a(0)\nR = a(0) & a(1) & a(2) & \"|\" & b(0) & b(1)", "String:113|32" },
        { "a swap through ByRef parameters keeps the subtypes",
          "Dim R, a(1)\nSub Swap(x, i, j)\n  Dim t\n  t = x(i) : x(i) = x(j) : x(j) = t\nEnd Sub\na(0) = CByte(7) : a(1) = \"s\"\nSwap a, 0, 1\nR = a(0) & TypeName(a(1))",
          "String:sByte" },
        { "an element given a variable, a constant and itself",
          "Dim R, a(2), x\nx = CSng(1.5)\na(0) = x : a(1) = 5 : a(2) = a(2) : a(1) = a(1)\nR = TypeName(a(0)) & TypeName(a(1)) & TypeName(a(2))",
          "String:SingleIntegerEmpty" },
        { "counters of the narrower subtypes grow into the wider ones",
          "Dim R, i, b\ni = 32766 : i = i + 1 : R = TypeName(i) : i = i + 1\nb = CByte(254) : b = b + CByte(1) : R = R & TypeName(i) & i & TypeName(b) : b = b + CByte(1)\nR = R & TypeName(b) & b",
          "String:IntegerLong32768ByteInteger256" },
        { "nested operators of plain and narrower Integers",
          "Dim R, x, y\nx = 100000 : y = 7\nR = TypeName((x + y) Mod 1000) & ((x + y) Mod 1000) & TypeName((y * 3) Mod 5) & TypeName((x * 3 + y) \\ 2)",
          "String:Long7IntegerLong" },
        { "nested operators that overflow", "Dim R, x\nx = 2147483647\nR = TypeName((x + 1) - 1) & ((x * 2 + 2) / 2) & ((x * 2 + 2) Mod 1000)", "error 6: Overflow" },
        { "an operator in parentheses stored into a variable",
          "Dim R, x\nx = CByte(200)\nR = (x + CByte(55))\nx = (x + CByte(56))\nR = TypeName(R) & R & TypeName(x) & x", "String:Byte255Integer256" },
        { "nested operators that overflow into a Double", "Dim R, x\nx = 2147483647\nR = TypeName((x + 1) - 1) & ((x * 2 + 2) / 2)", "String:Double2147483648" },
    };
    checkScripts(cases);
}

// Whether an operand is written as a literal changes the outcome, so the comparison cannot be
// decided from the two values alone. The same 1 and "1" are unequal as variables and equal once
// one of them is a literal.
TEST(VbLanguage, ComparingNumbersWithTextsDependsOnLiterals)
{
    // The third row tells the two readings apart: as texts "10" < "9" holds because "1" sorts
    // before "9", while as numbers 10 < 9 would be False. In the fourth row the literal 5 forces
    // "abc" to be read as a number, which fails with error 13 instead of answering False. In
    // Select Case the literal 2 after Case likewise turns the text "2" into a number.
    const ScriptCase cases[] = {
        { "two variables: a number is less than a text", "Dim R, n, t\nn = 1 : t = \"1\"\nR = (n = t) & \"|\" & (n < t)", "String:False|True" },
        { "a number literal reads the text as a number", "Dim R, t\nt = \"10\"\nR = (t = 10) And (t > 9)", "Boolean:True" },
        { "a text literal reads the number as a text", "Dim R, n\nn = 10\nR = (n = \"10\") And (n < \"9\")", "Boolean:True" },
        { "a text that is no number against a number literal", "Dim R, t\nt = \"abc\"\nR = t > 5", "error 13: Type mismatch" },
        { "Select Case compares the same way", "Dim R, t\nt = \"2\"\nSelect Case t\nCase 1: R = \"one\"\nCase 2: R = \"two\"\nEnd Select",
          "String:two" },
    };
    checkScripts(cases);
}

// A script that must fail, with the position, number and message of the failure. Compile errors
// and run-time errors share this shape, because both come back from runVb as an Outcome.
struct ErrorCase {
    const char* script;
    int line;
    // Counted from 1. A run-time error usually stands at the start of the statement, so the
    // recursive F fails at column 3, behind its two spaces of indent. A compile error stands at
    // the offending token, or just past the end: "x = 1 +" has 7 characters and gives 8.
    int column;
    // Signed, since numbers built on vbObjectError are negative: vbObjectError + 7 is -2147221504
    // + 7 = -2147221497.
    int number;
    const char* message;
};

// Position, number and message are checked separately, because a script's author relies on each:
// the position to find the statement, the number to branch on through Err, and the message to
// read.
TEST(VbLanguage, ErrorsCarryLineColumnNumberAndMessage)
{
    // 1 / 0 and 0 / 0 are different errors, 11 and 6. Sums and products that leave the range of a
    // Double must raise Overflow even in the middle of an expression or a condition, and may not
    // go on as infinity. For Eval the position is that of the Eval call, and the place inside its
    // text goes into the message: 100 spaces and "(1 +" are 104 characters, so the missing operand
    // is at character 105. A line break inside the text counts as one character.
    const ErrorCase cases[] = {
        // run time
        { "Dim R\nR = 1 / 0", 2, 1, 11, "Division by zero" },
        { "Dim R\nR = 0 / 0", 2, 1, 6, "Overflow" },
        { "Dim x, R\nx = 1E+308\nR = x * x", 3, 1, 6, "Overflow" },
        { "Dim x, R\nx = 1E+308\nR = (x + 0) + x", 3, 1, 6, "Overflow" },
        { "Dim x, R\nx = -1E+308\nIf x - 1E+308 < 0 Then R = 1", 3, 1, 6, "Overflow" },
        { "Dim a(2)\na(3) = 1", 2, 1, 9, "Subscript out of range" },
        { "Dim a(2), b(2)\nb(1) = 1\na(0) = b(3)", 3, 1, 9, "Subscript out of range" },
        { "Dim d, a(1)\nSet a(0) = CreateObject(\"Scripting.Dictionary\")\na(1) = a(0)", 3, 1, 438,
          "Object doesn't support this property or method (objects are assigned with Set)" },
        { "Dim R\nR = \"abc\" * 2", 2, 1, 13, "Type mismatch" },
        { "Dim R\nR = Foo(1)", 2, 1, 13, "Type mismatch: 'Foo'" },
        { "Option Explicit\nx = 1", 2, 1, 500, "Variable is undefined: 'x'" },
        { "Dim x\nSet x = 5", 2, 1, 424, "Object required" },
        { "Dim x\nx.Foo = 1", 2, 1, 424, "Object required" },
        { "Sub P(a)\nEnd Sub\nP 1, 2", 3, 1, 450, "Wrong number of arguments or invalid property assignment: 'P'" },
        { "Function F(n)\n  F = F(n + 1)\nEnd Function\nDim R\nR = F(1)", 2, 3, 28, "Out of stack space" },
        { "Dim R\nR = Left(\"abc\", -1)", 2, 1, 5, "Invalid procedure call or argument: 'Left'" },
        { "Dim R\nR = CInt(40000)", 2, 1, 6, "Overflow: 'CInt'" },
        { "Dim R\nR = Mid(Null, 1) & CStr(Null)", 2, 1, 94, "Invalid use of Null: 'CStr'" },
        { "Dim d\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Frobnicate", 3, 1, 438,
          "Object doesn't support this property or method: 'Frobnicate'" },
        { "Dim d, x\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1\nx = d.Key(\"a\")", 4, 1, 438,
          "Object doesn't support this property or method" },
        { "Dim d, k\nSet d = CreateObject(\"Scripting.Dictionary\")\nFor Each k In d.Key\nNext", 3, 1, 438,
          "Object doesn't support this property or method" },
        { "Dim d, x\nSet d = CreateObject(\"Scripting.Dictionary\")\nx = d", 3, 1, 438,
          "Object doesn't support this property or method (objects are assigned with Set)" },
        { "Err.Raise 1000, \"Orders\", \"No stock\"", 1, 1, 1000, "No stock" },
        { "Err.Raise vbObjectError + 7", 1, 1, -2147221497, "Unknown runtime error" },
        { "For Each x In 5\nNext", 1, 1, 451, "Object not a collection" },
        { "ReDim a(10000, 10000)", 1, 1, 7, "Out of memory" },
        { "Dim R\nR = CSng(1E39)", 2, 1, 6, "Overflow: 'CSng'" },
        // a syntax error of Eval's text stands at the Eval and says where in the text it is
        { "Dim R\nR = 2 * Eval(\"1 +\")", 2, 9, 1023, "Expected expression (Eval text, character 4)" },
        { "Dim R\n\n  R = Eval(Space(100) & \"(1 +\")", 3, 7, 1023, "Expected expression (Eval text, character 105)" },
        { "Dim R\nR = Eval(\"1 + _\" & vbLf & \"(2\")", 2, 5, 1006, "Expected ')' (Eval text, character 9)" },
        // compilation
        { "x = 1 +", 1, 8, 1023, "Expected expression" },
        { "If x Then\n  y = 1\n", 3, 1, 1014, "Expected 'End'" },
        { "Select Case x\nCase 1 To 5\nEnd Select", 2, 8, 1025, "Expected end of statement" },
        { "Select Case x\nCase Is > 5\nEnd Select", 2, 6, 1023, "Expected expression" },
        { "Sub P(a, b)\nEnd Sub\nP(1, 2)", 3, 1, 1044, "Cannot use parentheses when calling a Sub" },
        { "Exit For", 1, 1, 1039, "Invalid 'exit' statement" },
        { "Dim x\nDim x", 2, 5, 1041, "Name redefined" },
        { "x = \"abc", 1, 5, 1033, "Unterminated string constant" },
        { "Class Foo\nEnd Class", 1, 1, 1047, "Class declarations are not supported" },
        { "x = 1 @ 2", 1, 7, 1032, "Invalid character" },
        { "Const K = x + 1", 1, 11, 1045, "Expected literal constant" },
        { "Do\nLoop Until x While y", 2, 14, 1025, "Expected end of statement" },
    };
    for (const ErrorCase& c : cases) {
        const Outcome o = runVb(QString::fromLatin1(c.script));
        // Checked apart from the message, so that a script which wrongly succeeds is reported as
        // such.
        EXPECT_FALSE(o.ok) << c.script;
        // As a std::string the message compares by content with the table's char pointer and
        // prints readably when they differ.
        EXPECT_EQ(o.error.toStdString(), c.message) << c.script;
        EXPECT_EQ(o.number, c.number) << c.script;
        EXPECT_EQ(o.line, c.line) << c.script;
        EXPECT_EQ(o.column, c.column) << c.script;
    }
}

// The scripts build R up as they go, so the answer records which branches and passes ran and in
// what order, and a wrong path shows as a wrong digit or letter.
TEST(VbLanguage, ControlFlow)
{
    // Exit For and Exit Do: i = 1 and 2 add 2, j = 1 adds 10, and j = 2 leaves the outer Do before
    // 1000 is added, giving 12. When the body moves the counter it runs for 1, 3, 5, 7 and 9, five
    // times. Where F enlarges the array that its result is stored into, the element has to be
    // found after F has returned, or the 5 would miss the new array. Mid as a statement never
    // lengthens the text: of "XYZW" three characters are taken, and of "12" only the one that
    // still fits.
    const ScriptCase cases[] = {
        { "block If, ElseIf, Else", "Dim R\nFunction K(x)\n  If x < 0 Then\n    K = \"neg\"\n  ElseIf x = 0 Then\n    K = \"zero\"\n  Else\n    K = \"pos\"\n  End If\nEnd Function\nR = K(-1) & K(0) & K(5)",
          "String:negzeropos" },
        { "one-line If with colons and Else", "Dim R, a\nR = \"\"\nIf 1 > 2 Then R = \"x\" : a = 1 Else R = \"y\" : a = 2\nR = R & a", "String:y2" },
        { "nested one-line If takes the Else", "Dim R\nIf True Then If False Then R = 1 Else R = 2", "Integer:2" },
        { "Select Case with lists, texts and Case Else",
          "Dim R\nFunction K(x)\n  Select Case x\n    Case 1, 2, 3 : K = \"low\"\n    Case x * 0 + 40, 41\n      K = \"forties\"\n    Case Else\n      K = \"other\"\n  End Select\nEnd Function\n"
          "Function L(s)\n  Select Case LCase(s)\n    Case \"a\", \"b\" : L = \"letter\"\n    Case Else : L = \"other\"\n  End Select\nEnd Function\nR = K(2) & K(40) & K(42) & L(\"B\") & L(\"c\")",
          "String:lowfortiesotherletterother" },
        { "For with Step, the counter after the loop", "Dim R, i\nR = \"\"\nFor i = 10 To 1 Step -3\n  R = R & i & \",\"\nNext\nR = R & i", "String:10,7,4,1,-2" },
        { "For with a fractional step", "Dim R, x\nR = 0\nFor x = 0 To 1 Step 0.25\n  R = R + 1\nNext", "Integer:5" },
        { "the body may move the counter", "Dim R, i\nR = 0\nFor i = 1 To 10\n  R = R + 1\n  i = i + 1\nNext", "Integer:5" },
        { "limits are taken once", "Dim R, i, n\nn = 3 : R = 0\nFor i = 1 To n\n  n = 10 : R = R + 1\nNext", "Integer:3" },
        { "Exit For and Exit Do through a For", "Dim R, i, j\nR = 0\nDo\n  For i = 1 To 5\n    If i = 3 Then Exit For\n    R = R + 1\n  Next\n  For j = 1 To 5\n    If j = 2 Then Exit Do\n    R = R + 10\n  Next\n  R = R + 1000\nLoop",
          "Integer:12" },
        { "Do While, Do Until, Loop While, Loop Until, While Wend",
          "Dim R, i\nR = \"\"\ni = 0 : Do While i < 3 : i = i + 1 : Loop : R = R & i\ni = 0 : Do Until i >= 4 : i = i + 1 : Loop : R = R & i\ni = 0 : Do : i = i + 1 : Loop While i < 5 : R = R & i\ni = 0 : Do : i = i + 1 : Loop Until i = 6 : R = R & i\ni = 0 : While i < 7 : i = i + 1 : Wend : R = R & i",
          "String:34567" },
        { "a Null condition is false", "Dim R, n\nR = 0\nIf Null Then R = 1\nn = 0\nDo While Null\n  n = n + 1\nLoop\nR = R + n", "Integer:0" },
        { "For Each over an array, Split and a dictionary's keys",
          "Dim R, x, d\nR = \"\"\nFor Each x In Array(1, \"b\", 3)\n  R = R & x\nNext\nFor Each x In Split(\"p q\")\n  R = R & x\nNext\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"k1\", 1 : d(\"k2\") = 2\nFor Each x In d\n  R = R & x & \"=\" & d(x)\nNext",
          "String:1b3pqk1=1k2=2" },
        { "With", "Dim R, d\nSet d = CreateObject(\"Scripting.Dictionary\")\nWith d\n  .Add \"a\", 1\n  .Item(\"b\") = 2\n  R = .Count & .Item(\"a\")\nEnd With", "String:21" },
        { "functions, the name as result, Exit Function, recursion",
          "Dim R\nFunction Fact(n)\n  Fact = 1\n  If n <= 1 Then Exit Function\n  Fact = n * Fact(n - 1)\nEnd Function\nR = Fact(10)",
          "Long:3628800" },
        { "Call with and without parentheses", "Dim R\nSub Add(x)\n  R = R + x\nEnd Sub\nR = 0\nCall Add(1)\nAdd 2\nAdd (3)\nCall Add((4))", "Integer:10" },
        { "ReDim, ReDim Preserve, Erase, bounds",
          "Dim R, a(), b(2, 3)\nReDim a(2)\na(0) = \"x\" : a(2) = \"z\"\nReDim Preserve a(4)\nR = UBound(a) & a(0) & a(2) & \"|\" & UBound(b, 2)\nb(1, 1) = 5\nErase b\nR = R & \"|\" & UBound(b, 1) & IsEmpty(b(1, 1))\nErase a\nR = R & \"|\" & IsArray(a)",
          "String:4xz|3|2True|True" },
        { "an element whose array the value's function grows",
          "Dim R, a()\nReDim a(1)\nFunction F()\n  ReDim Preserve a(100000)\n  F = 5\nEnd Function\na(1) = F()\nR = a(1) & \"|\" & UBound(a)",
          "String:5|100000" },
        { "arrays are values", "Dim R, a, b\na = Array(1, 2)\nb = a\nb(0) = 9\nR = a(0) & b(0)", "String:19" },
        { "constants", "Const A = 2, B = \"x\"\nConst C = A * 10\nDim R\nFunction F()\n  Const L = 5\n  F = L + C\nEnd Function\nR = F() & B", "String:25x" },
        { "without Option Explicit names are made on assignment",
          "Sub P()\n  local = 5\n  shared = shared + local\nEnd Sub\nshared = 1\nP\nP\nR = shared & \"|\" & IsEmpty(local)", "String:11|True" },
        { "Mid as a statement keeps the length", "Dim R\nR = \"abcdef\"\nMid(R, 2, 3) = \"XYZW\"\nMid(R, 6) = \"12\"", "String:aXYZe1" },
        { "statements on one line, continuations, comments",
          "Dim R ' the result\nRem a comment\nR = 1 : R = R + _\n  1 : R = R * 10 ' done", "Integer:20" },
        { "Eval in the routine's scope", "Dim R\nFunction F(x)\n  Dim y\n  y = 3\n  F = Eval(\"x * y + 1\")\nEnd Function\nR = F(4)", "Integer:13" },
        { "Set, Nothing and Is", "Dim R, a, b\nSet a = CreateObject(\"Scripting.Dictionary\")\nSet b = a\nR = (a Is b) & (a Is Nothing)\nSet b = Nothing\nR = R & (b Is Nothing)",
          "String:TrueFalseTrue" },
        { "names ignore case", "DIM r\nSUB up(X)\n  x = UCASE(x)\nend sub\nR = \"q\"\nUp r", "String:Q" },
    };
    checkScripts(cases);
}

// The rows differ mainly in how the argument is written at the call or how the parameter is
// declared. A bare variable or array element is passed itself; parentheses, an operator or ByVal
// make a copy that the routine may change without effect on the caller.
TEST(VbLanguage, ByRefIsTheDefaultAndByValCopies)
{
    // The aliasing row rules out copying values in and back out: x = 1 must be visible through y
    // at once, so y + 10 gives 11, where separate copies would leave 1 or 10. In Take(n) & n the
    // call runs before the right operand is read, so the 7 it returns is joined to the 0 it left
    // in n.
    const ScriptCase cases[] = {
        { "ByRef by default", "Dim R\nSub Inc(x)\n  x = x + 1\nEnd Sub\nR = 1\nInc R", "Integer:2" },
        { "parentheses pass a copy", "Dim R\nSub Inc(x)\n  x = x + 1\nEnd Sub\nR = 1\nInc (R)", "Integer:1" },
        { "Call passes the variable", "Dim R\nSub Inc(x)\n  x = x + 1\nEnd Sub\nR = 1\nCall Inc(R)", "Integer:2" },
        { "ByVal copies", "Dim R\nSub Inc(ByVal x)\n  x = x + 1\nEnd Sub\nR = 1\nInc R", "Integer:1" },
        { "an expression is a copy", "Dim R\nSub Inc(x)\n  x = x + 1\nEnd Sub\nR = 1\nInc R + 0", "Integer:1" },
        { "an array element by reference", "Dim R, a(1)\nSub Inc(x)\n  x = x + 1\nEnd Sub\na(1) = 5\nInc a(1)\nR = a(1)", "Integer:6" },
        { "aliasing: both names are the variable", "Dim R\nSub Both(x, y)\n  x = 1\n  y = y + 10\nEnd Sub\nR = 0\nBoth R, R", "Integer:11" },
        { "a function's ByRef parameter", "Dim R, n\nFunction Take(x)\n  Take = x\n  x = 0\nEnd Function\nn = 7\nR = Take(n) & n", "String:70" },
        { "a local passed on by reference", "Dim R\nSub Inner(y)\n  y = y * 2\nEnd Sub\nSub Outer(x)\n  Dim t\n  t = x\n  Inner t\n  x = t\nEnd Sub\nR = 3\nOuter R", "Integer:6" },
    };
    checkScripts(cases);
}

// Resuming means going on after the failing statement in the routine that has the handler. The
// failing statement has no partial effect: when R = R & (1 / 0) fails, R keeps its old text.
TEST(VbLanguage, OnErrorResumeNextSkipsExactlyTheFailingStatement)
{
    // Fail has no handler of its own, so its remaining lines are dropped and the caller goes on
    // after the call: "1", then "2" and the number 5, hence "125". In the last row R is "0"
    // because On Error GoTo 0 also clears Err; the second division then leaves P altogether, and
    // the caller's handler sees 11. Err used without a member reads its Number, both in a
    // condition and when joined to text.
    const ScriptCase cases[] = {
        { "Err after the failing statement",
          "On Error Resume Next\nDim R, x\nx = 1 / 0\nR = Err.Number & \":\" & Err.Description & \":\" & Err.Source", "String:11:Division by zero:VBScript runtime error" },
        { "the next statement of the line runs", "On Error Resume Next\nDim R\nR = \"a\" : R = R & (1 / 0) : R = R & \"b\"", "String:ab" },
        { "inside a block the block goes on",
          "On Error Resume Next\nDim R, i\nR = \"\"\nFor i = 1 To 3\n  If i = 2 Then R = R & Mid(\"x\", 0)\n  R = R & i\nNext", "String:123" },
        { "an error in a callee skips the caller's statement",
          "Dim R\nSub Fail()\n  R = R & \"1\"\n  Err.Raise 5\n  R = R & \"never\"\nEnd Sub\nOn Error Resume Next\nR = \"\"\nFail\nR = R & \"2\" & Err.Number", "String:125" },
        { "Err.Raise caught with its number, source and description",
          "On Error Resume Next\nDim R\nErr.Raise vbObjectError + 513, \"Orders\", \"Out of stock\"\nR = (Err.Number - vbObjectError) & \"|\" & Err.Source & \"|\" & Err.Description",
          "String:513|Orders|Out of stock" },
        { "Err.Clear and the default property",
          "On Error Resume Next\nDim R\nx = CLng(\"abc\")\nIf Err Then R = \"set \" & Err\nErr.Clear\nR = R & \"|\" & Err.Number & \"|\" & (Err = 0)", "String:set 13|0|True" },
        { "On Error Resume Next clears Err", "On Error Resume Next\nDim R\nx = 1 / 0\nOn Error Resume Next\nR = Err.Number", "Long:0" },
        { "a syntax error of Eval's text reaches Err", "On Error Resume Next\nDim R\nx = Eval(\"1 +\")\nR = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description",
          "String:1023|VBScript compilation error|Expected expression (Eval text, character 4)" },
        { "a routine's own handler keeps the error in", "Dim R\nSub Quiet()\n  On Error Resume Next\n  x = 1 / 0\n  R = Err.Number\nEnd Sub\nQuiet\nR = R & \"|ok\"", "String:11|ok" },
        { "On Error GoTo 0 lets errors through again",
          "Dim R\nSub P()\n  On Error Resume Next\n  x = 1 / 0\n  On Error GoTo 0\n  R = Err.Number\n  x = 1 / 0\n  R = \"not reached\"\nEnd Sub\nOn Error Resume Next\nP\nR = R & \"|\" & Err.Number", "String:0|11" },
    };
    checkScripts(cases);
}

// A native routine and a DelphiScript routine that fail: their errors reach Err as
// the language's other errors do.
TEST(VbLanguage, ErrorsOfNativesAndOtherLanguagesReachErr)
{
    // Holds NativeFail for this test; the last line unregisters the module by the same name.
    rtti::ModuleScope scope("vb_failing");
    // The two arguments arrive separately in the script: the first as Err.Description, the second
    // as Err.Source. With no number given here, Err.Number becomes -2147467259.
    rtti::bindProc("NativeFail", [] { throw rtti::Error(QStringLiteral("device not ready"), QStringLiteral("EDeviceError")); });
    // Declared before vb, which calls into its routines, so that it is destroyed after vb.
    Scripter delphi;
    // Two ways to fail: Fail raises an exception explicitly, while Half fails only when its
    // argument cannot be used as a number.
    delphi.setScriptText("procedure Fail; begin raise EConvertError.Create('bad number'); end;\nfunction Half(X): Integer; begin Result := X div 2; end;\nbegin end.");
    // The script is run before its GetScriptRun result is handed to the other Scripter.
    delphi.Run();
    Scripter vb;
    vb.SetLanguage("VBScript");
    // From here on the VBScript text reaches the other script's routines as members of Lib.
    vb.AddItem("Lib", false, delphi.GetScriptRun());
    // Err.Clear between the parts makes each number belong to its own failure and not to one left
    // from before. In the last part Half(1) succeeds and Half("q") fails inside the same
    // expression, so the error has to come out of a half-evaluated sum and skip the whole
    // assignment.
    vb.setScriptText("On Error Resume Next\nDim R\nNativeFail\nR = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description\n"
                     "Err.Clear\nLib.Fail\nR = R & \"/\" & Err.Number & \"|\" & Err.Description\nErr.Clear\nx = Lib.Half(1) + Lib.Half(\"q\")\nR = R & \"/\" & Err.Number");
    vb.Run();
    // Three results separated by "/". Both the EConvertError and the unusable "q" arrive as 13,
    // the language's own Type mismatch number, although the first keeps its own message.
    EXPECT_EQ(vb.Evaluate("R").toString(), "-2147467259|EDeviceError|device not ready/13|bad number/13");
    rtti::Registry::instance().unregisterModule(rtti::Registry::instance().moduleId("vb_failing"));
}

// A small native class for the scripts to work on, with two text properties and one event. It
// serves both as the form given to SetModule and as a component on it. Q_OBJECT in a .cpp file
// needs the generated .moc file included at the end, or the class will not link.
class TDoor : public QObject {
    Q_OBJECT
public:
    // Passing the owner on to QObject makes the new object a child of it, which is how a component
    // comes to belong to its form.
    explicit TDoor(QObject* owner = nullptr) : QObject(owner) { }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    QString left() const { return m_left; }
    void setLeft(const QString& l) { m_left = l; }
    // Fires OnCloseQuery (Sender, var CanClose) and answers what the handler left.
    bool tryClose()
    {
        // The answer when no handler is set, or when the handler leaves CanClose alone.
        bool canClose = true;
        if (m_onCloseQuery) {
            // The handler works on this array, not on canClose itself, so a change it makes has to
            // be fetched back from args[1] afterwards.
            Variant args[2] = { Variant(ObjectPtr(rtti::NativeObject::of(this))), Variant(canClose) };
            rtti::CallArgs a(args, 2);
            m_onCloseQuery(a);
            // written has one bit per argument, the lowest for the first. 2 is the bit of args[1],
            // CanClose; a handler that assigned only Sender would set 1 and leave the answer true.
            if (a.written & 2)
                canClose = args[1].toBool();
        }
        return canClose;
    }
    // Public because the setter in DoorBinding assigns it directly. It is empty until a handler is
    // bound, which tryClose tests before calling.
    rtti::EventHandler m_onCloseQuery;

private:
    QString m_caption;
    QString m_left;
};

// Registers TDoor for as long as the object lives. Tests declare it first, so that it is destroyed
// after the TDoor objects and the Scripters that use the binding.
struct DoorBinding {
    DoorBinding()
    {
        // Needed only while the class is being registered, so it ends with the constructor; the
        // registration itself lasts until the destructor removes the module by this name.
        rtti::ModuleScope scope("vb_doors");
        rtti::ClassBinding<TDoor>("TDoor")
            .property("Caption", &TDoor::caption, &TDoor::setCaption)
            .property("Left", &TDoor::left, &TDoor::setLeft)
            .event("OnCloseQuery", "TCloseQueryEvent", [](TDoor* d, rtti::EventHandler h) { d->m_onCloseQuery = std::move(h); });
    }
    // Being a destructor, this also runs when a test returns early at a failed ASSERT.
    ~DoorBinding() { rtti::Registry::instance().unregisterModule(rtti::Registry::instance().moduleId("vb_doors")); }
};

// Covers the whole round trip: native code fires the event, a VBScript Sub answers through its
// second parameter, and native code reads the answer. The Sub declares nothing special, since
// parameters are ByRef by default.
TEST(VbLanguage, EventHandlersWriteByReferenceParametersBack)
{
    DoorBinding binding;
    TDoor form;
    form.setCaption("Main");
    Scripter s;
    s.SetLanguage("VBScript");
    s.SetModule(&form);
    // The handler allows closing unless the sender's caption is "Main", so the test can steer the
    // answer from outside through the caption. The last line sets the counter while the main
    // program runs, before an event is fired.
    s.setScriptText("Dim Calls\nSub FormCloseQuery(Sender, CanClose)\n  Calls = Calls + 1\n  CanClose = (Sender.Caption <> \"Main\")\nEnd Sub\nCalls = 0");
    // The handler is given in lower case although the script writes FormCloseQuery, so it must be
    // found without regard to case.
    s.bindEvent(&form, "OnCloseQuery", "formclosequery", true);
    s.Run();
    EXPECT_FALSE(form.tryClose());
    form.setCaption("Other");
    EXPECT_TRUE(form.tryClose());
    // The second tryClose answers true, which is also the answer without any handler. The count
    // shows that the script's Sub really ran both times.
    EXPECT_EQ(s.Evaluate("Calls").toInt(), 2);
}

// Two directions of name lookup: what a VBScript text can reach without qualification, and how
// another script reaches the procedures of a VBScript one.
TEST(VbLanguage, TheNameSpaceAndTheLibrary)
{
    DoorBinding binding;
    TDoor form;
    form.setCaption("Orders");
    // Declared after form, so it is destroyed first and takes itself off the form's list of
    // children. The other way round the form would delete an object that lives on the stack.
    TDoor button(&form);
    // The script finds the component by this object name, not by its caption.
    button.setObjectName("Button1");
    button.setCaption("OK");
    Scripter s;
    s.SetLanguage("VBScript");
    s.SetModule(&form);
    // Form members and components are reached unqualified and can be assigned; the
    // library's Left wins over the form's property of that name, which stays reachable
    // through assignment.
    s.setScriptText("Dim R\nCaption = Caption & \"!\"\nLeft = \"moved\"\nR = Button1.Caption & \"|\" & Left(\"abc\", 2) & \"|\" & Caption");
    s.Run();
    EXPECT_EQ(s.Evaluate("R").toString(), "OK|ab|Orders!");
    // Shows that the script's Left = "moved" reached the form's property, while Left("abc", 2) in
    // the next statement still called the library function and gave "ab".
    EXPECT_EQ(form.left(), "moved");
    // Another language's scripts call VBScript procedures, by reference where the
    // procedure writes its parameter.
    Scripter vb;
    vb.SetLanguage("VBScript");
    // Twice only reads its parameter and Bump writes it, so the caller's variable must change
    // after the one call and not after the other.
    vb.setScriptText("Function Twice(n)\n  Twice = n * 2\nEnd Function\nSub Bump(x)\n  x = x + 1\nEnd Sub");
    vb.Run();
    Scripter d;
    d.AddItem("Calc", false, vb.GetScriptRun());
    // N starts as 1, Bump makes it 2, twice(2) is 4, and 4 + 2 is 6. Had Bump received a copy, the
    // result would be 2 + 1 = 3. The lower-case "twice" also shows that the name is matched
    // without regard to case.
    d.setScriptText("var R, N; begin N := 1; Calc.Bump(N); R := Calc.twice(N) + N; end.");
    d.Run();
    EXPECT_EQ(d.Evaluate("R").toInt(), 6);
}

// Exercises what an editor asks of a language rather than what a running script does: syntax
// checks, the list of procedures, valid names, generated handlers and code templates.
TEST(VbLanguage, CheckSyntaxOutlineAndTemplates)
{
    Scripter s;
    // ASSERT and not EXPECT, because the positions and messages below only make sense for
    // VBScript.
    ASSERT_TRUE(s.SetLanguage("VBScript"));
    s.setScriptText("Sub A()\n  If x Then\n    y = \nEnd Sub");
    int line = 0, column = 0;
    QString message;
    EXPECT_FALSE(s.CheckSyntaxEx2(line, column, message));
    EXPECT_EQ(line, 3);
    // The line has 8 characters with its indent and trailing space, so the missing expression is
    // at column 9.
    EXPECT_EQ(column, 9);
    EXPECT_EQ(message, "Expected expression");
    s.setScriptText("Sub A()\nEnd Sub");
    EXPECT_TRUE(s.CheckSyntaxEx2(line, column, message));

    const Frontend* f = findLanguage("VBScript");
    ASSERT_TRUE(f);
    // The text would not compile: a string is left open and B has no End Function. The outline
    // must still list both procedures, since an editor asks for it while the user is typing.
    const QString text = QStringLiteral("' header\nPrivate Sub A(x)\n  If x Then Exit Sub\nEnd Sub\n\nFunction B()\n  s = \"unterminated\n");
    const Outline o = f->outline(text);
    // Stops the test here if a procedure is missing, as the lines below index into the list.
    ASSERT_EQ(o.procedures.size(), 2u);
    EXPECT_EQ(o.procedures[0].name, "A");
    EXPECT_EQ(o.procedures[0].line, 2);
    EXPECT_EQ(o.procedures[0].endLine, 4);
    EXPECT_EQ(o.procedures[0].heading, "Private Sub A(x)");
    EXPECT_TRUE(o.procedures[1].isFunction);
    // 0 marks a procedure whose end was not found.
    EXPECT_EQ(o.procedures[1].endLine, 0);
    // Written in lower case to check that the search ignores case, as the language does.
    EXPECT_TRUE(f->procedureExists(text, "b"));
    EXPECT_TRUE(f->isIdentifier("Button1Click"));
    // A word of the language itself cannot serve as a name.
    EXPECT_FALSE(f->isIdentifier("Wend"));
    // A VBScript name has to begin with a letter; an underscore is allowed only after that.
    EXPECT_FALSE(f->isIdentifier("_x"));
    EXPECT_EQ(f->commentMarker(), "'");

    rtti::EventTypeInfo type;
    // The event's parameters are given in Delphi notation. Only their names go into the generated
    // Sub: the types have no place in VBScript, and var needs no counterpart because ByRef is the
    // default.
    type.params = rtti::parseParams("Sender: TObject; var CanClose: Boolean");
    int caret = 0;
    // The text ends in a blank line, which has to remain the only gap before the new Sub.
    const QString withHandler = f->addEventHandler(QStringLiteral("Dim X\nX = 1\n\n"), "FormCloseQuery", &type, &caret);
    EXPECT_EQ(withHandler, "Dim X\nX = 1\n\nSub FormCloseQuery(Sender, CanClose)\n  \nEnd Sub\n");
    EXPECT_EQ(withHandler.section(u'\n', caret - 1, caret - 1), "  ");
    Scripter h;
    h.SetLanguage("VBScript");
    h.setScriptText(withHandler);
    // Running the generated text proves that it compiles as VBScript, which comparing strings
    // alone would not.
    EXPECT_NO_THROW(h.Run());

    // The templates of the language; a registered one of the same name replaces it.
    auto templateText = [&](const QString& name) {
        // Asks for the list anew at each call, so that a template registered between two calls is
        // seen.
        for (const auto& t : f->templates())
            if (t.name == name)
                return t.text;
        // No template of that name. The empty text differs from each of the expected ones, so a
        // missing template fails the comparison.
        return QString();
    };
    EXPECT_EQ(templateText("sub"), "sub |\n\rend sub");
    EXPECT_EQ(templateText("func"), "function |\n\rend function");
    // Both registerTemplates calls below are made under this module, which the last line of the
    // test removes.
    rtti::ModuleScope scope("vb_templates");
    rtti::Registry::instance().registerTemplates("VBScript", [](std::vector<rtti::CodeTemplate>& out) {
        out.push_back({ "sub", QString(), "Sub |()\nEnd Sub" });
    });
    EXPECT_EQ(templateText("sub"), "Sub |()\nEnd Sub");
    // Looking up by name finds only the first match, so a duplicate further down would go
    // unnoticed; counting finds it.
    size_t subs = 0;
    for (const auto& t : f->templates())
        subs += t.name == "sub";
    EXPECT_EQ(subs, 1u);
    // An unnamed built-in template (JavaScript's function declaration) is known by its
    // description: registering it again does not list it twice.
    const Frontend* js = findLanguage("JavaScript");
    ASSERT_TRUE(js);
    // Counts by description, since the template has no name to search for.
    const auto declarations = [&] {
        size_t n = 0;
        for (const auto& t : js->templates())
            n += t.name.isEmpty() && t.description == "function declaration";
        return n;
    };
    // Fixes the starting count. Without it, the 1 after registering could also mean that the list
    // had no such template before.
    ASSERT_EQ(declarations(), 1u);
    rtti::Registry::instance().registerTemplates("JavaScript", [](std::vector<rtti::CodeTemplate>& out) {
        out.push_back({ QString(), "function declaration", "function |{\n\r}" });
    });
    // Still 1: the registered template took the place of the built-in one with the same
    // description.
    EXPECT_EQ(declarations(), 1u);
    rtti::Registry::instance().unregisterModule(rtti::Registry::instance().moduleId("vb_templates"));
}

} // namespace

#include "vbscript_test.moc"
