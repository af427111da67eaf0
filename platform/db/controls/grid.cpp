#include "platform/db/controls/grid.h"

#include "platform/db/client/db_error.h"

#include "platform/base/format.h"
#include "platform/vcl/binding_types.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vmo::db {

using client::Cell;

// ---------------------------------------------------------------- summary

SummaryItem::SummaryItem(QObject* collection) : vcl::CollectionItem(collection) { }

void SummaryItem::setKind(int k)
{
    m_kind = k;
    changed();
}

QString SummaryItem::fieldName() const
{
    if (m_fieldName.isEmpty() && m_column)
        return m_column->fieldName();
    return m_fieldName;
}

void SummaryItem::setFieldName(const QString& f)
{
    m_fieldName = f;
    changed();
}

void SummaryItem::setColumn(GridColumn* c)
{
    m_column = c;
    changed();
}

void SummaryItem::setFormat(const QString& f)
{
    m_format = f;
    changed();
}

QString SummaryItem::displayName() const
{
    static const char* kinds[] = { "None", "Sum", "Min", "Max", "Count", "Average" };
    return QStringLiteral("%1 %2").arg(QLatin1String(kinds[std::clamp(m_kind, 0, 5)]), fieldName());
}

DataSummary::DataSummary(QObject* parent)
    : vcl::Persistent(parent)
    , m_footer(new vcl::Collection(this, QStringLiteral("TcxGridDBTableSummaryItem")))
    , m_group(new vcl::Collection(this, QStringLiteral("TcxGridDBTableSummaryItem")))
{
    m_footer->onChanged = [this](vcl::CollectionItem*) {
        m_dirty = true;
        if (changed)
            changed();
    };
}

void DataSummary::ensure()
{
    if (m_dirty)
        recalculate(dataSet ? dataSet() : nullptr);
}

Variant DataSummary::footerSummaryValue(int index)
{
    ensure();
    if (index < 0 || index >= int(m_values.size()))
        throw DbError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_values[size_t(index)];
}

QString DataSummary::footerSummaryText(int index)
{
    ensure();
    if (index < 0 || index >= int(m_texts.size()))
        throw DbError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_texts[size_t(index)];
}

void DataSummary::recalculate(DataSet* ds)
{
    m_dirty = false;
    const int n = m_footer->count();
    m_values.assign(size_t(n), Variant::null());
    m_texts.assign(size_t(n), QString());
    if (ds && ds->active())
        ds->fetchAll();
    for (int i = 0; i < n; ++i) {
        auto* item = qobject_cast<SummaryItem*>(m_footer->item(i));
        Field* f = item && ds && ds->active() ? ds->findField(item->fieldName()) : nullptr;
        if (!item || !f || item->kind() == skNone)
            continue;
        const int col = f->columnIndex();
        int64_t count = 0;
        // Exact for integers and money: a scaled sum at the field's scale.
        int64_t exact = 0;
        bool exactOk = true;
        double real = 0;
        Cell best;
        for (int r = 0; r < ds->recordCount(); ++r) {
            const Cell c = ds->cellAt(r, col);
            if (c.isNull())
                continue;
            ++count;
            if (item->kind() == skSum || item->kind() == skAverage) {
                if (c.type == Cell::Int) {
                    if (exactOk && __builtin_add_overflow(exact, c.i, &exact))
                        exactOk = false;
                    real += double(c.i) * std::pow(10.0, c.scale);
                } else if (c.type == Cell::Float) {
                    exactOk = false;
                    real += c.f;
                }
            } else if (item->kind() == skMin || item->kind() == skMax) {
                if (best.isNull()) {
                    best = c;
                } else {
                    int cmp = 0;
                    try {
                        cmp = Variant::compare(variantOf(c, f->kind()), variantOf(best, f->kind()));
                    } catch (const VariantError&) {
                        cmp = 0;
                    }
                    if ((item->kind() == skMin && cmp < 0) || (item->kind() == skMax && cmp > 0))
                        best = c;
                }
            }
        }
        Variant value = Variant::null();
        QString text;
        switch (item->kind()) {
        case skCount:
            value = Variant(int(count));
            text = QString::number(count);
            break;
        case skSum:
            if (f->kind() == client::ValueKind::Float || !exactOk) {
                value = Variant(real);
                text = f->displayTextOf(Cell::real(real));
            } else {
                const Cell sum = Cell::integer(exact, f->column().scale);
                value = variantOf(sum, client::ValueKind::Numeric);
                text = f->displayTextOf(sum);
            }
            break;
        case skAverage:
            if (count > 0) {
                value = Variant(real / double(count));
                text = formatFloat(QString(), real / double(count), displaySettings());
            }
            break;
        default:
            if (!best.isNull()) {
                value = variantOf(best, f->kind());
                text = f->displayTextOf(best);
            }
            break;
        }
        if (!item->format().isEmpty() && !value.isNull()) {
            try {
                text = value.kind() == Variant::Kind::Date ? formatDateTime(item->format(), value.toDate(), displaySettings())
                                                           : formatFloat(item->format(), value.toDouble(), displaySettings());
            } catch (const std::exception&) {
                // A format the value does not fit keeps the plain text.
            }
        }
        item->OnGetText(item, value, true, text);
        m_values[size_t(i)] = value;
        m_texts[size_t(i)] = text;
    }
    OnAfterSummary(this);
}

