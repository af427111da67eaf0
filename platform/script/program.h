#pragma once
// A compiled script: its routines, global variables, main block and the names the IDE
// and the debugger need. Front-ends produce it; ScriptModule runs it.

#include "platform/rtti/types.h"
#include "platform/script/engine.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace vmo::script {

struct Stmt;
struct Expr;
class Frontend;

struct SlotInfo {
    QString name;
    rtti::TypeRef type;     // Variant: untyped
    bool byRef = false;     // var / out parameter
    bool isParam = false;
};

// The empty value of a declared type: 0, '', False, ...; Empty for Variant.
Variant emptyValueOf(const rtti::TypeRef& type);

struct Routine {
    QString name;
    SourcePos pos;
    int endLine = 0;
    bool isFunction = false;
    int paramCount = 0;       // vars 0 .. paramCount-1
    int resultSlot = -1;      // functions: the slot of Result
    std::vector<SlotInfo> vars;
    std::unique_ptr<Stmt> body;
    int index = 0;            // position in Program::routines
    ~Routine();
};

struct GlobalInfo {
    QString name;
    rtti::TypeRef type;
    bool isConst = false;
    Variant constValue;
    SourcePos pos;
};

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

    const Routine* findRoutine(const QString& name) const;
    int findGlobal(const QString& name) const;
};
using ProgramPtr = std::shared_ptr<Program>;

} // namespace vmo::script
