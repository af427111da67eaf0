/*
 * Wraps Qt widgets as Control subclasses with a getter and setter for each property, so that code
 * and streams can treat them alike. Some getters answer from a member kept here; others have no
 * field in their class and are defined elsewhere. Controls that hold a Strings or Picture pass new
 * content to that object through assign(), so the setter never swaps the pointer. Enum properties
 * travel as plain int, which makes the order of the enumerators part of the interface. User
 * actions surface through the Event members and the click() overrides.
 */
#pragma once
// The standard controls: labels, edits, memos, buttons, check and radio buttons, radio
// groups, combo and list boxes, group boxes, panels and scroll boxes.

#include "platform/vcl/control.h"
#include "platform/vcl/strings.h"

// These are used here only through pointers, so declarations are enough and the widget headers
// stay out; a source file that calls into a widget must include its header. They have to stay
// outside vmo::vcl, since inside it they would name new, unrelated classes.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QShortcut;
class QToolButton;

namespace vmo::vcl {

// The numbers differ from Qt's flags, so a value must go through toQtAlignment() before it reaches
// a widget. For example taCenter is 2, but 2 as a Qt::Alignment is Qt::AlignRight.
enum TextAlignment { taLeftJustify, taRightJustify, taCenter };
Qt::Alignment toQtAlignment(int alignment, Qt::Alignment vertical = Qt::AlignVCenter);

class Label : public Control {
    Q_OBJECT
public:
    // Q_INVOKABLE puts the constructor in the meta-object, so QMetaObject::newInstance() can make
    // the control from its class alone; without it that call finds no constructor and returns
    // null.
    Q_INVOKABLE explicit Label(QObject* owner = nullptr);
    void setText(const QString& t) override;
    int alignment() const { return m_alignment; }
    void setAlignment(int a);
    int layout() const { return m_layout; } // tlTop, tlCenter, tlBottom
    void setLayout(int l);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    bool wordWrap() const;
    void setWordWrap(bool on);
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);
    void loaded() override;
    Control* focusControl() const { return m_focusControl.data(); }
    void setFocusControl(Control* c) { m_focusControl = c; }

protected:
    void applyFont() override;

private:
    void adjust();
    QLabel* label() const;
    // Not owned. QPointer turns null when the control is destroyed, so focusControl() then returns
    // null and not a dangling pointer.
    QPointer<Control> m_focusControl;
    int m_alignment = taLeftJustify;
    int m_layout = 0;
    bool m_autoSize = true;
    bool m_transparent = false;
};

class Edit : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Edit(QObject* owner = nullptr);
    // Overridden along with setText(), unlike in Label: the user can type here, so the last text
    // set by code may no longer be the current one.
    QString text() const override;
    void setText(const QString& t) override;
    int maxLength() const;
    void setMaxLength(int n);
    bool readOnly() const;
    void setReadOnly(bool on);
    QChar passwordChar() const { return m_passwordChar; }
    void setPasswordChar(QChar c);
    int charCase() const { return m_charCase; } // ecNormal, ecUpperCase, ecLowerCase
    void setCharCase(int c);
    int selStart() const;
    void setSelStart(int s);
    int selLength() const;
    void setSelLength(int n);
    QString selText() const;
    void setSelText(const QString& t);
    bool modified() const;
    void setModified(bool on);
    void clear();
    void selectAll();
    QLineEdit* lineEdit() const;

    Event<QObject*> OnChange;

protected:
    int defaultColor() const override { return clWindow; }
    // Base is the palette role Qt uses for the background of text entry widgets, in place of the
    // general Window role. It goes together with the clWindow default above; Memo, ComboBox and
    // ListBox override the same pair.
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }
    // Lets a derived class supply its own editor, which may be a subclass of QLineEdit. It is not
    // invokable, so the meta-object cannot pick it.
    Edit(QObject* owner, QLineEdit* editor);

private:
    void init();
    // Starts as the null character, which is what a default-constructed QChar holds.
    QChar m_passwordChar;
    int m_charCase = 0;
};

