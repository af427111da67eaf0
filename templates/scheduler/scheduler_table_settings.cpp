/*
 * Gives TcxSchedulerStorage properties that choose between its own file and a database table. The
 * property accessors go through one SchedulerTableSettings child of the storage, which keeps the
 * names and the database. Choosing the table hands the storage a DatabaseTableBackend that points
 * back to those settings. Changing a name or the database only stores the value; the backend reads
 * the settings on its next load or save and rebuilds or reattaches its table there.
 */
#include "templates/scheduler/scheduler_table_settings.h"

#include "templates/scheduler/scheduler_storage.h"

#include "framework/project/form_classes.h"
#include "platform/db/client/db_error.h"
#include "platform/db/data/database.h"
#include "platform/db/data/transaction.h"
#include "platform/rtti/binding.h"
#include "platform/scheduler/table/table_backend.h"
#include "platform/vcl/binding_types.h"

namespace vmo::templates {

using scheduler::EventField;
using scheduler::EventTableLayout;
using scheduler::TableBackend;

namespace {

// The table of the settings' database, made again when the names change and moved to the
// new attachment when the database reconnects.
class DatabaseTableBackend final : public scheduler::Backend {
public:
    explicit DatabaseTableBackend(SchedulerTableSettings* settings) : m_settings(settings) { }

    void load(scheduler::Storage& storage) override
    {
        // A form in the designer shows no events rather than connecting the database.
        if (m_settings && m_settings->designing() && !(m_settings->database() && m_settings->database()->connected())) {
            // table() would open the database, so this path leaves before calling it. With the
            // database already connected, the designer loads the real events.
            storage.clear();
            return;
        }
        table().load(storage);
    }
    void save(const scheduler::Storage& storage) override { table().save(storage); }

private:
    // Brings the cached table up to date before a load or save. The database is opened before its
    // attachment is taken, and both a missing settings object and a missing database throw
    // db::DbError.
    TableBackend& table()
    {
        if (!m_settings)
            throw db::DbError(QStringLiteral("The scheduler storage's table settings are gone"));
        db::Database* database = m_settings->database();
        if (!database)
            throw db::DbError(QStringLiteral("The scheduler storage keeps its events in a table but names no Database"));
        if (!database->connected())
            database->open();
        const EventTableLayout layout = m_settings->layout();
        // Names are compared in normalised form, but the new table is given the layout as it was
        // set. The comparison relies on TableBackend::layout() reporting normalised names;
        // otherwise a name that normalising alters would make the table again on every call.
        const EventTableLayout normal = layout.normalised();
        if (!m_table || m_table->layout().table != normal.table || m_table->layout().generator != normal.generator
            || m_table->layout().fields != normal.fields)
            m_table = std::make_unique<TableBackend>(database->attachment(), layout);
        else if (m_table->attachment() != database->attachment().get())
            m_table->reattach(database->attachment());
        return *m_table;
    }

