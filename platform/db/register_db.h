#pragma once
// Registration of the database classes for scripts, form streams and the object inspector:
// class names, published properties, run-time properties, methods, events, enumerations.

namespace vmo::db {

// The data components (database, transaction, data set, fields, data source, container).
void registerDataClasses();
// Data-set actions, grids, tree lists and data-aware editors (and the data classes).
void registerDbClasses();

} // namespace vmo::db
