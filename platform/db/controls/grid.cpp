/*
 * A data set is shown in a table with sorting, grouping, filtering, a footer, incremental search
 * and an error text. The data source goes from GridDataController to the DataSetTableModel; the
 * table shows that model directly, or through GridViewModel when its configuration needs mapped
 * rows. Row numbers are thus either data rows or shown rows, and dataRowOf and shownRowOf convert
 * between them. Column changes end in layoutChanged; sort, group and filter changes go through
 * applySortAndGroups, which calls it too. The table's cursor and the data set's current row follow
 * each other, with m_following breaking the circle. Grid hosts the widget of one active view at a
 * time.
 */
#include "platform/db/controls/grid.h"
#include "platform/db/controls/grid_table.h"

#include "platform/db/client/db_error.h"

#include "platform/vcl/binding_types.h"
#include "platform/vcl/header_size_watch.h"
#include "platform/vcl/stdctrls.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::db {

// ---------------------------------------------------------------- data controller

GridDataController::GridDataController(QObject* parent)
    : vcl::Persistent(parent), m_summary(new DataSummary(this)), m_filter(new DataFilter(this))
{
}

// The view's changed callback hands the source on to the table model and refreshes the error text.
void GridDataController::setDataSource(DataSource* s)
{
    m_source = s;
    if (changed)
        changed();
}

void GridDataController::setOptions(int o)
{
    m_options = o;
    if (changed)
        changed();
}

// Counts the rows of the table model, not the shown rows: captions and filtering play no part.
int GridDataController::recordCount() const
{
    DataSetTableModel* m = model ? model() : nullptr;
    return m ? m->rowCount() : 0;
}

// recordIndex is a data row. itemIndex goes to the table model, which holds the visible columns
// only; GridRecord::value counts hidden ones too. With columns A, B (hidden) and C, index 1 means
// C here and B there.
Variant GridDataController::value(int recordIndex, int itemIndex) const
{
    DataSetTableModel* m = model ? model() : nullptr;
    DataSet* ds = m ? m->dataSet() : nullptr;
    Field* f = m ? m->fieldAt(itemIndex) : nullptr;
    if (!ds || !f || recordIndex < 0 || recordIndex >= ds->recordCount())
        return Variant::null();
    return variantOf(ds->cellAt(recordIndex, f->columnIndex()), f->kind());
}

// ---------------------------------------------------------------- controller

GridController::GridController(GridTableView* view) : vcl::Persistent(view), m_view(view) { }

