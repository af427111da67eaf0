#pragma once
// Tokens of VBScript: names ignore case; comments ' and Rem; strings in "" with ""
// for a quote; decimal, &H hexadecimal and &O octal numbers; dates between #; a line
// ends a statement unless " _" continues it, and ":" separates statements on one line.
// Only the line feed counts as a line break (as in the other languages), so line numbers
// agree with the editor's whatever the line ends.

#include "platform/script/error.h"

#include <QString>

#include <vector>

namespace vmo::script::vbscript {

enum class Tok : uint8_t {
    End,
    NewLine, // a line break or ":" between statements
    Ident,
    Int,
    Real,
    String,
    Date,
    // symbols
    Plus, Minus, Star, Slash, Backslash, Caret, Amp, Eq, Ne, Lt, Le, Gt, Ge, LParen, RParen, Comma, Dot,
    // keywords (reserved words)
    KwAnd, KwByRef, KwByVal, KwCall, KwCase, KwClass, KwConst, KwDim, KwDo, KwEach, KwElse, KwElseIf, KwEmpty, KwEnd,
    KwEqv, KwErase, KwExit, KwFalse, KwFor, KwFunction, KwGoTo, KwIf, KwImp, KwIn, KwIs, KwLet, KwLoop, KwMe, KwMod, KwNew,
    KwNext, KwNot, KwNothing, KwNull, KwOn, KwOption, KwOr, KwPrivate, KwPublic, KwReDim, KwSelect, KwSet, KwStop, KwSub,
    KwThen, KwTo, KwTrue, KwUntil, KwWend, KwWhile, KwWith, KwXor,
};

struct Token {
    Tok kind = Tok::End;
    SourcePos pos;
    QString text;       // the identifier as written, a string's value, a keyword's spelling
    int64_t ival = 0;
    bool isLong = false; // Int: a Long even where the value fits an Integer (&H7FFF&, &H00001)
    double rval = 0;    // Real; Date: the OLE date
    bool colon = false; // NewLine: a ":" rather than a line break
};

// Splits text into tokens. Strict mode raises ScriptError (syntax) at the first bad
// character, unterminated string or bad date; tolerant mode (outline services) skips them.
std::vector<Token> tokenize(const QString& text, bool tolerant);
// "'Then'", "identifier", ... for messages.
QString tokenText(const Token& t);
// Reserved words cannot name variables or procedures.
bool isReservedWord(const QString& word);

} // namespace vmo::script::vbscript
