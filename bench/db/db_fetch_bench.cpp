// bench/db: 200,000 rows of five mixed columns (integer, text, money, date, double) fetched
// through a data set into a table model, against isql-fb printing the same query to
// /dev/null, on the embedded engine in a private root. Each side runs several times; the
// best run counts. Goal: our fetch at most 1.5 times isql-fb's time.
//
//   db_fetch_bench [rows] [runs]

#include "platform/db/data/data_source.h"
#include "platform/db/data/database.h"
#include "platform/db/data/transaction.h"
#include "platform/db/models/table_model.h"
#include "platform/db/testing/firebird_sandbox.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace vmo;
using namespace vmo::db;
using Clock = std::chrono::steady_clock;

namespace {

// Fills a table in a sandbox database, then times two ways of reading it with this one query:
// DataSet, DataSource and DataSetTableModel in this process, and isql-fb as a child process. main
// closes the database it created before the first run, then alternates runOurs and runIsql on the
// same path. Each measurement keeps its own smallest time, so the printed figures may come from
// different runs.
const char* const query = "SELECT ID, NAME, PRICE, MADE, QTY FROM BENCH ORDER BY ID";

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct OurRun {
    double fetch = 0;   // open and fetch every row into the model
    double format = 0;  // then the display text of every cell, as a view paints them
    int rows = 0;
};

OurRun runOurs(const QString& path)
{
    OurRun r;
    // Declared before the model, so it is destroyed after it: locals end in reverse order.
    vcl::Component owner;
    auto* db = new Database(&owner);
    db->setDatabaseName(path);
    db->connectParams()->userName = "SYSDBA";
    auto* tra = new Transaction(&owner);
    tra->setDefaultDatabase(db);
    tra->trParams()->setStringList({ "read", "read_committed", "rec_version", "nowait" });
    db->setDefaultTransaction(tra);
    db->open();
    auto* ds = new DataSet(&owner);
    ds->setDatabase(db);
    ds->setTransaction(tra);
    ds->selectSQL()->setText(query);
    auto* src = new DataSource(&owner);
    src->setDataSet(ds);
    DataSetTableModel model;
    model.setDataSource(src);

    // The model is already attached here, so whatever it does while rows arrive counts as fetch
    // time.
    const auto t0 = Clock::now();
    ds->open();
    ds->fetchAll();
    const auto t1 = Clock::now();
    // The lengths are summed so that the text is really used; a sum of zero is reported below.
    qsizetype chars = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        for (int col = 0; col < model.columnCount(); ++col)
            chars += model.data(model.index(row, col)).toString().size();
    const auto t2 = Clock::now();
    r.fetch = seconds(t1 - t0);
    r.format = seconds(t2 - t1);
    // Read before the data set closes, while the model still has its rows.
    r.rows = model.rowCount();
    if (chars == 0)
        std::fprintf(stderr, "no text formatted\n");
    ds->close();
    db->close();
    return r;
}

// isql-fb's time for a statement, start and connection included.
double runIsql(const QString& path, const QString& folder, const QString& sql)
{
    // Every call overwrites the same script file, so two calls must not overlap.
    const QString script = folder + "/bench.sql";
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    // Both values go into one arg call, so a percent sign followed by a digit in the path is not
    // taken for a placeholder.
    f.write(QStringLiteral("SET HEADING OFF;\nCONNECT '%1';\n%2;\nQUIT;\n").arg(path, sql).toUtf8());
    f.close();
    const auto t0 = Clock::now();
    const auto result = testing::runProgram({ VELMORA_FIREBIRD_ISQL, "-q", "-ch", "UTF8", "-i", script.toStdString(), "-o", "/dev/null" },
                                            std::chrono::minutes(5));
    const auto t1 = Clock::now();
    // Failure comes back as -1, a value no real time can have; main stops on it.
    if (result.status != 0 || result.timedOut) {
        std::fprintf(stderr, "isql-fb failed: %s\n", result.output.c_str());
        return -1;
    }
    return seconds(t1 - t0);
}

} // namespace

int main(int argc, char** argv)
{
    auto& sandbox = testing::EmbeddedSandbox::instance();
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0: rows then stays 0 and the table is empty, while runs
    // is raised to 1.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    const QString path = sandbox.databasePath("bench");
    // The engine generates the rows itself in one block. For I = 3 the price is 1.11 and the date
    // 2015-01-04; MOD keeps the dates within 3650 days of the first.
    sandbox
        .createDatabase(path,
                        { "CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PRICE NUMERIC(15,2), MADE DATE,"
                          " QTY DOUBLE PRECISION)",
                          QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN"
                                         " INSERT INTO BENCH VALUES (:I, 'Товар номер ' || :I, :I * 0.37, DATEADD(MOD(:I, 3650) DAY TO DATE '2015-01-01'), :I / 7.0);"
                                         " I = I + 1; END END")
                              .arg(rows) })
        ->close();

    // Starting values larger than any real run, so the first result replaces them.
    OurRun best { 1e9, 1e9, 0 };
    double bestIsql = 1e9;
    double bestIsqlStart = 1e9;
    for (int i = 0; i < runs; ++i) {
        const OurRun r = runOurs(path);
        best.fetch = std::min(best.fetch, r.fetch);
        best.format = std::min(best.format, r.format);
        best.rows = r.rows;
        const double isql = runIsql(path, sandbox.folder(), QLatin1String(query));
        // What isql-fb spends starting, attaching and leaving, which our side does not time.
        const double start = runIsql(path, sandbox.folder(), QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        // Checked before the minimum is taken, or -1 would become the best time.
        if (isql < 0 || start < 0)
            return 1;
        bestIsql = std::min(bestIsql, isql);
        bestIsqlStart = std::min(bestIsqlStart, start);
    }
    std::printf("rows                         %d\n", best.rows);
    std::printf("data set into table model    %.3f s\n", best.fetch);
    std::printf("  + display text of cells    %.3f s\n", best.format);
    std::printf("isql-fb to /dev/null         %.3f s\n", bestIsql);
    std::printf("  of it start and attach     %.3f s\n", bestIsqlStart);
    std::printf("ratio fetch / isql-fb        %.2f (goal <= 1.50)\n", best.fetch / bestIsql);
    // The two minima are independent, so their difference can reach zero or below; the 1 ms floor
    // keeps the division valid. With fetch 0.48, isql-fb 0.40 and start 0.10, this prints 1.60 and
    // the plain ratio 1.20.
    std::printf("ratio without isql's start   %.2f\n", best.fetch / std::max(1e-3, bestIsql - bestIsqlStart));
    std::printf("ratio fetch+text / isql-fb   %.2f\n", (best.fetch + best.format) / bestIsql);
    // The exit status tells whether the last run delivered every row, not whether the goal was
    // met.
    return best.rows == rows ? 0 : 1;
}
