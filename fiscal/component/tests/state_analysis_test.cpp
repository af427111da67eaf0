// The state analysis as a table: status flags and bytes in, texts and FatalError out; and
// the receipt helpers.
#include "fiscal/component/receipt_types.h"
#include "fiscal/component/state_analysis.h"

#include "fiscal/fprinterlib/fprinterlib.h"

#include <gtest/gtest.h>

namespace vmo::fiscal {
namespace {

// Joining the texts compares their number, order and content in one step, and a failure prints
// both lists in full.
QString lines(const QStringList& texts) { return texts.join(QLatin1Char('|')); }
// Every text of the analysis ends in "\n\r", line feed first, which is the reverse of the usual
// CRLF.
QString stateLine(const char* text) { return QString::fromUtf8(text) + QStringLiteral("\n\r"); }

TEST(StateAnalysis, TableOfAnswers)
{
    // One row is one answer of the printer: the status word and the six raw bytes go in, and the
    // texts and the two booleans are what must come out.
    struct Case {
        const char* name;
        uint32_t status;
        std::array<unsigned char, 6> bytes;
        QStringList texts;
        bool fatal;
        bool fiscalOpen;
    };
    // Texts for status flags come first, marked "**", then those for the raw bytes from the low
    // bit up. In "invalid command" byte 0 is 0x22, bits 1 and 5, which gives the last two of its
    // four texts. Likewise 0x41 in byte 3 is bits 0 and 6, so Sw1 and Sw7, and 0x1A in byte 5 is
    // bits 1, 3 and 4, so three texts. Keep this order when adding a row, because the lists are
    // compared in sequence.
    const Case cases[] = {
        { "idle", 0, { 0, 0, 0, 0, 0, 0 }, {}, false, false },
        { "time-out", FP_TIMEOUT, { 0, 0, 0, 0, 0, 0 }, { stateLine("** Таймаут (нет ответа от регистратора)!!!") }, true, false },
        { "NAK", FP_NACK_RECEIVED, { 0, 0, 0, 0, 0, 0 }, { stateLine("** Принят NACK!!!") }, true, false },
        // A damaged answer cannot be trusted: it stops the operation.
        { "damaged answer", FP_PROTOCOL_ERROR, { 0, 0, 0, 0, 0, 0 }, { stateLine("** Ошибка протокола!!!") }, true, false },
        { "invalid command", FP_INVALID_CMD | FP_COMMON_ERROR, { 0x22, 0, 0, 0, 0, 0 },
          { stateLine("** Неверная команда!!!"),
            stateLine("** Общая ошибка (обычно другие установленные биты уточняют тип ошибки)!!!"),
            stateLine("Код полученной команды неверен"),
            stateLine("Общая ошибка – этот бит устанавливается всегда когда установлен один из битов, маркированный символом ‘#’.") },
          true, false },
        { "sum overflow", FP_SUM_OVERFLOW, { 0, 0x01, 0, 0, 0, 0 },
          { stateLine("** Арифметическое переполнение!!!"),
            stateLine("При выполнении команды произошло переполнение операции суммирования – Состояние 1.1 если оно установлено "
              "указывает, на то что операция не может быть выполнена") },
          true, false },
        { "no fiscal memory", FP_F_ABSENT, { 0, 0, 0, 0, 0x04, 0 },
          { stateLine("** Не обнаружен модуль фиск. памяти!!!"), stateLine("Нет модуля фискальной памяти") }, true, false },
        { "fiscal memory full", FP_F_FULL | FP_F_COMMON_ERROR, { 0, 0, 0, 0, 0x30, 0 },
          { stateLine("** Фиск. память переполнена!!!"), stateLine("** cF_COMMON_ERROR_Msg"), stateLine("*\tФискальная память переполнена"),
            stateLine("этот бит устанавливается всегда когда установлен один из битов, маркированный символом ‘*’ в байтах 4 или 5") },
          true, false },
        // A command the printer did not allow was not executed, also when the printer leaves
        // the general error bit clear.
        { "not allowed without 0.5", FP_CMD_NOT_ALLOWED, { 0, 0x02, 0, 0, 0, 0 },
          { stateLine("** Команда не разрешена!!!"), stateLine("#\tВыполняемая команда не разрешена для текущего фискального режима принтера") },
          true, false },
        // Paper out stops nothing by itself (the printer's general error bit does).
        { "paper out", FP_PAPER_OUT, { 0, 0, 0x01, 0, 0, 0 }, { stateLine("** Нет бумаги"), stateLine("#\tЗакончилась бумага") }, false, false },
        { "fiscal receipt open", FP_FISCAL_OPEN, { 0, 0, 0x08, 0, 0, 0 },
          { stateLine("** Открыт фискальный чек!!!"), stateLine("Открыт фискальный чек") }, false, true },
        { "switches only", 0, { 0, 0, 0, 0x41, 0, 0 },
          { stateLine("переключатель Sw1 положение ON"), stateLine("переключатель Sw7 положение ON") }, false, false },
        { "bit 7 is cleared before", 0, { 0, 0, 0, 0, 0, 0x1A },
          { stateLine("Фискальная память сформатирована"), stateLine("Устройство фискализировано"), stateLine("Серийный номер был запрограммирован") },
          false, false },
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as all rows run through the same checks.
        SCOPED_TRACE(c.name);
        const PrinterState st = analyseState(c.status, c.bytes.data());
        EXPECT_EQ(lines(st.texts), lines(c.texts));
        EXPECT_EQ(st.fatal, c.fatal);
        EXPECT_EQ(st.fiscalReceiptOpen, c.fiscalOpen);
        // The flags array begins with the status word, bit i at index i. These entries are checked
        // for every row, so a bit that gives no text must still be passed on.
        for (int i = 0; i < kStatusFlagCount; ++i)
            EXPECT_EQ(st.flags[size_t(i)], bool(c.status >> i & 1u)) << i;
        // The 48 bits of the six bytes follow, eight to a byte and low bit first. Bit 6 of byte 3
        // (Sw7) is therefore at kStatusFlagCount + 30.
        for (int k = 0; k < 6; ++k)
            for (int b = 0; b < 8; ++b)
                EXPECT_EQ(st.flags[size_t(kStatusFlagCount + 8 * k + b)], bool(c.bytes[size_t(k)] >> b & 1u));
    }
}

TEST(ReceiptTypes, ComparisonAndMoney)
{
    // The names differ only in case and the prices by a millionth, and the items still count as
    // equal. A whole kopeck more, 1.51 against 1.50, is a difference and gives -1.
    TItem bread, upper;
    bread.FName = QStringLiteral("Хлеб");
    bread.FFPrice = 1.50;
    upper.FName = QStringLiteral("ХЛЕБ");
    upper.FFPrice = 1.500001;
    EXPECT_EQ(CompareItems(bread, upper), 0);
    upper.FFPrice = 1.51;
    EXPECT_EQ(CompareItems(bread, upper), -1);
    // Articles allow the same tiny price difference but are strict about the name. One field
    // changes at each step, so each result has a single cause: first the name, then the number.
    TArticle a(3, 1.50, QStringLiteral("Хлеб")), b(3, 1.500001, QStringLiteral("ХЛЕБ"));
    EXPECT_FALSE(CompareArticles(a, b)); // case counts
    b.name = a.name;
    EXPECT_TRUE(CompareArticles(a, b));
    b.number = 4;
    EXPECT_FALSE(CompareArticles(a, b));

    // In binary 0.1 + 0.2 is slightly more than 0.3, and it has to come out as exactly 30.
    EXPECT_EQ(toKopecks(0.1 + 0.2), 30);
    // Half a kopeck goes up to 2000 and is not cut to 1999, so the conversion rounds instead of
    // truncating. Negative amounts keep their sign.
    EXPECT_EQ(toKopecks(19.995), 2000);
    EXPECT_EQ(toKopecks(-2.5), -250);
    TVisit v;
    // An item and a total are set first, so that the zeros below can only come from Clear.
    v.addItem(QStringLiteral("Tea"), 2);
    v.SetTotal(5);
    v.Clear();
    EXPECT_EQ(v.count(), 0);
    // A cleared visit has "-" as its payment type, not an empty character.
    EXPECT_EQ(v.PaymentType, QLatin1Char('-'));
    EXPECT_EQ(v.GetTotal(), 0);
}

} // namespace
} // namespace vmo::fiscal
