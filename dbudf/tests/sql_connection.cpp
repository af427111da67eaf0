/*
 * Runs SQL statements through Firebird's XSQLDA interface and converts between Value objects and
 * the raw buffers the engine reads and fills. query does the work: it starts a transaction,
 * prepares the statement, binds the parameters, executes, copies every row out and commits; scalar
 * and execute are thin layers over it. Engine errors pass through check, which throws SqlError. On
 * a throw, local guards drop the statement and roll the transaction back, so the connection can
 * take the next statement.
 */
#include "dbudf/tests/sql_connection.h"

#include <cstring>
#include <memory>

namespace vmo::dbudf::test {

namespace {

// An error is a vector that starts with 1 (isc_arg_gds) followed by a non-zero code; anything
// else, such as a warning, passes. fb_interpret moves p forward one message per call and returns 0
// at the end, so the text gathers the whole chain while the exception's code keeps just the first.
void check(const ISC_STATUS* status, const std::string& doing)
{
    if (!(status[0] == 1 && status[1]))
        return;
    std::string message = doing + ":";
    const ISC_STATUS* p = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &p) > 0)
        message += std::string("\n  ") + buffer;
    throw SqlError(message, status[1]);
}

// Copies the bytes instead of casting the pointer, so the char buffer need not be aligned for T.
template <class T>
T load(const char* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// XSQLDA ends in an array declared with one element, so room for n variables has to be allocated
// by hand with XSQLDA_LENGTH. sqln states that capacity; the engine reports the number it needs in
// sqld. The block starts zeroed.
struct Sqlda {
    explicit Sqlda(int n)
        : memory(new char[XSQLDA_LENGTH(n)]())
    {
        get()->version = SQLDA_VERSION1;
        get()->sqln = static_cast<ISC_SHORT>(n);
    }
    XSQLDA* get() { return reinterpret_cast<XSQLDA*>(memory.get()); }
    std::unique_ptr<char[]> memory;
};

// A transaction that rolls back unless committed.
struct Transaction {
    Transaction(isc_db_handle* db)
    {
        ISC_STATUS_ARRAY status;
        isc_start_transaction(status, &handle, 1, db, 0, nullptr);
        check(status, "starting a transaction");
    }
    // A successful commit or rollback sets the handle to 0, so nothing happens here after commit.
    // A failed commit leaves the handle set, and the transaction is rolled back.
    ~Transaction()
    {
        if (handle) {
            ISC_STATUS_ARRAY status;
            isc_rollback_transaction(status, &handle);
        }
    }
    void commit()
    {
        ISC_STATUS_ARRAY status;
        isc_commit_transaction(status, &handle);
        check(status, "committing");
    }
    isc_tr_handle handle = 0;
};

// Buffers for the parameters or the columns of a statement.
struct Buffers {
    // Each value and indicator has its own heap block, so the pointers stored in the XSQLVARs stay
    // valid while these vectors grow. The object has to outlive the execute and fetch calls that
    // use those pointers.
    std::vector<std::unique_ptr<char[]>> data;
    std::vector<std::unique_ptr<short>> indicators;

    void bind(XSQLVAR& var, std::size_t size)
    {
        data.emplace_back(new char[size]());
        indicators.emplace_back(new short(0));
        var.sqldata = data.back().get();
        var.sqlind = indicators.back().get();
    }
};

ISC_QUAD createBlob(isc_db_handle* db, isc_tr_handle* tr, const Value& v)
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    ISC_QUAD id {};
    isc_create_blob2(status, db, tr, &blob, &id, 0, nullptr);
    check(status, "creating a BLOB");
    // A segment's length is an unsigned short, so long content is cut up: 70,000 bytes at the
    // default size go out as 32,000, 32,000 and 6,000. A value can set its own segment size, 0
    // meaning the default. Empty content writes no segment but still yields a BLOB id.
    const std::size_t segment = v.segment ? v.segment : 32000;
    for (std::size_t at = 0; at < v.bytes.size(); at += segment) {
        const auto n = static_cast<unsigned short>(std::min(segment, v.bytes.size() - at));
        isc_put_segment(status, &blob, n, v.bytes.data() + at);
        check(status, "writing a BLOB");
    }
    isc_close_blob(status, &blob);
    check(status, "closing a BLOB");
    return id;
}

std::string readBlob(isc_db_handle* db, isc_tr_handle* tr, ISC_QUAD id)
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    isc_open_blob2(status, db, tr, &blob, &id, 0, nullptr);
    check(status, "opening a BLOB");
    std::string text;
    char buffer[8192];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS r = isc_get_segment(status, &blob, &got, sizeof buffer, buffer);
        // isc_segment means the buffer took only part of a segment and the next call continues it:
        // a segment of 10,000 bytes arrives as 8,192 and 1,808. Segment boundaries are not kept in
        // the result.
        if (r != 0 && r != isc_segment)
            break;
        text.append(buffer, got);
    }
    isc_close_blob(status, &blob);
    return text;
}

} // namespace

