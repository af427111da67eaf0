/*
 * Declares two families of editors, each keeping its options in a properties object and its text
 * in a Qt widget. The properties object holds no pointer to its control: it offers a `changed`
 * callback, which notify() runs, while the control has an applyProperties() step of its own.
 * CxTextEdit and ButtonEdit share one properties pointer, passed in through a protected
 * constructor so that the derived editor can bring a richer properties class. CxComboBox derives
 * directly from Control and keeps its own pointer.
 */
#pragma once
// Editors of the grid suite that are not bound to data: the text edit, the button edit (a
// text edit with buttons; Enter clicks its default button) and the combo box (a fixed list
// or an editable one). Their options live in a Properties sub-object, as stored forms and
// scripts address them ("Properties.Items", "Properties.OnButtonClick").

#include "platform/vcl/control.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/strings.h"

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace vmo::vcl {

enum EditButtonKind { bkEllipsis, bkDown, bkGlyph, bkText };
enum DropDownListStyle { lsEditList, lsEditFixedList, lsFixedList };

class EditButton : public CollectionItem {
    Q_OBJECT
public:
    // Q_INVOKABLE lets Qt's meta-object system construct the item with the collection as argument,
    // so the parameter has to stay a plain QObject pointer.
    Q_INVOKABLE explicit EditButton(QObject* collection = nullptr) : CollectionItem(collection) { }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    int kind() const { return m_kind; }
    void setKind(int k);
    bool isDefault() const { return m_default; }
    void setDefault(bool on);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    QString hint() const { return m_hint; }
    void setHint(const QString& h);

private:
    QString m_caption;
    QString m_hint;
    int m_kind = bkEllipsis;
    bool m_default = false;
    bool m_visible = true;
};

class TextEditProperties : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TextEditProperties(QObject* parent = nullptr) : Persistent(parent) { }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int n);
    Event<QObject*> OnChange;
    // Holds one listener at a time: assigning a second callback replaces the first.
    std::function<void()> changed;

protected:
    // Calling an empty std::function throws, and `changed` is empty from construction until
    // somebody assigns it, so a properties object used alone depends on this test.
    void notify()
    {
        if (changed)
            changed();
    }

private:
    int m_maxLength = 0;
    bool m_readOnly = false;
};

class ButtonEditProperties : public TextEditProperties {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ButtonEditProperties(QObject* parent = nullptr);
    Collection* buttons() const { return m_buttons; }
    // Copies into the existing collection instead of replacing it, so a pointer obtained earlier
    // from buttons() stays valid.
    void setButtons(Collection* c) { m_buttons->assign(c); }
    bool clickKey() const { return m_clickKey; } // Enter clicks the default button
    // Stores the flag without notify(), so whoever uses it has to read it when the key arrives and
    // not rely on a copy taken earlier.
    void setClickKey(bool on) { m_clickKey = on; }
    // (Sender; AButtonIndex)
    Event<QObject*, int> OnButtonClick;

private:
    Collection* m_buttons;
    bool m_clickKey = true;
};

class ComboBoxProperties : public TextEditProperties {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ComboBoxProperties(QObject* parent = nullptr);
    Strings* items() const { return m_items; }
    void setItems(Strings* s) { m_items->assign(s); }
    int dropDownListStyle() const { return m_style; }
    void setDropDownListStyle(int s);
    int dropDownRows() const { return m_rows; }
    void setDropDownRows(int n);
    // The sort flag lives in the string list itself; there is no second copy here that could
    // disagree with it.
    bool sorted() const { return m_items->sorted(); }
    void setSorted(bool on) { m_items->setSorted(on); }

private:
    Strings* m_items;
    int m_style = lsEditList;
    int m_rows = 8;
};

class CxTextEdit : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit CxTextEdit(QObject* owner = nullptr);
    QString text() const override;
    void setText(const QString& t) override;
    TextEditProperties* properties() const { return m_properties; }
    QLineEdit* lineEdit() const { return m_edit; }
    Variant editValue() const { return Variant(text()); }
    // An empty or null variant clears the text. The round trip is therefore not exact: after a
    // null, editValue() returns an empty string, and a number comes back as text.
    void setEditValue(const Variant& v) { setText(v.isEmptyOrNull() ? QString() : v.toString()); }
    void selectAll();
    void clear() { setText(QString()); }

protected:
    // For derived editors that need their own properties class. The object passed here becomes
    // m_properties, on whose real type the derived accessors depend.
    CxTextEdit(QObject* owner, TextEditProperties* properties);
    int defaultColor() const override { return clWindow; }
    // Qt paints the background of text entry widgets with the Base role, not Window, so the
    // control's colour has to go there.
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }
    // As with any virtual, a call made while the CxTextEdit constructor runs reaches this version
    // and not a derived override.
    virtual void applyProperties();
    QLineEdit* m_edit;
    QHBoxLayout* m_row;
    TextEditProperties* m_properties;

private:
    void init();
};

class ButtonEdit : public CxTextEdit {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ButtonEdit(QObject* owner = nullptr);
    // The cast is unchecked: it holds as long as every ButtonEdit is constructed with a
    // ButtonEditProperties and m_properties is never pointed at another kind.
    ButtonEditProperties* buttonProperties() const { return static_cast<ButtonEditProperties*>(m_properties); }
    // Fires Properties.OnButtonClick for the button (a bad index does nothing).
    void clickButton(int index);
    // The default button: the first visible one marked Default, else the first visible one.
    int defaultButton() const;
    QToolButton* buttonWidget(int index) const;

protected:
    void applyProperties() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QToolButton*> m_buttons;
};

class CxComboBox : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit CxComboBox(QObject* owner = nullptr);
    QString text() const override;
    void setText(const QString& t) override;
    ComboBoxProperties* properties() const { return m_properties; }
    int itemIndex() const;
    void setItemIndex(int i);
    Variant editValue() const { return Variant(text()); }
    void setEditValue(const Variant& v) { setText(v.isEmptyOrNull() ? QString() : v.toString()); }
    QComboBox* combo() const;

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    void syncItems();
    void applyProperties();
    ComboBoxProperties* m_properties;
    bool m_syncing = false;
};

} // namespace vmo::vcl
