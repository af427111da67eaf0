/*
 * Numbers and keys are edited here by two kinds of editor built on DBEditor: a spin box for
 * numbers and a combo box for lookups. A value comes in through load, a change by the user or by
 * setEditValue ends in userChanged, and store puts the result into the field. A spin box cannot
 * hold "no value", so m_null carries NULL beside it. The lookup fills its entries from the list
 * source's data set and keeps each row's key as text next to the shown text, so keys are compared
 * as strings.
 */
#include "platform/db/controls/db_editors.h"

#include "platform/db/data/data_source.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/field.h"

#include <QComboBox>
#include <QDoubleSpinBox>

#include <cmath>
#include <limits>

namespace vmo::db {

// ---------------------------------------------------------------- numbers

DBNumberEdit::DBNumberEdit(QObject* owner) : DBEditor(owner, new QDoubleSpinBox)
{
    // A QDoubleSpinBox starts with the range 0 to 99.99 and would clamp field values to it.
    spinBox()->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    spinBox()->setDecimals(2);
    spinBox()->setAlignment(Qt::AlignRight);
    spinBox()->setGroupSeparatorShown(false);
    QObject::connect(spinBox(), &QDoubleSpinBox::valueChanged, this, [this] {
        m_null = false;
        userChanged();
    });
    auto previous = properties()->changed;
    // The handler already set is kept and called afterwards, so replacing the callback does not
    // cut it off.
    properties()->changed = [this, previous] {
        applyOptions(dataBinding()->field());
        if (previous)
            previous();
    };
    // During the base constructor virtual calls do not reach this class's overrides, so the first
    // reset is made here.
    reset();
}

DBCurrencyEdit::DBCurrencyEdit(QObject* owner) : DBNumberEdit(owner)
{
    // With 2 set here applyOptions no longer looks at the field's scale: a field of scale 4 is
    // still edited with 2 decimals. A value of 0 or more is left alone.
    if (properties()->decimalPlaces < 0)
        properties()->decimalPlaces = 2;
}

QDoubleSpinBox* DBNumberEdit::spinBox() const
{
    return static_cast<QDoubleSpinBox*>(widget());
}

void DBNumberEdit::applyOptions(Field* f)
{
    if (!spinBox())
        return;
    // setDecimals may round the value and emit valueChanged, so m_loading is raised meanwhile. The
    // old state is put back, not false, for a caller that had raised it already.
    const bool wasLoading = m_loading;
    m_loading = true;
    int decimals = properties()->decimalPlaces;
    // A negative DecimalPlaces means "take the field's scale", whose sign is dropped: -4 gives 4
    // decimals. No field or a scale of 0 gives 2. The clamp below turns 12 into 8.
    if (decimals < 0)
        decimals = f && f->scale() != 0 ? std::abs(f->scale()) : 2;
    spinBox()->setDecimals(std::clamp(decimals, 0, 8));
    spinBox()->setSingleStep(properties()->increment > 0 ? properties()->increment : 1);
    m_loading = wasLoading;
}

Variant DBNumberEdit::editValue() const
{
    if (!spinBox() || m_null)
        return Variant::null();
    return Variant(spinBox()->value());
}

void DBNumberEdit::setEditValue(const Variant& v)
{
    if (!spinBox())
        return;
    if (v.isEmptyOrNull()) {
        m_null = true;
        userChanged();
        return;
    }
    spinBox()->setValue(v.toDouble()); // valueChanged starts the edit
}

QString DBNumberEdit::text() const
{
    return m_null || !spinBox() ? QString() : spinBox()->textFromValue(spinBox()->value());
}

void DBNumberEdit::setText(const QString& t)
{
    if (t.trimmed().isEmpty()) {
        setEditValue(Variant::null());
        return;
    }
    bool ok = false;
    // The user's locale is tried first. Where it refuses "12,5", the comma becomes a point and the
    // second reading gives 12.5.
    const double v = QLocale().toDouble(t.trimmed(), &ok);
    setEditValue(Variant(ok ? v : QString(t).replace(u',', u'.').toDouble()));
}

void DBNumberEdit::load(Field* f)
{
    applyOptions(f);
    m_null = !f || f->isNull();
    if (spinBox())
        spinBox()->setValue(m_null ? 0 : f->asFloat());
    if (m_null && spinBox())
        spinBox()->clear();
}

// The field must not be null here.
void DBNumberEdit::store(Field* f)
{
    if (m_null)
        f->setValue(Variant::null());
    else
        f->setValue(Variant(spinBox()->value()));
}

void DBNumberEdit::setEditorReadOnly(bool on)
{
    if (spinBox())
        spinBox()->setReadOnly(on);
}

// ---------------------------------------------------------------- lookup

DBLookupComboBox::DBLookupComboBox(QObject* owner) : DBEditor(owner, new QComboBox)
{
    comboBox()->setEditable(false);
    // activated comes from a choice by the user, not from setCurrentIndex. Loading therefore
    // starts no edit, and the setters below call userChanged themselves.
    QObject::connect(comboBox(), &QComboBox::activated, this, [this] { userChanged(); });
    auto previous = properties()->changed;
    properties()->changed = [this, previous] {
        fillList();
        if (previous)
            previous();
    };
}

QComboBox* DBLookupComboBox::comboBox() const
{
    return static_cast<QComboBox*>(widget());
}

void DBLookupComboBox::fillList()
{
    // The closing reset can lead to load, which calls fillList for an empty combo; without
    // m_filling an empty list would recurse without end.
    if (!comboBox() || m_filling)
        return;
    m_filling = true;
    // Lowers both flags on each way out, also when reading the list raises.
    struct Done {
        DBLookupComboBox* self;
        ~Done()
        {
            self->m_loading = false;
            self->m_filling = false;
        }
    } done { this };
    m_loading = true;
    comboBox()->clear();
    DataSet* list = properties()->listSource ? properties()->listSource->dataSet() : nullptr;
    Field* key = list && list->active() ? list->findField(properties()->keyFieldNames) : nullptr;
    Field* shown = list && list->active() ? list->findField(properties()->listFieldNames) : nullptr;
    if (key && shown) {
        // Read straight from the cached rows: the list's current row stays where it is.
        list->fetchAll();
        const int keyColumn = key->columnIndex();
        const int shownColumn = shown->columnIndex();
        for (int row = 0; row < list->recordCount(); ++row) {
            const Variant k = variantOf(list->cellAt(row, keyColumn), key->column().kind);
            const Variant text = variantOf(list->cellAt(row, shownColumn), shown->column().kind);
            comboBox()->addItem(text.isEmptyOrNull() ? QString() : text.toString(), QVariant::fromValue(k.toString()));
        }
    }
    // The field's key is shown again among the new entries.
    reset();
}

Variant DBLookupComboBox::editValue() const
{
    if (!comboBox() || comboBox()->currentIndex() < 0)
        return Variant::null();
    return Variant(comboBox()->currentData().toString());
}

void DBLookupComboBox::setEditValue(const Variant& v)
{
    if (!comboBox())
        return;
    // An empty value or a key that is not in the list gives -1, which clears the choice. An
    // unchanged index returns without starting an edit.
    const int i = v.isEmptyOrNull() ? -1 : comboBox()->findData(v.toString());
    if (i == comboBox()->currentIndex())
        return;
    comboBox()->setCurrentIndex(i);
    userChanged();
}

QString DBLookupComboBox::text() const
{
    return comboBox() ? comboBox()->currentText() : QString();
}

void DBLookupComboBox::setText(const QString& t)
{
    if (!comboBox())
        return;
    // Unlike an unknown key in setEditValue, an unknown text leaves the choice as it is. Of
    // entries with equal text the first is taken.
    const int i = comboBox()->findText(t);
    if (i < 0 || i == comboBox()->currentIndex())
        return;
    comboBox()->setCurrentIndex(i);
    userChanged();
}

void DBLookupComboBox::load(Field* f)
{
    if (!comboBox())
        return;
    // An empty combo is filled on demand, so a list that was closed earlier is tried again at the
    // next load.
    if (comboBox()->count() == 0 && !m_filling)
        fillList();
    comboBox()->setCurrentIndex(f && !f->isNull() ? comboBox()->findData(f->asString()) : -1);
}

void DBLookupComboBox::store(Field* f)
{
    if (comboBox()->currentIndex() < 0)
        f->setValue(Variant::null());
    else
        f->setAsString(comboBox()->currentData().toString());
}

void DBLookupComboBox::setEditorReadOnly(bool on)
{
    // A combo box has no read-only mode, so it is disabled instead; isEnabled keeps a disabled
    // control disabled when read-only is lifted.
    if (comboBox())
        comboBox()->setEnabled(!on && isEnabled());
}

} // namespace vmo::db
