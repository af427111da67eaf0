/*
 * Cuts script text into a flat list of tokens in one forward pass. The loop in tokenize looks at
 * the character at i, lets one branch consume a whole token, comment or gap, and starts again;
 * small lambdas share the output list, the index and the current line start. Words are looked up
 * in the keyword table, which isReservedWord also uses. Faulty text either raises a ScriptError at
 * its position or, in tolerant mode, yields no token while the scan moves on. The list ends with a
 * NewLine and an End token even for empty text.
 */
#include "platform/script/vbscript/lexer.h"

#include "platform/script/vbscript/dates.h"
#include "platform/script/vbscript/syntax_errors.h"

#include <QHash>

#include <cctype>
#include <cmath>

namespace vmo::script::vbscript {

namespace {

// The keys are lower case, so a word must be lowered before the lookup; that is what makes
// keywords ignore case.
const QHash<QString, Tok>& keywords()
{
    static const QHash<QString, Tok> k = {
        { "and", Tok::KwAnd }, { "byref", Tok::KwByRef }, { "byval", Tok::KwByVal }, { "call", Tok::KwCall },
        { "case", Tok::KwCase }, { "class", Tok::KwClass }, { "const", Tok::KwConst }, { "dim", Tok::KwDim }, { "do", Tok::KwDo },
        { "each", Tok::KwEach }, { "else", Tok::KwElse }, { "elseif", Tok::KwElseIf }, { "empty", Tok::KwEmpty },
        { "end", Tok::KwEnd }, { "eqv", Tok::KwEqv }, { "erase", Tok::KwErase }, { "exit", Tok::KwExit }, { "false", Tok::KwFalse },
        { "for", Tok::KwFor }, { "function", Tok::KwFunction }, { "goto", Tok::KwGoTo }, { "if", Tok::KwIf }, { "imp", Tok::KwImp },
        { "in", Tok::KwIn }, { "is", Tok::KwIs }, { "let", Tok::KwLet }, { "loop", Tok::KwLoop }, { "me", Tok::KwMe },
        { "mod", Tok::KwMod }, { "new", Tok::KwNew }, { "next", Tok::KwNext }, { "not", Tok::KwNot }, { "nothing", Tok::KwNothing },
        { "null", Tok::KwNull }, { "on", Tok::KwOn }, { "option", Tok::KwOption }, { "or", Tok::KwOr }, { "private", Tok::KwPrivate },
        { "public", Tok::KwPublic }, { "redim", Tok::KwReDim }, { "select", Tok::KwSelect }, { "set", Tok::KwSet },
        { "stop", Tok::KwStop }, { "sub", Tok::KwSub }, { "then", Tok::KwThen }, { "to", Tok::KwTo }, { "true", Tok::KwTrue },
        { "until", Tok::KwUntil }, { "wend", Tok::KwWend }, { "while", Tok::KwWhile }, { "with", Tok::KwWith }, { "xor", Tok::KwXor },
    };
    return k;
}

// Reserved by the language although no statement here uses them.
bool reservedOnly(const QString& lower)
{
    // Apart from "rem", which starts a comment, tokenize returns these words as plain identifiers.
    // Only isReservedWord turns them down as names.
    static const char* words[] = { "as", "boolean", "byte", "currency", "double", "endif", "enum", "event",
                                   "implements", "integer", "like", "long", "lset", "optional", "paramarray", "raiseevent",
                                   "rem", "rset", "shared", "single", "static", "type", "typeof", "variant" };
    for (const char* w : words)
        if (lower == QLatin1String(w))
            return true;
    return false;
}

// An underscore may continue a name but not start one, so "_x" does not become an identifier.
bool isIdentStart(QChar c) { return c.isLetter(); }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

bool isReservedWord(const QString& word)
{
    const QString lower = word.toLower();
    return keywords().contains(lower) || reservedOnly(lower);
}

QString tokenText(const Token& t)
{
    // Symbols and keywords reach the default case and are quoted as the script spelled them, so
    // THEN is reported as 'THEN'.
    switch (t.kind) {
    case Tok::End: return QStringLiteral("end of script");
    case Tok::NewLine: return t.colon ? QStringLiteral("':'") : QStringLiteral("end of line");
    case Tok::Ident: return QStringLiteral("identifier '%1'").arg(t.text);
    case Tok::Int:
    case Tok::Real: return QStringLiteral("number");
    case Tok::String: return QStringLiteral("string");
    case Tok::Date: return QStringLiteral("date");
    default: return u'\'' + t.text + u'\'';
    }
}

std::vector<Token> tokenize(const QString& s, bool tolerant)
{
    std::vector<Token> out;
    const int n = int(s.size());
    int i = 0, line = 1, lineStart = 0;
    // Columns count from 1: with the line starting at index 10, index 14 is column 5. The result
    // depends on the current line and lineStart, so a position must be taken before these move on.
    auto pos = [&](int at) { return SourcePos { line, at - lineStart + 1 }; };
    // The error number is found by comparing the message text with the table below. A message
    // reworded at its call must be reworded there too, or the error goes out without its number.
    auto fail = [&](const QString& msg, int at) {
        ScriptError e(msg, QStringLiteral("EParserError"));
        e.syntax = true;
        // The language's numbers of its compilation errors.
        static const struct {
            const char* text;
            int number;
        } numbers[] = { { "Syntax error", syntax::SyntaxError }, { "Expected ']'", syntax::ExpectedRBracket },
                        { "Invalid character", syntax::InvalidCharacter }, { "Unterminated string constant", syntax::UnterminatedString },
                        { "Overflow", 6 } };
        for (const auto& n : numbers)
            if (msg == QLatin1String(n.text))
                e.setNumber(n.number);
        e.setPosition(QString(), pos(at));
        throw e;
    };
    // The returned reference points into the vector and holds only until the next push, so callers
    // set ival, rval or colon on it at once.
    auto push = [&](Tok kind, int at, QString text = QString()) -> Token& {
        Token t;
        t.kind = kind;
        t.pos = pos(at);
        t.text = std::move(text);
        out.push_back(std::move(t));
        return out.back();
    };
    // A run of line breaks gives a single NewLine, so blank lines add no tokens. A colon adds one
    // each time, and so does a line break right after a colon: "a : b" followed by two line feeds
    // gives a, NewLine, b, NewLine.
    auto endStatement = [&](int at, bool colon) {
        if (!out.empty() && out.back().kind == Tok::NewLine && !colon && !out.back().colon)
            return;
        push(Tok::NewLine, at).colon = colon;
    };
    auto skipToLineEnd = [&] {
        while (i < n && s[i] != u'\n')
            ++i;
    };
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\n') {
            // The token is pushed before the line counter moves, which places it at the end of the
            // line it closes.
            endStatement(i, false);
            ++line;
            lineStart = ++i;
            continue;
        }
        // The carriage return of a CR LF pair is dropped here as white space.
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'\'') {
            // The scan stops in front of the line feed, so a line with a comment still ends its
            // statement.
            skipToLineEnd();
            continue;
        }
        // Line continuation: "_" after a blank (or at the start of a line), then only
        // blanks up to the line break.
        if (c == u'_' && (i == 0 || s[i - 1].isSpace())) {
            int k = i + 1;
            while (k < n && s[k] != u'\n' && s[k].isSpace())
                ++k;
            // No NewLine is pushed, which is what joins the two lines, but line and lineStart
            // still advance so that later positions stay right. When something other than blanks
            // follows the underscore, the code falls through and the character is treated as
            // invalid.
            if (k >= n || s[k] == u'\n') {
                i = k < n ? k + 1 : k;
                if (k < n) {
                    ++line;
                    lineStart = i;
                }
                continue;
            }
        }
        const int start = i;
        if (isIdentStart(c)) {
            while (i < n && isIdentPart(s[i]))
                ++i;
            const QString word = s.mid(start, i - start);
            const QString lower = word.toLower();
            // The test comes after the whole word is read, so "remark" stays an identifier while
            // "Rem" discards the rest of the line.
            if (lower == QLatin1String("rem")) {
                skipToLineEnd();
                continue;
            }
            const auto kw = keywords().constFind(lower);
            // The lowered word serves only for the lookup; the token keeps the spelling of the
            // script.
            push(kw == keywords().cend() ? Tok::Ident : *kw, start, word);
            continue;
        }
        if (c == u'[') {
            // [any name]: an identifier that may hold blanks or reserved words
            int k = i + 1;
            while (k < n && s[k] != u']' && s[k] != u'\n')
                ++k;
            // The bracket must close on the same line. In tolerant mode the scan resumes at the
            // line feed, so the statement still ends there.
            if (k >= n || s[k] != u']') {
                if (!tolerant)
                    fail(QStringLiteral("Expected ']'"), start);
                i = k;
                continue;
            }
            // The brackets are left out and no keyword lookup is made, so [Next] is an identifier
            // named Next.
            push(Tok::Ident, start, s.mid(i + 1, k - i - 1));
            i = k + 1;
            continue;
        }
        // A dot begins a number only when a digit follows, as in ".5"; otherwise it is left for
        // the symbol switch as a Dot.
        if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && s[i].isDigit())
                ++i;
            bool real = false;
            if (i < n && s[i] == u'.' && i + 1 <= n) {
                real = true;
                ++i;
                while (i < n && s[i].isDigit())
                    ++i;
            }
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                int k = i + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                // The exponent is taken only if it has a digit. "2e5" is one Real, whereas "2e"
                // leaves i on the letter and gives the Int 2 followed by the identifier e.
                if (k < n && s[k].isDigit()) {
                    real = true;
                    i = k;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
            }
            const QString text = s.mid(start, i - start);
            bool ok = false;
            if (!real) {
                const qlonglong v = text.toLongLong(&ok);
                // 2147483647 is still an Int, while 2147483648 falls through to a Real, as does a
                // number too long for 64 bits. A minus sign is a token of its own, so the value
                // here is not negative.
                if (ok && v <= 2147483647) {
                    push(Tok::Int, start, text).ival = v;
                    continue;
                }
            }
            // Whole numbers beyond the Long range are Doubles, as in the language.
            const double d = text.toDouble(&ok);
            // Values such as 1e999 have no finite Double. The index already stands behind the
            // number, so tolerant mode can simply go on.
            if (!ok || !std::isfinite(d)) {
                if (!tolerant)
                    fail(QStringLiteral("Overflow"), start);
                continue;
            }
            push(Tok::Real, start, text).rval = d;
            continue;
        }
        if (c == u'&' && i + 1 < n && (s[i + 1] == u'h' || s[i + 1] == u'H' || s[i + 1] == u'o' || s[i + 1] == u'O')
            && i + 2 < n && isxdigit(s[i + 2].toLatin1()) && s[i + 2].unicode() < 128) {
            // &HFF, &O17: hexadecimal and octal; up to four hexadecimal digits (six octal)
            // are a 16-bit Integer (&HFFFF is -1), longer ones a 32-bit Long; a trailing &
            // makes it a Long.
            const bool hex = s[i + 1] == u'h' || s[i + 1] == u'H';
            int k = i + 2;
            const int digitsStart = k;
            uint64_t v = 0;
            bool tooLong = false;
            while (k < n && (hex ? isxdigit(s[k].toLatin1()) != 0 && s[k].unicode() < 128 : (s[k] >= u'0' && s[k] <= u'7'))) {
                v = v * (hex ? 16 : 8) + uint64_t(QString(s[k]).toInt(nullptr, 16));
                // The flag stays set once the value exceeds 32 bits, because further digits could
                // wrap v round to a small number again. Leading zeros do no harm.
                tooLong |= v > 0xFFFFFFFFull;
                ++k;
            }
            const int digits = k - digitsStart;
            // Having no digits is possible for octal: "&O8" passes the check above, which accepts
            // hexadecimal digits for both prefixes, but the loop then takes nothing.
            if (digits == 0 || tooLong) {
                if (!tolerant)
                    fail(digits == 0 ? QStringLiteral("Syntax error") : QStringLiteral("Overflow"), start);
                i = k;
                continue;
            }
            bool longSuffix = false;
            if (k < n && s[k] == u'&') {
                longSuffix = true;
                ++k;
            }
            // Hexadecimal goes by the number of digits written, octal by the value. &HFFFF is an
            // Integer and &H0FFFF, with five digits, a Long; &O0000017 remains an Integer.
            const bool integer = !longSuffix && v <= 0xFFFF && (hex ? digits <= 4 : v <= 0177777);
            i = k;
            Token& t = push(Tok::Int, start, s.mid(start, k - start));
            // The casts through the signed types read the top bit as the sign: &H8000 gives
            // -32768, &H8000& gives 32768 and &HFFFFFFFF gives -1.
            t.ival = integer ? int64_t(int16_t(uint16_t(v))) : int64_t(int32_t(uint32_t(v)));
            t.isLong = !integer;
            continue;
        }
        if (c == u'"') {
            QString text;
            ++i;
            bool closed = false;
            while (i < n && s[i] != u'\n') {
                // A quote followed by another stands for one quote, and a single one closes the
                // string. The source "a""b" between its outer quotes gives the value a"b, stored
                // without the delimiters.
                if (s[i] == u'"') {
                    if (i + 1 < n && s[i + 1] == u'"') {
                        text += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                text += s[i++];
            }
            // A line feed or the end of the text came first. The index is already there, so in
            // tolerant mode the partial string is dropped and the line ends normally.
            if (!closed) {
                if (!tolerant)
                    fail(QStringLiteral("Unterminated string constant"), start);
                continue;
            }
            push(Tok::String, start, text);
            continue;
        }
        if (c == u'#') {
            int k = i + 1;
            while (k < n && s[k] != u'#' && s[k] != u'\n')
                ++k;
            double d = 0;
            // The closing # must be on the same line and the text between must parse as a date.
            // The order of the tests matters, since s[k] may be read only while k is below n.
            if (k >= n || s[k] != u'#' || !parseDateText(s.mid(i + 1, k - i - 1), d)) {
                if (!tolerant)
                    fail(QStringLiteral("Syntax error"), start);
                // After a malformed date the scan continues behind its closing #, which would
                // otherwise be taken for the start of another date.
                i = k < n && s[k] == u'#' ? k + 1 : k;
                continue;
            }
            push(Tok::Date, start, s.mid(start, k + 1 - start)).rval = d;
            i = k + 1;
            continue;
        }
        // End serves as the mark for "no symbol found", which works because no case of the switch
        // assigns it.
        Tok sym = Tok::End;
        int len = 1;
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        switch (c.unicode()) {
        case '+': sym = Tok::Plus; break;
        case '-': sym = Tok::Minus; break;
        case '*': sym = Tok::Star; break;
        case '/': sym = Tok::Slash; break;
        case '\\': sym = Tok::Backslash; break;
        case '^': sym = Tok::Caret; break;
        case '&': sym = Tok::Amp; break;
        case '=': sym = Tok::Eq; break;
        case '(': sym = Tok::LParen; break;
        case ')': sym = Tok::RParen; break;
        case ',': sym = Tok::Comma; break;
        case '.': sym = Tok::Dot; break;
        case ':':
            // The continue below belongs to the outer loop, so a colon does not reach the push
            // after the switch.
            endStatement(i, true);
            ++i;
            continue;
        case '<':
            // The two characters must touch: "<>" is one Ne, whereas "< >" gives Lt and Gt.
            if (next == u'>') {
                sym = Tok::Ne;
                len = 2;
            } else if (next == u'=') {
                sym = Tok::Le;
                len = 2;
            } else {
                sym = Tok::Lt;
            }
            break;
        case '>':
            if (next == u'=') {
                sym = Tok::Ge;
                len = 2;
            } else {
                sym = Tok::Gt;
            }
            break;
        default: break;
        }
        if (sym == Tok::End) {
            if (!tolerant)
                fail(QStringLiteral("Invalid character"), i);
            ++i;
            continue;
        }
        push(sym, start, s.mid(start, len));
        i += len;
    }
    // Text without a final line break still gets its last statement closed. "x" becomes Ident,
    // NewLine, End, so code that reads statements can rely on a NewLine before End.
    if (out.empty() || out.back().kind != Tok::NewLine)
        push(Tok::NewLine, n);
    push(Tok::End, n);
    return out;
}

} // namespace vmo::script::vbscript
