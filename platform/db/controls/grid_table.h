#pragma once
// The grid's table. One record is one table row; when a view lays a record out over several
// lines (the banded view's bands with more than one row of columns) it gives each section's
// place inside the record, and the table paints, hit-tests and places editors by it.

#include <QTableView>

#include <functional>

namespace vmo::db {

// A section's place inside a record: the band's span in header coordinates and the row of
// the band it stands in (of `rows` rows, which share the record's height).
struct CellPlace {
    int x = 0;
    int width = 0;
    int row = 0;
    int rows = 1;
    // The rectangle in a record (or header) of the given height, left at header position 0.
    QRect rectIn(int height) const
    {
        const int top = height * row / rows;
        return QRect(x, top, width, height * (row + 1) / rows - top);
    }
};

class GridTable : public QTableView {
public:
    explicit GridTable(QWidget* parent) : QTableView(parent) { }
    bool editing() const { return state() == QAbstractItemView::EditingState; }

    // Places of the sections (by logical index) while records take several lines; null
    // answers mean one line per record, as a plain table.
    using PlaceOf = std::function<bool(int section, CellPlace* place)>;
    void setCellPlaces(PlaceOf places);
    bool multiLine() const { return bool(m_places); }
    bool cellPlace(int section, CellPlace* place) const { return m_places && m_places(section, place); }

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    bool spansRow(int row) const { return columnSpan(row, 0) > 1; }
    PlaceOf m_places;
    ScrollMode m_plainScrollMode = ScrollPerItem;
};

// Whether the table is editing a cell now.
bool tableEditing(const QTableView* table);

} // namespace vmo::db
