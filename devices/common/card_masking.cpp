/*
 * Hides the middle of card numbers, either in a field known to hold one or anywhere inside free
 * text. Both entry points share maskPanDigits, which counts digits and leaves separators alone, so
 * the text keeps its length. The free-text scan collects neighbouring digit groups first and then
 * decides whether they form one number or stand alone.
 */
#include "devices/common/card_masking.h"

#include <utility>
#include <vector>

namespace vmo::devices {

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isGroupSeparator(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('-'); }

// The first six and last four digits kept, separators where they are.
QString maskPanDigits(const QString& text, int digits)
{
    QString out = text;
    int seen = 0;
    for (QChar& c : out) {
        if (!isAsciiDigit(c))
            continue;
        // For 13 digits the indexes 6, 7 and 8 are starred. Callers pass at least 13, so the kept
        // ends do not overlap.
        if (seen >= 6 && seen < digits - 4)
            c = QLatin1Char('*');
        ++seen;
    }
    return out;
}

} // namespace

QString maskCard(const QString& card)
{
    int digits = 0;
    bool panShaped = !card.isEmpty();
    for (QChar c : card) {
        if (isAsciiDigit(c))
            ++digits;
        else if (!isGroupSeparator(c))
            panShaped = false;
    }
    if (panShaped && digits >= 13)
        return maskPanDigits(card, digits);
    if (card.size() <= 4)
        return card;
    // Separators are starred here too: "1234-5678" becomes "*****5678".
    return QString(card.size() - 4, QLatin1Char('*')) + card.right(4);
}

QString maskCardsIn(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isAsciiDigit(text.at(i))) {
            out += text.at(i++);
            continue;
        }
        // Digit groups joined by single separators.
        std::vector<std::pair<qsizetype, qsizetype>> groups; // [begin, end)
        qsizetype j = i;
        for (;;) {
            const qsizetype begin = j;
            while (j < text.size() && isAsciiDigit(text.at(j)))
                ++j;
            groups.push_back({ begin, j });
            // Steps over a separator only if a digit follows, so a trailing or doubled separator
            // ends the chain and is copied by the outer loop.
            if (j + 1 < text.size() && isGroupSeparator(text.at(j)) && isAsciiDigit(text.at(j + 1)))
                ++j;
            else
                break;
        }
        int total = 0;
        bool grouped = groups.size() > 1;
        for (const auto& [b, e] : groups) {
            total += int(e - b);
            if (e - b < 3 || e - b > 6)
                grouped = false;
        }
        // "4111 1111 1111 1111" has four groups of four, 16 digits in total, and is masked as one
        // number. "12-05-2024" fails on its two-digit groups and passes through unchanged.
        if (grouped && total >= 13 && total <= 19) {
            out += maskPanDigits(text.mid(i, j - i), total);
        } else {
            // Each group on its own: a single long run is a card number.
            qsizetype at = i;
            for (const auto& [b, e] : groups) {
                out += text.mid(at, b - at); // the separator before it
                const QString run = text.mid(b, e - b);
                out += run.size() >= 13 ? maskPanDigits(run, int(run.size())) : run;
                at = e;
            }
        }
        i = j;
    }
    return out;
}

} // namespace vmo::devices
