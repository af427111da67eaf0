// The document list and the document over receipts on the embedded engine: the quick
// periods (a pure table, then the list filtered by them across month and year ends with its
// footer total against a SUM query), the texts and entries of the period list, the document's
// settings object, and closing a document with posted rows under each answer of the question
// (checked from a second attachment), and after its transaction's time-out.

#include "templates/tests/template_env.h"

#include "templates/documents/invoice.h"
#include "templates/documents/period_list.h"
#include "templates/documents/quick_period.h"

#include "platform/base/clock.h"
#include "platform/db/client/statement.h"
#include "platform/db/controls/grid.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/transaction.h"
#include "platform/db/testing/firebird_sandbox.h"
#include "platform/rtti/dispatch.h"
#include "platform/vcl/edit_controls.h"
#include "platform/vcl/layout.h"
#include "platform/vcl/period_edit.h"

#include <QDir>

using namespace vmo;
using namespace vmo::templates;
using namespace vmo::templates::test;

namespace {

QDate d(int y, int m, int day) { return QDate(y, m, day); }

// Each row names an entry, the day it is asked on and the first and last day expected, both
// included. The entries come in threes for day, week, month and year: 1 to 3 are today, yesterday
// and tomorrow, while the others run previous, current, next.
TEST(QuickPeriodTest, EntriesAcrossWeekMonthAndYearEnds)
{
    struct Case {
        int entry;
        QDate today, first, last;
    };
    // Weeks run from Monday to Sunday: 13 March 2024 lies in the week of the 11th to the 17th, so
    // entry 4 gives the 4th to the 10th. The leap year shows in entry 7, which ends on 29
    // February.
    const Case cases[] = {
        // A Wednesday: every entry.
        { 1, d(2024, 3, 13), d(2024, 3, 13), d(2024, 3, 13) },
        { 2, d(2024, 3, 13), d(2024, 3, 12), d(2024, 3, 12) },
        { 3, d(2024, 3, 13), d(2024, 3, 14), d(2024, 3, 14) },
        { 4, d(2024, 3, 13), d(2024, 3, 4), d(2024, 3, 10) },
        { 5, d(2024, 3, 13), d(2024, 3, 11), d(2024, 3, 17) },
        { 6, d(2024, 3, 13), d(2024, 3, 18), d(2024, 3, 24) },
        { 7, d(2024, 3, 13), d(2024, 2, 1), d(2024, 2, 29) },
        { 8, d(2024, 3, 13), d(2024, 3, 1), d(2024, 3, 31) },
        { 9, d(2024, 3, 13), d(2024, 4, 1), d(2024, 4, 30) },
        { 10, d(2024, 3, 13), d(2023, 1, 1), d(2023, 12, 31) },
        { 11, d(2024, 3, 13), d(2024, 1, 1), d(2024, 12, 31) },
        { 12, d(2024, 3, 13), d(2025, 1, 1), d(2025, 12, 31) },
        // Weeks seen from a Sunday and from a Monday.
        { 5, d(2024, 3, 17), d(2024, 3, 11), d(2024, 3, 17) },
        { 5, d(2024, 3, 11), d(2024, 3, 11), d(2024, 3, 17) },
        // A week across the year's end.
        { 5, d(2026, 1, 1), d(2025, 12, 29), d(2026, 1, 4) },
        // Shifted months stop at the end of a shorter month.
        { 7, d(2024, 3, 31), d(2024, 2, 1), d(2024, 2, 29) },
        { 7, d(2024, 10, 31), d(2024, 9, 1), d(2024, 9, 30) },
        { 9, d(2023, 1, 31), d(2023, 2, 1), d(2023, 2, 28) },
        { 9, d(2024, 1, 31), d(2024, 2, 1), d(2024, 2, 29) },
        { 9, d(2024, 12, 15), d(2025, 1, 1), d(2025, 1, 31) },
        { 7, d(2024, 1, 15), d(2023, 12, 1), d(2023, 12, 31) },
        { 10, d(2024, 1, 1), d(2023, 1, 1), d(2023, 12, 31) },
    };
    for (const Case& c : cases) {
        const auto p = quickPeriod(c.entry, c.today);
        ASSERT_TRUE(p) << c.entry;
        EXPECT_EQ(p->first, c.first) << "entry " << c.entry << " on " << c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(p->second, c.last) << "entry " << c.entry << " on " << c.today.toString(Qt::ISODate).toStdString();
    }
    // Valid entries are 1 to 12, so both neighbours of the range and a negative number must give
    // no period.
    for (int none : { 0, -1, 13 })
        EXPECT_FALSE(quickPeriod(none, d(2024, 3, 13))) << none;
}

// Base for the list and document tests: SetUp() makes the receipts, attach() connects a template
// form to them, and receiptList() does in code what an application would add to the period list.
class DocumentsTest : public TemplateTest {
protected:
    void SetUp() override
    {
        TemplateTest::SetUp();
        // The statements run in this order and each is committed before the next, so the tables
        // exist when rows are inserted. The generators start at 100, clear of the receipt ids 1 to
        // 13, and the CHECK on PRICE is what a later test uses to make a post fail.
        std::vector<QString> statements;
        for (const char* sql : {
                 "CREATE TABLE RECEIPTS (ID INTEGER NOT NULL PRIMARY KEY, DOCDATE DATE NOT NULL, NUM VARCHAR(20),"
                 " CUSTOMER VARCHAR(60) CHARACTER SET UTF8, TOTAL NUMERIC(15,2))",
                 "CREATE GENERATOR GEN_RECEIPTS",
                 "SET GENERATOR GEN_RECEIPTS TO 100",
                 "CREATE TABLE RECEIPT_LINES (ID INTEGER NOT NULL PRIMARY KEY, IDRECEIPT INTEGER NOT NULL,"
                 " IDGOODS INTEGER, QTY NUMERIC(15,3), PRICE NUMERIC(15,2) CHECK (PRICE >= 0))",
                 "CREATE GENERATOR GEN_LINES",
                 "SET GENERATOR GEN_LINES TO 100",
             })
            statements.push_back(QString::fromLatin1(sql));
        // Receipts on the days around the ends of months and of the year.
        const char* days[] = { "2025-12-22", "2025-12-28", "2025-12-29", "2025-12-31", "2026-01-01", "2026-01-01",
                               "2026-01-04", "2026-01-05", "2026-01-31", "2026-02-01", "2026-02-28", "2026-03-01",
                               "2027-01-01" };
        int id = 1;
        for (const char* day : days) {
            // arg() replaces all three %1 at once. Totals are 10.25 times the id, so receipt 5 has
            // 51.25 and a missing or extra row changes the sum.
            statements.push_back(QStringLiteral("INSERT INTO RECEIPTS VALUES (%1, '%2', 'R-%1', 'Клиент %1', %3)")
                                     .arg(id)
                                     .arg(QLatin1String(day))
                                     .arg(QString::number(id * 10.25, 'f', 2)));
            ++id;
        }
        exec(statements);
    }

