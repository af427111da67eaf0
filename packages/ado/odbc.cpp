/*
 * Wraps the driver manager behind one shared environment handle, from which the driver and data
 * source listings and every connection handle are taken. A connection allocates its handle when
 * constructed, and open() and close() can then be called on it repeatedly; the transaction flag
 * and the cached driver capability belong to the current session. The catalogue methods run a
 * short-lived OdbcStatement on the connection, so it must be open, and pick columns from the rows
 * by position. Failed calls passed to check() end in throwDiag(), which turns the driver's
 * diagnostics into an exception.
 */
#include "packages/ado/odbc.h"
#include "packages/ado/odbc_diag.h"

#include <QDateTime>
#include <QRegularExpression>

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <mutex>

#include <dlfcn.h>

namespace vmo::ado {

namespace {

// The driver manager and its installer library (which drivers load to read odbc.ini) cache
// what they read of odbcinst.ini and odbc.ini until the process ends and never free it. A
// driver unloads the installer library again at each disconnect, and the package may be
// unloaded: the cache would then be memory nobody holds, lost again at every connection.
// Both stay loaded until the process ends, and the cache is reused.
void keepLoadedUntilExit(void* symbol)
{
    Dl_info info {};
    // dladdr finds the library file that holds the symbol. RTLD_NOLOAD takes the copy already in
    // memory rather than loading one, and RTLD_NODELETE marks that copy so that a later dlclose
    // does not unload it.
    if (dladdr(symbol, &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The package's one environment handle, given back when the package is unloaded.
class Environment {
public:
    Environment()
    {
        keepLoadedUntilExit(reinterpret_cast<void*>(&SQLAllocHandle));
        keepLoadedUntilExit(reinterpret_cast<void*>(&SQLGetPrivateProfileString));
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
            throw OdbcError(QStringLiteral("HY001"), QStringLiteral("The ODBC driver manager could not start"));
        // The version must be set before any connection handle is allocated from the environment;
        // the driver manager refuses the allocation otherwise.
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, m_env); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    SQLHENV handle() const { return m_env; }

private:
    SQLHENV m_env = SQL_NULL_HENV;
};

SQLHENV odbcEnvironment()
{
    // Created on first use, by one thread even if several arrive together. If the constructor
    // throws, the next call tries again.
    static Environment env;
    return env.handle();
}

QStringList odbcListing(bool drivers)
{
    QStringList out;
    SQLHENV env = odbcEnvironment();
    SQLCHAR name[512];
    SQLCHAR attrs[1024];
    SQLSMALLINT nameLen = 0, attrLen = 0;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc = drivers ? SQLDrivers(env, dir, name, sizeof name, &nameLen, attrs, sizeof attrs, &attrLen)
                                     : SQLDataSources(env, dir, name, sizeof name, &nameLen, attrs, sizeof attrs, &attrLen);
        // The end of the list and an error both stop the loop, so a failure yields the names
        // gathered so far, possibly none.
        if (!SQL_SUCCEEDED(rc))
            break;
        out << odbcText(name);
        dir = SQL_FETCH_NEXT;
    }
    return out;
}

} // namespace

void throwDiag(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT len = 0;
    // Only the first diagnostic record is used. The driver reports the full message length even
    // when it had to cut the text: for 1500 bytes, min() gives 1023, what the buffer holds before
    // its terminator.
    if (handle && SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &len)))
        throw OdbcError(odbcText(state), odbcText(message, std::min<qsizetype>(len, qsizetype(sizeof message) - 1)));
    throw OdbcError(QStringLiteral("HY000"), fallback);
}

QStringList odbcDrivers() { return odbcListing(true); }
QStringList odbcDataSources() { return odbcListing(false); }

QString odbcConnectionString(const QString& text)
{
    static const QRegularExpression fileName(QStringLiteral("FILE NAME="), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = fileName.match(text);
    // Text ahead of the marker is dropped and text after it kept: "X=1;File Name=/a.dsn" gives
    // "FILEDSN=/a.dsn".
    if (m.hasMatch())
        return QStringLiteral("FILEDSN=") + text.mid(m.capturedEnd());
    return text;
}

QString connectionStringValue(const QString& text, const QString& key)
{
    // The key counts only at the start or after a semicolon, so "ID" is not found in "UID=x". The
    // braced form is tried first because it may hold semicolons: "DRIVER={a;b};UID=x" gives "a;b"
    // for DRIVER. The first match wins.
    const QRegularExpression pair(QStringLiteral("(?:^|;)\\s*%1\\s*=\\s*(\\{[^}]*\\}|[^;]*)").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::CaseInsensitiveOption);
    QString value = pair.match(text).captured(1).trimmed();
    if (value.startsWith(u'{') && value.endsWith(u'}'))
        value = value.mid(1, value.size() - 2);
    return value;
}

QString maskConnectionSecrets(const QString& text)
{
    static const QRegularExpression secret(QStringLiteral("((?:^|;)\\s*(?:PWD|PASSWORD)\\s*=\\s*)(\\{[^}]*\\}|[^;]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    // The first group puts the key and its spacing back: "UID=a;pwd = {x;y};DSN=b" becomes
    // "UID=a;pwd = ***;DSN=b".
    out.replace(secret, QStringLiteral("\\1***"));
    return out;
}

OdbcConnection::OdbcConnection()
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    // No connection handle exists yet, so the diagnostics are read from the environment.
    check(SQLAllocHandle(SQL_HANDLE_DBC, odbcEnvironment(), &dbc), SQL_HANDLE_ENV, odbcEnvironment(), "SQLAllocHandle");
    m_dbc = dbc;
}

OdbcConnection::~OdbcConnection()
{
    close();
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
}

void OdbcConnection::open(const QString& connectionString, int timeoutSeconds)
{
    // Opening again ends the earlier session first, rolling back its open transaction. The login
    // timeout has to be set before connecting to have an effect.
    close();
    SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLLEN(timeoutSeconds)), 0);
    const QByteArray cs = odbcConnectionString(connectionString).toUtf8();
    SQLCHAR out[2048];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(cs.constData())),
                                          SQLSMALLINT(cs.size()), out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    check(rc, SQL_HANDLE_DBC, m_dbc, "SQLDriverConnect");
    // Reached only when connecting succeeded; after a failure close() has nothing to do and open()
    // can be tried again. The cached capability is forgotten because the new session may use
    // another driver.
    m_open = true;
    m_getDataExtensions = -1;
}

