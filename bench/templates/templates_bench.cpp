// bench/templates: a reference book over 100,000 goods in 1,000 groups on the embedded engine
// in a private root, offscreen. Beside the bare grid of platform/db on the same data set in
// the same run it times:
//  - open: the Tfrmtreeguide form made from its layout, its groups tree and the goods of the
//    first group shown, against a bare grid opened on the same goods statement;
//  - the same for the whole list (100,000 rows, TfrmGuide) against a bare grid on it;
//  - incremental search to the last row of a group and to a row near the end of the whole list,
//    typed at once after the list opened: without an index on the searched column beside the
//    bare grid fetching all its rows (which it must not be slower than), and with one (the
//    server finds the match and counts the rows before it); and typed once the list has read
//    its rows ahead while idle, with how long that reading took and the longest pause it made;
//  - switching the group (the list reopens for the next group's key).
// Each measurement runs several times; best and median are printed. Goals: open within 1.3
// times the bare controls and under 300 ms; search (with an index on the searched column) and
// group switch under 50 ms; search without the index no slower than the bare grid. The form
// with a groups tree is compared with the bare grid alone and with a bare grid and tree list
// over the same two data sets.
//
//   templates_bench [goods] [groups] [runs]

#include "framework/project/form_classes.h"
#include "framework/project/kx_app.h"
#include "framework/run/kx_form.h"
#include "framework/run/kx_std_run.h"

#include "platform/db/controls/grid.h"
#include "platform/db/controls/tree_list.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/database.h"
#include "platform/db/client/transaction.h"
#include "platform/db/data/transaction.h"
#include "platform/db/testing/firebird_sandbox.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/application.h"
#include "platform/vcl/stream/component_text.h"

#include <QApplication>
#include <QTableView>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace vmo;
using Clock = std::chrono::steady_clock;

