// Reading ahead: a list with incremental search reads the rows it has not fetched yet in short
// slices while the program is idle, so a search typed a moment after the list opened compares
// rows in memory instead of waiting for the server to deliver everything before its match.

#include "platform/db/controls/grid.h"

#include "platform/db/data/dataset.h"
#include "platform/db/models/table_model.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vmo::db {

namespace {
// A list longer than this is left to be read by the search itself: holding millions of rows
// only in case someone types is not worth their memory.
constexpr int kReadAheadRows = 250000;
// The list shows its first rows before reading on.
constexpr int kReadAheadDelayMs = 100;
// Each slice stays well under what a typing user would notice.
constexpr qint64 kReadAheadSliceMs = 6;
constexpr int kReadAheadMinBatch = 256;
constexpr int kReadAheadMaxBatch = 16384;
// While the data set is being edited (or its controls are off), look again a little later.
constexpr int kReadAheadRetryMs = 200;
}

bool GridTableView::readingAhead() const
{
    return m_readAheadTimer->isActive();
}

// Rows are left to read (at the end, or placed unread by a search far down), and an
// unsorted, ungrouped list searches as the user types.
bool GridTableView::readAheadWanted() const
{
    DataSet* ds = m_model->dataSet();
    return m_optionsBehavior->incSearch && !m_mapped && (m_model->canFetchMore(QModelIndex()) || (ds && ds->hasUnreadRows()));
}

void GridTableView::scheduleReadAhead()
{
    if (!readAheadWanted()) {
        m_readAheadTimer->stop();
        return;
    }
    if (!m_readAheadTimer->isActive())
        m_readAheadTimer->start(kReadAheadDelayMs);
}

void GridTableView::readAheadSlice()
{
    DataSet* ds = m_model->dataSet();
    if (!ds || !readAheadWanted() || ds->recordCount() >= kReadAheadRows)
        return;
    if (ds->state() != dsBrowse || ds->controlsDisabled()) {
        m_readAheadTimer->start(kReadAheadRetryMs);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    if (ds->hasUnreadRows())
        vcl::guarded(m_model->dataSource(), [&] { ds->readUnread(m_readAheadBatch); });
    else
        m_model->fetchRows(std::min(m_readAheadBatch, kReadAheadRows - ds->recordCount()));
    const qint64 took = clock.elapsed();
    if (took < kReadAheadSliceMs / 2)
        m_readAheadBatch = std::min(m_readAheadBatch * 2, kReadAheadMaxBatch);
    else if (took > kReadAheadSliceMs)
        m_readAheadBatch = std::max(m_readAheadBatch / 2, kReadAheadMinBatch);
    if (readAheadWanted())
        m_readAheadTimer->start(0);
}

} // namespace vmo::db
