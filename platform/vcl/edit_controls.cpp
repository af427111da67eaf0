/*
 * Implements a text edit, a button edit and a combo box on Qt widgets, each configured by a
 * properties object it owns. A change to the properties runs their changed hook, and the control
 * then applies them again as a whole in applyProperties(). Input goes the other way: a Qt signal
 * leads through guarded() to OnChange on the properties object. Changes made while a form is
 * loading stay silent, and the combo box also mutes its signals while it rebuilds itself.
 */
#include "platform/vcl/edit_controls.h"

#include "platform/rtti/dispatch.h"
#include "platform/vcl/standard_icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace vmo::vcl {

namespace {

// The style draws its standard icons anew at every call, milliseconds each; the icon is kept
// with the style that drew it.
QIcon cachedGlyphIcon(QStyle* style)
{
    static const char* const key = "_velmora_glyph_icon";
    // An unset property yields an invalid variant, which cannot convert, so the icon is drawn once
    // per style object and goes away with that style.
    const QVariant kept = style->property(key);
    if (kept.canConvert<QIcon>())
        return kept.value<QIcon>();
    const QIcon icon = standardIcon(QStyle::SP_FileDialogContentsView);
    style->setProperty(key, QVariant::fromValue(icon));
    return icon;
}

} // namespace

// ---- buttons and properties

void EditButton::setCaption(const QString& c)
{
    m_caption = c;
    changed();
}

void EditButton::setKind(int k)
{
    m_kind = k;
    changed();
}

void EditButton::setDefault(bool on)
{
    m_default = on;
    changed();
}

void EditButton::setVisible(bool on)
{
    m_visible = on;
    changed();
}

void EditButton::setHint(const QString& h)
{
    m_hint = h;
    changed();
}

void TextEditProperties::setReadOnly(bool on)
{
    m_readOnly = on;
    notify();
}

void TextEditProperties::setMaxLength(int n)
{
    // Negative lengths become 0, which the controls take as no limit of their own.
    m_maxLength = std::max(0, n);
    notify();
}

ButtonEditProperties::ButtonEditProperties(QObject* parent)
    : TextEditProperties(parent), m_buttons(new Collection(this, QStringLiteral("TcxEditButton")))
{
    // One button unless the form says otherwise, as the grid suite's editor has.
    m_buttons->beginUpdate();
    // The cast relies on the collection making EditButton items for the class name given above.
    qobject_cast<EditButton*>(m_buttons->add())->setDefault(true);
    m_buttons->endUpdate();
    // Connected only after the first button exists, so building it does not call notify(). From
    // here on a change in the collection counts as a change of the properties.
    m_buttons->onChanged = [this](CollectionItem*) { notify(); };
}

ComboBoxProperties::ComboBoxProperties(QObject* parent) : TextEditProperties(parent), m_items(new Strings(this))
{
    m_items->onChanged = [this] { notify(); };
}

void ComboBoxProperties::setDropDownListStyle(int s)
{
    // Out-of-range styles are pulled to the nearest end, so 5 becomes 2 and -1 becomes 0.
    m_style = std::clamp(s, 0, 2);
    notify();
}

void ComboBoxProperties::setDropDownRows(int n)
{
    m_rows = std::max(1, n);
    notify();
}

// ---- text edit

CxTextEdit::CxTextEdit(QObject* owner) : CxTextEdit(owner, new TextEditProperties()) { }

CxTextEdit::CxTextEdit(QObject* owner, TextEditProperties* properties)
    : Control(owner, new QWidget()), m_edit(new QLineEdit(m_widget)), m_row(new QHBoxLayout(m_widget)), m_properties(properties)
{
    // The properties are created before this control exists, as a constructor argument, so they
    // can only be given their owner here.
    m_properties->setParent(this);
    init();
}

