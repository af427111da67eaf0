/*
 * Runs small Delphi-style scripts and compares what comes out with expected text, so the language
 * rules are pinned down by examples rather than by looking inside the interpreter. Most tests are
 * tables: a row's source goes to a helper that evaluates it, and the outcome's value, or its error
 * message and position, is compared with the row. The later tests take the "DelphiScript" frontend
 * and query or edit source text without running it: outlining routines, matching them to events,
 * adding and removing handlers. Some of the edited text is then given to a Scripter to prove that
 * it still runs. The tests share no state, so they can run in any order.
 */
#include "platform/script/tests/helpers.h"

#include "platform/script/frontend.h"

using namespace vmo;
using namespace vmo::script;
using namespace vmo::script::testing;

namespace {

// The expected text holds the type as well as the value, so a right number of the wrong type
// fails: 7 / 2 must be Double:3.5 while 7 div 2 must be Integer:3.
struct ExprCase {
    const char* expr;
    const char* expected; // show() of the value
};

TEST(DelphiLanguage, ExpressionsFollowVariantRules)
{
    // Several rows pin rules that are easy to break. The remainder takes the sign of the dividend:
    // -7 div 3 is -2, and -7 - (-2 * 3) leaves -1. The row with 1 div 0 can only succeed if "or"
    // skips its right side once the left is True, because evaluating it raises an error. A numeric
    // string next to a number is added, so '5' + 3 is 8, while two strings are joined. Integer
    // overflow widens to Int64 instead of wrapping, and string indexes start at 1.
    const ExprCase cases[] = {
        { "1 + 2 * 3", "Integer:7" },
        { "(1 + 2) * 3", "Integer:9" },
        { "7 div 2", "Integer:3" },
        { "-7 mod 3", "Integer:-1" },
        { "7 / 2", "Double:3.5" },
        { "2147483647 + 1", "Int64:2147483648" },
        { "'ab' + 'cd'", "String:abcd" },
        { "'5' + 3", "Integer:8" },
        { "1 shl 4", "Integer:16" },
        { "$FF and $0F", "Integer:15" },
        { "True and not False", "Boolean:True" },
        { "(1 < 2) or (1 div 0 = 0)", "Boolean:True" },
        { "3 xor 5", "Integer:6" },
        { "'abc' < 'abd'", "Boolean:True" },
        { "'ABC' = 'abc'", "Boolean:False" },
        { "3 in [1, 2..4]", "Boolean:True" },
        { "'x' in ['a', 'y']", "Boolean:False" },
        { "'hello'[2]", "String:e" },
        { "'it''s'#33", "String:it's!" },
        { "[1, 'a', 2.5]", "[Integer:1,String:a,Double:2.5]" },
        { "nil = nil", "Boolean:True" },
        { "Null = Null", "Boolean:True" },
        { "VarIsNull(Null + 1)", "Boolean:True" },
        { "Unassigned = 0", "Boolean:True" },
    };
    for (const ExprCase& c : cases) {
        const Outcome o = evalExpr(QString::fromLatin1(c.expr));
        // A failed EXPECT doesn't stop the loop, so one run reports all the broken rows; the
        // expression is printed because the loop gives no other clue to which row failed.
        EXPECT_TRUE(o.ok) << c.expr << ": " << o.error.toStdString();
        EXPECT_EQ(show(o.value).toStdString(), c.expected) << c.expr;
    }
}

// Line and column count from 1. In "  R := 1 div 0;" the R after two spaces is column 3.
struct ErrorCase {
    const char* script;
    int line;
    int column;
    const char* message;
};

TEST(DelphiLanguage, ErrorsCarryLineColumnAndMessage)
{
    // The column depends on the kind of error. Syntax errors point at the offending token: in "  R
    // := 1 +;" the semicolon is the 11th character. Failures while a statement runs, such as the
    // division by zero or the index out of range, point at the start of the statement, column 3.
    // Errors about a call's arguments are closer: the var parameter row points at the argument 1 +
    // 2, and the row with too few arguments at the name F. An unterminated comment is reported
    // where it opens, not at the end of the text. In the last row B is nested in A, so the main
    // block can't see it.
    const ErrorCase cases[] = {
        { "var R;\nbegin\n  R := 1 div 0;\nend.", 3, 3, "Division by zero" },
        { "var R;\nbegin\n  R := 1 +;\nend.", 3, 11, "Expression expected but ';' found" },
        { "var R;\nbegin\n  R := Foo(1);\nend.", 3, 3, "Undeclared identifier: 'Foo'" },
        { "var R;\nbegin\n  R := 'abc'[4];\nend.", 3, 3, "Range check error" },
        { "begin\n  raise Exception.Create('boom');\nend.", 2, 3, "boom" },
        { "procedure P(var X); begin end;\nbegin\n  P(1 + 2);\nend.", 3, 5, "Types of actual and formal var parameters must be identical" },
        { "begin\n  break;\nend.", 2, 3, "BREAK outside a loop" },
        { "var R;\nbegin\n  R := 'x' { open", 3, 12, "Unterminated comment" },
        { "var R;\nbegin\n  R := StrToInt('12a');\nend.", 3, 3, "'12a' is not a valid integer value" },
        { "begin\n  X := 1\n  Y := 2;\nend.", 3, 3, "';' expected but identifier 'Y' found" },
        { "procedure P(A: Integer = 1;\n  B: Integer); begin end;\nbegin end.", 2, 3, "Default value required for 'B'" },
        { "procedure P(var A: Integer = 1); begin end;\nbegin end.", 1, 28, "Default values are not allowed for var and out parameters" },
        { "function F(A, B: Integer): Integer; begin end;\nvar R;\nbegin\n  R := F(1);\nend.", 4, 8, "Not enough actual parameters" },
        { "type\n  TForm1 = class(TForm)\n  end;\nbegin end.", 2, 12, "Class and interface types are not supported in scripts" },
        { "var A: array[1..3] of Integer;\nbegin\n  A[4] := 1;\nend.", 3, 3, "Variant array index out of bounds" },
        { "type TR = record X: Integer; end;\nvar P: TR;\nbegin\n  P := 5;\nend.", 4, 3, "Incompatible types: 'TR' and 'Integer'" },
        { "var A: array[1..N] of Integer;\nbegin end.", 1, 17, "Constant expression expected" },
        { "procedure A;\n  procedure B; begin end;\nbegin end;\nbegin\n  B;\nend.", 5, 3, "Undeclared identifier: 'B'" },
    };
    for (const ErrorCase& c : cases) {
        const Outcome o = runScript(QString::fromUtf8(c.script));
        EXPECT_FALSE(o.ok) << c.script;
        // The message is compared whole, so changing its wording or its quotes in the interpreter
        // breaks rows here.
        EXPECT_EQ(o.error.toStdString(), c.message) << c.script;
        EXPECT_EQ(o.line, c.line) << c.script;
        EXPECT_EQ(o.column, c.column) << c.script;
    }
}

// Scripts put their answer in the global R, and expected is its final type and value. The name
// only labels a failure.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* expected;
};

