#pragma once
// The editing dialog of the data-set actions: one editor per visible field (or per visible
// column of the grid view) of the current row; OK posts, and a failed post shows the
// server's message and keeps the dialog open; Cancel leaves the row to the caller.

#include <QString>

namespace vmo::vcl {
class Component;
}

namespace vmo::db {

class DataSet;

// True when the row was posted.
bool runRecordDialog(DataSet* ds, const QString& caption, vcl::Component* gridView);

} // namespace vmo::db
