#pragma once
// Runs snippets of DelphiScript for the tests.

#include "platform/base/testing/qt_printers.h"
#include "platform/script/frontend.h"
#include "platform/script/scripter.h"
#include "platform/script/vbscript/library.h"
#include "platform/script/vbscript/operators.h"

#include <gtest/gtest.h>

namespace vmo::script::testing {

// Runs a whole script and returns the global variable R (or the error); VBScript when the
// language says so.
struct Outcome {
    bool ok = false;
    Variant value;
    QString error;
    int number = 0; // the error's number (VBScript's Err.Number)
    int line = 0;
    int column = 0;
};

inline Outcome runScript(const QString& text, const QString& language = QStringLiteral("DelphiScript"))
{
    Scripter s;
    s.SetLanguage(language);
    s.setName(QStringLiteral("Test"));
    s.setScriptText(text);
    Outcome o;
    try {
        s.Run();
        o.value = s.Evaluate(QStringLiteral("R"));
        o.ok = true;
    } catch (const ScriptError& e) {
        o.error = e.message();
        o.number = e.number();
        o.line = e.line();
        o.column = e.column();
    }
    return o;
}

// "var R; begin R := <expr>; end." evaluated.
inline Outcome evalExpr(const QString& expr) { return runScript(QStringLiteral("var R;\nbegin\n  R := %1;\nend.").arg(expr)); }

inline Outcome runVb(const QString& text) { return runScript(text, QStringLiteral("VBScript")); }
// "Dim R : R = <expr>" evaluated.
inline Outcome evalVb(const QString& expr) { return runVb(QStringLiteral("Dim R\nR = %1\n").arg(expr)); }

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

// As show(), with VBScript's names of the types: "Integer:7" is the 16-bit Integer,
// "Long:7" the 32-bit one.
inline QString showVb(const Variant& v)
{
    if (v.isObject() || v.isArray() || v.isNull())
        return show(v);
    const QString text = v.subtype() == Variant::Subtype::Single ? vbscript::singleText(float(v.rawDouble())) : v.toString();
    return vbscript::typeName(v) + u':' + text;
}

// An outline as text, an entry a line: "Name line-endLine P|F heading".
inline QString outlineText(const Outline& o)
{
    QStringList lines;
    for (const OutlineEntry& e : o.procedures)
        lines << QStringLiteral("%1 %2-%3 %4 %5").arg(e.name).arg(e.line).arg(e.endLine).arg(QChar(e.isFunction ? u'F' : u'P')).arg(e.heading);
    return lines.join(u'\n');
}

struct OutlineCase {
    const char* label;
    const char* text;
    const char* expected; // outlineText()
};

} // namespace vmo::script::testing
