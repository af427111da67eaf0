#pragma once
// CodeMemo: the script editor's code memo, over QScintilla. The rest of the environment (the
// script editor, the debugger windows, the tests) uses only this class: text, the syntax
// scheme, the marks in the gutter and on lines, bookmarks, find and replace, and the hooks
// for hover evaluation, member lists and code templates.
//
// Lines and columns are 0-based; a column counts characters.
//
// Breakpoint marks follow the text: each is a Scintilla marker, which moves with inserted and
// deleted lines; a deletion that removes all the text of a marked line (or leaves it empty)
// drops the mark, and marks that a deletion joins onto one line become one. After every edit
// that moved or dropped marks, breakpointsChanged() is emitted; breakpointLine(id) then gives
// each mark's line (-1 once it was dropped).
//
// Line styles, from weakest to strongest (the strongest of a line shows): "Disabled
// BreakPoint" (red, lime text), "BreakPoint" (dark red, white text), "Return point" (white,
// blue text), "Error line" (maroon, white text), "Current line" (black, yellow text). Gutter
// images: "BreakPoint", "Disabled BreakPoint", "Current line" (the execution point) and an
// error mark; bookmarks 10 and 1 to 5 show as the digits 0 to 5 in a margin of their own.

#include "ide/editor/syntax_scheme.h"
#include "ide/shell/edit_commands.h"

#include <Qsci/qsciscintilla.h>

#include <QHash>
#include <QPointer>

namespace vmo::ide {

class SchemeLexer;

// The word under a position and the expression a debugger evaluates for it: a member
// access is taken whole up to the word ("Form1.Edit1" over "Edit1", "Form1" over "Form1").
struct HoverExpression {
    QString word;
    QString expression;
    int wordStart = -1; // column of the word; -1 when there is none
};
HoverExpression hoverExpressionAt(QStringView line, int column, QStringView identifierChars = u"_");

class CodeMemo : public QsciScintilla, public EditCommandTarget {
    Q_OBJECT
public:
    enum class LineStyle { None, DisabledBreakPoint, BreakPoint, ReturnPoint, ErrorLine, CurrentLine };
    enum class GutterImage { BreakPoint, DisabledBreakPoint, CurrentLine, Error };
    struct BreakpointMark {
        int id = 0;
        int line = -1;
        bool enabled = true;
    };
    struct FindOptions {
        QString text;
        bool caseSensitive = false;
        bool wholeWord = false;
        bool regex = false;
        bool backward = false;
        bool wrap = true;
    };

    explicit CodeMemo(QWidget* parent = nullptr);
    ~CodeMemo() override;

    // ---- text ----
    QString lineText(int line) const; // without its line end
    bool lineIsBlank(int line) const; // empty or white space only
    int caretLine() const;
    int caretColumn() const;
    // The document position of a line and column (clamped to the line).
    int positionOf(int line, int column) const;
    void lineColumnOf(int position, int& line, int& column) const;
    // Caret to the position, the line scrolled to the middle of the view when centre.
    void jumpTo(int line, int column, bool centre = true);

    // ---- scheme ----
    void setScheme(const SyntaxScheme& scheme);
    const SyntaxScheme& scheme() const;
    SchemeLexer* schemeLexer() const { return m_lexer; }
    // Tab width, spaces for tabs, automatic indentation (from the editor options).
    void setEditing(int tabWidth, bool useTabs, bool autoIndent);
    // The line-number margin shown or not.
    void setLineNumbersVisible(bool on);
    bool lineNumbersVisible() const { return m_lineNumbers; }

    // ---- breakpoints ----
    // The mark of the line (an existing one is kept, its state set); its id.
    int addBreakpoint(int line, bool enabled);
    bool removeBreakpoint(int line);
    bool setBreakpointEnabled(int line, bool enabled);
    bool hasBreakpoint(int line) const;
    bool breakpointEnabled(int line) const;
    int breakpointIdAt(int line) const; // 0 when none
    int breakpointLine(int id) const;   // -1 when the mark is gone
    QList<BreakpointMark> breakpoints() const; // by line
    void clearBreakpoints();

