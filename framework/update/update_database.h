#pragma once
// The update database: one attachment to the supplier's Firebird server, reached only
// after a bounded probe of its port (so an unreachable server costs seconds, not the
// client library's long wait). Every wait after the probe is bounded too: the attachment
// by the connect time-out, each statement by the query time-out, after which the
// attachment is dropped. Once a connection failed or the server stopped answering, no
// new attempt is made until the failure is cleared (the end of a check), so one check
// never waits for such a server more than once. Statements always take their values as
// parameters.

#include "framework/update/update_settings.h"
#include "platform/db/client/column.h"

#include <QStringList>

#include <utility>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vmo::db::client {
class Attachment;
class Statement;
class Transaction;
}

namespace vmo::kx {

class UpdateDatabase {
public:
    UpdateDatabase();
    ~UpdateDatabase();

    // Connects when not connected; false with `error` set (never the password). After a
    // failure that was not cleared since: false at once, with `error` empty.
    bool connect(const UpdateSettings& settings, int probeTimeoutMs, QString& error);
    bool connected() const;
    void close();
    // Forgets a failed connection, so that the next connect() tries again.
    void clearFailure() { m_failed = false; }
    bool failed() const { return m_failed; }
    // From any thread: ends a call that waits for the server and every later one until
    // clearFailure().
    void abort();

    struct Row {
        QStringList names; // output column aliases, upper case
        std::vector<db::client::Cell> cells;
        QString text(const QString& name) const;
    };
    // The first row of a select, nullopt when it gives none; raises db::DbError.
    std::optional<Row> selectOne(const QString& sql, const std::vector<db::client::Cell>& params);
    // A statement without rows; raises db::DbError.
    void execute(const QString& sql, const std::vector<db::client::Cell>& params);

    // Whether a failure means the connection is gone (a retry after reconnecting may work).
    static bool isConnectionLost(const std::exception& e);

private:
    // Prepared once per connection: a check asks the same question for every file.
    db::client::Statement& prepared(const QString& sql, db::client::Transaction& tra);
    template <typename F> auto bounded(F&& call);
    std::shared_ptr<db::client::Attachment> m_attachment;
    std::shared_ptr<db::client::Attachment> m_watched; // what abort() may reach, under m_mutex
    std::mutex m_mutex;
    std::atomic<bool> m_failed { false };
    int m_queryTimeoutMs = 0;
    std::vector<std::pair<QString, std::unique_ptr<db::client::Statement>>> m_statements;
};

// A TCP connect to host:port that gives up after timeoutMs, or as soon as *cancel is set.
bool probePort(
    const QString& host, int port, int timeoutMs, QString& error, const std::atomic<bool>* cancel = nullptr);

} // namespace vmo::kx
