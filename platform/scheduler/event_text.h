#pragma once
// The text form of stored scheduler events: a header line, then one event per line as
// tab-separated key=value fields (backslash escapes for tab, line break and backslash).
// Times are wall-clock times of the storage's zone. A line that cannot be read is skipped
// and reported; the other lines are kept.

#include "platform/scheduler/storage.h"

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

namespace vmo::scheduler {

inline constexpr char kEventTextHeader[] = "velmora-scheduler 1";

// A decimal number within [lo, hi] (stored texts give their numbers this way).
bool readInt(QStringView text, qint64 lo, qint64 hi, qint64& out);

// A series' pattern as one short text ("kind=1;period=2;days=9;...;count=10"), as a database
// field keeps it; false (with why) when the text is not a pattern this version reads.
QString recurrenceToText(const RecurrenceInfo& info);
bool recurrenceFromText(QStringView text, RecurrenceInfo& info, QString* why = nullptr);

QString eventToLine(const Event& e);
// Null when the line is not a valid event; `why` says what is wrong.
std::optional<Event> eventFromLine(QStringView line, const QTimeZone& zone, QString* why = nullptr);

// Empty when a stored event read back makes sense (times in order, a changed occurrence with
// its series, a recurrence that makes occurrences), else what is wrong with it.
QString storedEventProblem(const Event& e);

QByteArray writeEventText(const std::vector<Event>& events);
// The events of a text; `problems` receives one line per skipped line ("line 4: ...").
std::vector<Event> readEventText(const QByteArray& text, const QTimeZone& zone, QStringList* problems = nullptr);

// Where a storage keeps its events.
class Backend {
public:
    virtual ~Backend() = default;
    // Replaces the storage's events with the stored ones; skipped rows are logged.
    virtual void load(Storage& storage) = 0;
    virtual void save(const Storage& storage) = 0;
};

// Events in a text file, written whole through a temporary file and a rename.
class FileBackend final : public Backend {
public:
    explicit FileBackend(QString path) : m_path(std::move(path)) { }
    void load(Storage& storage) override;
    void save(const Storage& storage) override;
    const QStringList& problems() const { return m_problems; }

private:
    QString m_path;
    QStringList m_problems;
};

} // namespace vmo::scheduler
