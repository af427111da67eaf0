#pragma once
// A thin layer over the unixODBC driver manager: the environment (drivers and data sources
// the system has), connections by connection string, and statements whose parameters are
// always bound, never spliced into the text. Numbers, dates, times and booleans travel as
// ODBC types both ways. Every failure raises OdbcError with the driver's SQLSTATE and message.

#include "platform/base/variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vmo::ado {

struct OdbcError : std::runtime_error {
    OdbcError(const QString& state, const QString& message)
        : std::runtime_error(QStringLiteral("[%1] %2").arg(state, message).toStdString()), sqlState(state), text(message)
    {
    }
    QString sqlState;
    QString text;
    QString display() const { return QStringLiteral("[%1] %2").arg(sqlState, text); }
};

// What the system's ODBC configuration offers (odbcinst.ini, odbc.ini; ODBCSYSINI and
// ODBCINI move them).
QStringList odbcDrivers();
QStringList odbcDataSources();

enum class ParamDirection { Input, Output, InputOutput, ReturnValue };

struct OdbcParam {
    QString name;
    Variant value;
    ParamDirection direction = ParamDirection::Input;
    // The ODBC type of the column the value goes to, when known (0: decided by the value):
    // a date bound to a DATE column loses its time, to a TIMESTAMP column keeps it.
    int sqlType = 0;
};

struct OdbcColumn {
    QString name;
    int sqlType = 0;
    qint64 size = 0;
    int decimals = 0;
    bool nullable = true;
    // Where the value comes from, when the driver says (empty for expressions).
    QString baseTable;
    QString baseColumn;
};

class OdbcConnection;

// One executed statement: its columns, then its rows one at a time.
class OdbcStatement {
public:
    explicit OdbcStatement(OdbcConnection& connection);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    // Runs the text with '?' markers bound to params in order; output parameters get their
    // values back. Returns whether a result set came.
    bool execute(const QString& sql, std::vector<OdbcParam>& params);
    const std::vector<OdbcColumn>& columns() const { return m_columns; }
    // The next row's values (Null for SQL NULL); false at the end. Integers, floats, dates
    // (DATE, TIME and TIMESTAMP as Date values), booleans (BIT) and text.
    bool fetch(std::vector<Variant>& row);
    qint64 rowsAffected() const { return m_rowsAffected; }

    // Catalogue result sets: tables (no system tables), procedures, a table's primary key.
    void tables();
    void procedures();
    void primaryKeys(const QString& table);

private:
    struct Reader;
    void readColumns();
    void bindColumns();
    Variant getData(size_t column);
    Variant boundValue(size_t column);
    OdbcConnection& m_connection;
    void* m_stmt = nullptr;
    std::vector<OdbcColumn> m_columns;
    // How each column is read, and one row's buffer for the columns bound to it.
    std::vector<Reader> m_readers;
    std::vector<unsigned char> m_rowBuffer;
    qint64 m_rowsAffected = -1;
};

class OdbcConnection {
public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // "DSN=x;UID=..." or "DRIVER={...};DATABASE=..." or "FILE NAME=/path.dsn" (a file data
    // source). Raises OdbcError.
    void open(const QString& connectionString, int timeoutSeconds = 15);
    void close();
    bool isOpen() const { return m_open; }
    QStringList tableNames();
    QStringList procedureNames();
    // The table's primary key columns in key order; empty when it has none.
    QStringList primaryKeyColumns(const QString& table);
    // Statements run in one transaction until it ends (autocommit off meanwhile). Closing
    // the connection rolls back a transaction still open.
    void beginTransaction();
    void endTransaction(bool commit);
    bool inTransaction() const { return m_inTransaction; }
    void* handle() const { return m_dbc; }
    // SQL_GETDATA_EXTENSIONS of the driver: which columns may be read with SQLGetData when
    // others are bound.
    unsigned getDataExtensions();

private:
    void* m_dbc = nullptr;
    bool m_open = false;
    bool m_inTransaction = false;
    int m_getDataExtensions = -1;
};

// The connection string ODBC is given for the text a user or a form holds: "FILE NAME=path"
// becomes "FILEDSN=path", anything else passes as it is.
QString odbcConnectionString(const QString& text);
// The value of a key of a connection string ("DRIVER={SQLite3};..." → "SQLite3" for
// DRIVER), braces removed; empty when the key is missing.
QString connectionStringValue(const QString& text, const QString& key);
// The text with the values of PWD= and PASSWORD= replaced by "***", for messages and logs.
QString maskConnectionSecrets(const QString& text);

} // namespace vmo::ado
