// dbudf beside Firebird's built-ins: every function in one SELECT over the same table of
// 1,000,000 rows as its nearest built-in, each aggregated so that every row is computed. Each
// is also set beside its floor: a function of the same declaration in dbudf_floor.so that does
// nothing, which is what the engine spends on any external function call.
//
//   dbudf_bench [--rows N] [--repeat N] [--guard on|off|both] [--only FUNCTION]
//               [--measure cpu|instructions]
//
// The engine guards every UDF call with signal handlers (system calls per call) unless
// firebird.conf says "BugcheckAbort = 1"; "both" (the default) measures the two
// configurations, each in a process of its own because the engine reads its configuration once.
//
// "--measure instructions" counts the instructions each query runs instead, under valgrind's
// callgrind (20,000 rows unless --rows says otherwise): slow, but the same on a busy machine
// as on a quiet one.

#include "dbudf/tests/firebird_sandbox.h"
#include "dbudf/tests/sql_connection.h"

#include <unistd.h>

#include <time.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DBUDF_BENCH_CALLGRIND 1
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace vmo::dbudf::test;

namespace {

struct Pair {
    const char* function;
    const char* udf;     // expression calling the function
    const char* builtIn; // the nearest built-in expression
};

// Columns: ts, ts2 timestamps; k -40..40; y a year; c 32..126; x a double; s a Russian text
// with blanks around it; f a field name; b a text BLOB.
const Pair kPairs[] = {
    {"year", "\"YEAR\"(ts)", "EXTRACT(YEAR FROM ts)"},
    {"month", "\"MONTH\"(ts)", "EXTRACT(MONTH FROM ts)"},
    {"day", "\"DAY\"(ts)", "EXTRACT(DAY FROM ts)"},
    {"dayofmonth", "dayofmonth(ts)", "EXTRACT(DAY FROM ts)"},
    {"dayofyear", "dayofyear(ts)", "EXTRACT(YEARDAY FROM ts) + 1"},
    {"dayofweek", "dayofweek(ts)", "EXTRACT(WEEKDAY FROM ts) + 1"},
    {"quarter", "quarter(ts)", "(EXTRACT(MONTH FROM ts) - 1) / 3 + 1"},
    {"weekofyear", "weekofyear(ts)", "EXTRACT(WEEK FROM ts)"},
    {"isleapyear", "isleapyear(y)", "IIF(MOD(y, 4) = 0 AND (MOD(y, 100) <> 0 OR MOD(y, 400) = 0), 1, 0)"},
    {"addmonth", "addmonth(ts, k)", "DATEADD(k MONTH TO ts)"},
    {"addyear", "addyear(ts, k)", "DATEADD(k YEAR TO ts)"},
    {"ageindays", "ageindays(ts, ts2)", "DATEDIFF(DAY FROM ts TO ts2)"},
    {"ageinmonths", "ageinmonths(ts, ts2)", "DATEDIFF(MONTH FROM ts TO ts2)"},
    {"ageinweeks", "ageinweeks(ts, ts2)", "DATEDIFF(WEEK FROM ts TO ts2)"},
    {"doubleabs", "doubleabs(x)", "ABS(x)"},
    {"doubleplus", "doubleplus(x)", "MAXVALUE(x, 0e0)"},
    {"doublesqr", "doublesqr(x)", "x * x"},
    {"doublesqrt", "doublesqrt(ABS(x))", "SQRT(ABS(x))"},
    {"integerabs", "integerabs(k)", "ABS(k)"},
    {"roundfloat", "roundfloat(x, 2)", "ROUND(x, 2)"},
    {"truncate", "truncate(x)", "TRUNC(x)"},
    {"alltrim", "alltrim(s)", "TRIM(s)"},
    {"character", "\"CHARACTER\"(c)", "ASCII_CHAR(c)"},
    {"crlf", "crlf()", "ASCII_CHAR(13) || ASCII_CHAR(10)"},
    {"stringlength", "stringlength(s)", "CHAR_LENGTH(s)"},
    {"substr", "substr('ёж', s)", "POSITION('ёж' IN s) - 1"},
    {"copysubstr", "copysubstr(s, 3, 10)", "SUBSTRING(s FROM 3 FOR 10)"},
    {"replacestr_it", "replacestr_it(s, 'о', 'ы')", "REPLACE(s, 'о', 'ы')"},
    {"findword", "findword(s, 5)", "SUBSTRING(s FROM 6 FOR 5)"},
    {"findnthword", "findnthword(s, 2)", "SUBSTRING(s FROM 6 FOR 5)"},
    {"rupper", "rupper(s)", "UPPER(s)"},
    {"rlower", "rlower(s)", "LOWER(s)"},
    {"blobaspchar", "blobaspchar(b)", "CAST(SUBSTRING(b FROM 1 FOR 255) AS VARCHAR(255))"},
    {"check_inscheme", "check_inscheme(f, 3)", "IIF(POSITION(f IN 'COSTPRICE-SALEPRICE-BARCODE') > 0, 1, 0)"},
    {"check_integer", "check_integer(f, 3, k, y)",
        "IIF(POSITION(f IN 'COSTPRICE-SALEPRICE-BARCODE') = 0 OR k = y, 1, 0)"},
    {"check_numeric", "check_numeric(f, 3, x, x)",
        "IIF(POSITION(f IN 'COSTPRICE-SALEPRICE-BARCODE') = 0 OR x = x, 1, 0)"},
    {"check_string", "check_string(f, 3, s, s)",
        "IIF(POSITION(f IN 'COSTPRICE-SALEPRICE-BARCODE') = 0 OR TRIM(s) = TRIM(s), 1, 0)"},
    {"check_date", "check_date(f, 3, CAST(ts AS DATE), CAST(ts2 AS DATE))",
        "IIF(POSITION(f IN 'COSTPRICE-SALEPRICE-BARCODE') = 0 OR CAST(ts AS DATE) = CAST(ts2 AS DATE), 1, 0)"},
};

// The embedded engine runs the query in this process: its CPU time is what the query costs,
// and unlike the wall clock it stays put on a machine busy with other work.
double processSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double seconds(SqlConnection& db, const std::string& sql)
{
    const double start = processSeconds();
    db.query(sql);
    return processSeconds() - start;
}

// Runs of each statement taken in turn (a, b, c, a, b, c, ...), `repeat` rounds: a moment the
// machine is busy with other work then slows one run of each, not every run of one.
struct Rounds {
    std::vector<std::vector<double>> seconds; // per statement, per round

