/*
 * Copies what a grid view shows into a plain table for a report. The visible sections are listed
 * once, and that list drives the columns, the cells of each record and the footer, so all three
 * stay aligned.
 */
#include "platform/db/controls/grid_report_link.h"

#include "platform/db/controls/grid.h"

#include <QHeaderView>
#include <QTableView>

namespace vmo::db {

// For a grid this is the view active at the time of the call. It is null when the component is
// neither a grid nor a view, and buildTable then returns the base table.
GridTableView* GridReportLink::view() const
{
    if (auto* grid = qobject_cast<Grid*>(component()))
        return grid->activeView();
    return qobject_cast<GridTableView*>(component());
}

vcl::ReportTable GridReportLink::buildTable() const
{
    vcl::ReportTable t = vcl::ReportLink::buildTable();
    GridTableView* v = view();
    if (!v)
        return t;
    QAbstractItemModel* shown = v->shownModel();
    // Every row, not only those fetched for the screen so far.
    while (shown->canFetchMore(QModelIndex())) {
        const int before = shown->rowCount();
        shown->fetchMore(QModelIndex());
        // A fetch that adds nothing must end the loop, even if the model still claims to have
        // more.
        if (shown->rowCount() == before)
            break;
    }
    // The shown columns in the order they show (the banded view moves its sections).
    QHeaderView* header = v->tableView()->horizontalHeader();
    std::vector<int> sections;
    // i is the position on screen and s the model column, so moved columns print where the user
    // put them and hidden ones drop out.
    for (int i = 0; i < header->count(); ++i)
        if (const int s = header->logicalIndex(i); s < shown->columnCount() && !header->isSectionHidden(s))
            sections.push_back(s);
    auto* banded = qobject_cast<GridBandedTableView*>(v);
    const bool bands = banded && banded->optionsView()->bandHeaders && banded->bandCount() > 0;
    for (int c : sections) {
        vcl::ReportTable::Column col;
        col.caption = shown->headerData(c, Qt::Horizontal).toString();
        col.width = std::max(20, header->sectionSize(c));
        // The first row's alignment stands for the whole column; only its horizontal part is kept.
        const QVariant align = shown->data(shown->index(0, c), Qt::TextAlignmentRole);
        col.alignment = align.isValid() ? Qt::Alignment(align.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
        CellPlace place;
        if (banded && banded->cellPlace(c, &place)) {
            col.x = place.x;
            col.width = place.width;
            col.row = place.row;
            col.rows = place.rows;
        } else if (bands) {
            // Under the band captions: where the header has the column.
            col.x = header->sectionPosition(c);
            col.width = header->sectionSize(c);
        }
        t.columns.push_back(col);
    }
    if (banded) {
        t.lines = banded->recordLines();
        // Adding the header's scroll offset gives positions independent of scrolling, as
        // sectionPosition does: scrolled by 120, a band at -120 comes out at 0.
        if (bands)
            for (const GridBandedTableView::BandSpan& span : banded->bandSpans())
                t.bands.push_back({ span.band->caption(), span.x + header->offset(), span.width });
    }
    for (int r = 0; r < shown->rowCount(); ++r) {
        QStringList cells;
        if (v->viewModel() && v->shownModel() == v->viewModel() && v->viewModel()->isGroupRow(r)) {
            // Noted before the row is added, so the number is the group row's own index in t.rows.
            t.groupRows.push_back(int(t.rows.size()));
            cells << v->cellText(r, 0); // the caption, printed across
        } else {
            for (int c : sections)
                cells << v->cellText(r, c);
        }
        t.rows.push_back(cells);
    }
    if (v->optionsView()->footer && v->dataController()->summary()->footerSummaryItems()->count() > 0)
        for (int c : sections)
            t.footer << v->footerTextOf(c);
    return t;
}

} // namespace vmo::db
