#pragma once
// Runs snippets of DelphiScript for the tests.

#include "platform/script/scripter.h"

#include <gtest/gtest.h>

namespace vmo::script::testing {

// Runs a whole script and returns the global variable R (or the error).
struct Outcome {
    bool ok = false;
    Variant value;
    QString error;
    int line = 0;
    int column = 0;
};

inline Outcome runScript(const QString& text)
{
    Scripter s;
    s.setName(QStringLiteral("Test"));
    s.setScriptText(text);
    Outcome o;
    try {
        s.Run();
        o.value = s.Evaluate(QStringLiteral("R"));
        o.ok = true;
    } catch (const ScriptError& e) {
        o.error = e.message();
        o.line = e.line();
        o.column = e.column();
    }
    return o;
}

// "var R; begin R := <expr>; end." evaluated.
inline Outcome evalExpr(const QString& expr) { return runScript(QStringLiteral("var R;\nbegin\n  R := %1;\nend.").arg(expr)); }

inline QString show(const Variant& v)
{
    if (v.isObject())
        return QStringLiteral("[Object]");
    if (v.isArray()) {
        QStringList parts;
        for (const Variant& i : v.array().items())
            parts << show(i);
        return u'[' + parts.join(u',') + u']';
    }
    if (v.isNull())
        return QStringLiteral("Null");
    return v.typeName() + u':' + v.toString();
}

} // namespace vmo::script::testing