    double best(size_t k) const { return *std::min_element(seconds[k].begin(), seconds[k].end()); }
    // The median over the rounds of a's time to b's in the same round.
    double ratio(size_t a, size_t b) const
    {
        std::vector<double> r;
        for (size_t i = 0; i < seconds[a].size(); ++i)
            r.push_back(seconds[a][i] / seconds[b][i]);
        std::sort(r.begin(), r.end());
        return r[r.size() / 2];
    }
};

Rounds inTurn(SqlConnection& db, const std::vector<std::string>& sqls, int repeat)
{
    Rounds out;
    out.seconds.resize(sqls.size());
    for (int i = 0; i < repeat; ++i)
        for (size_t k = 0; k < sqls.size(); ++k)
            out.seconds[k].push_back(seconds(db, sqls[k]));
    return out;
}

// The declarations of dbudf.sql once more, each as floor_<entry point> from dbudf_floor.
std::string floorDeclarations()
{
    std::ifstream in(DBUDF_SQL);
    std::stringstream text;
    text << in.rdbuf();
    const std::string sql = std::regex_replace(text.str(), std::regex(R"(/\*[\s\S]*?\*/)"), "");
    const std::regex declaration(R"(DECLARE EXTERNAL FUNCTION\s+("?\w+"?)([\s\S]*?)ENTRY_POINT '(\w+)' MODULE_NAME 'dbudf';)");
    std::string out;
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), declaration); it != std::sregex_iterator(); ++it) {
        const std::string entry = (*it)[3];
        out += "DECLARE EXTERNAL FUNCTION floor_" + entry + (*it)[2].str() + "ENTRY_POINT 'floor_" + entry
            + "' MODULE_NAME 'dbudf_floor';\n";
    }
    return out;
}

// The floor's expression: the function's call with the floor's name.
std::string floorCall(const Pair& p)
{
    const std::string udf = p.udf;
    return std::string("floor_") + p.function + udf.substr(udf.find('('));
}

