/*
 * Turns JavaScript text into a flat list of tokens in one forward pass. tokenize() runs a Lexer
 * over the caller's string, whose loop alternates between stepping over blanks and comments and
 * reading one token chosen by its first character. The readers all move one shared index, and line
 * breaks must be consumed through newline(), or the reported positions drift. The last token read
 * decides whether a slash divides or opens a regular expression. A reader that fails records its
 * message and returns false, and the list then ends with an Error token in place of End.
 */
#include "platform/script/jscript/lexer.h"

#include <QSet>

#include <cmath>
#include <cstdlib>

namespace vmo::script::js {

// Null, true and false are in the set too, so they arrive as keywords and operandExpectedAfter()
// must treat them as operands. The set is built on the first call; the match is exact, case
// included.
bool isKeyword(const QString& w)
{
    static const QSet<QString> words = {
        QStringLiteral("break"), QStringLiteral("case"), QStringLiteral("catch"), QStringLiteral("continue"), QStringLiteral("debugger"),
        QStringLiteral("default"), QStringLiteral("delete"), QStringLiteral("do"), QStringLiteral("else"), QStringLiteral("finally"),
        QStringLiteral("for"), QStringLiteral("function"), QStringLiteral("if"), QStringLiteral("in"), QStringLiteral("instanceof"),
        QStringLiteral("new"), QStringLiteral("return"), QStringLiteral("switch"), QStringLiteral("this"), QStringLiteral("throw"),
        QStringLiteral("try"), QStringLiteral("typeof"), QStringLiteral("var"), QStringLiteral("void"), QStringLiteral("while"),
        QStringLiteral("with"), QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("class"),
        QStringLiteral("const"), QStringLiteral("enum"), QStringLiteral("export"), QStringLiteral("extends"), QStringLiteral("import"),
        QStringLiteral("super"), QStringLiteral("let"),
    };
    return words.contains(w);
}

namespace {

bool identStart(QChar c) { return c.isLetter() || c == u'_' || c == u'$'; }
bool identPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.category() == QChar::Mark_NonSpacing; }
// JavaScript has four line terminators, the last two being the Unicode line and paragraph
// separators. They count lines, end line comments and cut off strings and regular expressions.
bool lineTerminator(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }

class Lexer {
public:
    explicit Lexer(const QString& t) : s(t) { }

    std::vector<Token> run()
    {
        std::vector<Token> out;
        for (;;) {
            // True also when the break lay inside a block comment. JavaScript's automatic
            // semicolons depend on line breaks, so the token keeps this.
            const bool nl = skipSpace();
            // skipSpace() returns only the line-break flag, so an unterminated comment shows up
            // through the error text.
            if (!error.isEmpty()) {
                out.push_back(errorToken());
                return out;
            }
            Token t;
            t.newlineBefore = nl;
            t.pos = here();
            if (i >= s.size()) {
                t.kind = Tok::End;
                out.push_back(t);
                return out;
            }
            // At the very start of the text there is no token before, and a slash can only open a
            // regular expression.
            const bool regexAllowed = out.empty() || operandExpectedAfter(out.back());
            if (!next(t, regexAllowed)) {
                out.push_back(errorToken());
                return out;
            }
            out.push_back(std::move(t));
        }
    }

private:
    static bool operandExpectedAfter(const Token& p)
    {
        // Says whether the token before a slash leaves an operand open. After a name, a literal,
        // ")" or "]" the slash divides, as in a / b; after an operator, "}" or a word such as
        // return it starts a pattern.
        switch (p.kind) {
        case Tok::Number:
        case Tok::String:
        case Tok::RegExp:
        case Tok::Ident: return false;
        case Tok::Keyword:
            return !(p.text == QLatin1String("this") || p.text == QLatin1String("null") || p.text == QLatin1String("true")
                     || p.text == QLatin1String("false"));
        case Tok::Punct: return !(p.text == QLatin1String(")") || p.text == QLatin1String("]"));
        default: return true;
        }
    }

    Token errorToken()
    {
        Token t;
        t.kind = Tok::Error;
        t.text = error;
        t.pos = errorPos;
        return t;
    }

    // Columns count from 1 in UTF-16 units: index 5 on a line that starts at 3 is column 3.
    SourcePos here() const { return SourcePos { line, int(i - lineStart) + 1 }; }

    void fail(const QString& msg, SourcePos p)
    {
        // The first error wins; later ones would only be consequences of it.
        if (error.isEmpty()) {
            error = msg;
            errorPos = p;
        }
    }

