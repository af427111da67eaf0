#pragma once
// Text logs beside an executable: one line per entry, "yyyy-MM-dd TAB HH:mm:ss TAB text CR"
// and the line end CR LF, in UTF-8. Writing never throws; a failed write returns false.
// A program may ask for a copy of every line in the systemd journal.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <mutex>

namespace vmo {

class Clock;

class TextLog {
public:
    explicit TextLog(QString fileName, Clock* clock = nullptr);

    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& fileName);
    // Copies each line to the journal (without the CRs) under the given identifier.
    void setJournal(bool on, const QString& identifier = QString());
    bool journal() const { return m_journal; }

    bool write(const QString& text) noexcept;

    // The bytes of one line.
    static QByteArray formatLine(const QDateTime& when, const QString& text);

private:
    QString m_fileName;
    Clock* m_clock;
    bool m_journal = false;
    QByteArray m_identifier;
    std::mutex m_mutex;
};

// Sends one message to the journal at informational priority; false when there is no journal.
bool journalPrint(const QString& text, const QString& identifier = QString()) noexcept;

} // namespace vmo
