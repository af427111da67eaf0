#pragma once
// A script language: compiler to the shared node tree, its library, and the outline
// services the IDE uses (procedure list, identifiers, handler generation, templates).
// DelphiScript, VBScript and JavaScript each provide one and register it by name.

#include "platform/rtti/registry.h"
#include "platform/script/nodes.h"

namespace vmo::script {

struct OutlineEntry {
    QString name;
    int line = 0;        // 1-based line of the heading
    int endLine = 0;     // 1-based line of the end; 0 when the text is cut off
    bool isFunction = false;
    QString heading;     // the heading as written
    rtti::ParamList params; // names and by-reference flags (types as written, when given)
    bool paramsKnown = false; // false: the language did not read the parameters
};

struct Outline {
    QString moduleName;  // "unit X" / "program X" when present
    std::vector<OutlineEntry> procedures;
    QStringList uses;
};

class Frontend {
public:
    virtual ~Frontend() = default;
    virtual QString name() const = 0;
    virtual Qt::CaseSensitivity caseSensitivity() const { return Qt::CaseInsensitive; }

    // Compiles a whole script; raises ScriptError (syntax = true) at the first error.
    virtual ProgramPtr compile(const QString& text, const QString& document) const = 0;
    // Compiles an expression against a program's globals and, when given, a routine's
    // parameters and locals (the debugger's frame).
    virtual ExprPtr compileExpression(const QString& text, const Program& program, const Routine* routine) const = 0;
    // The language's truth of a value (breakpoint conditions).
    virtual bool truth(const Variant& v) const { return truthOf(v); }
    // The last word on an error leaving a script of this language for its host: the
    // language's own number and text for errors the runtime raised. Called once per host
    // entry (Run, Evaluate, a procedure or event called from outside).
    virtual void finishError(ScriptError&) const { }

    // Library routines and classes of the language (resolved after registered globals).
    virtual const rtti::ProcInfo* libraryProc(const QString& name) const = 0;
    virtual bool libraryObject(const QString& name, Variant& out) const = 0;

    // Outline services; all tolerate broken text.
    virtual Outline outline(const QString& text) const = 0;
    virtual QString commentMarker() const = 0;
    virtual bool isIdentifier(const QString& text) const = 0;
    virtual bool procedureExists(const QString& text, const QString& name) const;
    // A new empty handler for an event type, appended to the text; returns the new text and
    // the 1-based line where the caret goes.
    virtual QString addEventHandler(const QString& text, const QString& procName, const rtti::EventTypeInfo* type,
                                    int* caretLine) const = 0;
    // Whether a procedure can handle an event of that type (the designer offers those for
    // the event). The default: a procedure (not a function) with as many parameters, the
    // same of them by reference; with unknown parameters, any procedure.
    virtual bool handlerFits(const OutlineEntry& procedure, const rtti::EventTypeInfo* type) const;
    // Whether the procedure's body holds nothing (no statement, declaration or comment), as
    // a handler the designer made and nobody filled; false when the language cannot tell.
    virtual bool isEmptyProcedure(const QString& text, const QString& name) const;
    // The text without the procedure (its heading to its end, and one blank line after);
    // unchanged when there is no such procedure or the language cannot tell.
    virtual QString removeProcedure(const QString& text, const QString& name) const;
    // Renames "unit Old" (or the module header of the language) to the new name.
    virtual QString renameModule(const QString& text, const QString& newName) const = 0;
    // The text of a new module (item) of that name.
    virtual QString newModuleText(const QString& name) const = 0;
    // Built-in code templates ("|" marks the caret); RegisterTemplatesProc adds more, and
    // a registered template of the same name takes the built-in one's place.
    virtual std::vector<rtti::CodeTemplate> defaultTemplates() const { return {}; }
    std::vector<rtti::CodeTemplate> templates() const;

protected:
    // The event's parameter names, "ParamN" for a nameless one.
    static QStringList eventParamNames(const rtti::EventTypeInfo* type);
    // The text with a routine's lines added at the end after one blank line (trailing blank
    // lines dropped); caretLine gets the 1-based line of block[caretIndex].
    static QString appendRoutine(const QString& text, const QStringList& block, int caretIndex, int* caretLine);
};
using FrontendPtr = std::shared_ptr<const Frontend>;

void registerLanguage(FrontendPtr language);
// The language of that name (exact); null when none.
const Frontend* findLanguage(const QString& name);
// Registered language names, in registration order ("DelphiScript", ...).
QStringList languageNames();
// Registers the built-in languages once (DelphiScript first).
void registerBuiltinLanguages();

} // namespace vmo::script
