#pragma once
// Where a scheduler storage keeps its events in a Firebird table: the table, the generator
// that gives new ids, and one field per event value. The application may name its own table
// and fields; names are plain SQL identifiers (checked, never spliced in unchecked), and the
// optional fields may be left empty when the table has no such column.

#include <QString>
#include <QStringList>

#include <array>

namespace vmo::scheduler {

enum class EventField {
    Id,              // BIGINT, the key
    Type,            // 0 plain, 1 series, 3 deleted occurrence, 4 changed occurrence
    ParentId,        // the series of a deleted or changed occurrence
    RecurrenceIndex, // which occurrence of the series
    Start,           // TIMESTAMP, wall-clock time of the storage's zone
    Finish,
    AllDay,          // optional: 0/1
    Subject,         // optional: text
    Location,        // optional: text
    Message,         // optional: text (a text BLOB by default)
    LabelColor,      // optional: RGB, NULL without a label
    State,           // optional: 0 free, 1 tentative, 2 busy, 3 out of office
    Reminder,        // optional: 0/1
    ReminderMinutes, // optional: minutes before the start
    ResourceId,      // optional: the resource ids, one per line
    RecurrenceInfo,  // the series' pattern as text
};
inline constexpr int kEventFieldCount = int(EventField::RecurrenceInfo) + 1;

struct EventTableLayout {
    QString table = QStringLiteral("SCHEDULER_EVENTS");
    QString generator = QStringLiteral("GEN_SCHEDULER_EVENTS_ID");
    std::array<QString, kEventFieldCount> fields = defaultFields();

    QString& field(EventField f) { return fields[size_t(f)]; }
    const QString& field(EventField f) const { return fields[size_t(f)]; }
    static std::array<QString, kEventFieldCount> defaultFields();
    static bool required(EventField f);
    // The key a setting uses for a field ("Subject", "ResourceID"), as scripts name it.
    static QString settingName(EventField f);

    // Empty when the names can be used, else why not (a name that is no plain identifier, a
    // required field left empty, one field named twice).
    QString validate() const;
    // The names as the server stores them (upper case); call after validate().
    EventTableLayout normalised() const;
    // The fields in use, in EventField order (for SELECT/INSERT lists and the missing-field check).
    QStringList usedFields() const;
    // The statements that create the table and its generator (quoted names).
    QString createTableSql() const;
    QString createGeneratorSql() const;
};

// Whether a name is a plain SQL identifier: a letter, then letters, digits, '_' or '$', at
// most 63 characters.
bool isPlainIdentifier(const QString& name);

} // namespace vmo::scheduler
