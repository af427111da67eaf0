// SQL text as scripts give it and data set files as they lie on disk: markers become "?"
// one for one, and a file either loads whole or is refused.
#include "packages/ado/dataset_file.h"
#include "packages/ado/sql_params.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const vmo::ado::ParsedSql parsed = vmo::ado::parseSqlParameters(QString::fromUtf8(bytes));
    if (parsed.text.count(u'?') < parsed.names.size())
        std::abort();
    try {
        const vmo::ado::DataSetFile f = vmo::ado::readDataSetFile(bytes);
        for (const auto& row : f.rows)
            if (row.size() != f.columns.size())
                std::abort();
    } catch (const vmo::ado::DataSetFileError&) {
    }
    return 0;
}
