/*
 * Implements a code editor on QsciScintilla with breakpoints, an execution point, error and return
 * lines, bookmarks, search, and member and template lists. Line state lives in Scintilla markers,
 * which move with the text; m_marks maps lasting breakpoint ids to marker handles. Text changes
 * arrive in onModified(), which drops or merges breakpoints, and refreshLineStyles() then repaints
 * the text colours from the markers. Code that changes a style marker must call that refresh
 * afterwards, or backgrounds and text colours part ways. Scintilla positions count UTF-8 bytes
 * while columns count characters, so the two have to be converted. Requests such as toggling a
 * breakpoint or filling a list go out as signals, and the receiver calls back.
 */
#include "ide/editor/code_memo.h"

#include "ide/editor/member_path.h"
#include "ide/editor/scheme_lexer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QToolTip>

#include <algorithm>
#include <map>

namespace vmo::ide {

namespace {

using Sci = QsciScintillaBase;

// Marker numbers: bookmarks 10 and 1..5 on 0..5; gutter images; line backgrounds, where the
// highest number present is the one Scintilla paints (so the order is the precedence).
constexpr int MarkBreakPoint = 6;
constexpr int MarkDisabledBreakPoint = 7;
constexpr int MarkCurrentLine = 8;
constexpr int MarkError = 9;
// The style markers run without a gap from 16 to 21. Their order is the precedence on a line that
// has several, and their distance from the first one picks the text indicator, so a new style has
// to fit into both.
constexpr int StyleDisabledBreakPoint = 16;
constexpr int StyleBreakPoint = 17;
constexpr int StyleReturnPoint = 18;
constexpr int StyleErrorLine = 19;
constexpr int StyleCurrentLine = 20;
constexpr int StyleExecError = 21;
constexpr int FirstStyle = StyleDisabledBreakPoint;
constexpr int LastStyle = StyleExecError;
// Text colours of the line styles go on indicators (markers paint backgrounds only).
constexpr int FirstTextIndicator = 20;

// Scintilla's marker masks hold one bit per marker number, so marker 6 is 1 << 6 = 64.
constexpr unsigned bit(int marker)
{
    return 1u << unsigned(marker);
}
// These markers are in no margin's mask, and Scintilla paints such a marker as the background of
// the whole line.
constexpr unsigned LineStyleMask = bit(16) | bit(17) | bit(18) | bit(19) | bit(20) | bit(21);
constexpr unsigned BookmarkMarkerMask = bit(0) | bit(1) | bit(2) | bit(3) | bit(4) | bit(5);
constexpr unsigned GutterImageMask = bit(MarkBreakPoint) | bit(MarkDisabledBreakPoint) | bit(MarkCurrentLine) | bit(MarkError);

struct StyleColours {
    int marker;
    QColor back;
    QColor text;
};
// Each row names its marker, so the order of the rows does not matter, but a style without a row
// would get neither background nor text colour.
const StyleColours styleColours[] = {
    { StyleDisabledBreakPoint, QColor(Qt::red), QColor(0x00, 0xff, 0x00) },
    { StyleBreakPoint, QColor(0xc0, 0x00, 0x00), QColor(Qt::white) },
    { StyleReturnPoint, QColor(Qt::white), QColor(Qt::blue) },
    { StyleErrorLine, QColor(0x80, 0x00, 0x00), QColor(Qt::white) },
    { StyleCurrentLine, QColor(Qt::black), QColor(Qt::yellow) },
    { StyleExecError, QColor(0x80, 0x00, 0x00), QColor(Qt::white) },
};

// Draws on a transparent 14 by 14 pixmap, which fits the 18-pixel margin. An unknown marker gives
// an empty picture.
QPixmap gutterPicture(int marker)
{
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (marker) {
    case MarkBreakPoint:
        p.setPen(QPen(QColor(0x80, 0, 0), 1));
        p.setBrush(QColor(0xd0, 0x10, 0x10));
        p.drawEllipse(QRectF(2, 2, 10, 10));
        break;
    case MarkDisabledBreakPoint:
        p.setPen(QPen(QColor(0x80, 0, 0), 1));
        p.setBrush(QColor(0xd8, 0xd8, 0xd8));
        p.drawEllipse(QRectF(2, 2, 10, 10));
        p.drawLine(QPointF(4, 10), QPointF(10, 4));
        break;
    case MarkCurrentLine: {
        p.setPen(QPen(QColor(0, 0x60, 0), 1));
        p.setBrush(QColor(0x20, 0xb0, 0x20));
        const QPointF arrow[] = { { 1, 5 }, { 7, 5 }, { 7, 1.5 }, { 13, 7 }, { 7, 12.5 }, { 7, 9 }, { 1, 9 } };
        p.drawPolygon(arrow, 7);
        break;
    }
    case MarkError:
        p.setPen(QPen(QColor(0xc0, 0, 0), 2.2));
        p.drawLine(QPointF(3, 3), QPointF(11, 11));
        p.drawLine(QPointF(11, 3), QPointF(3, 11));
        break;
    default:
        break;
    }
    return pm;
}

// The extra characters come from the syntax scheme, so what counts as a name depends on the
// language shown.
bool identChar(QChar c, QStringView extra)
{
    return c.isLetterOrNumber() || extra.contains(c);
}

} // namespace

// Finds the name under a column and the dotted path that leads to it. For "foo.bar.baz" with the
// column in "bar", word is "bar", wordStart is 4 and expression is "foo.bar": the path grows to
// the left only, so what follows the pointed name is left out.
HoverExpression hoverExpressionAt(QStringView line, int column, QStringView identifierChars)
{
    HoverExpression out;
    // A column outside the line, or on a space or an operator, gives an empty result. The checks
    // come first because line[column] must not be read out of range.
    if (column < 0 || column >= line.size() || !identChar(line[column], identifierChars))
        return out;
    qsizetype start = column;
    while (start > 0 && identChar(line[start - 1], identifierChars))
        --start;
    qsizetype end = column + 1;
    while (end < line.size() && identChar(line[end], identifierChars))
        ++end;
    out.word = line.mid(start, end - start).toString();
    out.wordStart = int(start);
    // The same again with the full stop as part of a name: an object and its members.
    qsizetype wide = start;
    while (wide > 0 && (identChar(line[wide - 1], identifierChars) || line[wide - 1] == QLatin1Char('.')))
        --wide;
    // Full stops at the front belong to no name, so ".Name" gives "Name".
    while (wide < start && line[wide] == QLatin1Char('.'))
        ++wide;
    out.expression = line.mid(wide, end - wide).toString();
    return out;
}

// Markers are defined and the lexer is set before the signals are connected, so the handlers find
// both ready.
CodeMemo::CodeMemo(QWidget* parent) : QsciScintilla(parent)
{
    setUtf8(true);
    setEolMode(EolUnix);
    setMarginType(0, NumberMargin);
    setMarginType(1, SymbolMargin);
    setMarginType(2, SymbolMargin);
    setMarginMarkerMask(0, 0);
    // Margin 1 shows the breakpoint, arrow and error pictures, margin 2 the bookmarks. The style
    // markers go in neither, since a marker shown in a margin would no longer colour its line.
    setMarginMarkerMask(1, int(GutterImageMask));
    setMarginMarkerMask(2, int(BookmarkMarkerMask));
    setMarginWidth(1, 18);
    setMarginWidth(2, 12);
    // Without this Scintilla does not report clicks in the margin, and gutterClicked would not be
    // sent.
    setMarginSensitivity(1, true);
    setFolding(NoFoldStyle);
    setBraceMatching(SloppyBraceMatch);
    setCaretLineVisible(false);
    setAutoIndent(true);
    setTabWidth(2);
    setIndentationsUseTabs(false);
    defineMarkers();
    updateLineNumberWidth();
    SendScintilla(SCI_SETMOUSEDWELLTIME, 600);
    // setLexer() does not take ownership, so the memo is made the lexer's parent and frees it.
    m_lexer = new SchemeLexer(plainScheme(), this);
    setLexer(m_lexer);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
        [this](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
            onModified(position, type, length, linesAdded);
        });
    connect(this, &QsciScintilla::marginClicked, this, [this](int margin, int line, Qt::KeyboardModifiers modifiers) {
        if (margin == 1)
            emit gutterClicked(line, modifiers);
    });
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this](int line, int index) { emit caretMoved(line, index); });
    connect(this, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int x, int y) {
        // Scintilla reports a negative position when the mouse rests away from the text.
        if (position < 0)
            return;
        int line = 0, column = 0;
        lineColumnOf(position, line, column);
        emit hoverRequested(line, column, viewport()->mapToGlobal(QPoint(x, y)));
    });
    connect(this, &QsciScintillaBase::SCN_DWELLEND, this, [this](int, int, int) { emit hoverEnded(); });
    connect(this, &QsciScintilla::userListActivated, this, [this](int id, const QString& text) {
        // The id is the one given to showUserList(): 2 for templates, 1 for members. A user list
        // inserts nothing by itself, so the chosen member is put in below, while a template name
        // goes out as a signal.
        if (id == 2) {
            emit templateChosen(text);
            return;
        }
        const QString word = wordBeforeCaret();
        const int end = int(SendScintilla(SCI_GETCURRENTPOS));
        // Steps back by characters, not bytes. A word of three Cyrillic letters that ends at
        // position 10 starts at 4, because each letter takes two bytes.
        const int start = int(SendScintilla(SCI_POSITIONRELATIVE, static_cast<unsigned long>(end), -long(word.size())));
        SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), static_cast<long>(end));
        replaceSelectedText(text);
    });
    connect(this, &QsciScintilla::linesChanged, this, [this] { updateLineNumberWidth(); });
}

