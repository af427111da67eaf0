/*
 * Puts Qt's table interface over the cached rows of a data set. Reads go from data() through the
 * field resolved for the column to the data set's cell at the same row number; writes go from
 * setData() through editFromView() into the data set, whose notifications bring the change back.
 * m_rows is altered only inside a model reset or between Qt's begin and end calls, so views never
 * see a count they were not told about. resolveColumns() has to run again whenever the data set or
 * the column specs change.
 */
#include "platform/db/models/table_model.h"

#include "platform/vcl/component.h"

namespace vmo::db {

// ok becomes true only as the last step of the lambda, so a refused edit() and an error in any
// call before it both give false. The data set may still have moved to the row by then.
bool editFromView(DataSource* source, int row, Field* field, const QString& text, bool post)
{
    DataSet* ds = source ? source->activeDataSet() : nullptr;
    if (!ds || !field)
        return false;
    bool ok = false;
    // Called from a view's editor: errors must not unwind into Qt.
    vcl::guarded(source, [&] {
        // Going to a row posts a pending edit, so staying put lets changes to several cells of one
        // row gather in a single edit.
        if (ds->currentRow() != row)
            ds->gotoRow(row);
        if (!source->edit())
            return;
        field->setEditText(text);
        if (post)
            ds->post();
        ok = true;
    });
    return ok;
}

bool gotoRowFromView(DataSource* source, int row)
{
    DataSet* ds = source ? source->activeDataSet() : nullptr;
    if (!ds || row < 0)
        return false;
    // Already being there counts as success and leaves a pending edit unposted.
    if (ds->currentRow() == row)
        return true;
    bool ok = false;
    vcl::guarded(source, [&] {
        ds->gotoRow(row);
        ok = true;
    });
    return ok;
}

DataSetTableModel::DataSetTableModel(QObject* parent) : QAbstractTableModel(parent) { }

DataSet* DataSetTableModel::dataSet() const
{
    return dataSource() ? dataSource()->activeDataSet() : nullptr;
}

// columnCount() depends on m_specs, so specs and fields change together inside one reset. The row
// count stays as it was.
void DataSetTableModel::setColumns(std::vector<ColumnSpec> columns)
{
    beginResetModel();
    m_specs = std::move(columns);
    resolveColumns();
    endResetModel();
}

// With specs, each one gets an entry, null when hidden or not found, so column numbers equal spec
// positions: A, hidden B, C gives A, null, C, and C stays column 2. Without specs, invisible
// fields are skipped and the columns close up.
void DataSetTableModel::resolveColumns()
{
    m_fields.clear();
    DataSet* ds = dataSet();
    if (m_specs.empty()) {
        if (ds)
            for (Field* f : ds->fields())
                if (f->visible())
                    m_fields.emplace_back(f);
        return;
    }
    for (const ColumnSpec& c : m_specs)
        m_fields.emplace_back(ds && c.visible ? ds->findField(c.fieldName) : nullptr);
}

// The current row is announced after the reset, because a reset makes views drop their current
// index.
void DataSetTableModel::rebuild()
{
    beginResetModel();
    resolveColumns();
    DataSet* ds = dataSet();
    m_rows = ds ? ds->recordCount() : 0;
    endResetModel();
    if (ds && ds->currentRow() >= 0)
        emit currentRowChanged(ds->currentRow());
}

// Null for a column out of range, a hidden or unknown one, and a field destroyed since the last
// resolve (QPointer clears itself).
Field* DataSetTableModel::fieldAt(int column) const
{
    if (column < 0 || column >= int(m_fields.size()))
        return nullptr;
    return m_fields[size_t(column)].data();
}

int DataSetTableModel::columnOfField(const QString& fieldName) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] && m_fields[i]->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Counting the specs keeps the columns, and so the headers, while there is no data set.
    return m_specs.empty() ? int(m_fields.size()) : int(m_specs.size());
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const
{
    // The hook's result replaces the model's value, even where that value is empty.
    if (cellHook)
        return cellHook(index.row(), index.column(), role, ownData(index, role));
    return ownData(index, role);
}

QVariant DataSetTableModel::ownData(const QModelIndex& index, int role) const
{
    DataSet* ds = dataSet();
    Field* f = fieldAt(index.column());
    if (!ds || !f || index.row() >= m_rows || f->columnIndex() < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return f->displayTextOf(ds->cellAt(index.row(), f->columnIndex()));
    case Qt::EditRole:
        return f->editTextOf(ds->cellAt(index.row(), f->columnIndex()));
    case Qt::TextAlignmentRole:
        switch (f->kind()) {
        case client::ValueKind::SmallInt:
        case client::ValueKind::Integer:
        case client::ValueKind::BigInt:
        case client::ValueKind::Numeric:
        case client::ValueKind::Float:
            return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
        }
    default:
        return QVariant();
    }
}

