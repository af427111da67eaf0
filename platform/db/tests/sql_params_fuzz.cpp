// Statement texts come from form streams and scripts: the parameter scanner must take any
// text, and what it answers must hold together.

#include "platform/db/client/sql_params.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const vmo::db::client::ParsedSql p = vmo::db::client::parseParams(sql);
    // One marker per name, and never more text than came in plus nothing.
    if (p.sql.count(u'?') < p.names.size())
        std::abort();
    if (p.sql.size() > sql.size())
        std::abort();
    for (const QString& n : p.names)
        vmo::db::client::hasParam(sql, n);
    vmo::db::client::quoteIdentifier(sql.left(80));
    return 0;
}