    // ---- the execution point, error lines and return points ----
    void setExecutionPoint(int line, bool error);
    void clearExecutionPoint();
    int executionLine() const;
    // Marked until the next edit (or clearErrorLine).
    void showErrorLine(int line);
    void clearErrorLine();
    int errorLine() const;
    void showReturnPoint(int line);
    void clearReturnPoint();
    int returnPointLine() const;
    LineStyle lineStyle(int line) const;
    bool hasGutterImage(int line, GutterImage image) const;

    // ---- bookmarks: 10 (shown as 0) and 1 to 5 ----
    // Toggles the bookmark on the caret line (moving it there from another line); true when
    // the caret line holds it afterwards.
    bool toggleBookmark(int number);
    bool gotoBookmark(int number);
    int bookmarkLine(int number) const; // -1 when not set
    void clearBookmarks();
    static bool isBookmarkNumber(int number) { return number == 10 || (number >= 1 && number <= 5); }

    // ---- find and replace ----
    // Selects the next match from the caret (or the previous one backward); false when none.
    bool find(const FindOptions& options);
    bool findNext();
    const FindOptions& lastFind() const { return m_lastFind; }
    // Replaces the selection when it is a match of the options, then finds the next one.
    bool replaceAndFindNext(const FindOptions& options, const QString& replacement);
    // Every match in the text, as one undo step; the number replaced.
    int replaceAll(const FindOptions& options, const QString& replacement);

    // ---- hover, member lists, templates ----
    HoverExpression hoverExpression(int line, int column) const;
    void showHint(const QString& text, const QPoint& globalPos);
    void hideHint();
    // The identifier that ends at the caret ("" when the caret follows no identifier) and,
    // when it follows "X.", the text before the full stop.
    QString wordBeforeCaret(QString* qualifier = nullptr) const;
    // The names of the expression whose member is being typed at the caret ("Data.Goods.Fi"
    // gives Data, Goods); empty when the caret follows no full stop.
    QStringList memberPathBeforeCaret() const;
    // A pop-up list; the chosen entry replaces the word before the caret.
    void showMemberList(const QStringList& names);
    // Shows the templates (name and description) to choose from; the choice is expanded.
    void showTemplateList(const QStringList& names);
    // Replaces the word before the caret with a template's text, indented like the caret
    // line; "|" marks where the caret goes.
    void expandTemplate(const QString& text);

    // ---- the Edit menu's commands (EditCommandTarget) ----
    unsigned editCommands() const override;
    void runEditCommand(EditCommand command) override;

signals:
    // A left click in the breakpoint margin.
    void gutterClicked(int line, Qt::KeyboardModifiers modifiers);
    // An edit moved or dropped breakpoint marks.
    void breakpointsChanged();
    void caretMoved(int line, int column);
    void overwriteChanged(bool overwrite);
    // The mouse rests over text (hoverEnded when it moves on).
    void hoverRequested(int line, int column, const QPoint& globalPos);
    void hoverEnded();
    // Ctrl+Space and the template key (Ctrl+J) were pressed; the key is swallowed.
    void memberListRequested();
    void templateListRequested();
    // F5: toggle the breakpoint of the caret line (the key is the memo's own while it has
    // the focus).
    void breakpointToggleRequested();
    // A template chosen from the list by its name.
    void templateChosen(const QString& name);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Mark {
        int handle = -1;
        bool enabled = true;
    };
    void defineMarkers();
    void onModified(int position, int type, int length, int linesAdded);
    void dropBreakpointsOfDeletion(int position, int length);
    void mergeBreakpoints();
    void refreshBreakpointStyles();
    void refreshLineStyles();
    void updateLineNumberWidth();
    int markerOfBookmark(int number) const;

    SchemeLexer* m_lexer = nullptr;
    QHash<int, Mark> m_marks; // id → mark
    int m_nextId = 1;
    bool m_overwrite = false;
    bool m_styling = false;
    bool m_breakpointsTouched = false;
    int m_lineDigits = 0;
    bool m_lineNumbers = true;
    FindOptions m_lastFind;
};

} // namespace vmo::ide
