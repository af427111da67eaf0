/*
 * Lets widgets show and edit a field through a DataBinding. A read runs DBEditor::reset(), where
 * the subclass's load() fills the widget; a change by the user or through a setter goes to
 * userChanged(), which starts the edit, and post() hands the value to store(). m_loading marks
 * changes the code makes to the widget, so that they are not taken for input, and m_modified marks
 * input not yet stored. Such input is stored on focus loss, on Enter, at once where immediate()
 * says so, or when the data set asks for it.
 */
#include "platform/db/controls/db_editors.h"

#include "platform/base/format.h"
#include "platform/vcl/strings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

namespace vmo::db {

namespace {
// The date edit's minimum stands for "no date".
const QDate noDate(1753, 1, 1);
} // namespace

// Subclass constructors call reset() themselves: load() belongs to the subclass, which does not
// exist yet while this constructor runs.
DBEditor::DBEditor(QObject* owner, QWidget* widget)
    : vcl::Control(owner, widget), m_binding(new DataBinding(this)), m_props(new EditProperties(this))
{
    // The grid suite's editors come 121 by 21 (a memo larger).
    m_widget->resize(121, 21);
    m_binding->onRead = [this] {
        // Input not yet stored survives notifications while the row is in edit or insert state.
        // Back in browse state, after a cancel for instance, it is dropped and the field is shown
        // again.
        if (!m_modified || !m_binding->field() || m_binding->dataSource()->state() == dsBrowse) {
            m_modified = false;
            reset();
        }
    };
    m_binding->onWrite = [this] { post(); };
    m_binding->onState = [this] { applyState(); };
    m_props->changed = [this] { applyState(); };
}

DBEditor::~DBEditor()
{
    markDestroying();
    // The callbacks capture this; once emptied, they cannot call into an editor that is being
    // taken apart.
    m_binding->onRead = nullptr;
    m_binding->onWrite = nullptr;
    m_binding->onState = nullptr;
}

void DBEditor::applyState()
{
    setEditorReadOnly(m_props->readOnly || !m_binding->field() || m_binding->field()->readOnly());
}

void DBEditor::reset()
{
    // Filling a widget can emit the same signals as typing, such as textChanged or dateChanged;
    // userChanged() ignores them while m_loading is set.
    m_loading = true;
    load(m_binding->field());
    m_loading = false;
    m_modified = false;
}

void DBEditor::post()
{
    // Untouched editors write nothing when the row is posted, so a value the widget cannot show
    // exactly stays as it is in the field.
    if (!m_modified)
        return;
    Field* f = m_binding->field();
    if (!f)
        return;
    DataSet* ds = f->dataSet();
    if (ds && ds->state() != dsEdit && ds->state() != dsInsert && !m_binding->edit())
        return;
    // If store() throws, m_modified stays true and the input stays in the widget, so it can be
    // corrected and the next post() tries again.
    store(f);
    m_modified = false;
    reset(); // shows the value as the field holds it
}

void DBEditor::userChanged()
{
    if (m_loading)
        return;
    // An editor without a field keeps its value and still reports the change.
    if (!m_binding->field()) {
        m_modified = true;
        m_props->OnChange(this);
        return;
    }
    // Pending before the edit starts, so the edit's own notifications keep what was typed.
    m_modified = true;
    // Stays false when the edit is refused or does not finish, and the input is then taken back.
    bool editing = false;
    vcl::guarded(this, [&] { editing = m_binding->edit(); });
    if (!editing) {
        reset(); // a read-only row: the editor shows the field again
        return;
    }
    m_props->OnChange(this);
    // Comes after OnChange, so the handler runs before the value is stored.
    if (immediate())
        vcl::guarded(this, [this] { post(); });
}

bool DBEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && m_modified)
        vcl::guarded(this, [this] { post(); });
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The first Escape takes back the input and is swallowed; with nothing pending the next
        // one passes on, to close a dialog for instance.
        if (key == Qt::Key_Escape && m_modified) {
            reset();
            return true;
        }
        // In a memo Enter starts a new line, so it does not store there. Elsewhere the key is
        // still passed on after storing.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_modified && !qobject_cast<QPlainTextEdit*>(watched))
            vcl::guarded(this, [this] { post(); });
    }
    return vcl::Control::eventFilter(watched, event);
}

