/*
 * Runs small scripts in both languages under a Debugger and checks where they stop and what can be
 * seen there: frames, locals, expressions and errors. The debugger isn't handed the scripter;
 * breakpoints find the code by document name and line, so setName() and setBreakpoint() must
 * agree. An onBreak callback records the stops and returns how to go on. After Run() the tests
 * compare that record and read R through Evaluate(), which uses the module the run left behind.
 */
#include "platform/script/tests/helpers.h"

#include "platform/script/debugger.h"

using namespace vmo;
using namespace vmo::script;

namespace {

// The breakpoints and expected stops below use these line numbers, so an added line shifts them.
// Twice(4) gives 8, and R ends as 9.
const char* kScript = "var R;\n"                 // 1
                      "function Twice(N);\n"     // 2
                      "var L;\n"                 // 3
                      "begin\n"                  // 4
                      "  L := N * 2;\n"          // 5
                      "  Result := L;\n"         // 6
                      "end;\n"                   // 7
                      "begin\n"                  // 8
                      "  R := Twice(4);\n"       // 9
                      "  R := R + 1;\n"          // 10
                      "end.";                    // 11

TEST(Debugger, BreakpointFramesLocalsAndSteps)
{
    Scripter s;
    s.setName("Unit1");
    s.setScriptText(kScript);
    Debugger d;
    d.setBreakpoint("Unit1", 6);
    std::vector<int> lines;
    int hits = 0;
    d.onBreak = [&](BreakContext& ctx) {
        const auto frames = ctx.frames();
        lines.push_back(frames[0].line);
        if (hits++ == 0) {
            EXPECT_EQ(ctx.reason(), BreakReason::Breakpoint);
            EXPECT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[0].description, "Twice(N)");
            EXPECT_EQ(frames[1].line, 9);
            const EvalResult r = ctx.evaluate(0, "L * 2");
            EXPECT_EQ(r.typeName(), "Long");
            EXPECT_EQ(r.text(), "16");
            EXPECT_EQ(ctx.locals(0).size(), 3u); // N, Result, L
            return ResumeAction::StepOut;
        }
        return hits < 4 ? ResumeAction::StepOver : ResumeAction::Continue;
    };
    s.Run();
    EXPECT_EQ((std::vector<int> { 6, 10 }), lines); // step out stops at the caller's next statement
    EXPECT_EQ(s.Evaluate("R").toInt(), 9);
}

TEST(Debugger, BreakOnRequestThenStepInto)
{
    Scripter s;
    s.setName("Unit1");
    s.setScriptText(kScript);
    Debugger d;
    d.requestBreak();
    std::vector<std::pair<int, BreakReason>> stops;
    size_t depthInside = 0;
    d.onBreak = [&](BreakContext& ctx) {
        stops.emplace_back(ctx.frames()[0].line, ctx.reason());
        // The second stop is inside Twice, with the main block's frame below it.
        if (stops.size() == 2)
            depthInside = ctx.frames().size();
        return stops.size() < 3 ? ResumeAction::StepInto : ResumeAction::Continue;
    };
    s.Run();
    const std::vector<std::pair<int, BreakReason>> expected { { 9, BreakReason::Request }, { 5, BreakReason::Step }, { 6, BreakReason::Step } };
    EXPECT_EQ(stops, expected);
    EXPECT_EQ(depthInside, 2u);
    EXPECT_EQ(s.Evaluate("R").toInt(), 9);
}

TEST(Debugger, StopEndsTheRunPastTryExcept)
{
    Scripter s;
    s.setName("Unit1");
    s.setScriptText("var R;\nbegin\n  R := 1;\n  try\n    R := 2;\n  except\n    R := -1;\n  end;\n  R := 3;\nend.");
    Debugger d;
    d.setBreakpoint("Unit1", 5);
    d.onBreak = [](BreakContext&) { return ResumeAction::Abort; };
    // The abort ends in Scripter::entry(), so the host sees a normal return and a script that
    // isn't running.
    EXPECT_NO_THROW(s.Run());
    EXPECT_FALSE(s.isRunning());
    EXPECT_EQ(s.Evaluate("R").toInt(), 1);
}

TEST(Debugger, NestedRoutineFramesSeeTheEnclosingVariables)
{
    Scripter s;
    s.setName("Unit1");
    s.setScriptText("var R;\n"
                    "function Outer(N);\n"
                    "var Acc;\n"
                    "  procedure Add(X);\n"
                    "  begin\n"
                    "    Acc := Acc + X;\n" // 6
                    "  end;\n"
                    "begin\n"
                    "  Acc := 10; Add(N); Result := Acc;\n"
                    "end;\n"
                    "begin R := Outer(5); end.");
    Debugger d;
    d.setBreakpoint("Unit1", 6);
    int hits = 0;
    d.onBreak = [&](BreakContext& ctx) {
        ++hits;
        EXPECT_EQ(ctx.frames().size(), 3u);
        EXPECT_EQ(ctx.frames()[0].description, "Add(X)");
        EXPECT_EQ(ctx.evaluate(0, "Acc + X * N").text(), "35");
        EXPECT_EQ(ctx.evaluate(1, "Acc").text(), "10");
        return ResumeAction::Continue;
    };
    s.Run();
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(s.Evaluate("R").toInt(), 15);
}

