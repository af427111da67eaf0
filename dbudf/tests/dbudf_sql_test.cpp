// dbudf.so loaded by the real (embedded) Firebird engine: databases are created with isql,
// dbudf.sql declares the functions, and SELECTs call every function over the shared case table,
// in a WIN1251 and a UTF8 database, beside the engine's own date functions as oracles.

#include "dbudf/tests/firebird_sandbox.h"
#include "dbudf/tests/sql_connection.h"
#include "dbudf/tests/udf_cases.h"
#include "dbudf/tests/udf_signatures.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace vmo::dbudf::test;

namespace {

// One private engine for this test process, shut down and removed after the last test.
std::unique_ptr<FirebirdSandbox>& sandboxHolder()
{
    static std::unique_ptr<FirebirdSandbox> box;
    return box;
}

FirebirdSandbox& sandbox()
{
    auto& box = sandboxHolder();
    if (!box)
        box = std::make_unique<FirebirdSandbox>(SandboxOptions {DBUDF_MODULE_FOLDER, {}});
    return *box;
}

class SandboxEnvironment : public testing::Environment {
public:
    void TearDown() override { sandboxHolder().reset(); }
};

[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment(new SandboxEnvironment);

std::string callOf(const UdfSignature& s, std::size_t argc)
{
    std::string sql = "SELECT " + std::string(s.sqlName) + "(";
    for (std::size_t i = 0; i < argc; ++i)
        sql += i ? ", ?" : "?";
    return sql + ") FROM RDB$DATABASE";
}

class DbudfSql : public testing::Test {
protected:
    // A fresh database with the functions declared, named after the test.
    std::unique_ptr<SqlConnection> database(const std::string& charset, const std::string& connectionCharset)
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        const std::string path = sandbox().databasePath(std::string(info->name()) + "_" + charset);
        sandbox().createDatabase(path, charset, {DBUDF_SQL});
        return std::make_unique<SqlConnection>(path, connectionCharset);
    }

    void runCaseTable(SqlConnection& db)
    {
        int run = 0;
        for (const auto& c : udfCases()) {
            if (c.directOnly)
                continue;
            const UdfSignature& s = signatureOf(c.function);
            try {
                const Value got = db.scalar(callOf(s, c.args.size()), c.args);
                EXPECT_TRUE(got == c.expected) << describe(c) << ", got " << describe(got);
            } catch (const SqlError& e) {
                ADD_FAILURE() << describe(c) << ": " << e.what();
            }
            ++run;
        }
        EXPECT_GT(run, 200);
    }
};

TEST_F(DbudfSql, DeclaresEveryFunction)
{
    auto db = database("WIN1251", "WIN1251");
    const auto rows = db->query(
        "SELECT TRIM(RDB$ENTRYPOINT) FROM RDB$FUNCTIONS WHERE RDB$MODULE_NAME = 'dbudf' ORDER BY 1");
    ASSERT_EQ(rows.size(), udfSignatures().size());
    for (const auto& s : udfSignatures()) {
        bool found = false;
        for (const auto& r : rows)
            found = found || r[0].bytes == s.name;
        EXPECT_TRUE(found) << s.name;
    }
}

TEST_F(DbudfSql, CaseTableInWin1251Database)
{
    auto db = database("WIN1251", "WIN1251");
    runCaseTable(*db);
}

TEST_F(DbudfSql, CaseTableInUtf8Database)
{
    auto db = database("UTF8", "UTF8");
    runCaseTable(*db);
}

// Dates from a generated range of days checked against the engine's built-ins in one query
// each; every query counts the days where the two disagree.
TEST_F(DbudfSql, DateFunctionsAgreeWithTheEngine)
{
    auto db = database("WIN1251", "WIN1251");
    // Every day from December 2019 to January 2025 (two leap years, six year ends), then every
    // 401st day from the year 10 to 9989 (the checks move up to four years either way), each
    // with a number k from -40 to 40. The engine guards each UDF call with signal handlers, which
    // costs system calls: the table stays small.
    db->execute("CREATE TABLE t (ts TIMESTAMP, k INTEGER)");
    db->execute(
        "INSERT INTO t "
        "WITH RECURSIVE d10 AS (SELECT 0 AS i FROM RDB$DATABASE UNION ALL SELECT i + 1 FROM d10 WHERE i < 9), "
        "n AS (SELECT a.i + 10 * b.i + 100 * c.i + 1000 * e.i AS i FROM d10 a, d10 b, d10 c, d10 e) "
        "SELECT CAST(DATEADD(i DAY TO DATE '2019-12-01') AS TIMESTAMP) + 0.5, MOD(i, 81) - 40 FROM n "
        "WHERE i <= DATEDIFF(DAY FROM DATE '2019-12-01' TO DATE '2025-01-31') "
        "UNION ALL SELECT CAST(DATEADD(i * 401 DAY TO DATE '0010-01-01') AS TIMESTAMP), MOD(i, 25) - 12 FROM n "
        "WHERE i * 401 < 3645000");
    struct Check {
        const char* what;
        const char* mismatch;
    };
    const Check checks[] = {
        {"year", "\"YEAR\"(ts) <> EXTRACT(YEAR FROM ts)"},
        {"month", "\"MONTH\"(ts) <> EXTRACT(MONTH FROM ts)"},
        {"day", "\"DAY\"(ts) <> EXTRACT(DAY FROM ts) OR dayofmonth(ts) <> EXTRACT(DAY FROM ts)"},
        {"dayofweek", "dayofweek(ts) <> EXTRACT(WEEKDAY FROM ts) + 1"},
        {"dayofyear", "dayofyear(ts) <> EXTRACT(YEARDAY FROM ts) + 1"},
        {"quarter", "quarter(ts) <> (EXTRACT(MONTH FROM ts) - 1) / 3 + 1"},
        {"isleapyear",
            "isleapyear(EXTRACT(YEAR FROM ts)) <> IIF(EXTRACT(DAY FROM DATEADD(-1 DAY TO "
            "CAST(LPAD(EXTRACT(YEAR FROM ts), 4, '0') || '-03-01' AS DATE))) = 29, 1, 0)"},
        // Sunday-based weeks belong to the year of their Wednesday.
        {"weekofyear",
            "EXTRACT(YEAR FROM DATEADD(3 - EXTRACT(WEEKDAY FROM ts) DAY TO ts)) BETWEEN 1 AND 9999 AND "
            "weekofyear(ts) <> EXTRACT(YEARDAY FROM DATEADD(3 - EXTRACT(WEEKDAY FROM ts) DAY TO ts)) / 7 + 1"},
        // The engine's month addition from the first of the month, then the day clamped.
        {"addmonth",
            "EXTRACT(YEAR FROM ts) + k / 12 BETWEEN 2 AND 9998 AND addmonth(ts, k) IS DISTINCT FROM "
            "(SELECT DATEADD(MINVALUE(EXTRACT(DAY FROM ts), "
            "   EXTRACT(DAY FROM DATEADD(-1 DAY TO DATEADD(1 MONTH TO f)))) - 1 DAY TO f) "
            " FROM (SELECT DATEADD(k MONTH TO DATEADD(1 - EXTRACT(DAY FROM ts) DAY TO ts)) AS f FROM RDB$DATABASE))"},
        {"addyear",
            "EXTRACT(YEAR FROM ts) + k BETWEEN 1 AND 9999 AND addyear(ts, k) IS DISTINCT FROM DATEADD(k YEAR TO ts)"},
        {"ageindays", "ageindays(ts, ts + k * 37) <> DATEDIFF(DAY FROM CAST(ts AS DATE) TO CAST(ts + k * 37 AS DATE))"},
        {"ageinmonths",
            "ageinmonths(ts, ts + k * 37) <> DATEDIFF(MONTH FROM CAST(ts AS DATE) TO CAST(ts + k * 37 AS DATE))"},
        {"ageinweeks",
            "ageinweeks(ts, ts + k * 3) <> TRUNC(DATEDIFF(DAY FROM CAST(ts AS DATE) - EXTRACT(WEEKDAY FROM ts) - 1 "
            "TO CAST(ts + k * 3 AS DATE) - EXTRACT(WEEKDAY FROM ts + k * 3) - 1) / 7e0)"},
    };
    const Value total = db->scalar("SELECT COUNT(*) FROM t");
    EXPECT_GT(total.integer, 10000);
    for (const auto& c : checks) {
        try {
            const Value wrong = db->scalar(std::string("SELECT COUNT(*) FROM t WHERE ") + c.mismatch);
            EXPECT_EQ(wrong.integer, 0) << c.what;
        } catch (const SqlError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
}

// Stored Cyrillic text keeps its characters through the WIN1251 declarations in a UTF8
// database; a UTF8 text BLOB is cast to WIN1251 for blobaspchar.
TEST_F(DbudfSql, CyrillicTextInUtf8Columns)
{
    auto db = database("UTF8", "UTF8");
    db->execute("CREATE TABLE goods (name VARCHAR(100), note BLOB SUB_TYPE TEXT)");
    db->execute("INSERT INTO goods VALUES (?, ?)", {Text("Ёжик в тумане, q"), Text("  Молоко 3,2%  ")});
    const auto rows = db->query(
        "SELECT rupper(name), rlower(name), alltrim(note), blobaspchar(CAST(note AS BLOB SUB_TYPE TEXT "
        "CHARACTER SET WIN1251)), stringlength(name), copysubstr(name, 3, 3), substr('тум', name) FROM goods");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0][0] == Text("ЁЖИК В ТУМАНЕ, Q")) << describe(rows[0][0]);
    EXPECT_TRUE(rows[0][1] == Text("ёжик в тумане, q")) << describe(rows[0][1]);
    EXPECT_TRUE(rows[0][2] == Text("Молоко 3,2%")) << describe(rows[0][2]);
    EXPECT_TRUE(rows[0][3] == Text("Молоко 3,2%")) << describe(rows[0][3]);
    EXPECT_TRUE(rows[0][4] == Int(16));
    EXPECT_TRUE(rows[0][5] == Text("ик ")) << describe(rows[0][5]);
    EXPECT_TRUE(rows[0][6] == Int(7));
}

// What the engine refuses ends the statement with an error, never the engine: the same
// attachment and new ones go on working.
TEST_F(DbudfSql, RefusedResultsLeaveTheEngineWorking)
{
    auto db = database("UTF8", "UTF8");
    const std::string path = sandbox().databasePath("RefusedResultsLeaveTheEngineWorking_UTF8");
    const char* refused[] = {
        "SELECT doublesqr(CAST(1e200 AS DOUBLE PRECISION)) FROM RDB$DATABASE", // overflow
        // A result past its declared width.
        "SELECT replacestr_it(CAST(LPAD('', 1000, 'a') AS VARCHAR(1000)), 'a', LPAD('', 10, 'b')) FROM RDB$DATABASE",
        // Results of 65,536 and 67,584 bytes, whose lengths the engine reads as 0 and 2,048.
        "SELECT replacestr_it(CAST(LPAD('', 1024, 'a') AS VARCHAR(1024)), 'a', LPAD('', 64, 'b')) FROM RDB$DATABASE",
        "SELECT replacestr_it(CAST(LPAD('', 1024, 'a') AS VARCHAR(1024)), 'a', LPAD('', 66, 'b')) FROM RDB$DATABASE",
        // A text past the argument's width.
        "SELECT alltrim(CAST(LPAD('', 300, 'a') AS VARCHAR(300))) FROM RDB$DATABASE",
    };
    for (const char* sql : refused) {
        EXPECT_THROW(db->query(sql), SqlError) << sql;
        EXPECT_TRUE(db->scalar("SELECT \"YEAR\"(TIMESTAMP '2024-05-06 00:00:00') FROM RDB$DATABASE") == Int(2024));
    }
    SqlConnection again(path, "UTF8");
    EXPECT_TRUE(again.scalar("SELECT crlf() FROM RDB$DATABASE") == Text("\r\n"));
}

// Eight attachments call the functions at once and get the same answers.
TEST_F(DbudfSql, ConcurrentAttachmentsAgree)
{
    auto db = database("WIN1251", "WIN1251");
    const std::string path = sandbox().databasePath("ConcurrentAttachmentsAgree_WIN1251");
    const std::string sql =
        "WITH RECURSIVE n AS (SELECT 0 AS i FROM RDB$DATABASE UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
        "SELECT SUM(weekofyear(DATEADD(a.i * 7 + b.i DAY TO TIMESTAMP '2000-01-01 12:00:00')) "
        "         + stringlength(replacestr_it(rupper('abc' || a.i), 'B', 'xyz')) "
        "         + \"DAY\"(addmonth(TIMESTAMP '2024-01-31 00:00:00', a.i)) + truncate(roundfloat(a.i / 7e0, 2) * 100)), "
        "       COUNT(*) "
        "FROM n a, (SELECT 0 AS i FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE) b";
    const Row expected = db->query(sql).at(0);
    ASSERT_TRUE(expected[1] == Int(2000));
    std::vector<Row> results(8);
    std::vector<std::string> errors(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            try {
                SqlConnection own(path, "WIN1251");
                results[t] = own.query(sql).at(0);
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(errors[t], "");
        EXPECT_TRUE(results[t] == expected) << "attachment " << t;
    }
}

} // namespace