namespace {

int g_goods = 100000;
int g_groups = 1000;
QString g_path;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Processor time of this thread (the embedded engine runs its queries on it): a machine busy
// with other work moves it far less than the wall clock.
double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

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

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

const QString listSql = QStringLiteral("SELECT G.ID, G.IDGROUP, G.NAME, G.CODE, G.PRICE FROM GOODS G WHERE G.IDGROUP = :IDKEY ORDER BY G.ID");
const QString allSql = QStringLiteral("SELECT G.ID, G.IDGROUP, G.NAME, G.CODE, G.PRICE FROM GOODS G ORDER BY G.ID");

db::Database* database(QObject* owner)
{
    auto* db = new db::Database(owner);
    db->setName(QStringLiteral("DB"));
    db->setDatabaseName(g_path);
    db->connectParams()->userName = QStringLiteral("SYSDBA");
    return db;
}

void addColumns(db::GridTableView* view)
{
    for (const char* f : { "NAME", "CODE", "PRICE" }) {
        db::GridColumn* c = view->createColumn();
        c->dataBinding()->fieldName = QString::fromLatin1(f);
        c->setCaption(QString::fromLatin1(f));
    }
    view->layoutChanged();
}

// The bare grid: a database, a transaction, a data set, a source and a grid with columns;
// with a tree, also the bare tree list over the groups as the list's master.
struct Bare {
    std::unique_ptr<vcl::Form> form = std::make_unique<vcl::Form>();
    db::DataSet* ds = nullptr;
    db::GridTableView* view = nullptr;
    Bare(const QString& sql, bool withKey, bool withTree = false)
    {
        db::Database* db = database(form.get());
        auto* tra = new db::Transaction(form.get());
        tra->setDefaultDatabase(db);
        tra->trParams()->setStringList({ "read", "read_committed", "rec_version", "nowait" });
        db->setDefaultTransaction(tra);
        ds = new db::DataSet(form.get());
        ds->setDatabase(db);
        ds->selectSQL()->setText(sql);
        db::DataSet* groups = nullptr;
        if (withTree) {
            groups = new db::DataSet(form.get());
            groups->setDatabase(db);
            groups->selectSQL()->setText(QStringLiteral("SELECT IDKEY, IDPARENT, NAME FROM GROUPS ORDER BY IDKEY"));
            auto* groupsSource = new db::DataSource(form.get());
            groupsSource->setDataSet(groups);
            auto* tree = new db::DBTreeList(form.get());
            tree->setParentControl(form.get());
            tree->setAlign(vcl::alLeft);
            tree->setRootValue(Variant(255));
            tree->dataController()->keyField = QStringLiteral("IDKEY");
            tree->dataController()->parentField = QStringLiteral("IDPARENT");
            tree->dataController()->setDataSource(groupsSource);
            ds->setMasterSource(groupsSource);
        } else if (withKey) {
            ds->paramByName(QStringLiteral("IDKEY"))->setValue(Variant(1));
        }
        auto* src = new db::DataSource(form.get());
        src->setDataSet(ds);
        auto* grid = new db::Grid(form.get());
        grid->setParentControl(form.get());
        grid->setAlign(vcl::alClient);
        view = new db::GridTableView(form.get());
        view->setGrid(grid);
        view->dataController()->setDataSource(src);
        addColumns(view);
        form->setBounds(0, 0, 900, 600);
        form->show();
        if (groups)
            groups->open();
        ds->open();
        settle();
    }
};

// A template form from its layout, its data sets given the bench's statements.
kx::TKXForm* templateForm(const QString& cls, bool grouped)
{
    const rtti::ClassInfo* info = rtti::Registry::instance().findClass(cls);
    rtti::CallArgs none;
    auto* form = qobject_cast<kx::TKXForm*>(info->factory(nullptr, none));
    vcl::readComponent(kx::InitialLayout(cls), form);
    db::Database* db = database(form);
    auto* read = form->comp<db::Transaction>(QStringLiteral("pFIBTransaction1"));
    auto* write = form->comp<db::Transaction>(QStringLiteral("pFIBTransaction2"));
    read->setDefaultDatabase(db);
    write->setDefaultDatabase(db);
    db->setDefaultTransaction(read);
    for (vcl::Component* c : form->components())
        if (auto* ds = qobject_cast<db::DataSet*>(c))
            ds->setDatabase(db);
    if (auto* groups = form->comp<db::DataSet>(QStringLiteral("GroupsDataSet")))
        groups->selectSQL()->setText(QStringLiteral("SELECT IDKEY, IDPARENT, NAME FROM GROUPS ORDER BY IDKEY"));
    form->comp<db::DataSet>(QStringLiteral("ListDataSet"))->selectSQL()->setText(grouped ? listSql : allSql);
    addColumns(form->comp<db::GridTableView>(QStringLiteral("GridList")));
    form->setBounds(0, 0, 1000, 650);
    return form;
}

void openTemplate(kx::TKXForm* form)
{
    form->show();
    if (auto* groups = form->comp<db::DataSet>(QStringLiteral("GroupsDataSet")))
        groups->open();
    form->comp<db::DataSet>(QStringLiteral("ListDataSet"))->open();
    settle();
}

bool rowsShown(db::GridTableView* view)
{
    return view->shownModel()->rowCount() > 0 && !view->cellText(0, 0).isEmpty();
}

void createDatabase()
{
    auto& sandbox = db::testing::EmbeddedSandbox::instance();
    g_path = sandbox.databasePath(QStringLiteral("templates_bench"));
    const int perGroup = std::max(1, g_goods / g_groups);
    sandbox
        .createDatabase(g_path,
                        {
                            "CREATE TABLE GROUPS (IDKEY INTEGER NOT NULL PRIMARY KEY, IDPARENT INTEGER, NAME VARCHAR(60))",
                            "CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, IDGROUP INTEGER, NAME VARCHAR(60), CODE INTEGER,"
                            " PRICE NUMERIC(15,2))",
                            "CREATE INDEX GOODS_GROUP ON GOODS (IDGROUP)",
                            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN"
                                           " INSERT INTO GROUPS VALUES (:I, IIF(:I <= 10, 255, 1 + MOD(:I, 10)), 'Group ' || :I);"
                                           " I = I + 1; END END")
                                .arg(g_groups),
                            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN"
                                           " INSERT INTO GOODS VALUES (:I + 1, 1 + :I / %2, 'Article ' || LPAD(:I + 1, 6, '0'), :I + 1,"
                                           " MOD(:I, 1000) * 1.25); I = I + 1; END END")
                                .arg(g_goods)
                                .arg(perGroup),
                        })
        ->close();
}

