#pragma once
// Splits script text into the token classes of a syntax scheme, one line at a time. The
// state carried from line to line is 0 outside any block, or k when the line ends inside the
// k-th multi-line block (the scheme's directives first, then its block comments), so an
// editor can restart at any line from the state stored for the line before it.

#include "ide/editor/syntax_scheme.h"

#include <QSet>
#include <QStringView>

#include <vector>

namespace vmo::ide {

struct TokenSpan {
    int start = 0;  // position in the line (UTF-16 units)
    int length = 0;
    TokenClass cls = tcDefault;

    bool operator==(const TokenSpan&) const = default;
};

class SchemeTokenizer {
public:
    explicit SchemeTokenizer(const SyntaxScheme& scheme);

    // Appends the spans of one line (without its line end), left to right, never
    // overlapping; white space and what no rule takes are left out (the default class).
    // Returns the state at the end of the line.
    int tokenizeLine(QStringView line, int state, std::vector<TokenSpan>& spans) const;

    bool isKeyword(QStringView word) const;
    bool isType(QStringView word) const;
    // The number of block states (a state above it is treated as 0).
    int blockCount() const { return int(m_blocks.size()); }

private:
    struct Block {
        QString open;
        QString close;
        TokenClass cls;
    };
    bool isIdentStart(QChar c) const;
    bool isIdentChar(QChar c) const;
    QString key(QStringView word) const;

    std::vector<Block> m_blocks;
    QStringList m_lineComments;
    QSet<QString> m_commentWords;
    QSet<QString> m_keywords;
    QSet<QString> m_types;
    QString m_quotes;
    StringEscape m_escape;
    QString m_charPrefix;
    QStringList m_hexPrefixes;
    QString m_identChars;
    bool m_caseSensitive;
};

} // namespace vmo::ide
