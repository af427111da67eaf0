#pragma once
// The report link of a grid (the grid suite's TdxGridReportLink): the visible columns of
// the grid's active view with their captions and widths, every row the view shows (read to
// the end of the data set), group captions and the footer's summaries; for the banded view the
// band captions over their columns and the rows of columns within each record.

#include "platform/vcl/printing/component_printer.h"

namespace vmo::db {

class GridTableView;

class GridReportLink : public vcl::ReportLink {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GridReportLink(QObject* owner = nullptr) : vcl::ReportLink(owner) { }
    // The view printed: the component's active view, or the component when it is a view.
    GridTableView* view() const;
    vcl::ReportTable buildTable() const override;
};

} // namespace vmo::db
