/*
 * Shows the watches of one project item as a two-column list and lets the user add, insert, edit,
 * delete and toggle them, with a small dialog for the properties of a single watch. Row i of the
 * tree stands for entry i of the item's DebugExpressions, so every change has to reach both at the
 * same index. A handler changes the expression, calls evaluate to renew its value, redraws the row
 * and ends with store. ShowItem chooses the item and decides whether values may be computed at
 * all; updateActions then derives the state of the menu from the item and the current row.
 */
#include "ide/debugger/windows/debug_windows.h"
#include "ide/debugger/windows/debugger_part.h"

#include "ide/shell/ide_form.h"

#include "framework/project/debug_info.h"
#include "framework/project/project_item.h"
#include "framework/project/storage_lock.h"

#include "platform/vcl/standard_icons.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vmo::ide {

// ---- the watch dialog ----

TWatchPropForm::TWatchPropForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WatchPropForm"));
    setWindowTitle(tr("Выражение"));
    Expr = new QComboBox(this);
    Expr->setEditable(true);
    Expr->setObjectName(QStringLiteral("Expr"));
    Expr->setMinimumWidth(280);
    Digits = new QLineEdit(QStringLiteral("0"), this);
    Digits->setObjectName(QStringLiteral("Digits"));
    chkEnabled = new QCheckBox(tr("Разрешено"), this);
    chkEnabled->setChecked(true);
    auto* group = new QGroupBox(tr("Формат"), this);
    auto* gl = new QVBoxLayout(group);
    // The position of a caption is the number that format() returns and a watch keeps in Format,
    // so reordering these would change the meaning of existing watches.
    const char* const names[]
        = { QT_TR_NOOP("По умолчанию"), QT_TR_NOOP("&Шестнадцатиричный"), QT_TR_NOOP("&С плавающей точкой") };
    for (int i = 0; i < 3; ++i) {
        rgFormat[i] = new QRadioButton(tr(names[i]), group);
        gl->addWidget(rgFormat[i]);
    }
    rgFormat[0]->setChecked(true);
    auto* buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    okButton->setDefault(true);
    buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout();
    form->addRow(tr("Выражение:"), Expr);
    form->addRow(tr("&Разрядность:"), Digits);
    form->addRow(QString(), chkEnabled);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(group);
    layout->addWidget(buttons);
    connect(Digits, &QLineEdit::textChanged, this, &TWatchPropForm::validate);
    connect(Expr, &QComboBox::editTextChanged, this, &TWatchPropForm::validate);
    // The expression starts out empty, so this first call leaves OK disabled until something is
    // typed.
    validate();
}

int TWatchPropForm::format() const
{
    for (int i = 0; i < 3; ++i)
        if (rgFormat[i]->isChecked())
            return i;
    return 0;
}

void TWatchPropForm::validate()
{
    bool ok = false;
    // An empty field counts as 0 digits. toInt sets ok to false for text that is not a number, and
    // an empty field never reaches toInt, which is why ok is set separately below.
    const int digits = Digits->text().trimmed().isEmpty() ? 0 : Digits->text().trimmed().toInt(&ok);
    if (Digits->text().trimmed().isEmpty())
        ok = true;
    // Digits of 0 to 32 pass, so "32" enables OK and "33" disables it. An expression of blanks
    // alone is refused, because read() would trim it to nothing.
    okButton->setEnabled(ok && digits >= 0 && digits <= 32 && !Expr->currentText().trimmed().isEmpty());
}

void TWatchPropForm::fill(const kx::TDebugExpression& w)
{
    Expr->setEditText(w.Expression);
    Digits->setText(QString::number(w.NumDigits));
    chkEnabled->setChecked(w.Enabled);
    // The clamp keeps the index inside the three buttons whatever the watch holds: a Format of 7
    // checks the last button, -1 the first.
    rgFormat[std::clamp(w.Format, 0, 2)]->setChecked(true);
}

void TWatchPropForm::read(kx::TDebugExpression& w) const
{
    w.Expression = Expr->currentText().trimmed();
    w.Enabled = chkEnabled->isChecked();
    // An empty field is stored as 0, the same reading validate() gives it, and other text has
    // already passed validate() by the time OK can be pressed.
    w.NumDigits = Digits->text().trimmed().isEmpty() ? 0 : Digits->text().trimmed().toInt();
    w.Format = format();
}

