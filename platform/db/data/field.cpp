/*
 * Converts one column's value between the packed rows of a data set, typed cells, script Variants
 * and text. The current value comes from the data set's active row: cell() decodes it, and the
 * getters and text functions work on that cell. In the other direction the value setters build a
 * cell and end in setCell(), the one place that changes the edit row. Both directions need a data
 * set and the column index set by bindColumn(); without them reads give NULL and writes raise.
 * Screen texts also depend on one set of format settings shared by all fields.
 */
#include "platform/db/data/field.h"

#include "platform/db/client/db_error.h"
#include "platform/db/data/dataset.h"

#include "platform/base/format.h"

#include <QFile>

#include <cmath>
#include <limits>

namespace vmo::db {

using client::Cell;
using client::ValueKind;

namespace {

// Filled from the system locale at the first call and kept in one object, so a reference handed
// out earlier by displaySettings() shows whatever setDisplaySettings() stores later.
FormatSettings& settingsStore()
{
    static FormatSettings fs = FormatSettings::fromSystemLocale();
    return fs;
}

// Does not return, so setCell() may dereference the row right after its check.
[[noreturn]] void notEditing(const Field* f)
{
    throw DbError(QStringLiteral("%1: the data set is not in edit or insert mode").arg(f->fieldName()));
}

} // namespace

const FormatSettings& displaySettings()
{
    return settingsStore();
}

void setDisplaySettings(const FormatSettings& fs)
{
    settingsStore() = fs;
}

// Empty and Null both become a NULL cell; objects and arrays have no cell form and raise.
Cell cellOf(const Variant& v)
{
    switch (v.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        return Cell::null();
    case Variant::Kind::Integer:
        return Cell::integer(v.rawInt());
    case Variant::Kind::Int64:
        return Cell::integer(v.rawInt64());
    case Variant::Kind::Double:
        return Cell::real(v.rawDouble());
    // A Currency already counts ten-thousandths, so it goes in as an integer with no
    // floating-point step: 12.5 is 125000 at scale -4.
    case Variant::Kind::Currency:
        return Cell::integer(v.rawCurrency().scaled, -4);
    // A date variant holds day and time in one number, hence a timestamp cell; setCell() later
    // passes it through coerce() with the real column.
    case Variant::Kind::Date:
        return client::fromOle(v.rawDouble(), Cell::Timestamp);
    case Variant::Kind::String:
        return Cell::string(v.rawString());
    case Variant::Kind::Boolean:
        return Cell::boolean(v.rawBool());
    case Variant::Kind::Object:
    case Variant::Kind::Array:
        break;
    }
    throw DbError(QStringLiteral("A %1 cannot be stored in a field or parameter").arg(v.typeName()));
}

// The cell's own type picks the variant. The column kind matters only for whole numbers, where a
// BigInt column gives a 64-bit variant however small the value is.
Variant variantOf(const Cell& c, ValueKind kind)
{
    switch (c.type) {
    case Cell::Null:
        return Variant::null();
    case Cell::Int:
        // Values outside 32 bits widen for other kinds too: 3000000000 gives a 64-bit variant, 30
        // a plain int.
        if (c.scale == 0) {
            if (kind == ValueKind::BigInt || c.i > std::numeric_limits<int32_t>::max() || c.i < std::numeric_limits<int32_t>::min())
                return Variant(int64_t(c.i));
            return Variant(int(c.i));
        }
        // Up to four decimals fit a Currency exactly: 12.34 is 1234 at scale -2 and becomes 123400
        // at -4. With more decimals, or when rescaling overflows, the value goes on to the double
        // below and may be rounded.
        if (c.scale >= -4) {
            int64_t v = 0;
            if (client::rescale(c.i, c.scale, -4, v))
                return Variant(Currency::fromScaled(v));
        }
        return Variant(double(c.i) * std::pow(10.0, c.scale));
    case Cell::Float:
        return Variant(c.f);
    case Cell::Date:
    case Cell::Time:
    case Cell::Timestamp:
        return Variant::fromDate(client::toOle(c));
    case Cell::Bool:
        return Variant(c.i != 0);
    case Cell::Text:
        return Variant(c.text);
    case Cell::Bytes:
        return Variant(QString::fromLatin1(c.bytes));
    }
    return Variant::null();
}

Field::Field(QObject* owner) : vcl::Component(owner) { }

Field::~Field()
{
    markDestroying();
    // A data set that is itself being destroyed is not called back, since its field list may be
    // going away at that moment.
    if (m_dataSet && !m_dataSet.component()->destroying())
        m_dataSet->unregisterField(this);
}

DataSet* Field::dataSet() const
{
    return m_dataSet.data();
}

vcl::Component* Field::designParent() const
{
    return m_dataSet.data();
}

// Null detaches the field. The old data set must be closed, because an open one has its columns
// bound to the fields it lists.
void Field::setDataSet(DataSet* ds)
{
    if (ds == m_dataSet)
        return;
    if (m_dataSet && m_dataSet->active())
        throw DbError(QStringLiteral("Cannot move field %1 while its data set is open").arg(m_fieldName));
    // Leave the old list before the reference changes, or the old data set would keep a pointer to
    // a field that no longer belongs to it.
    if (m_dataSet)
        m_dataSet->unregisterField(this);
    m_dataSet = ds;
    if (ds)
        ds->registerField(this);
}

// The name is fixed only while the field is bound in an open data set; a field without a column
// can still be renamed.
void Field::setFieldName(const QString& name)
{
    if (m_dataSet && m_dataSet->active() && bound())
        throw DbError(QStringLiteral("Cannot rename field %1 while its data set is open").arg(m_fieldName));
    m_fieldName = name;
}

// A label equal to the name is stored as empty, so displayLabel() keeps following the name: after
// a rename from A to B the label reads B as well.
void Field::setDisplayLabel(const QString& l)
{
    m_displayLabel = l == m_fieldName ? QString() : l;
}

void Field::setVisible(bool on)
{
    m_visible = on;
    // No value changed, so no field is passed, unlike the call in setCell().
    if (m_dataSet && m_dataSet->active())
        m_dataSet->fieldChanged(nullptr);
}

// A width set by hand wins when it is above zero. Otherwise text columns use their size kept
// within 1 to 60, so size 200 gives 60 and size 0 gives 1.
int Field::displayWidth() const
{
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (m_column.kind) {
    case ValueKind::String:
        return std::max(1, std::min(m_column.size(), 60));
    case ValueKind::Date:
        return 10;
    case ValueKind::Timestamp:
        return 19;
    default:
        return 12;
    }
}

void Field::setDisplayFormat(const QString& f)
{
    m_displayFormat = f;
}

void Field::setDisplayValues(const QString& v)
{
    m_displayValues = v;
}

int Field::index() const
{
    if (!m_dataSet)
        return -1;
    const auto& list = m_dataSet->fields();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this)
            return int(i);
    return -1;
}

