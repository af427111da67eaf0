// What the grid shows around its rows, on real data offscreen: band headers over their
// columns in the banded view (order, widths, hidden bands, moving a band), and the grid's own
// texts (group box hint, header menu, filter bar, delete question) in the language of its
// form or of the application.

#include "platform/base/testing/header_drag.h"
#include "platform/db/controls/grid.h"
#include "platform/db/controls/grid_report_link.h"
#include "platform/db/tests/db_fixture.h"

#include "platform/base/prompter.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/ui_language.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vmo;
using namespace vmo::db;
using vmo::db::test::DbFixture;

namespace {

class GridLookTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        language = Prompter::language();
        exec("INSERT INTO GROUPS VALUES (1, 255, 'Молочные')");
        exec("INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE, ACTIVE, MADE) VALUES (1, 1, 'Молоко', 1.10, TRUE, DATE '2024-02-01')");
        exec("INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE, ACTIVE, MADE) VALUES (2, 1, 'Кефир', 2.20, FALSE, DATE '2024-02-02')");
        exec("INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE, ACTIVE, MADE) VALUES (3, 1, 'Сметана', 3.30, TRUE, DATE '2024-02-03')");
        goods = dataSet("SELECT G.ID, G.IDGROUP, G.NAME, G.PRICE, G.ACTIVE, G.MADE FROM GOODS G ORDER BY G.ID", "ListDataSet");
        goods->autoUpdateOptions()->updateTableName = "GOODS";
        source = new DataSource(owner.get());
        source->setDataSet(goods);
    }
    void TearDown() override
    {
        Prompter::setLanguage(language);
        DbFixture::TearDown();
    }
    // A view of the given class on a grid, owned by `by`, with columns for the fields.
    template <class View>
    View* makeView(vcl::Component* by, std::initializer_list<const char*> fields)
    {
        auto* grid = new Grid(by);
        if (auto* parent = qobject_cast<vcl::Control*>(by))
            grid->setParentControl(parent);
        auto* view = new View(by);
        view->setGrid(grid);
        view->dataController()->setDataSource(source);
        for (const char* f : fields) {
            GridColumn* c = view->createColumn();
            c->dataBinding()->fieldName = QString::fromLatin1(f);
            c->setCaption(QString::fromLatin1(f).toLower());
            c->setWidth(80);
        }
        view->layoutChanged();
        grid->widget()->resize(560, 220);
        return view;
    }

    DataSet* goods = nullptr;
    DataSource* source = nullptr;
    int language = 0;
};

GridBand* addBand(GridBandedTableView* view, const QString& caption)
{
    auto* band = qobject_cast<GridBand*>(view->bands()->add());
    band->setCaption(caption);
    return band;
}

void place(GridColumn* c, int band, int colIndex)
{
    auto* banded = qobject_cast<GridBandedColumn*>(c);
    ASSERT_TRUE(banded);
    banded->position()->bandIndex = band;
    banded->position()->colIndex = colIndex;
    banded->position()->notify();
}

// The captions of the shown columns from left to right.
// Two bands over four columns: "Товар" with the name and the price side by side over the date
// in a second row, "Состояние" with the active flag across both lines of a record.
GridBandedColumn* placeInTwoLines(GridBandedTableView* view)
{
    addBand(view, "Товар");
    addBand(view, "Состояние");
    place(view->columnByFieldName("NAME"), 0, 0);
    place(view->columnByFieldName("PRICE"), 0, 1);
    place(view->columnByFieldName("MADE"), 0, 0);
    place(view->columnByFieldName("ACTIVE"), 1, 0);
    auto* made = qobject_cast<GridBandedColumn*>(view->columnByFieldName("MADE"));
    made->position()->rowIndex = 1;
    made->position()->notify();
    return made;
}

QStringList shownOrder(GridTableView* view)
{
    QHeaderView* h = view->tableView()->horizontalHeader();
    QStringList out;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            out << view->visibleColumn(logical)->caption();
    }
    return out;
}

