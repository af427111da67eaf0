// The banded view: the band header line over the column headers, the columns' order by band,
// band widths that follow their columns, and moving bands by dragging their headers.

#include "platform/db/controls/grid.h"

#include "platform/db/client/db_error.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <tuple>

namespace vmo::db {

// ---------------------------------------------------------------- bands and positions

void GridBand::setCaption(const QString& c)
{
    m_caption = c;
    changed();
}

void GridBand::setVisible(bool on)
{
    m_visible = on;
    changed();
}

void GridBand::setWidth(int w)
{
    m_width = w;
    changed();
}

void ColumnPosition::notify()
{
    auto* column = qobject_cast<GridColumn*>(parent());
    if (column && column->gridView())
        column->gridView()->layoutChanged();
}

// ---------------------------------------------------------------- header line

class GridBandHeader : public QWidget {
public:
    GridBandHeader(GridBandedTableView* view, QWidget* parent) : QWidget(parent), m_view(view)
    {
        setObjectName(QStringLiteral("bandHeader"));
        // The cursor shows where a column caption's edge can be dragged.
        setMouseTracking(true);
    }

    QSize sizeHint() const override
    {
        return QSize(100, bandLineHeight() + columnLinesHeight());
    }

    // The band line (while band headers show) and the column captions under it (while
    // records take several lines, in place of the table's own header).
    int bandLineHeight() const
    {
        return m_view && m_view->optionsView()->bandHeaders && m_view->bandCount() > 0 ? lineHeight() : 0;
    }
    int columnLinesHeight() const
    {
        return m_view && m_view->recordLines() > 1 && m_view->optionsView()->headers ? lineHeight() * m_view->recordLines() : 0;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_view)
            return;
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        const int left = contentLeft();
        p.setClipRect(QRect(left, 0, std::max(0, width() - left), height()));
        for (const GridBandedTableView::BandSpan& span : m_view->bandSpans()) {
            QStyleOptionHeader opt;
            opt.initFrom(this);
            opt.rect = QRect(left + span.x, 0, span.width, bandLineHeight());
            opt.text = span.band->caption();
            opt.textAlignment = Qt::AlignCenter;
            opt.position = QStyleOptionHeader::Middle;
            opt.state |= QStyle::State_Raised | QStyle::State_Horizontal;
            if (m_pressed && span.band == m_pressed)
                opt.state |= QStyle::State_Sunken;
            style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        }
        paintColumnCaptions(p, left);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint pos = e->position().toPoint();
        if (const int edge = edgeAt(pos); edge >= 0 && e->button() == Qt::LeftButton) {
            GridColumn* c = m_view->visibleColumn(edge);
            m_resizing = c ? edge : -1;
            m_resizeFromX = pos.x();
            m_resizeFromShown = captionRect(edge).width();
            m_resizeFromWidth = c && c->width() > 0 ? c->width() : m_view->tableView()->horizontalHeader()->defaultSectionSize();
            return;
        }
        m_pressed = bandAt(pos);
        m_pressedSection = sectionAt(pos);
        update();
    }

    // A column caption's edge dragged: the column's Width follows in proportion to what shows
    // (a row's columns share their band's width by their widths).
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint pos = e->position().toPoint();
        if (m_resizing < 0 || !(e->buttons() & Qt::LeftButton)) {
            if (edgeAt(pos) >= 0)
                setCursor(Qt::SplitHCursor);
            else
                unsetCursor();
            return;
        }
        GridColumn* c = m_view ? m_view->visibleColumn(m_resizing) : nullptr;
        if (!c)
            return;
        const int shown = std::max(8, m_resizeFromShown + pos.x() - m_resizeFromX);
        const int width = std::max(8, int(qint64(m_resizeFromWidth) * shown / std::max(1, m_resizeFromShown)));
        if (width != c->width())
            vcl::guarded(m_view, [&] { c->setWidth(width); });
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_resizing >= 0) {
            m_resizing = -1;
            return;
        }
        const QPoint pos = e->position().toPoint();
        GridBand* from = m_pressed;
        const int section = m_pressedSection;
        m_pressed = nullptr;
        m_pressedSection = -1;
        GridBand* to = bandAt(pos);
        update();
        // Dropped on another band's header: the band takes that band's place.
        if (from && to && from != to && m_view)
            vcl::guarded(m_view, [&] { m_view->moveBand(from->index(), to->index()); });
        // A click on a column caption sorts as the table's header would.
        if (section >= 0 && section == sectionAt(pos) && m_view)
            vcl::guarded(m_view, [&] { m_view->columnHeaderClicked(section); });
    }