void Field::bindColumn(const client::Column& col, int index)
{
    m_column = col;
    m_columnIndex = index;
    // A name given beforehand stays; only a nameless field takes the column's alias.
    if (m_fieldName.isEmpty())
        m_fieldName = col.alias;
    // Only columns that come from a table count here, not expressions. The flag is raised and
    // never lowered, so a setRequired(true) made earlier survives binding to a nullable column.
    if (!col.nullable && col.relation.size())
        m_required = true;
}

// Only the index is reset. The column description stays, so kind(), size() and displayWidth()
// still answer from the last binding.
void Field::unbindColumn()
{
    m_columnIndex = -1;
}

// A missing data set, column or active row reads as NULL rather than raising, so the getters work
// on a closed or empty data set.
Cell Field::cell() const
{
    if (!m_dataSet || m_columnIndex < 0)
        return Cell::null();
    const QByteArray* row = m_dataSet->activeRow();
    if (!row)
        return Cell::null();
    return client::readCell(m_dataSet->layout(), *row, m_columnIndex, m_column, m_dataSet->legacyCodePage());
}

// Looks only at the row's null mark, without decoding the value as cell() does.
bool Field::isNull() const
{
    if (!m_dataSet || m_columnIndex < 0)
        return true;
    const QByteArray* row = m_dataSet->activeRow();
    return !row || client::RowLayout::isNull(*row, m_columnIndex);
}

