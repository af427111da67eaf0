#pragma once
// How the debugger shows values: the display specifier a watch or an evaluation may carry
// after its expression ("Total,h" hex, "Price,f2" fixed with 2 decimals, "Code,d"
// decimal), and the text of a value in the syntax of the stopped script's language.

#include "platform/base/variant.h"

#include <QString>

namespace vmo::ide {

// Language codes of the stopped frame (CurrentLanguage).
enum ScriptKind { skOther = 0, skJavaScript = 1, skVBScript = 2, skDelphiScript = 3 };
ScriptKind scriptKindOf(const QString& languageName); // exact names

struct TExprSpecifier {
    QString expression; // without the specifier
    QChar specifier;    // 0 (default), 'h', 'f' or 'd'
    int digits = 0;
};

// Splits "expr,h4" into the expression, 'h' and 4. Only a last comma outside brackets,
// parentheses and quotes followed by one of the letters and digits counts; anything else is
// part of the expression.
TExprSpecifier ExpressionToSpecifier(const QString& text);

// The value as the watch and evaluate windows show it. 'h': integers in hexadecimal with
// the language's prefix, at least `digits` digits; 'f': numbers with `digits` decimals
// (15 significant digits without); 'd': integers in decimal; otherwise the value's own
// text (Booleans and Null as the language writes them, objects "[Object]").
QString ConvertVarToStr(const Variant& value, QChar specifier, int digits, ScriptKind language, bool flag = false);

} // namespace vmo::ide