TEST_F(GridLookTest, BandsShowOverTheirColumnsAndFollowTheirWidths)
{
    auto* view = makeView<GridBandedTableView>(owner.get(), { "NAME", "PRICE", "ACTIVE", "MADE", "ID" });
    GridBand* article = addBand(view, "Товар");
    GridBand* state = addBand(view, "Состояние");
    // Stored out of order: the view shows band by band, by place within a band.
    place(view->columnByFieldName("NAME"), 0, 1);
    place(view->columnByFieldName("PRICE"), 1, 0);
    place(view->columnByFieldName("ACTIVE"), 1, 1);
    place(view->columnByFieldName("MADE"), 0, 0);
    place(view->columnByFieldName("ID"), 7, 0); // no such band: after the bands
    goods->open();
    goods->fetchAll();
    view->grid()->widget()->show();
    EXPECT_EQ(shownOrder(view), QStringList({ "made", "name", "price", "active", "id" }));
    EXPECT_EQ(view->column(0)->caption(), "name") << "the columns keep their index";
    EXPECT_TRUE(view->bandHeader()->isVisible());

    // Each band spans its columns; its width is theirs together.
    QHeaderView* h = view->tableView()->horizontalHeader();
    auto spans = view->bandSpans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].band, article);
    EXPECT_EQ(spans[0].x, 0);
    EXPECT_EQ(spans[0].width, 160);
    EXPECT_EQ(spans[1].band, state);
    EXPECT_EQ(spans[1].x, 160);
    EXPECT_EQ(article->width(), 160);
    h->resizeSection(view->shownColumnOf(view->columnByFieldName("NAME")), 140);
    EXPECT_EQ(article->width(), 220);
    spans = view->bandSpans();
    EXPECT_EQ(spans[0].width, 220);
    EXPECT_EQ(spans[1].x, 220);

    // A band moved by dragging its header takes its columns along.
    QWidget* header = view->bandHeader();
    const int y = header->height() / 2;
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(230, y));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(10, y));
    EXPECT_EQ(view->band(0), state);
    EXPECT_EQ(shownOrder(view), QStringList({ "price", "active", "made", "name", "id" }));
    EXPECT_EQ(qobject_cast<GridBandedColumn*>(view->columnByFieldName("NAME"))->position()->bandIndex, 1);

    const QString dir = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    EXPECT_TRUE(view->grid()->widget()->grab().save(dir + QStringLiteral("/db_grid_bands.png")));

    // A hidden band hides its columns; without band headers the line goes.
    state->setVisible(false);
    EXPECT_EQ(shownOrder(view), QStringList({ "made", "name", "id" }));
    ASSERT_EQ(view->bandSpans().size(), 1u);
    view->optionsView()->bandHeaders = false;
    view->optionsView()->notify();
    EXPECT_FALSE(view->bandHeader()->isVisible());
    view->grid()->widget()->hide();
}

// A column sized by the user at its header keeps that width as its Width (what scripts read
// and forms store); sizes the grid sets itself do not change it.
TEST_F(GridLookTest, ColumnSizedAtItsHeaderKeepsItsWidth)
{
    auto* view = makeView<GridTableView>(owner.get(), { "NAME", "PRICE" });
    goods->open();
    view->grid()->widget()->show();
    QHeaderView* h = view->tableView()->horizontalHeader();
    GridColumn* name = view->columnByFieldName("NAME");
    const int section = view->shownColumnOf(name);
    ASSERT_EQ(h->sectionSize(section), 80);

    test_events::dragSectionEdge(h, section, 40);
    EXPECT_EQ(h->sectionSize(section), 120);
    EXPECT_EQ(name->width(), 120);
    const QByteArray stored = vcl::writeComponent(owner.get());
    EXPECT_TRUE(stored.contains("Width = 120")) << stored.constData();

    h->resizeSection(view->shownColumnOf(view->columnByFieldName("PRICE")), 150);
    EXPECT_EQ(view->columnByFieldName("PRICE")->width(), 80);
    view->grid()->widget()->hide();
}

