/*
 * Puts Qt widgets behind a set of controls with properties and On... events. A constructor makes
 * the Qt widget and hands it to Control as m_widget; typed accessors cast it back, setters write
 * through to it, and its signals come back through guarded() into click() or OnChange. Controls
 * with lists or lines keep them in a Strings object, whose onChanged refills the widget, so the
 * strings are the master copy and the widget a view of it. The m_syncing flags tell such refills
 * from what the user does. Many handlers also stay quiet while loading() or designing() holds, so
 * that reading a form does not run its events.
 */
#include "platform/vcl/standard_icons.h"
#include "platform/vcl/stdctrls.h"

#include "platform/vcl/form.h"

#include "platform/rtti/dispatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace vmo::vcl {

// A value other than taRightJustify and taCenter gives left. The horizontal flag is joined with
// the vertical one passed in, as Qt keeps both in a single value.
Qt::Alignment toQtAlignment(int alignment, Qt::Alignment vertical)
{
    switch (alignment) {
    case taRightJustify: return Qt::AlignRight | vertical;
    case taCenter: return Qt::AlignHCenter | vertical;
    default: return Qt::AlignLeft | vertical;
    }
}

// ---- Label

Label::Label(QObject* owner) : Control(owner, new QLabel())
{
    m_widget->setFocusPolicy(Qt::NoFocus);
    // QLabel has no clicked signal, so unlike the buttons below there is nothing here to connect
    // to click().
    setMouseClicks(true);
    label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_widget->resize(65, 17);
}

// The cast is unchecked; it holds because the constructor gives Control a QLabel. The accessors of
// the other controls rely on their constructors in the same way.
QLabel* Label::label() const { return static_cast<QLabel*>(m_widget.data()); }

void Label::setText(const QString& t)
{
    m_text = t;
    label()->setText(t);
    adjust();
}

// Fits the label to its text, keeping the top left corner. The size hint depends on text and font,
// so setters that change either end here. Nothing is done while loading, since loaded() calls
// again at the end, nor for wrapped text, which keeps the size it was given.
void Label::adjust()
{
    if (!m_autoSize || loading() || label()->wordWrap())
        return;
    const QSize s = label()->sizeHint();
    setBounds(left(), top(), s.width(), s.height());
}

void Label::loaded()
{
    Control::loaded();
    adjust();
}

void Label::applyFont()
{
    Control::applyFont();
    adjust();
}

// Goes through setLayout() because QLabel takes both directions in one call; setting only the
// horizontal flag would lose the vertical one.
void Label::setAlignment(int a)
{
    m_alignment = a;
    setLayout(m_layout);
}

// Layout 1 is the middle, 2 the bottom, anything else the top. With taCenter and layout 1 the
// label gets AlignHCenter and AlignVCenter.
void Label::setLayout(int l)
{
    m_layout = l;
    const Qt::Alignment v = l == 1 ? Qt::AlignVCenter : l == 2 ? Qt::AlignBottom : Qt::AlignTop;
    label()->setAlignment(toQtAlignment(m_alignment, v));
}

// Switching it off leaves the label at its present size.
void Label::setAutoSize(bool on)
{
    m_autoSize = on;
    adjust();
}

bool Label::wordWrap() const { return label()->wordWrap(); }

void Label::setWordWrap(bool on) { label()->setWordWrap(on); }

// The background is filled only for a label that is not transparent and whose colour differs from
// the default one; otherwise the parent shows through.
void Label::setTransparent(bool on)
{
    m_transparent = on;
    m_widget->setAutoFillBackground(!on && color() != defaultColor());
}

// ---- Edit

Edit::Edit(QObject* owner) : Control(owner, new QLineEdit()) { init(); }

// For a caller that brings its own kind of QLineEdit; init() does the same set-up for both
// constructors.
Edit::Edit(QObject* owner, QLineEdit* editor) : Control(owner, editor) { init(); }

void Edit::init()
{
    m_widget->resize(121, 21);
    m_color = clWindow;
    // textChanged comes for typing and for setText() alike, so a change made by the program runs
    // OnChange too.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (!loading() && !designing())
            guarded(this, [this] { OnChange(this); });
    });
    // textEdited comes only for the user's typing. The setText() below does not raise it, so the
    // handler cannot call itself. Case 1 is upper; any other value but 0 is lower.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        if (m_charCase == 0)
            return;
        const QString c = m_charCase == 1 ? t.toUpper() : t.toLower();
        if (c != t) {
            // setText() moves the cursor to the end. Typing b after the A of "AC" gives "AbC" with
            // the cursor at 2; writing "ABC" would leave it at 3, so 2 is put back.
            const int pos = lineEdit()->cursorPosition();
            lineEdit()->setText(c);
            lineEdit()->setCursorPosition(pos);
        }
    });
}