void fill(SqlConnection& db, long rows)
{
    db.execute("CREATE TABLE bench (id INTEGER, ts TIMESTAMP, ts2 TIMESTAMP, k INTEGER, y INTEGER, c INTEGER, "
               "x DOUBLE PRECISION, s VARCHAR(60), f VARCHAR(20), b BLOB SUB_TYPE TEXT)");
    db.execute(utf8ToCp1251(
        "INSERT INTO bench "
        "WITH RECURSIVE d AS (SELECT 0 AS i FROM RDB$DATABASE UNION ALL SELECT i + 1 FROM d WHERE i < 999), "
        "n AS (SELECT a.i * 1000 + b.i AS id FROM d a, d b) "
        "SELECT id, DATEADD(MOD(id * 7919, 73000) DAY TO TIMESTAMP '1900-01-01 10:20:30'), "
        "       DATEADD(MOD(id * 104729, 73000) DAY TO TIMESTAMP '1900-01-01 00:00:00'), "
        "       MOD(id, 81) - 40, MOD(id, 9999) + 1, MOD(id, 95) + 32, (id - 500000) / 7.0e0, "
        "       '  Товар ' || MOD(id, 1000) || ' молоко, ёжик; qwe ' || id || '  ', "
        "       DECODE(MOD(id, 4), 0, 'COSTPRICE', 1, 'BARCODE', 2, 'PARAM1', 'USEBYDATE'), "
        "       'Заметка ' || id "
        "FROM n WHERE id < " + std::to_string(rows)));
}

// Under callgrind: each query's instructions in a dump of their own, named "function|side".
void countQuery(SqlConnection& db, const std::string& sql, const std::string& label)
{
#ifdef DBUDF_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
    db.query(sql);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(label.c_str());
#else
    (void)db;
    (void)sql;
    (void)label;
#endif
}