// A shown row, so captions count when rows are grouped; -1 when the table has no current cell.
int GridController::focusedRowIndex() const
{
    const QModelIndex i = m_view->tableView()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// For a data row the data set is moved, and the table's cursor follows through currentRowChanged.
// A caption has no record, so there only the cursor moves. Rows out of range are ignored.
void GridController::setFocusedRowIndex(int r)
{
    const int row = m_view->dataRowOf(r);
    if (row >= 0)
        m_view->model()->setCurrentRow(row);
    else if (r >= 0 && r < m_view->shownModel()->rowCount())
        m_view->tableView()->setCurrentIndex(m_view->shownModel()->index(r, 0)); // a caption row
}

int GridController::selectedRowCount() const
{
    return int(m_view->tableView()->selectionModel()->selectedRows().size());
}

int GridController::selectedRowIndex(int i) const
{
    QModelIndexList rows = m_view->tableView()->selectionModel()->selectedRows();
    // The selection model promises no order, so the rows are sorted: with 7, 2 and 5 selected,
    // index 0 gives 2. The result is a shown row, and an index out of range raises.
    std::sort(rows.begin(), rows.end());
    if (i < 0 || i >= rows.size())
        throw DbError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return rows[i].row();
}

void GridController::selectAll()
{
    m_view->tableView()->selectAll();
}

void GridController::clearSelection()
{
    m_view->tableView()->clearSelection();
}

QString GridController::incSearchingText() const
{
    return m_view->incSearchingText();
}

void GridController::setIncSearchingText(const QString& t)
{
    if (t.isEmpty())
        m_view->cancelIncSearch();
    else
        m_view->incSearch(t);
}

bool GridController::isGroupRow(int rowIndex) const
{
    // Without mapping the table shows the plain data rows, which have no captions.
    return m_view->m_mapped && m_view->m_viewModel->isGroupRow(rowIndex);
}

void GridController::fullExpand()
{
    if (m_view->m_mapped)
        m_view->m_viewModel->expandAll(true);
}

void GridController::fullCollapse()
{
    if (m_view->m_mapped)
        m_view->m_viewModel->expandAll(false);
}

GridRecord::GridRecord(GridTableView* view) : vcl::Persistent(view), m_view(view) { }

// Reads from data row m_row. An item index out of range gives NULL; it is tested first because
// column() would raise.
Variant GridRecord::value(int itemIndex) const
{
    // By the view's item (column) index, shown or not.
    GridColumn* c = itemIndex >= 0 && itemIndex < m_view->columnCount() ? m_view->column(itemIndex) : nullptr;
    Field* f = c ? c->field() : nullptr;
    DataSet* ds = m_view->model()->dataSet();
    if (!f || !ds || f->columnIndex() < 0 || m_row < 0 || m_row >= ds->recordCount())
        return Variant::null();
    return variantOf(ds->cellAt(m_row, f->columnIndex()), f->kind());
}

// ---------------------------------------------------------------- view

GridTableView::GridTableView(QObject* owner)
    : vcl::Component(owner)
    , m_box(new QWidget)
    , m_table(new GridTable(m_box))
    , m_columnFooter(nullptr)
    , m_groupBox(new QWidget(m_box))
    , m_filterBar(new QWidget(m_box))
    , m_filterText(new QLabel(m_filterBar))
    , m_error(new QLabel(m_table))
    , m_searchLabel(new QLabel(m_box))
    , m_searchTimer(new QTimer(this))
    , m_readAheadTimer(new QTimer(this))
    , m_viewModel(new GridViewModel(this))
    , m_record(new GridRecord(this))
    , m_model(new DataSetTableModel(this))
    , m_controller(new GridDataController(this))
    , m_gridController(new GridController(this))
    , m_optionsView(new GridOptions(this))
    , m_optionsSelection(new GridOptions(this))
    , m_optionsBehavior(new GridOptions(this))
    , m_optionsData(new GridOptions(this))
{
    m_columnFooter = new GridFooter(this, m_box);
    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupBox);
    // The stretch of 1 gives the table the spare height; the bars around it keep their own. The
    // error label is a child of the table and lies over it, outside this layout.
    layout->addWidget(m_table, 1);
    layout->addWidget(m_columnFooter);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_searchLabel);
    m_columnFooter->setVisible(false);
    m_searchLabel->setVisible(false);

    // The filter bar: a button that drops the filter and the filter as text.
    auto* bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(4, 2, 4, 2);
    auto* clear = new QToolButton(m_filterBar);
    clear->setText(QStringLiteral("✕"));
    clear->setAutoRaise(true);
    bar->addWidget(clear);
    bar->addWidget(m_filterText, 1);
    m_filterBar->setVisible(false);
    connect(clear, &QToolButton::clicked, this, [this] { vcl::guarded(this, [this] { m_controller->filter()->clear(); }); });

    auto* groups = new QHBoxLayout(m_groupBox);
    groups->setContentsMargins(6, 4, 6, 4);
    m_groupBox->setAcceptDrops(true);
    m_groupBox->installEventFilter(this);
    m_groupBox->setAutoFillBackground(true);

    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setStyleSheet(QStringLiteral("QLabel { color: #a00000; background: palette(base); padding: 12px; }"));
    m_error->setVisible(false);

    // Starting the timer again restarts its 3 seconds; when they run out the search text is
    // dropped.
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(3000);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { cancelIncSearch(); });
    m_readAheadTimer->setSingleShot(true);
    connect(m_readAheadTimer, &QTimer::timeout, this, [this] { readAheadSlice(); });

    // The view model is fed from the start but shown only once showModel(true) is called.
    m_viewModel->setSourceModel(m_model);
    m_viewModel->groupCaption = [this](const QString& fieldName) {
        GridColumn* c = columnByFieldName(fieldName);
        return c && !c->caption().isEmpty() ? c->caption() : fieldName;
    };
    // The hook sits on the table model, so its row is a data row even while the table shows mapped
    // rows.
    m_model->cellHook = [this](int row, int column, int role, const QVariant& base) { return cellHook(row, column, role, base); };
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setItemDelegate(createCellDelegate(this));
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    m_table->horizontalHeader()->installEventFilter(this);
    m_table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_optionsSelection->cellSelect = true;

    m_controller->model = [this] { return m_model; };
    // The model gets the source first, since updateError reads the state of the data set behind
    // it.
    m_controller->changed = [this] {
        m_model->setDataSource(m_controller->dataSource());
        updateError();
    };
    // The data set is asked for at each use, so a change of data source needs no update here.
    m_controller->summary()->dataSet = [this] { return m_model->dataSet(); };
    m_controller->summary()->changed = [this] { updateFooter(); };
    m_controller->filter()->captionOf = [this](const QString& fieldName) {
        GridColumn* c = columnByFieldName(fieldName);
        return c && !c->caption().isEmpty() ? c->caption() : fieldName;
    };
    m_controller->filter()->changed = [this] { applySortAndGroups(); };
    for (GridOptions* o : { m_optionsView, m_optionsSelection, m_optionsBehavior, m_optionsData })
        o->changed = [this] { applyOptions(); };

    // Needs the selection model that setModel created above.
    connectSelection();
    QObject::connect(m_model, &DataSetTableModel::currentRowChanged, this, [this](int row) { followCurrent(row); });
    QObject::connect(m_model, &DataSetTableModel::openFailed, this, [this] { updateError(); });
    QObject::connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on a caption opens or closes its group and does not raise OnDblClick.
        if (m_mapped && m_viewModel->isGroupRow(index.row())) {
            m_viewModel->toggleGroup(index.row());
            return;
        }
        vcl::guarded(this, [this] { OnDblClick(this); });
    });
    // A column the user sizes by its header keeps that width.
    QObject::connect(new vcl::HeaderSizeWatch(m_table->horizontalHeader()), &vcl::HeaderSizeWatch::sized, this, [this](int section, int size) {
        if (GridColumn* c = visibleColumn(section))
            c->m_width = size;
    });
    QObject::connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
                     [this](int section) { vcl::guarded(this, [this, section] { headerClicked(section); }); });
    QObject::connect(m_table->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
                     [this](const QPoint& pos) { vcl::guarded(this, [this, pos] { headerMenu(pos); }); });
    // Rebuilt groups move the shown rows, so the caption spans and the cursor's place are worked
    // out again.
    QObject::connect(m_viewModel, &GridViewModel::groupsRebuilt, this, [this] {
        updateSpans();
        followCurrent(m_model->currentRow());
    });
    // Runs after each change of the model's rows or values: cached summaries and lookups are out
    // of date then.
    auto dataMoved = [this] {
        m_controller->summary()->invalidate();
        for (const QPointer<GridColumn>& c : m_columns)
            if (c)
                c->m_lookupValid = false;
        // Many changes in one go lead to one footer update: the first sets m_footerPending and
        // queues the timer, and the others find the flag set. A hundred dataChanged signals in a
        // loop thus compute the footer once.
        if (!m_footerPending && m_optionsView->footer) {
            m_footerPending = true;
            QTimer::singleShot(0, this, [this] {
                m_footerPending = false;
                updateFooter();
            });
        }
        vcl::guarded(this, [this] { m_controller->OnDataChanged(m_controller); });
    };
    // A reset also loses the header's layout, so more is redone than for changed rows.
    // layoutChanged can itself reset the model and come back here; its comparison of columns ends
    // that.
    QObject::connect(m_model, &QAbstractItemModel::modelReset, this, [this, dataMoved] {
        dataMoved();
        layoutChanged();
        updateError();
        scheduleReadAhead();
    });
    QObject::connect(m_model, &QAbstractItemModel::rowsInserted, this, dataMoved);
    QObject::connect(m_model, &QAbstractItemModel::rowsRemoved, this, dataMoved);
    QObject::connect(m_model, &QAbstractItemModel::dataChanged, this, dataMoved);
    // Comes last, as it uses the widgets, models and callbacks set up above.
    applyOptions();
}

