#include "platform/db/controls/grid_report_link.h"

#include "platform/db/controls/grid.h"

#include <QHeaderView>
#include <QTableView>

namespace vmo::db {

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
        if (shown->rowCount() == before)
            break;
    }
    QHeaderView* header = v->tableView()->horizontalHeader();
    const int columns = shown->columnCount();
    for (int c = 0; c < columns; ++c) {
        vcl::ReportTable::Column col;
        col.caption = shown->headerData(c, Qt::Horizontal).toString();
        col.width = std::max(20, header->sectionSize(c));
        const QVariant align = shown->data(shown->index(0, c), Qt::TextAlignmentRole);
        col.alignment = align.isValid() ? Qt::Alignment(align.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
        t.columns.push_back(col);
    }
    for (int r = 0; r < shown->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << v->cellText(r, c);
        if (v->viewModel() && v->shownModel() == v->viewModel() && v->viewModel()->isGroupRow(r))
            t.groupRows.push_back(int(t.rows.size()));
        t.rows.push_back(cells);
    }
    if (v->optionsView()->footer && v->dataController()->summary()->footerSummaryItems()->count() > 0)
        for (int c = 0; c < columns; ++c)
            t.footer << v->footerTextOf(c);
    return t;
}

} // namespace vmo::db
