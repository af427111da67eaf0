#pragma once
// The update database: one attachment to the supplier's Firebird server, reached only
// after a bounded probe of its port (so an unreachable server costs seconds, not the
// client library's long wait). Statements always take their values as parameters.

#include "framework/update/update_settings.h"
#include "platform/db/client/column.h"

#include <QStringList>

#include <utility>

#include <memory>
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

    // Connects when not connected; false with `error` set (never the password).
    bool connect(const UpdateSettings& settings, int probeTimeoutMs, QString& error);
    bool connected() const;
    void close();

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
    std::shared_ptr<db::client::Attachment> m_attachment;
    std::vector<std::pair<QString, std::unique_ptr<db::client::Statement>>> m_statements;
};

// A TCP connect to host:port that gives up after timeoutMs.
bool probePort(const QString& host, int port, int timeoutMs, QString& error);

} // namespace vmo::kx