GridTableView::~GridTableView()
{
    // First of all, so that layoutChanged, applySortAndGroups and removeColumn do no layout work
    // during the teardown.
    markDestroying();
    m_searchTimer->stop();
    m_readAheadTimer->stop();
    // These callbacks capture this view, so they are cut before the objects holding them go.
    m_controller->summary()->changed = nullptr;
    m_controller->filter()->changed = nullptr;
    m_controller->changed = nullptr;
    m_model->cellHook = nullptr;
    for (GridOptions* o : { m_optionsView, m_optionsSelection, m_optionsBehavior, m_optionsData })
        o->changed = nullptr;
    for (const QPointer<GridColumn>& c : m_columns)
        if (c)
            c->setGridView(nullptr);
    m_table->setModel(nullptr);
    // The table, footer, bars and labels are children of the box and go with it.
    delete m_box;
}

void GridTableView::connectSelection()
{
    // Each setModel gives the table a new selection model, so this connection must be made again
    // after each one. Moves made by followCurrent are skipped, and on a caption the data set stays
    // on its record.
    QObject::connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex& current) {
                         if (m_following || !current.isValid())
                             return;
                         const int row = dataRowOf(current.row());
                         if (row >= 0)
                             m_model->setCurrentRow(row);
                     });
}