// ---------------------------------------------------------------- text edit

DBTextEdit::DBTextEdit(QObject* owner) : DBTextEdit(owner, new QLineEdit) { }

DBTextEdit::DBTextEdit(QObject* owner, QLineEdit* editor) : DBEditor(owner, editor)
{
    // textEdited follows user input only, not QLineEdit::setText(), which is why setText() below
    // calls userChanged() itself.
    QObject::connect(editor, &QLineEdit::textEdited, this, [this] { userChanged(); });
    reset();
}

QLineEdit* DBTextEdit::lineEdit() const
{
    return static_cast<QLineEdit*>(widget());
}

QString DBTextEdit::text() const
{
    return lineEdit() ? lineEdit()->text() : QString();
}

void DBTextEdit::setText(const QString& t)
{
    // Setting the same text must not put the row into edit state.
    if (!lineEdit() || t == lineEdit()->text())
        return;
    lineEdit()->setText(t);
    userChanged();
}

Variant DBTextEdit::editValue() const
{
    return Variant(text());
}

void DBTextEdit::setEditValue(const Variant& v)
{
    setText(v.toDisplayString());
}

void DBTextEdit::load(Field* f)
{
    if (!lineEdit())
        return;
    // With the focus the widget holds editText(), the counterpart of setEditText() in store();
    // without it, displayText().
    lineEdit()->setText(f ? (lineEdit()->hasFocus() ? f->editText() : f->displayText()) : QString());
    // A string field of size 40 limits the input to 40 characters, or to 10 if maxLength is 10;
    // other kinds leave the limit alone.
    if (f && f->kind() == client::ValueKind::String && f->size() > 0)
        lineEdit()->setMaxLength(properties()->maxLength > 0 ? properties()->maxLength : f->size());
}

void DBTextEdit::store(Field* f)
{
    f->setEditText(text());
}

void DBTextEdit::setEditorReadOnly(bool on)
{
    if (lineEdit())
        lineEdit()->setReadOnly(on);
}

// ---------------------------------------------------------------- memo

DBMemo::DBMemo(QObject* owner) : DBEditor(owner, new QPlainTextEdit)
{
    m_widget->resize(185, 89);
    // textChanged also follows setPlainText(), so setText() needs no userChanged() of its own,
    // while load() relies on m_loading.
    QObject::connect(editor(), &QPlainTextEdit::textChanged, this, [this] { userChanged(); });
    reset();
}

QPlainTextEdit* DBMemo::editor() const
{
    return static_cast<QPlainTextEdit*>(widget());
}

QString DBMemo::text() const
{
    return editor() ? editor()->toPlainText() : QString();
}

void DBMemo::setText(const QString& t)
{
    if (editor() && t != editor()->toPlainText())
        editor()->setPlainText(t);
}

void DBMemo::load(Field* f)
{
    if (editor())
        editor()->setPlainText(f ? f->asString() : QString());
}

void DBMemo::store(Field* f)
{
    f->setAsString(text());
}

void DBMemo::setEditorReadOnly(bool on)
{
    if (editor())
        editor()->setReadOnly(on);
}

// ---------------------------------------------------------------- check box

DBCheckBox::DBCheckBox(QObject* owner) : DBEditor(owner, new QCheckBox)
{
    // The third, grey state shows null and values that match neither option.
    checkBox()->setTristate(true);
    QObject::connect(checkBox(), &QCheckBox::clicked, this, [this](bool on) {
        // A click never leaves the box grey: it goes to checked or unchecked.
        m_loading = true;
        // From unchecked, Qt's next state is the grey one, with on true, so the click gives
        // checked; from checked it gives unchecked.
        checkBox()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        m_loading = false;
        userChanged();
    });
    reset();
}

QCheckBox* DBCheckBox::checkBox() const
{
    return static_cast<QCheckBox*>(widget());
}

QString DBCheckBox::text() const
{
    return checkBox() ? checkBox()->text() : QString();
}

void DBCheckBox::setText(const QString& t)
{
    if (checkBox())
        checkBox()->setText(t);
}

// Returns 1 for checked, 0 for unchecked and 2 for grey or a missing widget; editValue() turns 2
// into null.
int DBCheckBox::state() const
{
    if (!checkBox())
        return 2;
    switch (checkBox()->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::Unchecked:
        return 0;
    default:
        return 2;
    }
}