int runOne(bool guard, long rows, int repeat, const std::string& only, bool instructions)
{
    SandboxOptions options;
    options.udfFolder = DBUDF_MODULE_FOLDER;
    options.configLines = {"DefaultDbCachePages = 50000", std::string("BugcheckAbort = ") + (guard ? "0" : "1")};
    FirebirdSandbox sandbox(options);
    const std::string path = sandbox.databasePath("bench");
    const std::string floorSql = sandbox.folder() + "/dbudf_floor.sql";
    std::ofstream(floorSql) << floorDeclarations();
    sandbox.createDatabase(path, "WIN1251", {DBUDF_SQL, floorSql});
    SqlConnection db(path, "WIN1251");

    const auto query = [&](const std::string& expression) { return utf8ToCp1251("SELECT MAX(" + expression + ") FROM bench"); };
    if (instructions) {
        fill(db, rows);
        for (const auto& p : kPairs)
            if (only.empty() || only == p.function) {
                countQuery(db, query(p.builtIn), std::string(p.function) + "|builtin");
                countQuery(db, query(floorCall(p)), std::string(p.function) + "|floor");
                countQuery(db, query(p.udf), std::string(p.function) + "|udf");
            }
        return 0;
    }
    std::printf("\n%s UDF calls (BugcheckAbort = %d), %ld rows, CPU seconds of the query: the best of %d runs taken in"
                " turn; ratios: their median, run by run\n\n",
        guard ? "Guarded" : "Unguarded", guard ? 0 : 1, rows, repeat);
    const auto start = std::chrono::steady_clock::now();
    fill(db, rows);
    std::printf("filled in %.1f s; a scan alone: %.3f s\n\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        inTurn(db, {"SELECT MAX(id) FROM bench"}, repeat).best(0));
    std::printf("| function | built-in | built-in s | floor s | dbudf s | to built-in | to floor |\n"
                "|---|---|---:|---:|---:|---:|---:|\n");
    double worst = 0;
    const char* worstName = "";
    for (const auto& p : kPairs) {
        if (!only.empty() && only != p.function)
            continue;
        const Rounds r = inTurn(db, {query(p.builtIn), query(floorCall(p)), query(p.udf)}, repeat);
        const double toFloor = r.ratio(2, 1);
        std::printf("| %s | `%s` | %.3f | %.3f | %.3f | %.2f | %.2f |\n", p.function, p.builtIn, r.best(0), r.best(1), r.best(2),
            r.ratio(2, 0), toFloor);
        if (toFloor > worst) {
            worst = toFloor;
            worstName = p.function;
        }
        std::fflush(stdout);
    }
    std::printf("\nfarthest from its floor: %s, %.2f times (goal: 1.2)\n", worstName, worst);
    return 0;
}

// A program of that name on the PATH; the name itself when there is none.
std::string onPath(const std::string& name)
{
    std::stringstream path(getenv("PATH") ? getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    return name;
}

// Runs the configuration under callgrind and prints each function's instructions per row.
int countInstructions(bool guard, long rows, const std::string& only)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("dbudf_bench_instructions_" + std::to_string(getpid()) + (guard ? "_on" : "_off"));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const ProgramResult r = runProgram({onPath("valgrind"), "--tool=callgrind", "--collect-atstart=no",
                                           "--callgrind-out-file=" + (folder / "cg").string(), self, "--rows", std::to_string(rows),
                                           "--guard", guard ? "on" : "off", "--only", only, "--measure", "instructions-run"},
        std::chrono::hours(4));
    if (r.status != 0) {
        std::fprintf(stderr, "callgrind failed (is valgrind installed?):\n%s\n", r.output.c_str());
        return 1;
    }
    // Each dump names its query in its trigger line and sums its instructions.
    std::map<std::string, double> counts;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path());
        std::string line, label;
        double total = -1;
        while (std::getline(in, line)) {
            const std::string trigger = "desc: Trigger: Client Request: ";
            if (line.rfind(trigger, 0) == 0)
                label = line.substr(trigger.size());
            else if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0)
                total = std::atof(line.substr(line.find(' ') + 1).c_str());
        }
        if (!label.empty() && total >= 0)
            counts[label] = total / double(rows);
    }
    std::filesystem::remove_all(folder);
    std::printf("\n%s UDF calls (BugcheckAbort = %d), %ld rows, instructions per row\n\n", guard ? "Guarded" : "Unguarded",
        guard ? 0 : 1, rows);
    std::printf("| function | built-in | floor | dbudf | to built-in | to floor |\n|---|---:|---:|---:|---:|---:|\n");
    double worst = 0;
    std::string worstName;
    for (const auto& p : kPairs) {
        const std::string f = p.function;
        if (!counts.count(f + "|udf"))
            continue;
        const double b = counts[f + "|builtin"], fl = counts[f + "|floor"], u = counts[f + "|udf"];
        std::printf("| %s | %.0f | %.0f | %.0f | %.2f | %.2f |\n", p.function, b, fl, u, u / b, u / fl);
        if (u / fl > worst) {
            worst = u / fl;
            worstName = f;
        }
    }
    std::printf("\nfarthest from its floor: %s, %.3f times (goal: 1.2)\n", worstName.c_str(), worst);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    long rows = -1;
    int repeat = 5;
    std::string guard = "both", only, measure = "cpu";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rows"))
            rows = std::max(1L, std::min(1000000L, std::atol(argv[i + 1])));
        else if (!std::strcmp(argv[i], "--repeat"))
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--guard"))
            guard = argv[i + 1];
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--measure"))
            measure = argv[i + 1];
    }
    if (rows < 0)
        rows = measure == "cpu" ? 1000000 : 20000;
    try {
        if (measure == "instructions-run")
            return runOne(guard == "on", rows, 1, only, true);
        if (measure == "instructions") {
#ifndef DBUDF_BENCH_CALLGRIND
            std::fprintf(stderr, "built without valgrind's callgrind.h: instructions cannot be counted\n");
            return 1;
#endif
            for (const bool g : {false, true}) {
                if ((guard == "on" && !g) || (guard == "off" && g))
                    continue;
                std::fflush(stdout);
                if (countInstructions(g, rows, only) != 0)
                    return 1;
            }
            return 0;
        }
        if (guard == "on" || guard == "off")
            return runOne(guard == "on", rows, repeat, only, false);
        // One process per configuration.
        for (const char* g : {"off", "on"}) {
            std::fflush(stdout);
            const ProgramResult r = runProgram({"/proc/self/exe", "--rows", std::to_string(rows), "--repeat",
                                                   std::to_string(repeat), "--guard", g, "--only", only, "--measure", "cpu"},
                std::chrono::hours(2));
            std::fputs(r.output.c_str(), stdout);
            if (r.status != 0)
                return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
