// bench/templates documents_bench: a document list over 200,000 receipts on the embedded
// engine in a private root, offscreen. Beside a bare grid of platform/db on the same query
// (with the same footer total) in the same run it times:
//  - open: the TfrmPeriodList form made from its layout, "current month" chosen and the
//    month's receipts shown with their footer total;
//  - switching the period to the last month (the list reopens with the new dates).
// Each measurement runs several times; best and median are printed. Goal: within 1.3 times
// the bare grid.
//
//   documents_bench [receipts] [runs]

#include "framework/project/form_classes.h"
#include "framework/project/kx_app.h"
#include "framework/run/kx_form.h"
#include "framework/run/kx_std_run.h"

#include "templates/documents/period_list.h"
#include "templates/documents/quick_period.h"

#include "platform/base/clock.h"
#include "platform/db/controls/grid.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/database.h"
#include "platform/db/data/transaction.h"
#include "platform/db/testing/firebird_sandbox.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/application.h"
#include "platform/vcl/edit_controls.h"
#include "platform/vcl/period_edit.h"
#include "platform/vcl/stream/component_text.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vmo;
using Steady = std::chrono::steady_clock;

namespace {

// Set from the command line before createDatabase() runs, which uses it both as the row count and
// to spread the dates.
int g_receipts = 200000;
// Filled in by createDatabase(); database() must not be called before that.
QString g_path;
// A fixed day inside the generated data, so the periods and their row counts do not depend on when
// the benchmark runs.
const QDate g_today(2026, 6, 15);

double ms(Steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Collects one time per run. best() and median() need at least one value, which main() ensures by
// running at least once. For an even count the median is the upper of the two middle values: of
// four runs, the third smallest.
struct Figures {
    std::vector<double> runs;
    void add(double v) { runs.push_back(v); }
    double best() const { return *std::min_element(runs.begin(), runs.end()); }
    double median() const
    {
        std::vector<double> s = runs;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

// Handling an event can post further ones, so the queue is processed three times before a state
// counts as shown.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Used by the bare grid and the form alike, so that the ratio compares the controls and not the
// queries. BETWEEN includes both end dates, and ID settles the order of receipts with the same
// date.
const QString listSql = QStringLiteral("SELECT R.ID, R.DOCDATE, R.NUM, R.CUSTOMER, R.TOTAL FROM RECEIPTS R"
                                       " WHERE R.DOCDATE BETWEEN :D1 AND :D2 ORDER BY R.DOCDATE, R.ID");

// Every form gets a database object of its own on the same file. Nothing here opens it explicitly.
db::Database* database(QObject* owner)
{
    auto* db = new db::Database(owner);
    db->setDatabaseName(g_path);
    db->connectParams()->userName = QStringLiteral("SYSDBA");
    return db;
}

// Shared by both sides so that they show the same columns and compute the same sum.
void addColumnsAndTotal(db::GridTableView* view)
{
    for (const char* f : { "DOCDATE", "NUM", "CUSTOMER", "TOTAL" }) {
        db::GridColumn* c = view->createColumn();
        c->dataBinding()->fieldName = QString::fromLatin1(f);
        c->setCaption(QString::fromLatin1(f));
    }
    view->layoutChanged();
    auto* total = qobject_cast<db::SummaryItem*>(view->dataController()->summary()->footerSummaryItems()->add());
    total->setKind(db::skSum);
    // Index 3 is TOTAL in the list above; a column inserted before it must change this number too.
    total->setColumn(view->column(3));
}

// Closes the data set before changing the dates, so that open() runs the statement again with both
// new values. Midnight of the last day is enough to include that day, because DOCDATE is a DATE
// without a time.
void setPeriod(db::DataSet* ds, const templates::Period& p)
{
    ds->close();
    ds->paramByName(QStringLiteral("D1"))->setValue(Variant::fromDateTime(p.first.startOfDay()));
    ds->paramByName(QStringLiteral("D2"))->setValue(Variant::fromDateTime(p.second.startOfDay()));
    ds->open();
}

// The footer total is shown: its value is computed over the period's rows.
bool totalShown(db::GridTableView* view)
{
    // Callers ask this before they stop the clock, so whatever work the footer value and the row
    // count need is part of the measured time.
    return !view->dataController()->summary()->footerSummaryValue(0).isNull() && view->shownModel()->rowCount() > 0;
}

// The baseline: the constructor does everything from making the form to showing the period's rows,
// so constructing a Bare is the whole "open" measurement. ds and view are plain pointers to
// objects made with the form as owner, to be used only while the Bare exists.
struct Bare {
    std::unique_ptr<vcl::Form> form = std::make_unique<vcl::Form>();
    db::DataSet* ds = nullptr;
    db::GridTableView* view = nullptr;
    explicit Bare(const templates::Period& p)
    {
        db::Database* db = database(form.get());
        auto* tra = new db::Transaction(form.get());
        tra->setDefaultDatabase(db);
        // A read-only, read-committed transaction that reports a lock conflict at once instead of
        // waiting.
        tra->trParams()->setStringList({ "read", "read_committed", "rec_version", "nowait" });
        db->setDefaultTransaction(tra);
        ds = new db::DataSet(form.get());
        ds->setDatabase(db);
        ds->selectSQL()->setText(listSql);
        auto* src = new db::DataSource(form.get());
        src->setDataSet(ds);
        auto* grid = new db::Grid(form.get());
        grid->setParentControl(form.get());
        grid->setAlign(vcl::alClient);
        view = new db::GridTableView(form.get());
        view->setGrid(grid);
        view->optionsView()->footer = true;
        view->dataController()->setDataSource(src);
        addColumnsAndTotal(view);
        form->setBounds(0, 0, 1000, 650);
        // The form is shown before the query is opened, so the grid is already visible when its
        // rows arrive.
        form->show();
        setPeriod(ds, p);
        settle();
    }
};

// The document list from its layout; the period's dates go into the statement whenever the
// period changes, as an application's script does.
kx::TKXForm* periodList()
{
    const rtti::ClassInfo* info = rtti::Registry::instance().findClass(QStringLiteral("TfrmPeriodList"));
    rtti::CallArgs none;
    auto* form = qobject_cast<kx::TKXForm*>(info->factory(nullptr, none));
    vcl::readComponent(kx::InitialLayout(QStringLiteral("TfrmPeriodList")), form);
    db::Database* db = database(form);
    auto* read = form->comp<db::Transaction>(QStringLiteral("pFIBTransaction1"));
    auto* write = form->comp<db::Transaction>(QStringLiteral("pFIBTransaction2"));
    read->setDefaultDatabase(db);
    write->setDefaultDatabase(db);
    db->setDefaultTransaction(read);
    // Every data set among the form's components is moved to the benchmark's database, not just
    // the list.
    for (vcl::Component* c : form->components())
        if (auto* ds = qobject_cast<db::DataSet*>(c))
            ds->setDatabase(db);
    auto* list = form->comp<db::DataSet>(QStringLiteral("ListDataSet"));
    // Without a master source, the list's D1 and D2 come from setPeriod() alone.
    list->setMasterSource(nullptr);
    list->selectSQL()->setText(listSql);
    auto* view = form->comp<db::GridTableView>(QStringLiteral("GridList"));
    view->dataController()->setDataSource(form->comp<db::DataSource>(QStringLiteral("DSListDataSet")));
    addColumnsAndTotal(view);
    auto* period = form->comp<vcl::PeriodEdit>(QStringLiteral("ComboPeriod"));
    period->properties()->OnChange = [list, period](QObject*&) {
        // Both dates are set one after the other; the list opens once they form a period.
        if (period->date1() <= period->date2())
            setPeriod(list, { period->date1(), period->date2() });
    };
    form->setBounds(0, 0, 1000, 650);
    return form;
}

// Makes the table, its date index and the rows, then closes the connection so that each form
// attaches for itself. The day offset is the whole-number result of I * 730 / receipts: with
// 200,000 receipts, I = 100,000 gives 365, which is 2026-01-01, and the last, I = 199,999, gives
// 729, which is 2026-12-31. That is about 274 receipts a day, or some 8,200 in June.
void createDatabase()
{
    auto& sandbox = db::testing::EmbeddedSandbox::instance();
    g_path = sandbox.databasePath(QStringLiteral("documents_bench"));
    // Receipts spread evenly over two years up to the end of 2026.
    sandbox
        .createDatabase(g_path,
                        {
                            "CREATE TABLE RECEIPTS (ID INTEGER NOT NULL PRIMARY KEY, DOCDATE DATE NOT NULL, NUM VARCHAR(20),"
                            " CUSTOMER VARCHAR(60), TOTAL NUMERIC(15,2))",
                            "CREATE INDEX RECEIPTS_DATE ON RECEIPTS (DOCDATE)",
                            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN"
                                           " INSERT INTO RECEIPTS VALUES (:I + 1, DATEADD(:I * 730 / %1 DAY TO DATE '2025-01-01'),"
                                           " 'R-' || LPAD(:I + 1, 7, '0'), 'Customer ' || MOD(:I, 500), MOD(:I, 997) * 1.25);"
                                           " I = I + 1; END END")
                                .arg(g_receipts),
                        })
        ->close();
}

// The ratio compares the best runs, not the medians: 130 ms against 100 ms gives 1.30. The lower
// bound of 0.001 keeps the division from meeting zero.
void report(const char* what, const Figures& ours, const Figures& bare)
{
    std::printf("%-40s best %8.1f ms  median %8.1f ms   bare best %7.1f ms  median %7.1f ms  ratio %.2f (goal <= 1.30)\n", what,
                ours.best(), ours.median(), bare.best(), bare.median(), ours.best() / std::max(0.001, bare.best()));
}

} // namespace

int main(int argc, char** argv)
{
    db::testing::EmbeddedSandbox::instance();
    // Must be set before QApplication is constructed, because Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMORA_DEBUG_LOG", "0");
    QApplication app(argc, argv);
    if (argc > 1)
        g_receipts = std::max(1000, atoi(argv[1]));
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    kx::InitKXAppUnit();
    kx::InitKXRun();
    // Sets the program's clock to the day that is also passed to quickPeriod() below, so that
    // "current month" means June 2026 on both sides.
    FakeClock clock(QDateTime(g_today, QTime(10, 0)));
    ClockScope scope(clock);

    const auto t0 = Steady::now();
    createDatabase();
    // The numbers 8 and 7 must stay equal to the item indexes chosen in ComboPeriodFast below, or
    // the form and the bare grid would show different months.
    const auto month = *templates::quickPeriod(8, g_today);
    const auto lastMonth = *templates::quickPeriod(7, g_today);
    std::printf("documents_bench: %d receipts over two years (database made in %.1f s), %d runs each\n", g_receipts,
                ms(Steady::now() - t0) / 1000, runs);

    Figures bareOpen, bareSwitch, listOpen, listSwitch;
    int shownRows = 0;
    // Each pass measures the bare grid and then the form, so a slow spell of the machine is likely
    // to touch both. Each block destroys its form at its end, after its last time was taken, so
    // teardown is not counted.
    for (int run = 0; run < runs; ++run) {
        {
            auto t = Steady::now();
            Bare bare(month);
            if (!totalShown(bare.view))
                std::fprintf(stderr, "the bare grid shows no total\n");
            bareOpen.add(ms(Steady::now() - t));
            t = Steady::now();
            setPeriod(bare.ds, lastMonth);
            settle();
            if (!totalShown(bare.view))
                std::fprintf(stderr, "the bare grid shows no total for the last month\n");
            bareSwitch.add(ms(Steady::now() - t));
        }
        {
            auto t = Steady::now();
            std::unique_ptr<kx::TKXForm> form(periodList());
            form->show();
            form->SetResources(2);
            // The benchmark does not open the form's list itself: choosing the item has to reach
            // ComboPeriod's OnChange, which calls setPeriod(). That chain is part of what is
            // timed.
            form->comp<vcl::CxComboBox>(QStringLiteral("ComboPeriodFast"))->setItemIndex(8);
            settle();
            auto* view = form->comp<db::GridTableView>(QStringLiteral("GridList"));
            if (!totalShown(view))
                std::fprintf(stderr, "the list shows no total\n");
            listOpen.add(ms(Steady::now() - t));
            // Read after the open time was recorded and before the switch, so it is the current
            // month's count and costs neither figure anything.
            shownRows = form->comp<db::DataSet>(QStringLiteral("ListDataSet"))->recordCount();
            t = Steady::now();
            form->comp<vcl::CxComboBox>(QStringLiteral("ComboPeriodFast"))->setItemIndex(7);
            settle();
            if (!totalShown(view))
                std::fprintf(stderr, "the list shows no total for the last month\n");
            listSwitch.add(ms(Steady::now() - t));
        }
    }
    std::printf("a month holds %d receipts\n", shownRows);
    report("open the list on the current month", listOpen, bareOpen);
    report("switch to the last month", listSwitch, bareSwitch);
    // The forms are gone by now, each having ended with its block. The shutdown calls mirror the
    // two Init calls in reverse order.
    kx::DoneKXRun();
    kx::DoneKXAppUnit();
    vcl::Application::shutdown();
    return 0;
}
