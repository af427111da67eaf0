/*
 * Holds the grid's own wording as a constant table, one row for each GridText value and one column
 * for each language, and looks a text up by those two numbers. The row is chosen here by the
 * enum's number, and the language column is left to vcl::pickText().
 */
#include "platform/db/controls/grid_texts.h"

#include "platform/vcl/ui_language.h"

#include <iterator>

namespace vmo::db {

namespace {

// Russian, Ukrainian, English, Hungarian; in the order of GridText.
const char* const Texts[][4] = {
    { "Перетащите сюда заголовок столбца, чтобы сгруппировать по нему", "Перетягніть сюди заголовок стовпця, щоб згрупувати за ним",
      "Drag a column header here to group by that column", "Húzzon ide egy oszlopfejlécet az oszlop szerinti csoportosításhoz" },
    { "Сортировать по возрастанию", "Сортувати за зростанням", "Sort Ascending", "Rendezés növekvő sorrendben" },
    { "Сортировать по убыванию", "Сортувати за спаданням", "Sort Descending", "Rendezés csökkenő sorrendben" },
    { "Отменить сортировку", "Скасувати сортування", "Clear Sorting", "Rendezés törlése" },
    { "Группировать по этому столбцу", "Групувати за цим стовпцем", "Group By This Column", "Csoportosítás ezen oszlop szerint" },
    { "Разгруппировать", "Розгрупувати", "Ungroup", "Csoportosítás megszüntetése" },
    { "(Все)", "(Усі)", "(All)", "(Mind)" },
    { "(Условие...)", "(Умова...)", "(Custom...)", "(Egyéni...)" },
    { "Пользовательский фильтр", "Користувацький фільтр", "Custom Filter", "Egyéni szűrő" },
    { "Показать строки, в которых «%1» содержит:", "Показати рядки, в яких «%1» містить:", "Show rows where %1 contains:",
      "Azok a sorok, ahol a(z) %1 tartalmazza:" },
    { "Удалить запись?", "Видалити запис?", "Delete record?", "Törli a rekordot?" },
    { "Удалить все выделенные записи?", "Видалити всі виділені записи?", "Delete all selected records?", "Törli az összes kijelölt rekordot?" },
    { "(выключен)", "(вимкнено)", "(off)", "(kikapcsolva)" },
    { "и", "і", "and", "és" },
    { "похоже на", "схоже на", "like", "hasonló" },
    { "не похоже на", "не схоже на", "not like", "nem hasonló" },
    { "содержит", "містить", "contains", "tartalmazza" },
    { "не содержит", "не містить", "does not contain", "nem tartalmazza" },
    { "начинается с", "починається з", "begins with", "ezzel kezdődik" },
    { "заканчивается на", "закінчується на", "ends with", "erre végződik" },
    { "пусто", "порожньо", "is blank", "üres" },
    { "не пусто", "не порожньо", "is not blank", "nem üres" },
};
// Checks the number of rows, not their order: two swapped rows still compile and show the wrong
// text. A new enumerator needs its row at the same position, ahead of Count.
static_assert(std::size(Texts) == size_t(GridText::Count), "one row per text");

} // namespace

// The index is not checked, so text must be a real entry, below GridText::Count. Placeholders come
// back unfilled: for CustomFilterPrompt, row 9, the caller puts the column's caption in place of
// %1.
QString gridText(GridText text, int language)
{
    return vcl::pickText(Texts[int(text)], language);
}

} // namespace vmo::db
