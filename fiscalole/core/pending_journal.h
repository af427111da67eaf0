#pragma once
// Operations sent to the fiscal service whose outcome is not known yet: a sale or return
// receipt, a cash movement, the closing of a shift. Each is written to a small file before
// its request goes out and removed when the service confirms or refuses it, so that a retry
// finds the first operation instead of fiscalising a second — also in a new process, after
// the automation server was released and started again, or after a crash.
//
// Entries belong to an account (service address and cashier), so a journal shared by
// several cash registers of one user never mixes their operations.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace vmo::fiscal {

class PendingJournal {
public:
    enum class Kind { Receipt, CashMovement, ClosingShift };

    struct Entry {
        QString id; // the receipt, movement or shift id
        QByteArray key; // what identifies the operation: a digest of the receipt, the value
    };

    // path: the journal file; empty keeps the journal in memory only. warn receives the
    // reasons of files that cannot be read or written (never their contents).
    explicit PendingJournal(QString path = {}, std::function<void(const QString&)> warn = {});

    std::optional<Entry> find(Kind kind, const QString& account) const;
    // Records the operation before it is sent; false when the file could not be written,
    // and the journal stays as it was: an operation whose record is not on disk must not
    // be sent (a retry after a restart would not find it).
    bool put(Kind kind, const QString& account, const Entry& entry);
    // Why the last write failed; empty after a successful one.
    const QString& lastError() const { return m_lastError; }
    // Forgets the operation of that id (confirmed or refused).
    void clear(Kind kind, const QString& account, const QString& id);

    const QString& path() const { return m_path; }

private:
    void load();
    bool save();
    static QString slot(Kind kind, const QString& account);

    QString m_path;
    std::function<void(const QString&)> m_warn;
    QJsonObject m_entries;
    QString m_lastError;
};

} // namespace vmo::fiscal
