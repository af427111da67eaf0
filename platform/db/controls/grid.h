#pragma once
// The data grid (the grid suite's cxGrid) with its database table views and columns. A view
// is a component: the grid shows the view attached to it (nested in the stored form, or
// through a level). A view's DataController holds the data source and the Summary object
// whose footer items sum, count, average, or take the minimum or maximum of a field over the
// rows (money exactly), with the events the event walk of the project model binds.

#include "platform/db/controls/grid_options.h"
#include "platform/db/controls/grid_table.h"
#include "platform/db/data/component_ref.h"
#include "platform/db/models/grid_view_model.h"
#include "platform/db/models/table_model.h"

#include "platform/vcl/control.h"
#include "platform/vcl/persistent.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <tuple>
#include <vector>

class QAbstractItemDelegate;
class QKeyEvent;
class QLabel;
class QTableView;
class QTimer;
class QToolButton;

namespace vmo::db {

class Grid;
class GridColumn;
class GridFooter;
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

// The view's filter (the grid suite's DataController.Filter): conditions on fields, all of
// which a row must meet while the filter is active.
class DataFilter : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataFilter(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    bool active() const { return m_active; }
    void setActive(bool on);
    int count() const { return int(m_conditions.size()); }
    const std::vector<FilterCondition>& conditions() const { return m_conditions; }
    // A condition on a column (or a field name); replaces the column's earlier one.
    void addItem(const QString& fieldName, int op, const Variant& value, const QString& displayText);
    void removeField(const QString& fieldName);
    void clear();
    // "NAME contains 'milk' and PRICE > 10", as the filter bar shows it.
    QString filterText() const;
    // Display captions of fields for the text (the view's column captions).
    std::function<QString(const QString& fieldName)> captionOf;

    vcl::Event<QObject*> OnChanged;
    std::function<void()> changed;

private:
    void notify();
    std::vector<FilterCondition> m_conditions;
    bool m_active = true;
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
    DataFilter* filter() const { return m_filter; }
    int recordCount() const;
    Variant value(int recordIndex, int itemIndex) const;

    vcl::Event<QObject*> OnDataChanged;
    std::function<void()> changed;
    std::function<DataSetTableModel*()> model;

private:
    QPointer<DataSource> m_source;
    QString m_keyFieldNames;
    DataSummary* m_summary;
    DataFilter* m_filter;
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
    QString incSearchingText() const;
    void setIncSearchingText(const QString& t);
    bool isGroupRow(int rowIndex) const;
    void fullExpand();
    void fullCollapse();

private:
    GridTableView* m_view;
};

// The row a column's OnGetDisplayText is asked about.
class GridRecord : public vcl::Persistent {
    Q_OBJECT
public:
    explicit GridRecord(GridTableView* view);
    int recordIndex() const { return m_row; }
    Variant value(int itemIndex) const;
    void setRow(int row) { m_row = row; }

private:
    GridTableView* m_view;
    int m_row = -1;
};

// What a column's editor is (the grid suite's PropertiesClassName) and its options. One
// object carries the options of every kind; a kind reads those that concern it.
enum ColumnEditorKind { ekText, ekCheckBox, ekDate, ekCurrency, ekLookup, ekImage, ekSpin };

class ColumnProperties : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ColumnProperties(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    int alignment = -1;             // -1: by the field's kind
    QString displayFormat;          // dates, money and numbers
    Variant valueChecked = Variant(true);
    Variant valueUnchecked = Variant(false);
    QString displayChecked = QStringLiteral("True");
    QString displayUnchecked = QStringLiteral("False");
    bool readOnly = false;
    QString currencySymbol;         // appended to money without a display format
    int decimalPlaces = 2;
    QString keyFieldNames;          // lookup: the list's key
    QString listFieldNames;         // lookup: what is shown (the first of them)
    bool stretch = false;           // images
    int imageHeight = 32;
    DataSource* listSource() const { return m_listSource.data(); }
    void setListSource(DataSource* s);
    std::function<void()> changed;
    void notify()
    {
        if (changed)
            changed();
    }

private:
    QPointer<DataSource> m_listSource;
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

    // What the table shows: the table model while nothing is sorted, filtered or grouped,
    // else the view model over it.
    QAbstractItemModel* shownModel() const;
    GridViewModel* viewModel() const { return m_viewModel; }
    // Data set row of a shown row and back (-1 for caption rows and rows not shown).
    int dataRowOf(int shownRow) const;
    int shownRowOf(int dataRow) const;

    // Incremental search: the typed text moves to the first row, from the focused one on,
    // whose focused column starts with it (ignoring case), fetching rows as needed. False
    // when none does (the text then keeps its last matching length).
    bool incSearch(const QString& text);
    QString incSearchingText() const { return m_searchText; }
    void cancelIncSearch();
    // With incremental search on, the rows not yet fetched are read in short slices while the
    // program is idle, so a search typed a moment after the list opened runs over rows in
    // memory. True while rows are still to be read so.
    bool readingAhead() const;
    // Sorting, grouping and filtering follow the columns' SortOrder, GroupIndex and the
    // filter; a column header click sorts (Ctrl+click clears), as the options allow.
    void applySortAndGroups();
    void sortBy(GridColumn* c, int order, bool addToSort = false);
    void groupBy(GridColumn* c, int groupIndex);
    // The error shown in place of the rows (the data set's failed open); empty when none.
    QString errorText() const;
    // Texts of a shown cell as painted (editor kinds and OnGetDisplayText applied).
    QString cellText(int shownRow, int column) const;
    // The footer text under a column (empty when no summary names it).
    QString footerTextOf(int column) const;
    GridColumn* visibleColumn(int shownColumn) const;
    int shownColumnOf(const GridColumn* c) const;

    vcl::Event<QObject*> OnDblClick;
    vcl::Event<QObject*, int, int> OnKeyDown; // (Sender; var Key: Word; Shift)
    vcl::Event<QObject*, QChar> OnKeyPress;   // (Sender; var Key: Char)
    // (Sender; APrevFocusedRecord, AFocusedRecord: TObject; ANewItemRecordFocusingChanged: Boolean)
    vcl::Event<QObject*, QObject*, QObject*, bool> OnFocusedRecordChanged;

    vcl::Component* streamParent() const override;
    void insertStreamChild(vcl::Component* child) override;
    void loaded() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void notification(vcl::Component* component, vcl::Operation operation) override;
    // The shown columns or the options changed (the banded view places its bands).
    virtual void afterLayoutChanged() { }
    // A column header drawn by a subclass was clicked (sorts as the header does).
    void columnHeaderClicked(int section) { headerClicked(section); }
    QWidget* columnFooter() const;

private:
    friend class Grid;
    friend class GridController;
    friend class GridColumn;
    void applyOptions();
    void updateFooter();
    void followCurrent(int row);
    void showModel(bool mapped);
    void connectSelection();
    void updateSpans();
    void updateGroupBox();
    void updateFilterBar();
    // The grid's own texts again, in the language its form speaks now.
    void retranslate();
    void updateError();
    bool handleKey(QKeyEvent* e);
    void headerClicked(int section);
    void headerMenu(const QPoint& pos);
    QVariant cellHook(int row, int column, int role, const QVariant& base) const;
    bool readAheadWanted() const;
    void scheduleReadAhead();
    void readAheadSlice();

    ComponentRef<Grid> m_grid;
    QPointer<QWidget> m_box;
    QTableView* m_table;
    GridFooter* m_columnFooter;
    QWidget* m_groupBox;
    QWidget* m_filterBar;
    QLabel* m_filterText;
    QLabel* m_error;
    QLabel* m_searchLabel;
    QTimer* m_searchTimer;
    QTimer* m_readAheadTimer;
    int m_readAheadBatch = 1024;
    GridViewModel* m_viewModel;
    GridRecord* m_record;
    QString m_searchText;
    QPoint m_pressPos;
    int m_dragSection = -1;
    bool m_mapped = false;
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
    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    // The stored width; while the band has shown columns it follows their widths.
    int width() const { return m_width; }
    void setWidth(int w);
    QString displayName() const override { return m_caption.isEmpty() ? vcl::CollectionItem::displayName() : m_caption; }

private:
    friend class GridBandedTableView;
    QString m_caption;
    int m_width = 0;
    bool m_visible = true;
};

class GridBandHeader;

// The banded view: band headers over their columns (OptionsView.BandHeaders), columns shown
// band by band in the bands' order and by Position.ColIndex within a band, the columns of a
// hidden band hidden, band widths following their columns' widths, and bands moved by
// dragging their headers. Columns whose band index names no band show after the bands.
class GridBandedTableView : public GridTableView {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridBandedTableView(QObject* owner = nullptr);
    ~GridBandedTableView() override;
    vcl::Collection* bands() const { return m_bands; }
    int bandCount() const { return m_bands->count(); }
    GridBand* band(int index) const; // raises on a bad index
    // The band a column shows under (null when its band index names none).
    GridBand* bandOf(const GridColumn* c) const;
    // A shown band header: the band and its place in the view's coordinates.
    struct BandSpan {
        GridBand* band;
        int x;
        int width;
    };
    std::vector<BandSpan> bandSpans() const;
    QWidget* bandHeader() const;
    // Moves a band to another place (its columns go with it).
    void moveBand(int from, int to);
    // Lines a record takes: the most rows of columns (Position.RowIndex) any shown band has.
    int recordLines() const { return m_lines; }
    // Where a shown section stands within its record while records take several lines
    // (false when they take one, or the section is not shown).
    bool cellPlace(int section, CellPlace* place) const;

protected:
    void afterLayoutChanged() override;
    // Records of several lines with ColumnAutoWidth follow the view's width.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridBandHeader;
    void arrangeColumns();
    void placeCells(const std::vector<std::tuple<int, int, int, int>>& keys);
    void followSectionWidths();
    vcl::Collection* m_bands;
    GridBandHeader* m_header;
    std::vector<CellPlace> m_places; // by logical section; empty while records take one line
    int m_lines = 1;
    int m_lineHeight = 0;
    bool m_arranging = false;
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

