#pragma once
// Tokens of DelphiScript: names ignore case, comments //, { } and (* *), strings with ''
// and #nn character codes, decimal, hexadecimal ($FF) and real numbers.

#include "platform/script/error.h"

#include <QString>

#include <vector>

namespace vmo::script::delphi {

enum class Tok : uint8_t {
    End,
    Ident,
    Int,
    Real,
    String,
    // symbols
    Plus, Minus, Star, Slash, Eq, Ne, Lt, Le, Gt, Ge, LParen, RParen, LBracket, RBracket, Comma, Semi, Colon, Assign, Dot,
    DotDot, Caret, At,
    // keywords
    KwAnd, KwArray, KwBegin, KwCase, KwConst, KwDiv, KwDo, KwDownto, KwElse, KwEnd, KwExcept, KwFinally, KwFor, KwFunction,
    KwIf, KwIn, KwIs, KwMod, KwNil, KwNot, KwOf, KwOr, KwOut, KwProcedure, KwProgram, KwRaise, KwRepeat, KwShl, KwShr,
    KwThen, KwTo, KwTry, KwUnit, KwUntil, KwUses, KwVar, KwWhile, KwWith, KwXor, KwOn, KwType, KwForward,
    KwImplementation, KwInterface, KwInitialization, KwFinalization,
};

struct Token {
    Tok kind = Tok::End;
    SourcePos pos;
    QString text;     // identifier spelling or string value
    int64_t ival = 0;
    double rval = 0;
};

// Splits text into tokens. Strict mode raises ScriptError at the first bad character or
// unterminated string or comment; tolerant mode (outline services) skips them.
std::vector<Token> tokenize(const QString& text, bool tolerant);
const char* tokenName(Tok t);

} // namespace vmo::script::delphi
