/*
 * Shows the breakpoints of one project item in a list and edits them there or in a dialog. The
 * list keeps only the item; a row's position is the breakpoint's index in the item's BreakPoints,
 * so rows and collection must stay in the same order. Each edit changes the collection first, then
 * changed() informs the editor and the debugger part, then refresh() rebuilds the rows. The dialog
 * works on copies: fill() loads a breakpoint into the fields and read() writes them back after the
 * user accepts. Lines count from 0 in the breakpoints and from 1 on screen.
 */
#include "ide/debugger/windows/debug_windows.h"
#include "ide/debugger/windows/debugger_part.h"

#include "ide/editor/code_memo.h"
#include "ide/editor/script_editor.h"
#include "ide/shell/ide_form.h"

#include "framework/project/debug_info.h"
#include "framework/project/project_item.h"
#include "framework/project/storage_lock.h"

#include "platform/vcl/standard_icons.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vmo::ide {

namespace {

const char* const MorePanelKey = "BPPropFormDCPropStore/AdditionalPanel.Visible";

// Blank text counts as 0 and succeeds, so an empty pass count means no passes; an empty line
// number is still refused by the range check in valid(). Text that is not a number returns false.
bool readInt(const QLineEdit* edit, int& out)
{
    const QString t = edit->text().trimmed();
    if (t.isEmpty()) {
        out = 0;
        return true;
    }
    bool ok = false;
    out = t.toInt(&ok);
    return ok;
}

} // namespace

// ---- the breakpoint dialog ----

TBPPropForm::TBPPropForm(int lineCount, QList<int> takenLines, QWidget* parent)
    : QDialog(parent), m_lineCount(lineCount), m_taken(std::move(takenLines))
{
    setObjectName(QStringLiteral("BPPropForm"));
    setWindowTitle(tr("Контрольная точка"));
    LineEdit = new QLineEdit(this);
    // The enabled state doubles as a mode: while the field is disabled, valid() does not check the
    // line and read() does not change it. AddAtCaret enables it for a new breakpoint.
    LineEdit->setEnabled(false);
    ConditionEdit = new QLineEdit(this);
    ConditionEdit->setMinimumWidth(260);
    PassCountEdit = new QLineEdit(QStringLiteral("0"), this);
    EnabledCheckBox = new QCheckBox(this);
    EnabledCheckBox->setChecked(true);
    MoreBtn = new QPushButton(this);
    AdditionalPanel = new QGroupBox(tr("Дополнительно"), this);
    BreakCheck = new QCheckBox(tr("Пр&ервать"), AdditionalPanel);
    BreakCheck->setChecked(true);
    MsgCheckBox = new QCheckBox(tr("Сообщение:"), AdditionalPanel);
    MessageEdit = new QLineEdit(AdditionalPanel);
    MessageEdit->setEnabled(false);
    ExprCheckBox = new QCheckBox(tr("Выражение:"), AdditionalPanel);
    ExprEdit = new QLineEdit(AdditionalPanel);
    ExprEdit->setEnabled(false);
    auto* more = new QFormLayout(AdditionalPanel);
    more->addRow(BreakCheck);
    more->addRow(MsgCheckBox, MessageEdit);
    more->addRow(ExprCheckBox, ExprEdit);

    auto* form = new QFormLayout();
    form->addRow(tr("&Строка:"), LineEdit);
    form->addRow(tr("&Условие:"), ConditionEdit);
    form->addRow(tr("&Пропусков:"), PassCountEdit);
    form->addRow(tr("&Разрешена:"), EnabledCheckBox);
    auto* buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    okButton->setDefault(true);
    buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(MoreBtn);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(AdditionalPanel);
    layout->addStretch();
    layout->addLayout(bottom);

    // isVisibleTo gives the panel's own state even while the dialog is hidden, when isVisible
    // would be false.
    connect(MoreBtn, &QPushButton::clicked, this, [this] { setAdditionalVisible(!AdditionalPanel->isVisibleTo(this)); });
    connect(MsgCheckBox, &QCheckBox::toggled, this, &TBPPropForm::checksChanged);
    connect(ExprCheckBox, &QCheckBox::toggled, this, &TBPPropForm::checksChanged);
    // Only the numeric fields can block OK; the condition, message and expression are accepted as
    // typed.
    for (QLineEdit* e : { LineEdit, PassCountEdit })
        connect(e, &QLineEdit::textChanged, this, &TBPPropForm::validate);
    setAdditionalVisible(false);
    // The initial texts were set before the signals were connected, so the OK button needs this
    // first check.
    validate();
}