Variant Field::value() const
{
    return variantOf(cell(), m_column.kind);
}

// Decodes the same column from the data set's old row instead of the active one; with no such row
// the answer is NULL.
Variant Field::oldValue() const
{
    if (!m_dataSet || m_columnIndex < 0)
        return Variant::null();
    const QByteArray* row = m_dataSet->oldRow();
    if (!row)
        return Variant::null();
    return variantOf(client::readCell(m_dataSet->layout(), *row, m_columnIndex, m_column, m_dataSet->legacyCodePage()),
                     m_column.kind);
}

// Integers and decimals ignore the display settings here. Floats, dates and booleans go through
// displayTextOf(), so their text changes with DisplayFormat, DisplayValues and the settings.
QString Field::asString() const
{
    const Cell c = cell();
    switch (c.type) {
    case Cell::Null:
        return QString();
    case Cell::Int:
        return client::scaledToText(c.i, c.scale);
    case Cell::Text:
        return c.text;
    case Cell::Bytes:
        return QString::fromLatin1(c.bytes);
    default:
        return displayTextOf(c);
    }
}

int Field::asInteger() const
{
    const Variant v = value();
    return v.isNull() ? 0 : v.toInt();
}

// Integer cells are rescaled directly, since going through value() could turn a large decimal into
// a double and lose digits.
int64_t Field::asInt64() const
{
    const Cell c = cell();
    if (c.type == Cell::Int) {
        int64_t v = 0;
        if (!client::rescale(c.i, c.scale, 0, v))
            throw DbError(QStringLiteral("%1: the value does not fit a 64-bit integer").arg(m_fieldName));
        return v;
    }
    const Variant v = variantOf(c, m_column.kind);
    return v.isNull() ? 0 : v.toInt64();
}

double Field::asFloat() const
{
    const Variant v = value();
    return v.isNull() ? 0.0 : v.toDouble();
}

// Takes the integer path for the same reason as asInt64(), but to scale -4: 1234 at scale -2
// becomes 123400, which is 12.34.
Currency Field::asCurrency() const
{
    const Cell c = cell();
    if (c.type == Cell::Int) {
        int64_t v = 0;
        if (!client::rescale(c.i, c.scale, -4, v))
            throw DbError(QStringLiteral("%1: the value does not fit a currency").arg(m_fieldName));
        return Currency::fromScaled(v);
    }
    const Variant v = variantOf(c, m_column.kind);
    return v.isNull() ? Currency() : v.toCurrency();
}

// NULL gives 0.0, which is also a real OLE date (30 December 1899, midnight); callers that must
// tell them apart need isNull().
double Field::asDateTime() const
{
    const Variant v = value();
    return v.isNull() ? 0.0 : v.toDate();
}

bool Field::asBoolean() const
{
    const Variant v = value();
    return v.isNull() ? false : v.toBool();
}

// Text is encoded as UTF-8, as setAsBytes() expects it back. Numbers, dates and booleans give the
// bytes of their asString() text, and NULL gives an empty array.
QByteArray Field::asBytes() const
{
    const Cell c = cell();
    if (c.type == Cell::Bytes)
        return c.bytes;
    if (c.type == Cell::Text)
        return c.text.toUtf8();
    return asString().toUtf8();
}