private:
    int lineHeight() const
    {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.text = QStringLiteral("Band");
        const QSize s = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
        return std::max(s.height(), fontMetrics().height() + 8);
    }

    // Where the table's cells begin: after its frame and the row indicator.
    int contentLeft() const
    {
        QTableView* t = m_view->tableView();
        return t->frameWidth() + (t->verticalHeader()->isVisible() ? t->verticalHeader()->width() : 0);
    }

    // A column caption's rectangle in the header (empty when it shows none).
    QRect captionRect(int section) const
    {
        CellPlace place;
        if (columnLinesHeight() == 0 || !m_view->cellPlace(section, &place))
            return QRect();
        const int offset = contentLeft() - m_view->tableView()->horizontalHeader()->offset();
        return place.rectIn(columnLinesHeight()).translated(offset, bandLineHeight());
    }

    // The section whose caption's right edge is under the point (-1 when none).
    int edgeAt(const QPoint& pos) const
    {
        if (!m_view || columnLinesHeight() == 0 || pos.x() < contentLeft())
            return -1;
        for (int s = 0; s < m_view->tableView()->horizontalHeader()->count(); ++s) {
            const QRect r = captionRect(s);
            if (!r.isEmpty() && std::abs(pos.x() - r.right()) <= 3 && pos.y() >= r.top() && pos.y() <= r.bottom())
                return s;
        }
        return -1;
    }

    int sectionAt(const QPoint& pos) const
    {
        if (!m_view || pos.x() < contentLeft())
            return -1;
        for (int s = 0; s < m_view->tableView()->horizontalHeader()->count(); ++s)
            if (captionRect(s).contains(pos))
                return s;
        return -1;
    }

    void paintColumnCaptions(QPainter& p, int left)
    {
        if (columnLinesHeight() == 0)
            return;
        QHeaderView* h = m_view->tableView()->horizontalHeader();
        QAbstractItemModel* model = m_view->tableView()->model();
        for (int s = 0; s < h->count(); ++s) {
            const QRect r = captionRect(s);
            if (r.isEmpty() || r.right() < left)
                continue;
            QStyleOptionHeader opt;
            opt.initFrom(this);
            opt.rect = r;
            opt.section = s;
            opt.text = model ? model->headerData(s, Qt::Horizontal).toString() : QString();
            opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            opt.position = QStyleOptionHeader::Middle;
            opt.state |= QStyle::State_Raised | QStyle::State_Horizontal;
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == s)
                opt.sortIndicator = h->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
            if (s == m_pressedSection)
                opt.state |= QStyle::State_Sunken;
            style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        }
    }

    GridBand* bandAt(const QPoint& pos) const
    {
        if (!m_view)
            return nullptr;
        if (pos.y() >= bandLineHeight())
            return nullptr;
        const int x = pos.x() - contentLeft();
        for (const GridBandedTableView::BandSpan& span : m_view->bandSpans())
            if (x >= span.x && x < span.x + span.width)
                return span.band;
        return nullptr;
    }

    QPointer<GridBandedTableView> m_view;
    QPointer<GridBand> m_pressed;
    int m_pressedSection = -1;
    int m_resizing = -1;
    int m_resizeFromX = 0;
    int m_resizeFromShown = 0;
    int m_resizeFromWidth = 0;
};