CodeMemo::~CodeMemo() = default;

void CodeMemo::defineMarkers()
{
    // Marker 0 shows the digit 0 and stands for bookmark 10; the other numbers match their digit.
    for (int n = 0; n <= 5; ++n) {
        markerDefine(char('0' + n), n);
        setMarkerForegroundColor(QColor(Qt::white), n);
        setMarkerBackgroundColor(QColor(0x20, 0x40, 0x90), n);
    }
    for (int m : { MarkBreakPoint, MarkDisabledBreakPoint, MarkCurrentLine, MarkError })
        markerDefine(gutterPicture(m), m);
    for (const StyleColours& s : styleColours) {
        markerDefine(Background, s.marker);
        setMarkerBackgroundColor(s.back, s.marker);
        // StyleCurrentLine is 20, so its indicator is 20 + (20 - 16) = 24. refreshLineStyles()
        // uses the same sum, and the two must stay alike.
        const int indicator = FirstTextIndicator + (s.marker - FirstStyle);
        indicatorDefine(TextColorIndicator, indicator);
        setIndicatorForegroundColor(s.text, indicator);
    }
}

void CodeMemo::setScheme(const SyntaxScheme& scheme)
{
    m_lexer->setScheme(scheme);
    setPaper(scheme.paper);
    QFont margins(scheme.fontFamily, scheme.fontSize);
    margins.setStyleHint(QFont::TypeWriter);
    setMarginsFont(margins);
    // The width is measured in the margin font, which has just changed. Zero differs from the
    // digit count, which is at least 3, so the next call measures again even if the number of
    // lines is the same.
    m_lineDigits = 0;
    updateLineNumberWidth();
}

