#include "packages/ado/odbc.h"

#include <QDateTime>
#include <QRegularExpression>

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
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
    static Environment env;
    return env.handle();
}

QString odbcText(const SQLCHAR* s, qsizetype n = -1) { return QString::fromUtf8(reinterpret_cast<const char*>(s), n); }

[[noreturn]] void throwDiag(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT len = 0;
    if (handle && SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &len)))
        throw OdbcError(odbcText(state), odbcText(message, std::min<qsizetype>(len, qsizetype(sizeof message) - 1)));
    throw OdbcError(QStringLiteral("HY000"), fallback);
}

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throwDiag(type, handle, QString::fromLatin1(what));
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
        if (!SQL_SUCCEEDED(rc))
            break;
        out << odbcText(name);
        dir = SQL_FETCH_NEXT;
    }
    return out;
}

} // namespace

QStringList odbcDrivers() { return odbcListing(true); }
QStringList odbcDataSources() { return odbcListing(false); }

QString odbcConnectionString(const QString& text)
{
    static const QRegularExpression fileName(QStringLiteral("FILE NAME="), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = fileName.match(text);
    if (m.hasMatch())
        return QStringLiteral("FILEDSN=") + text.mid(m.capturedEnd());
    return text;
}

QString connectionStringValue(const QString& text, const QString& key)
{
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
    out.replace(secret, QStringLiteral("\\1***"));
    return out;
}

OdbcConnection::OdbcConnection()
{
    SQLHDBC dbc = SQL_NULL_HDBC;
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
    close();
    SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLLEN(timeoutSeconds)), 0);
    const QByteArray cs = odbcConnectionString(connectionString).toUtf8();
    SQLCHAR out[2048];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(cs.constData())),
                                          SQLSMALLINT(cs.size()), out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    check(rc, SQL_HANDLE_DBC, m_dbc, "SQLDriverConnect");
    m_open = true;
}

void OdbcConnection::close()
{
    if (m_open)
        SQLDisconnect(m_dbc);
    m_open = false;
}

QStringList OdbcConnection::tableNames()
{
    OdbcStatement st(*this);
    st.tables();
    QStringList out;
    std::vector<Variant> row;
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
}

void OdbcConnection::endTransaction(bool commit)
{
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    check(rc, SQL_HANDLE_DBC, m_dbc, "SQLEndTran");
}

OdbcStatement::OdbcStatement(OdbcConnection& connection)
{
    if (!connection.isOpen())
        throw OdbcError(QStringLiteral("08003"), QStringLiteral("Connection not open"));
    SQLHSTMT st = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &st), SQL_HANDLE_DBC, connection.handle(), "SQLAllocHandle");
    m_stmt = st;
}

OdbcStatement::~OdbcStatement()
{
    if (m_stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
}

void OdbcStatement::readColumns()
{
    m_columns.clear();
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(m_stmt, &count), SQL_HANDLE_STMT, m_stmt, "SQLNumResultCols");
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        check(SQLDescribeCol(m_stmt, SQLUSMALLINT(i), name, sizeof name, &nameLen, &type, &size, &decimals, &nullable),
              SQL_HANDLE_STMT, m_stmt, "SQLDescribeCol");
        OdbcColumn column { odbcText(name), type, qint64(size), decimals, nullable != SQL_NO_NULLS, {}, {} };
        // Not every driver knows these; without them the column is not written back.
        const auto attribute = [&](SQLUSMALLINT field) {
            SQLCHAR text[256] = {};
            SQLSMALLINT len = 0;
            if (!SQL_SUCCEEDED(SQLColAttribute(m_stmt, SQLUSMALLINT(i), field, text, sizeof text, &len, nullptr)))
                return QString();
            return odbcText(text, std::clamp<qsizetype>(len, 0, qsizetype(sizeof text) - 1));
        };
        column.baseTable = attribute(SQL_DESC_BASE_TABLE_NAME);
        column.baseColumn = attribute(SQL_DESC_BASE_COLUMN_NAME);
        m_columns.push_back(std::move(column));
    }
}