QString Field::displayTextOf(const Cell& c) const
{
    const FormatSettings& fs = displaySettings();
    switch (c.type) {
    case Cell::Null:
        return QString();
    case Cell::Int: {
        // A format works on a double, which holds whole numbers exactly only up to 2^53; without a
        // format the digits come straight from the integer.
        if (!m_displayFormat.isEmpty())
            return formatFloat(m_displayFormat, double(c.i) * std::pow(10.0, c.scale), fs);
        QString s = client::scaledToText(c.i, c.scale);
        // Only a scaled value has a decimal point to replace: 1234 at scale -2 shows as 12,34
        // where the separator is a comma.
        if (c.scale < 0)
            s.replace(u'.', fs.decimalSeparator);
        return s;
    }
    case Cell::Float:
        if (!m_displayFormat.isEmpty())
            return formatFloat(m_displayFormat, c.f, fs);
        return formatFloat(QString(), c.f, fs);
    case Cell::Date:
        return formatDateTime(m_displayFormat.isEmpty() ? fs.shortDateFormat : m_displayFormat, client::toOle(c), fs);
    case Cell::Time:
        return formatDateTime(m_displayFormat.isEmpty() ? fs.longTimeFormat : m_displayFormat, client::toOle(c), fs);
    case Cell::Timestamp:
        if (!m_displayFormat.isEmpty())
            return formatDateTime(m_displayFormat, client::toOle(c), fs);
        return dateTimeToStr(client::toOle(c), fs);
    case Cell::Bool: {
        // Exactly two names are needed. An empty DisplayValues splits into one empty part and so
        // ends at True and False.
        const QStringList names = m_displayValues.split(u';');
        if (names.size() == 2)
            return c.i ? names[0] : names[1];
        return c.i ? QStringLiteral("True") : QStringLiteral("False");
    }
    case Cell::Text:
        return c.text;
    case Cell::Bytes:
        return m_column.kind == ValueKind::BinaryBlob ? QStringLiteral("(BLOB)") : QString::fromLatin1(c.bytes.toHex());
    }
    return QString();
}

// Numbers ignore DisplayFormat, so an editor starts from the full value and not from a rounded
// one. Booleans ignore DisplayValues, while dates and times use the same text as the grid.
QString Field::editTextOf(const Cell& c) const
{
    if (c.type == Cell::Int) {
        QString s = client::scaledToText(c.i, c.scale);
        if (c.scale < 0)
            s.replace(u'.', displaySettings().decimalSeparator);
        return s;
    }
    if (c.type == Cell::Float)
        return formatFloat(QString(), c.f, displaySettings());
    if (c.type == Cell::Bytes)
        return QString::fromLatin1(c.bytes);
    if (c.type == Cell::Bool || c.type == Cell::Text || c.type == Cell::Null)
        return c.type == Cell::Bool ? (c.i ? QStringLiteral("True") : QStringLiteral("False")) : c.text;
    return displayTextOf(c);
}

// Checks run first and the row changes last, so a read-only field, a failed coerce() or a raising
// OnValidate leaves the record as it was.
void Field::setCell(const Cell& c)
{
    if (!m_dataSet || m_columnIndex < 0)
        throw DbError(QStringLiteral("Field %1 has no data set").arg(m_fieldName));
    QByteArray* row = m_dataSet->editRow();
    if (!row)
        notEditing(this);
    if (m_readOnly)
        throw DbError(QStringLiteral("Field '%1' cannot be modified").arg(m_fieldName));
    const Cell stored = client::coerce(m_column, c, m_dataSet->legacyCodePage());
    // The row still holds the previous value at this point, so a handler that reads the field sees
    // that one.
    if (OnValidate.assigned())
        OnValidate(this);
    *row = client::replaceCell(m_dataSet->layout(), *row, m_columnIndex, m_column, stored, m_dataSet->legacyCodePage());
    // The data set hears of the change before OnChange runs, and both find the new value already
    // in the row.
    m_dataSet->fieldChanged(this);
    OnChange(this);
}

void Field::setValue(const Variant& v)
{
    setCell(cellOf(v));
}

void Field::setAsString(const QString& s)
{
    // An empty text is NULL for everything but text columns.
    if (s.isEmpty() && m_column.kind != ValueKind::String && m_column.kind != ValueKind::TextBlob)
        setCell(Cell::null());
    else
        setCell(Cell::string(s));
}

void Field::setAsInteger(int v)
{
    setCell(Cell::integer(v));
}

void Field::setAsInt64(int64_t v)
{
    setCell(Cell::integer(v));
}

void Field::setAsFloat(double v)
{
    setCell(Cell::real(v));
}

void Field::setAsCurrency(Currency v)
{
    setCell(Cell::integer(v.scaled, -4));
}

void Field::setAsDateTime(double ole)
{
    setCell(client::fromOle(ole, Cell::Timestamp));
}

void Field::setAsBoolean(bool v)
{
    setCell(Cell::boolean(v));
}