const SyntaxScheme& CodeMemo::scheme() const
{
    return m_lexer->scheme();
}

void CodeMemo::setEditing(int tabWidth, bool useTabs, bool autoIndent)
{
    // Keeps a tab between 1 and 16 columns whatever the settings hold.
    setTabWidth(std::clamp(tabWidth, 1, 16));
    setIndentationsUseTabs(useTabs);
    setAutoIndent(autoIndent);
}

void CodeMemo::setLineNumbersVisible(bool on)
{
    if (on == m_lineNumbers)
        return;
    m_lineNumbers = on;
    // -1 is neither the hidden state (0) nor a digit count, so the update below sets the width in
    // both directions.
    m_lineDigits = -1;
    updateLineNumberWidth();
}

// m_lineDigits remembers what the margin was last set for, so the width changes only when the
// number of digits does. It is 0 while the numbers are hidden.
void CodeMemo::updateLineNumberWidth()
{
    if (!m_lineNumbers) {
        if (m_lineDigits != 0)
            setMarginWidth(0, 0);
        m_lineDigits = 0;
        return;
    }
    int digits = 1;
    // 1000 lines pass through the loop three times and give 4 digits.
    for (int n = lines(); n >= 10; n /= 10)
        ++digits;
    digits = std::max(digits, 3);
    if (digits == m_lineDigits)
        return;
    m_lineDigits = digits;
    // One digit more than needed leaves a gap beside the number.
    setMarginWidth(0, QString(digits + 1, QLatin1Char('9')));
}

// ---- text ----

QString CodeMemo::lineText(int line) const
{
    if (line < 0 || line >= lines())
        return QString();
    QString t = text(line);
    // text() includes the line end. It is taken off so that columns and searches see the visible
    // characters alone.
    while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    return t;
}

bool CodeMemo::lineIsBlank(int line) const
{
    // A line outside the text counts as blank too, because lineText() gives an empty string for
    // it.
    return lineText(line).trimmed().isEmpty();
}

int CodeMemo::caretLine() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return line;
}

int CodeMemo::caretColumn() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return index;
}

// Clamps to the nearest existing place, so a line or column left over from an older text still
// gives a valid position. The column is in characters, the result in bytes.
int CodeMemo::positionOf(int line, int column) const
{
    line = std::clamp(line, 0, std::max(0, lines() - 1));
    column = std::clamp(column, 0, int(lineText(line).size()));
    return positionFromLineIndex(line, column);
}

void CodeMemo::lineColumnOf(int position, int& line, int& column) const
{
    lineIndexFromPosition(position, &line, &column);
}

void CodeMemo::jumpTo(int line, int column, bool centre)
{
    line = std::clamp(line, 0, std::max(0, lines() - 1));
    setCursorPosition(line, std::clamp(column, 0, int(lineText(line).size())));
    if (centre) {
        const int visible = int(SendScintilla(SCI_LINESONSCREEN));
        setFirstVisibleLine(std::max(0, line - visible / 2));
    }
    ensureLineVisible(line);
}

// ---- breakpoints ----

int CodeMemo::breakpointIdAt(int line) const
{
    // Scintilla is asked where each handle is now, because the marker moves with its line and a
    // stored number would go stale. The result 0 means no breakpoint, so no id may be 0.
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
        if (markerLine(it->handle) == line)
            return it.key();
    return 0;
}