QLineEdit* Edit::lineEdit() const { return static_cast<QLineEdit*>(m_widget.data()); }
QString Edit::text() const { return lineEdit()->text(); }
void Edit::setText(const QString& t) { lineEdit()->setText(t); }
// Here 0 means no limit, while QLineEdit has no such value and starts at 32767. The two are
// exchanged in both directions, so a limit of exactly 32767 reads back as 0.
int Edit::maxLength() const { return lineEdit()->maxLength() == 32767 ? 0 : lineEdit()->maxLength(); }
void Edit::setMaxLength(int n) { lineEdit()->setMaxLength(n <= 0 ? 32767 : n); }
bool Edit::readOnly() const { return lineEdit()->isReadOnly(); }
void Edit::setReadOnly(bool on) { lineEdit()->setReadOnly(on); }

// The character is only remembered. Any character but the null one switches to password echo,
// where the style chooses the mark that is drawn.
void Edit::setPasswordChar(QChar c)
{
    m_passwordChar = c;
    lineEdit()->setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

// Converts the text already there; later typing is converted by the handler in init(). Going back
// to 0 leaves the text as it stands.
void Edit::setCharCase(int c)
{
    m_charCase = c;
    if (c == 1)
        setText(text().toUpper());
    else if (c == 2)
        setText(text().toLower());
}

// Without a selection selectionStart() is -1, so the cursor position stands in for it.
int Edit::selStart() const { return lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition(); }
// Moving the cursor drops the selection, so the start has to be set before the length: start 2 and
// then length 3 selects characters 2 to 4.
void Edit::setSelStart(int s) { lineEdit()->setCursorPosition(s); }
int Edit::selLength() const { return int(lineEdit()->selectedText().size()); }
void Edit::setSelLength(int n) { lineEdit()->setSelection(selStart(), n); }
QString Edit::selText() const { return lineEdit()->selectedText(); }
// insert() replaces the selected text, or adds at the cursor when nothing is selected.
void Edit::setSelText(const QString& t) { lineEdit()->insert(t); }
bool Edit::modified() const { return lineEdit()->isModified(); }
void Edit::setModified(bool on) { lineEdit()->setModified(on); }
void Edit::clear() { lineEdit()->clear(); }
void Edit::selectAll() { lineEdit()->selectAll(); }

// ---- Memo

Memo::Memo(QObject* owner) : Control(owner, new QPlainTextEdit())
{
    m_widget->resize(185, 89);
    m_color = clWindow;
    m_lines = new Strings(this);
    // In a scroll area the mouse events go to the viewport, not to the widget around it.
    watch(editor()->viewport());
    // Lines to editor. setPlainText() raises textChanged, which would write the lines again;
    // m_syncing stops that round trip, and the opposite one when the editor changes first.
    m_lines->onChanged = [this] {
        if (m_syncing)
            return;
        m_syncing = true;
        QString t = m_lines->text();
        // One closing line break is taken off, as the editor would show it as an extra empty line:
        // "a\r\nb\r\n" goes in as "a\nb".
        if (t.endsWith(QLatin1String("\r\n")))
            t.chop(2);
        editor()->setPlainText(t.replace(QLatin1String("\r\n"), QLatin1String("\n")));
        m_syncing = false;
    };
    // Editor to lines. OnChange stands outside the m_syncing test, so it runs for changes made
    // through the lines as well as for typing, and in both cases after the two sides agree.
    connect(editor(), &QPlainTextEdit::textChanged, this, [this] {
        if (!m_syncing) {
            m_syncing = true;
            m_lines->setText(editor()->toPlainText());
            m_syncing = false;
        }
        if (!loading() && !designing())
            guarded(this, [this] { OnChange(this); });
    });
}

QPlainTextEdit* Memo::editor() const { return static_cast<QPlainTextEdit*>(m_widget.data()); }
QString Memo::text() const { return m_lines->text(); }
// Reaches the editor through onChanged of the lines, not directly.
void Memo::setText(const QString& t) { m_lines->setText(t); }
bool Memo::readOnly() const { return editor()->isReadOnly(); }
void Memo::setReadOnly(bool on) { editor()->setReadOnly(on); }

void Memo::setWordWrap(bool on)
{
    m_wordWrap = on;
    editor()->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

// 1 is horizontal, 2 vertical, 3 both. A bar that is not asked for still appears when the text
// needs it.
void Memo::setScrollBars(int s)
{
    m_scrollBars = s;
    editor()->setHorizontalScrollBarPolicy(s == 1 || s == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    editor()->setVerticalScrollBarPolicy(s == 2 || s == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

// Qt puts the question the other way round: a Tab that changes focus is one the memo does not get.
bool Memo::wantTabs() const { return !editor()->tabChangesFocus(); }
void Memo::setWantTabs(bool on) { editor()->setTabChangesFocus(!on); }
void Memo::clear() { m_lines->clear(); }

// ---- Button

Button::Button(QObject* owner) : Control(owner, new QPushButton())
{
    m_widget->resize(75, 25);
    // In a dialog Qt lets an auto-default button take over Return when it has the focus; off, only
    // setDefault() decides.
    button()->setAutoDefault(false);
    connect(button(), &QPushButton::clicked, this, [this] { guarded(this, [this] { click(); }); });
}

QPushButton* Button::button() const { return static_cast<QPushButton*>(m_widget.data()); }

void Button::setText(const QString& t)
{
    m_text = t;
    button()->setText(t);
}

// QPushButton's own default works only inside a QDialog. The shortcut makes Return press the
// button in any window.
void Button::setDefault(bool on)
{
    m_default = on;
    button()->setDefault(on);
    // The old shortcut goes first. Two shortcuts on one key in a window are ambiguous to Qt, and
    // neither would then be activated.
    delete m_defaultKey;
    m_defaultKey = nullptr;
    if (on) {
        // Belongs to the button's widget, and with WindowShortcut works wherever in the window the
        // focus is.
        m_defaultKey = new QShortcut(QKeySequence(Qt::Key_Return), m_widget, nullptr, nullptr, Qt::WindowShortcut);
        connect(m_defaultKey, &QShortcut::activated, this, [this] {
            if (canFocus())
                guarded(this, [this] { click(); });
        });
    }
}

// The same arrangement as setDefault(), for Escape.
void Button::setCancel(bool on)
{
    m_cancel = on;
    delete m_cancelKey;
    m_cancelKey = nullptr;
    if (on) {
        m_cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), m_widget, nullptr, nullptr, Qt::WindowShortcut);
        connect(m_cancelKey, &QShortcut::activated, this, [this] {
            if (canFocus())
                guarded(this, [this] { click(); });
        });
    }
}

void Button::click()
{
    if (designing())
        return;
    // Setting the modal result runs code of the form, which may end this button; the QPointer
    // tells whether it is still there for Control::click(). The result is set first, so what
    // Control::click() runs can still change it. A result of 0 means the button has none.
    QPointer<Button> self(this);
    if (m_modalResult != 0)
        if (Form* f = parentForm())
            f->setModalResult(m_modalResult);
    if (self)
        Control::click();
}

// ---- BitBtn

BitBtn::BitBtn(QObject* owner) : Button(owner), m_glyph(new Picture(this))
{
    // A glyph that becomes empty takes the icon away, also one that setKind() has put there.
    m_glyph->onChanged = [this] { button()->setIcon(m_glyph->isEmpty() ? QIcon() : QIcon(m_glyph->pixmap())); };
}

void BitBtn::setKind(int k)
{
    m_kind = k;
    // Indexed by kind, so the rows must keep the order of the bk constants. The first row stands
    // for bkCustom, whose values are not applied.
    static const struct {
        const char* caption;
        int result;
        QStyle::StandardPixmap icon;
    } kinds[] = {
        { "", 0, QStyle::SP_CustomBase },
        { "OK", 1, QStyle::SP_DialogOkButton },
        { "Cancel", 2, QStyle::SP_DialogCancelButton },
        { "&Help", 0, QStyle::SP_DialogHelpButton },
        { "&Yes", 6, QStyle::SP_DialogYesButton },
        { "&No", 7, QStyle::SP_DialogNoButton },
        { "&Close", 0, QStyle::SP_DialogCloseButton },
        { "Abort", 3, QStyle::SP_DialogAbortButton },
        { "&Retry", 4, QStyle::SP_BrowserReload },
        { "&Ignore", 5, QStyle::SP_DialogIgnoreButton },
        { "&All", 8, QStyle::SP_DialogYesToAllButton },
    };
    // bkCustom and unknown kinds change only m_kind; caption, result and icon stay as they were.
    if (k <= bkCustom || k > bkAll)
        return;
    // A caption or result of the stream's own stays.
    bool ownCaption = !m_text.isEmpty();
    // A caption that is the preset of some kind counts as replaceable. Going from bkOK to bkCancel
    // turns "OK" into "Cancel", while "Save" matches no row and stays.
    for (const auto& kind : kinds)
        if (m_text == QLatin1String(kind.caption))
            ownCaption = false;
    if (!ownCaption)
        setText(QString::fromLatin1(kinds[k].caption));
    // During loading a result other than 0 is kept; afterwards a new kind overwrites it.
    if (!loading() || modalResult() == 0)
        setModalResult(kinds[k].result);
    if (k == bkOK || k == bkYes)
        setDefault(true);
    if (k == bkCancel || k == bkNo)
        setCancel(true);
    // A glyph of the button's own comes before the icon of the kind. standardIcon() returns at
    // once and has the style make the picture only when it is needed.
    if (m_glyph->isEmpty())
        button()->setIcon(standardIcon(kinds[k].icon));
}

// A close button closes its form and stops there, so neither a modal result nor OnClick follows.
// Without a form it acts as a plain button.
void BitBtn::click()
{
    if (m_kind == bkClose && !designing()) {
        if (Form* f = parentForm()) {
            f->close();
            return;
        }
    }
    Button::click();
}

// ---- SpeedButton

SpeedButton::SpeedButton(QObject* owner) : Control(owner, new QToolButton()), m_glyph(new Picture(this))
{
    m_widget->resize(23, 22);
    m_widget->setFocusPolicy(Qt::NoFocus);
    tool()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_glyph->onChanged = [this] { tool()->setIcon(m_glyph->isEmpty() ? QIcon() : QIcon(m_glyph->pixmap())); };
    connect(tool(), &QToolButton::clicked, this, [this] { guarded(this, [this] { click(); }); });
}

QToolButton* SpeedButton::tool() const { return static_cast<QToolButton*>(m_widget.data()); }

void SpeedButton::setText(const QString& t)
{
    m_text = t;
    tool()->setText(t);
}

bool SpeedButton::flat() const { return tool()->autoRaise(); }
void SpeedButton::setFlat(bool on) { tool()->autoRaise() == on ? void() : tool()->setAutoRaise(on); }

// Index 0 is a plain push button; any other makes the button one that can stay down.
void SpeedButton::setGroupIndex(int g)
{
    m_groupIndex = g;
    tool()->setCheckable(g != 0);
}

// A button without a group never stays down. m_down is the state the class goes by, and the check
// mark of the widget follows it.
void SpeedButton::setDown(bool on)
{
    if (m_groupIndex == 0) {
        m_down = false;
        return;
    }
    m_down = on;
    tool()->setChecked(on);
    // The other buttons of the group on the same parent come up.
    if (on && parentControl())
        for (Control* c : parentControl()->controls())
            if (auto* s = qobject_cast<SpeedButton*>(c); s && s != this && s->m_groupIndex == m_groupIndex && s->m_down) {
                // setChecked() does not raise clicked, so the buttons that come up here run no
                // OnClick.
                s->m_down = false;
                s->tool()->setChecked(false);
            }
}

void SpeedButton::click()
{
    if (designing())
        return;
    // Qt has already flipped the check mark when clicked arrives, so it is set again from m_down.
    // Clicking the button that is down, without m_allowAllUp, finds it unchecked by Qt, and the
    // last branch presses it back in.
    if (m_groupIndex != 0) {
        if (!m_down)
            setDown(true);
        else if (m_allowAllUp)
            setDown(false);
        else
            tool()->setChecked(true);
    }
    Control::click();
}

// ---- CheckBox

CheckBox::CheckBox(QObject* owner) : Control(owner, new QCheckBox())
{
    m_widget->resize(97, 17);
    // Comes for changes by the user and by the program alike, so both run click().
    connect(box(), &QCheckBox::stateChanged, this, [this] {
        if (!m_setting && !loading())
            guarded(this, [this] { click(); });
    });
}

QCheckBox* CheckBox::box() const { return static_cast<QCheckBox*>(m_widget.data()); }

void CheckBox::setText(const QString& t)
{
    m_text = t;
    box()->setText(t);
}

int CheckBox::state() const
{
    switch (box()->checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
    }
}

void CheckBox::setState(int s)
{
    const Qt::CheckState q = s == cbChecked ? Qt::Checked : s == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
    // Setting the state it already has runs no event.
    if (box()->checkState() == q)
        return;
    // Once a box has been grayed this way, allowGrayed() is true as well.
    if (q == Qt::PartiallyChecked)
        box()->setTristate(true);
    box()->setCheckState(q); // fires OnClick, as the class library does
}

bool CheckBox::allowGrayed() const { return box()->isTristate(); }
void CheckBox::setAllowGrayed(bool on) { box()->setTristate(on); }

// ---- RadioButton

RadioButton::RadioButton(QObject* owner) : Control(owner, new QRadioButton())
{
    m_widget->resize(113, 17);
    // toggled comes for the button going off as well as for the one coming on; only the latter
    // counts as a click.
    connect(radio(), &QRadioButton::toggled, this, [this](bool on) {
        if (on && !loading())
            guarded(this, [this] { click(); });
    });
}

QRadioButton* RadioButton::radio() const { return static_cast<QRadioButton*>(m_widget.data()); }

void RadioButton::setText(const QString& t)
{
    m_text = t;
    radio()->setText(t);
}

bool RadioButton::checked() const { return radio()->isChecked(); }
void RadioButton::setChecked(bool on) { radio()->setChecked(on); }

// ---- GroupBox

GroupBox::GroupBox(QObject* owner) : Control(owner, new QGroupBox())
{
    m_widget->resize(185, 105);
    m_widget->setFocusPolicy(Qt::NoFocus);
}

void GroupBox::setText(const QString& t)
{
    m_text = t;
    static_cast<QGroupBox*>(m_widget.data())->setTitle(t);
}

// The room for children, below the title. With a font height of 13, a box of 185 by 105 leaves 181
// by 88, starting at 2, 15.
QRect GroupBox::alignRect() const
{
    const int title = m_widget->fontMetrics().height();
    return m_widget->rect().adjusted(2, title + 2, -2, -2);
}

// ---- RadioGroup

RadioGroup::RadioGroup(QObject* owner) : GroupBox(owner)
{
    m_items = new Strings(this);
    m_items->onChanged = [this] { rebuild(); };
}

// Makes all buttons anew from the items, each handler keeping the position of its button. A
// selection beyond the new end falls back to -1.
void RadioGroup::rebuild()
{
    for (QRadioButton* b : m_buttons)
        delete b;
    m_buttons.clear();
    for (int i = 0; i < m_items->count(); ++i) {
        auto* b = new QRadioButton(m_items->get(i), m_widget);
        // A child made after its parent is shown stays hidden until told otherwise.
        b->show();
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            // Leaves out the button going off, and the selection rebuild() restores, where
            // m_itemIndex already has this value; so a rebuild runs no click.
            if (!on || m_itemIndex == i)
                return;
            // Set before click(), so that the handler reads the new index.
            m_itemIndex = i;
            if (!loading())
                guarded(this, [this] { click(); });
        });
        m_buttons.push_back(b);
    }
    if (m_itemIndex >= int(m_buttons.size()))
        m_itemIndex = -1;
    if (m_itemIndex >= 0)
        m_buttons[size_t(m_itemIndex)]->setChecked(true);
    arrangeChildren();
}

void RadioGroup::setItemIndex(int i)
{
    // While loading, the items may not be there yet, so the index is stored unchecked; afterwards
    // it is an error.
    if (i < -1 || i >= int(m_buttons.size())) {
        if (loading()) {
            m_itemIndex = i;
            return;
        }
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
    }
    if (i == m_itemIndex)
        return;
    if (i < 0) {
        // An auto-exclusive radio button cannot be unchecked by itself, so the exclusiveness is
        // lifted for the moment. No click follows, as the handler ignores buttons going off.
        for (QRadioButton* b : m_buttons) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
        m_itemIndex = -1;
        return;
    }
    // Only checks the button; its toggled handler then stores the index and, outside loading, runs
    // click().
    m_buttons[size_t(i)]->setChecked(true);
}

void RadioGroup::setColumns(int c)
{
    // At least 1, as arrangeChildren() divides by it.
    m_columns = std::clamp(c, 1, 16);
    arrangeChildren();
}

void RadioGroup::loaded()
{
    GroupBox::loaded();
    const int wanted = m_itemIndex;
    m_itemIndex = -1;
    if (wanted >= 0 && wanted < int(m_buttons.size()))
        m_buttons[size_t(wanted)]->setChecked(true);
}

// Fills the columns from top to bottom. Five items in two columns give (5 + 2 - 1) / 2 = 3 per
// column, so item 4 lands in column 4 / 3 = 1, row 4 % 3 = 1. Rounding up keeps the items within
// m_columns. In tall rows a button gets no more than its own height plus 4.
void RadioGroup::arrangeChildren()
{
    if (m_buttons.empty())
        return;
    const QRect r = alignRect().adjusted(6, 0, -2, 0);
    const int n = int(m_buttons.size());
    const int perColumn = (n + m_columns - 1) / m_columns;
    const int colWidth = r.width() / m_columns;
    const int rowHeight = std::max(1, r.height() / std::max(1, perColumn));
    for (int i = 0; i < n; ++i)
        m_buttons[size_t(i)]->setGeometry(r.left() + (i / perColumn) * colWidth, r.top() + (i % perColumn) * rowHeight, colWidth,
                                           std::min(rowHeight, m_buttons[size_t(i)]->sizeHint().height() + 4));
}

// ---- ComboBox

ComboBox::ComboBox(QObject* owner) : Control(owner, new QComboBox())
{
    m_widget->resize(145, 21);
    m_color = clWindow;
    m_items = new Strings(this);
    m_items->onChanged = [this] { syncItems(); };
    // QComboBox starts as list-only, so this makes the line edit and connects it.
    setStyle(csDropDown);
    // activated comes only when the user picks an item, so setItemIndex() and setText() run
    // neither event.
    connect(combo(), QOverload<int>::of(&QComboBox::activated), this, [this] {
        guarded(this, [this] {
            OnSelect(this);
            OnChange(this);
        });
    });
}

QComboBox* ComboBox::combo() const { return static_cast<QComboBox*>(m_widget.data()); }

// Refilling loses the text, so it is taken before and put back. An editable box gets it as free
// text with no item current; a list-only one selects the item of that text, or none if it is gone.
void ComboBox::syncItems()
{
    m_syncing = true;
    const QString t = text();
    combo()->clear();
    combo()->addItems(m_items->toStringList());
    if (combo()->isEditable()) {
        // Adding items to an empty combo box makes the first one current, which has to be undone.
        combo()->setCurrentIndex(-1);
        combo()->setEditText(t);
    } else {
        combo()->setCurrentIndex(m_items->indexOf(t));
    }
    m_syncing = false;
}

QString ComboBox::text() const { return combo()->isEditable() ? combo()->currentText() : combo()->currentText(); }

void ComboBox::setText(const QString& t)
{
    if (combo()->isEditable()) {
        combo()->setEditText(t);
        const int i = m_items->indexOf(t);
        // Compared once more because making an item current writes its text into the edit; one
        // differing from t, in case say, would replace what was asked for.
        if (i >= 0 && m_items->get(i) == t) {
            m_syncing = true;
            combo()->setCurrentIndex(i);
            m_syncing = false;
        }
    } else {
        // A list-only combo box shows only its items.
        combo()->setCurrentIndex(m_items->indexOf(t));
    }
}

int ComboBox::itemIndex() const
{
    const int i = combo()->currentIndex();
    // Qt keeps the current index while the user types over the item. With "Red" picked and changed
    // to "Redder" it is still that of "Red", but the text is no item, hence -1.
    if (combo()->isEditable() && i >= 0 && combo()->currentText() != combo()->itemText(i))
        return -1;
    return i;
}

void ComboBox::setItemIndex(int i)
{
    if (i < -1 || i >= combo()->count()) {
        // An index out of range is dropped while loading, not kept as RadioGroup does.
        if (loading())
            return;
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
    }
    combo()->setCurrentIndex(i);
    // If no item was current, setCurrentIndex(-1) changes nothing and typed text would stay.
    if (i < 0 && combo()->isEditable())
        combo()->setEditText(QString());
}

void ComboBox::setStyle(int s)
{
    m_style = s;
    const QString t = text();
    const bool editable = s == csDropDown || s == csSimple;
    // Nothing to do between two editable or two list-only styles; going on would connect the same
    // line edit twice.
    if (combo()->isEditable() == editable)
        return;
    combo()->setEditable(editable);
    // Every switch to editable brings a new line edit, so watching, connection, length limit and
    // text have to be given to it again.
    if (editable) {
        watch(combo()->lineEdit());
        connect(combo()->lineEdit(), &QLineEdit::textEdited, this, [this] {
            if (!m_syncing)
                guarded(this, [this] { OnChange(this); });
        });
        setMaxLength(m_maxLength);
        combo()->setEditText(t);
    }
}

int ComboBox::dropDownCount() const { return combo()->maxVisibleItems(); }
void ComboBox::setDropDownCount(int n) { combo()->setMaxVisibleItems(std::max(1, n)); }

void ComboBox::setMaxLength(int n)
{
    // Remembered because a list-only box has no line edit; setStyle() applies it when there is
    // one.
    m_maxLength = n;
    if (combo()->lineEdit())
        combo()->lineEdit()->setMaxLength(n <= 0 ? 32767 : n);
}

void ComboBox::clear()
{
    m_items->clear();
    // syncItems() keeps the text of an editable box when the items go, so it is cleared
    // separately.
    setText(QString());
}

bool ComboBox::droppedDown() const { return combo()->view() && combo()->view()->isVisible(); }

void ComboBox::setDroppedDown(bool on)
{
    if (on) {
        // Runs before the list opens, so a handler can still fill it; OnCloseUp runs after the
        // list has gone.
        OnDropDown(this);
        combo()->showPopup();
    } else {
        combo()->hidePopup();
        OnCloseUp(this);
    }
}

// ---- ListBox

ListBox::ListBox(QObject* owner) : Control(owner, new QListWidget())
{
    m_widget->resize(121, 97);
    m_color = clWindow;
    m_items = new Strings(this);
    m_items->onChanged = [this] { syncItems(); };
    watch(list()->viewport());
    // Changes made under m_syncing, by the setters below or a refill, run no click.
    connect(list(), &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_syncing && !loading())
            guarded(this, [this] { click(); });
    });
}