QAbstractItemModel* GridTableView::shownModel() const
{
    return m_mapped ? static_cast<QAbstractItemModel*>(m_viewModel) : static_cast<QAbstractItemModel*>(m_model);
}

void GridTableView::showModel(bool mapped)
{
    // Keeping the same model also keeps the selection and the scroll position.
    if (m_mapped == mapped)
        return;
    m_mapped = mapped;
    QItemSelectionModel* old = m_table->selectionModel();
    m_table->setModel(shownModel());
    // QTableView does not delete the selection model it replaces. It is deleted after setModel,
    // when the table no longer uses it.
    delete old;
    connectSelection();
    updateSpans();
    layoutChanged();
    // The new selection model has no current cell, so the cursor is put back on the data set's
    // row.
    followCurrent(m_model->currentRow());
}

// Gives -1 when the shown row has no data row, as for a caption; callers test for that before they
// touch the data set.
int GridTableView::dataRowOf(int shownRow) const
{
    if (m_mapped)
        return m_viewModel->sourceRow(shownRow);
    return shownRow >= 0 && shownRow < m_model->rowCount() ? shownRow : -1;
}

int GridTableView::shownRowOf(int dataRow) const
{
    if (m_mapped)
        return m_viewModel->viewRow(dataRow);
    return dataRow >= 0 && dataRow < m_model->rowCount() ? dataRow : -1;
}

void GridTableView::setGrid(Grid* g)
{
    if (g == m_grid)
        return;
    Grid* old = m_grid.data();
    // Set before the calls below: Grid::setActiveView then finds this view already in its grid and
    // just hosts its widget. The first view put into a grid becomes its active one.
    m_grid = g;
    if (old && old->m_active == this)
        old->setActiveView(nullptr);
    if (g) {
        g->freeNotification(this);
        if (!g->activeView())
            g->setActiveView(this);
    }
}

void GridTableView::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    if (operation == vcl::Operation::Remove && m_grid.is(component)) {
        m_grid = nullptr;
        // The box belongs to the view, so it is detached before the grid's widget can delete it as
        // a child.
        if (m_box)
            m_box->setParent(nullptr);
    }
}

vcl::Component* GridTableView::streamParent() const
{
    return m_grid.data();
}

void GridTableView::insertStreamChild(vcl::Component* child)
{
    if (auto* c = qobject_cast<GridColumn*>(child))
        c->setGridView(this);
    else
        vcl::Component::insertStreamChild(child);
}

// While loading, layoutChanged and applySortAndGroups return at once; the work they put off is
// done here, when the columns are complete.
void GridTableView::loaded()
{
    vcl::Component::loaded();
    layoutChanged();
    applySortAndGroups();
}

int GridTableView::columnCount() const
{
    return int(m_columns.size());
}

// Counts hidden columns too. An index out of range raises; the entry itself can be null if its
// column was destroyed.
GridColumn* GridTableView::column(int index) const
{
    if (index < 0 || index >= int(m_columns.size()))
        throw DbError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_columns[size_t(index)].data();
}

