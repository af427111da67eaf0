// The DelphiScript library against the class library's behaviour: one table per group,
// snippet -> value ("Kind:text") or "error: message". A snippet with ":=" is a statement
// list over the variables R, S, L, A, Y, M, D; otherwise it is an expression.
#include "platform/script/tests/helpers.h"

#include "platform/base/prompter.h"
#include "platform/script/host.h"

#include <QFile>
#include <QTemporaryDir>

using namespace vmo;
using namespace vmo::script;
using namespace vmo::script::testing;

namespace {

// Both strings are UTF-8 literals. The expected text carries the kind as well as the value, so a
// snippet that yields Double:2 where Integer:2 is listed fails even though the numbers agree.
struct Case {
    const char* code;
    const char* expected;
};

// The choice between statement list and expression is a plain text search over the whole snippet,
// string literals included, so an expression that quotes ":=" would be run as a script.
QString outcomeOf(const QString& code)
{
    // The snippet lands directly before "end.", so its last statement needs no semicolon. A
    // statement list reports its result by assigning R; a snippet needing another variable needs
    // it added to this var line.
    const Outcome o = code.contains(QLatin1String(":="))
        ? runScript(QStringLiteral("var R, S, L, A, Y, M, D;\nbegin\n%1\nend.").arg(code))
        : evalExpr(code);
    // Values and failures fold into one string, so a single comparison covers both, and a snippet
    // that unexpectedly succeeds shows its value in the failure message.
    return o.ok ? show(o.value) : QStringLiteral("error: ") + o.error;
}

// The dir argument matters just to tables that use %DIR%; the others leave it out and their text
// passes through unchanged.
void checkTable(const char* group, std::initializer_list<Case> cases, const QString& dir = QString())
{
    // Each row is run as its own script with its own declarations, so a row has to create the list
    // or array it uses and cannot build on the row above.
    for (const Case& c : cases) {
        QString code = QString::fromUtf8(c.code);
        QString expected = QString::fromUtf8(c.expected);
        // The path is pasted between the snippet's single quotes, so it must not contain a single
        // quote itself. The expected text gets the same replacement because error messages quote
        // the full path.
        code.replace(QLatin1String("%DIR%"), dir);
        expected.replace(QLatin1String("%DIR%"), dir);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The message
        // prints the raw snippet, with %DIR% still in it, so the row can be found by searching the
        // table.
        EXPECT_EQ(outcomeOf(code), expected) << group << ": " << c.code;
    }
}

// Positions count from 1, and out-of-range ones are tolerated, though not alike: Copy from 0
// starts at the first character, while Delete from 0 removes nothing. In the second Delete row
// 'abc' therefore survives the first call, and Delete(S, 3, 5) then cuts just the 'c', leaving
// 'ab'. Insert clamps at both ends. Pos gives 4 for 'lo' in 'hello' and 0 for an empty or absent
// needle, hence 4 * 10 + 0 + 0 = 40.
TEST(DelphiLibrary, Strings)
{
    // Integer parsing accepts a leading blank and $ for hex but no trailing blank: 12 + 31 - 3 =
    // 40. UpperCase and LowerCase change ASCII letters alone, whereas the Ansi forms also convert
    // 'ä'. Rows that add several defaults show that each call fell back, as in the four rejected
    // texts summing to -4. FormatFloat drops the sign when a negative value rounds to zero, and
    // Power(10, 400) exceeds Double, which is how the INF rows get their infinity.
    checkTable("strings", {
        { "Length('héllo')", "Integer:5" },
        { "Length(VarArrayOf([1, 2]))", "Integer:2" },
        { "Copy('abcdef', 2, 3)", "String:bcd" },
        { "Copy('abc', 0, 2)", "String:ab" },
        { "Copy('abc', 3, 10)", "String:c" },
        { "Copy('abc', 5, 1) + Copy('abc', 2, -1)", "String:" },
        { "Copy('abcdef', 3)", "String:cdef" },
        { "Pos('lo', 'hello') * 10 + Pos('', 'abc') + Pos('x', 'abc')", "Integer:40" },
        { "S := 'abcdef'; Delete(S, 2, 3); R := S", "String:aef" },
        { "S := 'abc'; Delete(S, 0, 1); Delete(S, 3, 5); R := S", "String:ab" },
        { "S := 'abc'; Insert('XY', S, 2); R := S", "String:aXYbc" },
        { "S := 'abc'; Insert('XY', S, 10); Insert('<', S, 0); R := S", "String:<abcXY" },
        { "'[' + Trim(#9' a b '#13#10) + '][' + TrimLeft('  x ') + '][' + TrimRight(' y  ') + ']'", "String:[a b][x ][ y]" },
        { "UpperCase('abcäé') + LowerCase('ABCÄ')", "String:ABCäéabcÄ" },
        { "AnsiUpperCase('äb') + AnsiLowerCase('ÄB')", "String:ÄBäb" },
        { "QuotedStr('it''s')", "String:'it''s'" },
        { "StringReplace('aXbxc', 'x', '-', [rfReplaceAll, rfIgnoreCase])", "String:a-b-c" },
        { "StringReplace('aXbX', 'X', '-', [])", "String:a-bX" },
        { "StringReplace('abc', '', '-', [rfReplaceAll])", "String:abc" },
        { "Format('%d|%5.2f|%s|%x|%-4s|%.3d', [42, 3.14159, 'ab', 255, 'z', 7])", "String:42| 3.14|ab|FF|z   |007" },
        { "Format('%s%%', ['50'])", "String:50%" },
        { "Format('%d', ['x'])", "error: Format '%d' invalid or incompatible with argument" },
        { "Format('%d %d', [1])", "error: Format '%d %d' invalid or incompatible with argument" },
        { "IntToStr(-5) + IntToStr(3000000000)", "String:-53000000000" },
        { "StrToInt(' 12') + StrToInt('$1F') + StrToInt('-3')", "Integer:40" },
        { "StrToInt('12a')", "error: '12a' is not a valid integer value" },
        { "StrToInt('12 ')", "error: '12 ' is not a valid integer value" },
        { "StrToInt('2147483648')", "error: '2147483648' is not a valid integer value" },
        { "StrToInt('')", "error: '' is not a valid integer value" },
        { "StrToIntDef('x', -1) + StrToIntDef('7', 0)", "Integer:6" },
        { "FloatToStr(0.1 + 0.2) + ' ' + FloatToStr(2.5) + ' ' + FloatToStr(1E20) + ' ' + FloatToStr(0.000001)", "String:0.3 2.5 1E20 1E-6" },
        { "StrToFloat('3.25') + StrToFloat(' -1 ')", "Double:2.25" },
        { "StrToFloat('1.2.3')", "error: '1.2.3' is not a valid floating point value" },
        // The decimal separator is the one FloatToStr writes; a comma is no number, nor are
        // NaN and infinity, nor a value beyond Double.
        { "StrToFloat('1,5')", "error: '1,5' is not a valid floating point value" },
        { "StrToFloatDef('1,234', -1)", "Double:-1" },
        { "StrToFloatDef('nan', -1) + StrToFloatDef('inf', -1) + StrToFloatDef('-INF', -1) + StrToFloatDef('1e400', -1)", "Double:-4" },
        { "StrToFloat('NAN')", "error: 'NAN' is not a valid floating point value" },
        { "StrToFloat(' 2.5E2 ') + StrToFloatDef('.5', 0) + StrToFloat(FloatToStr(0.1))", "Double:250.6" },
        { "StrToInt64('-9223372036854775808')", "Int64:-9223372036854775808" },
        { "StrToInt64('9223372036854775808')", "error: '9223372036854775808' is not a valid integer value" },
        { "StrToInt('-+5')", "error: '-+5' is not a valid integer value" },
        { "StrToIntDef('1,000', 0) + StrToIntDef('99999999999999999999', -1)", "Integer:-1" },
        { "FormatFloat('#,##0.00', 1234.5) + ' ' + FormatFloat('0.###', 2.5) + ' ' + FormatFloat('000', 7)", "String:1,234.50 2.5 007" },
        { "FormatFloat('0.00', -0.004) + ' ' + FormatFloat('0;(0)', -5)", "String:0.00 (5)" },
        { "FormatFloat('0.00E+00', Power(10, 400)) + ' ' + FormatFloat('0.0', -Power(10, 400))", "String:INF -INF" },
        { "Chr(65) + Chr(1103)", "String:Aя" },
        { "Ord('A') + Ord(True) + Ord(5)", "Integer:71" },
        { "Ord('')", "error: Range check error" },
        { "'abc'[0]", "error: Range check error" },
    });
}

// Dates are Doubles counting days, with the time of day as the fraction, so a date and a time
// combine by adding, and 1 March minus 1 February 2024 is 29. DayOfWeek starts at Sunday = 1: 7
// January 2024 gives 1 and the Saturday before gives 7, so 1 * 10 + 7 = 17. IncMonth cuts the day
// to the target month's length, turning 31 January into 29 February, and steps one month when the
// count is omitted.
TEST(DelphiLibrary, Dates)
{
    // Rows that read the clock compare relations or ranges, since no fixed value could be listed.
    // DecodeDate writes into its arguments, so it needs the statement form; 1999 * 10000 + 12 *
    // 100 + 31 packs all three into one number. StrToDate reads day first, takes '/' as well as
    // '.', reads the year 24 as 2024, and rejects 31 February instead of rolling it into March.
    checkTable("dates", {
        { "DateToStr(EncodeDate(2024, 2, 29))", "String:29.02.2024" },
        { "EncodeDate(2023, 2, 29)", "error: Invalid argument to date encode" },
        { "EncodeTime(24, 0, 0, 0)", "error: Invalid argument to time encode" },
        { "FormatDateTime('yyyy-mm-dd hh:nn:ss', EncodeDate(2024, 1, 5) + EncodeTime(13, 4, 5, 0))", "String:2024-01-05 13:04:05" },
        { "FormatDateTime('dddd d mmmm yy', EncodeDate(2024, 1, 5))", "String:Friday 5 January 24" },
        { "DayOfWeek(EncodeDate(2024, 1, 7)) * 10 + DayOfWeek(EncodeDate(2024, 1, 6))", "Integer:17" },
        { "DateToStr(IncMonth(EncodeDate(2024, 1, 31), 1)) + ' ' + DateToStr(IncMonth(EncodeDate(2024, 3, 15), -3))",
          "String:29.02.2024 15.12.2023" },
        { "DecodeDate(EncodeDate(1999, 12, 31), Y, M, D); R := Y * 10000 + M * 100 + D", "Integer:19991231" },
        { "DateToStr(StrToDate('05.01.2024')) + ' ' + DateToStr(StrToDate('5/1/24'))", "String:05.01.2024 05.01.2024" },
        { "StrToDate('31.02.2024')", "error: '31.02.2024' is not a valid date" },
        { "TimeToStr(EncodeTime(9, 5, 0, 0)) + ' ' + TimeToStr(StrToTime('23:59'))", "String:09:05:00 23:59:00" },
        { "EncodeDate(2024, 3, 1) - EncodeDate(2024, 2, 1)", "Double:29" },
        { "DateToStr(EncodeDate(2024, 2, 28) + 1)", "String:29.02.2024" },
        { "Trunc(Now) = Trunc(Date)", "Boolean:True" },
        { "(Time >= 0) and (Time < 1)", "Boolean:True" },
        { "DateToStr('x')", "error: Could not convert variant of type (String) into type (Date)" },
        { "DateToStr(IncMonth(EncodeDate(2024, 1, 31)))", "String:29.02.2024" },
    });
}

// Round sends ties to the even neighbour: 2.5, 3.5, -2.5 and 2.6 become 2, 4, -2 and 3, which join
// to '24-23'. Results too large for 32 bits widen to Int64, as with Abs(-2147483648), whose
// positive value does not fit an Integer. Trunc returns an Integer, while Int keeps a Double.
TEST(DelphiLibrary, Math)
{
    // Random rows check bounds alone, so they hold for whatever seed is in use; Random(0) must
    // give 0. Division by zero has two messages, one for the floating "/" and one for integer
    // operators such as mod.
    checkTable("math", {
        { "Abs(-5)", "Integer:5" },
        { "Abs(-2.5)", "Double:2.5" },
        { "Abs(-2147483648)", "Int64:2147483648" },
        { "IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Round(-2.5)) + IntToStr(Round(2.6))", "String:24-23" },
        { "Round(1E12)", "Int64:1000000000000" },
        { "Trunc(-2.7)", "Integer:-2" },
        { "Int(2.7)", "Double:2" },
        { "Frac(2.75)", "Double:0.75" },
        { "Sqrt(16)", "Double:4" },
        { "Sqrt(-1)", "error: Invalid floating point operation" },
        { "Odd(3) and not Odd(-4)", "Boolean:True" },
        { "R := 5; Inc(R); Inc(R, 10); Dec(R, 3); Dec(R)", "Integer:12" },
        { "R := Random(10); R := (R >= 0) and (R < 10) and (Random(0) = 0)", "Boolean:True" },
        { "R := Random; R := (R >= 0) and (R < 1)", "Boolean:True" },
        { "Randomize; R := 1", "Integer:1" },
        { "Max(3, 7) + Min(3, 7)", "Integer:10" },
        { "Sleep(1); Sleep(-5); R := 1", "Integer:1" },
        { "1 / 0", "error: Floating point division by zero" },
        { "10 mod 0", "error: Division by zero" },
    });
}

TEST(DelphiLibrary, Variants)
{
    // Arithmetic converts numeric strings and keeps whole results as Integer, so '10' * 2 is 20,
    // and Unassigned joins to a string as empty text. Assigned turns False once the object is
    // freed, even though the snippet never sets L to nil.
    checkTable("variants", {
        { "VarIsNull(Null) and VarIsEmpty(Unassigned) and not VarIsNull(0) and not VarIsEmpty('')", "Boolean:True" },
        { "IntToStr(VarType(1)) + ' ' + IntToStr(VarType(1.5)) + ' ' + IntToStr(VarType(True)) + ' ' + IntToStr(VarType(Null))",
          "String:3 5 11 1" },
        { "VarType(VarArrayOf([1])) = varArray + varVariant", "Boolean:True" },
        { "VarType(Unassigned) + VarType(Now)", "Integer:7" },
        { "VarToStr(Null) + '|' + VarToStr(1.5) + '|' + VarToStr(True)", "String:|1.5|True" },
        { "A := VarArrayCreate([0, 2], varInteger); R := A[2]", "Integer:0" },
        { "A := VarArrayCreate([1, 2, 0, 1], varVariant); A[2, 1] := 'x'; R := A[2, 1] + IntToStr(VarArrayHighBound(A, 2))", "String:x1" },
        { "VarArrayHighBound(VarArrayOf([1, 2, 3]), 1) + VarArrayLowBound(VarArrayOf([1]), 1)", "Integer:2" },
        { "A := VarArrayOf([1]); R := VarArrayHighBound(A, 2)", "error: Variant array bounds error" },
        { "VarArrayCreate([0], varVariant)", "error: Variant array bounds error" },
        { "VarArrayCreate([5, 1], varVariant)", "error: Variant array bounds error" },
        { "A := VarArrayOf([1, 2]); VarArrayRedim(A, 3); R := VarArrayHighBound(A, 1)", "Integer:3" },
        { "A := VarArrayOf([1, 2]); R := A[2]", "error: Variant array index out of bounds" },
        { "A := VarArrayOf([1, 2]); S := A; S[0] := 9; R := A[0]", "Integer:1" },
        { "VarIsArray(VarArrayOf([])) and (High(VarArrayOf([])) = -1)", "Boolean:True" },
        { "Unassigned + 'x'", "String:x" },
        { "'10' * 2", "Integer:20" },
        { "'x' * 2", "error: Could not convert variant of type (String) into type (Double)" },
        { "L := TStringList.Create; R := Assigned(L) and not Assigned(nil) and not Assigned(Unassigned)", "Boolean:True" },
        { "L := TStringList.Create; L.Free; R := Assigned(L)", "Boolean:False" },
    });
}

TEST(DelphiLibrary, Files)
{
    // The directory is deleted when this object is destroyed, so it has to stay in scope until
    // checkTable has returned.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two terminated lines load as two items, with no empty third one; adding 'three' and reading
    // the saved copy back therefore counts 3.
    f.write("one\ntwo\n");
    // Writes are buffered, so the file must be closed before the scripts read it.
    f.close();
    // No row may create "none" or "none.txt", as other rows rely on their absence. Backslashes are
    // accepted as separators and come back as '/'. An extension starts at the last dot of the file
    // name alone: '/a.b/c' has none because its dot belongs to the directory, 'x.tar.gz' gives
    // '.gz', and '.profile' counts as all extension.
    checkTable("files", {
        { "FileExists('%DIR%/a.txt') and not FileExists('%DIR%') and not FileExists('%DIR%/none')", "Boolean:True" },
        { "DirectoryExists('%DIR%') and not DirectoryExists('%DIR%/a.txt')", "Boolean:True" },
        { "FileExists('%DIR%\\a.txt')", "Boolean:True" },
        { "ExtractFilePath('/a/b/c.txt') + '|' + ExtractFilePath('c.txt')", "String:/a/b/|" },
        { "ExtractFilePath('c:\\dir\\x.txt')", "String:c:/dir/" },
        { "ExtractFileName('/a/b/c.txt') + '|' + ExtractFileName('/a/b/')", "String:c.txt|" },
        { "ExtractFileExt('/a.b/c') + '|' + ExtractFileExt('x.tar.gz') + '|' + ExtractFileExt('.profile')", "String:|.gz|.profile" },
        { "ChangeFileExt('/a/b.txt', '.bak') + '|' + ChangeFileExt('/a.d/b', '.x') + '|' + ChangeFileExt('b.txt', '')", "String:/a/b.bak|/a.d/b.x|b" },
        { "IncludeTrailingPathDelimiter('/tmp') + '|' + IncludeTrailingPathDelimiter('/tmp/')", "String:/tmp/|/tmp/" },
        { "L := TStringList.Create; L.LoadFromFile('%DIR%/a.txt'); L.Add('three'); L.SaveToFile('%DIR%/b.txt');"
          " L.Clear; L.LoadFromFile('%DIR%/b.txt'); R := L.Count", "Integer:3" },
        { "L := TStringList.Create; L.LoadFromFile('%DIR%/none.txt')", "error: Cannot open file \"%DIR%/none.txt\"" },
    }, dir.path());
}

// Text splits on CR LF as well as a bare LF: three items, the last of length 1, give 3 * 10 + 1 =
// 31. In delimited text, doubled quotes inside a quoted item stand for one, and ",," or a trailing
// comma yields an empty item. With StrictDelimiter blanks stop separating, so 'x y;z' has 2 items
// instead of 3. A single empty item is written as "" to tell it apart from an empty list, which
// reads back as 0 items.
TEST(DelphiLibrary, StringList)
{
    // A sorted list ignores duplicates unless Duplicates says otherwise, so x, b, x leaves 2 items
    // with b first. Assigning through Values appends a missing name, and assigning '' removes the
    // line. IndexOf ignores case until CaseSensitive is set. Using a freed list and using nil are
    // distinct errors, so a variable still knows its object was destroyed.
    checkTable("TStringList", {
        { "L := TStringList.Create; L.Add('b'); L.Add('a'); L.Sort; R := L.Text", "String:a\r\nb\r\n" },
        { "L := TStringList.Create; L.Text := 'x'#13#10'y'#10'z'; R := L.Count * 10 + Length(L[2])", "Integer:31" },
        { "L := TStringList.Create; L.CommaText := 'a,\"b c\",d'; R := IntToStr(L.Count) + L[1] + L.Strings[2]", "String:3b cd" },
        { "L := TStringList.Create; L.Add('a b'); L.Add('c'); R := L.CommaText", "String:\"a b\",c" },
        { "L := TStringList.Create; L.Delimiter := ';'; L.DelimitedText := 'x;y'; R := L[1]", "String:y" },
        // Blanks separate items as delimiters do, unless quoted; quoting follows QuoteChar.
        { "L := TStringList.Create; L.CommaText := 'x y,z'; R := IntToStr(L.Count) + L[0] + L[1] + L[2]", "String:3xyz" },
        { "L := TStringList.Create; L.CommaText := '  a , \"b \"\"c\"\"\" ,, d '; R := IntToStr(L.Count) + '|' + L[1] + '|' + L[2] + '|' + L[3]",
          "String:4|b \"c\"||d" },
        { "L := TStringList.Create; L.CommaText := 'a,'; R := L.Count", "Integer:2" },
        { "L := TStringList.Create; L.Delimiter := ';'; L.DelimitedText := 'x y;z'; R := IntToStr(L.Count) + L[1]", "String:3y" },
        { "L := TStringList.Create; L.Delimiter := ';'; L.QuoteChar := ''''; L.DelimitedText := '''a b'';c'; R := L[0]", "String:a b" },
        { "L := TStringList.Create; L.Delimiter := ';'; L.StrictDelimiter := True; L.DelimitedText := 'x y;z'; R := IntToStr(L.Count) + L[0]",
          "String:2x y" },
        { "L := TStringList.Create; L.Add('a b'); L.Add('c;d'); L.Delimiter := ';'; R := L.DelimitedText", "String:\"a b\";\"c;d\"" },
        { "L := TStringList.Create; L.CommaText := L.CommaText; R := L.Count", "Integer:0" },
        { "L := TStringList.Create; L.Add(''); R := L.CommaText", "String:\"\"" },
        { "L := TStringList.Create; L.Add('k=v'); L.Values['n'] := '1'; R := L.Values['k'] + L.Names[1] + L.Values['none']", "String:vn" },
        { "L := TStringList.Create; L.Add('k=v'); L.Values['k'] := ''; R := L.Count", "Integer:0" },
        { "L := TStringList.Create; L.Add('Abc'); R := IntToStr(L.IndexOf('abc')) + IntToStr(L.IndexOf('x'))", "String:0-1" },
        { "L := TStringList.Create; L.CaseSensitive := True; L.Add('Abc'); R := L.IndexOf('abc')", "Integer:-1" },
        { "L := TStringList.Create; L.Sorted := True; L.Add('x'); L.Add('b'); L.Add('x'); R := IntToStr(L.Count) + L[0]", "String:2b" },
        { "L := TStringList.Create; L.Sorted := True; L.Duplicates := dupAccept; L.Add('x'); L.Add('x'); R := L.Count", "Integer:2" },
        { "L := TStringList.Create; L.Sorted := True; L.Duplicates := dupError; L.Add('x'); L.Add('x')",
          "error: String list does not allow duplicates" },
        { "L := TStringList.Create; L.Sorted := True; L.Insert(0, 'x')", "error: Operation not allowed on sorted list" },
        { "L := TStringList.Create; L.Add('a'); R := L[5]", "error: List index out of bounds (5)" },
        { "L := TStringList.Create; L.Add('a'); L.Insert(0, 'b'); L.Exchange(0, 1); L.Delete(1); R := L[0] + IntToStr(L.Count)", "String:a1" },
        { "L := TStringList.Create; L.Add('a'); L[0] := 'z'; R := L[0]", "String:z" },
        { "L := TStringList.Create; L.Free; R := L.Count", "error: object destroyed" },
        // Free on nil (or on a variable never assigned) does nothing, as FreeAndNil relies on.
        { "L := nil; L.Free; R := 1", "Integer:1" },
        { "L.Free; L.Free(); R := 2", "Integer:2" },
        { "L := nil; R := L.Count", "error: Object is nil" },
        { "L := TStringList.Create; R := L.ClassName", "String:TStringList" },
    });
}

// Handlers are tried in order and match by ancestry: EMathError catches EZeroDivide from "/", but
// EDivByZero from div is not an EMathError and falls through to the Exception handler. Likewise
// EListError catches EStringListError. Raising a plain string wraps it in an exception whose
// Message is that text.
TEST(DelphiLibrary, Exceptions)
{
    // The inner finally runs before the outer except, so R becomes 'f' and then 'fe'. An uncaught
    // exception makes the outcome an error, and the value R already held is lost.
    checkTable("Exception", {
        { "try raise Exception.Create('boom'); except on E: Exception do R := E.ClassName + ':' + E.Message; end", "String:Exception:boom" },
        { "try raise EConvertError.CreateFmt('bad %d', [5]); except on E: EConvertError do R := E.Message; end", "String:bad 5" },
        { "try StrToInt('x'); except on E: EConvertError do R := E.Message; end", "String:'x' is not a valid integer value" },
        { "try R := 1 / 0; except on E: EMathError do R := E.ClassName; end", "String:EZeroDivide" },
        { "try R := 1 div 0; except on E: EMathError do R := 'math'; on E: Exception do R := E.ClassName; end", "String:EDivByZero" },
        { "try R := TStringList.Create; R[3] := 'x'; except on E: EListError do R := E.ClassName; end", "String:EStringListError" },
        { "try raise Exception.Create('a'); except on E: Exception do begin E.Message := 'b'; R := E.Message; end; end", "String:b" },
        { "try try raise Exception.Create('inner'); finally R := 'f'; end; except R := R + 'e'; end", "String:fe" },
        { "R := 1; raise Exception.Create('uncaught')", "error: uncaught" },
        { "R := Exception.Create('x'); R := R.Message", "String:x" },
        { "try raise 'text'; except on E: Exception do R := E.Message; end", "String:text" },
    });
}

// Dialogs go to the process's prompter; a scripted one answers them here.
TEST(DelphiLibrary, DialogsGoThroughThePrompter)
{
    struct DialogCase {
        const char* code;
        int answer;         // message result, or -1
        const char* input;  // input answer, or null
        bool cancel;        // cancel the input
        const char* expected;
        const char* asked;  // the text shown
        // Compared for message dialogs alone; input rows fill in type and buttons just to complete
        // the aggregate.
        MsgDlgType type;
        MsgDlgButtons buttons;
    };
    // Buttons may be given as a set or as a ready mask such as mbOKCancel, and both reach the
    // prompter as one mask. ShowMessage arrives as mtCustom with an OK button. A cancelled
    // InputBox returns its default, while a cancelled InputQuery returns False and leaves S
    // untouched, giving 'x-'.
    const DialogCase cases[] = {
        { "R := MessageDlg('Save?', mtConfirmation, [mbYes, mbNo, mbCancel], 0)", mrNo, nullptr, false, "Integer:7", "Save?",
          MsgDlgType::mtConfirmation, mbYesNoCancel },
        { "R := MessageDlg('Done', mtInformation, [mbOK], 0) = mrOk", mrOk, nullptr, false, "Boolean:True", "Done",
          MsgDlgType::mtInformation, mbOK },
        { "R := MessageDlg('Retry?', mtWarning, mbOKCancel, 0)", mrCancel, nullptr, false, "Integer:2", "Retry?", MsgDlgType::mtWarning,
          mbOKCancel },
        { "R := MessageDlg('One', mtError, mbOK, 0)", mrOk, nullptr, false, "Integer:1", "One", MsgDlgType::mtError, mbOK },
        { "ShowMessage('Hello ' + IntToStr(5)); R := 1", mrOk, nullptr, false, "Integer:1", "Hello 5", MsgDlgType::mtCustom, mbOK },
        { "R := InputBox('Cap', 'Name:', 'def')", -1, "Bob", false, "String:Bob", "Name:", MsgDlgType::mtInformation, 0 },
        { "R := InputBox('Cap', 'Name:', 'def')", -1, nullptr, true, "String:def", "Name:", MsgDlgType::mtInformation, 0 },
        { "S := 'x'; if InputQuery('C', 'Value:', S) then R := S else R := '-'", -1, "y", false, "String:y", "Value:",
          MsgDlgType::mtInformation, 0 },
        { "S := 'x'; if InputQuery('C', 'Value:', S) then R := S else R := S + '-'", -1, nullptr, true, "String:x-", "Value:",
          MsgDlgType::mtInformation, 0 },
    };
    for (const DialogCase& c : cases) {
        // A new prompter per row keeps recorded calls and unused answers from leaking into the
        // next row.
        ScriptedPrompter prompter;
        // Declared after the prompter, so it is destroyed first and the installation ends while
        // the prompter still exists.
        PrompterScope scope(prompter);
        // Answers have to be queued before the snippet runs, because the dialog call inside the
        // script takes its answer at once instead of waiting for a user.
        if (c.answer >= 0)
            prompter.answer(c.answer);
        if (c.input)
            prompter.answerInput(QString::fromUtf8(c.input));
        if (c.cancel)
            prompter.cancelNext(ScriptedPrompter::Kind::Input);
        EXPECT_EQ(outcomeOf(QString::fromUtf8(c.code)), QString::fromUtf8(c.expected)) << c.code;
        // This must be an ASSERT since the next line indexes the first call. A failure ends the
        // whole test, including the rows still to come and the ScriptPrompter part below.
        ASSERT_EQ(prompter.calls().size(), 1u) << c.code;
        const ScriptedPrompter::Call& call = prompter.calls()[0];
        EXPECT_EQ(call.text, QString::fromUtf8(c.asked)) << c.code;
        if (call.kind == ScriptedPrompter::Kind::Message) {
            EXPECT_EQ(call.type, c.type) << c.code;
            EXPECT_EQ(call.buttons, c.buttons) << c.code;
        }
        // Together with the next check this ties dialogs and answers one to one: nothing asked
        // beyond what was scripted, and no answer left over.
        EXPECT_TRUE(prompter.unexpected().empty()) << c.code;
        EXPECT_TRUE(prompter.allAnswersUsed()) << c.code;
    }
    // The older ScriptPrompter interface answers the same prompter while installed.
    struct Recording : ScriptPrompter {
        // Holds the calls in order, each prefixed with the kind of method that logged it, so one
        // list comparison checks order, text and arguments together.
        QStringList seen;
        void showMessage(const QString& text) override { seen << QStringLiteral("show:") + text; }
        // Type and buttons arrive as plain integers here, so mtConfirmation with mbYesNo is logged
        // as "dlg:b:3:3".
        int messageDlg(const QString& text, int type, int buttons) override
        {
            seen << QStringLiteral("dlg:%1:%2:%3").arg(text).arg(type).arg(buttons);
            return mrYes;
        }
        // The caption is left unnamed and unlogged, which is why 'c' from the InputBox call
        // appears nowhere in the expected list.
        bool inputQuery(const QString&, const QString& prompt, QString& value) override
        {
            seen << QStringLiteral("input:") + prompt;
            // Overwrites the default 'e' passed in by InputBox; returning true then makes the
            // typed text the result.
            value = QStringLiteral("typed");
            return true;
        }
    };
    // Gives the test a known prompter underneath, so it can check both that it is bypassed and
    // that it is current again afterwards.
    ScriptedPrompter outer;
    PrompterScope scope(outer);
    // The test keeps its own shared reference so that it can read the log after the script has
    // run.
    auto recording = std::make_shared<Recording>();
    setScriptPrompter(recording);
    // mrYes is 6, and IntToStr joins it to the typed text as '6typed'.
    EXPECT_EQ(outcomeOf("ShowMessage('a'); R := IntToStr(MessageDlg('b', mtConfirmation, mbYesNo, 0)) + InputBox('c', 'd', 'e')"),
              "String:6typed");
    EXPECT_EQ(recording->seen, QStringList({ "show:a", "dlg:b:3:3", "input:d" }));
    // Passing null uninstalls the recording, and has to come before the check that the outer
    // prompter is current.
    setScriptPrompter(nullptr);
    EXPECT_EQ(&Prompter::current(), &outer);
    // The script's three dialogs went to the recording alone, so the outer prompter must have seen
    // none of them.
    EXPECT_TRUE(outer.calls().empty());

    // The outer prompter is still installed here with no answers queued. An unknown dialog type,
    // or a set element that is no button, is expected to raise a range error instead of producing
    // a dialog result.
    checkTable("dialog errors", {
        { "MessageDlg('x', 9, [mbOK], 0)", "error: Range check error" },
        { "MessageDlg('x', mtError, [mbOK, 42], 0)", "error: Range check error" },
    });
}

} // namespace