// A line has at most one breakpoint: adding to a marked line sets its enabled state and returns
// the id it already has. A line outside the text gives 0. No signal is sent here;
// breakpointsChanged comes from text edits.
int CodeMemo::addBreakpoint(int line, bool enabled)
{
    if (line < 0 || line >= lines())
        return 0;
    if (const int existing = breakpointIdAt(line)) {
        setBreakpointEnabled(line, enabled);
        return existing;
    }
    const int id = m_nextId++;
    m_marks.insert(id, { markerAdd(line, enabled ? MarkBreakPoint : MarkDisabledBreakPoint), enabled });
    refreshBreakpointStyles();
    return id;
}

bool CodeMemo::removeBreakpoint(int line)
{
    const int id = breakpointIdAt(line);
    if (!id)
        return false;
    // The marker is deleted while its handle can still be looked up; after the entry is removed
    // nothing would know the handle.
    markerDeleteHandle(m_marks.value(id).handle);
    m_marks.remove(id);
    refreshBreakpointStyles();
    return true;
}

bool CodeMemo::setBreakpointEnabled(int line, bool enabled)
{
    const int id = breakpointIdAt(line);
    if (!id)
        return false;
    Mark& m = m_marks[id];
    if (m.enabled != enabled) {
        // The two states are different marker numbers, so the old marker is deleted and another
        // one added. The new handle must be stored, while the id that callers hold stays the same.
        markerDeleteHandle(m.handle);
        m.handle = markerAdd(line, enabled ? MarkBreakPoint : MarkDisabledBreakPoint);
        m.enabled = enabled;
        refreshBreakpointStyles();
    }
    return true;
}

bool CodeMemo::hasBreakpoint(int line) const
{
    return breakpointIdAt(line) != 0;
}

bool CodeMemo::breakpointEnabled(int line) const
{
    const int id = breakpointIdAt(line);
    return id && m_marks.value(id).enabled;
}

// Gives -1 for an id that is gone, for example after its line was deleted.
int CodeMemo::breakpointLine(int id) const
{
    const auto it = m_marks.constFind(id);
    return it == m_marks.cend() ? -1 : markerLine(it->handle);
}

QList<CodeMemo::BreakpointMark> CodeMemo::breakpoints() const
{
    QList<BreakpointMark> out;
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it)
        out.append({ it.key(), markerLine(it->handle), it->enabled });
    // m_marks is not kept in line order, since marks move and are added anywhere, so the list is
    // sorted for the caller.
    std::sort(out.begin(), out.end(), [](const BreakpointMark& a, const BreakpointMark& b) { return a.line < b.line; });
    return out;
}

void CodeMemo::clearBreakpoints()
{
    for (const Mark& m : std::as_const(m_marks))
        markerDeleteHandle(m.handle);
    m_marks.clear();
    refreshBreakpointStyles();
}

// Rebuilds the breakpoint backgrounds from m_marks instead of adjusting single lines, which also
// removes backgrounds that a deletion left on a joined line.
void CodeMemo::refreshBreakpointStyles()
{
    markerDeleteAll(StyleBreakPoint);
    markerDeleteAll(StyleDisabledBreakPoint);
    for (const Mark& m : std::as_const(m_marks)) {
        const int line = markerLine(m.handle);
        if (line >= 0)
            markerAdd(line, m.enabled ? StyleBreakPoint : StyleDisabledBreakPoint);
    }
    refreshLineStyles();
}

void CodeMemo::refreshLineStyles()
{
    // Setting indicators makes Scintilla send modification notices. The flag keeps a refresh from
    // starting inside another one.
    if (m_styling)
        return;
    m_styling = true;
    const long length = SendScintilla(SCI_GETLENGTH);
    // All the text indicators are cleared over the whole text first, or a line that lost its
    // marker would keep the old colour.
    for (int i = 0; i <= LastStyle - FirstStyle; ++i) {
        SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(FirstTextIndicator + i));
        SendScintilla(SCI_INDICATORCLEARRANGE, 0ul, length);
    }
    for (int line = markerFindNext(0, int(LineStyleMask)); line >= 0; line = markerFindNext(line + 1, int(LineStyleMask))) {
        const unsigned marks = markersAtLine(line) & LineStyleMask;
        int top = LastStyle;
        // Looks for the highest style on the line, the same one whose background Scintilla paints.
        // A line with a breakpoint (17) and the execution point (20) gets indicator 24. The search
        // may stop at FirstStyle, since the line has at least one of the markers.
        while (top > FirstStyle && !(marks & bit(top)))
            --top;
        const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(FirstTextIndicator + (top - FirstStyle)));
        // An empty line has no characters to colour; its background marker is enough.
        if (end > start)
            SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start), end - start);
    }
    m_styling = false;
}

