#pragma once
// What vmo_ADO gives the development environment besides the palette: property editors
// for table, procedure and provider names and for connection strings, and the save and
// load actions of data sets.

#include <QString>

namespace vmo::ado {

void registerAdoDesignEditors();

// The captions of the data-set actions and the file filter of their dialogs.
QString saveToFileCaption();
QString loadFromFileCaption();
QString dataSetFileFilter();

} // namespace vmo::ado