Variant DBCheckBox::editValue() const
{
    switch (state()) {
    case 1:
        return properties()->valueChecked;
    case 0:
        return properties()->valueUnchecked;
    default:
        return Variant::null();
    }
}

void DBCheckBox::setEditValue(const Variant& v)
{
    if (!checkBox())
        return;
    // Null, empty and incomparable values match neither option, so the box turns grey, which is
    // stored as null.
    auto same = [](const Variant& a, const Variant& b) {
        try {
            return !a.isEmptyOrNull() && !b.isEmptyOrNull() && Variant::compare(a, b) == 0;
        } catch (const VariantError&) {
            return false;
        }
    };
    const Qt::CheckState s = same(v, properties()->valueChecked) ? Qt::Checked
        : same(v, properties()->valueUnchecked)                  ? Qt::Unchecked
                                                                 : Qt::PartiallyChecked;
    // setCheckState() does not emit clicked, so userChanged() is called by hand, and only for a
    // real change.
    if (s == checkBox()->checkState())
        return;
    checkBox()->setCheckState(s);
    userChanged();
}

void DBCheckBox::load(Field* f)
{
    if (!checkBox())
        return;
    // A value that matches neither option is shown grey but stays in the field until the box is
    // changed, since post() needs m_modified.
    Qt::CheckState s = Qt::PartiallyChecked;
    if (f && !f->isNull()) {
        const Variant v = f->value();
        try {
            if (Variant::compare(v, properties()->valueChecked) == 0)
                s = Qt::Checked;
            else if (Variant::compare(v, properties()->valueUnchecked) == 0)
                s = Qt::Unchecked;
        } catch (const VariantError&) {
        }
    }
    checkBox()->setCheckState(s);
}

void DBCheckBox::store(Field* f)
{
    f->setValue(editValue());
}

void DBCheckBox::setEditorReadOnly(bool on)
{
    if (checkBox())
        checkBox()->setAttribute(Qt::WA_TransparentForMouseEvents, on);
}

// ---------------------------------------------------------------- combo box

DBComboBox::DBComboBox(QObject* owner) : DBEditor(owner, new QComboBox)
{
    comboBox()->setEditable(true);
    QObject::connect(comboBox(), &QComboBox::activated, this, [this] { userChanged(); });
    // editTextChanged also follows changes made by code; the focus test keeps those out while the
    // user is elsewhere.
    QObject::connect(comboBox(), &QComboBox::editTextChanged, this, [this] {
        if (comboBox()->isEditable() && comboBox()->lineEdit() && comboBox()->lineEdit()->hasFocus())
            userChanged();
    });
    // The base constructor's callback, which applies the read-only state, is kept and runs after
    // the list is rebuilt.
    auto previous = properties()->changed;
    properties()->changed = [this, previous] {
        applyItems();
        if (previous)
            previous();
    };
    reset();
}

QComboBox* DBComboBox::comboBox() const
{
    return static_cast<QComboBox*>(widget());
}

void DBComboBox::applyItems()
{
    if (!comboBox())
        return;
    m_loading = true;
    // clear() loses the shown text, so it is put back afterwards. With items A, B and C, the text
    // B gets index 1; X gets -1 and survives as free text only in an editable box.
    const QString current = text();
    comboBox()->clear();
    comboBox()->addItems(properties()->items->toStringList());
    comboBox()->setEditable(properties()->dropDownListStyle != 2);
    comboBox()->setCurrentIndex(comboBox()->findText(current));
    if (comboBox()->isEditable())
        comboBox()->setEditText(current);
    m_loading = false;
}

// Text typed in the edit box waits for Enter or focus loss; a choice made without the focus there
// is stored at once.
bool DBComboBox::immediate() const
{
    return !comboBox() || !comboBox()->isEditable() || !comboBox()->lineEdit() || !comboBox()->lineEdit()->hasFocus();
}

QString DBComboBox::text() const
{
    return comboBox() ? comboBox()->currentText() : QString();
}

void DBComboBox::setText(const QString& t)
{
    if (!comboBox() || t == text())
        return;
    // A listed text selects its item and an unlisted one becomes free text; a box that is not
    // editable ignores it, and no edit starts.
    const int i = comboBox()->findText(t);
    if (i >= 0)
        comboBox()->setCurrentIndex(i);
    else if (comboBox()->isEditable())
        comboBox()->setEditText(t);
    else
        return;
    userChanged();
}