// Has to run before the text goes, while lines and positions still describe the old text. It
// removes the marks of lines that vanish whole; those that end up sharing a line are left to
// mergeBreakpoints().
void CodeMemo::dropBreakpointsOfDeletion(int position, int length)
{
    const int first = int(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    const int last = int(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position + length)));
    if (first == last)
        return; // no line goes away
    for (auto it = m_marks.begin(); it != m_marks.end();) {
        const int line = markerLine(it->handle);
        if (line < first || line > last) {
            ++it;
            continue;
        }
        // The line's text survives when some of it lies outside the deleted range: before
        // it on the first line, after it on the last.
        const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        const bool survives = (line == first && start < position) || (line == last && end > position + length);
        if (survives) {
            ++it;
            continue;
        }
        // Scintilla would otherwise carry the marker over to the line that the deletion leaves
        // behind.
        markerDeleteHandle(it->handle);
        it = m_marks.erase(it);
        // Tells the notice that follows the deletion that the set has changed, since the removal
        // is not signalled here.
        m_breakpointsTouched = true;
    }
}

void CodeMemo::mergeBreakpoints()
{
    // Marks a deletion joined onto one line become one (the oldest stays); a mark whose line
    // is now blank goes.
    std::map<int, int> keptByLine;
    QList<int> ids = m_marks.keys();
    // Ids are handed out in rising order, so the lowest id on a line is the oldest mark and is met
    // first.
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        const int line = markerLine(m_marks.value(id).handle);
        if (line < 0 || keptByLine.count(line) || lineIsBlank(line)) {
            markerDeleteHandle(m_marks.value(id).handle);
            // Removing is possible inside the loop because it runs over a copy of the keys.
            m_marks.remove(id);
            continue;
        }
        keptByLine[line] = id;
    }
}

// A deletion arrives twice, before and after the text goes. The first notice drops marks, the
// second merges the rest, refreshes the colours and sends the signal.
void CodeMemo::onModified(int position, int type, int length, int linesAdded)
{
    if (type & SC_MOD_BEFOREDELETE) {
        dropBreakpointsOfDeletion(position, length);
        return;
    }
    // Changes of markers and indicators are reported here as well. They end at this line, so the
    // refresh below does not set off another one.
    if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
        return;
    if (errorLine() >= 0) {
        // An error mark lasts until the text changes.
        markerDeleteAll(StyleErrorLine);
        markerDeleteAll(MarkError);
    }
    if (type & SC_MOD_DELETETEXT && !m_marks.isEmpty()) {
        // A mark whose line the deletion left blank goes as well.
        const int before = int(m_marks.size());
        mergeBreakpoints();
        if (int(m_marks.size()) != before)
            m_breakpointsTouched = true;
    }
    if (linesAdded != 0 || m_breakpointsTouched) {
        if (linesAdded < 0 || m_breakpointsTouched)
            mergeBreakpoints();
        m_breakpointsTouched = false;
        refreshBreakpointStyles();
        emit breakpointsChanged();
        return;
    }
    if (markerFindNext(0, int(LineStyleMask)) >= 0)
        refreshLineStyles(); // typed text on a marked line takes its colour
}

// ---- execution point, error line, return point ----

void CodeMemo::setExecutionPoint(int line, bool error)
{
    // The old point goes first, so there is at most one. A line outside the text therefore just
    // clears it.
    clearExecutionPoint();
    if (line < 0 || line >= lines())
        return;
    markerAdd(line, MarkCurrentLine);
    // The arrow in the gutter is the same in both cases; the background alone tells an error from
    // a normal stop.
    markerAdd(line, error ? StyleExecError : StyleCurrentLine);
    refreshLineStyles();
}

void CodeMemo::clearExecutionPoint()
{
    markerDeleteAll(MarkCurrentLine);
    markerDeleteAll(StyleCurrentLine);
    markerDeleteAll(StyleExecError);
    refreshLineStyles();
}

// Searches for the arrow, which both kinds of stop set, so the answer does not depend on the error
// flag. It gives -1 when nothing is marked.
int CodeMemo::executionLine() const
{
    return markerFindNext(0, int(bit(MarkCurrentLine)));
}

void CodeMemo::showErrorLine(int line)
{
    clearErrorLine();
    if (line < 0 || line >= lines())
        return;
    // The background and the gutter picture are two markers that are set and cleared together.
    // errorLine() looks for the picture, so it must not be missing.
    markerAdd(line, StyleErrorLine);
    markerAdd(line, MarkError);
    refreshLineStyles();
}

void CodeMemo::clearErrorLine()
{
    markerDeleteAll(StyleErrorLine);
    markerDeleteAll(MarkError);
    refreshLineStyles();
}

int CodeMemo::errorLine() const
{
    return markerFindNext(0, int(bit(MarkError)));
}

void CodeMemo::showReturnPoint(int line)
{
    clearReturnPoint();
    if (line < 0 || line >= lines())
        return;
    markerAdd(line, StyleReturnPoint);
    refreshLineStyles();
}

void CodeMemo::clearReturnPoint()
{
    markerDeleteAll(StyleReturnPoint);
    refreshLineStyles();
}