// Ignores case, includes hidden columns and gives the first match, or null.
GridColumn* GridTableView::columnByFieldName(const QString& fieldName) const
{
    for (const QPointer<GridColumn>& c : m_columns)
        if (c && c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.data();
    return nullptr;
}

// The column gets the view's owner as its owner, not the view. A banded view gets banded columns.
GridColumn* GridTableView::createColumn()
{
    auto* c = qobject_cast<GridBandedTableView*>(this) ? new GridBandedColumn(owner()) : new GridColumn(owner());
    c->setGridView(this);
    return c;
}

void GridTableView::addColumn(GridColumn* c)
{
    // A column already in the list is not added twice, but the layout is refreshed all the same.
    if (std::find(m_columns.begin(), m_columns.end(), c) == m_columns.end())
        m_columns.emplace_back(c);
    layoutChanged();
}

void GridTableView::removeColumn(GridColumn* c)
{
    // Entries whose column has been destroyed are dropped along with c.
    m_columns.erase(std::remove_if(m_columns.begin(), m_columns.end(), [c](const QPointer<GridColumn>& p) { return !p || p == c; }),
                    m_columns.end());
    if (!destroying())
        layoutChanged();
}

void GridTableView::moveColumn(GridColumn* c, int index)
{
    const int from = indexOfColumn(c);
    if (from < 0)
        return;
    // index is the place the column has after the move: in A, B, C, D moving A to 2 leaves B, C,
    // D, then gives B, C, A, D. The upper limit n-1 is the end of the shortened list, so the
    // insert stays in range.
    index = std::clamp(index, 0, int(m_columns.size()) - 1);
    QPointer<GridColumn> p = m_columns[size_t(from)];
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + index, p);
    layoutChanged();
}

int GridTableView::indexOfColumn(const GridColumn* c) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] == c)
            return int(i);
    return -1;
}

// Turns a table section into its column by counting visible columns: with A, B (hidden) and C,
// section 1 is C. Null past the last one; shownColumnOf is the reverse.
GridColumn* GridTableView::visibleColumn(int shownColumn) const
{
    int i = 0;
    for (const QPointer<GridColumn>& c : m_columns)
        if (c && c->visible()) {
            if (i == shownColumn)
                return c.data();
            ++i;
        }
    return nullptr;
}

int GridTableView::shownColumnOf(const GridColumn* column) const
{
    int i = 0;
    for (const QPointer<GridColumn>& c : m_columns)
        if (c && c->visible()) {
            if (c == column)
                return i;
            ++i;
        }
    return -1;
}

// Brings model, widths, spans, sort mark, group box and cursor in line with the columns. It can be
// called at any time and repeated, as it works from the current column state.
void GridTableView::layoutChanged()
{
    if (loading() || destroying())
        return;
    std::vector<ColumnSpec> specs;
    std::vector<int> widths;
    for (const QPointer<GridColumn>& c : m_columns)
        if (c && c->visible()) {
            specs.push_back({ c->fieldName(), c->caption(), true });
            widths.push_back(c->width());
        }
    // Only a real change resets the model (a reset comes back here).
    bool same = specs.size() == m_model->columns().size();
    for (size_t i = 0; same && i < specs.size(); ++i)
        same = specs[i].fieldName == m_model->columns()[i].fieldName && specs[i].caption == m_model->columns()[i].caption;
    if (!same)
        m_model->setColumns(specs);
    // Applied even when the columns are the same, since a model reset can drop the header's sizes.
    // A width of 0 or less leaves the section as it is.
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0)
            m_table->horizontalHeader()->resizeSection(int(i), widths[i]);
    updateSpans();
    // The sort mark shows on the first sort column.
    QHeaderView* header = m_table->horizontalHeader();
    int sortColumn = -1;
    int order = 0;
    int best = INT_MAX;
    for (const QPointer<GridColumn>& c : m_columns)
        if (c && c->visible() && c->sortOrder() != 0) {
            // Columns sorted without an index rank behind the numbered ones, yet below the
            // starting INT_MAX, so one of them still gets the mark if there is no other.
            const int rank = c->sortIndex() >= 0 ? c->sortIndex() : INT_MAX - 1;
            if (rank < best) {
                best = rank;
                sortColumn = shownColumnOf(c);
                order = c->sortOrder();
            }
        }
    header->setSortIndicatorShown(sortColumn >= 0);
    if (sortColumn >= 0)
        header->setSortIndicator(sortColumn, order == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
    updateGroupBox();
    afterLayoutChanged();
    followCurrent(m_model->currentRow());
}