// ---- the watch list ----

TWatchListForm::TWatchListForm(DebuggerPart& part, QWidget* parent) : QWidget(parent), m_part(part)
{
    setObjectName(QStringLiteral("WatchListForm"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("WatchList"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({ tr("Выражение"), tr("Значение") });
    m_list->setRootIsDecorated(false);
    m_list->header()->resizeSection(0, 160);
    // Key presses meant for the tree pass through eventFilter first, which lets Enter and Down
    // open the dialog.
    m_list->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    // Creates an action whose handler runs inside the form's guarded(), followed by updateActions,
    // so the handlers themselves need not refresh the menu. The object name is the key that
    // action() searches for.
    const auto add = [this](const char* name, const char* caption, const char* shortcut, auto handler) {
        auto* a = new QAction(tr(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (*shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        // Limits the keys to the widget the action is added to, here the tree. Without it Ins, Del
        // or Ctrl+A would act on the watches while the focus is elsewhere in the window.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, [this, handler] {
            m_part.form().guarded([this, handler] { (this->*handler)(); });
            updateActions();
        });
        m_list->addAction(a);
        m_actions << a;
        return a;
    };
    add("AddSourceWatch", QT_TR_NOOP("&Добавить"), "Ctrl+A", &TWatchListForm::AddWatch);
    add("InsWatch", QT_TR_NOOP("Вставить"), "Ins", &TWatchListForm::InsertWatch);
    add("Delete", QT_TR_NOOP("&Удалить"), "Del", &TWatchListForm::DeleteWatch);
    add("DeleteAll", QT_TR_NOOP("Удалить все"), "", &TWatchListForm::DeleteAll);
    add("Properties", QT_TR_NOOP("&Свойства"), "Ctrl+E", &TWatchListForm::EditWatch);
    add("ChangeEnabled", QT_TR_NOOP("Разрешено"), "Ctrl+N", &TWatchListForm::ChangeEnabled)
        ->setCheckable(true);
    // EnableAll takes an argument, which the handler call in add cannot pass, so these two actions
    // are built by hand.
    auto* disable = new QAction(tr("Запретить все"), this);
    disable->setObjectName(QStringLiteral("DisableAll"));
    connect(disable, &QAction::triggered, this, [this] { EnableAll(false); updateActions(); });
    auto* enable = new QAction(tr("Разрешить все"), this);
    enable->setObjectName(QStringLiteral("EnableAll"));
    connect(enable, &QAction::triggered, this, [this] { EnableAll(true); updateActions(); });
    m_list->addAction(disable);
    m_list->addAction(enable);
    m_actions << disable << enable;
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Going through the action rather than calling EditWatch keeps the guarded call and the
    // refresh, and does nothing while Properties is disabled.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { action(QStringLiteral("Properties"))->trigger(); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { updateActions(); });
    updateActions();
}

// Finds an action by object name, or returns null. updateActions uses the result unchecked, so the
// names there must match those given in the constructor, and it may run only once all the actions
// exist.
QAction* TWatchListForm::action(const QString& name) const
{
    for (QAction* a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TWatchListForm::updateActions()
{
    const bool loaded = m_item && m_item->Loaded && m_item->DebugExpressions;
    kx::TDebugExpression* w = focused();
    const bool any = loaded && m_item->DebugExpressions->count() > 0;
    action(QStringLiteral("AddSourceWatch"))->setEnabled(loaded);
    action(QStringLiteral("InsWatch"))->setEnabled(loaded);
    action(QStringLiteral("Delete"))->setEnabled(loaded && w);
    action(QStringLiteral("DeleteAll"))->setEnabled(any);
    action(QStringLiteral("Properties"))->setEnabled(loaded && w);
    action(QStringLiteral("ChangeEnabled"))->setEnabled(loaded && w);
    // The check mark follows the watch, not the click: triggering a checkable action flips the
    // mark by itself, and this sets it to the real state. setChecked does not emit triggered, so
    // ChangeEnabled is not called again.
    action(QStringLiteral("ChangeEnabled"))->setChecked(w && w->Enabled);
    action(QStringLiteral("DisableAll"))->setEnabled(any);
    action(QStringLiteral("EnableAll"))->setEnabled(any);
}

// Translates the current row into its watch by index, which holds only while rows and expressions
// are in the same order. Null means there is no item, no expression list or no current row.
kx::TDebugExpression* TWatchListForm::focused() const
{
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row || !m_item || !m_item->DebugExpressions)
        return nullptr;
    const int index = m_list->indexOfTopLevelItem(row);
    return m_item->DebugExpressions->GetItems(index);
}

void TWatchListForm::ShowItem(kx::TProjectItem* item)
{
    TDebugAppNode* node = m_part.BreakNode();
    // Values can be computed only while the program is stopped and the break lies in this very
    // item. The flag is fixed here, so ShowItem has to be called again when the stop state
    // changes.
    m_canEvaluate = item && m_part.Stopped() && node && node->Item == item;
    m_item = item;
    // Debug information is read on first display, under the storage lock, and only if the option
    // to store it is on. An item that stays unloaded leaves the add and insert actions disabled.
    if (item && !item->Loaded && m_part.form().options().StoreDebugInfo) {
        kx::StorageLock lock(item);
        item->LoadDebugInfo();
    }
    rebuild();
}

void TWatchListForm::ClearList()
{
    // The item is dropped before the rows, so an updateActions triggered by the clearing finds no
    // watch to look up.
    m_item = nullptr;
    m_canEvaluate = false;
    m_list->clear();
    updateActions();
}

void TWatchListForm::fillRow(QTreeWidgetItem* row, kx::TDebugExpression* w)
{
    row->setText(0, w->Expression);
    // The value column stays blank for a disabled watch or outside the break's item, so a result
    // left from an earlier stop is not shown as a current one.
    row->setText(1, m_canEvaluate && w->Enabled ? w->Value : QString());
    row->setIcon(0, vcl::standardIcon(QStyle::SP_FileDialogInfoView));
    const QBrush brush = w->Enabled ? palette().text() : palette().brush(QPalette::Disabled, QPalette::Text);
    row->setForeground(0, brush);
    row->setForeground(1, brush);
}

void TWatchListForm::rebuild()
{
    // Taken before clear(), which deletes the row items. The position is restored only if it still
    // exists: with row 4 current and three watches left, no row is made current.
    const int current = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    if (m_item && m_item->DebugExpressions) {
        for (int i = 0; i < m_item->DebugExpressions->count(); ++i) {
            auto* row = new QTreeWidgetItem(m_list);
            fillRow(row, m_item->DebugExpressions->GetItems(i));
        }
        if (current >= 0 && current < m_list->topLevelItemCount())
            m_list->setCurrentItem(m_list->topLevelItem(current));
    }
    m_list->setUpdatesEnabled(true);
    updateActions();
}

// A watch's value: only for the break's item (another script's names would mean something
// else there).
void TWatchListForm::evaluate(kx::TDebugExpression* w)
{
    // Reads Enabled and writes Value, so callers set the flag first and redraw the row afterwards.
    // The other branch empties Value so that no old result remains in the watch.
    if (m_canEvaluate && w->Enabled)
        w->Value = m_part.EvaluateWatch(w->Expression, w->Format, w->NumDigits);
    else
        w->Value.clear();
}

// Writes into the watch only after OK, so Cancel leaves it untouched and returns false. Without
// fillFrom the dialog keeps its own defaults: enabled, 0 digits, first format.
bool TWatchListForm::runDialog(kx::TDebugExpression* w, bool fillFrom)
{
    TWatchPropForm dialog(this);
    if (fillFrom)
        dialog.fill(*w);
    if (m_part.ExecDialog(dialog) != QDialog::Accepted)
        return false;
    dialog.read(*w);
    return true;
}

void TWatchListForm::store()
{
    if (m_item)
        m_part.StoreDebugInfo(m_item);
}

void TWatchListForm::AddWatch()
{
    if (!m_item || !m_item->Loaded || !m_item->DebugExpressions)
        return;
    // The dialog fills a local copy, so a cancelled dialog leaves no empty entry in the item's
    // list.
    kx::TDebugExpression probe;
    probe.Enabled = true;
    if (!runDialog(&probe, false))
        return;
    kx::TDebugExpression* w = m_item->DebugExpressions->Add();
    w->Expression = probe.Expression;
    w->Enabled = probe.Enabled;
    w->NumDigits = probe.NumDigits;
    w->Format = probe.Format;
    evaluate(w);
    // Constructing the row with the tree as parent appends it, so it matches its expression only
    // as long as Add() puts new entries last.
    auto* row = new QTreeWidgetItem(m_list);
    fillRow(row, w);
    m_list->setCurrentItem(row);
    m_part.form().toolWindows().showDockable(objectName());
    m_list->setFocus();
    store();
}

void TWatchListForm::InsertWatch()
{
    if (!m_item || !m_item->Loaded || !m_item->DebugExpressions)
        return;
    kx::TDebugExpression probe;
    probe.Enabled = true;
    if (!runDialog(&probe, false))
        return;
    // The new watch takes the place of the current row: with row 1 current it gets index 1 and the
    // old one moves to 2. Without a current row it goes to the top.
    const int index = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : 0;
    kx::TDebugExpression* w = m_item->DebugExpressions->Insert(index);
    w->Expression = probe.Expression;
    w->Enabled = probe.Enabled;
    w->NumDigits = probe.NumDigits;
    w->Format = probe.Format;
    evaluate(w);
    // Built without a parent, since a parent would append it; the insertion below uses the same
    // index as the expression.
    auto* row = new QTreeWidgetItem();
    m_list->insertTopLevelItem(index, row);
    fillRow(row, w);
    m_list->setCurrentItem(row);
    store();
}

void TWatchListForm::EditWatch()
{
    kx::TDebugExpression* w = focused();
    if (!w) {
        AddWatch();
        return;
    }
    // The stored watch itself is passed, so the accepted values are already in it when the dialog
    // returns.
    if (!runDialog(w, true))
        return;
    evaluate(w);
    fillRow(m_list->currentItem(), w);
    store();
}

void TWatchListForm::DeleteWatch()
{
    kx::TDebugExpression* w = focused();
    if (!w)
        return;
    const int index = m_list->indexOfTopLevelItem(m_list->currentItem());
    // The expression and its row are removed at the same index to keep the two in step.
    // takeTopLevelItem hands over ownership, hence the delete.
    m_item->DebugExpressions->remove(index);
    delete m_list->takeTopLevelItem(index);
    // Selects the row that moved up, or the new last one: deleting row 2 of three gives min(2, 1)
    // = 1. Deleting the only row gives -1 and selects nothing.
    const int next = std::min(index, m_list->topLevelItemCount() - 1);
    if (next >= 0)
        m_list->setCurrentItem(m_list->topLevelItem(next));
    m_list->setFocus();
    store();
}

void TWatchListForm::DeleteAll()
{
    if (!m_item || !m_item->DebugExpressions)
        return;
    m_item->DebugExpressions->clear();
    m_list->clear();
    store();
}

void TWatchListForm::ChangeEnabled()
{
    kx::TDebugExpression* w = focused();
    if (!w)
        return;
    // Flipped before evaluate, which computes or clears the value according to the new flag.
    w->Enabled = !w->Enabled;
    evaluate(w);
    fillRow(m_list->currentItem(), w);
    store();
}

void TWatchListForm::EnableAll(bool enable)
{
    if (!m_item || !m_item->DebugExpressions)
        return;
    for (int i = 0; i < m_item->DebugExpressions->count(); ++i) {
        kx::TDebugExpression* w = m_item->DebugExpressions->GetItems(i);
        w->Enabled = enable;
        evaluate(w);
    }
    // Each row may have changed its colour and value, so all are redrawn; rebuild keeps the
    // current row because the count is unchanged.
    rebuild();
    store();
}

bool TWatchListForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QTreeWidgetItem* row = m_list->currentItem();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter edits the current watch, or adds one when there is no current row. Returning
            // true keeps the key from the tree's own handling.
            m_part.form().guarded([this, row] { row ? EditWatch() : AddWatch(); });
            updateActions();
            return true;
        }
        // Down past the end adds a watch: with three rows this happens on index 2, while on index
        // 1 the tree just moves down. An empty list has no current row and so also adds.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier
            && (!row || m_list->indexOfTopLevelItem(row) == m_list->topLevelItemCount() - 1)) {
            m_part.form().guarded([this] { AddWatch(); });
            updateActions();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vmo::ide