// The return point has no gutter picture, so the background marker itself is searched for.
int CodeMemo::returnPointLine() const
{
    return markerFindNext(0, int(bit(StyleReturnPoint)));
}

// Tests the markers from the highest number to the lowest, so the answer agrees with what is
// painted. An execution error and an error line both come back as ErrorLine; executionLine() tells
// them apart.
CodeMemo::LineStyle CodeMemo::lineStyle(int line) const
{
    const unsigned marks = markersAtLine(line) & LineStyleMask;
    if (marks & (bit(StyleExecError) | bit(StyleCurrentLine)))
        return marks & bit(StyleExecError) ? LineStyle::ErrorLine : LineStyle::CurrentLine;
    if (marks & bit(StyleErrorLine))
        return LineStyle::ErrorLine;
    if (marks & bit(StyleReturnPoint))
        return LineStyle::ReturnPoint;
    if (marks & bit(StyleBreakPoint))
        return LineStyle::BreakPoint;
    if (marks & bit(StyleDisabledBreakPoint))
        return LineStyle::DisabledBreakPoint;
    return LineStyle::None;
}

bool CodeMemo::hasGutterImage(int line, GutterImage image) const
{
    const unsigned marks = markersAtLine(line);
    switch (image) {
    case GutterImage::BreakPoint:
        return marks & bit(MarkBreakPoint);
    case GutterImage::DisabledBreakPoint:
        return marks & bit(MarkDisabledBreakPoint);
    case GutterImage::CurrentLine:
        return marks & bit(MarkCurrentLine);
    case GutterImage::Error:
        return marks & bit(MarkError);
    }
    return false;
}

// ---- bookmarks ----

int CodeMemo::markerOfBookmark(int number) const
{
    return number == 10 ? 0 : number;
}

// Returns true when the bookmark now stands on the caret line and false when it was taken away or
// the number is not valid. Pressed on another line, it moves the bookmark there.
bool CodeMemo::toggleBookmark(int number)
{
    if (!isBookmarkNumber(number))
        return false;
    const int marker = markerOfBookmark(number);
    const int line = caretLine();
    if (bookmarkLine(number) == line) {
        markerDelete(line, marker);
        return false;
    }
    // Deletes the marker throughout the text before adding it, so each number marks one line and
    // bookmarkLine() may take the first one it finds.
    markerDeleteAll(marker);
    markerAdd(line, marker);
    return true;
}

bool CodeMemo::gotoBookmark(int number)
{
    const int line = bookmarkLine(number);
    if (line < 0)
        return false;
    jumpTo(line, 0, false);
    return true;
}

// Checks the number before shifting a bit by it, so a wrong number gives -1 like a bookmark that
// is not set.
int CodeMemo::bookmarkLine(int number) const
{
    return isBookmarkNumber(number) ? markerFindNext(0, int(bit(markerOfBookmark(number)))) : -1;
}

void CodeMemo::clearBookmarks()
{
    for (int number : { 10, 1, 2, 3, 4, 5 })
        markerDeleteAll(markerOfBookmark(number));
}

// ---- find and replace ----

namespace {

// Matched here rather than by Scintilla's search, whose case folding leaves Cyrillic letters
// apart; one line at a time, as the editor's search works.
QRegularExpression findExpression(const CodeMemo::FindOptions& o)
{
    QString pattern = o.regex ? o.text : QRegularExpression::escape(o.text);
    // The inner group holds alternatives together: for "a|b" both branches must be whole words,
    // not just the outer side of each.
    if (o.wholeWord)
        pattern = QStringLiteral("(?<![\\w])(?:%1)(?![\\w])").arg(pattern);
    // Unicode properties make \w match Cyrillic letters; without them the whole-word test would
    // treat such letters as word borders.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!o.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

} // namespace

bool CodeMemo::find(const FindOptions& o)
{
    // Stored before the checks, so findNext() repeats the last request even if it found nothing.
    m_lastFind = o;
    if (o.text.isEmpty())
        return false;
    const QRegularExpression re = findExpression(o);
    if (!re.isValid())
        return false;
    // From the caret forward; backward from the start of the selection (the last match).
    int fromLine = 0, fromColumn = 0;
    if (hasSelectedText()) {
        // Forward starts behind the selection and backward before it, so the current match is not
        // found again.
        lineColumnOf(int(SendScintilla(o.backward ? SCI_GETSELECTIONSTART : SCI_GETSELECTIONEND)), fromLine, fromColumn);
    } else {
        fromLine = caretLine();
        fromColumn = caretColumn();
    }
    auto matchesOf = [&re](const QString& t) {
        std::vector<std::pair<int, int>> found; // start, end in characters
        for (auto it = re.globalMatch(t); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A pattern such as "x*" also matches nothing at all, and an empty match could not be
            // shown as a selection.
            if (m.capturedLength() > 0)
                found.emplace_back(int(m.capturedStart()), int(m.capturedEnd()));
        }
        return found;
    };
    auto select = [this](int line, const std::pair<int, int>& m) {
        const int start = positionOf(line, m.first);
        const int end = positionOf(line, m.second);
        SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), static_cast<long>(end));
        ensureLineVisible(line);
        return true;
    };
    const int count = lines();
    // Each line once, the caret line twice (the part after and, wrapping, the part before).
    for (int step = 0; step <= count; ++step) {
        // Without wrapping the search ends at the first or last line. Step count always lies
        // beyond it, so the second visit to the caret line happens only when wrapping.
        if (step > 0 && !o.wrap && (o.backward ? fromLine - step < 0 : fromLine + step >= count))
            break;
        const int line = ((o.backward ? fromLine - step : fromLine + step) % count + count) % count;
        const auto found = matchesOf(lineText(line));
        if (!o.backward) {
            // On the caret line step 0 takes matches from the caret on and the last step those
            // before it; the lines between are taken whole. Backward mirrors this and goes through
            // the matches from the right, so the nearest comes first.
            for (const auto& m : found)
                if (step == count ? m.first < fromColumn : (step > 0 || m.first >= fromColumn))
                    return select(line, m);
        } else {
            for (auto m = found.rbegin(); m != found.rend(); ++m)
                if (step == count ? m->second > fromColumn : (step > 0 || m->second <= fromColumn))
                    return select(line, *m);
        }
    }
    return false;
}

