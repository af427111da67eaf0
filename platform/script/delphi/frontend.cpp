/*
 * Connects the DelphiScript language to the shared scripting interface and offers text operations
 * on a module's source. Compiling takes one path: the text is parsed and the syntax tree goes to
 * the compiler, with errors leaving as exceptions. The outline and the editing methods take
 * another: they work from tokens alone, so they do not depend on the text parsing. There, one scan
 * pairs routine headings with their bodies, and its token indices are turned back into lines and
 * offsets of the source. The frontend object holds no data of its own, so each call scans the text
 * it is given afresh.
 */
#include "platform/script/delphi/frontend.h"

#include "platform/script/delphi/ast.h"
#include "platform/script/delphi/compiler.h"
#include "platform/script/delphi/library.h"
#include "platform/script/delphi/stringlist.h"
#include "platform/script/exceptions.h"
#include "platform/script/line_index.h"

#include <QRegularExpression>

namespace vmo::script::delphi {

namespace {

// The module's routines with their lines, and where the main block begins, from the
// tokens of text that may be broken. A routine heading waits for its body's begin; the
// headings of nested routines come between, so the bodies nest and the first begin at
// module level with no heading waiting is the main block.
struct RoutineExtent {
    // These are indices into the token vector, not text offsets. Zero can stand for unknown in the
    // other three because their tokens come after the heading's keyword, so a real index is at
    // least 1.
    size_t heading = 0;    // the procedure/function keyword
    size_t headingEnd = 0; // the semicolon that ends the heading; 0 when not found
    size_t begin = 0;      // the body's begin and end; 0 while unknown
    size_t end = 0;
};

// The two vectors are pushed and popped together, so one index serves for both.
struct RoutineScan {
    std::vector<OutlineEntry> routines; // module level only
    std::vector<RoutineExtent> extents; // beside routines
    int mainBeginLine = 0;
};

// The parameters of a heading from the token after the routine's name; k is left on the
// token that ends the heading (its semicolon) or where reading stopped.
void readParams(const std::vector<Token>& toks, size_t& k, OutlineEntry& e)
{
    // A heading without parentheses counts as known too: its parameter list is simply empty.
    e.paramsKnown = true;
    if (k < toks.size() && toks[k].kind == Tok::LParen) {
        ++k;
        while (k < toks.size() && toks[k].kind != Tok::RParen && toks[k].kind != Tok::End) {
            // Remembered so that a round which consumes no token can be noticed below; without
            // that test the loop would never end on such text.
            const size_t start = k;
            // The mode is fresh for each group and shared by its names: in "(var a, b: Integer; c:
            // String)" a and b are by reference, c is not.
            rtti::ParamInfo mode;
            if (toks[k].kind == Tok::KwVar) {
                mode.byRef = true;
                ++k;
            } else if (toks[k].kind == Tok::KwOut) {
                mode.byRef = mode.isOut = true;
                ++k;
            } else if (toks[k].kind == Tok::KwConst) {
                mode.isConst = true;
                ++k;
            }
            QStringList names;
            while (k < toks.size() && toks[k].kind == Tok::Ident) {
                names << toks[k++].text;
                if (k < toks.size() && toks[k].kind == Tok::Comma)
                    ++k;
                else
                    break;
            }
            QString typeName;
            if (k < toks.size() && toks[k].kind == Tok::Colon) {
                ++k;
                // A type may take several tokens; they are joined with single blanks, so "array
                // of Integer" reaches parseType as "array of Integer".
                while (k < toks.size() && toks[k].kind != Tok::Semi && toks[k].kind != Tok::RParen && toks[k].kind != Tok::End)
                    typeName += (typeName.isEmpty() ? QString() : QStringLiteral(" ")) + toks[k++].text;
            }
            for (const QString& n : names) {
                rtti::ParamInfo p = mode;
                p.name = n;
                // A parameter written without a type is a Variant, which is also how
                // addEventHandler's headings read back.
                p.type = typeName.isEmpty() ? rtti::TypeRef(rtti::TypeKind::Variant) : rtti::parseType(typeName);
                e.params.push_back(p);
            }
            if (k < toks.size() && toks[k].kind == Tok::Semi)
                ++k;
            if (k == start) { // broken text: give up on the list
                e.paramsKnown = false;
                break;
            }
        }
        if (k < toks.size() && toks[k].kind == Tok::RParen)
            ++k;
    }
    // A function's result type.
    if (k < toks.size() && toks[k].kind == Tok::Colon) {
        // Skips the result type so that k lands on the heading's semicolon, which the caller needs
        // for headingEnd.
        ++k;
        while (k < toks.size() && toks[k].kind == Tok::Ident)
            ++k;
    }
}

// Makes one pass with two stacks: a heading goes onto waiting, the next begin at depth 0 takes the
// innermost one over to bodies, and the end that brings the depth back to 0 closes it. For
// "procedure A; procedure B; begin end; begin end;" waiting grows to 0, -1; the first begin takes
// the -1 of B, the second the 0 of A.
RoutineScan scanRoutines(const QString& text, const std::vector<Token>& toks)
{
    RoutineScan out;
    const LineIndex lines(text);
    int depth = 0;              // begin/case/try ... end nesting
    std::vector<int> waiting;   // headings waiting for their body: entry index, -1 when nested
    std::vector<int> bodies;    // the routines whose bodies are open, outermost first
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        switch (t.kind) {
        case Tok::KwProcedure:
        case Tok::KwFunction:
            // "procedure Name" is a routine; "procedure(" and "procedure of object" are types.
            if (depth == 0 && i + 1 < toks.size() && toks[i + 1].kind == Tok::Ident) {
                // A heading met while another still waits for its body is nested in it. It gets no
                // entry, but its -1 must be pushed, or its begin would be taken for the outer
                // routine's.
                if (!waiting.empty()) {
                    waiting.push_back(-1);
                    break;
                }
                OutlineEntry e;
                size_t k = i + 1;
                e.name = toks[k].text;
                // For a qualified name the part after the dot is kept, and k moves onto it so that
                // the parameters are read from the token behind it.
                if (k + 2 < toks.size() && toks[k + 1].kind == Tok::Dot && toks[k + 2].kind == Tok::Ident)
                    e.name = toks[k += 2].text;
                e.line = t.pos.line;
                e.isFunction = t.kind == Tok::KwFunction;
                // Takes the one source line the keyword stands on, so a heading spread over
                // several lines shows just its first.
                e.heading = lines.line(t.pos.line).trimmed().toString();
                ++k;
                readParams(toks, k, e);
                RoutineExtent x;
                x.heading = i;
                x.headingEnd = k < toks.size() && toks[k].kind == Tok::Semi ? k : 0;
                out.routines.push_back(e);
                out.extents.push_back(x);
                waiting.push_back(int(out.routines.size()) - 1);
            }
            break;
        case Tok::KwForward:
            // A forward declaration has no body, so it must stop waiting, or the next heading
            // would count as nested. Its entry goes as well; the later heading with the body makes
            // the one that stays. For a nested forward the top is -1 and no entry is dropped.
            if (depth == 0 && !waiting.empty()) {
                if (waiting.back() >= 0 && waiting.back() == int(out.routines.size()) - 1) {
                    out.routines.pop_back();
                    out.extents.pop_back();
                }
                waiting.pop_back();
            }
            break;
        case Tok::KwBegin:
            if (depth == 0) {
                if (!waiting.empty()) {
                    if (waiting.back() >= 0)
                        out.extents[size_t(waiting.back())].begin = i;
                    bodies.push_back(waiting.back());
                    waiting.pop_back();
                } else if (out.mainBeginLine == 0) {
                    out.mainBeginLine = t.pos.line;
                }
            }
            ++depth;
            break;
        // Both are closed by an end of their own, so they must count, or that end would close the
        // routine's body too early.
        case Tok::KwCase:
        case Tok::KwTry: ++depth; break;
        case Tok::KwEnd:
            // An end at depth 0 is ignored, which keeps the depth from going negative. When the
            // main block closes, bodies is empty and nothing is recorded.
            if (depth > 0 && --depth == 0 && !bodies.empty()) {
                if (bodies.back() >= 0) {
                    out.routines[size_t(bodies.back())].endLine = t.pos.line;
                    out.extents[size_t(bodies.back())].end = i;
                }
                bodies.pop_back();
            }
            break;
        default: break;
        }
    }
    return out;
}

// Offsets of the starts of the text's lines (the lexer counts lines by line feeds).
std::vector<int> lineStarts(const QString& text)
{
    // The first line starts at 0 without a line feed before it: "a\nbc" gives 0 and 2.
    std::vector<int> out { 0 };
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            out.push_back(i + 1);
    return out;
}

int offsetOf(const std::vector<int>& starts, const SourcePos& pos)
{
    if (pos.line < 1 || size_t(pos.line) > starts.size())
        return -1;
    return starts[size_t(pos.line - 1)] + pos.column - 1;
}

// The routine of that name at module level, with its tokens; -1 when none.
int findRoutine(const RoutineScan& scan, const QString& name)
{
    // Names compare without regard to case, as Delphi does, and the first match wins.
    for (size_t i = 0; i < scan.routines.size(); ++i)
        if (scan.routines[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

class DelphiFrontend : public Frontend {
public:
    DelphiFrontend()
    {
        initLibrary();
        // The component library's string list is the richer one; ours stands in when it is absent.
        if (!rtti::Registry::instance().findClass(QStringLiteral("TStringList")))
            StringList::registerClass();
    }
    QString name() const override { return QStringLiteral("DelphiScript"); }

    ProgramPtr compile(const QString& text, const QString& document) const override
    {
        try {
            return compileProgram(parseProgram(text), document, this);
        } catch (ScriptError& e) {
            // The error is caught by reference and rethrown with a bare throw, so the document
            // name set here stays on it and its actual type is kept.
            e.setPosition(document, SourcePos { e.line(), e.column() });
            throw;
        }
    }

    ExprPtr compileExpression(const QString& text, const Program& program, const Routine* routine) const override
    {
        // Unlike compile, this sets no document on an error; it passes to the caller as it was
        // thrown.
        return compileExpressionIn(*parseExpression(text), program, routine);
    }

    // The namespace must be spelled out: inside the class the bare name would find this method
    // itself.
    const rtti::ProcInfo* libraryProc(const QString& n) const override { return delphi::libraryProc(n); }

    bool libraryObject(const QString& n, Variant& out) const override
    {
        // The name of an exception class is the one kind of library object here; for other names
        // out is left untouched.
        const QString cls = exceptionClassName(n);
        if (cls.isEmpty())
            return false;
        out = Variant(ObjectPtr(std::make_shared<ExceptionClass>(cls)));
        return true;
    }

    Outline outline(const QString& text) const override
    {
        Outline out;
        // The first unit or program heading gives the module name, and the names of several uses
        // clauses add up in one list.
        const std::vector<Token> toks = tokenize(text, true);
        for (size_t i = 0; i < toks.size(); ++i) {
            const Token& t = toks[i];
            if ((t.kind == Tok::KwUnit || t.kind == Tok::KwProgram) && i + 1 < toks.size() && toks[i + 1].kind == Tok::Ident
                && out.moduleName.isEmpty())
                out.moduleName = toks[i + 1].text;
            if (t.kind == Tok::KwUses)
                for (size_t k = i + 1; k < toks.size() && toks[k].kind != Tok::Semi && toks[k].kind != Tok::End; ++k)
                    if (toks[k].kind == Tok::Ident)
                        out.uses << toks[k].text;
        }
        out.procedures = scanRoutines(text, toks).routines;
        return out;
    }

    QString commentMarker() const override { return QStringLiteral("//"); }

    bool isIdentifier(const QString& text) const override
    {
        static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!re.match(text).hasMatch())
            return false;
        // The pattern alone would accept keywords such as "begin", so the lexer has the last word:
        // a usable name gives exactly an identifier token and the end token.
        const std::vector<Token> t = tokenize(text, true);
        return t.size() == 2 && t[0].kind == Tok::Ident;
    }

    // Writes the parameters with their modes but without types, for example "procedure
    // KeyDown(Sender; var Key);". Without a type, or with no parameters, the parentheses are left
    // out too.
    QString addEventHandler(const QString& text, const QString& procName, const rtti::EventTypeInfo* type, int* caretLine) const override
    {
        QStringList params;
        if (type)
            for (const rtti::ParamInfo& p : type->params) {
                QString s;
                if (p.byRef)
                    s = p.isOut ? QStringLiteral("out ") : QStringLiteral("var ");
                else if (p.isConst)
                    s = QStringLiteral("const ");
                // An unnamed parameter is numbered by its position, so the second one becomes
                // Param2.
                s += p.name.isEmpty() ? QStringLiteral("Param%1").arg(params.size() + 1) : p.name;
                params << s;
            }
        const QString heading = QStringLiteral("procedure %1%2;").arg(procName, params.isEmpty() ? QString() : u'(' + params.join(QStringLiteral("; ")) + u')');
        // Before the main block when there is one, else at the end.
        QStringList lines = text.split(u'\n');
        const int mainLine = scanRoutines(text, tokenize(text, true)).mainBeginLine;
        // Line numbers count from 1 and list indices from 0, so mainLine - 1 is the index of the
        // begin line, and the block goes in just above it.
        int insertAt = mainLine > 0 ? mainLine - 1 : int(lines.size());
        // Blank lines are trimmed only when the block goes at the end; insertAt has to follow the
        // shrinking list.
        while (insertAt > 0 && insertAt == lines.size() && lines.last().trimmed().isEmpty()) {
            lines.removeLast();
            insertAt = lines.size();
        }
        const QStringList block = { heading, QStringLiteral("begin"), QStringLiteral("  "), QStringLiteral("end;"), QString() };
        QStringList before = lines.mid(0, insertAt), after = lines.mid(insertAt);
        if (!before.isEmpty() && !before.last().trimmed().isEmpty())
            before << QString();
        if (caretLine)
            *caretLine = int(before.size()) + 3;
        return (before + block + after).join(u'\n');
    }

    bool isEmptyProcedure(const QString& text, const QString& name) const override
    {
        const std::vector<Token> toks = tokenize(text, true);
        const RoutineScan scan = scanRoutines(text, toks);
        const int r = findRoutine(scan, name);
        if (r < 0)
            return false;
        const RoutineExtent& x = scan.extents[size_t(r)];
        // Nothing between the heading and begin (no declarations), nothing between begin and end.
        if (!x.headingEnd || !x.begin || !x.end || x.begin != x.headingEnd + 1 || x.end != x.begin + 1)
            return false;
        // Comments are not tokens: the text between begin and end must be blank.
        const std::vector<int> starts = lineStarts(text);
        const int from = offsetOf(starts, toks[x.begin].pos) + 5; // after "begin"
        const int to = offsetOf(starts, toks[x.end].pos);
        // The gap between heading and begin is checked as well, so a comment there also keeps the
        // routine from counting as empty.
        const int headEnd = offsetOf(starts, toks[x.headingEnd].pos) + 1;
        const int beginAt = offsetOf(starts, toks[x.begin].pos);
        if (from < 0 || to < from || headEnd < 0 || beginAt < headEnd)
            return false;
        return QStringView(text).mid(from, to - from).trimmed().isEmpty()
            && QStringView(text).mid(headEnd, beginAt - headEnd).trimmed().isEmpty();
    }

    // Returns the text unchanged whenever the routine is not found, has no closing end or shares
    // its first or last line with other text. Comments above the heading are not part of the range
    // and stay.
    QString removeProcedure(const QString& text, const QString& name) const override
    {
        const std::vector<Token> toks = tokenize(text, true);
        const RoutineScan scan = scanRoutines(text, toks);
        const int r = findRoutine(scan, name);
        if (r < 0)
            return text;
        const RoutineExtent& x = scan.extents[size_t(r)];
        if (!x.end)
            return text;
        QStringList lines = text.split(u'\n');
        const int first = toks[x.heading].pos.line - 1;
        int last = toks[x.end].pos.line - 1;
        // Whole lines only: the heading starts its line, the end's semicolon ends its own.
        if (first < 0 || last >= lines.size() || !lines[first].left(toks[x.heading].pos.column - 1).trimmed().isEmpty())
            return text;
        // The 3 skips the word "end". After "end; // done" the comment remains in tail, so nothing
        // is removed.
        QString tail = lines[last].mid(toks[x.end].pos.column - 1 + 3).trimmed();
        if (tail.startsWith(u';'))
            tail = tail.mid(1).trimmed();
        if (!tail.isEmpty())
            return text;
        // One blank line goes with the routine so that the gaps around it do not add up: the one
        // after it, or the one before when the routine ends the text.
        if (last + 1 < lines.size() && lines[last + 1].trimmed().isEmpty())
            ++last;
        else if (first > 0 && lines[first - 1].trimmed().isEmpty() && last + 1 == lines.size())
            return (lines.mid(0, first - 1) + lines.mid(last + 1)).join(u'\n');
        return (lines.mid(0, first) + lines.mid(last + 1)).join(u'\n');
    }

    QString renameModule(const QString& text, const QString& newName) const override
    {
        const std::vector<Token> toks = tokenize(text, true);
        for (size_t i = 0; i + 1 < toks.size(); ++i)
            if ((toks[i].kind == Tok::KwUnit || toks[i].kind == Tok::KwProgram) && toks[i + 1].kind == Tok::Ident) {
                // Splitting at line feeds matches the way the lexer counts lines, so the token's
                // position addresses the list directly. Just the name in the heading changes;
                // other mentions of it stay.
                QStringList lines = text.split(u'\n');
                const Token& id = toks[i + 1];
                QString& line = lines[id.pos.line - 1];
                line.replace(id.pos.column - 1, id.text.size(), newName);
                return lines.join(u'\n');
            }
        return text;
    }

    QString newModuleText(const QString& n) const override
    {
        // The name appears in a comment, not in a unit heading, so outline finds no module name
        // here and renameModule returns such text unchanged.
        return QStringLiteral("// %1\n\nbegin\nend.\n").arg(n);
    }

    std::vector<rtti::CodeTemplate> defaultTemplates() const override
    {
        return {
            { QStringLiteral("proc"), QStringLiteral("procedure declaration"), QStringLiteral("procedure |;\nbegin\nend;") },
            { QStringLiteral("func"), QStringLiteral("function declaration"), QStringLiteral("function |: Variant;\nbegin\nend;") },
            { QStringLiteral("ifb"), QStringLiteral("if statement"), QStringLiteral("if | then\nbegin\nend;") },
            { QStringLiteral("forb"), QStringLiteral("for statement"), QStringLiteral("for | :=  to  do\nbegin\nend;") },
            { QStringLiteral("trye"), QStringLiteral("try except"), QStringLiteral("try\n  |\nexcept\nend;") },
            { QStringLiteral("tryf"), QStringLiteral("try finally"), QStringLiteral("try\n  |\nfinally\nend;") },
        };
    }
};

} // namespace

// Each call builds a new frontend, and its constructor sets up the library before the caller can
// compile with it.
FrontendPtr makeFrontend() { return std::make_shared<DelphiFrontend>(); }

} // namespace vmo::script::delphi
