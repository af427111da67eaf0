#pragma once
// Editors bound to a field (the grid suite's cxDB editors): a line edit, a memo, a check
// box, a combo box and a date edit. Each shows the field of the current row, puts the data
// set into edit state when the user changes something (AutoEdit of the data source), and
// writes its value into the field when it loses focus, on Enter, when a choice is made
// (check box, fixed list, date) and before the row is posted. Escape takes the field's
// value back. Errors of a write go to the application's exception handler.

#include "platform/db/controls/data_binding.h"

#include "platform/vcl/control.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

namespace vmo::db {

class DBEditor : public vcl::Control {
    Q_OBJECT
public:
    ~DBEditor() override;
    DataBinding* dataBinding() const { return m_binding; }
    EditProperties* properties() const { return m_props; }
    // The editor's value (text, Boolean or date) as it stands.
    virtual Variant editValue() const = 0;
    virtual void setEditValue(const Variant& v) = 0;
    bool modified() const { return m_modified; }
    // Writes a pending change into the field now; raises on a value the field refuses.
    void post();
    // Takes the field's value again, dropping a pending change.
    void reset();

protected:
    DBEditor(QObject* owner, QWidget* widget);
    virtual void load(Field* f) = 0;          // f null: no value
    virtual void store(Field* f) = 0;
    virtual void setEditorReadOnly(bool on) = 0;
    // A choice that takes effect at once (no typing to finish).
    virtual bool immediate() const { return false; }
    // The user changed the value: start editing the row, or go back when it cannot.
    void userChanged();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool m_loading = false;

private:
    void applyState();
    DataBinding* m_binding;
    EditProperties* m_props;
    bool m_modified = false;
};

class DBTextEdit : public DBEditor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBTextEdit(QObject* owner = nullptr);
    QString text() const override;
    void setText(const QString& t) override;
    Variant editValue() const override;
    void setEditValue(const Variant& v) override;
    QLineEdit* lineEdit() const;

protected:
    DBTextEdit(QObject* owner, QLineEdit* editor);
    void load(Field* f) override;
    void store(Field* f) override;
    void setEditorReadOnly(bool on) override;
    int defaultColor() const override { return vcl::clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }
};

class DBMemo : public DBEditor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBMemo(QObject* owner = nullptr);
    QString text() const override;
    void setText(const QString& t) override;
    Variant editValue() const override { return Variant(text()); }
    void setEditValue(const Variant& v) override { setText(v.toDisplayString()); }
    QPlainTextEdit* editor() const;

protected:
    void load(Field* f) override;
    void store(Field* f) override;
    void setEditorReadOnly(bool on) override;
    int defaultColor() const override { return vcl::clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }
};

// Checked when the field holds ValueChecked (True by default), unchecked for ValueUnchecked,
// grey for NULL or anything else.
class DBCheckBox : public DBEditor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBCheckBox(QObject* owner = nullptr);
    QString text() const override;
    void setText(const QString& t) override;
    Variant editValue() const override;
    void setEditValue(const Variant& v) override;
    int state() const; // cbUnchecked 0, cbChecked 1, cbGrayed 2
    QCheckBox* checkBox() const;

protected:
    void load(Field* f) override;
    void store(Field* f) override;
    void setEditorReadOnly(bool on) override;
    bool immediate() const override { return true; }
};

// A text field chosen from Properties.Items; with an editable list the user may also type.
class DBComboBox : public DBEditor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBComboBox(QObject* owner = nullptr);
    QString text() const override;
    void setText(const QString& t) override;
    Variant editValue() const override { return Variant(text()); }
    void setEditValue(const Variant& v) override { setText(v.toDisplayString()); }
    int itemIndex() const;
    void setItemIndex(int i);
    QComboBox* comboBox() const;

protected:
    void load(Field* f) override;
    void store(Field* f) override;
    void setEditorReadOnly(bool on) override;
    bool immediate() const override;
    void applyItems();
};

// A date with a calendar; an empty date is NULL.
class DBDateEdit : public DBEditor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBDateEdit(QObject* owner = nullptr);
    Variant editValue() const override;
    void setEditValue(const Variant& v) override;
    QString text() const override;
    void setText(const QString& t) override;
    QDateEdit* dateEdit() const;

protected:
    void load(Field* f) override;
    void store(Field* f) override;
    void setEditorReadOnly(bool on) override;
    bool immediate() const override { return true; }
};

// Numbers: the calculator, currency and spin editors of the grid suite share one editor
// (a spin box with the field's scale, or Properties.DecimalPlaces).
class DBNumberEdit : public DBEditor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBNumberEdit(QObject* owner = nullptr);
    Variant editValue() const override;
    void setEditValue(const Variant& v) override;
    QString text() const override;
    void setText(const QString& t) override;
    QDoubleSpinBox* spinBox() const;

protected:
    void load(Field* f) override;
    void store(Field* f) override;
    void setEditorReadOnly(bool on) override;

private:
    void applyOptions(Field* f);
    bool m_null = true;
};

class DBCalcEdit : public DBNumberEdit {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBCalcEdit(QObject* owner = nullptr) : DBNumberEdit(owner) { }
};

class DBCurrencyEdit : public DBNumberEdit {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBCurrencyEdit(QObject* owner = nullptr);
};

class DBSpinEdit : public DBNumberEdit {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBSpinEdit(QObject* owner = nullptr) : DBNumberEdit(owner) { }
};

// A lookup: the field holds a key of Properties.ListSource's rows (KeyFieldNames); the combo
// shows their ListFieldNames text and stores the chosen row's key.
class DBLookupComboBox : public DBEditor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DBLookupComboBox(QObject* owner = nullptr);
    Variant editValue() const override;
    void setEditValue(const Variant& v) override;
    QString text() const override;
    void setText(const QString& t) override;
    QComboBox* comboBox() const;
    // Reads the list's rows again (the list source's data set opened or changed).
    void fillList();

protected:
    void load(Field* f) override;
    void store(Field* f) override;
    void setEditorReadOnly(bool on) override;
    bool immediate() const override { return true; }

private:
    bool m_filling = false;
};

} // namespace vmo::db
