#pragma once
// The spellings a case-insensitive comparison takes for the same text: QString compares by
// case folding, so "k" stands for "k", "K" and the Kelvin sign, "ё" for "ё" and "Ё". A server
// can look the spellings up in an index where it cannot fold case itself.

#include <QString>
#include <QStringList>

#include <functional>

namespace vmo::db {

// Every character whose case folding equals that of `c` (c included); surrogates stand alone.
QString foldingAlike(QChar c);

struct PrefixSpellings {
    // The ways of writing text[0, length) that fold like it.
    QStringList spellings;
    qsizetype length = 0;
    // A LIKE pattern (escape character '\') that every text starting with one of the ways of
    // writing the whole text matches: characters with one spelling as they are, others '_'.
    QString likePattern;
};

// Spells the start of `text` in every way, as far as the spellings stay at most `limit`;
// characters `allowed` refuses (not in the column's character set) are left out, and
// spellings `exists` refuses are dropped as soon as they are made (a server says whether any
// row starts so). Stops before a surrogate pair.
PrefixSpellings prefixSpellings(QStringView text, int limit, const std::function<bool(QChar)>& allowed,
    const std::function<bool(const QString&)>& exists);

} // namespace vmo::db