QListWidget* ListBox::list() const { return static_cast<QListWidget*>(m_widget.data()); }

// Refills the list and returns to the row that was current, if there still is one. NoUpdate moves
// only the current row, so no item is selected afterwards.
void ListBox::syncItems()
{
    m_syncing = true;
    const int i = list()->currentRow();
    list()->clear();
    list()->addItems(m_items->toStringList());
    if (i < list()->count())
        list()->setCurrentRow(i, QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

int ListBox::itemIndex() const { return list()->currentRow(); }

void ListBox::setItemIndex(int i)
{
    if (i < -1 || i >= list()->count()) {
        if (loading())
            return;
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
    }
    m_syncing = true;
    if (i < 0) {
        list()->clearSelection();
        list()->setCurrentRow(-1);
    } else {
        // With multi-select the selected rows stay as they are and only the current one moves;
        // otherwise the selection goes along.
        list()->setCurrentRow(i, m_multiSelect ? QItemSelectionModel::Current : QItemSelectionModel::ClearAndSelect);
    }
    m_syncing = false;
}

void ListBox::setMultiSelect(bool on)
{
    m_multiSelect = on;
    list()->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool ListBox::selected(int index) const
{
    if (index < 0 || index >= list()->count())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return list()->item(index)->isSelected();
}

void ListBox::setSelected(int index, bool on)
{
    if (index < 0 || index >= list()->count())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_syncing = true;
    // With single selection the current row moves too, so that itemIndex() agrees with what is
    // selected.
    if (!m_multiSelect && on)
        list()->setCurrentRow(index);
    list()->item(index)->setSelected(on);
    m_syncing = false;
}

// -1 says that counting does not apply to a single-selection list, even when an item is selected.
int ListBox::selCount() const { return m_multiSelect ? int(list()->selectedItems().size()) : -1; }
// The first visible row is the one at the top left corner of the viewport.
int ListBox::topIndex() const { return list()->count() ? list()->row(list()->itemAt(0, 0)) : -1; }
void ListBox::clear() { m_items->clear(); }

int ListBox::itemAtPos(int x, int y) const
{
    QListWidgetItem* it = list()->itemAt(x, y);
    return it ? list()->row(it) : -1;
}

// ---- Panel

namespace {
// The surface of a Panel: it hands its painting back to the panel, which holds the colours, bevels
// and text. The QPointer lets a paint that comes after the panel has gone do nothing.
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(Panel* panel) : m_panel(panel) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_panel)
            return;
        QPainter p(this);
        m_panel->paintPanel(p, rect());
    }

private:
    QPointer<Panel> m_panel;
};

// Draws one ring per pixel of width and shrinks r with each, so the caller goes on with what is
// left inside. Raised has the light colour at the top and left and the dark one at the bottom and
// right; otherwise they are swapped. bvSpace takes the room without drawing.
void bevel(QPainter& p, QRect& r, int cut, int width, const QPalette& pal)
{
    if (cut == bvNone)
        return;
    for (int i = 0; i < width; ++i) {
        if (cut != bvSpace) {
            const QColor tl = cut == bvRaised ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
            const QColor br = cut == bvRaised ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
            p.setPen(tl);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(br);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        r.adjust(1, 1, -1, -1);
    }
}
} // namespace

// The base starts without a widget, since PanelWidget needs the panel itself; it is set and
// watched here instead.
Panel::Panel(QObject* owner) : Control(owner, nullptr)
{
    m_widget = new PanelWidget(this);
    watch(m_widget);
    m_widget->resize(185, 41);
    m_widget->setFocusPolicy(Qt::NoFocus);
}

// Works from the outside in: background, border line, outer bevel, border width, inner bevel, then
// the text in what remains. alignRect() adds up the same widths, so a change to one needs the
// other.
void Panel::paintPanel(QPainter& p, const QRect& rect) const
{
    const QPalette pal = m_widget->palette();
    if (color() != clBtnFace || m_widget->autoFillBackground())
        p.fillRect(rect, toQColor(color()));
    QRect r = rect.adjusted(0, 0, -1, -1);
    if (m_borderStyle == 1) {
        p.setPen(pal.color(QPalette::Shadow));
        p.drawRect(r);
        r.adjust(1, 1, -1, -1);
    }
    bevel(p, r, m_bevelOuter, m_bevelWidth, pal);
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    bevel(p, r, m_bevelInner, m_bevelWidth, pal);
    if (!m_text.isEmpty()) {
        p.setPen(toQColor(font()->color()));
        p.setFont(font()->qfont());
        p.drawText(r.adjusted(2, 0, -2, 0), int(toQtAlignment(m_alignment)), m_text);
    }
}

void Panel::setText(const QString& t)
{
    m_text = t;
    m_widget->update();
}

void Panel::setAlignment(int a)
{
    m_alignment = a;
    m_widget->update();
}

void Panel::setBevelInner(int b)
{
    m_bevelInner = b;
    // The bevels and borders take room from the children, so they are laid out again before the
    // repaint.
    realign();
    m_widget->update();
}

void Panel::setBevelOuter(int b)
{
    m_bevelOuter = b;
    realign();
    m_widget->update();
}

void Panel::setBevelWidth(int w)
{
    // At least 1; a panel without a bevel has bvNone, not width 0.
    m_bevelWidth = std::max(1, w);
    realign();
    m_widget->update();
}

void Panel::setBorderWidth(int w)
{
    m_borderWidth = std::max(0, w);
    realign();
    m_widget->update();
}

void Panel::setBorderStyle(int b)
{
    m_borderStyle = b;
    realign();
    m_widget->update();
}

// With a border line, border width 3 and two bevels of width 2 the inset is 3 + 1 + 2 + 2 = 8, so
// 185 by 41 leaves 169 by 25. bvSpace counts like a drawn bevel.
QRect Panel::alignRect() const
{
    int inset = m_borderWidth + (m_borderStyle == 1 ? 1 : 0);
    if (m_bevelOuter != bvNone)
        inset += m_bevelWidth;
    if (m_bevelInner != bvNone)
        inset += m_bevelWidth;
    return m_widget->rect().adjusted(inset, inset, -inset, -inset);
}

// ---- ScrollBox

ScrollBox::ScrollBox(QObject* owner) : Control(owner, new QScrollArea())
{
    m_content = new QWidget();
    area()->setWidget(m_content);
    // The content keeps the size arrangeChildren() gives it; resizable, the scroll area would set
    // that size itself.
    area()->setWidgetResizable(false);
    watch(m_content);
    watch(area()->viewport());
    m_widget->resize(185, 41);
    m_widget->setFocusPolicy(Qt::NoFocus);
}

QScrollArea* ScrollBox::area() const { return static_cast<QScrollArea*>(m_widget.data()); }

void ScrollBox::setBorderStyle(int b)
{
    m_borderStyle = b;
    area()->setFrameShape(b ? QFrame::StyledPanel : QFrame::NoFrame);
}

// Sizes the content to the viewport, or further to reach the right and bottom edges of the visible
// unaligned controls. In a viewport of 180 by 40, a control at 100, 10 of 120 by 20 makes it 220
// by 40, and a horizontal bar appears. Aligned controls do not count towards it.
void ScrollBox::arrangeChildren()
{
    QSize need = area()->viewport()->size();
    for (Control* c : controls())
        if (c->isVisible() && c->align() == alNone)
            need = need.expandedTo(QSize(c->left() + c->width(), c->top() + c->height()));
    if (m_content->size() != need)
        m_content->resize(need);
}

void ScrollBox::scrollInView(Control* c)
{
    if (c && c->widget())
        area()->ensureWidgetVisible(c->widget());
}

} // namespace vmo::vcl