// A band with several rows of columns: a record takes as many lines as the band has rows,
// each row spans the band, and the mouse, the editor, the search and the header captions
// follow the cells where they show.
TEST_F(GridLookTest, BandRowsLayTheirColumnsOutInLines)
{
    owner->setName("Form1");
    auto* view = makeView<GridBandedTableView>(owner.get(), { "NAME", "PRICE", "MADE", "ACTIVE" });
    view->setName("GridList");
    view->grid()->setName("cxGrid1");
    for (int i = 0; i < view->columnCount(); ++i)
        view->column(i)->setName(QStringLiteral("GridList") + view->column(i)->fieldName());
    QTableView* t = view->tableView();
    const int line = t->verticalHeader()->defaultSectionSize();
    GridBandedColumn* made = placeInTwoLines(view);
    goods->open();
    goods->fetchAll();
    view->optionsBehavior()->incSearch = true;
    view->optionsBehavior()->notify();
    view->grid()->widget()->show();
    QApplication::processEvents();

    ASSERT_EQ(view->recordLines(), 2);
    EXPECT_EQ(t->rowHeight(0), 2 * line);
    EXPECT_FALSE(t->horizontalHeader()->isVisible()) << "the captions show in the band header";
    auto cell = [&](int row, const char* field) {
        return t->visualRect(view->shownModel()->index(row, view->shownColumnOf(view->columnByFieldName(QString::fromLatin1(field)))));
    };
    // Row 0 of the band: name and price side by side; row 1: the date across the band.
    const QRect name = cell(0, "NAME"), price = cell(0, "PRICE"), date = cell(0, "MADE"), active = cell(0, "ACTIVE");
    EXPECT_EQ(name.top(), price.top());
    EXPECT_EQ(name.height(), line);
    EXPECT_EQ(date.top(), name.top() + line);
    EXPECT_EQ(date.left(), name.left());
    EXPECT_EQ(date.width(), 160) << "the band is as wide as its widest row";
    EXPECT_EQ(active.left(), date.right() + 1);
    EXPECT_EQ(active.height(), 2 * line) << "a band of one row fills the record's height";
    EXPECT_EQ(cell(1, "MADE").top(), date.top() + 2 * line);
    auto spans = view->bandSpans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].width, 160);
    EXPECT_EQ(spans[1].x, 160);

    // The cell under the mouse is the shown one.
    const QRect second = cell(1, "MADE");
    EXPECT_EQ(t->indexAt(second.center()).column(), view->shownColumnOf(made));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(t->currentIndex().row(), 1);
    EXPECT_EQ(t->currentIndex().column(), view->shownColumnOf(made));
    EXPECT_EQ(goods->fieldByName("ID")->asInteger(), 2);

    // The search looks in the focused column, wherever it shows.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell(0, "NAME").center());
    EXPECT_EQ(goods->fieldByName("ID")->asInteger(), 1);
    for (QChar ch : QStringLiteral("Сме")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(t, &press);
    }
    EXPECT_EQ(goods->fieldByName("ID")->asInteger(), 3);
    view->cancelIncSearch();

    // Wider than the view: the focused cell scrolls into sight where it stands in the record.
    view->columnByFieldName("NAME")->setWidth(400);
    QApplication::processEvents();
    ASSERT_GT(cell(0, "ACTIVE").right(), t->viewport()->width());
    t->setCurrentIndex(view->shownModel()->index(0, view->shownColumnOf(view->columnByFieldName("ACTIVE"))));
    EXPECT_GT(t->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(t->viewport()->rect().contains(cell(0, "ACTIVE"))) << "ACTIVE shows whole";
    t->setCurrentIndex(view->shownModel()->index(1, view->shownColumnOf(made)));
    EXPECT_EQ(t->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(cell(1, "MADE").left(), 0);
    view->columnByFieldName("NAME")->setWidth(80);
    QApplication::processEvents();

    // Grouped, a caption row runs across the view; the records keep their lines.
    view->groupBy(view->columnByFieldName("ACTIVE"), 0);
    ASSERT_TRUE(view->controller()->isGroupRow(0));
    const QRect caption = t->visualRect(view->shownModel()->index(0, 0));
    EXPECT_EQ(caption.left(), t->visualRect(view->shownModel()->index(1, view->shownColumnOf(view->columnByFieldName("NAME")))).left());
    EXPECT_GT(caption.right(), cell(1, "ACTIVE").left()) << "across both bands";
    EXPECT_EQ(t->indexAt(caption.center()).row(), 0);
    EXPECT_EQ(cell(1, "MADE").top(), cell(1, "NAME").top() + line);
    view->groupBy(view->columnByFieldName("ACTIVE"), -1);
    ASSERT_FALSE(view->controller()->isGroupRow(0));

    // The editor opens over the shown cell.
    view->optionsData()->editing = true;
    view->optionsData()->notify();
    const QModelIndex priceIndex = view->shownModel()->index(0, view->shownColumnOf(view->columnByFieldName("PRICE")));
    t->setCurrentIndex(priceIndex);
    t->edit(priceIndex);
    QApplication::processEvents();
    QWidget* editor = t->indexWidget(priceIndex) ? t->indexWidget(priceIndex) : QApplication::focusWidget();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(cell(0, "PRICE").contains(editor->geometry().center())) << editor->metaObject()->className();
    QTest::keyClick(editor, Qt::Key_Escape);

    // Column captions in the band header: a click on one sorts by it.
    QWidget* header = view->bandHeader();
    EXPECT_GE(header->height(), 3 * line);
    const QPoint dateCaption(header->height() > 0 ? t->frameWidth() + date.center().x() : 0, header->height() - 4);
    QTest::mouseClick(header, Qt::LeftButton, {}, dateCaption);
    EXPECT_EQ(made->sortOrder(), 1);

    // The footer has the record's lines, each summary under its cell.
    auto* sum = qobject_cast<SummaryItem*>(view->dataController()->summary()->footerSummaryItems()->add());
    sum->setFieldName("PRICE");
    sum->setKind(skSum);
    auto* count = qobject_cast<SummaryItem*>(view->dataController()->summary()->footerSummaryItems()->add());
    count->setFieldName("MADE");
    count->setKind(skCount);
    view->optionsView()->footer = true;
    view->optionsView()->notify();
    QApplication::processEvents();

    const QString dir = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    EXPECT_TRUE(view->grid()->widget()->grab().save(dir + QStringLiteral("/db_grid_band_rows.png")));
    made->setSortOrder(0);
    view->optionsView()->footer = false;
    view->optionsView()->notify();

    // The stored form reads back as it was written, rows and all.
    const QByteArray text = vcl::writeComponent(owner.get());
    EXPECT_TRUE(text.contains("Position.RowIndex = 1")) << text.toStdString();
    vcl::Component copy;
    vcl::readComponent(text, &copy);
    EXPECT_EQ(vcl::writeComponent(&copy), text);
    auto* view2 = copy.comp<GridBandedTableView>("GridList");
    ASSERT_TRUE(view2);
    EXPECT_EQ(view2->recordLines(), 2);

    // Back to one row: one line per record and the table's own header again.
    made->position()->rowIndex = 0;
    made->position()->notify();
    EXPECT_EQ(view->recordLines(), 1);
    EXPECT_EQ(t->rowHeight(0), line);
    EXPECT_TRUE(t->horizontalHeader()->isVisible());
    EXPECT_EQ(t->horizontalHeader()->sectionSize(view->shownColumnOf(made)), 80);
    view->grid()->widget()->hide();
}

// In a band of several rows, a column caption's edge dragged with the mouse sets the column's
// width, and with ColumnAutoWidth the bands share the view's width, following it.
TEST_F(GridLookTest, BandRowsFollowTheMouseAndTheViewsWidth)
{
    auto* view = makeView<GridBandedTableView>(owner.get(), { "NAME", "PRICE", "MADE", "ACTIVE" });
    placeInTwoLines(view);
    goods->open();
    view->grid()->widget()->show();
    QApplication::processEvents();
    ASSERT_EQ(view->recordLines(), 2);
    QTableView* t = view->tableView();
    auto cell = [&](const char* field) {
        return t->visualRect(view->shownModel()->index(0, view->shownColumnOf(view->columnByFieldName(QString::fromLatin1(field)))));
    };
    ASSERT_EQ(cell("NAME").width(), 80);

    // The edge of the name's caption, in the band header's second line, dragged 40 to the right.
    QWidget* header = view->bandHeader();
    const QRect nameCell = cell("NAME");
    const int x = nameCell.right() + t->frameWidth() + (t->verticalHeader()->isVisible() ? t->verticalHeader()->width() : 0);
    // The header: the band line, then a line of captions per line of a record.
    const int captionY = header->height() / 2;
    QTest::mouseMove(header, QPoint(x, captionY));
    EXPECT_EQ(header->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(x, captionY));
    QTest::mouseMove(header, QPoint(x + 20, captionY));
    QTest::mouseMove(header, QPoint(x + 40, captionY));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(x + 40, captionY));
    QApplication::processEvents();
    EXPECT_EQ(view->columnByFieldName("NAME")->width(), 120);
    EXPECT_EQ(cell("NAME").width(), 120);
    EXPECT_EQ(cell("MADE").width(), 200) << "the row below spans the wider band";
    EXPECT_EQ(view->columnByFieldName("PRICE")->width(), 80) << "the neighbour keeps its width";

    // ColumnAutoWidth: the bands fill the view, in proportion, whatever its width.
    view->optionsView()->columnAutoWidth = true;
    view->optionsView()->notify();
    QApplication::processEvents();
    auto spans = view->bandSpans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].width + spans[1].width, t->viewport()->width());
    EXPECT_NEAR(double(spans[0].width) / spans[1].width, 200.0 / 80.0, 0.05);
    view->grid()->widget()->resize(760, 220);
    QApplication::processEvents();
    spans = view->bandSpans();
    EXPECT_EQ(spans[0].width + spans[1].width, t->viewport()->width());
    EXPECT_EQ(cell("ACTIVE").right() + 1, t->viewport()->width());
    EXPECT_FALSE(t->horizontalScrollBar()->isVisible());
    const QString dir = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    EXPECT_TRUE(view->grid()->widget()->grab().save(dir + QStringLiteral("/db_grid_band_rows_auto_width.png")));
    view->grid()->widget()->hide();
}

