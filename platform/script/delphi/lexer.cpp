/*
 * Turns script text into a flat token list in one left-to-right pass. The loop in tokenize skips
 * blanks and comments, then picks a branch by the first character: names go through keywordOf to
 * become keywords or identifiers, then come numbers, strings and finally symbols. The current
 * index, line number and line start are shared by the whole loop and give each token its position,
 * so code that moves past a line feed has to report it. Strict mode throws at the first fault,
 * tolerant mode carries on, and a returned list ends with an End token.
 */
#include "platform/script/delphi/lexer.h"

#include <QHash>

namespace vmo::script::delphi {

namespace {
// Built on the first call and kept for the life of the program. Keys must be lowercase ASCII,
// because keywordOf folds a name before it looks here; a key with a capital would never match.
const QHash<QString, Tok>& keywords()
{
    static const QHash<QString, Tok> k = {
        { "and", Tok::KwAnd }, { "array", Tok::KwArray }, { "begin", Tok::KwBegin }, { "case", Tok::KwCase },
        { "const", Tok::KwConst }, { "div", Tok::KwDiv }, { "do", Tok::KwDo }, { "downto", Tok::KwDownto },
        { "else", Tok::KwElse }, { "end", Tok::KwEnd }, { "except", Tok::KwExcept }, { "finally", Tok::KwFinally },
        { "for", Tok::KwFor }, { "function", Tok::KwFunction }, { "if", Tok::KwIf }, { "in", Tok::KwIn }, { "is", Tok::KwIs },
        { "mod", Tok::KwMod }, { "nil", Tok::KwNil }, { "not", Tok::KwNot }, { "of", Tok::KwOf }, { "or", Tok::KwOr },
        { "out", Tok::KwOut }, { "procedure", Tok::KwProcedure }, { "program", Tok::KwProgram }, { "raise", Tok::KwRaise },
        { "repeat", Tok::KwRepeat }, { "shl", Tok::KwShl }, { "shr", Tok::KwShr }, { "then", Tok::KwThen }, { "to", Tok::KwTo },
        { "try", Tok::KwTry }, { "unit", Tok::KwUnit }, { "until", Tok::KwUntil }, { "uses", Tok::KwUses }, { "var", Tok::KwVar },
        { "while", Tok::KwWhile }, { "with", Tok::KwWith }, { "xor", Tok::KwXor }, { "on", Tok::KwOn }, { "type", Tok::KwType },
        { "forward", Tok::KwForward }, { "implementation", Tok::KwImplementation }, { "interface", Tok::KwInterface },
        { "initialization", Tok::KwInitialization }, { "finalization", Tok::KwFinalization },
    };
    return k;
}

// The keyword an identifier spells (ignoring case), Ident for any other. Keywords are
// ASCII: longer or non-ASCII identifiers are none, and the others fold in place.
Tok keywordOf(QStringView ident)
{
    // Sizes the buffer below, so a longer keyword needs a larger value here or it would come out
    // as Ident.
    constexpr qsizetype longest = 14; // "implementation", "initialization"
    if (ident.size() > longest)
        return Tok::Ident;
    char16_t folded[longest];
    for (qsizetype i = 0; i < ident.size(); ++i) {
        const char16_t c = ident[i].unicode();
        if (c >= 0x80)
            return Tok::Ident;
        // Capitals move up by 32, so BEGIN, Begin and begin give the same key.
        folded[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    // Wraps the buffer without copying it, so key must not outlive folded; it serves just the
    // lookup below.
    const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(folded), ident.size());
    const auto kw = keywords().constFind(key);
    return kw == keywords().cend() ? Tok::Ident : *kw;
}

// Letters are Unicode letters, so names in other scripts are accepted. Digits cannot start a name:
// 2x becomes the number 2 and then the name x.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
} // namespace

// Gives a readable label for a token kind, with fixed symbols and keywords in quotes. The result
// is a string literal, so the caller neither frees nor copies it. A kind without a case of its own
// reads "symbol".
const char* tokenName(Tok t)
{
    switch (t) {
    case Tok::End: return "end of text";
    case Tok::Ident: return "identifier";
    case Tok::Int:
    case Tok::Real: return "number";
    case Tok::String: return "string";
    case Tok::Semi: return "';'";
    case Tok::Colon: return "':'";
    case Tok::Assign: return "':='";
    case Tok::Comma: return "','";
    case Tok::Dot: return "'.'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::Eq: return "'='";
    case Tok::KwBegin: return "'begin'";
    case Tok::KwEnd: return "'end'";
    case Tok::KwThen: return "'then'";
    case Tok::KwDo: return "'do'";
    case Tok::KwOf: return "'of'";
    case Tok::KwTo: return "'to'";
    case Tok::KwUntil: return "'until'";
    case Tok::KwExcept: return "'except'";
    default: return "symbol";
    }
}

std::vector<Token> tokenize(const QString& s, bool tolerant)
{
    std::vector<Token> out;
    const int n = s.size();
    // Scripts run about one token to six characters: one allocation instead of a dozen
    // growing copies (large ones each a fresh mapping).
    out.reserve(size_t(n / 6 + 16));
    int i = 0, line = 1, lineStart = 0;
    // Lines and columns both count from 1: the character at lineStart is in column 1.
    auto pos = [&](int at) { return SourcePos { line, at - lineStart + 1 }; };
    // Throws, so the code after a call to it runs only when the call was not made. The syntax flag
    // marks the error as one in the script's text.
    auto fail = [&](const QString& msg, int at) {
        ScriptError e(msg, QStringLiteral("EParserError"));
        e.syntax = true;
        e.setPosition(QString(), pos(at));
        throw e;
    };
    // Takes the index of the line feed itself; the next line starts one character later.
    auto newline = [&](int at) {
        ++line;
        lineStart = at + 1;
    };
    while (i < n) {
        const QChar c = s[i];
        // Must come before the blank test: a line feed is a space too and would be skipped there
        // without being counted.
        if (c == u'\n') {
            newline(i);
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Comments.
        if (c == u'/' && i + 1 < n && s[i + 1] == u'/') {
            // Stops on the line feed, not past it, so the main loop counts the new line.
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        // Tested ahead of the symbols, since "(" alone is a token. Each comment form ends only at
        // its own closer and the first one ends it, so comments do not nest.
        if (c == u'{' || (c == u'(' && i + 1 < n && s[i + 1] == u'*')) {
            const bool brace = c == u'{';
            const int start = i;
            // Steps over the whole opener, so the star of "(*)" cannot also serve as the start of
            // the closer.
            i += brace ? 1 : 2;
            bool closed = false;
            while (i < n) {
                if (s[i] == u'\n')
                    newline(i);
                if (brace && s[i] == u'}') {
                    ++i;
                    closed = true;
                    break;
                }
                if (!brace && s[i] == u'*' && i + 1 < n && s[i + 1] == u')') {
                    i += 2;
                    closed = true;
                    break;
                }
                ++i;
            }
            if (!closed && !tolerant) {
                // The scan has run to the end of the text and moved line and lineStart along. They
                // are counted again from the top up to the opener, so that the error points to
                // where the comment starts.
                line = 1;
                lineStart = 0;
                for (int k = 0; k < start; ++k)
                    if (s[k] == u'\n') {
                        ++line;
                        lineStart = k + 1;
                    }
                fail(QStringLiteral("Unterminated comment"), start);
            }
            continue;
        }
        Token t;
        // Taken before the branches move i, so a token's position is that of its first character.
        t.pos = pos(i);
        if (isIdentStart(c)) {
            const int start = i;
            while (i < n && isIdentPart(s[i]))
                ++i;
            // Keeps the spelling as written, for keywords too; only the lookup ignores case.
            t.text = s.mid(start, i - start);
            t.kind = keywordOf(t.text);
            out.push_back(std::move(t));
            continue;
        }
        // A dollar sign counts as a number only with a hexadecimal digit after it; alone it ends
        // up as an illegal character.
        if (c.isDigit() || (c == u'$' && i + 1 < n && QStringLiteral("0123456789abcdefABCDEF").contains(s[i + 1]))) {
            const int start = i;
            if (c == u'$') {
                ++i;
                while (i < n && QStringLiteral("0123456789abcdefABCDEF").contains(s[i]))
                    ++i;
                bool ok = false;
                // Read as unsigned and then cast, so all 64 bits can be written: $FFFFFFFFFFFFFFFF
                // gives -1. More than 64 bits fails.
                t.ival = int64_t(s.mid(start + 1, i - start - 1).toULongLong(&ok, 16));
                if (!ok && !tolerant)
                    fail(QStringLiteral("Invalid number"), start);
                t.kind = Tok::Int;
            } else {
                while (i < n && s[i].isDigit())
                    ++i;
                bool real = false;
                // The point belongs to the number only if a digit follows. This keeps ranges
                // whole: 1..5 gives 1, DotDot and 5.
                if (i + 1 < n && s[i] == u'.' && s[i + 1].isDigit()) {
                    real = true;
                    ++i;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
                // Looks ahead with k and moves i only once a digit is found: 2e3 is a real number,
                // while 2end gives 2 and the keyword end.
                if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                    int k = i + 1;
                    if (k < n && (s[k] == u'+' || s[k] == u'-'))
                        ++k;
                    if (k < n && s[k].isDigit()) {
                        real = true;
                        i = k;
                        while (i < n && s[i].isDigit())
                            ++i;
                    }
                }
                const QString num = s.mid(start, i - start);
                if (real) {
                    t.kind = Tok::Real;
                    t.rval = num.toDouble();
                } else {
                    bool ok = false;
                    t.ival = num.toLongLong(&ok);
                    t.kind = Tok::Int;
                    // Whole numbers beyond Int64 become real: 9223372036854775808 is one too large
                    // and is kept as a Double.
                    if (!ok) {
                        t.kind = Tok::Real;
                        t.rval = num.toDouble();
                    }
                }
            }
            out.push_back(std::move(t));
            continue;
        }
        if (c == u'\'' || c == u'#') {
            QString value;
            // Quoted pieces and character codes that touch form one token: 'a'#66'c' gives the
            // text aBc.
            while (i < n && (s[i] == u'\'' || s[i] == u'#')) {
                if (s[i] == u'\'') {
                    const int start = i;
                    ++i;
                    bool closed = false;
                    while (i < n) {
                        if (s[i] == u'\'') {
                            // A doubled quote stands for one quote and does not close the string:
                            // 'it''s' gives it's.
                            if (i + 1 < n && s[i + 1] == u'\'') {
                                value += u'\'';
                                i += 2;
                                continue;
                            }
                            ++i;
                            closed = true;
                            break;
                        }
                        // A string cannot span lines. The line feed is left for the main loop to
                        // count; tolerant mode keeps the text read so far.
                        if (s[i] == u'\n')
                            break;
                        value += s[i++];
                    }
                    if (!closed && !tolerant)
                        fail(QStringLiteral("Unterminated string"), start);
                } else {
                    const int start = i;
                    ++i;
                    int code = 0;
                    int digits = 0;
                    if (i < n && s[i] == u'$') {
                        ++i;
                        // The digit limits keep code within an int: six hexadecimal digits reach
                        // 0xFFFFFF, seven decimal ones 9999999.
                        while (i < n && QStringLiteral("0123456789abcdefABCDEF").contains(s[i]) && digits < 6) {
                            code = code * 16 + QStringLiteral("0123456789abcdef").indexOf(s[i].toLower());
                            ++i;
                            ++digits;
                        }
                    } else {
                        while (i < n && s[i].isDigit() && digits < 7) {
                            code = code * 10 + s[i].digitValue();
                            ++i;
                            ++digits;
                        }
                    }
                    // A code must fit one UTF-16 unit. Tolerant mode puts a null character in
                    // place of a bad one.
                    if (digits == 0 || code > 0xFFFF) {
                        if (!tolerant)
                            fail(QStringLiteral("Invalid character code"), start);
                        code = 0;
                    }
                    value += QChar(code);
                }
            }
            t.kind = Tok::String;
            t.text = value;
            out.push_back(std::move(t));
            continue;
        }
        // At the end of the text this is a null character, which matches none of the second
        // characters below, so the one-character symbol is taken.
        const QChar d = i + 1 < n ? s[i + 1] : QChar();
        int len = 1;
        switch (c.unicode()) {
        case '+': t.kind = Tok::Plus; break;
        case '-': t.kind = Tok::Minus; break;
        case '*': t.kind = Tok::Star; break;
        case '/': t.kind = Tok::Slash; break;
        case '=': t.kind = Tok::Eq; break;
        case '<':
            if (d == u'>') {
                t.kind = Tok::Ne;
                len = 2;
            } else if (d == u'=') {
                t.kind = Tok::Le;
                len = 2;
            } else {
                t.kind = Tok::Lt;
            }
            break;
        case '>':
            if (d == u'=') {
                t.kind = Tok::Ge;
                len = 2;
            } else {
                t.kind = Tok::Gt;
            }
            break;
        case '(': t.kind = Tok::LParen; break;
        case ')': t.kind = Tok::RParen; break;
        case '[': t.kind = Tok::LBracket; break;
        case ']': t.kind = Tok::RBracket; break;
        case ',': t.kind = Tok::Comma; break;
        case ';': t.kind = Tok::Semi; break;
        case ':':
            if (d == u'=') {
                t.kind = Tok::Assign;
                len = 2;
            } else {
                t.kind = Tok::Colon;
            }
            break;
        case '.':
            if (d == u'.') {
                t.kind = Tok::DotDot;
                len = 2;
            } else {
                t.kind = Tok::Dot;
            }
            break;
        case '^': t.kind = Tok::Caret; break;
        case '@': t.kind = Tok::At; break;
        default:
            if (!tolerant)
                fail(QStringLiteral("Illegal character in input file: '%1'").arg(c), i);
            // In tolerant mode the character is dropped and no token is added for it.
            ++i;
            continue;
        }
        i += len;
        out.push_back(std::move(t));
    }
    // Added even for empty text, so the list has at least one element and a reader can stop at End
    // without checking the size.
    Token end;
    end.kind = Tok::End;
    end.pos = pos(i);
    out.push_back(end);
    return out;
}

} // namespace vmo::script::delphi
