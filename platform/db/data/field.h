#pragma once
// Fields of a data set: one per column of its select statement. A data set makes them when
// it opens (owned by the data set) unless fields for it were placed in the form (persistent
// fields with a FieldName, owned by the form). Values are read from the data set's active
// record (the edit buffer while editing or inserting) and written only in edit or insert
// state. Money (NUMERIC/DECIMAL) stays a scaled integer; AsCurrency and AsString are exact.

#include "platform/db/client/column.h"
#include "platform/db/data/component_ref.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include "platform/base/variant.h"

#include <QByteArray>
#include <QPointer>

namespace vmo::db {

class DataSet;

class Field : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Field(QObject* owner = nullptr);
    ~Field() override;

    DataSet* dataSet() const;
    // Attaches a persistent field to its data set (streams and scripts set DataSet).
    void setDataSet(DataSet* ds);
    // The designer shows a persistent field under its data set.
    vcl::Component* designParent() const override;

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name);
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void setDisplayLabel(const QString& l);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool required() const { return m_required; }
    void setRequired(bool on) { m_required = on; }
    int displayWidth() const;
    void setDisplayWidth(int w) { m_displayWidth = w; }
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& f);
    // Boolean fields: "Yes;No" texts for True and False.
    QString displayValues() const { return m_displayValues; }
    void setDisplayValues(const QString& v);
    int index() const; // position in the data set's field list

    // What the server said about the column.
    client::ValueKind kind() const { return m_column.kind; }
    const client::Column& column() const { return m_column; }
    int size() const { return m_column.size(); }
    int scale() const { return -m_column.scale; } // digits after the point
    QString relationName() const { return m_column.relation; }
    QString relationAlias() const { return m_column.relationAlias; }
    QString sqlFieldName() const { return m_column.name; }
    // The column as the data set's statement addresses it ("G.NAME"); empty for expressions.
    QString sqlName() const { return m_column.sqlName(); }
    bool isBlob() const { return m_column.isBlob(); }
    bool bound() const { return m_columnIndex >= 0; }
    int columnIndex() const { return m_columnIndex; }

    // Values of the active record.
    bool isNull() const;
    client::Cell cell() const;
    Variant value() const;       // Null for NULL
    QString asString() const;    // "" for NULL; exact decimals, ISO-free local forms for dates
    int asInteger() const;
    int64_t asInt64() const;
    double asFloat() const;
    Currency asCurrency() const;
    double asDateTime() const;   // OLE date
    bool asBoolean() const;
    QByteArray asBytes() const;  // BLOB and OCTETS contents; text as UTF-8
    // The value before the current edit (the stored record).
    Variant oldValue() const;
    // The text a grid shows (DisplayFormat, DisplayValues, the display settings).
    QString displayText() const { return displayTextOf(cell()); }
    // The text an editor starts from.
    QString editText() const { return editTextOf(cell()); }
    // The same for a value of this field in another row.
    QString displayTextOf(const client::Cell& c) const;
    QString editTextOf(const client::Cell& c) const;

    void setCell(const client::Cell& c);
    void setValue(const Variant& v);
    void setAsString(const QString& s);
    void setAsInteger(int v);
    void setAsInt64(int64_t v);
    void setAsFloat(double v);
    void setAsCurrency(Currency v);
    void setAsDateTime(double ole);
    void setAsBoolean(bool v);
    void setAsBytes(const QByteArray& b);
    void clear();
    void loadFromFile(const QString& fileName);
    void saveToFile(const QString& fileName) const;

    // An editor's text for the field: empty text is NULL, dates in the display settings'
    // order, decimals with either separator. Raises on text that is no value of the kind.
    void setEditText(const QString& text);

    vcl::Event<QObject*> OnChange;   // (Sender: TField)
    vcl::Event<QObject*> OnValidate; // before a value is stored; raising refuses it

    // The data set binds a field to a column when it opens.
    void bindColumn(const client::Column& col, int index);
    // A field the data set made for itself (not registered as placed in a form).
    void setOwnDataSet(DataSet* ds) { m_dataSet = ds; }
    void unbindColumn();

private:
    ComponentRef<DataSet> m_dataSet;
    client::Column m_column;
    int m_columnIndex = -1;
    QString m_fieldName;
    QString m_displayLabel;
    QString m_displayFormat;
    QString m_displayValues;
    int m_displayWidth = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
};

// The classes scripts and streams see, one per kind of column.
class StringField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StringField(QObject* owner = nullptr) : Field(owner) { }
};

class BytesField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BytesField(QObject* owner = nullptr) : Field(owner) { }
};

class SmallIntField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit SmallIntField(QObject* owner = nullptr) : Field(owner) { }
};

class IntegerField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit IntegerField(QObject* owner = nullptr) : Field(owner) { }
};

class LargeIntField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit LargeIntField(QObject* owner = nullptr) : Field(owner) { }
};

class BcdField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BcdField(QObject* owner = nullptr) : Field(owner) { }
};

class FloatField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit FloatField(QObject* owner = nullptr) : Field(owner) { }
};

class DateField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DateField(QObject* owner = nullptr) : Field(owner) { }
};

class TimeField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TimeField(QObject* owner = nullptr) : Field(owner) { }
};

class DateTimeField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DateTimeField(QObject* owner = nullptr) : Field(owner) { }
};

class BooleanField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BooleanField(QObject* owner = nullptr) : Field(owner) { }
};

class MemoField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit MemoField(QObject* owner = nullptr) : Field(owner) { }
};

class BlobField : public Field {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BlobField(QObject* owner = nullptr) : Field(owner) { }
};

// A new field object of the class for the column's kind.
Field* createField(client::ValueKind kind, QObject* owner);

// Conversions between script values and cells.
client::Cell cellOf(const Variant& v);
Variant variantOf(const client::Cell& c, client::ValueKind kind);

// The settings texts shown on screen are formatted with (the user's locale unless a
// program or a test sets others).
const FormatSettings& displaySettings();
void setDisplaySettings(const FormatSettings& fs);

} // namespace vmo::db
