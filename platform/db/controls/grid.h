#pragma once
// The data grid (the grid suite's cxGrid) with its database table views and columns. A view
// is a component: the grid shows the view attached to it (nested in the stored form, or
// through a level). A view's DataController holds the data source and the Summary object
// whose footer items sum, count, average, or take the minimum or maximum of a field over the
// rows (money exactly), with the events the event walk of the project model binds.

#include "platform/db/controls/grid_options.h"
#include "platform/db/data/component_ref.h"
#include "platform/db/models/table_model.h"

#include "platform/vcl/control.h"
#include "platform/vcl/persistent.h"

#include <QPointer>

class QLabel;
class QTableView;

namespace vmo::db {

class Grid;
class GridColumn;
class GridTableView;

enum SummaryKind { skNone, skSum, skMin, skMax, skCount, skAverage };

class SummaryItem : public vcl::CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit SummaryItem(QObject* collection = nullptr);
    int kind() const { return m_kind; }
    void setKind(int k);
    QString fieldName() const;
    void setFieldName(const QString& f);
    GridColumn* column() const { return m_column.data(); }
    void setColumn(GridColumn* c);
    QString format() const { return m_format; }
    void setFormat(const QString& f);
    QString displayName() const override;
    // (Sender: TcxDataSummaryItem; const AValue: Variant; AIsFooter: Boolean; var AText: String)
    vcl::Event<QObject*, Variant, bool, QString> OnGetText;

private:
    QString m_fieldName;
    QString m_format;
    QPointer<GridColumn> m_column;
    int m_kind = skSum;
};

class DataSummary : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataSummary(QObject* parent = nullptr);
    vcl::Collection* footerSummaryItems() const { return m_footer; }
    vcl::Collection* defaultGroupSummaryItems() const { return m_group; }
    // Values and texts of the footer items (recalculated when the data changed).
    Variant footerSummaryValue(int index);
    QString footerSummaryText(int index);
    // Computes every footer item over the rows of the data set (fetching them all).
    void recalculate(DataSet* ds);
    void invalidate() { m_dirty = true; }
    bool dirty() const { return m_dirty; }

    vcl::Event<QObject*> OnAfterSummary; // (ASender: TcxDataSummary)
    std::function<DataSet*()> dataSet;     // where the rows come from
    std::function<void()> changed;         // items were added, removed or changed

private:
    void ensure();
    vcl::Collection* m_footer;
    vcl::Collection* m_group;
    std::vector<Variant> m_values;
    std::vector<QString> m_texts;
    bool m_dirty = true;
};

class GridDataController : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridDataController(QObject* parent = nullptr);
    DataSource* dataSource() const { return m_source.data(); }
    void setDataSource(DataSource* s);
    QString keyFieldNames() const { return m_keyFieldNames; }
    void setKeyFieldNames(const QString& k) { m_keyFieldNames = k; }
    int options() const { return m_options; }
    void setOptions(int o);
    DataSummary* summary() const { return m_summary; }
    int recordCount() const;
    Variant value(int recordIndex, int itemIndex) const;

    vcl::Event<QObject*> OnDataChanged;
    std::function<void()> changed;
    std::function<DataSetTableModel*()> model;

private:
    QPointer<DataSource> m_source;
    QString m_keyFieldNames;
    DataSummary* m_summary;
    int m_options = 0;
};

// The view's focused row and selection as scripts reach them.
class GridController : public vcl::Persistent {
    Q_OBJECT
public:
    explicit GridController(GridTableView* view);
    int focusedRowIndex() const;
    void setFocusedRowIndex(int r);
    int selectedRowCount() const;
    int selectedRowIndex(int i) const;
    void selectAll();
    void clearSelection();

private:
    GridTableView* m_view;
};

class ColumnDataBinding : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ColumnDataBinding(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    QString fieldName;
    std::function<void()> changed;
};

