/*
 * Keeps a form's list of named, typed variables and moves their values between scripts, INI files
 * and a panel of editors. groupOf reduces a ValueType to four groups, and saving, loading and
 * building the panel each branch on the group. ShowVariableListDlg names each editor after its
 * variable, and SetVariableByControl uses those names to carry the edited values back. A value
 * assigned while the form is loading is fitted to the declared type; at other times it is kept as
 * given.
 */
#include "framework/run/form_vars.h"

#include "platform/base/ini_file.h"
#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

#include <QDoubleSpinBox>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vmo::kx {

namespace {

// The controls of a panel carry the list that made them, so a second build can take them away.
const char* const PanelTag = "vmoVariablePanel";

enum class Group { Number, Date, Boolean, Text };

// The first test relies on the order of the OLE type codes, where 2 to 6 are smallint, integer,
// single, double and currency. Whatever no test names, such as strings or the undecided type 0,
// counts as text.
Group groupOf(int valueType)
{
    if (valueType >= Variant::varSmallint && valueType <= Variant::varCurrency)
        return Group::Number;
    if (valueType == Variant::varDate)
        return Group::Date;
    if (valueType == Variant::varBoolean)
        return Group::Boolean;
    return Group::Text;
}

bool isWholeType(int valueType) { return valueType == Variant::varSmallint || valueType == Variant::varInteger; }

// A number of the variable's type.
Variant numberOfType(int valueType, double v)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (isWholeType(valueType))
        return Variant(int(std::lround(v)));
    if (valueType == Variant::varCurrency)
        return Variant(Currency::fromDouble(v));
    return Variant(v);
}

QString numberText(int valueType, const Variant& v)
{
    if (isWholeType(valueType))
        return QString::number(v.toInt());
    if (valueType == Variant::varCurrency) {
        // Four decimals at most, trailing zeros dropped: exact for every currency value.
        QString s = QString::number(v.toCurrency().toDouble(), 'f', 4);
        // The zeros go before the point: "12.5000" becomes "12.5", and "100.0000" becomes "100."
        // and then "100". The loop stops at the point, so zeros of the whole part survive.
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
        return s;
    }
    // The shortest text that reads back as the same double, so 0.1 is written as "0.1".
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
}

QString dateText(const Variant& v)
{
    const QDateTime dt = Variant::fromDate(v.toDate()).toDateTime();
    const QTime t = dt.time();
    // The shortest form that loses nothing is chosen: midnight leaves out the time, 14:05:00.000
    // is written to the second, and 14:05:00.250 with its milliseconds.
    if (t == QTime(0, 0))
        return dt.toString(QStringLiteral("yyyy-MM-dd"));
    if (t.msec() == 0)
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// ISO text with an optional time and milliseconds, else the older forms the INI reader knows.
bool readDate(const IniFile& ini, const QString& section, const QString& key, double& out)
{
    const QString text = ini.ReadString(section, key).trimmed();
    QString iso = text;
    // dateText puts a space where ISO 8601 has a T.
    iso.replace(u' ', u'T');
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // Takes the bare date that dateText writes for midnight.
    if (!dt.isValid())
        if (const QDate d = QDate::fromString(text, Qt::ISODate); d.isValid())
            dt = d.startOfDay();
    if (dt.isValid()) {
        out = toOleDate(dt);
        return true;
    }
    // NaN as the default marks a failed read, since every real number is a possible date. It needs
    // isnan, because NaN does not equal itself; out is left untouched on failure.
    const double legacy = ini.ReadDateTime(section, key, std::nan(""));
    if (std::isnan(legacy))
        return false;
    out = legacy;
    return true;
}

template <class T>
T* makeControl(vcl::Control* parent, TVariablist* list)
{
    // The parent is also the owner, which is why the panel's controls turn up in
    // parent->components() later. The tag holds the list itself, so several lists can share a
    // parent.
    auto* c = new T(parent);
    c->setProperty(PanelTag, QVariant::fromValue<QObject*>(list));
    c->setParentControl(parent);
    return c;
}

} // namespace