SqlConnection::SqlConnection(const std::string& database, const std::string& charset)
    : utf8_(charset == "UTF8")
{
    // The parameter block is a version byte, then a tag, a one-byte length and the value; for UTF8
    // the length byte is 4. The 0 passed to the attach call tells it that the path ends at its
    // null character.
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    dpb += static_cast<char>(isc_dpb_lc_ctype);
    dpb += static_cast<char>(charset.size());
    dpb += charset;
    ISC_STATUS_ARRAY status;
    isc_attach_database(status, 0, database.c_str(), &db_, static_cast<short>(dpb.size()), dpb.data());
    check(status, "attaching " + database);
}

SqlConnection::~SqlConnection()
{
    ISC_STATUS_ARRAY status;
    if (db_)
        isc_detach_database(status, &db_);
}

std::vector<Row> SqlConnection::query(const std::string& sql, const std::vector<Value>& params)
{
    ISC_STATUS_ARRAY status;
    // Declared before the statement guard below, so when an exception unwinds, the statement is
    // dropped first and the transaction rolled back after it.
    Transaction tr(&db_);
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(status, &db_, &stmt);
    check(status, "allocating a statement");
    struct Free {
        isc_stmt_handle* h;
        ~Free()
        {
            ISC_STATUS_ARRAY s;
            isc_dsql_free_statement(s, h, DSQL_drop);
        }
    } freeStatement {&stmt};

    // Starts with room for one column. A SELECT of seven columns comes back with sqld 7 against
    // sqln 1, so a larger area is allocated and the statement described again. A statement without
    // a result set leaves sqld at 0.
    Sqlda out(1);
    isc_dsql_prepare(status, &tr.handle, &stmt, 0, sql.c_str(), 3, out.get());
    check(status, "preparing " + sql);
    if (out.get()->sqld > out.get()->sqln) {
        out = Sqlda(out.get()->sqld);
        isc_dsql_describe(status, &stmt, 1, out.get());
        check(status, "describing " + sql);
    }

    Sqlda in(std::max<int>(1, static_cast<int>(params.size())));
    isc_dsql_describe_bind(status, &stmt, 1, in.get());
    check(status, "describing the parameters of " + sql);
    // Compared before binding, since the loop below walks the given values and relies on each
    // having its described parameter.
    if (in.get()->sqld != static_cast<int>(params.size()))
        throw SqlError(sql + ": " + std::to_string(in.get()->sqld) + " parameters, " + std::to_string(params.size()) +
                " values", 0);

    Buffers inBuffers;
    for (std::size_t i = 0; i < params.size(); ++i) {
        XSQLVAR& var = in.get()->sqlvar[i];
        const Value& v = params[i];
        // Values are sent unscaled. If the described scale of a NUMERIC(9,2) parameter, -2, stayed
        // in place, an integer 5 would be read as 0.05.
        var.sqlscale = 0;
        switch (v.kind) {
        case Kind::Null:
            // Keeps the described type and sets its low bit, which marks the variable as nullable;
            // without it the indicator is not looked at. The continue then skips the line after
            // the switch that would reset the indicator to 0.
            var.sqltype = static_cast<ISC_SHORT>((var.sqltype & ~1) | 1);
            inBuffers.bind(var, std::max<int>(var.sqllen, 8) + 2);
            *var.sqlind = -1;
            continue;
        case Kind::Integer:
            // In this and the following cases the described type is replaced by the value's own,
            // and the engine converts it to what the statement expects.
            var.sqltype = SQL_INT64 | 1;
            var.sqllen = 8;
            inBuffers.bind(var, 8);
            std::memcpy(var.sqldata, &v.integer, 8);
            break;
        case Kind::Real:
            var.sqltype = SQL_DOUBLE | 1;
            var.sqllen = 8;
            inBuffers.bind(var, 8);
            std::memcpy(var.sqldata, &v.real, 8);
            break;
        case Kind::Text: {
            // The length is taken after conversion, in bytes: a Cyrillic letter is one byte in
            // code page 1251 and two in UTF-8. SQL_TEXT with that exact length needs no padding or
            // terminator.
            const std::string text = utf8_ ? cp1251ToUtf8(v.bytes) : v.bytes;
            var.sqltype = SQL_TEXT | 1;
            var.sqllen = static_cast<ISC_SHORT>(text.size());
            inBuffers.bind(var, text.size() + 1);
            std::memcpy(var.sqldata, text.data(), text.size());
            break;
        }
        case Kind::Timestamp:
            var.sqltype = SQL_TIMESTAMP | 1;
            var.sqllen = sizeof(ISC_TIMESTAMP);
            inBuffers.bind(var, sizeof(ISC_TIMESTAMP));
            std::memcpy(var.sqldata, &v.timestamp, sizeof(ISC_TIMESTAMP));
            break;
        case Kind::Date:
            var.sqltype = SQL_TYPE_DATE | 1;
            var.sqllen = sizeof(ISC_DATE);
            inBuffers.bind(var, sizeof(ISC_DATE));
            std::memcpy(var.sqldata, &v.date, sizeof(ISC_DATE));
            break;
        case Kind::Blob: {
            // The BLOB is written in the statement's own transaction, and only its id is bound.
            const ISC_QUAD id = createBlob(&db_, &tr.handle, v);
            var.sqltype = SQL_BLOB | 1;
            var.sqllen = sizeof(ISC_QUAD);
            inBuffers.bind(var, sizeof(ISC_QUAD));
            std::memcpy(var.sqldata, &id, sizeof id);
            break;
        }
        }
        *var.sqlind = 0;
    }

    Buffers outBuffers;
    XSQLDA* o = out.get();
    for (int i = 0; i < o->sqld; ++i) {
        XSQLVAR& var = o->sqlvar[i];
        // sqllen of a VARCHAR leaves out its two-byte length prefix, so a column of 10 bytes needs
        // 12. The other types just get two spare bytes.
        outBuffers.bind(var, static_cast<std::size_t>(var.sqllen) + 2);
    }

    isc_dsql_execute(status, &tr.handle, &stmt, 3, params.empty() ? nullptr : in.get());
    check(status, "executing " + sql);

    std::vector<Row> rows;
    // INSERT or DDL has no columns and opens no cursor, so there is nothing to fetch.
    if (o->sqld > 0) {
        for (;;) {
            const ISC_STATUS fetched = isc_dsql_fetch(status, &stmt, 3, o);
            // 100 is the fetch call's answer for no more rows, not an error code.
            if (fetched == 100)
                break;
            check(status, "fetching from " + sql);
            Row row;
            for (int i = 0; i < o->sqld; ++i) {
                const XSQLVAR& var = o->sqlvar[i];
                // The indicator means something only when the type's low bit is set. For a NULL
                // the buffer holds no value for this row, so it is not read.
                if ((var.sqltype & 1) && *var.sqlind < 0) {
                    row.push_back(Null());
                    continue;
                }
                const char* d = var.sqldata;
                // NUMERIC and DECIMAL arrive as whole numbers with a negative scale: raw 1250 with
                // scale -2 is divided by 10 twice and becomes the Real 12.5. Scale 0 stays an Int,
                // so the column's type decides the kind of Value, not the number in it.
                auto integer = [&](std::int64_t raw) {
                    if (var.sqlscale == 0)
                        return Int(raw);
                    double r = static_cast<double>(raw);
                    for (int s = var.sqlscale; s < 0; ++s)
                        r /= 10;
                    return Real(r);
                };
                switch (var.sqltype & ~1) {
                case SQL_SHORT:
                    row.push_back(integer(load<short>(d)));
                    break;
                case SQL_LONG:
                    row.push_back(integer(load<ISC_LONG>(d)));
                    break;
                case SQL_INT64:
                    row.push_back(integer(load<ISC_INT64>(d)));
                    break;
                case SQL_DOUBLE:
                    row.push_back(Real(load<double>(d)));
                    break;
                case SQL_FLOAT:
                    row.push_back(Real(load<float>(d)));
                    break;
                case SQL_TEXT:
                case SQL_VARYING: {
                    // A VARCHAR carries its actual length in the first two bytes and its text
                    // after them. A CHAR fills all of sqllen, so its trailing blanks stay in the
                    // result.
                    const bool varying = (var.sqltype & ~1) == SQL_VARYING;
                    const std::string text = varying ? std::string(d + 2, load<unsigned short>(d))
                                                     : std::string(d, static_cast<std::size_t>(var.sqllen));
                    row.push_back(Bytes(utf8_ ? utf8ToCp1251(text) : text));
                    break;
                }
                case SQL_TIMESTAMP: {
                    Value v;
                    v.kind = Kind::Timestamp;
                    v.timestamp = load<ISC_TIMESTAMP>(d);
                    row.push_back(v);
                    break;
                }
                case SQL_TYPE_DATE: {
                    Value v;
                    v.kind = Kind::Date;
                    v.date = load<ISC_DATE>(d);
                    row.push_back(v);
                    break;
                }
                case SQL_BLOB:
                    // The row holds only an id; the content is read now, while the transaction
                    // that fetched it is still open.
                    row.push_back(Blob(readBlob(&db_, &tr.handle, load<ISC_QUAD>(d))));
                    break;
                default:
                    throw SqlError(sql + ": column type " + std::to_string(var.sqltype) + " not handled", 0);
                }
            }
            rows.push_back(std::move(row));
        }
    }
    // Reached only after the rows have been copied into Values, so nothing returned depends on the
    // buffers or the transaction. SELECTs commit as well, and DDL takes effect here, ready for the
    // next call.
    tr.commit();
    return rows;
}

Value SqlConnection::scalar(const std::string& sql, const std::vector<Value>& params)
{
    const auto rows = query(sql, params);
    // No row, several rows and several columns are all refused, with code 0 since the engine
    // reported no error. A single NULL counts as a value and is returned.
    if (rows.size() != 1 || rows[0].size() != 1)
        throw SqlError(sql + ": not one value", 0);
    return rows[0][0];
}

void SqlConnection::execute(const std::string& sql, const std::vector<Value>& params)
{
    // Goes through the same path as a query, commit included, and drops whatever rows come back.
    query(sql, params);
}

} // namespace vmo::dbudf::test
