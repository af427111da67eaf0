/*
 * Turns the text items of a printer's answer into integers, sums and clock values, giving nullopt
 * when the text does not fit. Numbers pass a strict character check first and Qt's conversion
 * second, which leaves overflow to the conversion; dates get a four-digit year before they are
 * parsed.
 */
#include "fiscal/component/answer_decoding.h"

namespace vmo::fiscal {

namespace {

bool onlyDigits(QStringView text, bool signAllowed)
{
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    // One sign may lead, so "-500" passes, while a lone "-" fails the size check below.
    if (signAllowed && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

std::optional<int> decodeAnswerInteger(const QString& item)
{
    const QString text = item.trimmed();
    if (!onlyDigits(text, true))
        return std::nullopt;
    bool ok = false;
    // Passing the digit check does not mean the value fits: "2147483648" gets this far and is
    // refused through ok.
    const int value = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<int64_t> decodeAnswerSum(const QString& item)
{
    // Without its tag letter the first digit would be taken for the tag and the sum misread.
    if (item.isEmpty() || !item[0].isLetter())
        return std::nullopt;
    const QStringView digits = QStringView(item).mid(1);
    if (!onlyDigits(digits, true))
        return std::nullopt;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return int64_t(value);
}

std::optional<QDateTime> decodeAnswerDateTime(const QString& date, const QString& time)
{
    const QString d = date.trimmed(), t = time.trimmed();
    // dd-MM-yy only: anything longer would put the century in the wrong place.
    if (d.size() != 8)
        return std::nullopt;
    // "05-03-24" with "10:15" becomes "05-03-2024 10:15"; a time of any other length leaves parsed
    // invalid.
    const QString text = d.left(6) + QStringLiteral("20") + d.mid(6) + QLatin1Char(' ') + t;
    QDateTime parsed;
    if (t.size() == 8)
        parsed = QDateTime::fromString(text, QStringLiteral("dd-MM-yyyy HH:mm:ss"));
    else if (t.size() == 5)
        parsed = QDateTime::fromString(text, QStringLiteral("dd-MM-yyyy HH:mm"));
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace vmo::fiscal