    // Guarded because the storage holds both this backend and the settings object; if the settings
    // go first, the pointer turns null and table() throws.
    QPointer<SchedulerTableSettings> m_settings;
    std::unique_ptr<TableBackend> m_table;
};

void registerTableSettings()
{
    using rtti::ClassBinding;
    vcl::registerEnum("TcxSchedulerStorageBackend", { "sbFile", "sbTable" });

    ClassBinding<TcxSchedulerStorageFieldNames> names(QStringLiteral("TcxSchedulerStorageFieldNames"), QStringLiteral("TPersistent"));
    const auto defaults = EventTableLayout::defaultFields();
    // The index serves both as the EventField and as the position in the defaults, so the enum
    // values must run from 0 without gaps. f is captured by value because the accessors outlive
    // the loop.
    for (int i = 0; i < scheduler::kEventFieldCount; ++i) {
        const auto f = EventField(i);
        names.property(EventTableLayout::settingName(f), [f](TcxSchedulerStorageFieldNames* n) { return n->name(f); },
                       [f](TcxSchedulerStorageFieldNames* n, const QString& v) { n->setName(f, v); })
            .defaultValue(defaults[size_t(i)]);
    }

    // A fresh layout supplies the declared defaults, the same values m_layout starts with in new
    // settings.
    const EventTableLayout standard;
    auto settings = [](TcxSchedulerStorage* s) { return SchedulerTableSettings::of(s); };
    // Backend passes as an int: 1 selects the table, any other value the file. FieldNames has no
    // setter; its names are changed on the object it returns.
    ClassBinding<TcxSchedulerStorage>::extend(QStringLiteral("TcxSchedulerStorage"))
        .property("Backend", [settings](TcxSchedulerStorage* s) { return int(settings(s)->backend()); },
                  [settings](TcxSchedulerStorage* s, int v) { settings(s)->setBackend(v == 1 ? StorageBackend::Table : StorageBackend::File); })
        .type(vcl::enumType("TcxSchedulerStorageBackend"))
        .defaultValue(0)
        .property("Database", [settings](TcxSchedulerStorage* s) { return settings(s)->database(); },
                  [settings](TcxSchedulerStorage* s, db::Database* d) { settings(s)->setDatabase(d); })
        .property("TableName", [settings](TcxSchedulerStorage* s) { return settings(s)->tableName(); },
                  [settings](TcxSchedulerStorage* s, const QString& v) { settings(s)->setTableName(v); })
        .defaultValue(standard.table)
        .property("GeneratorName", [settings](TcxSchedulerStorage* s) { return settings(s)->generatorName(); },
                  [settings](TcxSchedulerStorage* s, const QString& v) { settings(s)->setGeneratorName(v); })
        .defaultValue(standard.generator)
        .property("FieldNames", [settings](TcxSchedulerStorage* s) { return settings(s)->fieldNames(); });
}

// After the storage component itself is registered: a unit initialisation added while they
// run comes after all of them.
[[maybe_unused]] const bool tableSettingsRegistered =
    (kx::AddUnitInitialization([] { kx::AddUnitInitialization(&registerTableSettings); }), true);

} // namespace

void TcxSchedulerStorageFieldNames::setName(EventField f, const QString& name)
{
    m_names[size_t(f)] = name.trimmed();
}

SchedulerTableSettings::SchedulerTableSettings(TcxSchedulerStorage* storage)
    : QObject(storage), m_fieldNames(new TcxSchedulerStorageFieldNames(this))
{
}

SchedulerTableSettings* SchedulerTableSettings::of(TcxSchedulerStorage* storage)
{
    auto* s = storage->findChild<SchedulerTableSettings*>(QString(), Qt::FindDirectChildrenOnly);
    return s ? s : new SchedulerTableSettings(storage);
}

bool SchedulerTableSettings::designing() const
{
    return storage()->designing();
}

TcxSchedulerStorage* SchedulerTableSettings::storage() const
{
    return static_cast<TcxSchedulerStorage*>(parent());
}

EventTableLayout SchedulerTableSettings::layout() const
{
    // The field names live in m_fieldNames, while m_layout.fields keeps its defaults, so the two
    // are joined on a copy.
    EventTableLayout l = m_layout;
    l.fields = m_fieldNames->names();
    return l;
}

void SchedulerTableSettings::setBackend(StorageBackend b)
{
    // Without this return, setting the same value again would replace the running backend and drop
    // its cached table.
    if (b == m_backend)
        return;
    m_backend = b;
    TcxSchedulerStorage* s = storage();
    if (b == StorageBackend::Table) {
        s->setBackend(std::make_unique<DatabaseTableBackend>(this));
    } else {
        s->setBackend(nullptr);
        s->storage().setIdSource(nullptr); // new ids no longer come from the table's generator
        s->setFileName(s->fileName());     // back to the storage's own file
    }
}

db::Database* SchedulerTableSettings::database() const
{
    return qobject_cast<db::Database*>(m_database.data());
}

void SchedulerTableSettings::setDatabase(db::Database* d)
{
    m_database = d;
}

void SchedulerTableSettings::setTableName(const QString& name)
{
    m_layout.table = name.trimmed();
}

void SchedulerTableSettings::setGeneratorName(const QString& name)
{
    m_layout.generator = name.trimmed();
}

} // namespace vmo::templates