// ---------------------------------------------------------------- data controller

GridDataController::GridDataController(QObject* parent) : vcl::Persistent(parent), m_summary(new DataSummary(this)) { }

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

int GridDataController::recordCount() const
{
    DataSetTableModel* m = model ? model() : nullptr;
    return m ? m->rowCount() : 0;
}

Variant GridDataController::value(int recordIndex, int itemIndex) const
{
    DataSetTableModel* m = model ? model() : nullptr;
    DataSet* ds = m ? m->dataSet() : nullptr;
    Field* f = m ? m->fieldAt(itemIndex) : nullptr;
    if (!ds || !f || recordIndex < 0 || recordIndex >= ds->recordCount())
        return Variant::null();
    return variantOf(ds->cellAt(recordIndex, f->columnIndex()), f->kind());
}

GridController::GridController(GridTableView* view) : vcl::Persistent(view), m_view(view) { }

int GridController::focusedRowIndex() const
{
    const QModelIndex i = m_view->tableView()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void GridController::setFocusedRowIndex(int r)
{
    m_view->model()->setCurrentRow(r);
}

int GridController::selectedRowCount() const
{
    return int(m_view->tableView()->selectionModel()->selectedRows().size());
}

int GridController::selectedRowIndex(int i) const
{
    QModelIndexList rows = m_view->tableView()->selectionModel()->selectedRows();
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

// ---------------------------------------------------------------- view

GridTableView::GridTableView(QObject* owner)
    : vcl::Component(owner)
    , m_box(new QWidget)
    , m_table(new QTableView(m_box))
    , m_footer(new QLabel(m_box))
    , m_model(new DataSetTableModel(this))
    , m_controller(new GridDataController(this))
    , m_gridController(new GridController(this))
    , m_optionsView(new GridOptions(this))
    , m_optionsSelection(new GridOptions(this))
    , m_optionsBehavior(new GridOptions(this))
    , m_optionsData(new GridOptions(this))
{
    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table);
    layout->addWidget(m_footer);
    m_footer->setVisible(false);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    m_optionsSelection->cellSelect = true;

    m_controller->model = [this] { return m_model; };
    m_controller->changed = [this] { m_model->setDataSource(m_controller->dataSource()); };
    m_controller->summary()->dataSet = [this] { return m_model->dataSet(); };
    m_controller->summary()->changed = [this] { updateFooter(); };
    for (GridOptions* o : { m_optionsView, m_optionsSelection, m_optionsBehavior, m_optionsData })
        o->changed = [this] { applyOptions(); };

    QObject::connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex& current) {
                         if (!m_following && current.isValid())
                             m_model->setCurrentRow(current.row());
                     });
    QObject::connect(m_model, &DataSetTableModel::currentRowChanged, this, [this](int row) { followCurrent(row); });
    QObject::connect(m_table, &QTableView::doubleClicked, this, [this] { vcl::guarded(this, [this] { OnDblClick(this); }); });
    auto dataMoved = [this] {
        m_controller->summary()->invalidate();
        if (!m_footerPending && m_optionsView->footer) {
            m_footerPending = true;
            QTimer::singleShot(0, this, [this] {
                m_footerPending = false;
                updateFooter();
            });
        }
        vcl::guarded(this, [this] { m_controller->OnDataChanged(m_controller); });
    };
    QObject::connect(m_model, &QAbstractItemModel::modelReset, this, [this, dataMoved] {
        dataMoved();
        layoutChanged();
    });
    QObject::connect(m_model, &QAbstractItemModel::rowsInserted, this, dataMoved);
    QObject::connect(m_model, &QAbstractItemModel::rowsRemoved, this, dataMoved);
    QObject::connect(m_model, &QAbstractItemModel::dataChanged, this, dataMoved);
    applyOptions();
}

