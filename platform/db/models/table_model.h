#pragma once
// A table model following a data source: one row per cached row of its data set (more
// come as the view scrolls), one column per grid column (or per visible field). The model
// keeps its own row count so that views hear of every change in the order Qt expects.
// Edits go through the data set (Edit, the field's text, Post on leaving the row or at
// once when immediate posting is on); errors go to the application's exception handler.

#include "platform/db/data/data_source.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

namespace vmo::db {

struct ColumnSpec {
    QString fieldName;
    QString caption;  // empty: the field's DisplayLabel
    bool visible = true;
};

// A view's edit of one cell: the row becomes current, the data set goes into edit state (as
// the source allows), the field takes the text, and the row is posted when asked. Errors go
// to the application's exception handler; false when the value was not taken.
bool editFromView(DataSource* source, int row, Field* field, const QString& text, bool post);
// A view's move to another row (a pending edit is posted first). Errors go to the
// application's exception handler; false when the data set stayed where it was.
bool gotoRowFromView(DataSource* source, int row);

class DataSetTableModel : public QAbstractTableModel, public DataSourceLink {
    Q_OBJECT
public:
    explicit DataSetTableModel(QObject* parent = nullptr);

    DataSet* dataSet() const;
    // Columns by field name; empty: every visible field of the data set.
    void setColumns(std::vector<ColumnSpec> columns);
    const std::vector<ColumnSpec>& columns() const { return m_specs; }
    // The field behind a column (null when the data set has no such field).
    Field* fieldAt(int column) const;
    int columnOfField(const QString& fieldName) const;
    bool immediatePost() const { return m_immediatePost; }
    void setImmediatePost(bool on) { m_immediatePost = on; }
    // Display of a cell as a view wants it (column editors, OnGetDisplayText): called with
    // the model's own value for every role; null: the model's values as they are.
    std::function<QVariant(int row, int column, int role, const QVariant& base)> cellHook;
    // Rows asked for per fetch when the view scrolls to the end.
    int fetchBatch() const { return m_fetchBatch; }
    void setFetchBatch(int n) { m_fetchBatch = n > 0 ? n : 1; }
    // Fetches up to n more rows at once (errors go to the application's exception handler).
    void fetchRows(int n);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The data set's current row (-1 when none).
    int currentRow() const;
    // Makes a row current in the data set (posting a pending edit first); false on error.
    bool setCurrentRow(int row);

    void dataSetActiveChanged(DataSet*) override;
    void dataSetReset(DataSet*) override;
    void dataSetRowsInserted(DataSet*, int first, int count) override;
    void dataSetRowRemoved(DataSet*, int row) override;
    void dataSetRowChanged(DataSet*, int row, Field* field) override;
    void dataSetScrolled(DataSet*, int row) override;
    void dataSetStateChanged(DataSet*) override;
    void dataSetOpenFailed(DataSet*, const QString& message) override;

signals:
    void currentRowChanged(int row);
    // The data set could not open: the message to show where the rows would be.
    void openFailed(const QString& message);

protected:
    void sourceSwitched() override { rebuild(); }

private:
    QVariant ownData(const QModelIndex& index, int role) const;
    void rebuild();
    void resolveColumns();

    std::vector<ColumnSpec> m_specs;
    std::vector<QPointer<Field>> m_fields; // per column
    int m_rows = 0;
    int m_fetchBatch = 200;
    bool m_immediatePost = false;
};

} // namespace vmo::db
