#pragma once
// Errors of the database layer. A failure the server reports carries Firebird's own
// message, its SQL code and its first GDS code, so a script or a dialog can show what the
// server said and code can tell a constraint violation from a lost connection. Scripts see
// it as an exception of class EFIBInterBaseError (server) or EFIBClientError (ours) whose
// message ends with the SQL code.

#include "platform/rtti/dispatch.h"

#include <QString>

#include <cstdint>

namespace vmo::db {

class DbError : public rtti::Error {
public:
    // A failure of our own (not from the server): sqlCode and gdsCode stay 0.
    explicit DbError(const QString& message);
    DbError(const QString& message, int sqlCode, intptr_t gdsCode, QString sqlState);

    // Firebird's text, lines joined with a line break; for our own errors the message.
    // (message() is this text followed by the SQL code, as scripts see it.)
    const QString& text() const { return m_text; }
    // SQLCODE of the status (-803 for a unique key, -530 for a foreign key, ...); 0 for ours.
    int sqlCode() const { return m_sqlCode; }
    // The first isc_... code of the status vector; 0 for ours.
    intptr_t gdsCode() const { return m_gdsCode; }
    // SQLSTATE ("23000"), empty when the server gave none.
    const QString& sqlState() const { return m_sqlState; }
    bool fromServer() const { return m_gdsCode != 0; }

private:
    QString m_text;
    QString m_sqlState;
    intptr_t m_gdsCode = 0;
    int m_sqlCode = 0;
};

} // namespace vmo::db