TEST(Debugger, RunTimeErrorsSkipOrReturnToTheCaller)
{
    Scripter s;
    s.setName("Unit1");
    s.setScriptText("var R;\nbegin\n  R := 1;\n  R := R div 0;\n  R := R + 10;\nend.");
    Debugger d;
    // Captured by reference, so changing it later switches the same callback for the second run.
    ErrorAction action = ErrorAction::Skip;
    QString seen;
    d.onBreak = [&](BreakContext& ctx) {
        if (ctx.reason() == BreakReason::Error) {
            seen = QStringLiteral("%1:%2").arg(ctx.error()->message()).arg(ctx.frames()[0].line);
            ctx.setErrorAction(action);
        }
        return ResumeAction::Continue;
    };
    s.Run();
    EXPECT_EQ(seen, "Division by zero:4");
    EXPECT_EQ(s.Evaluate("R").toInt(), 11);

    action = ErrorAction::ReturnError;
    EXPECT_THROW(s.Run(), ScriptError);
    EXPECT_EQ(s.Evaluate("R").toInt(), 1);
}

TEST(Debugger, ConditionsAndAbortedEvaluation)
{
    Scripter s;
    s.setName("Unit1");
    s.setScriptText("var R, i;\nfunction Spin: Integer; begin while True do ; end;\nbegin\n  for i := 1 to 5 do\n    R := i;\nend.");
    Debugger d;
    d.setBreakpoint("Unit1", 5, true, "i = 3");
    int hits = 0;
    QString aborted;
    d.onBreak = [&](BreakContext& ctx) {
        ++hits;
        EXPECT_EQ(ctx.evaluate(0, "i").value.toInt(), 3);
        // Spin loops forever, so the flag is set beforehand. The abort comes back as the result's
        // error instead of an exception.
        std::atomic<bool> abort { true };
        aborted = ctx.evaluate(0, "Spin", &abort).error;
        return ResumeAction::Continue;
    };
    s.Run();
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(aborted, "Evaluation aborted");
}

const char* kVbScript = "Dim R\n"             // 1
                        "Function Twice(N)\n" // 2
                        "  Dim L\n"           // 3
                        "  L = N * 2\n"       // 4
                        "  Twice = L\n"       // 5
                        "End Function\n"      // 6
                        "R = Twice(4)\n"      // 7
                        "R = R + 1 : R = R * 2\n"; // 8

TEST(Debugger, StepsThroughAVBScriptProcedure)
{
    Scripter s;
    s.SetLanguage("VBScript");
    s.setName("Module1");
    s.setScriptText(kVbScript);
    Debugger d;
    d.setBreakpoint("Module1", 4);
    std::vector<int> lines;
    d.onBreak = [&](BreakContext& ctx) {
        const auto frames = ctx.frames();
        lines.push_back(frames[0].line);
        if (lines.size() == 1) {
            EXPECT_EQ(frames[0].language, "VBScript");
            EXPECT_EQ(frames[0].description, "Twice(N)");
            EXPECT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[1].line, 7);
            EXPECT_EQ(ctx.evaluate(0, "N * 2 & \"|\" & IsEmpty(L)").text(), "8|True");
            EXPECT_EQ(ctx.locals(0).size(), 3u); // N, Twice, L
            return ResumeAction::StepOver;
        }
        if (lines.size() == 2) {
            const EvalResult r = ctx.evaluate(0, "L");
            // VBScript's Integer is 16-bit, and 4 * 2 stays in it; the DelphiScript product in the
            // first test is a Long.
            EXPECT_EQ(r.typeName(), "Integer");
            EXPECT_EQ(r.text(), "8");
            return ResumeAction::StepOut;
        }
        return ResumeAction::Continue;
    };
    s.Run();
    // Step out stops at the caller's next statement; the second statement of line 8 is
    // not a stop of its own.
    EXPECT_EQ((std::vector<int> { 4, 5, 8 }), lines);
    EXPECT_EQ(s.Evaluate("R").toInt(), 18);
}

TEST(Debugger, VBScriptErrorsUnderOnErrorAreNotOfferedAndStopBreaks)
{
    Scripter s;
    s.SetLanguage("VBScript");
    s.setName("Module1");
    s.setScriptText("Dim R\nOn Error Resume Next\nR = 1 / 0\nR = Err.Number\nOn Error GoTo 0\nR = R + (1 / 0)\nR = R + 100");
    Debugger d;
    std::vector<QString> offered;
    d.onBreak = [&](BreakContext& ctx) {
        if (ctx.reason() == BreakReason::Error) {
            offered.push_back(QStringLiteral("%1@%2").arg(ctx.error()->message()).arg(ctx.frames()[0].line));
            ctx.setErrorAction(ErrorAction::Skip);
        }
        return ResumeAction::Continue;
    };
    s.Run();
    EXPECT_EQ(offered, (std::vector<QString> { "Division by zero@6" }));
    EXPECT_EQ(s.Evaluate("R").toInt(), 111);

    // Stop breaks where it stands, as Debug.Break does.
    s.setScriptText("Dim R\nR = 1\nStop\nR = 2");
    std::vector<std::pair<int, BreakReason>> stops;
    // Replaces the callback; with no breakpoint set, the stop can come from the Stop statement
    // alone.
    d.onBreak = [&](BreakContext& ctx) {
        stops.emplace_back(ctx.frames()[0].line, ctx.reason());
        return ResumeAction::Continue;
    };
    s.Run();
    EXPECT_EQ(stops, (std::vector<std::pair<int, BreakReason>> { { 3, BreakReason::Statement } }));
    EXPECT_EQ(s.Evaluate("R").toInt(), 2);
}

} // namespace
