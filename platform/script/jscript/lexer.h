#pragma once
// Tokens of JavaScript text. A slash starts a regular expression where an operand is
// expected, which the lexer tells from the token before it.

#include "platform/script/error.h"

#include <QString>

#include <vector>

namespace vmo::script::js {

enum class Tok : uint8_t { Ident, Keyword, Number, String, RegExp, Punct, End, Error };

struct Token {
    Tok kind = Tok::End;
    QString text;     // identifier, keyword, punctuator, string value, regexp pattern
    QString flags;    // regexp flags
    double number = 0;
    SourcePos pos;
    bool newlineBefore = false;
    bool is(const char* punct) const { return kind == Tok::Punct && text == QLatin1String(punct); }
    bool isKeyword(const char* kw) const { return kind == Tok::Keyword && text == QLatin1String(kw); }
};

// Tolerant: an error gives a Tok::Error token (text: the message) and ends the list.
std::vector<Token> tokenize(const QString& text);
bool isKeyword(const QString& word);

} // namespace vmo::script::js