void report(const char* what, const Figures& ours, const Figures* bare, double goal)
{
    std::printf("%-44s best %8.1f ms  median %8.1f ms", what, ours.best(), ours.median());
    if (bare)
        std::printf("   bare best %7.1f ms  ratio %.2f", bare->best(), ours.best() / std::max(0.001, bare->best()));
    if (goal > 0)
        std::printf("   goal < %.0f ms", goal);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    db::testing::EmbeddedSandbox::instance();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMORA_DEBUG_LOG", "0");
    QApplication app(argc, argv);
    if (argc > 1)
        g_goods = std::max(1000, atoi(argv[1]));
    if (argc > 2)
        g_groups = std::max(10, atoi(argv[2]));
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 7;
    kx::InitKXAppUnit();
    kx::InitKXRun();

    const auto t0 = Clock::now();
    createDatabase();
    std::printf("templates_bench: %d goods in %d groups (database made in %.1f s), %d runs each\n", g_goods, g_groups,
                ms(Clock::now() - t0) / 1000, runs);

    Figures searchAllCpu, fetchAllCpu;
    Figures bareGroup, bareTree, openGroup, bareAll, openAll, searchGroup, searchAll, switchGroup, fetchAll, readAhead,
        readAheadPause, searchAhead;
    for (int run = 0; run < runs; ++run) {
        {
            auto t = Clock::now();
            Bare bare(listSql, true);
            if (!rowsShown(bare.view))
                std::fprintf(stderr, "bare grid shows no rows\n");
            bareGroup.add(ms(Clock::now() - t));
        }
        {
            auto t = Clock::now();
            Bare bare(listSql, true, true);
            if (!rowsShown(bare.view))
                std::fprintf(stderr, "bare grid and tree show no rows\n");
            bareTree.add(ms(Clock::now() - t));
        }
        {
            auto t = Clock::now();
            std::unique_ptr<kx::TKXForm> form(templateForm(QStringLiteral("Tfrmtreeguide"), true));
            openTemplate(form.get());
            auto* view = form->comp<db::GridTableView>(QStringLiteral("GridList"));
            if (!rowsShown(view))
                std::fprintf(stderr, "the form shows no rows\n");
            openGroup.add(ms(Clock::now() - t));

            // Incremental search to the last article of the group.
            const int perGroup = std::max(1, g_goods / g_groups);
            view->tableView()->setCurrentIndex(view->shownModel()->index(0, 0));
            t = Clock::now();
            const bool found = view->incSearch(QStringLiteral("Article %1").arg(perGroup, 6, 10, QChar(u'0')));
            searchGroup.add(ms(Clock::now() - t));
            if (!found)
                std::fprintf(stderr, "search in the group found nothing\n");

            // Switching to the next group: the list reopens for its key.
            auto* groups = form->comp<db::DataSet>(QStringLiteral("GroupsDataSet"));
            groups->locate(QStringLiteral("IDKEY"), Variant(1 + (run % (g_groups - 1))));
            settle();
            t = Clock::now();
            groups->locate(QStringLiteral("IDKEY"), Variant(2 + (run % (g_groups - 1))));
            settle();
            switchGroup.add(ms(Clock::now() - t));
            if (!rowsShown(view))
                std::fprintf(stderr, "the next group shows no rows\n");
        }
        {
            auto t = Clock::now();
            Bare bare(allSql, false);
            bareAll.add(ms(Clock::now() - t));
            // What any search near the end must at least wait for: the rows before it.
            t = Clock::now();
            const double c = cpuMs();
            bare.ds->fetchAll();
            fetchAll.add(ms(Clock::now() - t));
            fetchAllCpu.add(cpuMs() - c);
        }
        {
            auto t = Clock::now();
            std::unique_ptr<kx::TKXForm> form(templateForm(QStringLiteral("TfrmGuide"), false));
            openTemplate(form.get());
            auto* view = form->comp<db::GridTableView>(QStringLiteral("GridList"));
            openAll.add(ms(Clock::now() - t));
            view->tableView()->setCurrentIndex(view->shownModel()->index(0, 0));
            t = Clock::now();
            const double c = cpuMs();
            const bool found = view->incSearch(QStringLiteral("Article %1").arg(g_goods - 10, 6, 10, QChar(u'0')));
            searchAll.add(ms(Clock::now() - t));
            searchAllCpu.add(cpuMs() - c);
            if (!found)
                std::fprintf(stderr, "search in the whole list found nothing\n");
        }
        {
            std::unique_ptr<kx::TKXForm> form(templateForm(QStringLiteral("TfrmGuide"), false));
            openTemplate(form.get());
            auto* view = form->comp<db::GridTableView>(QStringLiteral("GridList"));
            // The user looks at the first rows; the list reads on while the program is idle.
            auto t = Clock::now();
            double pause = 0;
            while (view->readingAhead()) {
                const auto s = Clock::now();
                QCoreApplication::processEvents();
                pause = std::max(pause, ms(Clock::now() - s));
            }
            readAhead.add(ms(Clock::now() - t));
            readAheadPause.add(pause);
            view->tableView()->setCurrentIndex(view->shownModel()->index(0, 0));
            t = Clock::now();
            const bool found = view->incSearch(QStringLiteral("Article %1").arg(g_goods - 10, 6, 10, QChar(u'0')));
            searchAhead.add(ms(Clock::now() - t));
            if (!found)
                std::fprintf(stderr, "search in the list read ahead found nothing\n");
        }
    }
    // The same search once NAME has an index: each form with a database attachment of its own
    // as above (the engine reads every page afresh when the last attachment went), and with
    // the database kept attached meanwhile, as an application keeps it.
    const auto searchWithIndex = [&](Figures& figures) {
        for (int run = 0; run < runs; ++run) {
            std::unique_ptr<kx::TKXForm> form(templateForm(QStringLiteral("TfrmGuide"), false));
            openTemplate(form.get());
            auto* view = form->comp<db::GridTableView>(QStringLiteral("GridList"));
            view->tableView()->setCurrentIndex(view->shownModel()->index(0, 0));
            const auto t = Clock::now();
            const bool found = view->incSearch(QStringLiteral("Article %1").arg(g_goods - 10, 6, 10, QChar(u'0')));
            figures.add(ms(Clock::now() - t));
            if (!found)
                std::fprintf(stderr, "search with an index found nothing\n");
        }
    };
    auto attached = db::client::Attachment::open(db::testing::EmbeddedSandbox::instance().params(g_path));
    {
        db::client::Transaction tra(attached);
        tra.start();
        tra.executeImmediate(QStringLiteral("CREATE INDEX GOODS_NAME ON GOODS (NAME)"));
        tra.commit();
    }
    Figures searchIndexed;
    searchWithIndex(searchIndexed);
    attached->close();
    Figures searchIndexedFresh;
    searchWithIndex(searchIndexedFresh);
    report("open Tfrmtreeguide (tree + first group)", openGroup, &bareGroup, 300);
    report("  the same beside a bare grid and tree list", openGroup, &bareTree, 300);
    report("open TfrmGuide (whole list, first rows)", openAll, &bareAll, 300);
    report("incremental search, last row of a group", searchGroup, nullptr, 50);
    report("search near the end, typed at once", searchAll, &fetchAll, 0);
    std::printf("  (no index on NAME; goal: no slower than the bare grid fetching all its rows, ratio <= 1)\n");
    report("  the bare grid fetching all its rows", fetchAll, nullptr, 0);
    report("  processor time of the search", searchAllCpu, &fetchAllCpu, 0);
    report("  the same search, NAME indexed", searchIndexed, nullptr, 50);
    report("    each form attaching the database afresh", searchIndexedFresh, nullptr, 0);
    report("search near the end, the list read ahead", searchAhead, nullptr, 50);
    report("  reading ahead, from the list shown", readAhead, nullptr, 0);
    report("  its longest pause of the program", readAheadPause, nullptr, 0);
    report("switch group (list reopens)", switchGroup, nullptr, 50);
    kx::DoneKXRun();
    kx::DoneKXAppUnit();
    vcl::Application::shutdown();
    return 0;
}
