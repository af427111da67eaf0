// Statement texts come from form streams and scripts: the parameter scanner and the reading of
// a statement as an ordered list must take any text, and what they answer must hold together.

#include "platform/db/client/sql_params.h"
#include "platform/db/data/ordered_select.h"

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

    // Columns as the server would describe a select of GOODS G: ID, NAME and an expression.
    static const std::vector<vmo::db::client::Column> columns = [] {
        std::vector<vmo::db::client::Column> c(3);
        c[0].alias = c[0].name = QStringLiteral("ID");
        c[1].alias = c[1].name = QStringLiteral("NAME");
        c[2].alias = QStringLiteral("TOTAL");
        for (int i = 0; i < 2; ++i) {
            c[size_t(i)].relation = QStringLiteral("GOODS");
            c[size_t(i)].relationAlias = QStringLiteral("G");
        }
        return c;
    }();
    if (const auto s = vmo::db::OrderedSelect::analyse(sql, columns)) {
        if (s->keys().empty() || s->selectListMarkers() > s->markers() || s->markers() != p.names.size())
            std::abort();
        std::vector<vmo::db::client::Cell> params;
        const QString after = s->afterRow({ vmo::db::client::Cell::null(), vmo::db::client::Cell::integer(1) }, params);
        const QString rows = s->rowsSql(after, 2, 3);
        // The statement's own markers stay, ours are added.
        if (vmo::db::client::parseParams(rows).names.size() != p.names.size() + qsizetype(params.size()))
            std::abort();
        s->countSql(after, 10);
    }
    return 0;
}
