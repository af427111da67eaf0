#pragma once
// A transaction on an attachment; an attachment may have several at once (a data set reads
// in one and writes in another).

#include "platform/db/client/attachment.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace vmo::db::client {

struct TransactionParams {
    enum Isolation { ReadCommitted, Snapshot, SnapshotTableStability };
    Isolation isolation = ReadCommitted;
    bool recordVersion = true; // read committed: read the last committed version
    bool readOnly = false;
    bool wait = false;         // wait for locks (with lockTimeout seconds when > 0)
    int lockTimeout = 0;

    // From parameter lines as the class library writes them ("read_committed",
    // "rec_version", "nowait", "read", "write", "concurrency", "consistency", "wait",
    // "lock_timeout=5"), with or without an "isc_tpb_" prefix. Raises DbError on an unknown line.
    static TransactionParams parse(const QStringList& lines);
    QStringList toLines() const;
    bool operator==(const TransactionParams&) const = default;
};

class Transaction : public Handle {
public:
    explicit Transaction(std::shared_ptr<Attachment> attachment);
    ~Transaction() override;

    void start(const TransactionParams& params = {});
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    bool active() const { return m_tra != nullptr; }
    // DDL or DML without parameters. COMMIT or ROLLBACK given as text end the transaction.
    void executeImmediate(const QString& sql);

    void release() override;
    void* native() const { return m_tra; } // Firebird::ITransaction*

private:
    friend class Statement;
    void end(bool commit, bool retaining);
    void* m_tra = nullptr;
    // Statements with a cursor open in this transaction; closed before it ends.
    std::vector<class Statement*> m_cursors;
};

} // namespace vmo::db::client
