/*
 * Computes a grid's footer totals from the data set and paints them in a strip aligned with the
 * columns. Changing a footer item marks the totals stale; the next read goes through ensure(),
 * which makes one pass over the records for an item and fills two parallel arrays, values and
 * texts, indexed like the footer items. Handlers may rewrite a text before it is stored.
 * GridFooter keeps no totals: on a repaint it asks the view for a column's text and places it
 * where the header, or GridTable's record layout, puts that column.
 */
#include "platform/db/controls/grid.h"

#include "platform/db/client/db_error.h"

#include "platform/base/format.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace vmo::db {

using client::Cell;

// ---------------------------------------------------------------- summary

SummaryItem::SummaryItem(QObject* collection) : vcl::CollectionItem(collection) { }

void SummaryItem::setKind(int k)
{
    m_kind = k;
    changed();
}

// An explicit name wins; otherwise the name follows the linked column and changes with it.
QString SummaryItem::fieldName() const
{
    if (m_fieldName.isEmpty() && m_column)
        return m_column->fieldName();
    return m_fieldName;
}

void SummaryItem::setFieldName(const QString& f)
{
    m_fieldName = f;
    changed();
}

// Linking a column does not clear m_fieldName, so a name set earlier still decides which field is
// totalled.
void SummaryItem::setColumn(GridColumn* c)
{
    m_column = c;
    changed();
}

void SummaryItem::setFormat(const QString& f)
{
    m_format = f;
    changed();
}

// The names have to follow the order of the sk constants. The clamp keeps an odd number inside the
// array: kind 1 on PRICE gives "Sum PRICE", kind 9 shows as "Average".
QString SummaryItem::displayName() const
{
    static const char* kinds[] = { "None", "Sum", "Min", "Max", "Count", "Average" };
    return QStringLiteral("%1 %2").arg(QLatin1String(kinds[std::clamp(m_kind, 0, 5)]), fieldName());
}

DataSummary::DataSummary(QObject* parent)
    : vcl::Persistent(parent)
    , m_footer(new vcl::Collection(this, QStringLiteral("TcxGridDBTableSummaryItem")))
    , m_group(new vcl::Collection(this, QStringLiteral("TcxGridDBTableSummaryItem")))
{
    m_footer->onChanged = [this](vcl::CollectionItem*) {
        // Marked stale before the callback runs, so a listener that reads a total at once gets a
        // fresh one.
        m_dirty = true;
        if (changed)
            changed();
    };
}

// The dataSet callback may be unset or give null; recalculate() then still sizes the arrays, with
// Null values and empty texts.
void DataSummary::ensure()
{
    if (m_dirty)
        recalculate(dataSet ? dataSet() : nullptr);
}

Variant DataSummary::footerSummaryValue(int index)
{
    // Has to precede the range check, because the arrays get their size in recalculate(): with
    // three items added and nothing read yet, index 2 would be refused.
    ensure();
    if (index < 0 || index >= int(m_values.size()))
        throw DbError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_values[size_t(index)];
}

QString DataSummary::footerSummaryText(int index)
{
    ensure();
    if (index < 0 || index >= int(m_texts.size()))
        throw DbError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_texts[size_t(index)];
}

