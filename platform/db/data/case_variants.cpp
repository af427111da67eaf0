/*
 * Finds the characters that share a case folding and uses them to write the beginning of a text in
 * its different spellings. A table built once, on first use, maps a folding to its characters, and
 * foldingAlike() looks characters up in it. prefixSpellings() goes over the text in two passes,
 * first for the LIKE pattern and then to grow the list of spellings one character at a time.
 */
#include "platform/db/data/case_variants.h"

#include <unordered_map>
#include <vector>

namespace vmo::db {

namespace {

// Characters by their case folding, for the foldings more than one character shares.
const std::unordered_map<char16_t, QString>& foldingClasses()
{
    static const std::unordered_map<char16_t, QString> classes = [] {
        std::unordered_map<char16_t, QString> all;
        // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const char32_t folded = QChar::toCaseFolded(c);
            if (folded > 0xFFFF)
                continue;
            all[char16_t(folded)] += QChar(char16_t(c));
        }
        // Foldings with a single member are left out; foldingAlike() then finds no entry and
        // returns the character itself.
        std::unordered_map<char16_t, QString> shared;
        for (auto& [folded, members] : all)
            if (members.size() > 1)
                shared.emplace(folded, std::move(members));
        return shared;
    }();
    return classes;
}

bool isLikeSpecial(QChar c)
{
    return c == u'%' || c == u'_' || c == u'\\';
}

} // namespace

QString foldingAlike(QChar c)
{
    if (c.isSurrogate())
        return QString(c);
    const char32_t folded = QChar::toCaseFolded(char32_t(c.unicode()));
    if (folded <= 0xFFFF) {
        const auto& classes = foldingClasses();
        const auto it = classes.find(char16_t(folded));
        if (it != classes.end())
            return it->second;
    }
    return QString(c);
}

PrefixSpellings prefixSpellings(QStringView text, int limit, const std::function<bool(QChar)>& allowed,
    const std::function<bool(const QString&)>& exists)
{
    PrefixSpellings out;
    for (QChar c : text) {
        // A character beyond the first plane is one character to LIKE, two units here.
        if (c.isSurrogate()) {
            if (c.isHighSurrogate())
                out.likePattern += u'_';
            continue;
        }
        const QString alike = foldingAlike(c);
        if (alike.size() == 1) {
            // The special characters have one spelling, so escaping is needed in this branch
            // alone: "5%" becomes "5\%%".
            if (isLikeSpecial(c))
                out.likePattern += u'\\';
            out.likePattern += c;
        } else {
            out.likePattern += u'_';
        }
    }
    out.likePattern += u'%';

    out.spellings << QString();
    for (QChar c : text) {
        if (c.isSurrogate())
            break;
        QString alike;
        for (QChar a : foldingAlike(c))
            if (allowed(a))
                alike += a;
        // A character the column cannot hold in any spelling: no row starts with the text.
        if (alike.isEmpty()) {
            // No spellings together with the full length means that nothing can match; an empty
            // text gives one empty spelling and length 0 instead.
            out.spellings.clear();
            out.length = text.size();
            return out;
        }
        QStringList next;
        for (const QString& s : std::as_const(out.spellings))
            for (QChar a : alike) {
                const QString longer = s + a;
                // A character with one spelling adds no branches, so `exists` is not asked about
                // it.
                if (alike.size() == 1 || exists(longer))
                    next << longer;
            }
        if (next.isEmpty()) {
            out.spellings.clear();
            out.length = text.size();
            return out;
        }
        // With limit 3 and all spellings accepted, "ab" gives two spellings and then four; the
        // four are dropped and length stays 1.
        if (next.size() > limit)
            break;
        out.spellings = next;
        ++out.length;
    }
    return out;
}

} // namespace vmo::db