// Taking the array by reference lets the compiler deduce N and keeps the range-for below working.
// A table passed as a plain pointer would lose its length, so tables must be real arrays.
template <size_t N>
void checkScripts(const ScriptCase (&cases)[N])
{
    for (const ScriptCase& c : cases) {
        const Outcome o = runScript(QString::fromUtf8(c.script));
        // The error position is printed too, since these scripts pack many statements into a line
        // and the message alone would not show which one failed.
        EXPECT_TRUE(o.ok) << c.name << ": " << o.error.toStdString() << " at " << o.line << ":" << o.column;
        // The script is read as UTF-8 but the expected text as Latin-1, so scripts may use
        // Cyrillic names while expected values in these tables must stay ASCII.
        EXPECT_EQ(show(o.value), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(DelphiLanguage, StatementsAndRoutines)
{
    // The results are chosen so that a wrong step shows. The first loop sums 1 to 10 to 55 and the
    // second stops at 5, giving 55 * 100 + 5 = 5505. In the downto row 7 is skipped and 3 breaks
    // before it is added, leaving 98654. F(4) exits with 8, while F(0) runs on to -1, so the sum
    // is 7. In the keyword row one name looks like "do" but ends in a Cyrillic letter, and must
    // remain a name. The division by zero must pass over the EMathError branch and reach
    // EDivByZero. R is Empty when no main block assigns it.
    const ScriptCase cases[] = {
        { "for and while", "var R, i;\nbegin R := 0; for i := 1 to 10 do R := R + i; i := 0; while i < 5 do i := i + 1; R := R * 100 + i; end.",
          "Integer:5505" },
        { "downto, break, continue",
          "var R, i;\nbegin R := ''; for i := 9 downto 1 do begin if i = 7 then continue; if i < 4 then break; R := R + IntToStr(i); end; end.",
          "String:98654" },
        { "repeat", "var R;\nbegin R := 0; repeat Inc(R, 3) until R > 10; end.", "Integer:12" },
        { "keywords in any case; names that begin with one, are longer or go beyond ASCII stay names",
          "VAR R, Beginning, implementationDetails, Конец, Dо;\nBEGIN Beginning := 2; implementationDetails := 3; Конец := 4; Dо := 5;\n"
          "IF Конец > Beginning THEN R := Beginning * implementationDetails * Конец + Dо ELSE R := 0; eNd.",
          "Integer:29" },
        { "case ordinals and strings",
          "var R; function K(X): String; begin case X of 1, 2: Result := 'low'; 3..9: Result := 'mid'; 'a': Result := 'char' else Result := 'other' end; end;\n"
          "begin R := K(2) + K(5) + K('a') + K(42); end.",
          "String:lowmidcharother" },
        { "function name as result, exit", "var R;\nfunction F(N: Integer): Integer; begin F := N * 2; if N > 0 then Exit; F := -1; end;\nbegin R := F(4) + F(0); end.",
          "Integer:7" },
        { "var and out parameters",
          "var R, A, B;\nprocedure Swap(var X, Y); var T; begin T := X; X := Y; Y := T; end;\nprocedure Init(out Z: Integer); begin Z := 7; end;\n"
          "begin A := 1; B := 'two'; Swap(A, B); Init(R); R := A + IntToStr(B) + IntToStr(R); end.",
          "String:two17" },
        { "typed locals start empty", "var R;\nfunction F: String; var I: Integer; S: String; B: Boolean; begin Result := IntToStr(I) + '[' + S + ']' + BoolToStr(B, True); end;\nbegin R := F; end.",
          "String:0[]False" },
        { "recursion and forward declarations",
          "function Fib(N: Integer): Integer; forward;\nvar R;\nfunction Twice(N): Integer; begin Result := Fib(N) * 2; end;\n"
          "function Fib(N: Integer): Integer; begin if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2); end;\n"
          "begin R := Twice(15); end.",
          "Integer:1220" },
        { "with on an object and on a record",
          "type TP = record X, Y: Integer; end;\nvar R, L; P: TP;\n"
          "begin L := TStringList.Create; with L do begin Add('a'); Add('b'); end; with P do begin X := 2; Y := L.Count + 1; end;\n"
          "R := P.X * 10 + P.Y; end.",
          "Integer:23" },
        { "try except on class", "var R;\nbegin try R := 1 div 0; except on E: EMathError do R := 'math'; on E: EDivByZero do R := 'div: ' + E.Message; end; end.",
          "String:div: Division by zero" },
        { "try finally runs", "var R;\nbegin R := 'a'; try try raise Exception.Create('x'); finally R := R + 'f'; end; except R := R + 'e'; end; end.",
          "String:afe" },
        { "re-raise", "var R;\nbegin try try raise EConvertError.Create('c'); except raise; end; except on E: EConvertError do R := E.ClassName + E.Message; end; end.",
          "String:EConvertErrorc" },
        { "string index assignment", "var R;\nbegin R := 'cat'; R[1] := 'b'; end.", "String:bat" },
        { "variant arrays", "var R, A, i;\nbegin A := VarArrayCreate([1, 3], varVariant); for i := 1 to 3 do A[i] := i * i; R := A[1] + A[2] + A[3] + VarArrayHighBound(A, 1); end.",
          "Integer:17" },
        { "const and initialised globals", "const K = 6 * 7; Name = 'x';\nvar R; N: Integer = 3;\nbegin R := IntToStr(K) + Name + IntToStr(N); end.", "String:42x3" },
        { "names ignore case", "VAR r;\nPROCEDURE Up(VAR x); BEGIN x := UpperCase(X); END;\nbegin R := 'q'; up(r); end.", "String:Q" },
        { "comments of three kinds", "var R; // one\n{ two } (* three *)\nbegin R := 1 {inline} + (* and *) 2; end.", "Integer:3" },
        { "no main block", "var R;\nprocedure P; begin end;\n", "Empty:" },
    };
    checkScripts(cases);
}

// Stores, counters and loops that take short ways must give what the general rules give.
TEST(DelphiLanguage, ShortWaysAgreeWithTheGeneralRules)
{
    // Assigning an array gives an independent value: after B := A, B[0] := B[2] changes only B, so
    // A reads 113 and B 32. An untouched element is Empty, type code 0, and stays so when assigned
    // to itself. Counters widen past 2147483647: m and n both reach 2147483648 with type code 20,
    // and their difference is 0. A for loop must stop at the Integer limit without stepping past
    // it, leaving i at 2147483647, and an empty loop leaves i at 9. 2000000 * 1103 + 12345 is
    // 2206012345, too big for Integer, and its remainder is 5727.
    const ScriptCase cases[] = {
        { "elements copied within an array and from one that shares it",
          "var R, A, B;\nbegin A := VarArrayOf([1, 2, 3]); B := A; B[0] := B[2]; A[1] := A[0];\n"
          "R := IntToStr(A[0]) + IntToStr(A[1]) + IntToStr(A[2]) + '|' + IntToStr(B[0]) + IntToStr(B[1]); end.",
          "String:113|32" },
        { "a swap through a var parameter, texts and numbers",
          "var R, A;\nprocedure Swap(var X; I, J); var T; begin T := X[I]; X[I] := X[J]; X[J] := T; end;\n"
          "begin A := VarArrayOf(['a', 2]); Swap(A, 0, 1); R := IntToStr(A[0]) + A[1]; end.",
          "String:2a" },
        { "an element given a variable, a constant and itself",
          "var R, A, x;\nbegin A := VarArrayCreate([1, 3], varVariant); x := 'v'; A[1] := x; A[2] := 7; A[3] := A[3]; A[2] := A[2];\n"
          "R := A[1] + IntToStr(A[2]) + IntToStr(VarType(A[3])); end.",
          "String:v70" },
        { "counters past the Integer range",
          "var R, n, m;\nbegin n := 2147483646; n := n + 1; m := n; Inc(m); n := n + 1; R := IntToStr(VarType(m)) + IntToStr(VarType(n)) + IntToStr(n - m); end.",
          "String:20200" },
        { "for loops up to the Integer limits, down, and empty",
          "var R, i, k;\nbegin R := ''; k := 0; for i := 2147483646 to 2147483647 do k := k + 1; R := IntToStr(k) + IntToStr(i);\n"
          "for i := -2147483647 downto -2147483648 do k := k + 1; R := R + IntToStr(k); i := 9; for i := 5 to 1 do k := 0; R := R + IntToStr(i) + IntToStr(k); end.",
          "String:22147483647494" },
        { "nested operators that overflow or divide by nothing",
          "var R, x, y;\nbegin x := 2000000; y := 0; R := IntToStr((x * 1103 + 12345) mod 1000003) + IntToStr(VarType(x * 1103 + 12345));\n"
          "try R := R + IntToStr((x + 1) mod y); except on E: Exception do R := R + '|' + E.ClassName; end; end.",
          "String:572720|EDivByZero" },
    };
    checkScripts(cases);
}

TEST(DelphiLanguage, TypesDefaultParametersAndNestedRoutines)
{
    // Defaults may be constant expressions: F(1) adds K * 2 = 10 and yields 11x. Count(3) makes 1
    // + 2 + 4 + 8 = 15 calls that all add to the outer Calls, so inner recursion must keep
    // reaching the same enclosing frame. Records are copied: Touch changes only its copy and
    // Items[1].Code stays 4, while Change raises Items[2].Code from 0 to 1, giving 41. In the last
    // row F resizes D while D[1] is being assigned, so the store must land in the array as it
    // stands after F returns, not in storage found earlier: 5 * 10 + 1 = 51.
    const ScriptCase cases[] = {
        { "default parameter values",
          "const K = 5;\nvar R;\nfunction F(A: Integer; B: Integer = K * 2; C: String = 'x'): String; begin Result := IntToStr(A + B) + C; end;\n"
          "function G(N: Integer = 7): Integer; begin G := N; end;\nbegin R := F(1) + F(1, 2) + F(1, 2, 'y') + IntToStr(G); end.",
          "String:11x3x3y7" },
        { "nested routines reach the enclosing locals and parameters",
          "var R;\nfunction Sum(N: Integer): Integer;\nvar Total, i;\n  procedure Add(X: Integer); begin Total := Total + X; end;\n"
          "  function Twice(X: Integer): Integer;\n    function Inner: Integer; begin Inner := X * 2 + N - N; end;\n  begin Result := Inner; end;\n"
          "begin Total := 0; for i := 1 to N do Add(Twice(i)); Result := Total; end;\nbegin R := Sum(4); end.",
          "Integer:20" },
        { "recursive nested routine",
          "var R;\nfunction Count(N): Integer;\nvar Calls;\n  procedure Walk(D); begin Calls := Calls + 1; if D > 0 then begin Walk(D - 1); Walk(D - 1); end; end;\n"
          "begin Calls := 0; Walk(N); Result := Calls; end;\nbegin R := Count(3); end.",
          "Integer:15" },
        { "records are values",
          "type TPoint = record X, Y: Integer; Name: String; end;\nvar R; P, Q: TPoint;\n"
          "begin P.X := 1; P.Name := 'p'; Q := P; Q.X := 5; R := IntToStr(P.X) + P.Name + IntToStr(Q.X) + IntToStr(Q.Y); end.",
          "String:1p50" },
        { "records passed by value and in arrays",
          "type TItem = record Code: Integer; end; TItems = array[1..2] of TItem;\nvar R; Items: TItems;\n"
          "procedure Touch(I: TItem); begin I.Code := 99; end;\nprocedure Change(var I: TItem); begin I.Code := I.Code + 1; end;\n"
          "begin Items[1].Code := 4; Touch(Items[1]); Change(Items[2]); R := Items[1].Code * 10 + Items[2].Code; end.",
          "Integer:41" },
        { "static arrays start at their element's empty value",
          "type TRow = array[1..3] of Integer;\nvar R; A: TRow; M: array[0..1, 0..1] of String;\n"
          "begin A[2] := 7; M[1, 0] := 'm'; R := IntToStr(A[1] + A[2]) + M[1, 0] + M[0, 1] + IntToStr(Length(A)) + IntToStr(Low(A)); end.",
          "String:7m31" },
        { "enumerations, arrays by enumeration, dynamic arrays",
          "type TColor = (clRed, clGreen, clBlue);\nvar R; Names: array[TColor] of String; D: array of Integer; C: TColor;\n"
          "begin Names[clGreen] := 'g'; C := clBlue; SetLength(D, 3); D[2] := Ord(C); SetLength(D, 4);\n"
          "R := Names[1] + IntToStr(Length(D)) + IntToStr(D[2] + D[3]); end.",
          "String:g42" },
        { "local types, aliases, sets and subranges",
          "type TCode = Integer; TDigit = 0..9; TDigits = set of TDigit;\nvar R;\n"
          "function F: String;\ntype TPair = record A, B: TCode; end;\nvar P: TPair; D: TDigit; S: TDigits;\n"
          "begin P.A := 2; D := 3; S := [1, 3]; if D in S then Result := IntToStr(P.A + P.B + D); end;\nbegin R := F; end.",
          "String:5" },
        { "string length set", "var R; begin R := 'abc'; SetLength(R, 2); R := R + '|'; end.", "String:ab|" },
        { "an element whose array the value's routine grows",
          "var R; D: array of Integer;\nfunction F: Integer; begin SetLength(D, 100000); Result := 5; end;\n"
          "begin SetLength(D, 2); D[1] := F; R := D[1] * 10 + Length(D) div 100000; end.",
          "Integer:51" },
    };
    checkScripts(cases);
}

TEST(DelphiLanguage, SyntaxCheckReportsTheFirstError)
{
    // Only the syntax is checked here and nothing is run, so the undeclared X and Y don't matter
    // and the first complaint is the missing value after the assignment sign.
    Scripter s;
    s.setScriptText(QStringLiteral("begin\n  if X then\n    Y := ;\nend."));
    int line = 0, column = 0;
    QString message;
    EXPECT_FALSE(s.CheckSyntaxEx2(line, column, message));
    EXPECT_EQ(line, 3);
    // In "    Y := ;" the semicolon is the 10th character.
    EXPECT_EQ(column, 10);
    EXPECT_EQ(message, "Expression expected but ';' found");
    s.setScriptText(QStringLiteral("begin end."));
    // The same Scripter is used again, so an error from the previous text must not carry over once
    // the text is replaced.
    EXPECT_TRUE(s.CheckSyntaxEx2(line, column, message));
}

TEST(DelphiLanguage, OutlineListsModuleRoutines)
{
    const OutlineCase cases[] = {
        { "forward declaration counts once, at its body",
          "procedure A; forward;\nprocedure B;\nbegin\n  A;\nend;\nprocedure A;\nbegin\nend;\nbegin\nend.",
          "B 2-5 P procedure B;\nA 6-8 P procedure A;" },
        { "nested routines belong to their outer routine",
          "function Outer(X: Integer): Integer;\n  procedure Inner;\n    procedure Deepest;\n    begin\n    end;\n  begin\n  end;\n"
          "begin\n  Result := X;\nend;\nprocedure Next;\nbegin\nend;",
          "Outer 1-10 F function Outer(X: Integer): Integer;\nNext 11-13 P procedure Next;" },
        { "comments and strings hide headings",
          "// procedure Fake;\n{ procedure Fake2; }\n(* function Fake3: Integer; *)\nprocedure Real;\nbegin\n  S := 'procedure Fake4; begin';\nend;",
          "Real 4-7 P procedure Real;" },
        { "methods are listed by their own name",
          "procedure TForm1.Button1Click(Sender: TObject);\nbegin\nend;\nfunction TOrder.Total: Double;\nbegin\n  Result := 0;\nend;",
          "Button1Click 1-3 P procedure TForm1.Button1Click(Sender: TObject);\nTotal 4-7 F function TOrder.Total: Double;" },
        { "Cyrillic names",
          "procedure Провести(Сумма: Double);\nbegin\nend;\nfunction Итог: Double;\nbegin\nend;",
          "Провести 1-3 P procedure Провести(Сумма: Double);\nИтог 4-6 F function Итог: Double;" },
        { "case and try blocks end inside the body",
          "procedure A;\nbegin\n  case X of\n    1: try\n      Y;\n    except\n    end;\n  end;\nend;\nprocedure B;\nbegin\nend;",
          "A 1-9 P procedure A;\nB 10-12 P procedure B;" },
        { "headings are trimmed lines, CR line ends and a last line without a line end",
          "  procedure A;  \r\nbegin\r\nend;\r\n\tfunction B: Integer;",
          "A 1-3 P procedure A;\nB 4-0 F function B: Integer;" },
        { "heading spread over lines shows its first line",
          "procedure Long(A: Integer;\n  B: Integer);\nbegin\nend;",
          "Long 1-4 P procedure Long(A: Integer;" },
        { "no routines", "begin\nend.", "" },
    };
    const Frontend* f = findLanguage("DelphiScript");
    // The pointer is used right below, so the test must stop here if the language isn't
    // registered.
    ASSERT_TRUE(f);
    for (const OutlineCase& c : cases)
        EXPECT_EQ(outlineText(f->outline(QString::fromUtf8(c.text))), QString::fromUtf8(c.expected)) << c.label;
}

TEST(DelphiLanguage, OutlineServicesTolerateBrokenText)
{
    const Frontend* f = findLanguage("DelphiScript");
    ASSERT_TRUE(f);
    // The open string and the missing end imitate a unit that is still being typed. The outline
    // must still give what can be known: A in full, and B with its start only.
    const QString text = QStringLiteral("unit Unit1;\n\nprocedure A;\nbegin\n  if x then begin end;\nend;\n\nfunction B(X: Integer): String;\nbegin\n  s := 'unterminated\n");
    const Outline o = f->outline(text);
    EXPECT_EQ(o.moduleName, "Unit1");
    // ASSERT rather than EXPECT, because the indexing that follows would read past the end of a
    // shorter list.
    ASSERT_EQ(o.procedures.size(), 2u);
    EXPECT_EQ(o.procedures[0].name, "A");
    EXPECT_EQ(o.procedures[0].line, 3);
    EXPECT_EQ(o.procedures[0].endLine, 6);
    EXPECT_EQ(o.procedures[1].name, "B");
    EXPECT_TRUE(o.procedures[1].isFunction);
    // Zero marks a body whose end was never found.
    EXPECT_EQ(o.procedures[1].endLine, 0);
    // The routine is declared as B; looking it up as "b" shows that names are matched without
    // regard to case, even in broken text.
    EXPECT_TRUE(f->procedureExists(text, "b"));
    EXPECT_FALSE(f->procedureExists(text, "C"));
    EXPECT_TRUE(f->isIdentifier("Button1Click"));
    EXPECT_FALSE(f->isIdentifier("begin"));
    EXPECT_FALSE(f->isIdentifier("1abc"));
    EXPECT_EQ(f->renameModule(text, "Orders").section(u'\n', 0, 0), "unit Orders;");
    EXPECT_EQ(f->commentMarker(), "//");

    // Nested routines and procedural types are not module procedures, and the main block
    // is the first begin no heading waits for.
    const QString nested = QStringLiteral("type TProc = procedure(Sender) of object;\nprocedure Outer;\n  procedure Inner;\n  begin\n  end;\n"
                                          "begin\n  Inner;\nend;\n\nbegin\n  Outer;\nend.");
    const Outline on = f->outline(nested);
    ASSERT_EQ(on.procedures.size(), 1u);
    EXPECT_EQ(on.procedures[0].name, "Outer");
    EXPECT_EQ(on.procedures[0].endLine, 8);
    // The handler goes just before the main block, with a blank line on both sides. With a null
    // event type it gets no parameters, and a null caret is accepted when the caller doesn't need
    // the position.
    EXPECT_TRUE(f->addEventHandler(nested, "Click", nullptr, nullptr).contains("end;\n\nprocedure Click;\nbegin\n  \nend;\n\nbegin\n  Outer;"));

    rtti::EventTypeInfo type;
    type.params = rtti::parseParams("Sender: TObject; var CanClose: Boolean");
    int caret = 0;
    const QString withHandler = f->addEventHandler(QStringLiteral("var X;\n\nbegin\n  X := 1;\nend."), "FormCloseQuery", &type, &caret);
    // The generated heading leaves out the parameter types but keeps var; without it, a handler's
    // change to CanClose would not get back to the caller.
    EXPECT_TRUE(withHandler.contains("procedure FormCloseQuery(Sender; var CanClose);\nbegin\n  \nend;\n\nbegin")) << withHandler.toStdString();
    // The caret is a line number counted from 1, while section() counts from 0, hence the - 1. It
    // must name the indented blank line between begin and end, where typing starts.
    EXPECT_EQ(withHandler.section(u'\n', caret - 1, caret - 1), "  ");
    Scripter s;
    s.setScriptText(withHandler);
    // Matching text alone would not prove that the insertion left a valid script, so the result is
    // run.
    EXPECT_NO_THROW(s.Run());

    bool hasProc = false;
    for (const auto& t : f->templates())
        hasProc |= t.name == "proc";
    EXPECT_TRUE(hasProc);
}

TEST(DelphiLanguage, HandlerServicesOfTheDesigner)
{
    const Frontend* f = findLanguage("DelphiScript");
    ASSERT_TRUE(f);
    // These routines differ in one respect at a time: parameters, body, local declarations, or
    // being a function. The layout matters as well, because the removal checks below compare exact
    // line breaks.
    const QString text = QStringLiteral("var Count;\n\n"
                                        "procedure Clicked(Sender: TObject);\nbegin\nend;\n\n"
                                        "procedure KeyPressed(Sender: TObject; var Key: Char);\nbegin\n  Key := #0;\nend;\n\n"
                                        "procedure Commented(Sender);\nbegin\n  // later\nend;\n\n"
                                        "procedure WithLocals(Sender);\nvar X;\nbegin\nend;\n\n"
                                        "function Total(Sender): Integer;\nbegin\nend;\n\n"
                                        "procedure Inline(Sender); begin end;\n\n"
                                        "begin\n  Count := 0;\nend.");
    rtti::EventTypeInfo notify, keyPress;
    notify.params = rtti::parseParams("Sender: TObject");
    keyPress.params = rtti::parseParams("Sender: TObject; var Key: Char");
    // The two fits flags say whether the routine can handle the Sender-only event and the one with
    // a var Key. The empty flag is independent of them: Total is empty, yet fits neither event.
    struct Case {
        const char* name;
        bool fitsNotify;
        bool fitsKeyPress;
        bool empty;
    } cases[] = {
        { "Clicked", true, false, true },
        { "KeyPressed", false, true, false },
        { "Commented", true, false, false },  // a comment is something
        { "WithLocals", true, false, false }, // so are declarations
        { "Total", false, false, true },      // a function handles nothing
        { "Inline", true, false, true },
        { "Missing", false, false, false },
    };
    const Outline outline = f->outline(text);
    for (const Case& k : cases) {
        // Names the current row in a failure message, since the checks below print only their own
        // expressions.
        SCOPED_TRACE(k.name);
        const auto it = std::find_if(outline.procedures.begin(), outline.procedures.end(),
                                     [&](const OutlineEntry& e) { return e.name == QLatin1String(k.name); });
        // "Missing" isn't in the outline, so its fits flags are not checked. The emptiness check
        // below still runs for it and must answer false for an unknown name.
        if (it != outline.procedures.end()) {
            EXPECT_TRUE(it->paramsKnown);
            // An untyped parameter is enough for a match: Commented(Sender) fits an event that
            // declares Sender: TObject. The number of parameters must agree, so KeyPressed with
            // two doesn't fit this event.
            EXPECT_EQ(f->handlerFits(*it, &notify), k.fitsNotify);
            EXPECT_EQ(f->handlerFits(*it, &keyPress), k.fitsKeyPress);
        }
        EXPECT_EQ(f->isEmptyProcedure(text, QLatin1String(k.name)), k.empty);
    }
    const auto key = std::find_if(outline.procedures.begin(), outline.procedures.end(), [](const OutlineEntry& e) { return e.name == "KeyPressed"; });
    // Guards the dereference of key below; the size check after it does the same for params[1].
    ASSERT_NE(key, outline.procedures.end());
    ASSERT_EQ(key->params.size(), 2u);
    EXPECT_EQ(key->params[1].name, "Key");
    EXPECT_TRUE(key->params[1].byRef);
    EXPECT_EQ(key->params[1].type.kind, rtti::TypeKind::Char);

    // Removing takes the procedure's lines and one blank line after it; the rest runs.
    const QString without = f->removeProcedure(text, QStringLiteral("Clicked"));
    EXPECT_FALSE(f->procedureExists(without, QStringLiteral("Clicked")));
    // Comparing the start of the text proves that exactly one blank line remains between the
    // declaration and the next procedure: too few or too many removed lines would both fail.
    EXPECT_TRUE(without.startsWith(QStringLiteral("var Count;\n\nprocedure KeyPressed(")));
    // Removing an unknown name returns the text unchanged instead of failing.
    EXPECT_EQ(f->removeProcedure(text, QStringLiteral("Missing")), text);
    // A procedure sharing its line with other code is left alone.
    const QString shared = QStringLiteral("procedure A; begin end; procedure B; begin end;\nbegin\nend.");
    // Removal works on whole lines, so taking B out here would take A with it.
    EXPECT_EQ(f->removeProcedure(shared, QStringLiteral("B")), shared);
    // A made handler, emptied again, goes away cleanly.
    int caret = 0;
    const QString base = QStringLiteral("begin\nend.");
    const QString added = f->addEventHandler(base, QStringLiteral("Button1Click"), &notify, &caret);
    // The new body holds only an indented blank line, and that must count as empty, or an unused
    // handler could not be recognised as such.
    EXPECT_TRUE(f->isEmptyProcedure(added, QStringLiteral("Button1Click")));
    const QString back = f->removeProcedure(added, QStringLiteral("Button1Click"));
    // The text after the round trip isn't compared with base, so leftover blank lines would pass;
    // what is required is that the name is gone and that the script below still runs.
    EXPECT_FALSE(back.contains(QStringLiteral("Button1Click")));
    Scripter s;
    s.setScriptText(back);
    EXPECT_NO_THROW(s.Run());
}

} // namespace
