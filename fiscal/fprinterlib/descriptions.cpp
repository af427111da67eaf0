/*
 * Gives the description of a printer command from its code, as Windows-1251 text prepared entirely
 * at compile time. cp1251 converts each UTF-8 literal into a fixed-size array, makeTable places
 * the rows in a table indexed by code, and commandDescription reads from it. A code without a row
 * leaves its slot zeroed, which the lookup takes as unknown and answers with the text of 0x20. The
 * table is constant, so the returned pointers stay valid for the whole run and must not be freed.
 */
#include "fiscal/fprinterlib/descriptions.h"

#include <array>
#include <cstddef>

namespace vmo::fpr {
namespace {

// Includes the closing zero, so a description has at most 71 characters. Each of the 79 table
// slots takes this size, used or not.
constexpr size_t kTextSize = 72;
using Text = std::array<char, kTextSize>;

// UTF-8 source text → Windows-1251 at compile time. Only ASCII and the Russian alphabet occur.
consteval Text cp1251(const char8_t* utf8)
{
    Text out {};
    size_t o = 0;
    for (size_t i = 0; utf8[i] != 0; ++i) {
        const unsigned c = utf8[i];
        unsigned code = c;
        if (c >= 0x80) {
            // Joins a two-byte UTF-8 sequence and steps over its second byte. "Н" is D0 9D: 0x10
            // << 6 gives 0x400, and 0x1D makes it 0x41D, which becomes 0xCD below.
            code = ((c & 0x1Fu) << 6) | (static_cast<unsigned>(utf8[++i]) & 0x3Fu);
            // А to я run without a gap in both tables, so one offset serves them; Ё and ё lie
            // outside that run. Any other character reaches the throw, which in a consteval
            // function stops the build.
            if (code >= 0x410 && code <= 0x44F)
                code = code - 0x410 + 0xC0;
            else if (code == 0x401)
                code = 0xA8;
            else if (code == 0x451)
                code = 0xB8;
            else
                throw "character outside Windows-1251 letters";
        }
        // Leaves the last byte untouched, so the zeroed array always ends the text.
        if (o + 1 >= kTextSize)
            throw "description too long";
        out[o++] = static_cast<char>(code);
    }
    return out;
}

struct Row {
    int code;
    Text text;
};

constexpr Row kRows[] = {
    { 0x20, cp1251(u8"Неверная команда") },
    { 0x21, cp1251(u8"Очистка дисплея") },
    { 0x23, cp1251(u8"Дисплей - нижний ряд") },
    { 0x26, cp1251(u8"Открыть нефискальный чек") },
    { 0x27, cp1251(u8"Закрыть нефискальный чек") },
    { 0x2A, cp1251(u8"Печать нефискального текста") },
    { 0x2B, cp1251(u8"Установить Header, Footer и опции печати") },
    { 0x2C, cp1251(u8"Пропустить строки на принтере") },
    { 0x2F, cp1251(u8"Дисплей - верхний ряд") },
    { 0x30, cp1251(u8"Открыть фискальный чек") },
    { 0x31, cp1251(u8"Регистрация продажи") },
    { 0x32, cp1251(u8"Печать налоговых ставок за период") },
    { 0x33, cp1251(u8"Подсумма") },
    { 0x34, cp1251(u8"Вывод сообщения на дисплей") },
    { 0x35, cp1251(u8"Общая сумма чека (Total)") },
    { 0x36, cp1251(u8"Печать строк в фискальном чеке") },
    { 0x38, cp1251(u8"Закрыть фискальный чек") },
    { 0x3D, cp1251(u8"Установить дату и время") },
    { 0x3E, cp1251(u8"Получить дату и время") },
    { 0x3F, cp1251(u8"Вывести дату и время на дисплее") },
    { 0x40, cp1251(u8"Информация о последнем Z-отчете") },
    { 0x41, cp1251(u8"Информация о налогах за день") },
    { 0x42, cp1251(u8"Просмотреть фискальную память") },
    { 0x43, cp1251(u8"Информация об обороте за день") },
    { 0x44, cp1251(u8"Размер фискальной памяти") },
    { 0x45, cp1251(u8"X- или Z- отчет") },
    { 0x46, cp1251(u8"Служебный внос/вынос суммы") },
    { 0x47, cp1251(u8"Печать диагностической информации") },
    { 0x48, cp1251(u8"Фискализация") },
    { 0x49, cp1251(u8"Печать фискальной памяти по номеру Z-отчета") },
    { 0x4A, cp1251(u8"Получить состояние принтера") },
    { 0x4C, cp1251(u8"Состояние регистратора для проведения Z-отчета") },
    { 0x4D, cp1251(u8"Закрыть фискальный чек") },
    { 0x4F, cp1251(u8"Получение сумм за указанный период (по дате)") },
    { 0x53, cp1251(u8"Установить множитель, запятую, валюту и количество групп налогов") },
    { 0x57, cp1251(u8"Задать номер модуля фискальной памяти") },
    { 0x58, cp1251(u8"Печать дампа фискальной памяти") },
    { 0x59, cp1251(u8"Программирование тестовой области") },
    { 0x5A, cp1251(u8"Запрос диагностической информации") },
    { 0x5B, cp1251(u8"Программирование серийного номера и номера страны") },
    { 0x5E, cp1251(u8"Печать фискальной памяти по дате Z-отчета") },
    { 0x5F, cp1251(u8"Получение сумм из фискальной памяти за указанный период") },
    { 0x60, cp1251(u8"Установить ставки налогов") },
    { 0x61, cp1251(u8"Ставки налогов") },
    { 0x62, cp1251(u8"Установить налоговый номер") },
    { 0x63, cp1251(u8"Прочитать налоговый номер") },
    { 0x64, cp1251(u8"Управление дисплеем") },
    { 0x65, cp1251(u8"Задать пароль оператора") },
    { 0x66, cp1251(u8"Задать имя оператора") },
    { 0x67, cp1251(u8"Информация о текущем чеке") },
    { 0x69, cp1251(u8"Возврат") },
    { 0x6A, cp1251(u8"Открыть денежный ящик") },
    { 0x6D, cp1251(u8"Печать копии чека") },
    { 0x6E, cp1251(u8"Дополнительная информация за день") },
};

// These must enclose every code in kRows. A row outside them would index past the table, which
// constant evaluation rejects.
constexpr int kFirst = 0x20, kLast = 0x6E;

constexpr std::array<Text, kLast - kFirst + 1> makeTable()
{
    std::array<Text, kLast - kFirst + 1> t {};
    // The order of the rows does not matter, but of two rows with the same code the later one
    // would win.
    for (const Row& r : kRows)
        t[r.code - kFirst] = r.text;
    return t;
}

constexpr auto kTable = makeTable();

} // namespace

const char* commandDescription(int32_t cmdCode)
{
    // The bounds are tested before the table is indexed. 0x22 is within them but has no row, so
    // its first character is zero and it gets the text of 0x20, just as a negative code does.
    if (cmdCode >= 0x21 && cmdCode <= kLast && kTable[cmdCode - kFirst][0] != 0)
        return kTable[cmdCode - kFirst].data();
    return kTable[0].data();
}

} // namespace vmo::fpr
