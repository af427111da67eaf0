#include "platform/db/client/db_error.h"

namespace vmo::db {

DbError::DbError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) { }

DbError::DbError(const QString& message, int sqlCode, intptr_t gdsCode, QString sqlState)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_sqlState(std::move(sqlState))
    , m_gdsCode(gdsCode)
    , m_sqlCode(sqlCode)
{
}

QString DbError::fullText() const
{
    if (!fromServer())
        return m_message;
    return QStringLiteral("%1\nSQLCODE: %2").arg(m_message).arg(m_sqlCode);
}

} // namespace vmo::db