// Items without a kind or a matching field keep Null and an empty text, so the arrays stay aligned
// with the collection.
void DataSummary::recalculate(DataSet* ds)
{
    // Lowered before the work, so a handler that reads a total during the pass gets the arrays as
    // filled so far instead of starting a nested pass.
    m_dirty = false;
    const int n = m_footer->count();
    m_values.assign(size_t(n), Variant::null());
    m_texts.assign(size_t(n), QString());
    // Totals cover the whole result, so the remaining rows are fetched before recordCount() is
    // used.
    if (ds && ds->active())
        ds->fetchAll();
    for (int i = 0; i < n; ++i) {
        auto* item = qobject_cast<SummaryItem*>(m_footer->item(i));
        Field* f = item && ds && ds->active() ? ds->findField(item->fieldName()) : nullptr;
        if (!item || !f || item->kind() == skNone)
            continue;
        const int col = f->columnIndex();
        int64_t count = 0;
        // Exact for integers and money: a scaled sum at the field's scale.
        int64_t exact = 0;
        // The sum runs twice side by side, exact and real, so real is complete if exact has to be
        // given up midway.
        bool exactOk = true;
        double real = 0;
        Cell best;
        for (int r = 0; r < ds->recordCount(); ++r) {
            const Cell c = ds->cellAt(r, col);
            if (c.isNull())
                continue;
            // Nulls are skipped above: 10, Null, 20 give Count 2 and Average 15.
            ++count;
            if (item->kind() == skSum || item->kind() == skAverage) {
                if (c.type == Cell::Int) {
                    if (exactOk && __builtin_add_overflow(exact, c.i, &exact))
                        exactOk = false;
                    // The scale is a power of ten: 1234 at scale -2 adds 12.34.
                    real += double(c.i) * std::pow(10.0, c.scale);
                } else if (c.type == Cell::Float) {
                    exactOk = false;
                    real += c.f;
                }
            } else if (item->kind() == skMin || item->kind() == skMax) {
                if (best.isNull()) {
                    best = c;
                } else {
                    int cmp = 0;
                    try {
                        // Values that cannot be compared count as equal, and on equality the
                        // earlier one stays.
                        cmp = Variant::compare(variantOf(c, f->kind()), variantOf(best, f->kind()));
                    } catch (const VariantError&) {
                        cmp = 0;
                    }
                    if ((item->kind() == skMin && cmp < 0) || (item->kind() == skMax && cmp > 0))
                        best = c;
                }
            }
        }
        Variant value = Variant::null();
        QString text;
        switch (item->kind()) {
        case skCount:
            value = Variant(int(count));
            text = QString::number(count);
            break;
        case skSum:
            // With no values at all a sum is 0, while average, minimum and maximum stay Null.
            if (f->kind() == client::ValueKind::Float || !exactOk) {
                value = Variant(real);
                text = f->displayTextOf(Cell::real(real));
            } else {
                const Cell sum = Cell::integer(exact, f->column().scale);
                value = variantOf(sum, client::ValueKind::Numeric);
                text = f->displayTextOf(sum);
            }
            break;
        case skAverage:
            if (count > 0) {
                value = Variant(real / double(count));
                text = formatFloat(QString(), real / double(count), displaySettings());
            }
            break;
        default:
            if (!best.isNull()) {
                value = variantOf(best, f->kind());
                text = f->displayTextOf(best);
            }
            break;
        }
        if (!item->format().isEmpty() && !value.isNull()) {
            try {
                text = value.kind() == Variant::Kind::Date ? formatDateTime(item->format(), value.toDate(), displaySettings())
                                                           : formatFloat(item->format(), value.toDouble(), displaySettings());
            } catch (const std::exception&) {
                // A format the value does not fit keeps the plain text.
            }
        }
        // Runs after formatting and before storing, so the handler has the last word on the text.
        item->OnGetText(item, value, true, text);
        m_values[size_t(i)] = value;
        m_texts[size_t(i)] = text;
    }
    OnAfterSummary(this);
}


// ---------------------------------------------------------------- footer under the columns

QWidget* GridTableView::columnFooter() const
{
    return m_columnFooter;
}

// The footer does not scroll or resize with the table by itself, so whatever moves a column
// repaints it.
GridFooter::GridFooter(GridTableView* view, QWidget* parent) : QWidget(parent), m_view(view)
{
    QHeaderView* header = view->tableView()->horizontalHeader();
    auto again = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, again);
    connect(header, &QHeaderView::sectionMoved, this, again);
    connect(header, &QHeaderView::geometriesChanged, this, again);
    connect(view->tableView()->horizontalScrollBar(), &QScrollBar::valueChanged, this, again);
    setFixedHeight(fontMetrics().height() + 8);
}

void GridFooter::paintEvent(QPaintEvent*)
{
    if (!m_view)
        return;
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().mid().color());
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().text().color());
    QTableView* table = m_view->tableView();
    QHeaderView* header = table->horizontalHeader();
    // The cells line up with the columns above (the table's frame and row header included).
    QWidget* box = m_view->widget(); // holds both the table and this footer
    // Distance from the footer's left edge to the table's cells: with a frame of 1 and a row
    // header of 20 it is 21 when both start at the same x.
    const int offset = table->viewport()->mapTo(box, QPoint(0, 0)).x() - mapTo(box, QPoint(0, 0)).x();
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QString text = m_view->footerTextOf(c);
        if (text.isEmpty())
            continue;
        // Records over several lines: the footer has as many, each text under its cell.
        CellPlace place;
        // The place is in header coordinates, so the header's scroll offset is taken off;
        // sectionViewportPosition() already has it applied.
        const QRect r = static_cast<GridTable*>(table)->cellPlace(c, &place)
                            ? place.rectIn(height()).translated(offset - header->offset(), 0).adjusted(3, 0, -3, 0)
                            : QRect(offset + header->sectionViewportPosition(c) + 3, 0, header->sectionSize(c) - 6, height());
        Field* f = m_view->model()->fieldAt(c);
        const bool numeric = f && (f->kind() == client::ValueKind::Integer || f->kind() == client::ValueKind::SmallInt
                                   || f->kind() == client::ValueKind::BigInt || f->kind() == client::ValueKind::Numeric
                                   || f->kind() == client::ValueKind::Float);
        p.drawText(r, int((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter),
                   fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    }
}

} // namespace vmo::db