// ---------------------------------------------------------------- banded view

GridBandedTableView::GridBandedTableView(QObject* owner)
    : GridTableView(owner), m_bands(new vcl::Collection(this, QStringLiteral("TcxGridBand"))), m_header(nullptr)
{
    m_lineHeight = tableView()->verticalHeader()->defaultSectionSize();
    m_header = new GridBandHeader(this, widget());
    // Between the group box and the table.
    static_cast<QVBoxLayout*>(widget()->layout())->insertWidget(1, m_header);
    m_bands->onChanged = [this](vcl::CollectionItem*) { layoutChanged(); };
    QHeaderView* h = tableView()->horizontalHeader();
    QObject::connect(h, &QHeaderView::sectionResized, this, [this] {
        followSectionWidths();
        m_header->update();
    });
    QObject::connect(h, &QHeaderView::geometriesChanged, m_header, [this] { m_header->update(); });
    QObject::connect(tableView()->horizontalScrollBar(), &QScrollBar::valueChanged, m_header, [this] { m_header->update(); });
    afterLayoutChanged();
}

GridBandedTableView::~GridBandedTableView()
{
    m_bands->onChanged = nullptr;
}

GridBand* GridBandedTableView::band(int index) const
{
    if (index < 0 || index >= m_bands->count())
        throw DbError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return qobject_cast<GridBand*>(m_bands->item(index));
}

GridBand* GridBandedTableView::bandOf(const GridColumn* c) const
{
    const auto* banded = qobject_cast<const GridBandedColumn*>(c);
    const int index = banded ? banded->position()->bandIndex : 0;
    return index >= 0 && index < m_bands->count() ? qobject_cast<GridBand*>(m_bands->item(index)) : nullptr;
}

QWidget* GridBandedTableView::bandHeader() const
{
    return m_header;
}

void GridBandedTableView::moveBand(int from, int to)
{
    if (from == to)
        return;
    GridBand* moving = band(from);
    band(to);
    // Columns name their band by index: they follow the bands' new places.
    std::vector<int> order;
    for (int i = 0; i < m_bands->count(); ++i)
        order.push_back(i);
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, from);
    std::vector<int> newIndex(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        newIndex[size_t(order[i])] = int(i);
    for (int i = 0; i < columnCount(); ++i)
        if (auto* c = qobject_cast<GridBandedColumn*>(column(i)))
            if (const int b = c->position()->bandIndex; b >= 0 && b < int(newIndex.size()))
                c->position()->bandIndex = newIndex[size_t(b)];
    moving->setIndex(to);
    layoutChanged();
}

void GridBandedTableView::afterLayoutChanged()
{
    if (!m_header || loading() || destroying())
        return;
    arrangeColumns();
    // Records over several lines show their column captions in the band header.
    const bool captions = m_lines > 1 && optionsView()->headers;
    tableView()->horizontalHeader()->setVisible(optionsView()->headers && m_lines <= 1);
    m_header->setVisible((optionsView()->bandHeaders && m_bands->count() > 0) || captions);
    m_header->updateGeometry();
    m_header->update();
}

bool GridBandedTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && !destroying() && !m_arranging && m_lines > 1 && optionsView()->columnAutoWidth) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Known by name: the table may already be on its way out.
        if (w && w->parentWidget() == tableView() && w->objectName() == QLatin1String("qt_scrollarea_viewport"))
            afterLayoutChanged();
    }
    return GridTableView::eventFilter(watched, event);
}