GridTableView::~GridTableView()
{
    markDestroying();
    m_controller->summary()->changed = nullptr;
    for (GridOptions* o : { m_optionsView, m_optionsSelection, m_optionsBehavior, m_optionsData })
        o->changed = nullptr;
    for (const QPointer<GridColumn>& c : m_columns)
        if (c)
            c->setGridView(nullptr);
    m_table->setModel(nullptr);
    delete m_box;
}

void GridTableView::setGrid(Grid* g)
{
    if (g == m_grid)
        return;
    Grid* old = m_grid.data();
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

void GridTableView::loaded()
{
    vcl::Component::loaded();
    layoutChanged();
}

int GridTableView::columnCount() const
{
    return int(m_columns.size());
}

GridColumn* GridTableView::column(int index) const
{
    if (index < 0 || index >= int(m_columns.size()))
        throw DbError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_columns[size_t(index)].data();
}

GridColumn* GridTableView::columnByFieldName(const QString& fieldName) const
{
    for (const QPointer<GridColumn>& c : m_columns)
        if (c && c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.data();
    return nullptr;
}

GridColumn* GridTableView::createColumn()
{
    auto* c = qobject_cast<GridBandedTableView*>(this) ? new GridBandedColumn(owner()) : new GridColumn(owner());
    c->setGridView(this);
    return c;
}

void GridTableView::addColumn(GridColumn* c)
{
    if (std::find(m_columns.begin(), m_columns.end(), c) == m_columns.end())
        m_columns.emplace_back(c);
    layoutChanged();
}

void GridTableView::removeColumn(GridColumn* c)
{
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
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0)
            m_table->horizontalHeader()->resizeSection(int(i), widths[i]);
    followCurrent(m_model->currentRow());
}

void GridTableView::applyOptions()
{
    m_table->setSelectionMode(m_optionsSelection->multiSelect ? QAbstractItemView::ExtendedSelection
                                                              : QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setVisible(m_optionsView->headers);
    m_table->verticalHeader()->setVisible(m_optionsView->indicator);
    m_table->horizontalHeader()->setSectionResizeMode(m_optionsView->columnAutoWidth ? QHeaderView::Stretch : QHeaderView::Interactive);
    m_table->setEditTriggers(m_optionsData->editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                         | QAbstractItemView::AnyKeyPressed
                                                    : QAbstractItemView::NoEditTriggers);
    m_footer->setVisible(m_optionsView->footer && m_controller->summary()->footerSummaryItems()->count() > 0);
    updateFooter();
}

void GridTableView::updateFooter()
{
    if (!m_optionsView->footer || m_controller->summary()->footerSummaryItems()->count() == 0) {
        m_footer->setVisible(false);
        return;
    }
    m_footer->setVisible(true);
    vcl::guarded(this, [this] { m_footer->setText(footerText()); });
}

QString GridTableView::footerText() const
{
    DataSummary* s = m_controller->summary();
    QStringList parts;
    for (int i = 0; i < s->footerSummaryItems()->count(); ++i)
        parts << s->footerSummaryText(i);
    return parts.join(QStringLiteral("    "));
}

void GridTableView::followCurrent(int row)
{
    if (row != m_lastRow) {
        const int previous = m_lastRow;
        m_lastRow = row;
        Q_UNUSED(previous);
        vcl::guarded(this, [this] { OnFocusedRecordChanged(this, nullptr, nullptr, false); });
    }
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0)
        return;
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    m_following = true;
    const QModelIndex target = m_model->index(row, current.isValid() ? std::min(current.column(), m_model->columnCount() - 1) : 0);
    m_table->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(target);
    m_following = false;
}

std::vector<int> GridTableView::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && m_model->currentRow() >= 0)
        rows.push_back(m_model->currentRow());
    return rows;
}

