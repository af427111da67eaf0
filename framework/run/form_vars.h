#pragma once
// Form variables (Uformvars): named, typed values a form carries in its stream, that
// scripts read and write by name, keep in an INI file and let the user edit on a panel
// built at run time from the variables' captions and groups.
//
// In the INI file numbers keep their fractions and date-times their time (written as
// invariant text: "2.7", "2024-03-05 13:04:05"); whole numbers and plain dates written by
// older versions read as before.

#include "platform/base/variant.h"
#include "platform/vcl/control.h"
#include "platform/vcl/persistent.h"

class QDoubleSpinBox;

namespace vmo::kx {

class TVariable : public vcl::CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TVariable(QObject* collection = nullptr);

    QString Name;         // the key; lookups fold the Latin letters a..z only
    QString Caption;      // label in the editor panel
    QString GroupCaption; // group heading in the editor panel
    int ValueType = 0;    // a variant type code: 0 until a value is first set
    bool VisibleForEdit = true;
    bool ReadOnly = false;

    const Variant& VarValue() const { return m_value; }
    // Stores a copy; the first value fixes ValueType (its type code, low 12 bits).
    void SetVarValue(const Variant& v);
    // A value as a form stream hands it back: dates and money come as plain numbers and
    // take the variable's number or date type again.
    void SetStoredValue(const Variant& v);
    // True while the form that holds the list reads its stream.
    bool streaming() const;

    QString displayName() const override { return Name.isEmpty() ? CollectionItem::displayName() : Name; }
    void assign(const vcl::Persistent* source) override;

private:
    Variant m_value = Variant::null();
};

class TVariablist : public vcl::Collection {
    Q_OBJECT
public:
    // An empty list owned by the form (or whatever object holds it).
    explicit TVariablist(QObject* form = nullptr);

    QObject* Form() const { return owner(); }
    TVariable* Add();
    TVariable* Items(int index) const; // raises on a bad index
    // Copies the given variable's published values into the one at index.
    void SetItems(int index, TVariable* source);
    // The first variable whose Name equals name, folding only the Latin letters; -1 when none.
    int FindByname(const QString& name) const;
    TVariable* ByName(const QString& name) const;

    // Every variable as key Name of the section, by its type group; raises IniFileError
    // when the file cannot be written.
    void SaveToIni(const QString& fileName, const QString& section) const;
    // Variables whose key exists in the section take its value; others stay as they are.
    void LoadFromIni(const QString& fileName, const QString& section);

    // Builds the editor panel inside parent, starting at top; the controls of an earlier
    // panel of this list on the same parent are removed first. True when a row was made.
    bool ShowVariableListDlg(int top, vcl::Control* parent);
    // Copies the editors' contents back into their variables; true when one was copied.
    bool SetVariableByControl(vcl::Control* parent);
};

// The calculator edit of the editor panel: a number with decimals.
class TCalcEdit : public vcl::Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCalcEdit(QObject* owner = nullptr);
    double value() const;
    void setValue(double v);
    bool readOnly() const;
    void setReadOnly(bool on);

    vcl::Event<QObject*> OnChange;

protected:
    int defaultColor() const override { return vcl::clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    QDoubleSpinBox* spin() const;
};

// ASCII-only upper case (a..z), as variable lookups compare names.
QString latinUpper(const QString& s);

// Registers TVariable, TVariablist, TCalcEdit and the event type TNotifyEventQuickMouse.
void registerFormVariableClasses();

} // namespace vmo::kx