void GridBandedTableView::arrangeColumns()
{
    if (m_arranging)
        return;
    m_arranging = true;
    QHeaderView* h = tableView()->horizontalHeader();
    // (band's place, row in the band, place in the row, logical section) for every column.
    std::vector<std::tuple<int, int, int, int>> keys;
    for (int i = 0; i < h->count(); ++i) {
        GridColumn* c = visibleColumn(i);
        GridBand* b = c ? bandOf(c) : nullptr;
        const auto* banded = qobject_cast<GridBandedColumn*>(c);
        const bool hidden = b && !b->visible();
        if (h->isSectionHidden(i) != hidden)
            h->setSectionHidden(i, hidden);
        if (!hidden)
            keys.emplace_back(b ? b->index() : INT_MAX, banded ? banded->position()->rowIndex : 0,
                              banded ? banded->position()->colIndex : 0, i);
    }
    std::stable_sort(keys.begin(), keys.end());
    for (int v = 0; v < int(keys.size()); ++v) {
        const int from = h->visualIndex(std::get<3>(keys[size_t(v)]));
        if (from != v)
            h->moveSection(from, v);
    }
    placeCells(keys);
    m_arranging = false;
    followSectionWidths();
}

// Rows of columns within the bands: each band is as wide as its widest row, the columns of
// a row share the band's width in proportion to their own widths, and the rows of a band
// share the record's height. The table's sections keep the band widths (the first row's
// columns carry them; the other rows' sections are empty) so that scrolling and the band
// line go on working from the header.
void GridBandedTableView::placeCells(const std::vector<std::tuple<int, int, int, int>>& keys)
{
    QHeaderView* h = tableView()->horizontalHeader();
    auto* table = static_cast<GridTable*>(tableView());
    int lines = 1;
    for (size_t i = 0; i < keys.size();) {
        size_t end = i;
        int rows = 0;
        for (int lastRow = INT_MIN; end < keys.size() && std::get<0>(keys[end]) == std::get<0>(keys[i]); ++end)
            if (std::get<1>(keys[end]) != lastRow) {
                lastRow = std::get<1>(keys[end]);
                ++rows;
            }
        lines = std::max(lines, rows);
        i = end;
    }
    const bool wasMulti = m_lines > 1;
    m_lines = lines;
    m_places.clear();
    // The footer has a line for each line of a record.
    QWidget* footer = columnFooter();
    footer->setFixedHeight((footer->fontMetrics().height() + 8) * lines);
    if (lines <= 1) {
        if (wasMulti) {
            table->setCellPlaces(nullptr);
            h->setSectionResizeMode(optionsView()->columnAutoWidth ? QHeaderView::Stretch : QHeaderView::Interactive);
            table->verticalHeader()->setDefaultSectionSize(m_lineHeight);
            for (int s = 0; s < h->count(); ++s)
                if (GridColumn* c = visibleColumn(s))
                    h->resizeSection(s, c->width() > 0 ? c->width() : h->defaultSectionSize());
        }
        return;
    }
    auto widthOf = [&](int section) {
        GridColumn* c = visibleColumn(section);
        return c && c->width() > 0 ? c->width() : h->defaultSectionSize();
    };
    m_places.assign(size_t(h->count()), CellPlace{ 0, 0, 0, 0 });
    // The sections carry the bands' widths as placed here (no stretching by the header).
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setMinimumSectionSize(0);
    // Each band's rows ([first, last) ranges of keys with one row index) and its width: that
    // of its widest row, or with ColumnAutoWidth its share of the view's width.
    struct BandRows {
        std::vector<std::pair<size_t, size_t>> rows;
        int width = 0;
    };
    std::vector<BandRows> bands;
    for (size_t i = 0; i < keys.size();) {
        size_t end = i;
        while (end < keys.size() && std::get<0>(keys[end]) == std::get<0>(keys[i]))
            ++end;
        BandRows band;
        for (size_t k = i; k < end; ++k)
            if (band.rows.empty() || std::get<1>(keys[k]) != std::get<1>(keys[band.rows.back().first]))
                band.rows.emplace_back(k, k + 1);
            else
                band.rows.back().second = k + 1;
        for (const auto& [first, last] : band.rows) {
            int sum = 0;
            for (size_t k = first; k < last; ++k)
                sum += widthOf(std::get<3>(keys[k]));
            band.width = std::max(band.width, sum);
        }
        bands.push_back(std::move(band));
        i = end;
    }
    if (optionsView()->columnAutoWidth) {
        qint64 natural = 0;
        for (const BandRows& b : bands)
            natural += b.width;
        const int room = tableView()->viewport()->width();
        qint64 before = 0;
        int placed = 0;
        for (BandRows& b : bands) {
            before += b.width;
            const int right = natural > 0 ? int(room * before / natural) : 0;
            b.width = std::max(1, right - placed);
            placed = right;
        }
    }
    int bandLeft = 0;
    for (const BandRows& band : bands) {
        const int bandWidth = band.width;
        for (size_t r = 0; r < band.rows.size(); ++r) {
            const auto [first, last] = band.rows[r];
            int sum = 0;
            for (size_t k = first; k < last; ++k)
                sum += widthOf(std::get<3>(keys[k]));
            int x = 0;
            int before = 0;
            for (size_t k = first; k < last; ++k) {
                const int section = std::get<3>(keys[k]);
                before += widthOf(section);
                // The last column ends at the band's edge whatever the rounding.
                const int right = k + 1 == last ? bandWidth : int(qint64(bandWidth) * before / std::max(1, sum));
                m_places[size_t(section)] = CellPlace{ bandLeft + x, right - x, int(r), int(band.rows.size()) };
                h->resizeSection(section, r == 0 ? right - x : 0);
                x = right;
            }
        }
        bandLeft += bandWidth;
    }
    table->verticalHeader()->setDefaultSectionSize(m_lineHeight * lines);
    table->setCellPlaces([this](int section, CellPlace* place) { return cellPlace(section, place); });
}

