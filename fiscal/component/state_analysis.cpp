/*
 * Turns one printer answer, a 32-bit status word and six raw status bytes, into a flat array of
 * flags, readable texts and two verdicts. analyseState unpacks the bits first, then looks up a
 * text for each one set through statusFlagText and statusBitText. The verdicts are read from the
 * raw input and not from the texts, so changing a text cannot alter how an operation proceeds.
 * Nothing is kept between calls.
 */
#include "fiscal/component/state_analysis.h"

#include "fiscal/fprinterlib/fprinterlib.h"

namespace vmo::fiscal {

namespace {

struct FlagText {
    // A mask with one bit set, not a bit number; statusFlagText shifts its index to compare with
    // it.
    uint32_t flag;
    const char* text;
};

// Entries are found by mask, so their order here is free. A flag without an entry gives an empty
// text.
const FlagText kFlagTexts[] = {
    { FP_SYNTAX_ERROR, "** Синтаксическая ошибка!!!" },
    { FP_INVALID_CMD, "** Неверная команда!!!" },
    { FP_CLOCK_NOT_SET, "** Дата и время неверны!!!" },
    { FP_PRINT_ERROR, "** Ошибка печати!!!" },
    { FP_SUM_OVERFLOW, "** Арифметическое переполнение!!!" },
    { FP_CMD_NOT_ALLOWED, "** Команда не разрешена!!!" },
    { FP_RAM_CLEARED, "** Обнуление ОЗУ!!!" },
    { FP_RETURN_OPEN, "** Появляется совместно с FISCAL_OPEN и означает, что открыт чек возврата!!!" },
    { FP_RAM_DESTROYED, "** Разрушение информации в ОЗУ!!!" },
    { FP_PAPER_OUT, "** Нет бумаги" },
    { FP_FISCAL_OPEN, "** Открыт фискальный чек!!!" },
    { FP_NONFISCAL_OPEN, "** Открыт нефискальный чек!!!" },
    { FP_SERVICE_OPEN, "** cSERVICE_OPEN_Msg" },
    { FP_F_ABSENT, "** Не обнаружен модуль фиск. памяти!!!" },
    { FP_F_MODULE_NUM, "** cF_MODULE_NUM_Msg" },
    { FP_F_WRITE_ERROR, "** Ошибка записи в фиск. память!!!" },
    { FP_F_FULL, "** Фиск. память переполнена!!!" },
    { FP_F_READ_ONLY, "** Запись в фиск. память запрещена!!!" },
    { FP_F_CLOSE_ERROR, "** Ошибка последнего Z-отчета!!!" },
    { FP_F_LOW_SPACE, "** В фиск. памяти мало свободного пространства!!!" },
    { FP_F_FORMATTED, "** cF_FORMATTED_Msg" },
    { FP_F_FISCALIZED, "** cF_FISCALIZED_Msg" },
    { FP_F_SER_NUM, "** cF_SER_NUM_Msg" },
    { FP_PROTOCOL_ERROR, "** Ошибка протокола!!!" },
    { FP_NACK_RECEIVED, "** Принят NACK!!!" },
    { FP_TIMEOUT, "** Таймаут (нет ответа от регистратора)!!!" },
    { FP_COMMON_ERROR, "** Общая ошибка (обычно другие установленные биты уточняют тип ошибки)!!!" },
    { FP_F_COMMON_ERROR, "** cF_COMMON_ERROR_Msg" },
};

// Indexed by status byte, then by bit with the lowest first, so position carries the meaning and
// each row needs all eight entries. Some texts are split into neighbouring literals that the
// compiler joins: a comma added between the halves would shift the rest of the row. As the texts
// themselves say, errors marked # also raise bit 0.5, and those marked * also raise bit 4.5.
const char* const kBitTexts[6][8] = {
    { "#\tПолученные данные содержат синтаксическую ошибку", "Код полученной команды неверен",
      "Дата и время не были установлены с момента последнего аварийного обнуления RAM", "cMsg_S0_0_3 Не используется",
      "#\tМеханизм печатающего устройства неисправен",
      "Общая ошибка – этот бит устанавливается всегда когда установлен один из битов, маркированный символом ‘#’.",
      "cMsg_S0_0_6 \tрезерв", "cMsg_S0_0_7 = разерв" },
    { "При выполнении команды произошло переполнение операции суммирования – Состояние 1.1 если оно установлено "
      "указывает, на то что операция не может быть выполнена",
      "#\tВыполняемая команда не разрешена для текущего фискального режима принтера",
      "#\tСовершено аварийное обнуление оперативной памяти", "# \tОперация, связанная с печатью прекращена и перезапущена",
      "#\tСодержимое оперативной памяти было разрушено (RAM) при включении – аварийное обнуление", "Открыт служебный чек",
      "cMsg_S1_1_6\tрезерв", "cMsg_S1_1_7\tрезерв" },
    { "#\tЗакончилась бумага", "cMsg_S2_2_1 Не используется", "cMsg_S2_2_2 Не используется", "Открыт фискальный чек",
      "Не используется", "Открыт нефискальный чек", "cMsg_S2_2_6 \tНе используется", "cMsg_S2_2_7\tрезерв" },
    { "переключатель Sw1 положение ON", "переключатель Sw2 положение ON", "переключатель Sw3 положение ON",
      "переключатель Sw4 положение ON", "переключатель Sw5 положение ON", "переключатель Sw6 положение ON",
      "переключатель Sw7 положение ON", "cMsg_S3_3_7\tрезерв" },
    { "*\tВозникла ошибка при записи в фискальную память", "cMsg_S4_4_1 \tНе используется", "Нет модуля фискальной памяти",
      "В фискальной памяти есть место по крайней мере для 50 Z-отчетов", "*\tФискальная память переполнена",
      "этот бит устанавливается всегда когда установлен один из битов, маркированный символом ‘*’ в байтах 4 или 5",
      "cMsg_S4_4_6\tрезерв", "cMsg_S4_4_7\tрезерв" },
    { "*\tФискальная память установлена в режим Read Only.", "Фискальная память сформатирована",
      "*\tПоследнее фискальное закрытие завершилось с ошибкой", "Устройство фискализировано",
      "Серийный номер был запрограммирован", "Номер фискальной памяти запрограммирован", "cMsg_S5_5_6 \tрезерв",
      "cMsg_S5_5_7\tрезерв" },
};

const QString kLineEnd = QStringLiteral("\n\r");

} // namespace

QString statusFlagText(int flag)
{
    // The upper bound also keeps the shift below within 32 bits.
    if (flag < 0 || flag >= kStatusFlagCount)
        return {};
    // Flag 3, for example, is looked up as the mask 1 << 3 = 8.
    for (const FlagText& f : kFlagTexts)
        if (f.flag == (1u << flag))
            return QString::fromUtf8(f.text);
    return {};
}

QString statusBitText(int byte, int bit)
{
    // Outside these ranges the table would be read past its end.
    if (byte < 0 || byte > 5 || bit < 0 || bit > 7)
        return {};
    return QString::fromUtf8(kBitTexts[byte][bit]);
}

PrinterState analyseState(uint32_t status, const unsigned char origStat[6])
{
    PrinterState s;
    for (int i = 0; i < kStatusFlagCount; ++i)
        s.flags[size_t(i)] = (status >> i) & 1u;
    // The raw bits follow the 30 status flags: byte 2, bit 3 lands at 30 + 16 + 3 = 49, and the
    // last one, byte 5, bit 7, at 30 + 40 + 7 = 77.
    for (int k = 0; k < 6; ++k)
        for (int b = 0; b < 8; ++b)
            s.flags[size_t(kStatusFlagCount + 8 * k + b)] = (origStat[k] >> b) & 1u;
    for (int i = 0; i < kStatusFlagCount; ++i)
        if (s.flags[size_t(i)]) {
            const QString t = statusFlagText(i);
            // Flags without a text are skipped, so no blank line appears for them.
            if (!t.isEmpty())
                s.texts << t + kLineEnd;
        }
    // Reserved bits, switch positions and normal states have texts as well, so a non-empty list
    // does not by itself mean an error.
    for (int k = 0; k < 6; ++k)
        for (int b = 0; b < 8; ++b)
            if (s.flags[size_t(kStatusFlagCount + 8 * k + b)])
                s.texts << statusBitText(k, b) + kLineEnd;
    // A damaged answer (PROTOCOL_ERROR) is fatal as well: its items cannot be trusted. So is a
    // command the printer did not allow (1.1): printers that leave the general error bit 0.5
    // clear with it have still not executed the command.
    s.fatal = (origStat[0] & 0x02) || (origStat[0] & 0x20) || (origStat[1] & 0x01) || (origStat[1] & 0x02)
        || (origStat[4] & 0x04) || (origStat[4] & 0x20) || (status & (FP_NACK_RECEIVED | FP_TIMEOUT | FP_PROTOCOL_ERROR));
    // Bit 2.3, taken from the raw byte and not from FP_FISCAL_OPEN in the status word.
    s.fiscalReceiptOpen = origStat[2] & 0x08;
    return s;
}

} // namespace vmo::fiscal
