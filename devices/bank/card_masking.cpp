/*
 * Replaces the hidden digits of card numbers with stars, one for one, so the length of a text
 * stays the same.
 */
#include "devices/bank/card_masking.h"

namespace vmo::devices {

QString maskPan(const QString& pan)
{
    const QString p = pan.trimmed();
    if (p.isEmpty())
        return p;
    // 16 digits give 6 + 6 stars + 4.
    if (p.size() >= 13)
        return p.left(6) + QString(p.size() - 10, QLatin1Char('*')) + p.right(4);
    // Hidden whole, since keeping the last four would show everything.
    if (p.size() <= 4)
        return QString(p.size(), QLatin1Char('*'));
    return QString(p.size() - 4, QLatin1Char('*')) + p.right(4);
}

QString maskPansIn(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text.at(i).isDigit()) {
            out += text.at(i++);
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && text.at(j).isDigit())
            ++j;
        const QString run = text.mid(i, j - i);
        // Shorter runs, such as amounts, stay readable.
        out += run.size() >= 13 ? maskPan(run) : run;
        i = j;
    }
    return out;
}

} // namespace vmo::devices