// The vertical header marks only the current row, by state. A horizontal caption is taken from the
// spec, then from the field's label, then from the spec's field name, so a column without a field
// still has a heading.
QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical) {
        DataSet* ds = dataSet();
        if (ds && section == ds->currentRow())
            return ds->state() == dsInsert ? QStringLiteral("*") : ds->state() == dsEdit ? QStringLiteral("I") : QStringLiteral("▶");
        return QString();
    }
    if (!m_specs.empty() && section < int(m_specs.size()) && !m_specs[size_t(section)].caption.isEmpty())
        return m_specs[size_t(section)].caption;
    if (Field* f = fieldAt(section))
        return f->displayLabel();
    return section < int(m_specs.size()) ? QVariant(m_specs[size_t(section)].fieldName) : QVariant();
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    Field* f = fieldAt(index.column());
    // Editing needs the source's autoEdit(), even when the data set is already in edit state.
    if (f && !f->readOnly() && f->kind() != client::ValueKind::BinaryBlob && dataSource() && dataSource()->autoEdit())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    Field* f = fieldAt(index.column());
    DataSet* ds = dataSet();
    if (!f || !ds)
        return false;
    return editFromView(dataSource(), index.row(), f, value.toString(), m_immediatePost);
}

bool DataSetTableModel::canFetchMore(const QModelIndex& parent) const
{
    DataSet* ds = dataSet();
    return !parent.isValid() && ds && !ds->allFetched();
}

void DataSetTableModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        fetchRows(m_fetchBatch);
}

// m_rows is not touched here; the model learns of new rows through the data set's notifications.
void DataSetTableModel::fetchRows(int n)
{
    if (DataSet* ds = dataSet())
        vcl::guarded(dataSource(), [&] { ds->fetchMore(n); });
}

int DataSetTableModel::currentRow() const
{
    DataSet* ds = dataSet();
    return ds ? ds->currentRow() : -1;
}

bool DataSetTableModel::setCurrentRow(int row)
{
    DataSet* ds = dataSet();
    const bool ok = gotoRowFromView(dataSource(), row);
    if (!ok && ds && row >= 0)
        emit currentRowChanged(ds->currentRow()); // the view goes back where the data set is
    return ok;
}

void DataSetTableModel::dataSetActiveChanged(DataSet*)
{
    rebuild();
}

void DataSetTableModel::dataSetReset(DataSet*)
{
    rebuild();
}

// Qt accepts an insert position no higher than the current row count, so first is clamped. With
// m_rows 200, first 205 and count 10, rows 200 to 209 are announced and m_rows becomes 210.
void DataSetTableModel::dataSetRowsInserted(DataSet* ds, int first, int count)
{
    if (ds != dataSet() || count <= 0)
        return;
    first = std::min(first, m_rows);
    beginInsertRows(QModelIndex(), first, first + count - 1);
    m_rows += count;
    endInsertRows();
}

void DataSetTableModel::dataSetRowRemoved(DataSet* ds, int row)
{
    if (ds != dataSet() || row < 0 || row >= m_rows)
        return;
    // Qt expects the row to be still counted when removal begins, so m_rows drops only afterwards.
    beginRemoveRows(QModelIndex(), row, row);
    --m_rows;
    endRemoveRows();
}

// A null field repaints the whole row, a given field only its cell, and a field without a column
// nothing.
void DataSetTableModel::dataSetRowChanged(DataSet* ds, int row, Field* field)
{
    if (ds != dataSet() || row < 0 || row >= m_rows || columnCount() == 0)
        return;
    int first = 0;
    int last = columnCount() - 1;
    if (field) {
        const int c = columnOfField(field->fieldName());
        if (c < 0)
            return;
        first = last = c;
    }
    emit dataChanged(index(row, first), index(row, last));
}

void DataSetTableModel::dataSetScrolled(DataSet* ds, int row)
{
    if (ds == dataSet())
        emit currentRowChanged(row);
}

void DataSetTableModel::dataSetOpenFailed(DataSet* ds, const QString& message)
{
    // Compares with the source's dataSet(), not the active one the other handlers use, as this
    // data set has just failed to open.
    if (dataSource() && dataSource()->dataSet() == ds)
        emit openFailed(message);
}

void DataSetTableModel::dataSetStateChanged(DataSet* ds)
{
    // The row's marker depends on the state, so its header is drawn again.
    if (ds == dataSet() && ds->currentRow() >= 0 && ds->currentRow() < m_rows)
        emit headerDataChanged(Qt::Vertical, ds->currentRow(), ds->currentRow());
}

} // namespace vmo::db