    // The editor: "TcxCheckBoxProperties", "TcxDateEditProperties", "TcxCurrencyEditProperties",
    // "TcxLookupComboBoxProperties", "TcxImageProperties", "TcxSpinEditProperties"; anything
    // else (or empty) is a text edit.
    QString propertiesClassName() const { return m_propertiesClass; }
    void setPropertiesClassName(const QString& name);
    int editorKind() const { return m_editorKind; }
    ColumnProperties* properties() const { return m_properties; }
    int sortOrder() const { return m_sortOrder; } // soNone, soAscending, soDescending
    void setSortOrder(int order);
    int sortIndex() const { return m_sortIndex; }
    void setSortIndex(int i);
    int groupIndex() const { return m_groupIndex; } // -1: not grouped
    void setGroupIndex(int i);
    // The text shown for a value of the column (the editor kind's form, then OnGetDisplayText).
    QString displayText(int dataRow, const QString& base);

    // (Sender: TcxCustomGridTableItem; ARecord: TcxCustomGridRecord; var AText: String)
    vcl::Event<QObject*, QObject*, QString> OnGetDisplayText;

private:
    ComponentRef<GridTableView> m_view;
    ColumnDataBinding* m_binding;
    GridOptions* m_options;
    ColumnProperties* m_properties;
    QString m_caption;
    QString m_propertiesClass;
    int m_editorKind = ekText;
    int m_width = 0;
    int m_sortOrder = 0;
    int m_sortIndex = -1;
    int m_groupIndex = -1;
    bool m_visible = true;
    // Lookup texts by key, read once per reset of the list's data set.
    mutable QHash<QString, QString> m_lookup;
    mutable bool m_lookupValid = false;
    friend class GridTableView;
};

class ColumnPosition : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ColumnPosition(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    int bandIndex = 0;
    int colIndex = 0;
    int rowIndex = 0;
    // The column's view shows the new position.
    void notify();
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

// The delegate of a view's cells: check boxes, dates, lookups and images by column editor.
QAbstractItemDelegate* createCellDelegate(GridTableView* view);

// The footer line under the columns: each summary's text under the column it sums.
class GridFooter : public QWidget {
public:
    GridFooter(GridTableView* view, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<GridTableView> m_view;
};

} // namespace vmo::db