    // Each statement in a transaction of its own, over one attachment.
    void exec(const std::vector<QString>& statements)
    {
        auto att = db::client::Attachment::open(db::testing::EmbeddedSandbox::instance().params(database));
        for (const QString& sql : statements) {
            db::client::Transaction tra(att);
            tra.start();
            db::client::Statement st(att, tra, sql);
            st.execute(tra);
            tra.commit();
        }
    }
    void exec(const QString& sql) { exec(std::vector<QString> { sql }); }

    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A missing part is named in the failure, and the null pointer still goes
    // back to the caller.
    template <class T>
    T* part(kx::TKXForm* f, const char* name)
    {
        T* c = f->comp<T>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }

    // Adds a database component to the form and points the form's transactions and datasets at it.
    // Reads go by pFIBTransaction1 and changes by pFIBTransaction2, which is why posted rows can
    // wait uncommitted while the data remains readable.
    db::Database* attach(kx::TKXForm* form)
    {
        auto* db = new db::Database(form);
        db->setName(QStringLiteral("DB"));
        db->setDatabaseName(database);
        db->connectParams()->userName = QStringLiteral("SYSDBA");
        for (const char* t : { "pFIBTransaction1", "pFIBTransaction2" })
            if (auto* tr = form->comp<db::Transaction>(QString::fromLatin1(t)))
                tr->setDefaultDatabase(db);
        db->setDefaultTransaction(form->comp<db::Transaction>(QStringLiteral("pFIBTransaction1")));
        db->setDefaultUpdateTransaction(form->comp<db::Transaction>(QStringLiteral("pFIBTransaction2")));
        for (vcl::Component* c : form->components())
            if (auto* ds = qobject_cast<db::DataSet*>(c))
                ds->setDatabase(db);
        return db;
    }

