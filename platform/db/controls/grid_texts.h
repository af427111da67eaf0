#pragma once
// The grid's own texts (group box hint, header menu, filter bar, delete questions) in the
// four interface languages: 0 Russian, 1 Ukrainian, 2 English, 3 Hungarian; any other index
// shows English. Which language a grid speaks: vcl::uiLanguage of its view (its form's
// SetResources language, else the application's).

#include <QString>

namespace vmo::db {

enum class GridText {
    GroupByHint,
    SortAscending,
    SortDescending,
    ClearSorting,
    GroupByColumn,
    Ungroup,
    FilterAll,
    FilterCustom,
    CustomFilterCaption,
    CustomFilterPrompt, // %1: the column's caption
    DeleteRecord,
    DeleteRecords,
    FilterOff,
    FilterAnd,
    // Filter operators that are words (the others show as signs).
    OpLike,
    OpNotLike,
    OpContains,
    OpNotContains,
    OpBeginsWith,
    OpEndsWith,
    OpIsBlank,
    OpIsNotBlank,
    Count
};

QString gridText(GridText text, int language);

} // namespace vmo::db
