#pragma once
// Where TcxSchedulerStorage keeps its events, as the application chooses: its file (Backend =
// sbFile, the default) or a Firebird table (Backend = sbTable) of the database component
// named by Database, in TableName with the generator GeneratorName and the fields FieldNames
// (created when missing). These properties are added to the storage component for forms and
// scripts; their values live in a helper object the storage owns. Switching to sbTable reads
// the table; names changed afterwards take effect at the next Refresh (or the next write,
// which then fills the newly named table).

#include "platform/scheduler/table/event_table_layout.h"
#include "platform/vcl/persistent.h"

#include <QPointer>

namespace vmo::db {
class Database;
}

namespace vmo::templates {

class TcxSchedulerStorage;

enum class StorageBackend { File = 0, Table = 1 }; // sbFile, sbTable

// FieldNames: one field name per event value ("Subject = TEMA"); an optional one may be empty.
class TcxSchedulerStorageFieldNames : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TcxSchedulerStorageFieldNames(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    QString name(scheduler::EventField f) const { return m_names[size_t(f)]; }
    void setName(scheduler::EventField f, const QString& name);
    const std::array<QString, scheduler::kEventFieldCount>& names() const { return m_names; }

private:
    std::array<QString, scheduler::kEventFieldCount> m_names = scheduler::EventTableLayout::defaultFields();
};

class SchedulerTableSettings : public QObject {
    Q_OBJECT
public:
    // The storage's settings, made on first use.
    static SchedulerTableSettings* of(TcxSchedulerStorage* storage);

    StorageBackend backend() const { return m_backend; }
    void setBackend(StorageBackend b);
    db::Database* database() const;
    void setDatabase(db::Database* d);
    QString tableName() const { return m_layout.table; }
    void setTableName(const QString& name);
    QString generatorName() const { return m_layout.generator; }
    void setGeneratorName(const QString& name);
    TcxSchedulerStorageFieldNames* fieldNames() const { return m_fieldNames; }

    scheduler::EventTableLayout layout() const;
    bool designing() const;

private:
    explicit SchedulerTableSettings(TcxSchedulerStorage* storage);
    TcxSchedulerStorage* storage() const;

    StorageBackend m_backend = StorageBackend::File;
    QPointer<QObject> m_database; // a db::Database; QPointer needs no more than QObject here
    scheduler::EventTableLayout m_layout;
    TcxSchedulerStorageFieldNames* m_fieldNames;
};

} // namespace vmo::templates