void TBPPropForm::setAdditionalVisible(bool on)
{
    AdditionalPanel->setVisible(on);
    MoreBtn->setText(tr("Дополнительно") + (on ? QStringLiteral(" <<") : QStringLiteral(" >>")));
    // A dialog widened by the user keeps its width: 500 stays 500, while 300 grows to 360. The
    // height is reset on each switch.
    resize(width() > 0 ? std::max(width(), 360) : 360, on ? 385 : 230);
}

// The two check boxes have no field of their own in the breakpoint. Clearing the text of an
// unchecked one makes read() store an empty string, which fill() later shows as unchecked.
void TBPPropForm::checksChanged()
{
    MessageEdit->setEnabled(MsgCheckBox->isChecked());
    ExprEdit->setEnabled(ExprCheckBox->isChecked());
    if (!MessageEdit->isEnabled())
        MessageEdit->clear();
    if (!ExprEdit->isEnabled())
        ExprEdit->clear();
}

bool TBPPropForm::valid() const
{
    int passes = 0;
    if (!readInt(PassCountEdit, passes) || passes < 0)
        return false;
    // The field counts from 1 and m_taken from 0: typing 5 is refused when m_taken contains 4. The
    // highest line accepted is m_lineCount itself.
    if (LineEdit->isEnabled()) {
        int line = 0;
        if (!readInt(LineEdit, line) || line < 1 || line > m_lineCount || m_taken.contains(line - 1))
            return false;
    }
    return true;
}

void TBPPropForm::validate()
{
    okButton->setEnabled(valid());
}

void TBPPropForm::fill(const kx::TBreakPoint& bp)
{
    LineEdit->setText(QString::number(bp.Line + 1));
    ConditionEdit->setText(bp.Condition);
    PassCountEdit->setText(QString::number(bp.PassCount()));
    EnabledCheckBox->setChecked(bp.Enabled);
    BreakCheck->setChecked(bp.Break);
    MsgCheckBox->setChecked(!bp.DebugMessage.isEmpty());
    ExprCheckBox->setChecked(!bp.Expression.isEmpty());
    // toggled fires only when a box changes, so the edits are brought in step explicitly. The
    // texts must follow this call, because it clears the edits whose box is unchecked.
    checksChanged();
    MessageEdit->setText(bp.DebugMessage);
    ExprEdit->setText(bp.Expression);
    validate();
}

void TBPPropForm::read(kx::TBreakPoint& bp) const
{
    int value = 0;
    if (LineEdit->isEnabled() && readInt(LineEdit, value))
        bp.Line = value - 1;
    bp.Condition = ConditionEdit->text().trimmed();
    readInt(PassCountEdit, value);
    bp.SetPassCount(std::max(0, value));
    bp.Enabled = EnabledCheckBox->isChecked();
    bp.Break = BreakCheck->isChecked();
    // The message keeps its outer spaces, unlike the condition and the expression.
    bp.DebugMessage = MessageEdit->text();
    bp.Expression = ExprEdit->text().trimmed();
}

// ---- the breakpoint list ----