// Quick print of a banded view prints what it shows: band captions over their columns, the
// columns in the shown order, a hidden band and its columns left out, and a record in as
// many lines as its band has rows.
TEST_F(GridLookTest, QuickPrintShowsTheBandsAsTheGridDoes)
{
    auto* view = makeView<GridBandedTableView>(owner.get(), { "NAME", "PRICE", "MADE", "ACTIVE", "ID" });
    addBand(view, "Товар");
    addBand(view, "Служебные");
    addBand(view, "Состояние");
    place(view->columnByFieldName("PRICE"), 0, 0);
    place(view->columnByFieldName("NAME"), 0, 1);
    place(view->columnByFieldName("MADE"), 0, 0);
    place(view->columnByFieldName("ID"), 1, 0);
    place(view->columnByFieldName("ACTIVE"), 2, 0);
    auto* made = qobject_cast<GridBandedColumn*>(view->columnByFieldName("MADE"));
    made->position()->rowIndex = 1;
    made->position()->notify();
    view->band(1)->setVisible(false);
    goods->open();
    view->grid()->widget()->show();
    QApplication::processEvents();

    auto* printer = new vcl::ComponentPrinter(owner.get());
    auto* link = new GridReportLink(owner.get());
    link->setComponent(view->grid());
    link->setComponentPrinter(printer);
    link->reportTitle()->text = QStringLiteral("Товары по полосам");
    const vcl::ReportTable table = link->buildTable();
    QStringList captions;
    for (const vcl::ReportTable::Column& c : table.columns)
        captions << c.caption;
    EXPECT_EQ(captions, QStringList({ "price", "name", "made", "active" })) << "shown order, the hidden band's column left out";
    EXPECT_EQ(table.lines, 2);
    ASSERT_EQ(table.bands.size(), 2u);
    EXPECT_EQ(table.bands[0].caption, "Товар");
    EXPECT_EQ(table.bands[0].width, 160);
    EXPECT_EQ(table.bands[1].caption, "Состояние");
    EXPECT_EQ(table.bands[1].x, 160);
    // The date under price and name, across the band; the state beside the band.
    EXPECT_EQ(table.columns[2].row, 1);
    EXPECT_EQ(table.columns[2].x, 0);
    EXPECT_EQ(table.columns[2].width, 160);
    EXPECT_EQ(table.columns[1].x, table.columns[0].x + table.columns[0].width);
    EXPECT_EQ(table.columns[3].x, 160);
    EXPECT_EQ(table.columns[3].rows, 1);
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0][1], "Молоко");
    {
        // One row per band: the columns side by side under their band.
        made->position()->rowIndex = 0;
        made->position()->colIndex = 2;
        made->position()->notify();
        const vcl::ReportTable flat = link->buildTable();
        EXPECT_EQ(flat.lines, 1);
        ASSERT_EQ(flat.columns.size(), 4u);
        EXPECT_EQ(flat.columns[2].caption, "made");
        EXPECT_EQ(flat.columns[2].x, 160);
        EXPECT_EQ(flat.columns[3].x, 240);
        ASSERT_EQ(flat.bands.size(), 2u);
        EXPECT_EQ(flat.bands[0].width, 240);
        EXPECT_EQ(flat.bands[1].x, 240);
        made->position()->rowIndex = 1;
        made->position()->colIndex = 0;
        made->position()->notify();
    }

    QTemporaryDir dir;
    const QString pdf = dir.filePath("bands.pdf");
    link->exportToPdf(pdf);
    QProcess p;
    p.start("pdftotext", { "-layout", pdf, "-" });
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    auto lineOf = [&](const QString& text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i;
        return -1;
    };
    for (const char* expected : { "Товары по полосам", "Товар", "Состояние", "price", "made", "Сметана" })
        EXPECT_GE(lineOf(QString::fromUtf8(expected)), 0) << expected;
    EXPECT_LT(lineOf(QStringLiteral("Служебные")), 0) << "a hidden band is not printed";
    EXPECT_LT(lineOf(QStringLiteral(" id ")), 0);
    EXPECT_LT(lineOf(QStringLiteral("Состояние")), lineOf(QStringLiteral("price"))) << "band captions over the columns";
    EXPECT_EQ(lineOf(QStringLiteral("price")), lineOf(QStringLiteral("name")));
    EXPECT_GT(lineOf(QStringLiteral("made")), lineOf(QStringLiteral("price"))) << "the second row of the band below the first";
    const QString firstDate = table.rows[0][2];
    ASSERT_FALSE(firstDate.isEmpty());
    EXPECT_GT(lineOf(firstDate), lineOf(QStringLiteral("Молоко"))) << "a record over two lines";
    EXPECT_LT(lineOf(firstDate), lineOf(QStringLiteral("Кефир")));

    // The preview's first page, as the user sees it.
    QPrinter printerDevice(QPrinter::HighResolution);
    QPrintPreviewWidget preview(&printerDevice);
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, &preview, [&](QPrinter* target) { link->paintTo(*target); });
    preview.resize(700, 900);
    preview.show();
    preview.updatePreview();
    preview.fitToWidth();
    QApplication::processEvents();
    EXPECT_EQ(preview.pageCount(), 1);
    const QString artifacts = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts");
    QDir().mkpath(artifacts);
    EXPECT_TRUE(preview.grab().save(artifacts + QStringLiteral("/db_grid_bands_print_preview.png")));
    view->grid()->widget()->hide();
}