bool CodeMemo::findNext()
{
    return find(m_lastFind);
}

bool CodeMemo::replaceAndFindNext(const FindOptions& o, const QString& replacement)
{
    // Replaces only when the whole selection is a match. With other text selected the first call
    // therefore just finds, and the next one replaces. The replacement goes in as plain text, for
    // a regex search too.
    if (hasSelectedText()) {
        const QString selected = selectedText();
        const bool match = o.regex ? QRegularExpression(QStringLiteral("^(?:%1)$").arg(o.text),
                                         o.caseSensitive ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption)
                                         .match(selected)
                                         .hasMatch()
                                   : selected.compare(o.text, o.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
        if (match)
            replaceSelectedText(replacement);
    }
    return find(o);
}

int CodeMemo::replaceAll(const FindOptions& o, const QString& replacement)
{
    if (o.text.isEmpty() || isReadOnly())
        return 0;
    m_lastFind = o;
    const QRegularExpression re = findExpression(o);
    if (!re.isValid())
        return 0;
    const QByteArray with = replacement.toUtf8();
    int count = 0;
    // Groups the replacements, so one undo takes them back together.
    beginUndoAction();
    // Goes from the last line up, so a replacement that contains line breaks does not shift the
    // lines still to be searched.
    for (int line = lines() - 1; line >= 0; --line) {
        const QString t = lineText(line);
        std::vector<std::pair<qsizetype, qsizetype>> found;
        for (auto it = re.globalMatch(t); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            found.emplace_back(m.capturedStart(), m.capturedEnd());
        }
        const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        // Goes from right to left, because the offsets come from the line as it was read;
        // replacing an earlier match first would move the later ones.
        for (auto m = found.rbegin(); m != found.rend(); ++m) {
            // Turns a character offset into bytes by measuring the text before it. In "Имя = 1"
            // the digit is character 6 but byte 9, as the three letters take two bytes each.
            const long start = lineStart + long(t.left(m->first).toUtf8().size());
            const long end = lineStart + long(t.left(m->second).toUtf8().size());
            SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(start));
            SendScintilla(SCI_SETTARGETEND, static_cast<unsigned long>(end));
            SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(with.size()), with.constData());
            ++count;
        }
    }
    endUndoAction();
    return count;
}

// ---- hover, member lists, templates ----

HoverExpression CodeMemo::hoverExpression(int line, int column) const
{
    return hoverExpressionAt(lineText(line), column, scheme().identifierChars);
}

void CodeMemo::showHint(const QString& text, const QPoint& globalPos)
{
    QToolTip::showText(globalPos, text, viewport());
}

void CodeMemo::hideHint()
{
    QToolTip::hideText();
}

// With the caret at the end of "a.b.Na" the result is "Na" and the qualifier "b", just the one
// name before the full stop; memberPathBeforeCaret() serves for the whole path. The qualifier
// comes back empty if no full stop stands before the word.
QString CodeMemo::wordBeforeCaret(QString* qualifier) const
{
    const QString t = lineText(caretLine());
    const int col = std::min(caretColumn(), int(t.size()));
    const QString extra = scheme().identifierChars;
    int start = col;
    while (start > 0 && identChar(t[start - 1], extra))
        --start;
    if (qualifier) {
        qualifier->clear();
        if (start > 0 && t[start - 1] == QLatin1Char('.')) {
            int q = start - 1;
            while (q > 0 && identChar(t[q - 1], extra))
                --q;
            *qualifier = t.mid(q, start - 1 - q);
        }
    }
    return t.mid(start, col - start);
}

