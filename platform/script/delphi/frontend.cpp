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
struct RoutineScan {
    std::vector<OutlineEntry> routines; // module level only
    int mainBeginLine = 0;
};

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
                if (!waiting.empty()) {
                    waiting.push_back(-1);
                    break;
                }
                OutlineEntry e;
                size_t k = i + 1;
                e.name = toks[k].text;
                if (k + 2 < toks.size() && toks[k + 1].kind == Tok::Dot && toks[k + 2].kind == Tok::Ident)
                    e.name = toks[k += 2].text;
                e.line = t.pos.line;
                e.isFunction = t.kind == Tok::KwFunction;
                e.heading = lines.line(t.pos.line).trimmed().toString();
                out.routines.push_back(e);
                waiting.push_back(int(out.routines.size()) - 1);
            }
            break;
        case Tok::KwForward:
            if (depth == 0 && !waiting.empty()) {
                if (waiting.back() >= 0 && waiting.back() == int(out.routines.size()) - 1)
                    out.routines.pop_back();
                waiting.pop_back();
            }
            break;
        case Tok::KwBegin:
            if (depth == 0) {
                if (!waiting.empty()) {
                    bodies.push_back(waiting.back());
                    waiting.pop_back();
                } else if (out.mainBeginLine == 0) {
                    out.mainBeginLine = t.pos.line;
                }
            }
            ++depth;
            break;
        case Tok::KwCase:
        case Tok::KwTry: ++depth; break;
        case Tok::KwEnd:
            if (depth > 0 && --depth == 0 && !bodies.empty()) {
                if (bodies.back() >= 0)
                    out.routines[size_t(bodies.back())].endLine = t.pos.line;
                bodies.pop_back();
            }
            break;
        default: break;
        }
    }
    return out;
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
            e.setPosition(document, SourcePos { e.line(), e.column() });
            throw;
        }
    }

    ExprPtr compileExpression(const QString& text, const Program& program, const Routine* routine) const override
    {
        return compileExpressionIn(*parseExpression(text), program, routine);
    }

    const rtti::ProcInfo* libraryProc(const QString& n) const override { return delphi::libraryProc(n); }

    bool libraryObject(const QString& n, Variant& out) const override
    {
        const QString cls = exceptionClassName(n);
        if (cls.isEmpty())
            return false;
        out = Variant(ObjectPtr(std::make_shared<ExceptionClass>(cls)));
        return true;
    }

    Outline outline(const QString& text) const override
    {
        Outline out;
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
        const std::vector<Token> t = tokenize(text, true);
        return t.size() == 2 && t[0].kind == Tok::Ident;
    }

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
                s += p.name.isEmpty() ? QStringLiteral("Param%1").arg(params.size() + 1) : p.name;
                params << s;
            }
        const QString heading = QStringLiteral("procedure %1%2;").arg(procName, params.isEmpty() ? QString() : u'(' + params.join(QStringLiteral("; ")) + u')');
        // Before the main block when there is one, else at the end.
        QStringList lines = text.split(u'\n');
        const int mainLine = scanRoutines(text, tokenize(text, true)).mainBeginLine;
        int insertAt = mainLine > 0 ? mainLine - 1 : int(lines.size());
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

    QString renameModule(const QString& text, const QString& newName) const override
    {
        const std::vector<Token> toks = tokenize(text, true);
        for (size_t i = 0; i + 1 < toks.size(); ++i)
            if ((toks[i].kind == Tok::KwUnit || toks[i].kind == Tok::KwProgram) && toks[i + 1].kind == Tok::Ident) {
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

FrontendPtr makeFrontend() { return std::make_shared<DelphiFrontend>(); }

} // namespace vmo::script::delphi