    void newline()
    {
        // \r\n counts once
        if (s.at(i) == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n')
            ++i;
        // i must be on a line terminator at entry. lineStart is set after the step, so the next
        // character has column 1.
        ++i;
        ++line;
        lineStart = i;
    }

    bool skipSpace()
    {
        bool nl = false;
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (lineTerminator(c)) {
                newline();
                nl = true;
            } else if (c.isSpace() || c == QChar(0xFEFF)) {
                ++i;
            } else if (c == u'/' && i + 1 < s.size() && s.at(i + 1) == u'/') {
                // Stops in front of the line break, which the next round counts and reports as nl.
                while (i < s.size() && !lineTerminator(s.at(i)))
                    ++i;
            } else if (c == u'/' && i + 1 < s.size() && s.at(i + 1) == u'*') {
                // Remembered so that an unterminated comment is reported where it opens and not at
                // the end of the text.
                const SourcePos start = here();
                i += 2;
                bool closed = false;
                while (i < s.size()) {
                    if (s.at(i) == u'*' && i + 1 < s.size() && s.at(i + 1) == u'/') {
                        i += 2;
                        closed = true;
                        break;
                    }
                    if (lineTerminator(s.at(i))) {
                        newline();
                        nl = true;
                    } else {
                        ++i;
                    }
                }
                if (!closed) {
                    fail(QStringLiteral("Unterminated comment"), start);
                    return nl;
                }
            } else {
                break;
            }
        }
        return nl;
    }

    bool next(Token& t, bool regexAllowed)
    {
        const QChar c = s.at(i);
        if (identStart(c) || c == u'\\') {
            QString w;
            while (i < s.size() && (identPart(s.at(i)) || s.at(i) == u'\\')) {
                if (s.at(i) == u'\\') {
                    // The escape takes six units, i to i + 5, so the last of them must lie inside
                    // the text.
                    if (i + 5 < s.size() + 0 && s.at(i + 1) == u'u') {
                        bool ok = false;
                        const int code = s.mid(i + 2, 4).toInt(&ok, 16);
                        if (!ok) {
                            fail(QStringLiteral("Invalid Unicode escape sequence"), here());
                            return false;
                        }
                        w += QChar(code);
                        i += 6;
                        continue;
                    }
                    fail(QStringLiteral("Invalid or unexpected token"), here());
                    return false;
                }
                w += s.at(i++);
            }
            t.kind = isKeyword(w) ? Tok::Keyword : Tok::Ident;
            t.text = w;
            return true;
        }
        // A point starts a number only when a digit follows; otherwise it falls through to the
        // punctuators.
        if (c.isDigit() || (c == u'.' && i + 1 < s.size() && s.at(i + 1).isDigit()))
            return number(t);
        if (c == u'"' || c == u'\'')
            return string(t);
        // When no pattern may start here, the slash also falls through and is matched as "/=" or
        // "/".
        if (c == u'/' && regexAllowed)
            return regexp(t);
        // The first match wins, so longer signs must stand before their own prefixes. With ">"
        // ahead of ">>>=", that operator would come out as several tokens.
        static const char* puncts[] = { ">>>=", "===", "!==", ">>>", "<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "++", "--",
                                        "+=",   "-=",  "*=",  "/=",  "%=",  "&=",  "|=", "^=", "<<", ">>", "{",  "}",  "(",  ")",
                                        "[",    "]",   ";",   ",",   "<",   ">",   "+",  "-",  "*",  "/",  "%",  "&",  "|",  "^",
                                        "!",    "~",   "?",   ":",   "=",   "." };
        for (const char* p : puncts) {
            const QLatin1String lp(p);
            if (QStringView(s).mid(i, lp.size()) == lp) {
                t.kind = Tok::Punct;
                t.text = QString(lp);
                i += lp.size();
                return true;
            }
        }
        fail(QStringLiteral("Invalid or unexpected token '%1'").arg(c), here());
        return false;
    }

    bool number(Token& t)
    {
        t.kind = Tok::Number;
        const qsizetype start = i;
        if (s.at(i) == u'0' && i + 1 < s.size() && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
            i += 2;
            double v = 0;
            const qsizetype digits = i;
            // Digits add up in a double, so a long literal loses precision where an integer would
            // overflow: 0x1F is 1 * 16 + 15 = 31. The prefix alone is an error.
            while (i < s.size() && isxdigit(s.at(i).toLatin1()) && s.at(i).unicode() < 128) {
                v = v * 16 + QStringView(s).mid(i, 1).toInt(nullptr, 16);
                ++i;
            }
            if (i == digits) {
                fail(QStringLiteral("Invalid or unexpected token"), here());
                return false;
            }
            t.number = v;
        } else {
            while (i < s.size() && s.at(i).isDigit())
                ++i;
            if (i < s.size() && s.at(i) == u'.') {
                ++i;
                while (i < s.size() && s.at(i).isDigit())
                    ++i;
            }
            if (i < s.size() && (s.at(i) == u'e' || s.at(i) == u'E')) {
                // k looks ahead past the sign while i stays on the e, so an exponent without
                // digits is reported at the e.
                qsizetype k = i + 1;
                if (k < s.size() && (s.at(k) == u'+' || s.at(k) == u'-'))
                    ++k;
                if (k < s.size() && s.at(k).isDigit()) {
                    i = k;
                    while (i < s.size() && s.at(i).isDigit())
                        ++i;
                } else {
                    fail(QStringLiteral("Invalid or unexpected token"), here());
                    return false;
                }
            }
            // The slice is read as decimal whatever its first digit, so 010 is 10.
            const QByteArray b = s.mid(start, i - start).toLatin1();
            t.number = std::strtod(b.constData(), nullptr);
        }
        // A number may not run straight into a name: 3in and 0x1g are errors, not two tokens.
        if (i < s.size() && identStart(s.at(i))) {
            fail(QStringLiteral("Invalid or unexpected token"), here());
            return false;
        }
        t.text = s.mid(start, i - start);
        return true;
    }

