/*
 * Finds the dotted names that lead up to the caret. The line is cut at the caret and split into
 * atoms from left to right, then the atoms are walked from right to left, one turn of the loop for
 * each full stop. An expression that can't be followed back to a name gives an empty list, not the
 * part found so far.
 */
#include "ide/editor/member_path.h"

#include <algorithm>
#include <vector>

namespace vmo::ide {

namespace {

struct Atom {
    enum Kind { Name, Opaque, Char };
    Kind kind;
    int start;
    int end;
    QChar ch; // Char
};

// The line up to the caret as names, opaque pieces (strings, numbers, comments) and single
// characters (punctuation and blanks).
std::vector<Atom> atomsOf(QStringView text, const SchemeTokenizer& tokenizer)
{
    std::vector<TokenSpan> spans;
    tokenizer.tokenizeLine(text, 0, spans);
    std::vector<Atom> out;
    size_t next = 0;
    for (int i = 0; i < text.size();) {
        // Spans are taken in order; those ending at or before i are done with, so the span left
        // either covers i or lies ahead.
        while (next < spans.size() && spans[next].start + spans[next].length <= i)
            ++next;
        if (next < spans.size() && spans[next].start <= i) {
            const TokenSpan& s = spans[next];
            const int end = s.start + s.length;
            switch (s.cls) {
            case tcIdentifier:
            case tcKeyword:
            case tcType: out.push_back({ Atom::Name, i, end, QChar() }); i = end; continue;
            case tcString:
            case tcComment:
            case tcNumber:
            case tcDirective: out.push_back({ Atom::Opaque, i, end, QChar() }); i = end; continue;
            default: break; // operators: one character at a time
            }
        }
        out.push_back({ Atom::Char, i, i + 1, text[i] });
        ++i;
    }
    return out;
}

bool isChar(const Atom& a, char c) { return a.kind == Atom::Char && a.ch == QLatin1Char(c); }
bool isBlank(const Atom& a) { return a.kind == Atom::Char && a.ch.isSpace(); }

} // namespace

QStringList memberPathBefore(QStringView line, int column, const SchemeTokenizer& tokenizer)
{
    // A caret past the end of the line counts as one at its end.
    const QStringView text = line.left(std::clamp(column, 0, int(line.size())));
    const std::vector<Atom> atoms = atomsOf(text, tokenizer);
    int i = int(atoms.size()) - 1;
    // The word being typed.
    if (i >= 0 && atoms[size_t(i)].kind == Atom::Name && atoms[size_t(i)].end == text.size())
        --i;
    const auto skipBlanks = [&] {
        while (i >= 0 && isBlank(atoms[size_t(i)]))
            --i;
    };
    QStringList names;
    // The last full stop must touch the caret or the word being typed: "Data. |" gives nothing.
    // Further left, blanks around full stops are skipped, so "Data . Goods.Fi|" still gives Data,
    // Goods.
    while (i >= 0 && isChar(atoms[size_t(i)], '.')) {
        --i;
        skipBlanks();
        // Calls and indexes: back to the bracket that opens them.
        while (i >= 0 && (isChar(atoms[size_t(i)], ')') || isChar(atoms[size_t(i)], ']'))) {
            // Both bracket kinds share one depth: in "A(b[1])." it goes 1, 2, 1, 0 and stops at
            // the round bracket after A.
            int depth = 0;
            for (; i >= 0; --i) {
                const Atom& a = atoms[size_t(i)];
                if (isChar(a, ')') || isChar(a, ']'))
                    ++depth;
                else if ((isChar(a, '(') || isChar(a, '[')) && --depth == 0)
                    break;
            }
            if (i < 0)
                return {};
            --i;
            skipBlanks();
        }
        // A bracket with no name before it, as in "(a + b).", has no member path.
        if (i < 0 || atoms[size_t(i)].kind != Atom::Name)
            return {};
        const Atom& name = atoms[size_t(i)];
        names.prepend(text.mid(name.start, name.end - name.start).toString());
        --i;
        skipBlanks();
    }
    return names;
}

} // namespace vmo::ide
