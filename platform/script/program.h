#pragma once
// A compiled script: its routines, global variables, main block and the names the IDE
// and the debugger need. Front-ends produce it; ScriptModule runs it.

#include "platform/rtti/dispatch.h"
#include "platform/rtti/types.h"
#include "platform/script/engine.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace vmo::script {

struct Stmt;
struct Expr;
class Frontend;
class ScriptModule;

struct ScriptType;
using ScriptTypePtr = std::shared_ptr<const ScriptType>;

struct SlotInfo {
    QString name;
    rtti::TypeRef type;     // Variant: untyped
    bool byRef = false;     // var / out parameter
    bool isParam = false;
    ScriptTypePtr scriptType; // an array or record type declared by the script
    bool hasDefault = false;  // parameters: the value when the argument is left out
    Variant defaultValue;
};

// The empty value of a declared type: 0, '', False, ...; Empty for Variant.
Variant emptyValueOf(const rtti::TypeRef& type);
// As above, and a new array or record for the script's own types.
Variant emptyValueOf(const rtti::TypeRef& type, const ScriptType* scriptType);
inline Variant emptyValueOf(const SlotInfo& slot) { return emptyValueOf(slot.type, slot.scriptType.get()); }

struct Routine {
    QString name;
    SourcePos pos;
    int endLine = 0;
    bool isFunction = false;
    int paramCount = 0;       // vars 0 .. paramCount-1
    int minArgs = 0;          // parameters without a default value
    int resultSlot = -1;      // functions: the slot of Result
    std::vector<SlotInfo> vars;
    std::unique_ptr<Stmt> body;
    int index = 0;            // position in Program::routines
    // A routine declared inside another: it reaches the enclosing routine's vars through
    // Frame::outer. Nested routines are not members of the running script.
    const Routine* parent = nullptr;
    int level = 1;            // 1 for module routines, parent's level + 1 when nested
    // The initial values of the vars after the parameters, built at the first call when
    // all of them are scalars (calls then copy them instead of building each).
    mutable std::vector<Variant> localsTemplate;
    mutable int8_t templateState = 0; // 0 not built, 1 usable, -1 not possible
    mutable bool byRefParams = false; // set with the template
    mutable bool plainTemplate = false; // every template value is a scalar: copied by bytes
    // Languages with a calling convention of their own (JavaScript: `this`, captured
    // variables, reference objects for by-reference arguments) enter their routines through
    // this when called by name (events, other scripts); null: the shared convention.
    using Invoker = Variant (*)(const Routine& routine, ScriptModule& module, rtti::CallArgs& args);
    Invoker invoker = nullptr;
    const void* languageData = nullptr; // the language's own description of the routine
    ~Routine();
};

struct GlobalInfo {
    QString name;
    rtti::TypeRef type;
    bool isConst = false;
    bool hidden = false; // the compiler's own (a block's variable): not a member, not listed
    Variant constValue;
    SourcePos pos;
    ScriptTypePtr scriptType;
};

// A routine's or global's name under its language's case rule, hashed and compared without
// a folded copy (the index of Program's look-ups).
struct ProgramName {
    QString name;
    Qt::CaseSensitivity cs;
    bool operator==(const ProgramName& o) const { return name.compare(o.name, cs) == 0; }
};
size_t qHash(const ProgramName& key, size_t seed);

class Program {
public:
    ~Program();
    QString document;
    const Frontend* frontend = nullptr;
    std::vector<std::unique_ptr<Routine>> routines;
    std::vector<GlobalInfo> globals;
    std::unique_ptr<Stmt> initBlock;   // initial values of constants and typed variables
    std::unique_ptr<Stmt> mainBlock;   // null when the script has none
    QStringList uses;                  // units named in "uses"
    // Hidden vars of the main block (with-objects, for counters).
    std::vector<SlotInfo> mainSlots;
    // What the language keeps with the compiled program (descriptions of its routines).
    std::shared_ptr<void> languageData;

    // The first top-level routine / visible global of that name (in the language's case
    // rule). Routines and globals are only ever appended: the index behind these catches up
    // with what was added since the last look-up.
    const Routine* findRoutine(const QString& name) const;
    int findGlobal(const QString& name) const;

private:
    struct NameIndex {
        Qt::CaseSensitivity cs = Qt::CaseInsensitive;
        size_t routinesSeen = 0;
        size_t globalsSeen = 0;
        QHash<ProgramName, int> routines;
        QHash<ProgramName, int> globals;
    };
    const NameIndex& upToDateIndex() const; // under m_indexLock
    mutable std::mutex m_indexLock;
    mutable NameIndex m_index;
};
using ProgramPtr = std::shared_ptr<Program>;

} // namespace vmo::script
