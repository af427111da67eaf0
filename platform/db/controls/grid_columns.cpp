// Grid columns: what they show (their editor kind and OnGetDisplayText), their sorting and
// grouping, and the cell delegate that paints and edits them.

#include "platform/db/controls/grid.h"

#include "platform/db/client/db_error.h"

#include "platform/base/format.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cmath>

namespace vmo::db {

using client::Cell;

namespace {

// One row of the table that turns a properties class name into an editor kind; several names may
// share a kind.
struct KindName {
    const char* name;
    int kind;
};
// Searched from top to bottom without regard to case by setPropertiesClassName(). A name that has
// no row here leaves the column with the plain text editor, so a new editor kind needs a row as
// well as its handling in displayText() and CellDelegate.
const KindName kindNames[] = {
    { "TcxCheckBoxProperties", ekCheckBox },         { "TcxDateEditProperties", ekDate },
    { "TcxCurrencyEditProperties", ekCurrency },     { "TcxCalcEditProperties", ekCurrency },
    { "TcxLookupComboBoxProperties", ekLookup },     { "TcxExtLookupComboBoxProperties", ekLookup },
    { "TcxImageProperties", ekImage },               { "TcxBlobEditProperties", ekImage },
    { "TcxSpinEditProperties", ekSpin },
};

// Tells whether a value counts as ticked for a check box column. It is matched against the
// column's own valueChecked, so a column may store something other than a Boolean. Empty and null
// values are unchecked.
bool isChecked(const Variant& value, const ColumnProperties* p)
{
    if (value.isEmptyOrNull())
        return false;
    // A comparison that throws counts as "not equal": the value then goes on to the Boolean test
    // below and the exception does not reach the painting code.
    try {
        if (Variant::compare(value, p->valueChecked) == 0)
            return true;
    } catch (const std::exception&) {
    }
    return value.kind() == Variant::Kind::Boolean && value.toBool() && p->valueChecked.kind() == Variant::Kind::Boolean;
}

} // namespace

// ---------------------------------------------------------------- properties

void ColumnProperties::setListSource(DataSource* s)
{
    m_listSource = s;
    notify();
}

// ---------------------------------------------------------------- columns

GridColumn::GridColumn(QObject* owner)
    : vcl::Component(owner), m_binding(new ColumnDataBinding(this)), m_options(new GridOptions(this)),
      m_properties(new ColumnProperties(this))
{
    // A new binding can change what the whole view shows, so the layout is redone. A change of the
    // properties below only drops the lookup texts and repaints; displayText() rebuilds them when
    // next asked.
    m_binding->changed = [this] {
        if (m_view)
            m_view->layoutChanged();
    };
    m_properties->changed = [this] {
        m_lookupValid = false;
        if (m_view && m_view->tableView())
            m_view->tableView()->viewport()->update();
    };
}

GridColumn::~GridColumn()
{
    // The two callbacks capture this column, so they are cleared before its members go. A view
    // that is itself being destroyed is not asked to remove the column.
    markDestroying();
    m_binding->changed = nullptr;
    m_properties->changed = nullptr;
    if (m_view && !m_view.component()->destroying())
        m_view->removeColumn(this);
}

// Moves the column between views; null only detaches it. The early return keeps a repeated call
// from removing and adding the column again, which could cost it its place.
void GridColumn::setGridView(GridTableView* v)
{
    if (m_view == v)
        return;
    if (m_view && !m_view.component()->destroying())
        m_view->removeColumn(this);
    // Set after leaving the old view and before joining the new one, so that addColumn() already
    // finds the column pointing at its view.
    m_view = v;
    if (v)
        v->addColumn(this);
}

void GridColumn::setCaption(const QString& c)
{
    m_caption = c;
    if (m_view)
        m_view->layoutChanged();
}

void GridColumn::setVisible(bool on)
{
    m_visible = on;
    if (m_view)
        m_view->layoutChanged();
}

// The width is stored as given. The banded view reads zero or less as "use the header's default
// section size".
void GridColumn::setWidth(int w)
{
    m_width = w;
    if (m_view)
        m_view->layoutChanged();
}

// The position is asked of the view and not kept here, so it cannot go stale when columns move.
// Without a view it is -1, and setIndex() does nothing.
int GridColumn::index() const
{
    return m_view ? m_view->indexOfColumn(this) : -1;
}

void GridColumn::setIndex(int i)
{
    if (m_view)
        m_view->moveColumn(this, i);
}

// Looked up by name on each call, so it follows a change of data set or field name. Callers must
// expect null when there is no view, data set or matching field.
Field* GridColumn::field() const
{
    DataSet* ds = m_view ? m_view->model()->dataSet() : nullptr;
    return ds ? ds->findField(fieldName()) : nullptr;
}

vcl::Component* GridColumn::streamParent() const
{
    return m_view.data();
}

void GridColumn::setPropertiesClassName(const QString& name)
{
    m_propertiesClass = name;
    // Back to text first, so that an unknown name does not keep the kind of the previous class.
    m_editorKind = ekText;
    for (const KindName& k : kindNames)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            m_editorKind = k.kind;
    m_lookupValid = false;
    if (m_view && m_view->tableView())
        m_view->tableView()->viewport()->update();
}

// Orders outside 0 to 2 are clamped: 5 becomes 2 and -1 becomes 0. While loading or without a view
// the order is only stored; otherwise the view's sortBy() takes over, and this method does not
// write m_sortOrder itself.
void GridColumn::setSortOrder(int order)
{
    order = std::clamp(order, 0, 2);
    if (loading() || !m_view) {
        m_sortOrder = order;
        return;
    }
    m_view->sortBy(this, order, true);
}

// Unlike the sort order, the index is stored in both cases, and the view then applies sorting and
// grouping again from the columns' values.
void GridColumn::setSortIndex(int i)
{
    m_sortIndex = i;
    if (m_view && !loading())
        m_view->applySortAndGroups();
}

// Follows the pattern of setSortOrder(): stored directly while loading or without a view,
// otherwise left to the view's groupBy().
void GridColumn::setGroupIndex(int i)
{
    if (loading() || !m_view) {
        m_groupIndex = i;
        return;
    }
    m_view->groupBy(this, i);
}

// Builds a cell's text in three steps: the base text, then the editor kind's own formatting, then
// OnGetDisplayText. Where a kind has nothing to add, or formatting throws, the base text stays.
QString GridColumn::displayText(int dataRow, const QString& base)
{
    QString text = base;
    DataSet* ds = m_view ? m_view->model()->dataSet() : nullptr;
    Field* f = ds ? ds->findField(fieldName()) : nullptr;
    // A field implies a data set, so the checks run left to right without touching a null ds.
    // Anything out of range gives a default Cell; the cases below use f only after finding the
    // cell not null, so they rely on a default Cell being null.
    const Cell cell = f && f->columnIndex() >= 0 && dataRow >= 0 && dataRow < ds->recordCount() ? ds->cellAt(dataRow, f->columnIndex()) : Cell();
    const ColumnProperties* p = m_properties;
    switch (m_editorKind) {
    case ekCheckBox:
        text = cell.isNull() ? QString() : isChecked(variantOf(cell, f->kind()), p) ? p->displayChecked : p->displayUnchecked;
        break;
    case ekDate:
        if (!p->displayFormat.isEmpty() && !cell.isNull()) {
            try {
                text = formatDateTime(p->displayFormat, variantOf(cell, f->kind()).toDate(), displaySettings());
            } catch (const std::exception&) {
            }
        }
        break;
    case ekCurrency:
    case ekSpin:
        if (!cell.isNull()) {
            try {
                const double v = variantOf(cell, f->kind()).toDouble();
                if (!p->displayFormat.isEmpty())
                    text = formatFloat(p->displayFormat, v, displaySettings());
                else if (m_editorKind == ekCurrency) {
                    // Two decimal places give ",0.00". For zero or fewer the pattern would end in
                    // a bare point, so ",0" replaces it. The currency symbol is added only on this
                    // path, not when a display format is set.
                    QString fmt = QStringLiteral(",0.") + QString(std::max(0, p->decimalPlaces), u'0');
                    if (p->decimalPlaces <= 0)
                        fmt = QStringLiteral(",0");
                    text = formatFloat(fmt, v, displaySettings());
                    if (!p->currencySymbol.isEmpty())
                        text += u' ' + p->currencySymbol;
                }
            } catch (const std::exception&) {
            }
        }
        break;
    case ekLookup: {
        // The key-to-text map is built on first use after being invalidated. The flag is raised
        // before the list is read, so a missing list or field leaves an empty map instead of a new
        // attempt for each cell.
        if (!m_lookupValid) {
            m_lookup.clear();
            m_lookupValid = true;
            DataSet* list = p->listSource() ? p->listSource()->activeDataSet() : nullptr;
            // Only the first name of a semicolon-separated list is used: "ID;CODE" gives "ID".
            const QString keyName = p->keyFieldNames.section(u';', 0, 0).trimmed();
            const QString shownName = p->listFieldNames.section(u';', 0, 0).trimmed();
            Field* key = list ? list->findField(keyName) : nullptr;
            Field* shown = list ? list->findField(shownName) : nullptr;
            if (key && shown) {
                // Fetching everything first lets the loop up to recordCount() cover the whole
                // list. If a key occurs twice, the later record's text wins.
                vcl::guarded(this, [list] { list->fetchAll(); });
                for (int r = 0; r < list->recordCount(); ++r)
                    m_lookup.insert(key->editTextOf(list->cellAt(r, key->columnIndex())),
                                    shown->displayTextOf(list->cellAt(r, shown->columnIndex())));
            }
        }
        // Both sides are compared as edit text, so the key field and this column's field must
        // write a value the same way to match. A key that is not in the map keeps the base text.
        if (f && !cell.isNull())
            text = m_lookup.value(f->editTextOf(cell), text);
        break;
    }
    case ekImage: text.clear(); break;
    default: break;
    }
    // The event comes last, so the handler receives the finished text and its changes are what is
    // returned. The record object belongs to the view and is pointed at another row on each call,
    // so a handler must not keep it for later.
    if (OnGetDisplayText.assigned() && m_view) {
        GridRecord* record = m_view->m_record;
        record->setRow(dataRow);
        vcl::guarded(this, [&] { OnGetDisplayText(this, record, text); });
    }
    return text;
}

// ---------------------------------------------------------------- the cell delegate

namespace {

// Paints and edits the cells by editor kind. Check boxes are toggled in place by editorEvent(),
// dates and lookups get their own editor widgets, and the rest goes to the Qt base class.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(GridTableView* view) : QStyledItemDelegate(view), m_view(view) { }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        GridColumn* c = m_view ? m_view->visibleColumn(index.column()) : nullptr;
        const int row = m_view ? m_view->dataRowOf(index.row()) : -1;
        if (!c || row < 0 || (c->editorKind() != ekCheckBox && c->editorKind() != ekImage)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The background and selection as for any cell, then the box or the picture.
        QStyleOptionViewItem opt = option;
        // This fills in the cell's text too, which is cleared so that the style draws only what
        // lies behind the box or picture.
        initStyleOption(&opt, index);
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        DataSet* ds = m_view->model()->dataSet();
        Field* f = c->field();
        if (!ds || !f || f->columnIndex() < 0)
            return;
        const Cell cell = ds->cellAt(row, f->columnIndex());
        if (c->editorKind() == ekCheckBox) {
            QStyleOptionButton box;
            box.rect = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, opt.widget);
            box.rect.moveCenter(option.rect.center());
            // A null cell shows the third, undecided state, distinct from unchecked.
            box.state = QStyle::State_Enabled | (cell.isNull() ? QStyle::State_NoChange
                                                               : isChecked(variantOf(cell, f->kind()), c->properties()) ? QStyle::State_On
                                                                                                                          : QStyle::State_Off);
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, opt.widget);
            return;
        }
        QPixmap picture;
        // Cells without bytes, or with bytes Qt cannot read as a picture, keep just their
        // background.
        if (cell.type == Cell::Bytes && picture.loadFromData(cell.bytes)) {
            const QRect r = option.rect.adjusted(1, 1, -1, -1);
            // Without stretch the picture keeps its proportions: in a 52 by 22 cell the margin
            // leaves 50 by 20, so a 200 by 100 picture is drawn at 40 by 20 and centred.
            const QPixmap shown = c->properties()->stretch ? picture.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                                           : picture.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QRect place(QPoint(0, 0), shown.size());
            place.moveCenter(r.center());
            painter->drawPixmap(place, shown);
        }
    }

    // Toggles a check box on a left button release or the space bar, writing straight to the data
    // set instead of through the model. Other kinds, read-only columns and views with editing off
    // take the base class's path.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        GridColumn* c = m_view ? m_view->visibleColumn(index.column()) : nullptr;
        if (!c || c->editorKind() != ekCheckBox || c->properties()->readOnly || !m_view->optionsData()->editing)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const bool click = event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        if (!click && !key)
            return event->type() == QEvent::MouseButtonDblClick; // no text editor for a check box
        const int row = m_view->dataRowOf(index.row());
        Field* f = c->field();
        DataSource* source = m_view->dataController()->dataSource();
        DataSet* ds = m_view->model()->dataSet();
        // Still reported as handled, so the view does nothing more with the click or key when the
        // value cannot be changed.
        if (row < 0 || !f || !source || !ds || f->readOnly())
            return true;
        vcl::guarded(m_view, [&] {
            // The field reads and writes the current record, so the data set must stand on the
            // clicked row before editing starts.
            if (ds->currentRow() != row)
                ds->gotoRow(row);
            if (!source->edit())
                return;
            // Read after edit() has succeeded, from the record about to be changed. A null value
            // counts as unchecked, so its first toggle writes valueChecked.
            const bool now = isChecked(f->value(), c->properties());
            f->setValue(now ? c->properties()->valueUnchecked : c->properties()->valueChecked);
            // Without immediate posting the change stays in the record being edited until
            // something else posts it.
            if (m_view->model()->immediatePost())
                ds->post();
        });
        return true;
    }

    // Returning null makes Qt open no editor, which is how read-only columns and pictures refuse
    // editing.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        GridColumn* c = m_view ? m_view->visibleColumn(index.column()) : nullptr;
        if (c && c->properties()->readOnly)
            return nullptr;
        if (c && c->editorKind() == ekImage)
            return nullptr;
        if (c && c->editorKind() == ekDate) {
            auto* e = new QDateEdit(parent);
            e->setCalendarPopup(true);
            return e;
        }
        if (c && c->editorKind() == ekLookup) {
            auto* combo = new QComboBox(parent);
            DataSet* list = c->properties()->listSource() ? c->properties()->listSource()->activeDataSet() : nullptr;
            Field* key = list ? list->findField(c->properties()->keyFieldNames.section(u';', 0, 0).trimmed()) : nullptr;
            Field* shown = list ? list->findField(c->properties()->listFieldNames.section(u';', 0, 0).trimmed()) : nullptr;
            // Each item shows the list text and carries the key's edit text as its data;
            // setEditorData() and setModelData() work with that key. If the list or either field
            // is missing, the combo box stays empty.
            if (key && shown)
                for (int r = 0; r < list->recordCount(); ++r)
                    combo->addItem(shown->displayTextOf(list->cellAt(r, shown->columnIndex())),
                                   key->editTextOf(list->cellAt(r, key->columnIndex())));
            return combo;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            double ole = 0;
            // Empty or unreadable text starts the editor at today's date.
            const bool known = !text.isEmpty() && parseDateTime(text, ole, displaySettings());
            date->setDate(known ? Variant::fromDate(ole).toDateTime().date() : QDate::currentDate());
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A key that is not among the items gives index -1, which leaves the combo box with
            // nothing selected.
            combo->setCurrentIndex(combo->findData(text));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            // The editor's text in the display settings' order, as an edit of the field takes it.
            model->setData(index, formatDateTime(displaySettings().shortDateFormat, QDateTime(date->date(), QTime(0, 0)), displaySettings()),
                           Qt::EditRole);
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The key goes to the model, not the text the user sees.
            model->setData(index, combo->currentData().toString(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // Becomes null once the view is gone; the overrides then find no column and fall back to the
    // base class.
    QPointer<GridTableView> m_view;
};

} // namespace

// The delegate class is local to this file, so the grid gets it through this function. The view is
// its parent and deletes it.
QAbstractItemDelegate* createCellDelegate(GridTableView* view)
{
    return new CellDelegate(view);
}

// The position must have the column as its parent: ColumnPosition::notify() finds the column, and
// through it the view, by way of parent().
GridBandedColumn::GridBandedColumn(QObject* owner) : GridColumn(owner), m_position(new ColumnPosition(this)) { }

} // namespace vmo::db
