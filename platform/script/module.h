#pragma once
// A running script: a compiled program with its global variables, answering the object
// protocol for its routines and globals. This is what GetScriptRun hands out, so other
// scripts, in any language, call its procedures and read its variables.

#include "platform/script/nodes.h"

namespace vmo::script {

// Resolves names a module does not declare itself (the scripter's name space).
class NameResolver {
public:
    virtual ~NameResolver() = default;
    // Changes whenever what resolveName answers may change. Resolvers also call
    // rtti::noteNamesChanged() then: cached names are checked against that counter alone.
    virtual uint64_t resolverVersion() const = 0;
    virtual bool resolveName(const QString& name, Binding& out) = 0;
    // The name of the stopped state: true while the module's scripter is being stopped.
    virtual bool stopRequested() const { return false; }
};

// Resolution of registered globals and the language library alone (level 7).
bool resolveGlobalName(const Frontend* language, const QString& name, Binding& out);
// A name the running module does not declare: its resolver's answer, else the registered
// globals and the language library. A running script found so is bound weakly.
bool resolveOuterName(Frame& f, const QString& name, Binding& out);
// A cached binding whose object went away: weakly held running scripts and objects, and
// components found below a form.
bool bindingStale(const Binding& b);

class ScriptModule : public rtti::Dispatch {
public:
    ScriptModule(ProgramPtr program, NameResolver* resolver);
    ~ScriptModule() override;

    QString className() const override { return QStringLiteral("TScriptRun"); }
    bool lookup(const QString& name, rtti::MemberRef& ref) override;
    Variant get(const rtti::MemberRef& ref, rtti::CallArgs& args) override;
    void set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value) override;
    Variant call(const rtti::MemberRef& ref, rtti::CallArgs& args) override;
    const void* shapeKey() const override { return m_program.get(); }
    std::vector<rtti::MemberDescription> members() const override;
    QString description() const override { return m_program->document; }

    const ProgramPtr& program() const { return m_program; }
    const QString& document() const { return m_program->document; }
    NameResolver* resolver() const { return m_resolver; }
    void detachResolver() { m_resolver = nullptr; }
    std::vector<Variant>& globals() { return m_globals; }
    std::vector<Variant>& mainSlots() { return m_mainSlots; }

    // Runs the main block (no-op without one). Script errors propagate as ScriptError.
    void runMain();
    // Gives constants and initialised variables their values (once; runMain does it too).
    void initialize();
    // Calls a routine by name with protocol arguments; raises when there is none.
    Variant callProcedure(const QString& name, rtti::CallArgs& args);
    bool hasProcedure(const QString& name) const { return m_program->findRoutine(name) != nullptr; }
    // A frame for code that runs at module level (main block, evaluations).
    void initMainFrame(Frame& f);

    // What a language keeps per running module (JavaScript: the objects the script made,
    // whose reference cycles are broken when the module goes). Released before the globals.
    struct LanguageState {
        virtual ~LanguageState() = default;
    };
    std::unique_ptr<LanguageState>& languageState() { return m_languageState; }

private:
    ProgramPtr m_program;
    NameResolver* m_resolver;
    std::vector<Variant> m_globals;
    std::vector<Variant> m_mainSlots;
    bool m_initialized = false;
    std::unique_ptr<LanguageState> m_languageState;
};
using ScriptModulePtr = std::shared_ptr<ScriptModule>;

} // namespace vmo::script