QStringList CodeMemo::memberPathBeforeCaret() const
{
    return memberPathBefore(lineText(caretLine()), caretColumn(), m_lexer->tokenizer());
}

void CodeMemo::showMemberList(const QStringList& names)
{
    // An empty list is not shown. Id 1 makes the handler in the constructor replace the word
    // before the caret with the choice.
    if (!names.isEmpty())
        showUserList(1, names);
}

void CodeMemo::showTemplateList(const QStringList& names)
{
    if (!names.isEmpty())
        showUserList(2, names);
}

// Replaces the word before the caret with the template, indented like the caret line, and puts the
// caret where the template has its "|".
void CodeMemo::expandTemplate(const QString& templateText)
{
    if (isReadOnly())
        return;
    const QString word = wordBeforeCaret();
    const int end = int(SendScintilla(SCI_GETCURRENTPOS));
    const int start = int(SendScintilla(SCI_POSITIONRELATIVE, static_cast<unsigned long>(end), -long(word.size())));
    const QString lineT = lineText(caretLine());
    QString indent;
    for (QChar c : lineT) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            break;
        indent += c;
    }
    QString body = templateText;
    // The first line goes in behind the existing indentation, so only the lines after a break need
    // it added.
    body.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
    // Searched after the indentation is in, so the offset counts it. With an indent of two,
    // "if\n|\nend" puts the caret at character 5, and the mark is taken out. Without a mark the
    // caret goes to the end.
    const qsizetype caret = body.indexOf(QLatin1Char('|'));
    if (caret >= 0)
        body.remove(caret, 1);
    beginUndoAction();
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), static_cast<long>(end));
    replaceSelectedText(body);
    endUndoAction();
    const int offset = int(caret >= 0 ? caret : body.size());
    // The start position is still valid, because the text changed only from there on. The offset
    // is in characters, so Scintilla does the step to bytes.
    const int pos = int(SendScintilla(SCI_POSITIONRELATIVE, static_cast<unsigned long>(start), static_cast<long>(offset)));
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(pos));
}

unsigned CodeMemo::editCommands() const
{
    unsigned bits = ecSelectAll;
    const bool selection = hasSelectedText();
    if (selection)
        bits |= ecCopy;
    // In a read-only memo copying and selecting all remain; the commands that change text are not
    // offered.
    if (!isReadOnly()) {
        if (selection)
            bits |= ecCut | ecDelete;
        if (const QClipboard* c = QGuiApplication::clipboard(); c && !c->text().isEmpty())
            bits |= ecPaste;
        if (isUndoAvailable())
            bits |= ecUndo;
        if (isRedoAvailable())
            bits |= ecRedo;
    }
    return bits;
}

void CodeMemo::runEditCommand(EditCommand command)
{
    // Expects a single command. A combination of bits, as editCommands() returns, matches no case
    // and does nothing.
    switch (command) {
    case ecCopy:
        copy();
        break;
    case ecCut:
        cut();
        break;
    case ecDelete:
        removeSelectedText();
        break;
    case ecPaste:
        paste();
        break;
    case ecRedo:
        redo();
        break;
    case ecSelectAll:
        selectAll(true);
        break;
    case ecUndo:
        undo();
        break;
    }
}

namespace {

bool isBreakpointKey(const QKeyEvent* event)
{
    // Only Ctrl, Shift and Alt are ruled out, so those combinations stay free for other uses of
    // the key.
    return event->key() == Qt::Key_F5
        && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == 0;
}

} // namespace

bool CodeMemo::event(QEvent* event)
{
    // F5 toggles the caret line's breakpoint while the memo has the focus (elsewhere in the
    // window the key may mean something of that window's own).
    if (event->type() == QEvent::ShortcutOverride && isBreakpointKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver F5 as an ordinary key press instead of running a
        // shortcut, and it then reaches keyPressEvent().
        event->accept();
        return true;
    }
    return QsciScintilla::event(event);
}

void CodeMemo::keyPressEvent(QKeyEvent* event)
{
    if (isBreakpointKey(event)) {
        // The memo changes nothing itself: the receiver decides whether the line may have a
        // breakpoint and makes the change.
        emit breakpointToggleRequested();
        event->accept();
        return;
    }
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    // Handled before the base class sees the key, so that Scintilla does not act on the
    // combination as well.
    if (ctrl && event->key() == Qt::Key_Space) {
        emit memberListRequested();
        event->accept();
        return;
    }
    if (ctrl && event->key() == Qt::Key_J) {
        emit templateListRequested();
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
    // Read after the base class has handled the key, since Insert switches the mode there.
    // Comparing with the last known state sends the signal on a change and not on every key.
    const bool overwrite = SendScintilla(SCI_GETOVERTYPE) != 0;
    if (overwrite != m_overwrite) {
        m_overwrite = overwrite;
        emit overwriteChanged(overwrite);
    }
}

} // namespace vmo::ide