// Hidden columns take part too: a column need not be visible to sort or group.
void GridTableView::applySortAndGroups()
{
    if (loading() || destroying())
        return;
    std::vector<GridColumn*> sorted;
    std::vector<GridColumn*> grouped;
    for (const QPointer<GridColumn>& c : m_columns) {
        if (!c)
            continue;
        if (c->sortOrder() != 0)
            sorted.push_back(c);
        if (c->groupIndex() >= 0)
            grouped.push_back(c);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](GridColumn* a, GridColumn* b) {
        // As unsigned, an index of -1 becomes the largest value, so columns without an index sort
        // last; the stable sort keeps them in column order.
        return unsigned(a->sortIndex()) < unsigned(b->sortIndex());
    });
    std::stable_sort(grouped.begin(), grouped.end(), [](GridColumn* a, GridColumn* b) { return a->groupIndex() < b->groupIndex(); });
    std::vector<SortKey> keys;
    for (GridColumn* c : sorted)
        keys.push_back({ c->fieldName(), c->sortOrder() == 2 });
    QStringList groups;
    for (GridColumn* c : grouped)
        groups << c->fieldName();
    DataFilter* filter = m_controller->filter();
    // configure comes first, because it settles whether mapped() is true and so which model is
    // shown.
    m_viewModel->configure(std::move(keys), groups, filter->conditions(), filter->active());
    showModel(m_viewModel->mapped());
    updateSpans();
    layoutChanged();
    updateFilterBar();
}

// Order 0 takes the column out of the sort. Members are written directly and the sort is applied
// once at the end. Without addToSort the other columns lose their order; with it the column goes
// last: others at 0 and 1 give it 2, even if it was sorted before.
void GridTableView::sortBy(GridColumn* column, int order, bool addToSort)
{
    int next = 0;
    for (const QPointer<GridColumn>& c : m_columns) {
        if (!c || c == column)
            continue;
        if (!addToSort) {
            c->m_sortOrder = 0;
            c->m_sortIndex = -1;
        } else if (c->sortOrder() != 0) {
            next = std::max(next, c->sortIndex() + 1);
        }
    }
    column->m_sortOrder = order;
    column->m_sortIndex = order != 0 ? next : -1;
    applySortAndGroups();
}

void GridTableView::groupBy(GridColumn* column, int groupIndex)
{
    column->m_groupIndex = groupIndex;
    // Indices stay 0..n-1 in their order.
    std::vector<GridColumn*> grouped;
    for (const QPointer<GridColumn>& c : m_columns)
        if (c && c->groupIndex() >= 0)
            grouped.push_back(c);
    // On equal indices the column being placed comes first. With A at 0 and B at 1, placing C at 0
    // gives C 0, A 1, B 2. A negative index ungroups: taking B out of A 0, B 1, C 2 leaves A 0, C
    // 1.
    std::stable_sort(grouped.begin(), grouped.end(), [column](GridColumn* a, GridColumn* b) {
        if (a->groupIndex() != b->groupIndex())
            return a->groupIndex() < b->groupIndex();
        return a == column;
    });
    for (size_t i = 0; i < grouped.size(); ++i)
        grouped[i]->m_groupIndex = int(i);
    applySortAndGroups();
}

// A caption's text is in column 0 and is spread over the whole row. Spans stay at fixed row
// numbers, so they are cleared and set anew whenever rows or columns move.
void GridTableView::updateSpans()
{
    m_table->clearSpans();
    if (!m_mapped || m_viewModel->groupFields().isEmpty())
        return;
    const int columns = std::max(1, m_viewModel->columnCount());
    for (int r = 0; r < m_viewModel->rowCount(); ++r)
        if (m_viewModel->isGroupRow(r))
            m_table->setSpan(r, 0, 1, columns);
}