    // A document list over the receipts: the period's dates go into the statement whenever
    // the period changes, as an application's script does.
    TfrmPeriodList* receiptList()
    {
        auto* f = static_cast<TfrmPeriodList*>(newTemplateForm("TfrmPeriodList"));
        forms.emplace_back(f);
        attach(f);
        auto* list = part<db::DataSet>(f, "ListDataSet");
        // Without a master, D1 and D2 get their values only from the OnChange handler below.
        list->setMasterSource(nullptr);
        list->selectSQL()->setText("SELECT R.ID, R.DOCDATE, R.NUM, R.CUSTOMER, R.TOTAL FROM RECEIPTS R"
                                   " WHERE R.DOCDATE BETWEEN :D1 AND :D2 ORDER BY R.DOCDATE, R.ID");
        auto* view = part<db::GridTableView>(f, "GridList");
        view->dataController()->setDataSource(part<db::DataSource>(f, "DSListDataSet"));
        // The order fixes the column indexes: TOTAL comes fourth, so the footer finds it as
        // column(3).
        for (const char* field : { "DOCDATE", "NUM", "CUSTOMER", "TOTAL" }) {
            db::GridColumn* col = view->createColumn();
            col->setName(QStringLiteral("GridList%1").arg(QLatin1String(field)));
            col->dataBinding()->fieldName = QString::fromLatin1(field);
            col->setWidth(field[0] == 'C' ? 220 : 110);
        }
        view->layoutChanged();
        // The tests read this total back as footerSummaryValue(0), so it has to be the footer's
        // first item.
        auto* total = qobject_cast<db::SummaryItem*>(view->dataController()->summary()->footerSummaryItems()->add());
        total->setKind(db::skSum);
        total->setColumn(view->column(3));
        auto* period = part<vcl::PeriodEdit>(f, "ComboPeriod");
        // The pointers are captured by value because the handler runs after this function has
        // returned. The list is closed before its parameters change and opened afterwards, so that
        // the statement runs again with the new dates.
        period->properties()->OnChange = [f, list, period](QObject*&) {
            Q_UNUSED(f);
            list->close();
            list->paramByName("D1")->setValue(Variant::fromDateTime(period->date1().startOfDay()));
            list->paramByName("D2")->setValue(Variant::fromDateTime(period->date2().startOfDay()));
            list->open();
        };
        return f;
    }