// Text columns take the bytes as UTF-8, the reverse of asBytes(); other columns get them unchanged
// as a binary cell.
void Field::setAsBytes(const QByteArray& b)
{
    setCell(m_column.isText() ? Cell::string(QString::fromUtf8(b)) : Cell::binary(b));
}

void Field::clear()
{
    setCell(Cell::null());
}

// Reads the whole file into memory and stores it through setAsBytes(), so a file for a text column
// is taken as UTF-8.
void Field::loadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Cannot open file %1").arg(fileName));
    setAsBytes(f.readAll());
}

// An existing file is replaced. NULL writes no bytes and leaves an empty file, which does not
// count as an error.
void Field::saveToFile(const QString& fileName) const
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(asBytes()) < 0)
        throw DbError(QStringLiteral("Cannot write file %1").arg(fileName));
}

void Field::setEditText(const QString& text)
{
    const QString t = text.trimmed();
    switch (m_column.kind) {
    // These kinds keep the text untrimmed, since blanks at either end may belong to the value.
    case ValueKind::String:
    case ValueKind::TextBlob:
    case ValueKind::Octets:
    case ValueKind::BinaryBlob:
        setAsString(text);
        return;
    default:
        break;
    }
    if (t.isEmpty()) {
        setCell(Cell::null());
        return;
    }
    switch (m_column.kind) {
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::Timestamp: {
        double ole = 0;
        // The user's own date order is tried first, so a date that reads two ways follows the
        // display settings; the parser's default form is only the second try.
        if (!parseDateTime(t, ole, displaySettings()) && !parseDateTime(t, ole))
            throw DbError(QStringLiteral("'%1' is not a valid date and time").arg(t));
        setCell(client::fromOle(ole, Cell::Timestamp));
        return;
    }
    case ValueKind::Boolean: {
        // With DisplayValues "Yes;No", typing "yes" stores true. Text that matches neither name is
        // passed on as a string for coerce() to judge.
        const QStringList names = m_displayValues.split(u';');
        if (names.size() == 2 && t.compare(names[0], Qt::CaseInsensitive) == 0)
            setCell(Cell::boolean(true));
        else if (names.size() == 2 && t.compare(names[1], Qt::CaseInsensitive) == 0)
            setCell(Cell::boolean(false));
        else
            setCell(Cell::string(t));
        return;
    }
    default: {
        QString n = t;
        // Plain and no-break spaces may group digits: "1 234,50" becomes "1234,50". The number
        // itself is read by coerce() in setCell().
        n.remove(u' ');
        n.remove(QChar(0xA0));
        // A thousand separator is dropped only when it cannot be a decimal sign. An apostrophe
        // goes, so "1'234.50" becomes "1234.50", but a point or comma stays in.
        if (displaySettings().thousandSeparator != displaySettings().decimalSeparator
            && displaySettings().thousandSeparator != u'.' && displaySettings().thousandSeparator != u',')
            n.remove(displaySettings().thousandSeparator);
        setCell(Cell::string(n));
        return;
    }
    }
}

// The switch has no default, so a compiler that checks enum switches can report a kind added
// later. Unknown gets a plain Field.
Field* createField(ValueKind kind, QObject* owner)
{
    switch (kind) {
    case ValueKind::String:
        return new StringField(owner);
    case ValueKind::Octets:
        return new BytesField(owner);
    case ValueKind::SmallInt:
        return new SmallIntField(owner);
    case ValueKind::Integer:
        return new IntegerField(owner);
    case ValueKind::BigInt:
        return new LargeIntField(owner);
    case ValueKind::Numeric:
        return new BcdField(owner);
    case ValueKind::Float:
        return new FloatField(owner);
    case ValueKind::Date:
        return new DateField(owner);
    case ValueKind::Time:
        return new TimeField(owner);
    case ValueKind::Timestamp:
        return new DateTimeField(owner);
    case ValueKind::Boolean:
        return new BooleanField(owner);
    case ValueKind::TextBlob:
        return new MemoField(owner);
    case ValueKind::BinaryBlob:
        return new BlobField(owner);
    case ValueKind::Unknown:
        break;
    }
    return new Field(owner);
}

} // namespace vmo::db
