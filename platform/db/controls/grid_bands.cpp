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
        setMouseTracking(false);
    }

    QSize sizeHint() const override
    {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.text = QStringLiteral("Band");
        const QSize s = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
        return QSize(100, std::max(s.height(), fontMetrics().height() + 8));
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
            opt.rect = QRect(left + span.x, 0, span.width, height());
            opt.text = span.band->caption();
            opt.textAlignment = Qt::AlignCenter;
            opt.position = QStyleOptionHeader::Middle;
            opt.state |= QStyle::State_Raised | QStyle::State_Horizontal;
            if (m_pressed && span.band == m_pressed)
                opt.state |= QStyle::State_Sunken;
            style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        m_pressed = bandAt(e->position().toPoint());
        update();
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        GridBand* from = m_pressed;
        m_pressed = nullptr;
        GridBand* to = bandAt(e->position().toPoint());
        update();
        // Dropped on another band's header: the band takes that band's place.
        if (from && to && from != to && m_view)
            vcl::guarded(m_view, [&] { m_view->moveBand(from->index(), to->index()); });
    }

private:
    // Where the table's cells begin: after its frame and the row indicator.
    int contentLeft() const
    {
        QTableView* t = m_view->tableView();
        return t->frameWidth() + (t->verticalHeader()->isVisible() ? t->verticalHeader()->width() : 0);
    }

    GridBand* bandAt(const QPoint& pos) const
    {
        if (!m_view)
            return nullptr;
        const int x = pos.x() - contentLeft();
        for (const GridBandedTableView::BandSpan& span : m_view->bandSpans())
            if (x >= span.x && x < span.x + span.width)
                return span.band;
        return nullptr;
    }

    QPointer<GridBandedTableView> m_view;
    QPointer<GridBand> m_pressed;
};

// ---------------------------------------------------------------- banded view

GridBandedTableView::GridBandedTableView(QObject* owner)
    : GridTableView(owner), m_bands(new vcl::Collection(this, QStringLiteral("TcxGridBand"))), m_header(nullptr)
{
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
    m_header->setVisible(optionsView()->bandHeaders && m_bands->count() > 0);
    m_header->update();
}

void GridBandedTableView::arrangeColumns()
{
    if (m_arranging)
        return;
    m_arranging = true;
    QHeaderView* h = tableView()->horizontalHeader();
    // (band's place, place in the band, logical section) for every shown column.
    std::vector<std::tuple<int, int, int>> keys;
    for (int i = 0; i < h->count(); ++i) {
        GridColumn* c = visibleColumn(i);
        GridBand* b = c ? bandOf(c) : nullptr;
        const auto* banded = qobject_cast<GridBandedColumn*>(c);
        const bool hidden = b && !b->visible();
        if (h->isSectionHidden(i) != hidden)
            h->setSectionHidden(i, hidden);
        keys.emplace_back(b ? b->index() : INT_MAX, banded ? banded->position()->colIndex : 0, i);
    }
    std::stable_sort(keys.begin(), keys.end());
    for (int v = 0; v < int(keys.size()); ++v) {
        const int from = h->visualIndex(std::get<2>(keys[size_t(v)]));
        if (from != v)
            h->moveSection(from, v);
    }
    m_arranging = false;
    followSectionWidths();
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