void CxTextEdit::init()
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_row->addWidget(m_edit, 1);
    // Focus given to the outer widget lands in the line edit, where the typing happens. That is
    // also why the line edit has to be watched for input events.
    m_widget->setFocusProxy(m_edit);
    m_widget->setFocusPolicy(Qt::StrongFocus);
    m_widget->resize(121, 21);
    watch(m_edit);
    // textEdited fires for typing but not for QLineEdit::setText(), so setText() below can fire
    // OnChange itself without a second event.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { guarded(this, [this] { m_properties->OnChange(m_properties); }); });
    m_properties->changed = [this] { applyProperties(); };
    // During construction this virtual call reaches only the version of this class, so a derived
    // class must apply its own part again in its constructor.
    applyProperties();
}

QString CxTextEdit::text() const { return m_edit->text(); }

void CxTextEdit::setText(const QString& t)
{
    // Setting the text already shown fires no OnChange.
    if (m_edit->text() == t)
        return;
    m_edit->setText(t);
    if (!loading())
        m_properties->OnChange(m_properties);
}

void CxTextEdit::selectAll() { m_edit->selectAll(); }

void CxTextEdit::applyProperties()
{
    m_edit->setReadOnly(m_properties->readOnly());
    // 32767 is QLineEdit's own default limit, restored when the property is 0.
    m_edit->setMaxLength(m_properties->maxLength() > 0 ? m_properties->maxLength() : 32767);
}

// ---- button edit

ButtonEdit::ButtonEdit(QObject* owner) : CxTextEdit(owner, new ButtonEditProperties())
{
    // Qt keeps a filter object once per watched object, so a key press does not reach
    // eventFilter() twice even if watch() has installed it already.
    m_edit->installEventFilter(this);
    applyProperties();
}

void ButtonEdit::applyProperties()
{
    CxTextEdit::applyProperties();
    // All buttons are rebuilt on each change. Hidden entries get a hidden button too, so the
    // position in m_buttons stays equal to the collection index that the click handler captures.
    for (QToolButton* b : m_buttons)
        delete b;
    m_buttons.clear();
    Collection* buttons = buttonProperties()->buttons();
    for (int i = 0; i < buttons->count(); ++i) {
        auto* spec = qobject_cast<EditButton*>(buttons->item(i));
        auto* b = new QToolButton(m_widget);
        b->setFocusPolicy(Qt::NoFocus);
        // An item that is not an EditButton, or has an unknown kind, is shown as an ellipsis
        // button.
        switch (spec ? spec->kind() : bkEllipsis) {
        case bkDown: b->setArrowType(Qt::DownArrow); break;
        case bkText: b->setText(spec->caption()); break;
        case bkGlyph: b->setIcon(cachedGlyphIcon(b->style())); break;
        default: b->setText(QStringLiteral("…")); break;
        }
        b->setToolTip(spec ? spec->hint() : QString());
        b->setVisible(!spec || spec->visible());
        connect(b, &QToolButton::clicked, this, [this, i] { guarded(this, [this, i] { clickButton(i); }); });
        m_row->addWidget(b);
        m_buttons.push_back(b);
    }
}

// Returns the first visible button marked default, else the first visible one, else -1. With a
// hidden default at 0, a plain button at 1 and a visible default at 2 the result is 2; without the
// mark on the last one it is 1.
int ButtonEdit::defaultButton() const
{
    Collection* buttons = buttonProperties()->buttons();
    int first = -1;
    for (int i = 0; i < buttons->count(); ++i) {
        auto* b = qobject_cast<EditButton*>(buttons->item(i));
        if (!b || !b->visible())
            continue;
        if (b->isDefault())
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

QToolButton* ButtonEdit::buttonWidget(int index) const
{
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)] : nullptr;
}

void ButtonEdit::clickButton(int index)
{
    // Tests the control's own enabled flag as well, because the Enter key and callers in code
    // arrive here without a click on the tool button.
    if (index < 0 || index >= buttonProperties()->buttons()->count() || !isEnabled())
        return;
    buttonProperties()->OnButtonClick(this, index);
}

bool ButtonEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress && !designing()) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && buttonProperties()->clickKey() && defaultButton() >= 0) {
            // The form's key preview and OnKeyPress come first, as for any key.
            const bool eaten = Control::eventFilter(watched, event);
            // The default button is looked up again because the key handlers may have changed the
            // buttons; -1 is ignored by clickButton().
            if (!eaten)
                guarded(this, [this] { clickButton(defaultButton()); });
            // Enter is consumed whether or not a handler ate it, so the line edit does not process
            // it as well.
            return true;
        }
    }
    return Control::eventFilter(watched, event);
}