// Sets everything from the current options, whichever of the four option objects changed.
void GridTableView::applyOptions()
{
    m_table->setSelectionMode(m_optionsSelection->multiSelect ? QAbstractItemView::ExtendedSelection
                                                              : QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setVisible(m_optionsView->headers);
    m_table->verticalHeader()->setVisible(m_optionsView->indicator);
    // In Stretch mode the header sizes its sections itself, and the columns' own widths have no
    // effect.
    m_table->horizontalHeader()->setSectionResizeMode(m_optionsView->columnAutoWidth ? QHeaderView::Stretch : QHeaderView::Interactive);
    // Typing searches when incremental search is on; otherwise it starts the editor.
    QAbstractItemView::EditTriggers triggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed;
    if (!m_optionsBehavior->incSearch)
        triggers |= QAbstractItemView::AnyKeyPressed;
    m_table->setEditTriggers(m_optionsData->editing ? triggers : QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionsClickable(true);
    updateGroupBox();
    updateFooter();
    afterLayoutChanged();
    scheduleReadAhead();
}

// The footer takes up room only when it is switched on and has at least one item.
void GridTableView::updateFooter()
{
    const bool show = m_optionsView->footer && m_controller->summary()->footerSummaryItems()->count() > 0;
    m_columnFooter->setVisible(show);
    if (show)
        m_columnFooter->update();
}

// Joins all items regardless of column; footerTextOf gives the text under one shown column.
QString GridTableView::footerText() const
{
    DataSummary* s = m_controller->summary();
    QStringList parts;
    for (int i = 0; i < s->footerSummaryItems()->count(); ++i)
        parts << s->footerSummaryText(i);
    return parts.join(QStringLiteral("    "));
}

QString GridTableView::footerTextOf(int column) const
{
    DataSummary* s = m_controller->summary();
    GridColumn* shown = visibleColumn(column);
    QStringList parts;
    vcl::guarded(const_cast<GridTableView*>(this), [&] {
        for (int i = 0; i < s->footerSummaryItems()->count(); ++i) {
            auto* item = qobject_cast<SummaryItem*>(s->footerSummaryItems()->item(i));
            if (!item)
                continue;
            // An item's own column wins over its field name. An item with no visible target goes
            // under the first column: a sum on shown column 2 and a count without a column give
            // the count for 0 and the sum for 2.
            GridColumn* target = item->column() ? item->column() : columnByFieldName(item->fieldName());
            if (target && shownColumnOf(target) < 0)
                target = nullptr; // a hidden column's summary shows at the left
            if ((target && target == shown) || (!target && column == 0))
                parts << s->footerSummaryText(i);
        }
    });
    return parts.join(QStringLiteral("  "));
}

void GridTableView::updateError()
{
    DataSource* source = m_controller->dataSource();
    DataSet* ds = source ? source->dataSet() : nullptr;
    // An open data set shows no message, even if an earlier attempt to open it failed.
    const QString message = ds && !ds->active() ? ds->lastError() : QString();
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    if (!message.isEmpty()) {
        // Lies inside the table's frame and below the header, which stays visible.
        m_error->setGeometry(m_table->rect().adjusted(1, m_table->horizontalHeader()->height() + 1, -1, -1));
        m_error->raise();
    }
}

QString GridTableView::errorText() const
{
    // isVisible is false while the window itself is hidden, so the text is tested as well.
    return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString();
}

void GridTableView::followCurrent(int row)
{
    // The event depends on the record number, not on the cursor: it is raised even when the row is
    // not shown, and not again when only the layout changed.
    if (row != m_lastRow) {
        m_lastRow = row;
        vcl::guarded(this, [this] { OnFocusedRecordChanged(this, nullptr, nullptr, false); });
    }
    QAbstractItemModel* shown = shownModel();
    const int target = shownRowOf(row);
    if (target < 0 || target >= shown->rowCount() || shown->columnCount() == 0)
        return;
    const QModelIndex current = m_table->currentIndex();
    // Returning here keeps a selection of several rows, which ClearAndSelect below would replace.
    if (current.isValid() && current.row() == target)
        return;
    // Keeps connectSelection's handler from sending this move back to the data set.
    m_following = true;
    // The cursor keeps its column, limited to the columns that are left.
    const QModelIndex index = shown->index(target, current.isValid() ? std::min(current.column(), shown->columnCount() - 1) : 0);
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(index);
    m_following = false;
}

// Gives data rows in ascending order, without captions. If that leaves nothing, the current row
// stands in, so the result is empty only when there is no current row either.
std::vector<int> GridTableView::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows()) {
        const int r = dataRowOf(i.row());
        if (r >= 0)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && m_model->currentRow() >= 0)
        rows.push_back(m_model->currentRow());
    return rows;
}