TEST_F(GridLookTest, TheGridsOwnTextsSpeakItsFormsLanguageOrTheApplications)
{
    struct Case {
        int language;
        const char* hint;
        const char* sortAscending;
        const char* filter;
        const char* deleteQuestion;
    };
    const Case cases[] = {
        { 0, "Перетащите сюда заголовок столбца, чтобы сгруппировать по нему", "Сортировать по возрастанию",
          "name содержит 'о' и active = True", "Удалить запись?" },
        { 1, "Перетягніть сюди заголовок стовпця, щоб згрупувати за ним", "Сортувати за зростанням", "name містить 'о' і active = True",
          "Видалити запис?" },
        { 2, "Drag a column header here to group by that column", "Sort Ascending", "name contains 'о' and active = True", "Delete record?" },
        { 3, "Húzzon ide egy oszlopfejlécet az oszlop szerinti csoportosításhoz", "Rendezés növekvő sorrendben",
          "name tartalmazza 'о' és active = True", "Törli a rekordot?" },
        { 7, "Drag a column header here to group by that column", "Sort Ascending", "name contains 'о' and active = True", "Delete record?" },
    };
    goods->open();
    for (bool onForm : { false, true }) {
        // The grid on a form that was given a language, or on a plain owner: the application's.
        vcl::Form form;
        vcl::Component* by = onForm ? static_cast<vcl::Component*>(&form) : owner.get();
        auto* view = makeView<GridTableView>(by, { "NAME", "ACTIVE" });
        view->dataController()->filter()->addItem("NAME", foContains, Variant(QStringLiteral("о")), QString());
        view->dataController()->filter()->addItem("ACTIVE", foEqual, Variant(true), QStringLiteral("True"));
        auto* hint = view->widget()->findChild<QLabel*>(QStringLiteral("groupByHint"));
        ASSERT_TRUE(hint);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.language) + (onForm ? " on a form" : " of the application"));
            if (onForm) {
                Prompter::setLanguage(c.language == 2 ? 0 : 2); // the form's language wins
                vcl::setFormLanguage(&form, c.language);
            } else {
                Prompter::setLanguage(c.language);
                vcl::notifyLanguageChanged();
            }
            EXPECT_EQ(hint->text(), QString::fromUtf8(c.hint));
            EXPECT_EQ(view->dataController()->filter()->filterText(), QString::fromUtf8(c.filter));

            // The header menu, read while it is open and then closed.
            QStringList menuTexts;
            QTimer::singleShot(0, [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) {
                        for (QAction* a : menu->actions())
                            menuTexts << a->text();
                        menu->close();
                    }
            });
            emit view->tableView()->horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
            ASSERT_FALSE(menuTexts.isEmpty());
            EXPECT_EQ(menuTexts.first(), QString::fromUtf8(c.sortAscending));

            // Ctrl+Delete asks in the same language.
            ScriptedPrompter answers;
            answers.answer(mrCancel);
            PrompterScope scope(answers);
            view->tableView()->setFocus();
            QTest::keyClick(view->tableView(), Qt::Key_Delete, Qt::ControlModifier);
            ASSERT_EQ(answers.calls().size(), 1u);
            EXPECT_EQ(answers.calls()[0].text, QString::fromUtf8(c.deleteQuestion));
        }
        view->dataController()->filter()->clear();
        delete view->grid();
        delete view;
    }
}

} // namespace