bool GridTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_table && OnKeyDown.assigned()) {
        auto* k = static_cast<QKeyEvent*>(event);
        int key = vcl::virtualKey(k->key());
        const int shift = vcl::shiftState(k->modifiers());
        vcl::guarded(this, [&] { OnKeyDown(this, key, shift); });
        if (key == 0)
            return true;
    }
    return vcl::Component::eventFilter(watched, event);
}

GridBandedTableView::GridBandedTableView(QObject* owner)
    : GridTableView(owner), m_bands(new vcl::Collection(this, QStringLiteral("TcxGridBand")))
{
}

// ---------------------------------------------------------------- columns

GridColumn::GridColumn(QObject* owner)
    : vcl::Component(owner), m_binding(new ColumnDataBinding(this)), m_options(new GridOptions(this))
{
    m_binding->changed = [this] {
        if (m_view)
            m_view->layoutChanged();
    };
}

GridColumn::~GridColumn()
{
    markDestroying();
    m_binding->changed = nullptr;
    if (m_view && !m_view.component()->destroying())
        m_view->removeColumn(this);
}

void GridColumn::setGridView(GridTableView* v)
{
    if (m_view == v)
        return;
    if (m_view && !m_view.component()->destroying())
        m_view->removeColumn(this);
    m_view = v;
    if (v)
        v->addColumn(this);
}

void GridColumn::setCaption(const QString& c)
{
    m_caption = c;
    if (m_view)
        m_view->layoutChanged();
}

void GridColumn::setVisible(bool on)
{
    m_visible = on;
    if (m_view)
        m_view->layoutChanged();
}

void GridColumn::setWidth(int w)
{
    m_width = w;
    if (m_view)
        m_view->layoutChanged();
}

int GridColumn::index() const
{
    return m_view ? m_view->indexOfColumn(this) : -1;
}

void GridColumn::setIndex(int i)
{
    if (m_view)
        m_view->moveColumn(this, i);
}

Field* GridColumn::field() const
{
    DataSet* ds = m_view ? m_view->model()->dataSet() : nullptr;
    return ds ? ds->findField(fieldName()) : nullptr;
}

vcl::Component* GridColumn::streamParent() const
{
    return m_view.data();
}

GridBandedColumn::GridBandedColumn(QObject* owner) : GridColumn(owner), m_position(new ColumnPosition(this)) { }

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
    if (m_active && m_active->widget())
        m_active->widget()->setParent(nullptr);
}

void Grid::setActiveView(GridTableView* v)
{
    if (m_active && m_active->widget()) {
        widget()->layout()->removeWidget(m_active->widget());
        m_active->widget()->hide();
        m_active->widget()->setParent(nullptr);
    }
    m_active = v;
    if (v) {
        if (v->m_grid != this) {
            Grid* old = v->m_grid.data();
            v->m_grid = this;
            freeNotification(v);
            if (old && old->m_active == v)
                old->setActiveView(nullptr);
        }
        widget()->layout()->addWidget(v->widget());
        v->widget()->show();
    }
}

void Grid::insertStreamChild(vcl::Component* child)
{
    if (auto* v = qobject_cast<GridTableView*>(child))
        v->setGrid(this);
    else if (auto* l = qobject_cast<GridLevel*>(child))
        l->setGrid(this);
    else
        vcl::Control::insertStreamChild(child);
}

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
