// Fuzzes the reading of answer items: the data bytes of an answer in the printer's code page,
// split at commas as the library splits them, every item through every decoder.
#include "fiscal/component/answer_decoding.h"

#include "platform/base/codepage.h"

#include <QList>

#include <cstdlib>

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> raw = bytes.split(',');
    QStringList items;
    for (const QByteArray& r : raw)
        items.append(vmo::decode(r));
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (const auto n = vmo::fiscal::decodeAnswerInteger(items[i]))
            check(QString::number(*n).toInt() == *n);
        if (const auto sum = vmo::fiscal::decodeAnswerSum(items[i]))
            check(items[i].size() >= 2 && items[i][0].isLetter());
        const QString& next = i + 1 < items.size() ? items[i + 1] : items[i];
        if (const auto dt = vmo::fiscal::decodeAnswerDateTime(items[i], next)) {
            check(dt->isValid());
            check(dt->date().year() >= 2000 && dt->date().year() <= 2099);
        }
    }
    return 0;
}
