/*
 * Checks and upper-cases the names an application gives for its event table, and builds the SQL
 * that creates the table and its generator. One static array in EventField order ties each field
 * to its setting key, default column name, column type and whether it may be left out; the same
 * index leads into the layout's own array of names. Call validate() before normalised(), which
 * repeats none of the checks. An empty name means that the table has no such column, so the field
 * list and the CREATE TABLE statement pass over it.
 */
#include "platform/scheduler/table/event_table_layout.h"

#include "platform/db/client/sql_params.h"

#include <QRegularExpression>
#include <QSet>

namespace vmo::scheduler {

namespace {

struct FieldInfo {
    const char* setting;
    const char* defaultName;
    const char* type; // as created
    bool required;
};

// The rows must stand in EventField order, because int(f) is the index: AllDay is 6 and has to
// find the row "AllDay". A new enumerator without its row would still compile and leave null
// pointers at the end.
const FieldInfo kFields[kEventFieldCount] = {
    { "ID", "ID", "BIGINT NOT NULL PRIMARY KEY", true },
    { "Type", "EVENT_TYPE", "SMALLINT DEFAULT 0 NOT NULL", true },
    { "ParentID", "PARENT_ID", "BIGINT", true },
    { "RecurrenceIndex", "RECURRENCE_INDEX", "INTEGER", true },
    { "Start", "START_TIME", "TIMESTAMP NOT NULL", true },
    { "Finish", "FINISH_TIME", "TIMESTAMP NOT NULL", true },
    { "AllDay", "ALL_DAY", "SMALLINT DEFAULT 0", false },
    { "Subject", "SUBJECT", "VARCHAR(255)", false },
    { "Location", "LOCATION", "VARCHAR(255)", false },
    { "Message", "MESSAGE", "BLOB SUB_TYPE TEXT", false },
    { "LabelColor", "LABEL_COLOR", "INTEGER", false },
    { "State", "STATE", "SMALLINT", false },
    { "Reminder", "REMINDER", "SMALLINT DEFAULT 0", false },
    { "ReminderMinutes", "REMINDER_MINUTES", "INTEGER", false },
    { "ResourceID", "RESOURCE_ID", "VARCHAR(1024)", false },
    { "RecurrenceInfo", "RECURRENCE_INFO", "VARCHAR(255)", true },
};

} // namespace

bool isPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    return re.match(name).hasMatch();
}

std::array<QString, kEventFieldCount> EventTableLayout::defaultFields()
{
    std::array<QString, kEventFieldCount> out;
    for (int i = 0; i < kEventFieldCount; ++i)
        out[size_t(i)] = QLatin1String(kFields[i].defaultName);
    return out;
}

bool EventTableLayout::required(EventField f)
{
    return kFields[int(f)].required;
}

QString EventTableLayout::settingName(EventField f)
{
    return QLatin1String(kFields[int(f)].setting);
}

QString EventTableLayout::validate() const
{
    if (!isPlainIdentifier(table))
        return QStringLiteral("The table name '%1' is not a plain identifier (a letter, then letters, digits or _, "
                              "at most 63 characters)").arg(table);
    if (!isPlainIdentifier(generator))
        return QStringLiteral("The generator name '%1' is not a plain identifier").arg(generator);
    QSet<QString> seen;
    for (int i = 0; i < kEventFieldCount; ++i) {
        const QString& name = fields[size_t(i)];
        if (name.isEmpty()) {
            if (kFields[i].required)
                return QStringLiteral("The field %1 is required").arg(QLatin1String(kFields[i].setting));
            continue;
        }
        if (!isPlainIdentifier(name))
            return QStringLiteral("The field name '%1' (%2) is not a plain identifier")
                .arg(name, QLatin1String(kFields[i].setting));
        // Compared in upper case because normalised() folds the names later: "Subject" and
        // "SUBJECT" would end up as one column. Empty names were passed over above, so several
        // optional fields can be left out together.
        if (seen.contains(name.toUpper()))
            return QStringLiteral("The field %1 is named twice").arg(name.toUpper());
        seen.insert(name.toUpper());
    }
    return QString();
}

EventTableLayout EventTableLayout::normalised() const
{
    EventTableLayout out = *this;
    out.table = table.toUpper();
    out.generator = generator.toUpper();
    for (QString& f : out.fields)
        f = f.toUpper();
    return out;
}

QStringList EventTableLayout::usedFields() const
{
    QStringList out;
    for (const QString& f : fields)
        if (!f.isEmpty())
            out << f;
    return out;
}

// Call this on a normalised layout: quoted names keep their case in Firebird, so "Subject" would
// create a column that an upper-case lookup misses.
QString EventTableLayout::createTableSql() const
{
    QStringList columns;
    for (int i = 0; i < kEventFieldCount; ++i)
        if (!fields[size_t(i)].isEmpty())
            columns << db::client::quoteIdentifier(fields[size_t(i)]) + u' ' + QLatin1String(kFields[i].type);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(db::client::quoteIdentifier(table), columns.join(QStringLiteral(", ")));
}

QString EventTableLayout::createGeneratorSql() const
{
    return QStringLiteral("CREATE SEQUENCE %1").arg(db::client::quoteIdentifier(generator));
}

} // namespace vmo::scheduler
