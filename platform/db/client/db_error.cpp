/*
 * Gives each kind of database error its script-visible exception class.
 */
#include "platform/db/client/db_error.h"

namespace vmo::db {

DbError::DbError(const QString& message) : rtti::Error(message, QStringLiteral("EFIBClientError")), m_text(message) { }

// The SQLCODE line goes only to the base class's message; m_text keeps the plain text.
DbError::DbError(const QString& message, int sqlCode, intptr_t gdsCode, QString sqlState)
    : rtti::Error(QStringLiteral("%1\nSQLCODE: %2").arg(message).arg(sqlCode), QStringLiteral("EFIBInterBaseError"))
    , m_text(message)
    , m_sqlState(std::move(sqlState))
    , m_gdsCode(gdsCode)
    , m_sqlCode(sqlCode)
{
}

} // namespace vmo::db