class Memo : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Memo(QObject* owner = nullptr);
    QString text() const override;
    void setText(const QString& t) override;
    Strings* lines() const { return m_lines; }
    // Fills the memo's own list and leaves m_lines as it is, so a pointer taken earlier from
    // lines() still refers to the memo's list afterwards.
    void setLines(Strings* s) { m_lines->assign(s); }
    bool readOnly() const;
    void setReadOnly(bool on);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    int scrollBars() const { return m_scrollBars; } // ssNone, ssHorizontal, ssVertical, ssBoth
    void setScrollBars(int s);
    int maxLength() const { return m_maxLength; }
    // Only stores the number; the call does not touch text already in the editor. QPlainTextEdit,
    // unlike QLineEdit, has no length limit property of its own.
    void setMaxLength(int n) { m_maxLength = n; }
    bool wantTabs() const;
    void setWantTabs(bool on);
    void clear();
    QPlainTextEdit* editor() const;

    Event<QObject*> OnChange;

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    // Has no default value, so the constructor must set it before lines() or setLines() is used;
    // setLines() dereferences it without a check.
    Strings* m_lines;
    int m_scrollBars = 0;
    int m_maxLength = 0;
    bool m_wordWrap = true;
    bool m_syncing = false;
};

class Button : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Button(QObject* owner = nullptr);
    void setText(const QString& t) override;
    // Not named after the property alone, as cancel() is, because default is a reserved word in
    // C++.
    bool isDefault() const { return m_default; }
    void setDefault(bool on);
    bool cancel() const { return m_cancel; }
    void setCancel(bool on);
    int modalResult() const { return m_modalResult; }
    // Only stores the value; the form's result changes when click() runs, not here.
    void setModalResult(int r) { m_modalResult = r; }
    // Sets the form's ModalResult from the button's, then fires OnClick.
    void click() override;

protected:
    QPushButton* button() const;

private:
    // Both shortcuts start null, in step with m_default and m_cancel being false, so code that
    // uses them must allow for null.
    QShortcut* m_defaultKey = nullptr;
    QShortcut* m_cancelKey = nullptr;
    int m_modalResult = 0;
    bool m_default = false;
    bool m_cancel = false;
};

// The order fixes the numbers that kind() and setKind() exchange, from bkCustom as 0 to bkAll as
// 10. Inserting a kind in the middle would shift those after it.
enum BitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

class BitBtn : public Button {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BitBtn(QObject* owner = nullptr);
    int kind() const { return m_kind; }
    void setKind(int k);
    Picture* glyph() const { return m_glyph; }
    void setGlyph(Picture* p) { m_glyph->assign(p); }
    // Replaces Button::click() for virtual calls, so the modal result step there runs only if this
    // override calls it.
    void click() override;

private:
    Picture* m_glyph;
    int m_kind = bkCustom;
};

// Derives from Control and not from Button, so it has no modal result and no default or cancel
// key, and code that takes a Button* does not accept it.
class SpeedButton : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit SpeedButton(QObject* owner = nullptr);
    void setText(const QString& t) override;
    Picture* glyph() const { return m_glyph; }
    void setGlyph(Picture* p) { m_glyph->assign(p); }
    bool flat() const;
    void setFlat(bool on);
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int g);
    // Answers from m_down and not from the QToolButton. Code that toggles the widget must update
    // m_down too, or the two disagree.
    bool down() const { return m_down; }
    void setDown(bool on);
    bool allowAllUp() const { return m_allowAllUp; }
    // Only stores the flag; a button that is down when this is called stays down.
    void setAllowAllUp(bool on) { m_allowAllUp = on; }
    void click() override;

private:
    QToolButton* tool() const;
    Picture* m_glyph;
    int m_groupIndex = 0;
    bool m_down = false;
    bool m_allowAllUp = false;
};

// The order is not that of Qt::CheckState, where 1 is PartiallyChecked and 2 is Checked. States
// must be mapped by name: a cast would turn cbChecked (1) into a partly checked box.
enum CheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class CheckBox : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit CheckBox(QObject* owner = nullptr);
    void setText(const QString& t) override;
    // A grayed box counts as not checked: cbGrayed is 2 and cbChecked is 1. Passing this result
    // back to setChecked() therefore loses the gray state, as false becomes cbUnchecked.
    bool checked() const { return state() == cbChecked; }
    void setChecked(bool on) { setState(on ? cbChecked : cbUnchecked); }
    int state() const;
    void setState(int s);
    bool allowGrayed() const;
    void setAllowGrayed(bool on);

private:
    QCheckBox* box() const;
    bool m_setting = false;
};

class RadioButton : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit RadioButton(QObject* owner = nullptr);
    void setText(const QString& t) override;
    bool checked() const;
    void setChecked(bool on);

private:
    QRadioButton* radio() const;
};

class GroupBox : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit GroupBox(QObject* owner = nullptr);
    void setText(const QString& t) override;

protected:
    QRect alignRect() const override;
};

