#pragma once
// What a data set keeps about rows it has placed in its list but not read yet (see
// dataset_unread.cpp): stretches of them, each between two rows known by their sort keys,
// read from one snapshot of the database.

#include "platform/db/client/statement.h"
#include "platform/db/client/transaction.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/ordered_select.h"

#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace vmo::db {

struct DataSet::Unread {
    using Key = std::vector<client::Cell>;
    // Rows [begin, end) of the list: the rows of the snapshot after `lo` and before `hi`
    // (none: the start or the end of the list), exactly end - begin of them.
    struct Gap {
        int begin = 0;
        int end = 0;
        std::optional<Key> lo;
        std::optional<Key> hi;
        // Reads the stretch from its start in order; opened when first needed.
        std::unique_ptr<client::Statement> forward;
        // Rows read at the last time the stretch was read back from its end.
        int backStep = 0;
    };

    ~Unread();

    enum class Shape { Unknown, Unsupported, Supported };
    Shape shape = Shape::Unknown;
    std::optional<OrderedSelect> select;
    QSet<QString> indexLeaders; // columns of the table that lead an index

    std::unique_ptr<client::Transaction> snapshot;
    std::vector<Gap> gaps; // in list order, none empty
    // Once a search went past the cursor: the rows after this key are read from the snapshot.
    std::optional<Key> tailFrom;
    std::unique_ptr<client::Statement> tail;
    // Rows of the snapshot up to the last row the list has from a cursor (-1: not counted).
    qint64 tailSeen = -1;
    // Rows of the statement in the snapshot (-1: not counted yet).
    qint64 total = -1;
};

} // namespace vmo::db
