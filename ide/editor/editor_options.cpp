/*
 * Moves the editor options between the settings store, two dialog pages and the memos. Loading
 * clamps the numbers, and applyTo sets up one memo, while the font goes separately through
 * withFont into a syntax scheme. A page fills its controls once, in its constructor; its apply
 * edits a copy of the shared options, and only a real difference is written back and reported
 * through the callback. The options object is held by reference and must outlive the pages.
 */
#include "ide/editor/editor_options.h"

#include "ide/core/settings_store.h"
#include "ide/editor/code_memo.h"
#include "ide/editor/syntax_scheme.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::ide {

namespace {

// key("TabWidth") gives "Editor/TabWidth". Loading and saving both build their keys here, so the
// names must agree between them.
QString key(const char* name)
{
    return QStringLiteral("Editor/") + QLatin1String(name);
}

QCheckBox* check(const QString& text, bool on, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setChecked(on);
    return box;
}

} // namespace

void EditorOptions::load(const SettingsStore& store)
{
    // The fallbacks come from a fresh object, not from this one, so values set earlier don't leak
    // in when a key is absent.
    const EditorOptions d;
    // The store may hold anything: 0 becomes 1 and 40 becomes 16, the same limits as the page's
    // spin box.
    TabWidth = std::clamp(store.readInt(key("TabWidth"), d.TabWidth), 1, 16);
    UseTabs = store.readBool(key("UseTabs"), d.UseTabs);
    AutoIndent = store.readBool(key("AutoIndent"), d.AutoIndent);
    BackspaceUnindents = store.readBool(key("BackspaceUnindents"), d.BackspaceUnindents);
    WrapLines = store.readBool(key("WrapLines"), d.WrapLines);
    ShowWhitespace = store.readBool(key("ShowWhitespace"), d.ShowWhitespace);
    HighlightCaretLine = store.readBool(key("HighlightCaretLine"), d.HighlightCaretLine);
    BraceMatching = store.readBool(key("BraceMatching"), d.BraceMatching);
    FontFamily = store.readString(key("FontFamily"));
    // Zero has to stay within the range because it selects the scheme's size; 100 becomes 72.
    FontSize = std::clamp(store.readInt(key("FontSize"), 0), 0, 72);
    LineNumbers = store.readBool(key("LineNumbers"), d.LineNumbers);
    RightEdge = std::clamp(store.readInt(key("RightEdge"), 0), 0, 500);
}

void EditorOptions::save(SettingsStore& store) const
{
    store.write(key("TabWidth"), TabWidth);
    store.write(key("UseTabs"), UseTabs);
    store.write(key("AutoIndent"), AutoIndent);
    store.write(key("BackspaceUnindents"), BackspaceUnindents);
    store.write(key("WrapLines"), WrapLines);
    store.write(key("ShowWhitespace"), ShowWhitespace);
    store.write(key("HighlightCaretLine"), HighlightCaretLine);
    store.write(key("BraceMatching"), BraceMatching);
    store.write(key("FontFamily"), FontFamily);
    store.write(key("FontSize"), FontSize);
    store.write(key("LineNumbers"), LineNumbers);
    store.write(key("RightEdge"), RightEdge);
    // Flushed once, after the whole set has been written.
    store.flush();
}

// Works on its own copy of the scheme, so the caller's stays unchanged. Family and size are
// overridden independently: an empty family with size 12 changes only the size.
SyntaxScheme EditorOptions::withFont(SyntaxScheme scheme) const
{
    if (!FontFamily.isEmpty())
        scheme.fontFamily = FontFamily;
    if (FontSize > 0)
        scheme.fontSize = FontSize;
    return scheme;
}