class RadioGroup : public GroupBox {
    Q_OBJECT
public:
    Q_INVOKABLE explicit RadioGroup(QObject* owner = nullptr);
    Strings* items() const { return m_items; }
    void setItems(Strings* s) { m_items->assign(s); }
    int itemIndex() const { return m_itemIndex; }
    void setItemIndex(int i);
    int columns() const { return m_columns; }
    void setColumns(int c);
    void loaded() override;

protected:
    void arrangeChildren() override;

private:
    void rebuild();
    Strings* m_items;
    // Plain Qt buttons, not RadioButton controls, so they have none of Control's properties. The
    // vector holds raw pointers: clearing it does not delete the buttons.
    std::vector<QRadioButton*> m_buttons;
    // -1 means that no item is chosen; with three items the valid positions are 0 to 2. Check it
    // before using it as an index into m_buttons.
    int m_itemIndex = -1;
    int m_columns = 1;
};

enum ComboStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class ComboBox : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ComboBox(QObject* owner = nullptr);
    QString text() const override;
    void setText(const QString& t) override;
    Strings* items() const { return m_items; }
    void setItems(Strings* s) { m_items->assign(s); }
    int itemIndex() const;
    void setItemIndex(int i);
    int style() const { return m_style; }
    void setStyle(int s);
    int dropDownCount() const;
    void setDropDownCount(int n);
    // The flag lives in the list alone, so the combo and its items cannot disagree about it.
    bool sorted() const { return m_items->sorted(); }
    void setSorted(bool on) { m_items->setSorted(on); }
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int n);
    void clear();
    bool droppedDown() const;
    void setDroppedDown(bool on);

    Event<QObject*> OnChange;
    Event<QObject*> OnSelect;
    Event<QObject*> OnDropDown;
    Event<QObject*> OnCloseUp;

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    QComboBox* combo() const;
    void syncItems();
    Strings* m_items;
    QString m_text;
    int m_style = csDropDown;
    // Kept here because QComboBox has no length limit itself. Its line edit has one, but exists
    // only while the combo is editable.
    int m_maxLength = 0;
    bool m_syncing = false;
};

class ListBox : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ListBox(QObject* owner = nullptr);
    Strings* items() const { return m_items; }
    void setItems(Strings* s) { m_items->assign(s); }
    int itemIndex() const;
    void setItemIndex(int i);
    bool multiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool on);
    bool selected(int index) const;
    void setSelected(int index, bool on);
    int selCount() const;
    bool sorted() const { return m_items->sorted(); }
    void setSorted(bool on) { m_items->setSorted(on); }
    int columns() const { return m_columns; }
    void setColumns(int c) { m_columns = c; }
    int topIndex() const;
    void clear();
    int itemAtPos(int x, int y) const;

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    QListWidget* list() const;
    void syncItems();
    Strings* m_items;
    int m_columns = 0;
    bool m_multiSelect = false;
    bool m_syncing = false;
};

enum BevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class Panel : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Panel(QObject* owner = nullptr);
    void setText(const QString& t) override;
    int alignment() const { return m_alignment; }
    void setAlignment(int a);
    int bevelInner() const { return m_bevelInner; }
    void setBevelInner(int b);
    int bevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(int b);
    int bevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(int w);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int w);
    int borderStyle() const { return m_borderStyle; } // bsNone, bsSingle
    void setBorderStyle(int b);

    // Takes the painter and rectangle from the caller, so a widget outside this class can draw the
    // panel; being const, it leaves the properties alone. Qt's QPainter must already be declared
    // by the includes, otherwise the class keyword here would declare a new vmo::vcl::QPainter.
    void paintPanel(class QPainter& p, const QRect& r) const;

protected:
    QRect alignRect() const override;

private:
    int m_alignment = taCenter;
    int m_bevelInner = bvNone;
    int m_bevelOuter = bvRaised;
    // One width serves both bevels. By default only the outer one is set, raised and 1 wide.
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    int m_borderStyle = 0;
};

class ScrollBox : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ScrollBox(QObject* owner = nullptr);
    // QScrollArea scrolls the single widget placed in it, so children belong in m_content; a child
    // put directly on the area would not move with the content.
    QWidget* clientWidget() const override { return m_content; }
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int b);
    void scrollInView(Control* c);

protected:
    void arrangeChildren() override;

private:
    QScrollArea* area() const;
    QWidget* m_content;
    // Starts at 1, which is bsSingle in the order noted at Panel's borderStyle(), whereas a Panel
    // starts at 0, bsNone.
    int m_borderStyle = 1;
};

} // namespace vmo::vcl