bool OdbcStatement::execute(const QString& sql, std::vector<OdbcParam>& params)
{
    const QByteArray text = sql.toUtf8();
    check(SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData())), SQLINTEGER(text.size())),
          SQL_HANDLE_STMT, m_stmt, "SQLPrepare");
    // Every parameter goes as text, a whole number or a double in a buffer of its own; the
    // driver converts. Output parameters get room for their answer.
    struct Bound {
        std::string bytes;
        SQLBIGINT whole = 0;
        double real = 0;
        SQLLEN indicator = 0;
        int kind = 0; // 0 text, 1 integer, 2 double
    };
    std::vector<Bound> bound(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        OdbcParam& p = params[i];
        Bound& b = bound[i];
        SQLSMALLINT io = SQL_PARAM_INPUT;
        if (p.direction == ParamDirection::Output || p.direction == ParamDirection::ReturnValue)
            io = SQL_PARAM_OUTPUT;
        else if (p.direction == ParamDirection::InputOutput)
            io = SQL_PARAM_INPUT_OUTPUT;
        const Variant& v = p.value;
        const bool isNull = v.isEmpty() || v.isNull();
        SQLRETURN rc;
        if (!isNull && (v.kind() == Variant::Kind::Integer || v.kind() == Variant::Kind::Int64 || v.kind() == Variant::Kind::Boolean)) {
            b.kind = 1;
            b.whole = v.toInt64();
            b.indicator = 0;
            rc = SQLBindParameter(m_stmt, SQLUSMALLINT(i + 1), io, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.whole, 0, &b.indicator);
        } else if (!isNull && (v.kind() == Variant::Kind::Double || v.kind() == Variant::Kind::Currency)) {
            b.kind = 2;
            b.real = v.toDouble();
            rc = SQLBindParameter(m_stmt, SQLUSMALLINT(i + 1), io, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.real, 0, &b.indicator);
        } else {
            if (!isNull)
                b.bytes = v.kind() == Variant::Kind::Date ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()
                                                    : v.toString().toStdString();
            const size_t room = std::max<size_t>(b.bytes.size() + 1, io == SQL_PARAM_INPUT ? 1 : 4000);
            b.bytes.resize(room, '\0');
            b.indicator = isNull ? SQL_NULL_DATA : SQL_NTS;
            rc = SQLBindParameter(m_stmt, SQLUSMALLINT(i + 1), io, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(room), 0, b.bytes.data(),
                                  SQLLEN(room), &b.indicator);
        }
        check(rc, SQL_HANDLE_STMT, m_stmt, "SQLBindParameter");
    }
    const SQLRETURN rc = SQLExecute(m_stmt);
    check(rc, SQL_HANDLE_STMT, m_stmt, "SQLExecute");
    readColumns();
    m_rowsAffected = -1;
    SQLLEN count = -1;
    if (SQL_SUCCEEDED(SQLRowCount(m_stmt, &count)))
        m_rowsAffected = qint64(count);
    bool outputs = false;
    for (const OdbcParam& p : params)
        outputs = outputs || p.direction != ParamDirection::Input;
    if (m_columns.empty() && outputs)
        SQLMoreResults(m_stmt); // output parameters arrive once the results are done
    for (size_t i = 0; i < params.size(); ++i) {
        OdbcParam& p = params[i];
        if (p.direction == ParamDirection::Input)
            continue;
        const Bound& b = bound[i];
        if (b.indicator == SQL_NULL_DATA)
            p.value = Variant::null();
        else if (b.kind == 1)
            p.value = Variant(int64_t(b.whole));
        else if (b.kind == 2)
            p.value = Variant(b.real);
        else
            p.value = Variant(QString::fromUtf8(b.bytes.c_str()));
    }
    return !m_columns.empty();
}

bool OdbcStatement::fetch(std::vector<Variant>& row)
{
    const SQLRETURN rc = SQLFetch(m_stmt);
    if (rc == SQL_NO_DATA)
        return false;
    check(rc, SQL_HANDLE_STMT, m_stmt, "SQLFetch");
    row.resize(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const SQLUSMALLINT col = SQLUSMALLINT(c + 1);
        SQLLEN ind = 0;
        switch (m_columns[c].sqlType) {
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_BIT: {
            SQLBIGINT v = 0;
            check(SQLGetData(m_stmt, col, SQL_C_SBIGINT, &v, 0, &ind), SQL_HANDLE_STMT, m_stmt, "SQLGetData");
            if (ind == SQL_NULL_DATA)
                row[c] = Variant::null();
            else if (v >= INT32_MIN && v <= INT32_MAX && m_columns[c].sqlType != SQL_BIGINT)
                row[c] = Variant(int(v));
            else
                row[c] = Variant(int64_t(v));
            break;
        }
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_NUMERIC:
        case SQL_DECIMAL: {
            double v = 0;
            check(SQLGetData(m_stmt, col, SQL_C_DOUBLE, &v, 0, &ind), SQL_HANDLE_STMT, m_stmt, "SQLGetData");
            row[c] = ind == SQL_NULL_DATA ? Variant::null() : Variant(v);
            break;
        }
        default: {
            // Text in pieces: a long value comes in several calls.
            std::string value;
            char buf[4096];
            for (;;) {
                const SQLRETURN r = SQLGetData(m_stmt, col, SQL_C_CHAR, buf, sizeof buf, &ind);
                if (r == SQL_NO_DATA)
                    break;
                check(r, SQL_HANDLE_STMT, m_stmt, "SQLGetData");
                if (ind == SQL_NULL_DATA)
                    break;
                const size_t got = (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf)) ? sizeof buf - 1 : size_t(ind);
                value.append(buf, got);
                if (r == SQL_SUCCESS)
                    break;
            }
            row[c] = ind == SQL_NULL_DATA ? Variant::null() : Variant(QString::fromUtf8(value.data(), qsizetype(value.size())));
            break;
        }
        }
    }
    return true;
}


void OdbcStatement::tables()
{
    check(SQLTables(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>("TABLE")), SQL_NTS),
          SQL_HANDLE_STMT, m_stmt, "SQLTables");
    readColumns();
}

void OdbcStatement::primaryKeys(const QString& table)
{
    const QByteArray name = table.toUtf8();
    check(SQLPrimaryKeys(m_stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.constData())), SQLSMALLINT(name.size())),
          SQL_HANDLE_STMT, m_stmt, "SQLPrimaryKeys");
    readColumns();
}

void OdbcStatement::procedures()
{
    check(SQLProcedures(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0), SQL_HANDLE_STMT, m_stmt, "SQLProcedures");
    readColumns();
}

} // namespace vmo::ado