class GridTableView : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridTableView(QObject* owner = nullptr);
    ~GridTableView() override;

    Grid* grid() const { return m_grid.data(); }
    void setGrid(Grid* g);
    QTableView* tableView() const { return m_table; }
    QWidget* widget() const { return m_box; }
    DataSetTableModel* model() const { return m_model; }
    GridDataController* dataController() const { return m_controller; }
    GridController* controller() const { return m_gridController; }
    GridOptions* optionsView() const { return m_optionsView; }
    GridOptions* optionsSelection() const { return m_optionsSelection; }
    GridOptions* optionsBehavior() const { return m_optionsBehavior; }
    GridOptions* optionsData() const { return m_optionsData; }

    int columnCount() const;
    GridColumn* column(int index) const;
    GridColumn* columnByFieldName(const QString& fieldName) const;
    GridColumn* createColumn();
    void addColumn(GridColumn* c);
    void removeColumn(GridColumn* c);
    void moveColumn(GridColumn* c, int index);
    int indexOfColumn(const GridColumn* c) const;
    // Columns or options changed: the model and the view follow.
    void layoutChanged();

    // Data set rows of the selected grid rows (the focused row when nothing is selected).
    std::vector<int> selectedRows() const;
    // Footer text as shown.
    QString footerText() const;

    vcl::Event<QObject*> OnDblClick;
    vcl::Event<QObject*, int, int> OnKeyDown; // (Sender; var Key: Word; Shift)
    // (Sender; APrevFocusedRecord, AFocusedRecord: TObject; ANewItemRecordFocusingChanged: Boolean)
    vcl::Event<QObject*, QObject*, QObject*, bool> OnFocusedRecordChanged;

    vcl::Component* streamParent() const override;
    void insertStreamChild(vcl::Component* child) override;
    void loaded() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    friend class Grid;
    void applyOptions();
    void updateFooter();
    void followCurrent(int row);

    ComponentRef<Grid> m_grid;
    QPointer<QWidget> m_box;
    QTableView* m_table;
    QLabel* m_footer;
    DataSetTableModel* m_model;
    GridDataController* m_controller;
    GridController* m_gridController;
    GridOptions* m_optionsView;
    GridOptions* m_optionsSelection;
    GridOptions* m_optionsBehavior;
    GridOptions* m_optionsData;
    std::vector<QPointer<GridColumn>> m_columns;
    bool m_following = false;
    bool m_footerPending = false;
    int m_lastRow = -1;
};

class GridBand : public vcl::CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridBand(QObject* collection = nullptr) : vcl::CollectionItem(collection) { }
    QString caption;
    bool visible = true;
    int width = 0;
};

// The banded view: bands are kept for stored forms; the rows show as one band.
class GridBandedTableView : public GridTableView {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridBandedTableView(QObject* owner = nullptr);
    vcl::Collection* bands() const { return m_bands; }

private:
    vcl::Collection* m_bands;
};

class GridColumn : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridColumn(QObject* owner = nullptr);
    ~GridColumn() override;
    GridTableView* gridView() const { return m_view.data(); }
    void setGridView(GridTableView* v);
    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    int width() const { return m_width; }
    void setWidth(int w);
    int index() const;
    void setIndex(int i);
    ColumnDataBinding* dataBinding() const { return m_binding; }
    GridOptions* options() const { return m_options; }
    QString fieldName() const { return m_binding->fieldName; }
    // The field of the view's data set (null when none).
    Field* field() const;
    vcl::Component* streamParent() const override;

private:
    ComponentRef<GridTableView> m_view;
    ColumnDataBinding* m_binding;
    GridOptions* m_options;
    QString m_caption;
    int m_width = 0;
    bool m_visible = true;
};

class ColumnPosition : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ColumnPosition(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    int bandIndex = 0;
    int colIndex = 0;
    int rowIndex = 0;
};

class GridBandedColumn : public GridColumn {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridBandedColumn(QObject* owner = nullptr);
    ColumnPosition* position() const { return m_position; }

private:
    ColumnPosition* m_position;
};

class Grid : public vcl::Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Grid(QObject* owner = nullptr);
    ~Grid() override;
    GridTableView* activeView() const { return m_active.data(); }
    void setActiveView(GridTableView* v);
    void insertStreamChild(vcl::Component* child) override;

protected:
    int defaultColor() const override { return vcl::clWindow; }

private:
    friend class GridTableView;
    QPointer<GridTableView> m_active;
};

// A level of the grid: names the view the grid shows.
class GridLevel : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridLevel(QObject* owner = nullptr) : vcl::Component(owner) { }
    GridTableView* gridView() const { return m_view.data(); }
    void setGridView(GridTableView* v);
    Grid* grid() const { return m_grid.data(); }
    vcl::Component* streamParent() const override { return m_grid.data(); }
    void setGrid(Grid* g);

private:
    QPointer<GridTableView> m_view;
    QPointer<Grid> m_grid;
};

} // namespace vmo::db