TBPListForm::TBPListForm(DebuggerPart& part, QWidget* parent) : QWidget(parent), m_part(part)
{
    // AddAtCaret passes this name to showDockable to bring the list up, so a rename affects that
    // call as well.
    setObjectName(QStringLiteral("BPListForm"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("BreakPointList"));
    m_list->setHeaderLabels({ tr("Строка"), tr("Условие"), tr("Пропусков") });
    m_list->setRootIsDecorated(false);
    m_list->header()->resizeSection(0, 70);
    m_list->header()->resizeSection(1, 160);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    const auto add = [this](const char* name, const char* caption, const char* shortcut,
                         std::function<void()> handler) {
        auto* a = new QAction(tr(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (*shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        // The actions belong to the list widget, so Ctrl+A, Ctrl+V and Del act only while the
        // focus is in the list and do not take these keys from the editor.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The states are recomputed after the handler because one that returns early never reaches
        // refresh(). A click on the checkable ChangeEnabled has also flipped its check mark
        // already, and updateActions sets it from the breakpoint again.
        connect(a, &QAction::triggered, this, [this, handler] {
            m_part.form().guarded(handler);
            updateActions();
        });
        m_list->addAction(a);
        m_actions << a;
        return a;
    };
    // add() calls tr() on a variable, which the translation tools cannot extract, so the captions
    // are marked here.
    add("AddSourceBreakPoint", QT_TR_NOOP("&Добавить"), "Ctrl+A", [this] { AddAtCaret(); });
    add("Delete", QT_TR_NOOP("&Удалить"), "Del", [this] { DeleteFocused(); });
    add("DeleteAll", QT_TR_NOOP("&Удалить все"), "", [this] { DeleteAll(); });
    add("ViewSource", QT_TR_NOOP("&Показать"), "Ctrl+V", [this] { ViewSource(); });
    add("Properties", QT_TR_NOOP("&Свойства"), "Ctrl+E", [this] { Properties(); });
    add("ChangeEnabled", QT_TR_NOOP("Разрешена"), "Ctrl+N", [this] { ChangeEnabled(); })->setCheckable(true);
    add("DisableAll", QT_TR_NOOP("&Запретить все"), "", [this] { EnableAll(false); });
    add("EnableAll", QT_TR_NOOP("&Разрешить все"), "", [this] { EnableAll(true); });
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Going through the action gives a double click the same guarded path, and a disabled action
    // ignores the trigger.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { action(QStringLiteral("ViewSource"))->trigger(); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { updateActions(); });
    updateActions();
}

// Returns null for an unknown name, and callers use the result unchecked, so the names they pass
// must match those given to add() in the constructor.
QAction* TBPListForm::action(const QString& name) const
{
    for (QAction* a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Needs all the actions to exist, so the constructor calls it only after the last add().
void TBPListForm::updateActions()
{
    kx::TBreakPoint* bp = focused();
    const int rows = m_list->topLevelItemCount();
    action(QStringLiteral("AddSourceBreakPoint"))->setEnabled(CanAddAtCaret());
    for (const char* n : { "Delete", "ViewSource", "Properties", "ChangeEnabled" })
        action(QString::fromLatin1(n))->setEnabled(bp != nullptr);
    // setChecked emits toggled but not triggered, so this does not run ChangeEnabled.
    action(QStringLiteral("ChangeEnabled"))->setChecked(bp && bp->Enabled);
    // The "all" commands need more than one row.
    for (const char* n : { "DeleteAll", "DisableAll", "EnableAll" })
        action(QString::fromLatin1(n))->setEnabled(rows >= 2);
}

// Maps the current row to the breakpoint at the same index. The result is only right while the
// rows mirror the collection, so refresh() has to follow every insertion or removal.
kx::TBreakPoint* TBPListForm::focused() const
{
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row || !m_item || !m_item->BreakPoints)
        return nullptr;
    return m_item->BreakPoints->GetItems(m_list->indexOfTopLevelItem(row));
}

void TBPListForm::ShowItem(kx::TProjectItem* item)
{
    m_item = item;
    // Debug info must be loaded before refresh(), or the list would be built without the stored
    // breakpoints. The storage lock covers just the load and is released at the end of the block.
    if (item && !item->Loaded && m_part.form().options().StoreDebugInfo) {
        kx::StorageLock lock(item);
        item->LoadDebugInfo();
    }
    refresh();
}

// Forgets the item but leaves its breakpoints as they are.
void TBPListForm::ClearList()
{
    m_item = nullptr;
    m_list->clear();
    updateActions();
}

void TBPListForm::refresh()
{
    // Clearing destroys the rows, so the selection is remembered as a position, not as a
    // breakpoint. When the list has become shorter than that position, nothing is selected again.
    const int current = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    m_list->clear();
    if (m_item && m_item->BreakPoints) {
        // Rows are added in collection order, which focused() relies on. Each row is owned by the
        // tree it is constructed with.
        for (int i = 0; i < m_item->BreakPoints->count(); ++i) {
            const kx::TBreakPoint* bp = m_item->BreakPoints->GetItems(i);
            auto* row = new QTreeWidgetItem(m_list, { QString::number(bp->Line + 1), bp->Condition, QString::number(bp->PassCount()) });
            row->setIcon(0, vcl::standardIcon(QStyle::SP_DialogNoButton));
            if (!bp->Enabled)
                for (int c = 0; c < 3; ++c)
                    row->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        }
        if (current >= 0 && current < m_list->topLevelItemCount())
            m_list->setCurrentItem(m_list->topLevelItem(current));
    }
    updateActions();
}

// Call it after the collection has been modified. It does not touch the rows, so callers follow it
// with refresh().
void TBPListForm::changed()
{
    if (!m_item)
        return;
    m_part.editor().showBreakpoints(m_item);
    m_part.BreakpointsChanged(m_item);
}

// Needs the item's script to have an editor memo, and a caret line that is neither blank nor
// already holding a breakpoint.
bool TBPListForm::CanAddAtCaret() const
{
    if (!m_item || !m_item->BreakPoints)
        return false;
    CodeMemo* memo = m_part.editor().memoFor(m_item);
    if (!memo)
        return false;
    const int line = memo->caretLine();
    return !memo->lineIsBlank(line) && !m_item->BreakPoints->BreakPointByLine(line);
}

void TBPListForm::AddAtCaret()
{
    // Checked again because the caret may have moved since updateActions last set the action's
    // state.
    if (!CanAddAtCaret())
        return;
    CodeMemo* memo = m_part.editor().memoFor(m_item);
    QList<int> taken;
    for (int i = 0; i < m_item->BreakPoints->count(); ++i)
        taken << m_item->BreakPoints->GetItems(i)->Line;
    TBPPropForm dialog(memo->lines(), taken, this);
    dialog.LineEdit->setEnabled(true);
    dialog.LineEdit->setText(QString::number(memo->caretLine() + 1));
    dialog.setAdditionalVisible(m_part.form().settings().readBool(QString::fromLatin1(MorePanelKey), false));
    // Acceptance alone is not enough: with invalid fields nothing is added or saved.
    if (m_part.ExecDialog(dialog) != QDialog::Accepted || !dialog.valid())
        return;
    // The panel's state is remembered only on acceptance. The dialog is closed by now, so
    // isVisible would report false whatever the panel's state.
    m_part.form().settings().write(QString::fromLatin1(MorePanelKey), dialog.AdditionalPanel->isVisibleTo(&dialog));
    // Add() needs the line before the breakpoint exists, so the fields are read into a probe first
    // and then a second time into the real one.
    kx::TBreakPoint probe;
    dialog.read(probe);
    kx::TBreakPoint* bp = m_item->BreakPoints->Add(probe.Line);
    dialog.read(*bp);
    changed();
    refresh();
    // The collection is asked for the position; the new breakpoint is not assumed to be the last.
    const int index = bp ? bp->index() : -1;
    if (index >= 0 && index < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(index));
    m_part.form().toolWindows().showDockable(objectName());
    m_list->setFocus();
}

void TBPListForm::DeleteFocused()
{
    kx::TBreakPoint* bp = focused();
    if (!bp)
        return;
    // The index is taken before the removal, after which bp must not be used.
    const int index = bp->index();
    m_item->BreakPoints->remove(index);
    changed();
    refresh();
    // The row that moved up gets the selection, or the new last row: removing index 2 of three
    // selects 1. Removing the only row gives -1 and selects nothing.
    const int next = std::min(index, m_list->topLevelItemCount() - 1);
    if (next >= 0)
        m_list->setCurrentItem(m_list->topLevelItem(next));
}

void TBPListForm::DeleteAll()
{
    // The same two-row minimum as in updateActions, so a direct call follows it too. A single
    // breakpoint is removed with DeleteFocused.
    if (!m_item || !m_item->BreakPoints || m_list->topLevelItemCount() < 2)
        return;
    m_item->BreakPoints->clear();
    changed();
    refresh();
}

void TBPListForm::ViewSource()
{
    kx::TBreakPoint* bp = focused();
    if (!bp)
        return;
    // Copied before the item is opened, so the jump does not depend on bp afterwards.
    const int line = bp->Line;
    m_part.form().EditItem(m_item, false);
    if (CodeMemo* memo = m_part.editor().openScript(m_item)) {
        const QString text = memo->lineText(line);
        int column = 0;
        // Puts the caret on the first character that is not a space: column 4 for a line indented
        // by four. On a blank line it stops at the end.
        while (column < text.size() && text[column].isSpace())
            ++column;
        memo->jumpTo(line, column);
        memo->setFocus();
    }
}

void TBPListForm::Properties()
{
    kx::TBreakPoint* bp = focused();
    if (!bp)
        return;
    // The line field stays disabled here, so the line count and the empty list of taken lines are
    // not consulted, and read() keeps the breakpoint on its line.
    TBPPropForm dialog(1, {}, this);
    dialog.fill(*bp);
    // The panel opens regardless of the remembered state when it holds something other than the
    // defaults, so such settings are not hidden from the user.
    dialog.setAdditionalVisible(m_part.form().settings().readBool(QString::fromLatin1(MorePanelKey), false)
        || !bp->DebugMessage.isEmpty() || !bp->Expression.isEmpty() || !bp->Break);
    if (m_part.ExecDialog(dialog) != QDialog::Accepted || !dialog.valid())
        return;
    m_part.form().settings().write(QString::fromLatin1(MorePanelKey), dialog.AdditionalPanel->isVisibleTo(&dialog));
    dialog.read(*bp);
    changed();
    refresh();
}

// `line` counts from 0. Properties() edits the current row, so the item must be shown and the row
// selected first. Without a breakpoint on that line the item is still shown, but no dialog opens.
void TBPListForm::PropertiesOfLine(kx::TProjectItem* item, int line)
{
    ShowItem(item);
    if (!m_item || !m_item->BreakPoints)
        return;
    for (int i = 0; i < m_item->BreakPoints->count() && i < m_list->topLevelItemCount(); ++i) {
        if (m_item->BreakPoints->GetItems(i)->Line == line) {
            m_list->setCurrentItem(m_list->topLevelItem(i));
            Properties();
            return;
        }
    }
}

void TBPListForm::ChangeEnabled()
{
    if (kx::TBreakPoint* bp = focused()) {
        bp->Enabled = !bp->Enabled;
        changed();
        refresh();
    }
}

void TBPListForm::EnableAll(bool enable)
{
    if (!m_item || !m_item->BreakPoints || m_list->topLevelItemCount() < 2)
        return;
    for (int i = 0; i < m_item->BreakPoints->count(); ++i)
        m_item->BreakPoints->GetItems(i)->Enabled = enable;
    // One notification covers the whole batch instead of one for each breakpoint.
    changed();
    refresh();
}

} // namespace vmo::ide