void OdbcConnection::close()
{
    if (!m_open)
        return;
    // A driver refuses to disconnect inside a transaction: what was not committed is undone.
    if (m_inTransaction) {
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        // The handle outlives the session, so autocommit is restored for the next open().
        SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
        m_inTransaction = false;
    }
    SQLDisconnect(m_dbc);
    m_open = false;
}

unsigned OdbcConnection::getDataExtensions()
{
    // -1 means not asked yet. A driver that cannot answer counts as 0, no extensions, and
    // bindColumns() then binds the fewest columns.
    if (m_getDataExtensions < 0) {
        SQLUINTEGER bits = 0;
        if (!SQL_SUCCEEDED(SQLGetInfo(m_dbc, SQL_GETDATA_EXTENSIONS, &bits, sizeof bits, nullptr)))
            bits = 0;
        m_getDataExtensions = int(bits);
    }
    return unsigned(m_getDataExtensions);
}

QStringList OdbcConnection::tableNames()
{
    OdbcStatement st(*this);
    st.tables();
    QStringList out;
    std::vector<Variant> row;
    // In the SQLTables result, index 2 is the table name and 3 its type. The type is checked here
    // too, in case a driver returns more than was asked for.
    while (st.fetch(row))
        if (row.size() > 3 && row[3].toString().compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0)
            out << row[2].toString();
    out.sort(Qt::CaseInsensitive);
    return out;
}

QStringList OdbcConnection::procedureNames()
{
    OdbcStatement st(*this);
    st.procedures();
    QStringList out;
    std::vector<Variant> row;
    while (st.fetch(row))
        if (row.size() > 2)
            out << row[2].toString();
    out.sort(Qt::CaseInsensitive);
    return out;
}

QStringList OdbcConnection::primaryKeyColumns(const QString& table)
{
    OdbcStatement st(*this);
    st.primaryKeys(table);
    std::vector<std::pair<int, QString>> keys;
    std::vector<Variant> row;
    while (st.fetch(row))
        if (row.size() > 4)
            keys.emplace_back(row[4].isEmptyOrNull() ? 0 : row[4].toInt(), row[3].toString());
    // Index 4 is the column's position in the key and 3 its name: rows (B, 2), (A, 1) give A, B.
    // Missing positions count as 0, and the stable sort keeps the driver's order among equals.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& k : keys)
        out << k.second;
    return out;
}

void OdbcConnection::beginTransaction()
{
    check(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER), SQL_HANDLE_DBC,
          m_dbc, "SQLSetConnectAttr");
    // Set only after the driver accepted the switch, so a failure leaves no transaction marked as
    // open.
    m_inTransaction = true;
}

void OdbcConnection::endTransaction(bool commit)
{
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    // Cleared before the result is checked: even when this raises, inTransaction() is false and
    // close() does not roll back.
    m_inTransaction = false;
    check(rc, SQL_HANDLE_DBC, m_dbc, "SQLEndTran");
}

} // namespace vmo::ado