// Sets the off state as well as the on state, so it can be run again on an open memo and undo an
// option that was switched off. The font isn't handled here.
void EditorOptions::applyTo(CodeMemo& memo) const
{
    memo.setEditing(TabWidth, UseTabs, AutoIndent);
    memo.setBackspaceUnindents(BackspaceUnindents);
    memo.setWrapMode(WrapLines ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    memo.setWhitespaceVisibility(ShowWhitespace ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    memo.setCaretLineVisible(HighlightCaretLine);
    // Set even when the highlight is off; the colour shows only while the caret line is visible.
    memo.setCaretLineBackgroundColor(QColor(0xe8, 0xf0, 0xff));
    // The sloppy mode also matches a brace just after the caret, not only one just before it.
    memo.setBraceMatching(BraceMatching ? QsciScintilla::SloppyBraceMatch : QsciScintilla::NoBraceMatch);
    memo.setLineNumbersVisible(LineNumbers);
    // Zero must switch the line off explicitly, otherwise a guide from an earlier call would
    // remain.
    if (RightEdge > 0) {
        memo.setEdgeMode(QsciScintilla::EdgeLine);
        memo.setEdgeColumn(RightEdge);
        memo.setEdgeColor(QColor(0xc0, 0xc0, 0xc0));
    } else {
        memo.setEdgeMode(QsciScintilla::EdgeNone);
    }
}

// ---- pages ----

EditorOptionsPage::EditorOptionsPage(EditorOptions& options, std::function<void()> applied, QWidget* parent)
    : OptionsPage(parent)
    , m_options(options)
    , m_applied(std::move(applied))
{
    setObjectName(QStringLiteral("EditorOptionsPage"));
    TabWidthEdit = new QSpinBox(this);
    TabWidthEdit->setObjectName(QStringLiteral("TabWidthEdit"));
    TabWidthEdit->setRange(1, 16);
    TabWidthEdit->setValue(options.TabWidth);
    UseTabsCheck = check(tr("Отступы символами табуляции"), options.UseTabs, this);
    AutoIndentCheck = check(tr("Автоотступ"), options.AutoIndent, this);
    BackspaceUnindentsCheck = check(tr("Backspace убирает отступ"), options.BackspaceUnindents, this);
    WrapLinesCheck = check(tr("Переносить длинные строки"), options.WrapLines, this);
    ShowWhitespaceCheck = check(tr("Показывать пробелы и табуляции"), options.ShowWhitespace, this);
    HighlightCaretLineCheck = check(tr("Выделять строку курсора"), options.HighlightCaretLine, this);
    BraceMatchingCheck = check(tr("Подсвечивать парные скобки"), options.BraceMatching, this);
    auto* form = new QFormLayout;
    form->addRow(tr("Ширина табуляции:"), TabWidthEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QCheckBox* box : { UseTabsCheck, AutoIndentCheck, BackspaceUnindentsCheck, WrapLinesCheck,
             ShowWhitespaceCheck, HighlightCaretLineCheck, BraceMatchingCheck })
        layout->addWidget(box);
    // Takes up the spare height, keeping the controls together at the top.
    layout->addStretch(1);
}

void EditorOptionsPage::apply()
{
    // Starting from the current options, not from defaults, preserves the fields that belong to
    // the display page. Both pages can thus be applied in turn without undoing each other.
    EditorOptions next = m_options;
    next.TabWidth = TabWidthEdit->value();
    next.UseTabs = UseTabsCheck->isChecked();
    next.AutoIndent = AutoIndentCheck->isChecked();
    next.BackspaceUnindents = BackspaceUnindentsCheck->isChecked();
    next.WrapLines = WrapLinesCheck->isChecked();
    next.ShowWhitespace = ShowWhitespaceCheck->isChecked();
    next.HighlightCaretLine = HighlightCaretLineCheck->isChecked();
    next.BraceMatching = BraceMatchingCheck->isChecked();
    // Nothing changed, so the callback isn't run.
    if (next == m_options)
        return;
    // Stored before the callback, which can then read the new values from the shared object.
    m_options = next;
    // An empty std::function would throw when called.
    if (m_applied)
        m_applied();
}

EditorDisplayPage::EditorDisplayPage(EditorOptions& options, std::function<void()> applied, QWidget* parent)
    : OptionsPage(parent)
    , m_options(options)
    , m_applied(std::move(applied))
{
    setObjectName(QStringLiteral("EditorDisplayPage"));
    // Either setting alone ticks the box: an empty family with size 12 still counts as an own
    // font.
    OwnFontCheck = check(tr("Свой шрифт (иначе шрифт схемы синтаксиса)"),
        !options.FontFamily.isEmpty() || options.FontSize > 0, this);
    FontCombo = new QFontComboBox(this);
    FontCombo->setObjectName(QStringLiteral("FontCombo"));
    FontCombo->setFontFilters(QFontComboBox::MonospacedFonts);
    // With no family set, "Monospace" only gives the combo box something to show. The style hint
    // steers Qt to a typewriter-like font if the family isn't installed.
    QFont current(options.FontFamily.isEmpty() ? QStringLiteral("Monospace") : options.FontFamily);
    current.setStyleHint(QFont::TypeWriter);
    FontCombo->setCurrentFont(current);
    FontSizeEdit = new QSpinBox(this);
    FontSizeEdit->setObjectName(QStringLiteral("FontSizeEdit"));
    FontSizeEdit->setRange(6, 72);
    // A size of 0 can't be shown in a range from 6, so 10 stands in. It isn't stored while the own
    // font box is off.
    FontSizeEdit->setValue(options.FontSize > 0 ? options.FontSize : 10);
    LineNumbersCheck = check(tr("Номера строк"), options.LineNumbers, this);
    RightEdgeEdit = new QSpinBox(this);
    RightEdgeEdit->setObjectName(QStringLiteral("RightEdgeEdit"));
    RightEdgeEdit->setRange(0, 500);
    // Qt shows this text in place of the minimum, so an edge of 0 reads as none.
    RightEdgeEdit->setSpecialValueText(tr("нет"));
    RightEdgeEdit->setValue(options.RightEdge);
    auto* form = new QFormLayout;
    form->addRow(OwnFontCheck);
    form->addRow(tr("Шрифт:"), FontCombo);
    form->addRow(tr("Размер:"), FontSizeEdit);
    form->addRow(LineNumbersCheck);
    form->addRow(tr("Правая граница (столбец):"), RightEdgeEdit);
    const auto follow = [this] {
        FontCombo->setEnabled(OwnFontCheck->isChecked());
        FontSizeEdit->setEnabled(OwnFontCheck->isChecked());
    };
    connect(OwnFontCheck, &QCheckBox::toggled, this, follow);
    // toggled fires only on a change, and the box was set before the connection, so the initial
    // state needs this direct call.
    follow();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
}

void EditorDisplayPage::apply()
{
    EditorOptions next = m_options;
    // Unticking the box stores an empty family and size 0, which hands both back to the scheme;
    // the disabled controls keep their values.
    next.FontFamily = OwnFontCheck->isChecked() ? FontCombo->currentFont().family() : QString();
    next.FontSize = OwnFontCheck->isChecked() ? FontSizeEdit->value() : 0;
    next.LineNumbers = LineNumbersCheck->isChecked();
    next.RightEdge = RightEdgeEdit->value();
    if (next == m_options)
        return;
    // As on the other page, the shared options must be updated before the callback runs.
    m_options = next;
    if (m_applied)
        m_applied();
}

} // namespace vmo::ide
