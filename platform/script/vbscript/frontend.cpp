/*
 * Implements the VBScript side of the Frontend interface: it compiles text, finds routines for the
 * outline, answers name lookups and builds handler text. Compilation runs text through the parser
 * and then the compiler, and an error raised on the way gets its document name and source here
 * before it travels on. The outline instead works from tolerant tokens alone, so text that does
 * not parse still lists its routines. Constructing the frontend fills the library tables that its
 * lookups read, so these are ready before a script is compiled.
 */
#include "platform/script/vbscript/frontend.h"

#include "platform/script/vbscript/ast.h"
#include "platform/script/vbscript/compiler.h"
#include "platform/script/vbscript/errors.h"
#include "platform/script/vbscript/library.h"
#include "platform/script/vbscript/operators.h"

#include <QRegularExpression>

namespace vmo::script::vbscript {

namespace {

// A ":" also yields a NewLine token, so a heading or End after a colon counts as the start of a
// statement too.
bool statementStart(const std::vector<Token>& toks, size_t i) { return i == 0 || toks[i - 1].kind == Tok::NewLine; }

// Sub and Function headings with the lines of their End, from tokens of text that may be
// broken.
std::vector<OutlineEntry> scanRoutines(const QString& text, const std::vector<Token>& toks)
{
    std::vector<OutlineEntry> out;
    int open = -1; // the routine whose End is awaited
    for (size_t i = 0; i < toks.size(); ++i) {
        if (!statementStart(toks, i))
            continue;
        size_t k = i;
        if (toks[k].kind == Tok::KwPublic || toks[k].kind == Tok::KwPrivate)
            ++k;
        if (k >= toks.size())
            break;
        const Tok t = toks[k].kind;
        if ((t == Tok::KwSub || t == Tok::KwFunction) && k + 1 < toks.size() && toks[k + 1].kind == Tok::Ident) {
            OutlineEntry e;
            e.name = toks[k + 1].text;
            e.line = toks[i].pos.line;
            e.isFunction = t == Tok::KwFunction;
            // The token's line counts from 1 and section() from 0. The whole source line is taken,
            // and trimming also drops the carriage return of a CR LF line end.
            e.heading = text.section(u'\n', e.line - 1, e.line - 1).trimmed();
            out.push_back(e);
            // A heading met before the previous End takes over as the open routine, and the
            // earlier entry keeps its default endLine.
            open = int(out.size()) - 1;
            continue;
        }
        // End Sub and End Function both close whichever routine is open. With none open the End is
        // ignored.
        if (t == Tok::KwEnd && k + 1 < toks.size() && (toks[k + 1].kind == Tok::KwSub || toks[k + 1].kind == Tok::KwFunction)
            && open >= 0) {
            out[size_t(open)].endLine = toks[k].pos.line;
            open = -1;
        }
    }
    return out;
}

class VbFrontend : public Frontend {
public:
    VbFrontend() { initLibrary(); }
    QString name() const override { return QStringLiteral("VBScript"); }

    ProgramPtr compile(const QString& text, const QString& document) const override
    {
        // The lexer raises its errors with an empty document name, so the name is added here while
        // line and column stay as they were. The source is filled in only where none was set. The
        // error is caught by reference, so the bare throw passes on the changed object.
        try {
            return compileProgram(parseProgram(text), document, this);
        } catch (ScriptError& e) {
            e.setPosition(document, SourcePos { e.line(), e.column() });
            if (e.source().isEmpty())
                e.setSource(QStringLiteral("VBScript compilation error"));
            throw;
        }
    }

    ExprPtr compileExpression(const QString& text, const Program& program, const Routine* routine) const override
    {
        return compileExpressionIn(*parseExpression(text), program, routine);
    }

    bool truth(const Variant& v) const override { return vbTruth(v); }
    void finishError(ScriptError& e) const override { translate(e); }

    const rtti::ProcInfo* libraryProc(const QString& n) const override { return vbscript::libraryProc(n); }

    bool libraryObject(const QString& n, Variant& out) const override
    {
        // Err is tested before the constants and, like them, in any letter case.
        if (n.compare(QLatin1String("Err"), Qt::CaseInsensitive) == 0) {
            out = errObject();
            return true;
        }
        return libraryConstant(n, out);
    }

    Outline outline(const QString& text) const override
    {
        Outline out;
        out.procedures = scanRoutines(text, tokenize(text, true));
        return out;
    }

    QString commentMarker() const override { return QStringLiteral("'"); }

    bool isIdentifier(const QString& text) const override
    {
        // The first letter plus up to 254 more characters allow names of 1 to 255. Only ASCII
        // letters pass here, although the lexer itself accepts letters of other scripts, and
        // reserved words such as "Dim" or "Rem" are refused.
        static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,254}$"));
        return re.match(text).hasMatch() && !isReservedWord(text);
    }

    QString addEventHandler(const QString& text, const QString& procName, const rtti::EventTypeInfo* type, int* caretLine) const override
    {
        // Parameters are ByRef unless said otherwise, as the event's var parameters need.
        const QString heading = QStringLiteral("Sub %1(%2)").arg(procName, eventParamNames(type).join(QStringLiteral(", ")));
        return appendRoutine(text, { heading, QStringLiteral("  "), QStringLiteral("End Sub"), QString() }, 1, caretLine);
    }

    QString renameModule(const QString& text, const QString&) const override { return text; } // no module heading

    QString newModuleText(const QString& n) const override { return QStringLiteral("' %1\n\n").arg(n); }

    std::vector<rtti::CodeTemplate> defaultTemplates() const override
    {
        // Line breaks in templates are a line feed followed by a carriage return.
        const QString br = QStringLiteral("\n\r");
        return {
            { QStringLiteral("sub"), QString(), QStringLiteral("sub |") + br + QStringLiteral("end sub") },
            { QStringLiteral("func"), QString(), QStringLiteral("function |") + br + QStringLiteral("end function") },
        };
    }
};

} // namespace

FrontendPtr makeFrontend() { return std::make_shared<VbFrontend>(); }

} // namespace vmo::script::vbscript
