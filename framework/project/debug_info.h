#pragma once
// Breakpoints and watch expressions of an item's script (KXDebugInfo). The development
// environment edits them, its debugger uses them, and the item keeps them in its streams
// "BREAKPOINTS" and "DEBUGEXPRESSIONS". Conditions, log expressions and watches are
// evaluated through EvalFunc, which the debugger installs.

#include "platform/base/variant.h"
#include "platform/vcl/persistent.h"

#include <functional>

namespace vmo::kx {

// Evaluates an expression in the stopped script and gives its typed value; raises on an
// evaluation error. Flag is passed on as the callers give it (false here).
using TEvalFunc = std::function<Variant(const QString& expression, bool flag)>;
extern TEvalFunc EvalFunc;

class TBreakPoint : public vcl::CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TBreakPoint(QObject* collection = nullptr);

    QString Condition;
    QString Expression; // log expression
    QString DebugMessage;
    bool Enabled = false;
    bool Break = false; // stop at the line, as opposed to only logging
    int Line = 0;       // 0-based line of the script

    int PassCount() const { return m_passCount; }
    // PassCount and the remaining count := n.
    void SetPassCount(int n);
    int RemainingPasses() const { return m_remaining; }
    // Counts one pass; true on every PassCount-th (every pass for 0 and 1).
    bool CheckPassCount();
    // True when the condition is empty, no evaluator is installed, or it evaluates to true
    // (a Boolean true; a text only when it is "True"; a number when it is not 0). An
    // evaluation error holds as well, so that the user sees the stop.
    bool CheckCondition() const;
    // The log expression's value as text; empty without an expression or evaluator.
    QString Evaluate() const;

private:
    int m_passCount = 0;
    int m_remaining = 0;
};

class TBreakPoints : public vcl::Collection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TBreakPoints(QObject* owner = nullptr);
    TBreakPoint* GetItems(int index) const;
    TBreakPoint* BreakPointByLine(int line) const;
    // The breakpoint of that line when one exists; otherwise a new one, inserted before the
    // first breakpoint of a greater line.
    TBreakPoint* Add(int line);
    TBreakPoint* Insert(int index);
};

enum TExprFormat { efDefault, efHex, efFloat };

class TDebugExpression : public vcl::CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDebugExpression(QObject* collection = nullptr);

    QString Expression;
    bool Enabled = false;
    int NumDigits = 0;
    int Format = efDefault;
    QString Value; // the result of the last evaluation

    // Value := the expression's value as text (empty without an evaluator; the error's text
    // when evaluation fails); returns it.
    QString Evaluate();
};

class TDebugExpressions : public vcl::Collection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDebugExpressions(QObject* owner = nullptr);
    TDebugExpression* GetItems(int index) const;
    TDebugExpression* Add();
    TDebugExpression* Insert(int index);
};

// Registers the four classes for streams and scripts (once).
void registerDebugInfoClasses();

} // namespace vmo::kx
