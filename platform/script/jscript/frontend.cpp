/*
 * Plugs JavaScript into the script engine's common Frontend interface. Text to run goes through
 * the parser and then the compiler, and a syntax error leaves with its document and position
 * filled in. The outline takes a separate path that needs only tokens, so it does not depend on a
 * successful parse. The frontend object holds no state of its own; built-in objects come from the
 * current realm.
 */
#include "platform/script/jscript/frontend.h"

#include "platform/script/jscript/compiler.h"
#include "platform/script/jscript/lexer.h"
#include "platform/script/jscript/runtime.h"
#include "platform/script/line_index.h"

#include <QRegularExpression>

namespace vmo::script::js {

namespace {

// Functions declared at the top level ("function Name(" and "var Name = function("), with
// the lines of their bodies, from tokens of text that may be broken.
std::vector<OutlineEntry> scanFunctions(const QString& text, const std::vector<Token>& toks)
{
    std::vector<OutlineEntry> out;
    int depth = 0;                  // braces
    std::vector<std::pair<int, int>> open; // (entry, depth its body opened at)
    const LineIndex lines(text);
    auto heading = [&](int line) { return lines.line(line).trimmed().toString(); };
    // Braces are most of the tokens looked at: compared as characters, not C strings.
    auto brace = [](const Token& t, char16_t c) { return t.kind == Tok::Punct && t.text.size() == 1 && t.text.at(0) == c; };
    // depth counts open braces. In "function f() { if (x) { } }" it goes 1, 2, 1, 0, and the brace
    // that brings it back to the depth noted in open ends the function.
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        // Functions inside other functions or blocks are left out by the depth test. A name must
        // follow, so an anonymous function makes no entry here.
        if (t.kind == Tok::Keyword && t.text == QLatin1String("function") && depth == 0 && i + 1 < toks.size()
            && toks[i + 1].kind == Tok::Ident) {
            OutlineEntry e;
            e.name = toks[i + 1].text;
            e.line = t.pos.line;
            e.isFunction = true;
            e.heading = heading(t.pos.line);
            out.push_back(e);
            open.emplace_back(int(out.size()) - 1, depth);
        } else if (t.kind == Tok::Keyword && t.text == QLatin1String("var") && depth == 0 && i + 3 < toks.size()
                   && toks[i + 1].kind == Tok::Ident && toks[i + 2].is("=") && toks[i + 3].isKeyword("function")) {
            OutlineEntry e;
            e.name = toks[i + 1].text;
            e.line = t.pos.line;
            e.isFunction = true;
            e.heading = heading(t.pos.line);
            out.push_back(e);
            open.emplace_back(int(out.size()) - 1, depth);
            // Moves on to the "function" keyword, which the loop then steps over. Otherwise "var f
            // = function g() {}" would list g as a second function.
            i += 3;
        } else if (brace(t, u'{')) {
            ++depth;
        } else if (brace(t, u'}')) {
            // A stray closing brace must not take depth below 0, or the functions after it would
            // no longer count as top level.
            if (depth > 0)
                --depth;
            // One brace closes at most one entry, the latest. A function whose closing brace is
            // missing gets no end line.
            if (!open.empty() && depth == open.back().second) {
                out[size_t(open.back().first)].endLine = t.pos.line;
                open.pop_back();
            }
        }
    }
    return out;
}

class JsFrontend : public Frontend {
public:
    QString name() const override { return QStringLiteral("JavaScript"); }
    Qt::CaseSensitivity caseSensitivity() const override { return Qt::CaseSensitive; }

    ProgramPtr compile(const QString& text, const QString& document) const override
    {
        // Errors of the parser and of the compiler are treated alike: both are marked as syntax
        // errors, which tells them apart from those raised while a script runs.
        try {
            return compileProgram(parseProgram(text), document, this);
        } catch (ScriptError& e) {
            // The error knows its line and column but is given its document here. It is caught by
            // reference, so the bare throw passes on the changed object.
            e.setPosition(document, SourcePos { e.line(), e.column() });
            e.syntax = true;
            throw;
        }
    }

    // Compiles one expression against an existing program and routine. Errors pass through as they
    // are, without the document and syntax mark that compile adds.
    ExprPtr compileExpression(const QString& text, const Program& program, const Routine* routine) const override
    {
        return compileExpressionIn(*parseExpressionText(text), program, routine);
    }

    bool truth(const Variant& v) const override { return toBoolean(v); }

    // There are no library procedures to report: built-in names are answered as values by
    // libraryObject.
    const rtti::ProcInfo* libraryProc(const QString&) const override { return nullptr; }

    bool libraryObject(const QString& n, Variant& out) const override
    {
        // A negative index means the name is not built in; out is then left untouched.
        const int i = builtinGlobalIndex(n);
        if (i < 0)
            return false;
        out = realm().global(i);
        return true;
    }

    Outline outline(const QString& text) const override
    {
        Outline o;
        o.procedures = scanFunctions(text, tokenize(text));
        return o;
    }

    QString commentMarker() const override { return QStringLiteral("//"); }

    bool isIdentifier(const QString& text) const override
    {
        // Only ASCII names are accepted, though they may hold $. Keywords fit the pattern too and
        // so need the second test.
        static const QRegularExpression re(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
        return re.match(text).hasMatch() && !isKeyword(text);
    }

    // Every function can handle an event: arguments it does not declare are dropped, those
    // it declares beyond the event's are undefined.
    bool handlerFits(const OutlineEntry&, const rtti::EventTypeInfo*) const override { return true; }

    QString addEventHandler(const QString& text, const QString& procName, const rtti::EventTypeInfo* type, int* caretLine) const override
    {
        // The event's parameter names become the function's own, giving a heading such as
        // "function name(a, b) {".
        const QString heading = QStringLiteral("function %1(%2) {").arg(procName, eventParamNames(type).join(QStringLiteral(", ")));
        return appendRoutine(text, { heading, QStringLiteral("  "), QStringLiteral("}"), QString() }, 1, caretLine);
    }

    // JavaScript has no module heading.
    QString renameModule(const QString& text, const QString&) const override { return text; }

    QString newModuleText(const QString& n) const override { return QStringLiteral("// %1\n\n").arg(n); }

    std::vector<rtti::CodeTemplate> defaultTemplates() const override
    {
        // Line breaks in templates are a line feed followed by a carriage return.
        const QString br = QStringLiteral("\n\r");
        return {
            { QString(), QStringLiteral("function declaration"), QStringLiteral("function |{") + br + QStringLiteral("}") },
            { QStringLiteral("if..else"), QString(), QStringLiteral("if (|)") + br + QStringLiteral("else") },
        };
    }
};

} // namespace

FrontendPtr makeFrontend() { return std::make_shared<JsFrontend>(); }

// JsFrontend is visible only in this source, so other code asks here. A program without a frontend
// gives false, as the cast of a null pointer is null.
bool isJavaScript(const Program& program) { return dynamic_cast<const JsFrontend*>(program.frontend) != nullptr; }

} // namespace vmo::script::js