    db::DataSummary* footer(TfrmPeriodList* f) { return part<db::GridTableView>(f, "GridList")->dataController()->summary(); }
};

TEST_F(DocumentsTest, TheListFollowsTheQuickPeriodsAndItsFooterTotalIsTheSum)
{
    // 1 January 2026 is a Thursday, so the current week spans two years, and the previous month
    // and yesterday lie in the old one. The clock is fixed before the form is made, since the list
    // starts on today's date.
    FakeClock clock(QDateTime(d(2026, 1, 1), QTime(9, 30)));
    ClockScope scope(clock);
    TfrmPeriodList* f = receiptList();
    auto* combo = part<vcl::CxComboBox>(f, "ComboPeriodFast");
    auto* period = part<vcl::PeriodEdit>(f, "ComboPeriod");
    auto* list = part<db::DataSet>(f, "ListDataSet");

    // A fresh list shows today's documents.
    f->SetResources(0);
    EXPECT_EQ(combo->itemIndex(), 1);
    EXPECT_EQ(combo->properties()->items()->count(), 13);
    EXPECT_EQ(period->date1(), d(2026, 1, 1));
    EXPECT_EQ(period->date2(), d(2026, 1, 1));
    ASSERT_TRUE(list->active());

    // Each entry is checked against two sources: quickPeriod() for the dates in the edit, and a
    // separate query over the same dates for the rows and the total.
    for (int entry = 1; entry <= 12; ++entry) {
        combo->setItemIndex(entry);
        const auto p = quickPeriod(entry, clock.now().date());
        ASSERT_TRUE(p);
        EXPECT_EQ(period->date1(), p->first) << entry;
        EXPECT_EQ(period->date2(), p->second) << entry;
        const QString where = QStringLiteral(" FROM RECEIPTS WHERE DOCDATE BETWEEN '%1' AND '%2'")
                                  .arg(p->first.toString(Qt::ISODate), p->second.toString(Qt::ISODate));
        // All rows are fetched first, so the count and the footer cover the whole result.
        list->fetchAll();
        EXPECT_EQ(list->recordCount(), peek("SELECT COUNT(*)" + where).toInt()) << "entry " << entry;
        const Variant sum = peek("SELECT SUM(TOTAL)" + where);
        const Variant shown = footer(f)->footerSummaryValue(0);
        // SUM over no rows is NULL, as with entry 3, since 2 January has no receipts; the footer
        // may then show null or zero. Entry 1 adds receipts 5 and 6: 51.25 + 61.50 = 112.75.
        if (sum.isNull())
            EXPECT_TRUE(shown.isNull() || shown.toDouble() == 0) << entry;
        else
            EXPECT_EQ(shown.toCurrency(), sum.toCurrency()) << "entry " << entry << ": " << shown.toString().toStdString();
    }
    // The week across the year's end holds receipts of both years.
    combo->setItemIndex(5);
    list->fetchAll();
    // Receipts 3 to 7, dated from 29 December to 4 January.
    EXPECT_EQ(list->recordCount(), 5);

    // A period picked in the edit itself leaves the quick choice alone.
    period->setPeriod(d(2026, 1, 31), d(2026, 2, 1));
    EXPECT_EQ(combo->itemIndex(), 5);
    list->fetchAll();
    // Receipts 9 and 10, one on each of the two days, which shows that the handler also runs for a
    // period set directly.
    EXPECT_EQ(list->recordCount(), 2);

    // The choice stays through a language switch, and the period with it.
    f->SetResources(2);
    EXPECT_EQ(combo->itemIndex(), 5);
    EXPECT_EQ(combo->text(), "Current week");
    // Applying entry 5 again would have moved the start to 2025-12-29.
    EXPECT_EQ(period->date1(), d(2026, 1, 31));
    EXPECT_EQ(part<vcl::LayoutGroup>(f, "dxLayoutControl1Group3")->caption(), "Period view");
}

TEST_F(DocumentsTest, PeriodListEntriesAreReplacedOrAppended)
{
    FakeClock clock(QDateTime(d(2024, 3, 13), QTime(12, 0)));
    ClockScope scope(clock);
    struct Case {
        int before;
        int lang;
        int after;
        const char* entry1;
    };
    // Five entries are overwritten and filled up to 13; of 15, those past the thirteenth stay; an
    // empty list gets all 13. Language 5 has no texts, so its five entries keep their own names.
    for (const Case& c : { Case { 5, 0, 13, "Сегодня" }, Case { 15, 1, 15, "Сьогодні" }, Case { 0, 3, 13, "Ma" }, Case { 5, 5, 5, "x1" } }) {
        auto* f = static_cast<TfrmPeriodList*>(newTemplateForm("TfrmPeriodList"));
        forms.emplace_back(f);
        auto* combo = part<vcl::CxComboBox>(f, "ComboPeriodFast");
        for (int i = 0; i < c.before; ++i)
            combo->properties()->items()->add(QStringLiteral("x%1").arg(i));
        f->SetResources(c.lang);
        EXPECT_EQ(combo->properties()->items()->count(), c.after) << c.before << "/" << c.lang;
        if (c.after > 1) {
            EXPECT_EQ(combo->properties()->items()->get(1), QString::fromUtf8(c.entry1)) << c.lang;
        }
        if (c.before == 15) {
            EXPECT_EQ(combo->properties()->items()->get(14), "x14") << "extra entries stay";
        }
        if (c.lang <= 3) {
            EXPECT_EQ(part<vcl::PeriodEdit>(f, "ComboPeriod")->date1(), d(2024, 3, 13));
        }
    }
    // A list whose quick choice is made keeps it and its period.
    auto* f = static_cast<TfrmPeriodList*>(newTemplateForm("TfrmPeriodList"));
    forms.emplace_back(f);
    auto* combo = part<vcl::CxComboBox>(f, "ComboPeriodFast");
    f->SetResources(0);
    // Entry 11 would give the whole of 2024. The dates set by hand afterwards differ from it, so a
    // language switch that applied the entry again would show as 2024-01-01.
    combo->setItemIndex(11);
    auto* period = part<vcl::PeriodEdit>(f, "ComboPeriod");
    period->setPeriod(d(2020, 5, 5), d(2020, 5, 6));
    f->SetResources(1);
    EXPECT_EQ(combo->itemIndex(), 11);
    EXPECT_EQ(period->date1(), d(2020, 5, 5));
    EXPECT_EQ(part<vcl::Control>(f, "b_cancel")->text(), "Скачувати");
}

// ---- the document

class InvoiceTest : public DocumentsTest {
protected:
    // Opens the document form on one receipt with its lines. The title is opened before the lines
    // because nothing here sets the lines' :ID parameter, which has to come from the title's row.
    TfrmInvoice* receipt(int id)
    {
        auto* f = static_cast<TfrmInvoice*>(newTemplateForm("TfrmInvoice"));
        forms.emplace_back(f);
        attach(f);
        auto* title = part<db::DataSet>(f, "DocTitle");
        title->selectSQL()->setText(QStringLiteral("SELECT ID, DOCDATE, NUM, CUSTOMER, TOTAL FROM RECEIPTS WHERE ID = %1").arg(id));
        title->autoUpdateOptions()->updateTableName = QStringLiteral("RECEIPTS");
        title->autoUpdateOptions()->keyFields = QStringLiteral("ID");
        auto* lines = part<db::DataSet>(f, "DocInside");
        lines->selectSQL()->setText("SELECT ID, IDRECEIPT, IDGOODS, QTY, PRICE FROM RECEIPT_LINES WHERE IDRECEIPT = :ID ORDER BY ID");
        lines->autoUpdateOptions()->updateTableName = QStringLiteral("RECEIPT_LINES");
        lines->autoUpdateOptions()->keyFields = QStringLiteral("ID");
        lines->autoUpdateOptions()->generatorName = QStringLiteral("GEN_LINES");
        // The id is taken from GEN_LINES as soon as a record is appended, which is why addLine()
        // sets every field but ID.
        lines->autoUpdateOptions()->whenGetGenId = db::wgOnNewRecord;
        auto* view = part<db::GridTableView>(f, "GridInside");
        for (const char* field : { "IDGOODS", "QTY", "PRICE" }) {
            db::GridColumn* col = view->createColumn();
            col->setName(QStringLiteral("GridInside%1").arg(QLatin1String(field)));
            col->dataBinding()->fieldName = QString::fromLatin1(field);
        }
        view->layoutChanged();
        title->open();
        lines->open();
        return f;
    }
    // Leaves the line posted but not committed, the state the closing tests start from.
    void addLine(TfrmInvoice* f, int goods, double qty, double price)
    {
        auto* lines = part<db::DataSet>(f, "DocInside");
        lines->append();
        lines->fieldByName("IDRECEIPT")->setValue(part<db::DataSet>(f, "DocTitle")->fieldValue("ID"));
        lines->fieldByName("IDGOODS")->setValue(Variant(goods));
        lines->fieldByName("QTY")->setValue(Variant(qty));
        lines->fieldByName("PRICE")->setValue(Variant(price));
        lines->post();
    }
    int committedLines(int receiptId) { return peek(QStringLiteral("SELECT COUNT(*) FROM RECEIPT_LINES WHERE IDRECEIPT = %1").arg(receiptId)).toInt(); }
};

TEST_F(InvoiceTest, ClosingWithPostedLinesAsksAndNeverLosesThemSilently)
{
    struct Case {
        const char* name;
        int answer;
        bool closes;
        int committed;
    };
    // closes is the expected result of closeQuery(), and committed the line count seen right after
    // it. Cancel saves nothing, so it expects 0 although both rows are still pending.
    for (const Case& c : { Case { "yes commits", mrYes, true, 2 }, Case { "no rolls back", mrNo, true, 0 },
                           Case { "cancel keeps the window", mrCancel, false, 0 } }) {
        SCOPED_TRACE(c.name);
        // The first round commits two lines, which would otherwise be counted in the next.
        exec("DELETE FROM RECEIPT_LINES");
        TfrmInvoice* f = receipt(5);
        f->SetResources(0);
        addLine(f, 1, 2, 42.5);
        addLine(f, 2, 1, 95);
        EXPECT_EQ(committedLines(5), 0) << "posted, not committed";
        ASSERT_TRUE(f->hasPendingRows());
        // Nobody set Edited: the posted rows alone make the question (also in a normal window).
        prompter.answer(c.answer);
        EXPECT_EQ(f->closeQuery(), c.closes);
        ASSERT_FALSE(prompter.calls().empty());
        EXPECT_EQ(prompter.calls().back().text, "Документ был изменен. Сохранить?");
        EXPECT_EQ(committedLines(5), c.committed);
        if (!c.closes) {
            // The rows are still there to save.
            EXPECT_TRUE(f->hasPendingRows());
            // Saving after Cancel proves that the rows survived the refused close: both arrive in
            // the table, and the second closeQuery() passes without another answer being prepared.
            part<vcl::Action>(f, "DocSave")->execute();
            EXPECT_EQ(committedLines(5), 2);
            EXPECT_FALSE(f->hasPendingRows());
            EXPECT_TRUE(f->closeQuery()) << "nothing left to ask about";
        }
        // The form and its transactions go before the next round deletes from the same table over
        // another connection.
        forms.clear();
    }
}

TEST_F(InvoiceTest, SaveAndCancelActionsRunAndTheApplicationsCloseQueryStillDecides)
{
    TfrmInvoice* f = receipt(3);
    TInvoiceParams* p = f->InvoiceParams();
    p->SetSaveAction(part<vcl::Action>(f, "DocSave"));
    p->SetCancelAction(part<vcl::Action>(f, "DocCancel"));
    int refusals = 0;
    f->OnCloseQuery = [&](QObject*&, bool& canClose) {
        if (refusals > 0) {
            --refusals;
            canClose = false;
        }
    };
    // Edited without rows: Yes saves nothing, the close goes on.
    p->SetEdited(true);
    prompter.answer(mrYes);
    EXPECT_TRUE(f->closeQuery());
    // The application refuses after the user answered No: the cancel ran, the form stays.
    addLine(f, 3, 1, 120);
    // The single refusal comes after the cancel action has run: the row is rolled back, yet the
    // window stays.
    refusals = 1;
    prompter.answer(mrNo);
    EXPECT_FALSE(f->closeQuery());
    EXPECT_EQ(committedLines(3), 0);
    EXPECT_FALSE(f->hasPendingRows());
    // Without AskSaveInvoice nothing is asked.
    p->SetAskSaveInvoice(false);
    // The number of questions is compared before and after, because the earlier ones remain in the
    // list.
    const size_t asked = prompter.calls().size();
    EXPECT_TRUE(f->closeQuery());
    EXPECT_EQ(prompter.calls().size(), asked);
    // A failing save keeps the window open and the rows pending.
    p->SetAskSaveInvoice(true);
    addLine(f, 4, 1, 10);
    auto* lines = part<db::DataSet>(f, "DocInside");
    // This record is left unposted, so closeQuery() has to post it while saving. Its price of -1
    // breaks the CHECK, the exception passes through closeQuery(), and the good line with goods 4
    // is not committed either.
    lines->append();
    lines->fieldByName("IDRECEIPT")->setValue(Variant(3));
    lines->fieldByName("PRICE")->setValue(Variant(-1.0)); // the CHECK refuses it at post
    prompter.answer(mrYes);
    EXPECT_ANY_THROW(f->closeQuery());
    EXPECT_EQ(committedLines(3), 0);
    EXPECT_TRUE(f->hasPendingRows());
    // Drops the refused record alone; the posted line with goods 4 is the one row the next Yes
    // commits.
    lines->cancel();
    prompter.answer(mrYes);
    EXPECT_TRUE(f->closeQuery());
    EXPECT_EQ(committedLines(3), 1);
}

TEST_F(InvoiceTest, ATransactionTimeOutKeepsThePostedLines)
{
    TfrmInvoice* f = receipt(7);
    addLine(f, 5, 3, 31);
    auto* write = part<db::Transaction>(f, "pFIBTransaction2");
    int postponed = 0;
    write->OnTimeoutPostponed = [&](QObject*&) { ++postponed; };
    // Runs the time-out at once instead of waiting for it. With posted rows pending it is
    // postponed, which the handler reports once, and the later DocSave shows that the transaction
    // can still commit.
    write->timeoutNow();
    EXPECT_EQ(postponed, 1);
    EXPECT_TRUE(f->hasPendingRows());
    EXPECT_EQ(part<db::DataSet>(f, "DocInside")->recordCount(), 1);
    part<vcl::Action>(f, "DocSave")->execute();
    EXPECT_EQ(committedLines(7), 1);
}

TEST_F(InvoiceTest, SettingsTextsAndActionStates)
{
    TfrmInvoice* f = receipt(1);
    TInvoiceParams* p = f->InvoiceParams();
    auto* lines = part<db::DataSet>(f, "DocInside");
    auto* append = part<vcl::Action>(f, "DocAppend");

    // CycleAppend reaches the lines only once an action is set; the action goes alone.
    p->SetCycleAppend(true);
    EXPECT_FALSE(lines->cycleAppend());
    // Setting the action does not bring along the flag set before it, so the flag has to be set
    // again after the action to reach the dataset.
    p->SetCycleAppendAction(append);
    EXPECT_EQ(lines->cycleAction(), append);
    EXPECT_FALSE(lines->cycleAppend());
    p->SetCycleAppend(true);
    EXPECT_TRUE(lines->cycleAppend());

    // Assign copies the seven settings and keeps the form link.
    TInvoiceParams other;
    // other leaves CycleAppend unset, so the checks below can tell a copy of the settings from a
    // swap of the objects: p stays the same object, its CycleAppend is turned off and its form is
    // still f.
    other.SetEdited(true);
    other.SetAskSaveInvoice(false);
    other.SetAutoSaveInvoice(true);
    other.SetSaveAction(append);
    f->SetInvoiceParams(&other);
    EXPECT_EQ(f->InvoiceParams(), p);
    EXPECT_TRUE(p->Edited());
    EXPECT_FALSE(p->AskSaveInvoice());
    EXPECT_TRUE(p->AutoSaveInvoice());
    EXPECT_EQ(p->SaveAction(), append);
    EXPECT_FALSE(p->CycleAppend());
    EXPECT_EQ(p->form(), f);
    EXPECT_THROW(p->Assign(append), rtti::Error);

    // The ...ByEdited actions follow Edited.
    auto* save = part<vcl::Action>(f, "DocSaveByEdited");
    auto* print = part<vcl::Action>(f, "DocPrintByEdited");
    // Enabled states are worked out in update(), so it is called again after Edited changes.
    // Saving is offered with changes, printing without them.
    save->update();
    print->update();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(print->isEnabled());
    p->SetEdited(false);
    save->update();
    print->update();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(print->isEnabled());

    // Texts in three languages; 3 changes none but the question still speaks English.
    f->SetResources(1);
    EXPECT_EQ(part<vcl::Action>(f, "DcoClose")->caption(), "Закрити");
    f->SetResources(2);
    EXPECT_EQ(part<vcl::Action>(f, "DocSave")->caption(), "Save");
    // The English caption is left over from the language 2 call above, so the order of these calls
    // matters.
    f->SetResources(3);
    EXPECT_EQ(part<vcl::Action>(f, "DocSave")->caption(), "Save");
    EXPECT_EQ(f->saveQuestion(), "Invoice has been changed? Save?");
}

TEST_F(InvoiceTest, ScreenshotsOfAListAndADocument)
{
    FakeClock clock(QDateTime(d(2026, 1, 1), QTime(9, 30)));
    ClockScope scope(clock);
    // The folder must exist before the pictures are saved, as save() does not create it and would
    // return false.
    QDir().mkpath(ARTIFACTS_DIR);
    TfrmPeriodList* l = receiptList();
    l->setBounds(0, 0, 1000, 600);
    l->SetResources(0);
    part<vcl::CxComboBox>(l, "ComboPeriodFast")->setItemIndex(5);
    l->show();
    // Lets queued work run before the window is grabbed. The test checks only that a picture could
    // be written; its contents are not compared.
    processPosted();
    EXPECT_TRUE(l->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/templates_document_list.png")));

    TfrmInvoice* f = receipt(5);
    addLine(f, 1, 2, 42.5);
    addLine(f, 5, 1, 31);
    f->setBounds(0, 0, 900, 560);
    f->SetResources(0);
    f->show();
    processPosted();
    EXPECT_TRUE(f->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/templates_document.png")));
    // Gives up the two lines, which were posted just for the picture.
    part<vcl::Action>(f, "DocCancel")->execute();
}

} // namespace