QString GridTableView::cellText(int shownRow, int column) const
{
    const QModelIndex index = shownModel()->index(shownRow, column);
    if (!index.isValid())
        return QString();
    // A caption's text counts for column 0; the other cells of its row are empty.
    if (m_mapped && m_viewModel->isGroupRow(shownRow))
        return column == 0 ? m_viewModel->data(index).toString() : QString();
    const int row = dataRowOf(shownRow);
    GridColumn* c = visibleColumn(column);
    Field* f = m_model->fieldAt(column);
    DataSet* ds = m_model->dataSet();
    if (!c || !f || !ds || row < 0 || f->columnIndex() < 0)
        return shownModel()->data(index).toString();
    return c->displayText(row, f->displayTextOf(ds->cellAt(row, f->columnIndex())));
}

QVariant GridTableView::cellHook(int row, int column, int role, const QVariant& base) const
{
    GridColumn* c = visibleColumn(column);
    // Plain text columns without a display handler or an alignment of their own leave early, as
    // this runs for each cell and role the model hands over.
    if (!c || (c->editorKind() == ekText && !c->OnGetDisplayText.assigned() && c->properties()->alignment < 0))
        return base;
    switch (role) {
    case Qt::DisplayRole:
        // The value's text is held back for check boxes and images.
        if (c->editorKind() == ekCheckBox || c->editorKind() == ekImage)
            return QVariant();
        return c->displayText(row, base.toString());
    case Qt::TextAlignmentRole:
        // Check boxes are centred whatever alignment the properties give.
        if (c->editorKind() == ekCheckBox)
            return QVariant(int(Qt::AlignCenter));
        if (c->properties()->alignment >= 0)
            return QVariant(int(vcl::toQtAlignment(c->properties()->alignment)));
        return base;
    default: return base;
    }
}

// ---------------------------------------------------------------- grid

Grid::Grid(QObject* owner) : vcl::Control(owner, new QWidget)
{
    auto* layout = new QVBoxLayout(widget());
    layout->setContentsMargins(0, 0, 0, 0);
    setWidth(250);
    setHeight(200);
}

Grid::~Grid()
{
    markDestroying();
    // The view deletes its own box, so the box must not go with this grid's widget.
    if (m_active && m_active->widget())
        m_active->widget()->setParent(nullptr);
}

void Grid::setActiveView(GridTableView* v)
{
    // The former view is only taken off the screen: it lives on and still belongs to this grid.
    if (m_active && m_active->widget()) {
        widget()->layout()->removeWidget(m_active->widget());
        m_active->widget()->hide();
        m_active->widget()->setParent(nullptr);
    }
    m_active = v;
    if (v) {
        // A view taken from another grid is released there before addWidget below; done later, the
        // old grid would hide and detach the widget just placed here. freeNotification lets the
        // view know when this grid goes.
        if (v->m_grid != this) {
            Grid* old = v->m_grid.data();
            v->m_grid = this;
            freeNotification(v);
            if (old && old->m_active == v)
                old->setActiveView(nullptr);
        }
        widget()->layout()->addWidget(v->widget());
        v->widget()->show();
        // Keys in the table reach the form's key preview and the grid's own key events.
        watch(v->tableView());
    }
}

// Views and levels found in the stream are attached to this grid; other children take the usual
// way.
void Grid::insertStreamChild(vcl::Component* child)
{
    if (auto* v = qobject_cast<GridTableView*>(child))
        v->setGrid(this);
    else if (auto* l = qobject_cast<GridLevel*>(child))
        l->setGrid(this);
    else
        vcl::Control::insertStreamChild(child);
}

// The level joins its view to its grid as soon as both are known. setGridView does the same from
// the other side, so the order in which the two are set does not matter. Clearing the grid here
// leaves the view where it is.
void GridLevel::setGrid(Grid* g)
{
    m_grid = g;
    if (g && m_view)
        m_view->setGrid(g);
}

void GridLevel::setGridView(GridTableView* v)
{
    m_view = v;
    if (v && m_grid)
        v->setGrid(m_grid);
}

} // namespace vmo::db
