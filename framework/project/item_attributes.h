#pragma once
// Typed reads of attribute streams: a missing stream, or a value stored with another type
// by a foreign writer, gives the default. Internal to the framework.

#include <QString>

namespace vmo::kx {

class TProjectItem;

bool readBoolAttr(TProjectItem& item, const QString& name, bool def);
int readIntAttr(TProjectItem& item, const QString& name, int def);
QString readTextAttr(TProjectItem& item, const QString& name, const QString& def);

} // namespace vmo::kx