int DBComboBox::itemIndex() const
{
    return comboBox() ? comboBox()->currentIndex() : -1;
}

void DBComboBox::setItemIndex(int i)
{
    if (!comboBox() || i == comboBox()->currentIndex())
        return;
    // activated follows user choices only, hence the direct call to userChanged().
    comboBox()->setCurrentIndex(i);
    userChanged();
}

void DBComboBox::load(Field* f)
{
    if (!comboBox())
        return;
    const QString t = f ? f->asString() : QString();
    // An unlisted value gives -1, which clears the selection; the edit box, if there is one, still
    // shows the value.
    const int i = comboBox()->findText(t);
    comboBox()->setCurrentIndex(i);
    if (comboBox()->isEditable())
        comboBox()->setEditText(t);
}

void DBComboBox::store(Field* f)
{
    f->setEditText(text());
}

void DBComboBox::setEditorReadOnly(bool on)
{
    if (comboBox())
        comboBox()->setEnabled(!on && isEnabled());
}

// ---------------------------------------------------------------- date edit

DBDateEdit::DBDateEdit(QObject* owner) : DBEditor(owner, new QDateEdit)
{
    dateEdit()->setCalendarPopup(true);
    dateEdit()->setMinimumDate(noDate);
    // Qt shows this text at the minimum date, so "no date" looks blank. It has to be a space, as
    // an empty text turns the feature off.
    dateEdit()->setSpecialValueText(QStringLiteral(" "));
    dateEdit()->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // dateChanged also follows setDate(), but only when the date differs, so setting an equal date
    // starts no edit.
    QObject::connect(dateEdit(), &QDateEdit::dateChanged, this, [this] { userChanged(); });
    reset();
}

QDateEdit* DBDateEdit::dateEdit() const
{
    return static_cast<QDateEdit*>(widget());
}

Variant DBDateEdit::editValue() const
{
    // The minimum date cannot be entered as a value of its own: it reads as null.
    if (!dateEdit() || dateEdit()->date() == noDate)
        return Variant::null();
    const QDate d = dateEdit()->date();
    return Variant::fromDate(encodeDate(d.year(), d.month(), d.day()));
}

void DBDateEdit::setEditValue(const Variant& v)
{
    if (!dateEdit())
        return;
    QDate d = noDate;
    if (!v.isEmptyOrNull()) {
        int y = 0, m = 0, day = 0;
        decodeDate(v.toDate(), y, m, day);
        d = QDate(y, m, day);
    }
    dateEdit()->setDate(d); // dateChanged starts the edit
}

QString DBDateEdit::text() const
{
    return editValue().isNull() ? QString() : dateEdit()->date().toString(QStringLiteral("dd.MM.yyyy"));
}

void DBDateEdit::setText(const QString& t)
{
    if (t.trimmed().isEmpty()) {
        setEditValue(Variant::null());
        return;
    }
    double ole = 0;
    // Tries the display settings first, then the defaults of parseDateTime(); text that neither
    // accepts leaves the date as it was.
    if (parseDateTime(t, ole, displaySettings()) || parseDateTime(t, ole))
        setEditValue(Variant::fromDate(ole));
}

void DBDateEdit::load(Field* f)
{
    if (!dateEdit())
        return;
    QDate d = noDate;
    if (f && !f->isNull()) {
        int y = 0, m = 0, day = 0;
        decodeDate(f->asDateTime(), y, m, day);
        d = QDate(y, m, day);
    }
    dateEdit()->setDate(d);
}

void DBDateEdit::store(Field* f)
{
    const Variant v = editValue();
    if (v.isNull()) {
        f->clear();
        return;
    }
    // A timestamp keeps its time of day; only the date changes.
    double ole = v.toDate();
    // An old value of 45000.75 (18:00) and the new day 45010 give 45010.75. A null field has no
    // time to keep and takes the bare date.
    if (f->kind() == client::ValueKind::Timestamp && !f->isNull()) {
        const double old = f->asDateTime();
        ole += old - std::trunc(old);
    }
    f->setAsDateTime(ole);
}

void DBDateEdit::setEditorReadOnly(bool on)
{
    if (dateEdit())
        dateEdit()->setReadOnly(on);
}

} // namespace vmo::db