    bool string(Token& t)
    {
        const QChar quote = s.at(i);
        // Errors about a missing end point at the opening quote. The token's text is the value
        // with its escapes resolved, without the quotes.
        const SourcePos start = here();
        ++i;
        QString v;
        while (true) {
            if (i >= s.size() || lineTerminator(s.at(i))) {
                fail(QStringLiteral("Unterminated string constant"), start);
                return false;
            }
            const QChar c = s.at(i);
            if (c == quote) {
                ++i;
                break;
            }
            if (c != u'\\') {
                v += c;
                ++i;
                continue;
            }
            ++i;
            if (i >= s.size()) {
                fail(QStringLiteral("Unterminated string constant"), start);
                return false;
            }
            const QChar e = s.at(i);
            // A backslash before a line break adds nothing to the value, but the break must still
            // go through newline() for the line count.
            if (lineTerminator(e)) { // a line continuation
                newline();
                continue;
            }
            ++i;
            switch (e.unicode()) {
            case 'n': v += u'\n'; break;
            case 't': v += u'\t'; break;
            case 'r': v += u'\r'; break;
            case 'b': v += u'\b'; break;
            case 'f': v += u'\f'; break;
            case 'v': v += u'\v'; break;
            case '0':
                // \0 is the NUL character only when no digit follows; \01 would be an octal escape
                // and is refused.
                if (i < s.size() && s.at(i).isDigit()) {
                    fail(QStringLiteral("Octal escape sequences are not allowed"), here());
                    return false;
                }
                v += QChar(0);
                break;
            case 'x':
            case 'u': {
                const int n = e == u'x' ? 2 : 4;
                bool ok = false;
                const int code = i + n <= s.size() ? s.mid(i, n).toInt(&ok, 16) : 0;
                if (!ok || s.mid(i, n).contains(u'-') || s.mid(i, n).contains(u'+')) {
                    fail(QStringLiteral("Invalid hexadecimal escape sequence"), here());
                    return false;
                }
                v += QChar(code);
                i += n;
                break;
            }
            // Any other escaped character stands for itself, which covers the quotes and the
            // backslash.
            default: v += e; break;
            }
        }
        t.kind = Tok::String;
        t.text = v;
        return true;
    }

    bool regexp(Token& t)
    {
        const SourcePos start = here();
        ++i;
        QString pattern;
        // Inside square brackets a slash is an ordinary character: /[/]/ has the pattern [/].
        bool inClass = false;
        while (true) {
            if (i >= s.size() || lineTerminator(s.at(i))) {
                fail(QStringLiteral("Invalid regular expression: missing /"), start);
                return false;
            }
            const QChar c = s.at(i);
            // An escape is copied as a pair, so \/ does not end the pattern and \[ does not open a
            // class. The backslash stays, since the pattern is still to be compiled.
            if (c == u'\\') {
                pattern += c;
                ++i;
                if (i >= s.size() || lineTerminator(s.at(i))) {
                    fail(QStringLiteral("Invalid regular expression: missing /"), start);
                    return false;
                }
                pattern += s.at(i++);
                continue;
            }
            if (c == u'[')
                inClass = true;
            else if (c == u']')
                inClass = false;
            else if (c == u'/' && !inClass) {
                ++i;
                break;
            }
            pattern += c;
            ++i;
        }
        QString flags;
        // Takes every name character after the closing slash; which flags exist is not checked
        // here.
        while (i < s.size() && identPart(s.at(i)))
            flags += s.at(i++);
        t.kind = Tok::RegExp;
        t.text = pattern;
        t.flags = flags;
        return true;
    }

    const QString& s;
    qsizetype i = 0;
    int line = 1;
    qsizetype lineStart = 0;
    QString error;
    SourcePos errorPos;
};

} // namespace

std::vector<Token> tokenize(const QString& text) { return Lexer(text).run(); }

} // namespace vmo::script::js
