#include "platform/script/delphi/frontend.h"

#include "platform/script/delphi/ast.h"
#include "platform/script/delphi/compiler.h"
#include "platform/script/delphi/library.h"
#include "platform/script/delphi/stringlist.h"
#include "platform/script/exceptions.h"

#include <QRegularExpression>

namespace vmo::script::delphi {

namespace {

class DelphiFrontend : public Frontend {
public:
    DelphiFrontend()
    {
        initLibrary();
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
        int depth = 0; // begin/case/try ... end nesting
        OutlineEntry* open = nullptr;
        bool inHeading = false;
        for (size_t i = 0; i < toks.size(); ++i) {
            const Token& t = toks[i];
            switch (t.kind) {
            case Tok::KwUnit:
            case Tok::KwProgram:
                if (i + 1 < toks.size() && toks[i + 1].kind == Tok::Ident && out.moduleName.isEmpty())
                    out.moduleName = toks[i + 1].text;
                break;
            case Tok::KwUses:
                for (size_t k = i + 1; k < toks.size() && toks[k].kind != Tok::Semi && toks[k].kind != Tok::End; ++k)
                    if (toks[k].kind == Tok::Ident)
                        out.uses << toks[k].text;
                break;
            case Tok::KwProcedure:
            case Tok::KwFunction:
                if (depth == 0 && i + 1 < toks.size() && toks[i + 1].kind == Tok::Ident) {
                    OutlineEntry e;
                    size_t k = i + 1;
                    e.name = toks[k].text;
                    if (k + 2 < toks.size() && toks[k + 1].kind == Tok::Dot && toks[k + 2].kind == Tok::Ident)
                        e.name = toks[k += 2].text;
                    e.line = t.pos.line;
                    e.isFunction = t.kind == Tok::KwFunction;
                    e.heading = text.section(u'\n', t.pos.line - 1, t.pos.line - 1).trimmed();
                    out.procedures.push_back(e);
                    open = &out.procedures.back();
                    inHeading = true;
                }
                break;
            case Tok::KwForward:
                if (open && inHeading) {
                    out.procedures.pop_back();
                    open = nullptr;
                }
                break;
            case Tok::KwBegin:
            case Tok::KwCase:
            case Tok::KwTry:
                inHeading = false;
                ++depth;
                break;
            case Tok::KwEnd:
                if (depth > 0 && --depth == 0 && open) {
                    open->endLine = t.pos.line;
                    open = nullptr;
                }
                break;
            default: break;
            }
        }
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
        int insertAt = lines.size();
        const std::vector<Token> toks = tokenize(text, true);
        int depth = 0;
        bool afterRoutine = false;
        for (const Token& t : toks) {
            if (t.kind == Tok::KwProcedure || t.kind == Tok::KwFunction)
                afterRoutine = depth == 0;
            if (t.kind == Tok::KwBegin && depth == 0 && !afterRoutine) {
                insertAt = t.pos.line - 1;
                break;
            }
            if (t.kind == Tok::KwBegin || t.kind == Tok::KwCase || t.kind == Tok::KwTry)
                ++depth;
            if (t.kind == Tok::KwEnd && depth > 0 && --depth == 0)
                afterRoutine = false;
        }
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
