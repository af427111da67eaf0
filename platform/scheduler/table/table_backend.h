#pragma once
// Events in a Firebird table. Loading reads every row (a row that cannot be read is skipped
// and logged, the others are kept); saving writes what changed since the last load or save
// (inserts, updates, deletes) in one transaction, so storages sharing the table keep each
// other's events. New events take their ids from the table's generator, which is moved past
// ids written into the table by hand. Values are bound to statement parameters; the table,
// generator and field names are checked as plain identifiers. A text longer than its field
// is refused with an error naming the event and the field, never cut.

#include "platform/scheduler/event_text.h"
#include "platform/scheduler/table/event_table_layout.h"

#include <QHash>

#include <memory>

namespace vmo::db::client {
class Attachment;
}

namespace vmo::scheduler {

class TableBackend final : public Backend {
public:
    // Raises DbError when the layout's names are not usable.
    TableBackend(std::shared_ptr<db::client::Attachment> attachment, EventTableLayout layout = {});
    ~TableBackend() override;

    const EventTableLayout& layout() const { return m_layout; }
    // The database was connected again: go on over the new attachment, keeping what this
    // back-end knows the table holds.
    void reattach(std::shared_ptr<db::client::Attachment> attachment);
    db::client::Attachment* attachment() const { return m_attachment.get(); }
    // Creates the table and the generator when they are missing; checks that an existing table
    // has every field the layout names (raises DbError naming the missing ones). load() and
    // save() call it once.
    void prepare();
    // Also points the storage's new ids at the table's generator.
    void load(Storage& storage) override;
    // Raises DbError (nothing written) when a value does not fit or the server refuses a change.
    void save(const Storage& storage) override;
    const QStringList& problems() const { return m_problems; }

    // The next id of the generator, past every id in the table.
    qint64 nextId();

private:
    struct Ids;
    std::shared_ptr<db::client::Attachment> m_attachment;
    EventTableLayout m_layout;
    std::shared_ptr<Ids> m_ids;
    bool m_prepared = false;
    QStringList m_problems;
    struct TextField {
        int chars = 0;    // 0: no limit (a text BLOB)
        int charset = -1; // the server's id; -1 unknown
    };
    QHash<QString, TextField> m_texts;
    // What the table holds as far as this storage knows: id -> the event's text line.
    QHash<qint64, QString> m_stored;
};

} // namespace vmo::scheduler