// Changes only a to z, by subtracting 32 ('a' 97 becomes 'A' 65). Other letters, Cyrillic ones
// included, stay as they are, so names written in them are compared case-sensitively.
QString latinUpper(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

// ---- TVariable ----

TVariable::TVariable(QObject* collection) : CollectionItem(collection) { }

void TVariable::SetVarValue(const Variant& v)
{
    m_value = v;
    // The first value fixes an undecided type, and the mask drops flags such as array or
    // by-reference. Later values do not change it, so value and ValueType may differ. An empty
    // value has code 0 and leaves the type open.
    if (ValueType == 0)
        ValueType = v.typeCode() & Variant::varTypeMask;
}

// False for a variable outside a collection, or when the collection's owner is not a component.
bool TVariable::streaming() const
{
    const vcl::Collection* list = collection();
    const auto* form = list ? qobject_cast<const vcl::Component*>(list->owner()) : nullptr;
    return form && form->loading();
}

void TVariable::SetStoredValue(const Variant& v)
{
    // Without a declared type the value decides it, as in an ordinary assignment.
    if (ValueType == 0) {
        SetVarValue(v);
        return;
    }
    try {
        // Brings the stored number to the declared type: 2.6 for an integer variable becomes 3,
        // and 5 for a currency variable becomes a Currency. Text is not parsed here and is kept
        // unchanged.
        if (groupOf(ValueType) == Group::Number && (v.isNumeric() || v.kind() == Variant::Kind::Date)) {
            m_value = numberOfType(ValueType, v.toDouble());
            return;
        }
        if (ValueType == Variant::varDate && (v.isNumeric() || v.kind() == Variant::Kind::Date)) {
            m_value = Variant::fromDate(v.toDouble());
            return;
        }
    } catch (const std::exception&) {
        // Out of range for the type: kept as given.
    }
    m_value = v;
}

void TVariable::assign(const vcl::Persistent* source)
{
    const auto* other = qobject_cast<const TVariable*>(source);
    if (!other) {
        CollectionItem::assign(source);
        return;
    }
    // The fields are copied directly, not through SetVarValue, so a ValueType of 0 stays 0 in the
    // copy. changed() comes last, when the whole item is in place.
    Name = other->Name;
    Caption = other->Caption;
    GroupCaption = other->GroupCaption;
    ValueType = other->ValueType;
    m_value = other->m_value;
    VisibleForEdit = other->VisibleForEdit;
    ReadOnly = other->ReadOnly;
    changed();
}

// ---- TVariablist ----

TVariablist::TVariablist(QObject* form) : vcl::Collection(form, QStringLiteral("TVariable")) { }

// The cast holds because the constructor gives TVariable as the collection's item class.
TVariable* TVariablist::Add() { return static_cast<TVariable*>(add()); }

TVariable* TVariablist::Items(int index) const { return static_cast<TVariable*>(item(index)); }

void TVariablist::SetItems(int index, TVariable* source)
{
    TVariable* target = Items(index);
    // Copies into the existing item, so pointers to it stay valid; a null source changes nothing.
    if (source)
        target->assign(source);
}

// With duplicate names the first item wins; -1 means no match. Case is ignored for Latin letters
// only.
int TVariablist::FindByname(const QString& name) const
{
    const QString key = latinUpper(name);
    for (int i = 0; i < count(); ++i)
        if (latinUpper(Items(i)->Name) == key)
            return i;
    return -1;
}

TVariable* TVariablist::ByName(const QString& name) const
{
    const int i = FindByname(name);
    return i < 0 ? nullptr : Items(i);
}

void TVariablist::SaveToIni(const QString& fileName, const QString& section) const
{
    IniFile ini(fileName);
    // With automatic saving off, the entries are gathered and written together by UpdateFile.
    ini.setAutoSave(false);
    for (int i = 0; i < count(); ++i) {
        const TVariable* v = Items(i);
        const Variant& value = v->VarValue();
        QString text;
        try {
            // The declared type picks the format, not the type the value has now.
            switch (groupOf(v->ValueType)) {
            case Group::Number: text = numberText(v->ValueType, value); break;
            case Group::Date: text = dateText(value); break;
            case Group::Boolean: text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0"); break;
            case Group::Text: text = value.isEmptyOrNull() ? QString() : value.toString(); break;
            }
        } catch (const std::exception&) {
            text.clear(); // a value that does not convert is written empty
        }
        // The key is written even for an empty text. When it is loaded again, a number keeps its
        // current value because nothing parses, while a text variable becomes empty.
        ini.WriteString(section, v->Name, text);
    }
    ini.UpdateFile();
}

void TVariablist::LoadFromIni(const QString& fileName, const QString& section)
{
    const IniFile ini(fileName);
    for (int i = 0; i < count(); ++i) {
        TVariable* v = Items(i);
        // A variable without an entry keeps its value.
        if (!ini.ValueExists(section, v->Name))
            continue;
        switch (groupOf(v->ValueType)) {
        case Group::Number: {
            bool ok = false;
            const double d = ini.ReadString(section, v->Name).trimmed().toDouble(&ok);
            if (ok)
                v->SetVarValue(numberOfType(v->ValueType, d));
            break;
        }
        case Group::Date: {
            double d = 0;
            if (readDate(ini, section, v->Name, d))
                v->SetVarValue(Variant::fromDate(d));
            break;
        }
        case Group::Boolean: {
            // The current value serves as the default for ReadBool, or false when it does not
            // convert.
            bool def = false;
            try {
                def = v->VarValue().toBool();
            } catch (const std::exception&) {
            }
            v->SetVarValue(Variant(ini.ReadBool(section, v->Name, def)));
            break;
        }
        case Group::Text: v->SetVarValue(Variant(ini.ReadString(section, v->Name))); break;
        }
    }
}

bool TVariablist::ShowVariableListDlg(int top, vcl::Control* parent)
{
    if (!parent)
        return false;
    // A second build on the same parent replaces the first.
    for (int i = parent->componentCount() - 1; i >= 0; --i) {
        // The walk runs backwards because deleting a component removes it from the list being
        // walked.
        vcl::Component* c = parent->component(i);
        // Only controls tagged with this list go; the parent's other controls and those of other
        // lists stay.
        if (c->property(PanelTag).value<QObject*>() == this)
            delete c;
    }
    std::vector<TVariable*> visible;
    for (int i = 0; i < count(); ++i)
        if (Items(i)->VisibleForEdit)
            visible.push_back(Items(i));
    // A stable sort keeps the list's order within a group. Case is ignored here but not when the
    // rows are gathered below, so captions that differ only in case sit next to each other under
    // separate headings.
    std::stable_sort(visible.begin(), visible.end(), [](const TVariable* a, const TVariable* b) {
        return a->GroupCaption.compare(b->GroupCaption, Qt::CaseInsensitive) < 0;
    });
    int y = top;
    int tabOrder = 0;
    size_t i = 0;
    // Each pass handles one group, and the inner loop always takes at least the row it starts
    // with, so the loop ends. With top 10 and two variables, the heading stands at 10, the editors
    // at 25 and 49, and the next heading at 73.
    while (i < visible.size()) {
        const QString group = visible[i]->GroupCaption;
        auto* bevel = makeControl<vcl::Bevel>(parent, this);
        bevel->setShape(vcl::bsTopLine);
        bevel->setStyle(vcl::bsLowered);
        bevel->setBounds(10, y + 7, 400, 5);
        auto* heading = makeControl<vcl::Label>(parent, this);
        heading->setText(group);
        heading->font()->setColor(0x800000 /* clNavy */);
        heading->setLeft(15);
        heading->setTop(y);
        y += 15;
        for (; i < visible.size() && visible[i]->GroupCaption == group; ++i) {
            TVariable* v = visible[i];
            try {
                auto* label = makeControl<vcl::Label>(parent, this);
                label->setAutoSize(false);
                label->setText(v->Caption + u':');
                label->setBounds(10, y + 3, 130, label->height());
                vcl::Control* editor = nullptr;
                const Variant& value = v->VarValue();
                switch (groupOf(v->ValueType)) {
                case Group::Number: {
                    auto* e = makeControl<TCalcEdit>(parent, this);
                    // A value that does not convert leaves the editor with its initial content
                    // instead of losing the row.
                    try {
                        e->setValue(value.toDouble());
                    } catch (const std::exception&) {
                    }
                    e->setReadOnly(v->ReadOnly);
                    e->setWidth(100);
                    editor = e;
                    break;
                }
                case Group::Date: {
                    auto* e = makeControl<vcl::DateTimePicker>(parent, this);
                    try {
                        e->setDateTime(value.toDateTime());
                    } catch (const std::exception&) {
                    }
                    // Date pickers and check boxes are disabled for a read-only variable, whereas
                    // number and text editors stay enabled and only refuse changes.
                    e->setEnabled(!v->ReadOnly);
                    e->setWidth(100);
                    editor = e;
                    break;
                }
                case Group::Boolean: {
                    auto* e = makeControl<vcl::CheckBox>(parent, this);
                    e->setText(QString());
                    try {
                        e->setChecked(value.toBool());
                    } catch (const std::exception&) {
                    }
                    e->setEnabled(!v->ReadOnly);
                    e->setWidth(100);
                    editor = e;
                    break;
                }
                case Group::Text: {
                    auto* e = makeControl<vcl::Edit>(parent, this);
                    try {
                        e->setText(value.isEmptyOrNull() ? QString() : value.toString());
                    } catch (const std::exception&) {
                    }
                    e->setReadOnly(v->ReadOnly);
                    e->setWidth(250);
                    editor = e;
                    break;
                }
                }
                editor->setLeft(145);
                editor->setTop(y);
                editor->setTabOrder(tabOrder);
                editor->setTabStop(!v->ReadOnly);
                // SetVariableByControl finds the variable by this name. It is set last, so an
                // exception here leaves an editor that is already in place.
                editor->setName(v->Name);
            } catch (const std::exception&) {
                // One editor that cannot be made does not stop the panel.
            }
            // Outside the try block, so a failed row keeps its space and the later rows keep their
            // positions.
            y += 24;
            ++tabOrder;
        }
    }
    // Tells whether there were variables to show, even if some editor could not be made.
    return !visible.empty();
}

bool TVariablist::SetVariableByControl(vcl::Control* parent)
{
    if (!parent)
        return false;
    bool any = false;
    // The match is by name, not by the panel tag, so a control placed on the parent by other means
    // takes part as well if it is named like a variable.
    for (vcl::Component* c : parent->components()) {
        TVariable* v = ByName(c->name());
        if (!v)
            continue;
        // The class of the control decides the type stored. Only the number editor converts to
        // ValueType: 7.6 for an integer variable is stored as 8.
        if (auto* e = qobject_cast<vcl::Edit*>(c))
            v->SetVarValue(Variant(e->text()));
        else if (auto* d = qobject_cast<vcl::DateTimePicker*>(c))
            v->SetVarValue(Variant::fromDateTime(d->dateTime()));
        else if (auto* b = qobject_cast<vcl::CheckBox*>(c))
            v->SetVarValue(Variant(b->checked()));
        else if (auto* n = qobject_cast<TCalcEdit*>(c))
            v->SetVarValue(numberOfType(v->ValueType, n->value()));
        else
            continue;
        // Reached only when a value was really taken over; a matching name on another kind of
        // control does not count.
        any = true;
    }
    return any;
}

// ---- TCalcEdit ----

TCalcEdit::TCalcEdit(QObject* owner) : vcl::Control(owner, new QDoubleSpinBox())
{
    QDoubleSpinBox* s = spin();
    // Qt's default range ends at 99.99 and would clamp larger values. With four decimals, smaller
    // fractions are lost in the editor: 0.00001 shows as 0 and reads back as 0.
    s->setRange(-1e15, 1e15);
    s->setDecimals(4);
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Keeps the decimal point whatever the system language is.
    s->setLocale(QLocale::c());
    // The signal also comes when setValue changes the number from code, so OnChange is not limited
    // to typing.
    QObject::connect(s, &QDoubleSpinBox::valueChanged, this, [this] { vcl::guarded(this, [this] { OnChange(this); }); });
    setBounds(0, 0, 121, 21);
}

// The cast holds because the constructor hands a QDoubleSpinBox to the base class.
QDoubleSpinBox* TCalcEdit::spin() const { return static_cast<QDoubleSpinBox*>(widget()); }
double TCalcEdit::value() const { return spin()->value(); }
void TCalcEdit::setValue(double v) { spin()->setValue(v); }
bool TCalcEdit::readOnly() const { return spin()->isReadOnly(); }
void TCalcEdit::setReadOnly(bool on) { spin()->setReadOnly(on); }

// ---- registration ----

void registerFormVariableClasses()
{
    using rtti::ClassBinding;
    vcl::registerEventType("TNotifyEventQuickMouse", "Sender: TObject; WheelDelta: Integer");
    ClassBinding<TVariable>(QStringLiteral("TVariable"), QStringLiteral("TCollectionItem"))
        .factory()
        .property("Name", [](TVariable* v) { return v->Name; }, [](TVariable* v, const QString& s) { v->Name = s; })
        .property("Caption", [](TVariable* v) { return v->Caption; }, [](TVariable* v, const QString& s) { v->Caption = s; })
        .property("GroupCaption", [](TVariable* v) { return v->GroupCaption; }, [](TVariable* v, const QString& s) { v->GroupCaption = s; })
        .property("ValueType", [](TVariable* v) { return v->ValueType; }, [](TVariable* v, int t) { v->ValueType = t; })
        .defaultValue(Variant(0))
        .property("VarValue", [](TVariable* v) { return v->VarValue(); },
            [](TVariable* v, const Variant& x) {
                // Loading a form goes through the conversion to ValueType; an assignment from a
                // script keeps the value's own type.
                if (v->streaming())
                    v->SetStoredValue(x);
                else
                    v->SetVarValue(x);
            })
        .stored([](TVariable* v) { return !v->VarValue().isNull(); })
        .property("VisibleForEdit", [](TVariable* v) { return v->VisibleForEdit; }, [](TVariable* v, bool b) { v->VisibleForEdit = b; })
        .defaultValue(Variant(true))
        .property("ReadOnly", [](TVariable* v) { return v->ReadOnly; }, [](TVariable* v, bool b) { v->ReadOnly = b; })
        .defaultValue(Variant(false));
    // Items is the default property, so a script can index the list directly, and writing an
    // element copies into it through SetItems.
    ClassBinding<TVariablist>(QStringLiteral("TVariablist"), QStringLiteral("TCollection"))
        .factory([](QObject* owner, rtti::CallArgs&) -> QObject* { return new TVariablist(owner); })
        .method("Add", &TVariablist::Add)
        .method("FindByname", &TVariablist::FindByname)
        .method("SaveToIni", &TVariablist::SaveToIni)
        .method("LoadFromIni", &TVariablist::LoadFromIni)
        .method("ShowVariableListDlg", &TVariablist::ShowVariableListDlg)
        .method("SetVariableByControl", &TVariablist::SetVariableByControl)
        .indexed("Items", &TVariablist::Items, &TVariablist::SetItems)
        .isDefault();
    // Stored forms and scripts know the control by this registered name, not by its C++ name.
    ClassBinding<TCalcEdit>(QStringLiteral("TcxCalcEdit"), QStringLiteral("TWinControl"))
        .factory()
        .property("Value", &TCalcEdit::value, &TCalcEdit::setValue)
        .property("ReadOnly", &TCalcEdit::readOnly, &TCalcEdit::setReadOnly)
        .event("OnChange", "TNotifyEvent", vcl::eventSlot(&TCalcEdit::OnChange));
}

} // namespace vmo::kx