// ---- combo box

CxComboBox::CxComboBox(QObject* owner) : Control(owner, new QComboBox()), m_properties(new ComboBoxProperties(this))
{
    m_widget->resize(145, 21);
    // Otherwise Qt would add typed text to its list on Enter, and the list would no longer match
    // the items of the properties.
    combo()->setInsertPolicy(QComboBox::NoInsert);
    m_properties->changed = [this] { applyProperties(); };
    applyProperties();
    connect(combo(), &QComboBox::currentIndexChanged, this, [this] {
        if (!m_syncing && !loading())
            guarded(this, [this] { m_properties->OnChange(m_properties); });
    });
    // Choosing an item changes the edit text as well; the index test keeps that change from being
    // reported a second time here.
    connect(combo(), &QComboBox::editTextChanged, this, [this] {
        if (!m_syncing && !loading() && combo()->isEditable() && combo()->currentIndex() < 0)
            guarded(this, [this] { m_properties->OnChange(m_properties); });
    });
}

QComboBox* CxComboBox::combo() const { return static_cast<QComboBox*>(m_widget.data()); }

void CxComboBox::applyProperties()
{
    const bool editable = m_properties->dropDownListStyle() == lsEditList;
    if (combo()->isEditable() != editable) {
        // Switching the mode can change index and text, which must not look like a user's change.
        m_syncing = true;
        combo()->setEditable(editable);
        if (editable) {
            combo()->lineEdit()->setMaxLength(m_properties->maxLength() > 0 ? m_properties->maxLength() : 32767);
            // Qt gets a new line edit each time the box becomes editable, so it is watched at each
            // switch.
            watch(combo()->lineEdit());
        }
        m_syncing = false;
    }
    combo()->setMaxVisibleItems(m_properties->dropDownRows());
    // QComboBox has no read-only mode, so read-only disables it. Including isEnabled() keeps a
    // property change from enabling a disabled control.
    combo()->setEnabled(!m_properties->readOnly() && isEnabled());
    syncItems();
}

void CxComboBox::syncItems()
{
    QStringList shown;
    for (int i = 0; i < combo()->count(); ++i)
        shown << combo()->itemText(i);
    const QStringList items = m_properties->items()->toStringList();
    // Leaving early when the entries match keeps the choice and typed text untouched by unrelated
    // property changes.
    if (shown == items)
        return;
    m_syncing = true;
    // Text and index are saved first because clear() loses both. In a plain list, index 2 survives
    // a change to three or more entries but becomes -1 when only two remain.
    const QString t = text();
    const int i = combo()->currentIndex();
    combo()->clear();
    combo()->addItems(items);
    if (combo()->isEditable()) {
        combo()->setCurrentIndex(items.indexOf(t));
        // Must follow setCurrentIndex(), which overwrites the edit text; this brings back typed
        // text that matches no entry.
        combo()->setEditText(t);
    } else {
        // The same position stays chosen while it exists (entries renamed by a language switch).
        combo()->setCurrentIndex(i < combo()->count() ? i : -1);
    }
    m_syncing = false;
}

QString CxComboBox::text() const { return combo()->currentText(); }

void CxComboBox::setText(const QString& t)
{
    // The index found in the properties is valid for the widget because syncItems() keeps both
    // lists equal. Text that is not in the list stays visible in an editable box but clears the
    // choice in a plain one.
    const int i = m_properties->items()->indexOf(t);
    if (combo()->isEditable()) {
        combo()->setCurrentIndex(i);
        combo()->setEditText(t);
    } else {
        combo()->setCurrentIndex(i);
    }
}

int CxComboBox::itemIndex() const { return combo()->currentIndex(); }

void CxComboBox::setItemIndex(int i)
{
    // -1 means no choice and is allowed; with three entries the range is -1 to 2. A bad index is
    // ignored while loading and raises otherwise.
    if (i < -1 || i >= combo()->count()) {
        if (loading())
            return;
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
    }
    combo()->setCurrentIndex(i);
}

} // namespace vmo::vcl
