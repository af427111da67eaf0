/*
 * Colours one line of script text by trying the scheme's rules in a fixed order at each position:
 * blocks, line comments, strings, character codes, hex numbers, decimal numbers, words, then
 * single operator characters. The first rule that fits takes its text and moves the position on,
 * so the order decides between rules that share a first character. The constructor copies the
 * scheme into lists and sets that no other method changes. The only thing that passes from line to
 * line is the state number, which the caller hands back in with the next line.
 */
#include "ide/editor/scheme_tokenizer.h"

#include <algorithm>

namespace vmo::ide {

namespace {

// An empty rule text never matches; otherwise an empty line comment entry would turn each line
// into a comment.
bool startsAt(QStringView line, qsizetype pos, const QString& what, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return !what.isEmpty() && line.size() - pos >= what.size() && line.mid(pos, what.size()).compare(what, cs) == 0;
}

// ASCII only, unlike QChar's own digit test, which also accepts the digits of other scripts.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Longer openers first, so "{$" wins over "{" and "(*" over "(".
void sortLongestFirst(QStringList& list)
{
    // The stable sort keeps entries of equal length in the scheme's order.
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

} // namespace

// A pair that lacks its opener or closer is dropped and takes no state number. With two directives
// and one block comment, states 1 and 2 are the directives and 3 is the comment.
SchemeTokenizer::SchemeTokenizer(const SyntaxScheme& scheme)
    : m_lineComments(scheme.lineComments), m_quotes(scheme.stringQuotes), m_escape(scheme.escape),
      m_charPrefix(scheme.charPrefix), m_hexPrefixes(scheme.hexPrefixes), m_identChars(scheme.identifierChars),
      m_caseSensitive(scheme.caseSensitive)
{
    // The state numbers follow this order, which is fixed by the scheme alone.
    for (const auto& d : scheme.directives)
        if (!d.first.isEmpty() && !d.second.isEmpty())
            m_blocks.push_back({ d.first, d.second, tcDirective });
    for (const auto& b : scheme.blockComments)
        if (!b.first.isEmpty() && !b.second.isEmpty())
            m_blocks.push_back({ b.first, b.second, tcComment });
    // These lists may be sorted, but m_blocks may not: states index it by position, so
    // tokenizeLine looks for a longer opener while matching instead.
    sortLongestFirst(m_lineComments);
    sortLongestFirst(m_hexPrefixes);
    for (const QString& w : scheme.lineCommentWords)
        m_commentWords.insert(w.toLower()); // comment words ignore case: "Rem", "REM"
    for (const QString& w : scheme.keywords)
        m_keywords.insert(key(w));
    for (const QString& w : scheme.types)
        m_types.insert(key(w));
}

// Stored words and looked-up words must both go through here, or a scheme that ignores case would
// miss "Begin" against "begin".
QString SchemeTokenizer::key(QStringView word) const
{
    return m_caseSensitive ? word.toString() : word.toString().toLower();
}

bool SchemeTokenizer::isKeyword(QStringView word) const
{
    return m_keywords.contains(key(word));
}

bool SchemeTokenizer::isType(QStringView word) const
{
    return m_types.contains(key(word));
}

// A digit never starts a word, even if the scheme lists it among its identifier characters, so
// "2x" begins as a number.
bool SchemeTokenizer::isIdentStart(QChar c) const
{
    return c.isLetter() || (!c.isDigit() && m_identChars.contains(c));
}

bool SchemeTokenizer::isIdentChar(QChar c) const
{
    return c.isLetterOrNumber() || m_identChars.contains(c);
}

// Each pass of the main loop either moves pos forward or returns, which is what makes it end; a
// new rule must do the same. Spans are appended to what the vector already holds.
int SchemeTokenizer::tokenizeLine(QStringView line, int state, std::vector<TokenSpan>& spans) const
{
    const qsizetype n = line.size();
    qsizetype pos = 0;
    // Empty runs are dropped, so an empty line inside a block adds no span yet still returns its
    // state. For ":=" at position 4 the ":" makes the span {4, 1} and the "=" extends it to {4,
    // 2}.
    auto add = [&spans](qsizetype start, qsizetype end, TokenClass cls) {
        if (end <= start)
            return;
        // Runs of one class (operators "<>", ":=") make one span.
        if (!spans.empty() && spans.back().cls == cls && spans.back().start + spans.back().length == start && cls == tcOperator) {
            spans.back().length += int(end - start);
            return;
        }
        spans.push_back({ int(start), int(end - start), cls });
    };
    // The rest of a block that an earlier line opened.
    if (state > 0 && state <= int(m_blocks.size())) {
        const Block& b = m_blocks[size_t(state - 1)];
        // The first closer ends the block, so blocks do not nest. For "end } x" inside a "{"
        // block, close is 4, the span covers 0 to 5 and normal scanning goes on from position 5.
        const qsizetype close = line.indexOf(b.close);
        if (close < 0) {
            add(0, n, b.cls);
            return state;
        }
        pos = close + b.close.size();
        add(0, pos, b.cls);
    }
    while (pos < n) {
        const QChar c = line[pos];
        if (c.isSpace()) {
            ++pos;
            continue;
        }
        // Blocks: directives before comments with the same first characters.
        bool matched = false;
        for (size_t i = 0; i < m_blocks.size() && !matched; ++i) {
            const Block& b = m_blocks[i];
            if (!startsAt(line, pos, b.open))
                continue;
            // "{$" is a directive, "{" a comment: the longer opener is tried first.
            bool longerMatches = false;
            for (const Block& other : m_blocks)
                if (other.open.size() > b.open.size() && startsAt(line, pos, other.open))
                    longerMatches = true;
            if (longerMatches)
                continue;
            matched = true;
            // The search starts behind the opener so that the two cannot share a character: "(*)"
            // opens a "(*" block and leaves it open, as its "*" is already used.
            const qsizetype close = line.indexOf(b.close, pos + b.open.size());
            if (close < 0) {
                add(pos, n, b.cls);
                return int(i + 1);
            }
            add(pos, close + b.close.size(), b.cls);
            pos = close + b.close.size();
        }
        if (matched)
            continue;
        // Tried after the blocks, so a block opener that begins like a line comment wins. The
        // state is 0 because the comment ends with its line.
        for (const QString& lc : m_lineComments)
            if (startsAt(line, pos, lc)) {
                add(pos, n, tcComment);
                return 0;
            }
        // Only the quote that opened the string can close it; another quote character inside is
        // plain text.
        if (m_quotes.contains(c)) {
            qsizetype end = pos + 1;
            bool closed = false;
            while (end < n) {
                const QChar d = line[end];
                // Skipping two characters keeps an escaped quote from closing the string. A
                // backslash at the very end of the line puts end at n + 1, which is cut back to n
                // below.
                if (m_escape == StringEscape::Backslash && d == QLatin1Char('\\')) {
                    end += 2;
                    continue;
                }
                if (d == c) {
                    // In 'it''s' the quote at 3 is followed by another, so end jumps to 5; the
                    // quote at 6 closes the string and the span is 7 long.
                    if (m_escape == StringEscape::Doubled && end + 1 < n && line[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    closed = true;
                    break;
                }
                ++end;
            }
            if (!closed)
                end = n; // an open string ends with its line
            add(pos, std::min(end, n), tcString);
            pos = std::min(end, n);
            continue;
        }
        if (!m_charPrefix.isEmpty() && startsAt(line, pos, m_charPrefix)) {
            qsizetype end = pos + m_charPrefix.size();
            if (end < n && line[end] == QLatin1Char('$') && end + 1 < n && isHexDigit(line[end + 1])) {
                ++end;
                while (end < n && isHexDigit(line[end]))
                    ++end;
            } else {
                while (end < n && isDigit(line[end]))
                    ++end;
            }
            // A prefix without digits is no character code and is left to the rules below.
            if (end > pos + m_charPrefix.size()) {
                add(pos, end, tcString);
                pos = end;
                continue;
            }
        }
        bool hex = false;
        // Hex comes before decimal, or "0x1F" would split into the number "0" and the word "x1F".
        // The prefix needs a hex digit behind it and no identifier character before it.
        for (const QString& hp : m_hexPrefixes)
            if (startsAt(line, pos, hp, Qt::CaseInsensitive) && pos + hp.size() < n && isHexDigit(line[pos + hp.size()])
                && (pos == 0 || !isIdentChar(line[pos - 1]))) {
                qsizetype end = pos + hp.size();
                while (end < n && isHexDigit(line[end]))
                    ++end;
                add(pos, end, tcNumber);
                pos = end;
                hex = true;
                break;
            }
        if (hex)
            continue;
        if (isDigit(c) || (c == QLatin1Char('.') && pos + 1 < n && isDigit(line[pos + 1]) && (pos == 0 || !isIdentChar(line[pos - 1])))) {
            qsizetype end = pos;
            while (end < n && isDigit(line[end]))
                ++end;
            if (end < n && line[end] == QLatin1Char('.') && end + 1 < n && isDigit(line[end + 1])) {
                ++end;
                while (end < n && isDigit(line[end]))
                    ++end;
            }
            if (end < n && (line[end] == QLatin1Char('e') || line[end] == QLatin1Char('E'))) {
                // The exponent is taken only when a digit follows: "2.5e-3" is one number of 6
                // characters, while "2em" gives the number "2" and the word "em".
                qsizetype e = end + 1;
                if (e < n && (line[e] == QLatin1Char('+') || line[e] == QLatin1Char('-')))
                    ++e;
                if (e < n && isDigit(line[e])) {
                    end = e;
                    while (end < n && isDigit(line[end]))
                        ++end;
                }
            }
            add(pos, end, tcNumber);
            pos = end;
            continue;
        }
        if (isIdentStart(c)) {
            qsizetype end = pos + 1;
            while (end < n && isIdentChar(line[end]))
                ++end;
            const QStringView word = line.mid(pos, end - pos);
            // The whole word is compared, so "Rem" starts a comment but "Remove" does not.
            if (!m_commentWords.isEmpty() && m_commentWords.contains(word.toString().toLower())) {
                add(pos, n, tcComment);
                return 0;
            }
            // A word listed both as keyword and as type is coloured as a keyword.
            add(pos, end, isKeyword(word) ? tcKeyword : isType(word) ? tcType : tcIdentifier);
            pos = end;
            continue;
        }
        if (c.isPunct() || c.isSymbol())
            add(pos, pos + 1, tcOperator);
        ++pos;
    }
    return 0;
}

} // namespace vmo::ide