bool GridBandedTableView::cellPlace(int section, CellPlace* place) const
{
    if (section < 0 || section >= int(m_places.size()) || m_places[size_t(section)].rows == 0)
        return false;
    *place = m_places[size_t(section)];
    return true;
}

// A band with shown columns is as wide as they are together.
void GridBandedTableView::followSectionWidths()
{
    if (m_arranging || loading())
        return;
    QHeaderView* h = tableView()->horizontalHeader();
    std::vector<int> sums(size_t(m_bands->count()), -1);
    for (int i = 0; i < h->count(); ++i) {
        GridBand* b = h->isSectionHidden(i) ? nullptr : bandOf(visibleColumn(i));
        if (!b)
            continue;
        int& sum = sums[size_t(b->index())];
        sum = std::max(sum, 0) + h->sectionSize(i);
    }
    for (int i = 0; i < m_bands->count(); ++i)
        if (GridBand* b = band(i); sums[size_t(i)] >= 0)
            b->m_width = sums[size_t(i)];
}

std::vector<GridBandedTableView::BandSpan> GridBandedTableView::bandSpans() const
{
    std::vector<BandSpan> spans;
    QHeaderView* h = tableView()->horizontalHeader();
    // Each shown band over its columns; a band without shown columns keeps its own width
    // after the previous one.
    int next = -h->offset();
    for (int i = 0; i < m_bands->count(); ++i) {
        auto* b = qobject_cast<GridBand*>(m_bands->item(i));
        if (!b || !b->visible())
            continue;
        int left = INT_MAX;
        int right = INT_MIN;
        for (int s = 0; s < h->count(); ++s) {
            if (h->isSectionHidden(s) || bandOf(visibleColumn(s)) != b)
                continue;
            const int x = h->sectionViewportPosition(s);
            left = std::min(left, x);
            right = std::max(right, x + h->sectionSize(s));
        }
        if (left == INT_MAX) {
            if (b->width() <= 0)
                continue;
            left = next;
            right = next + b->width();
        }
        spans.push_back({ b, left, right - left });
        next = std::max(next, right);
    }
    return spans;
}

} // namespace vmo::db
