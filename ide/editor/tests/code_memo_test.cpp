// The code memo: breakpoint marks follow edits, the line styles' precedence, find and
// replace, and the hover expression.

#include "ide/editor/code_memo.h"
#include "ide/editor/scheme_store.h"

#include <gtest/gtest.h>

#include <functional>

namespace vmo::ide {
namespace {

QString sixLines()
{
    return QStringLiteral("begin\n  a := 1;\n  b := 2;\n  c := 3;\n  d := 4;\nend.");
}

TEST(CodeMemoBreakpoints, MarksFollowEdits)
{
    struct Case {
        const char* what;
        std::function<void(CodeMemo&)> edit;
        QList<int> lines; // of the marks set on lines 2 and 4, in order
    };
    const Case cases[] = {
        { "lines inserted above move both", [](CodeMemo& m) { m.insertAt(QStringLiteral("x;\ny;\n"), 0, 0); }, { 4, 6 } },
        { "a line inserted between moves the lower", [](CodeMemo& m) { m.insertAt(QStringLiteral("  z := 0;\n"), 3, 0); }, { 2, 5 } },
        { "typing on a marked line keeps it", [](CodeMemo& m) { m.insertAt(QStringLiteral("// "), 2, 0); }, { 2, 4 } },
        { "deleting the marked line drops its mark",
            [](CodeMemo& m) { m.setSelection(2, 0, 3, 0); m.removeSelectedText(); }, { 3 } },
        { "deleting lines above moves the marks up",
            [](CodeMemo& m) { m.setSelection(0, 0, 2, 0); m.removeSelectedText(); }, { 0, 2 } },
        { "joining two marked lines leaves one mark",
            [](CodeMemo& m) { m.setSelection(2, 9, 4, 0); m.removeSelectedText(); }, { 2 } },
        { "emptying the marked line drops its mark",
            [](CodeMemo& m) { m.setSelection(2, 0, 2, 9); m.removeSelectedText(); }, { 4 } },
        { "undo of an insertion brings the marks back", [](CodeMemo& m) { m.insertAt(QStringLiteral("x;\n"), 0, 0); m.undo(); }, { 2, 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodeMemo memo;
        memo.setText(sixLines());
        const int first = memo.addBreakpoint(2, true);
        const int second = memo.addBreakpoint(4, false);
        ASSERT_NE(first, 0);
        ASSERT_NE(second, 0);
        int changes = 0;
        // Connected after both marks are set, so the counter sees only what the edit announces.
        QObject::connect(&memo, &CodeMemo::breakpointsChanged, [&] { ++changes; });
        c.edit(memo);
        QList<int> lines;
        for (const CodeMemo::BreakpointMark& m : memo.breakpoints())
            lines << m.line;
        EXPECT_EQ(lines, c.lines);
        // One mark is enabled and the other disabled, and the case decides which of them is left,
        // so either breakpoint style passes.
        for (int line : c.lines) {
            EXPECT_TRUE(memo.hasBreakpoint(line));
            EXPECT_TRUE(memo.lineStyle(line) == CodeMemo::LineStyle::BreakPoint || memo.lineStyle(line) == CodeMemo::LineStyle::DisabledBreakPoint)
                << "line " << line << " lost its colour";
        }
        // Cases that end on { 2, 4 } demand no signal: typing on the marked line moves nothing,
        // and the undone insertion ends where it began.
        if (c.lines != QList<int>({ 2, 4 })) {
            EXPECT_GT(changes, 0) << "moved marks were not announced";
        }
    }
}

TEST(CodeMemoBreakpoints, LineStylesTakeTheStrongestAndErrorsGoWithTheNextEdit)
{
    CodeMemo memo;
    memo.setText(sixLines());
    memo.addBreakpoint(1, false);
    EXPECT_EQ(memo.lineStyle(1), CodeMemo::LineStyle::DisabledBreakPoint);
    EXPECT_TRUE(memo.hasGutterImage(1, CodeMemo::GutterImage::DisabledBreakPoint));
    memo.setBreakpointEnabled(1, true);
    EXPECT_EQ(memo.lineStyle(1), CodeMemo::LineStyle::BreakPoint);
    EXPECT_TRUE(memo.hasGutterImage(1, CodeMemo::GutterImage::BreakPoint));
    memo.showErrorLine(1);
    EXPECT_EQ(memo.lineStyle(1), CodeMemo::LineStyle::ErrorLine);
    memo.setExecutionPoint(1, false);
    EXPECT_EQ(memo.lineStyle(1), CodeMemo::LineStyle::CurrentLine);
    EXPECT_EQ(memo.executionLine(), 1);
    memo.clearExecutionPoint();
    EXPECT_EQ(memo.lineStyle(1), CodeMemo::LineStyle::ErrorLine);
    memo.insertAt(QStringLiteral(" "), 3, 0);
    EXPECT_EQ(memo.errorLine(), -1) << "an error mark lasts until the text changes";
    EXPECT_EQ(memo.lineStyle(1), CodeMemo::LineStyle::BreakPoint);
    memo.removeBreakpoint(1);
    EXPECT_EQ(memo.lineStyle(1), CodeMemo::LineStyle::None);
}

TEST(CodeMemoText, FindReplaceAndHover)
{
    CodeMemo memo;
    memo.setText(QStringLiteral("Сумма := Сумма + 1;\nсумма := 0;\nForm1.Edit1.Text := '';"));
    CodeMemo::FindOptions o;
    o.text = QStringLiteral("сумма");
    EXPECT_EQ(memo.replaceAll(o, QStringLiteral("Итог")), 3) << "ignoring case finds the Cyrillic capital too";
    o.text = QStringLiteral("Итог");
    o.caseSensitive = true;
    o.wholeWord = true;
    EXPECT_EQ(memo.replaceAll(o, QStringLiteral("S")), 3);
    EXPECT_EQ(memo.lineText(0), QStringLiteral("S := S + 1;"));
    memo.undo();
    EXPECT_EQ(memo.lineText(0), QStringLiteral("Итог := Итог + 1;")) << "replace all is one undo step";

    struct HoverCase {
        int column;
        const char* word;
        const char* expression;
    };
    // In "Form1.Edit1.Text" the words start at columns 0, 6 and 12. The expression runs from the
    // start of the chain to the hovered word and leaves out the rest, so column 7 gives
    // "Form1.Edit1". Column 5 is a full stop, part of no word, and gives nothing.
    const HoverCase hovers[] = { { 0, "Form1", "Form1" }, { 7, "Edit1", "Form1.Edit1" }, { 13, "Text", "Form1.Edit1.Text" }, { 5, "", "" } };
    for (const HoverCase& h : hovers) {
        const HoverExpression e = memo.hoverExpression(2, h.column);
        EXPECT_EQ(e.word, QString::fromLatin1(h.word)) << h.column;
        EXPECT_EQ(e.expression, QString::fromLatin1(h.expression)) << h.column;
    }
}

} // namespace
} // namespace vmo::ide
