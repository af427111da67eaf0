/*
 * Lets the records of a table view take several lines. While a place function is set, hit testing,
 * scrolling, selection regions and painting go by the rectangle it gives a column inside the
 * record; indexAt() and paintEvent() both take that rectangle from visualRect(), so the two agree
 * on where a cell is. Without the function, and for the geometry of rows whose first cell spans
 * columns, QTableView's own answers are used.
 */
#include "platform/db/controls/grid_table.h"

#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

namespace vmo::db {

// The cast is unchecked: the table passed has to be a GridTable. Its state() is protected in Qt,
// hence the detour through editing().
bool tableEditing(const QTableView* table)
{
    return static_cast<const GridTable*>(table)->editing();
}

void GridTable::setCellPlaces(PlaceOf places)
{
    // Sections of the lower rows are empty: scrolling goes by pixels, not by sections.
    if (places && !m_places) {
        // Saved just on the change from plain to multi-line; replacing one place function by
        // another must not save the pixel mode as the plain one.
        m_plainScrollMode = horizontalScrollMode();
        setHorizontalScrollMode(ScrollPerPixel);
    } else if (!places && m_places) {
        setHorizontalScrollMode(m_plainScrollMode);
    }
    m_places = std::move(places);
    // Needs the new places already set, since open editors are positioned through visualRect().
    updateEditorGeometries();
    viewport()->update();
}

QRect GridTable::visualRect(const QModelIndex& index) const
{
    if (!m_places || !index.isValid() || spansRow(index.row()))
        return QTableView::visualRect(index);
    CellPlace place;
    if (isRowHidden(index.row()) || !m_places(index.column(), &place))
        return QRect();
    // Row 1 of 2 in a record 41 high gives top 20 and height 21. With x 100, a scroll offset of 30
    // and the record at y 200, the cell lands at (70, 220).
    const QRect r = place.rectIn(rowHeight(index.row()));
    return r.translated(-horizontalOffset(), rowViewportPosition(index.row()));
}

void GridTable::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The base call brings the row into view; its horizontal result goes by header sections and is
    // corrected below.
    QTableView::scrollTo(index, hint);
    CellPlace place;
    if (!m_places || !index.isValid() || spansRow(index.row()) || !m_places(index.column(), &place))
        return;
    // Across: the cell where it stands in its record.
    QScrollBar* bar = horizontalScrollBar();
    // The scroll bar counts pixels here. A cell at 300, 120 wide, in a viewport of 400 scrolls to
    // 20; one wider than the viewport is aligned at its left edge.
    const int width = viewport()->width();
    if (place.x < bar->value())
        bar->setValue(place.x);
    else if (place.x + place.width > bar->value() + width)
        bar->setValue(std::min(place.x, place.x + place.width - width));
}

QModelIndex GridTable::indexAt(const QPoint& point) const
{
    if (!m_places)
        return QTableView::indexAt(point);
    const int row = rowAt(point.y());
    if (row < 0 || !model() || spansRow(row))
        return QTableView::indexAt(point);
    // The header cannot tell which line of the record was hit, so the columns are tried one by
    // one; a gap between cells gives an invalid index.
    for (int c = 0; c < model()->columnCount(rootIndex()); ++c) {
        const QModelIndex index = model()->index(row, c, rootIndex());
        if (!isColumnHidden(c) && visualRect(index).contains(point))
            return index;
    }
    return QModelIndex();
}

QRegion GridTable::visualRegionForSelection(const QItemSelection& selection) const
{
    if (!m_places)
        return QTableView::visualRegionForSelection(selection);
    // Whole records: their cells stand anywhere within the record's lines.
    QRegion region;
    for (const QItemSelectionRange& range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r)
            region += QRect(0, rowViewportPosition(r), viewport()->width(), rowHeight(r));
    return region;
}

void GridTable::paintEvent(QPaintEvent* event)
{
    if (!m_places || !model()) {
        QTableView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().base());
    // Below the last record there is nothing but the background.
    const int first = rowAt(area.top());
    if (first < 0)
        return;
    // rowAt() gives -1 when the area reaches below the last record, and painting then runs to the
    // last row.
    int last = rowAt(area.bottom());
    if (last < 0)
        last = model()->rowCount(rootIndex()) - 1;
    const QColor gridColor = QColor::fromRgba(uint(style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, this)));
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        if (isRowHidden(row))
            continue;
        // A spanning row is one wide cell, painted once through column 0.
        const int columns = spansRow(row) ? 1 : model()->columnCount(rootIndex());
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = model()->index(row, c, rootIndex());
            const QRect r = visualRect(index);
            if (isColumnHidden(c) || r.width() <= 0 || !r.intersects(area))
                continue;
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = r;
            if (selectionModel() && selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (index == current && hasFocus())
                option.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, option, index);
            if (showGrid()) {
                // Set again for each cell, because a delegate may leave another pen in the
                // painter.
                painter.setPen(gridColor);
                painter.drawLine(r.topRight(), r.bottomRight());
                painter.drawLine(r.bottomLeft(), r.bottomRight());
            }
        }
    }
}

} // namespace vmo::db
