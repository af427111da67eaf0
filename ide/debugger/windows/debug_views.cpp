/*
 * Builds three of the debugger's tool windows: the tree of debugged applications and their files,
 * the expression window and the call stack. Each is a thin view over a DebuggerPart: nodes and
 * frames are put in from outside, while the user's actions go back through the part to open items,
 * evaluate text or drop breakpoints. The tree ties rows and nodes both ways, by a pointer stored
 * in the row and by the node's TreeNode. The call stack keeps its items in a weak list that runs
 * parallel to its rows.
 */
#include "ide/debugger/windows/debug_windows.h"
#include "ide/debugger/windows/debugger_part.h"

#include "ide/editor/code_memo.h"
#include "ide/editor/script_editor.h"
#include "ide/shell/ide_form.h"

#include "framework/project/project_item.h"

#include "platform/vcl/standard_icons.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vmo::ide {

// ---- running applications ----

TDebuggerView::TDebuggerView(DebuggerPart& part, QWidget* parent) : QWidget(parent), m_part(part)
{
    setObjectName(QStringLiteral("DebuggerView"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("DebugNodes"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    auto* open = new QAction(tr("Открыть"), this);
    open->setObjectName(QStringLiteral("OpenAction"));
    connect(open, &QAction::triggered, this, [this] { m_part.form().guarded([this] { OpenSelected(); }); });
    auto* reset = new QAction(tr("Прекратить отладку"), this);
    reset->setObjectName(QStringLiteral("ResetAction"));
    connect(reset, &QAction::triggered, this, [this] { ResetSelected(); });
    m_tree->addAction(open);
    m_tree->addAction(reset);
    for (const char* name : { "DebugMode", "DebugRefresh" })
        if (QAction* a = m_part.form().action(QString::fromLatin1(name)))
            m_tree->addAction(a);
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The actions and the tooltip follow the current row. The constructor also calls this once by
    // hand, since an empty tree sends no change signal and both actions would otherwise start
    // enabled.
    const auto enable = [this, open, reset] {
        open->setEnabled(m_tree->currentItem() != nullptr);
        reset->setEnabled(m_tree->currentItem() != nullptr);
        TDebugAppNode* node = nodeOf(m_tree->currentItem());
        m_tree->setToolTip(node ? node->Url : QString());
    };
    connect(m_tree, &QTreeWidget::currentItemChanged, this, enable);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [open] { open->trigger(); });
    enable();
}

TDebugAppNode* TDebuggerView::nodeOf(QTreeWidgetItem* row) const
{
    if (!row)
        return nullptr;
    // The row holds a plain QObject pointer that does not notice the node's end, so RemoveNode has
    // to run while the node is still alive.
    return qobject_cast<TDebugAppNode*>(row->data(0, Qt::UserRole).value<QObject*>());
}

QTreeWidgetItem* TDebuggerView::rowOf(TDebugAppNode* node) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (nodeOf(*it) == node)
            return *it;
    return nullptr;
}

void TDebuggerView::AddNode(TDebugAppNode* node)
{
    if (!node)
        return;
    // Adding a node that already has a row only refreshes its text and icon. DebuggerPart uses
    // this to rename an application once its file is known.
    QTreeWidgetItem* row = rowOf(node);
    if (!row) {
        // A node whose parent has no row becomes a top-level row.
        QTreeWidgetItem* parentRow = node->Parent ? rowOf(node->Parent) : nullptr;
        row = parentRow ? new QTreeWidgetItem(parentRow) : new QTreeWidgetItem(m_tree);
        row->setData(0, Qt::UserRole, QVariant::fromValue<QObject*>(node));
        if (parentRow)
            parentRow->setExpanded(true);
    }
    // Only applications show the pid: the name "demo" with pid 412 reads "demo (pid 412)". A name
    // that is itself "pid 412" is shown once, without the suffix.
    const QString pid = QStringLiteral("pid %1").arg(node->Pid);
    row->setText(0, !node->IsApplication() || node->Name == pid ? node->Name : QStringLiteral("%1 (%2)").arg(node->Name, pid));
    row->setIcon(0, vcl::standardIcon(node->IsApplication() ? QStyle::SP_ComputerIcon : QStyle::SP_FileIcon));
    node->TreeNode = row;
}

void TDebuggerView::RemoveNode(TDebugAppNode* node)
{
    if (QTreeWidgetItem* row = rowOf(node)) {
        // Rows of children still shown move up to the parent's place.
        while (row->childCount() > 0) {
            // Deleting a tree item deletes its children with it, so they are taken out first. Each
            // one goes to the end of its new parent's list.
            QTreeWidgetItem* child = row->takeChild(0);
            if (row->parent())
                row->parent()->addChild(child);
            else
                m_tree->addTopLevelItem(child);
        }
        delete row;
    }
    if (node)
        node->TreeNode = nullptr;
}

void TDebuggerView::UnbindItem(kx::TProjectItem* item)
{
    // Breaks the link from nodes to an item that is closing. The rows stay, and a later request to
    // open one binds its node again.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (TDebugAppNode* node = nodeOf(*it); node && node->Item == item)
            node->Item = nullptr;
}

void TDebuggerView::OpenSelected()
{
    m_part.AttachOnRequest(nodeOf(m_tree->currentItem()));
}

void TDebuggerView::ResetSelected()
{
    if (TDebugAppNode* node = nodeOf(m_tree->currentItem()))
        m_part.manager().RemoveNodeBreakPoints(node);
}

// ---- evaluate ----

TEvalForm::TEvalForm(DebuggerPart& part, QWidget* parent) : QWidget(parent), m_part(part)
{
    setObjectName(QStringLiteral("EvalForm"));
    Expression = new QComboBox(this);
    Expression->setObjectName(QStringLiteral("Expression"));
    Expression->setEditable(true);
    Expression->setInsertPolicy(QComboBox::InsertAtTop);
    Expression->setMaxCount(20);
    ExpResult = new QPlainTextEdit(this);
    ExpResult->setObjectName(QStringLiteral("ExpResult"));
    ExpResult->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel(tr("Выражение:"), this));
    layout->addWidget(Expression);
    layout->addWidget(new QLabel(tr("Результат:"), this));
    layout->addWidget(ExpResult, 1);
    // Keys reach the combo box while it has the focus and the line edit only after a click
    // into it; the combo box hands them to the line edit past its filters.
    Expression->installEventFilter(this);
    Expression->lineEdit()->installEventFilter(this);
    const QStringList history = m_part.form().settings().read(QStringLiteral("History/EvalForm")).toStringList();
    Expression->addItems(history);
    // Filling an empty combo box makes its first entry current and shows it in the edit line; the
    // window starts blank instead.
    Expression->setEditText(QString());
}

bool TEvalForm::EvaluateExpression()
{
    const QString text = Expression->currentText().trimmed();
    if (!m_part.Stopped() || text.isEmpty())
        return false;
    // Results are appended, so earlier answers stay readable above the new one.
    ExpResult->appendPlainText(m_part.manager().Evaluate(text));
    // Only a new text enters the history, at the top; a repeated one keeps its old place. The
    // whole list is then written to the settings, so it lasts beyond this session.
    if (Expression->findText(text) < 0)
        Expression->insertItem(0, text);
    QStringList history;
    for (int i = 0; i < Expression->count(); ++i)
        history << Expression->itemText(i);
    m_part.form().settings().write(QStringLiteral("History/EvalForm"), history);
    return true;
}

bool TEvalForm::eventFilter(QObject* watched, QEvent* event)
{
    // Return is taken before the combo box can apply its own insert-at-top policy, which would add
    // the text untrimmed even when nothing is stopped.
    if (event->type() == QEvent::KeyPress && (watched == Expression || watched == Expression->lineEdit())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EvaluateExpression();
            return true; // the key does nothing else, stopped or not
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- call stack ----

namespace {
// The rows carry the 0-based line and column under these roles, because the visible text holds
// only the 1-based line.
constexpr int FrameLineRole = Qt::UserRole + 1;
constexpr int FrameColumnRole = Qt::UserRole + 2;
}

TCallStackForm::TCallStackForm(DebuggerPart& part, QWidget* parent) : QWidget(parent), m_part(part)
{
    setObjectName(QStringLiteral("CallStackForm"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("CallStack"));
    m_list->setHeaderLabels({ tr("Элемент"), tr("Процедура"), tr("Строка") });
    m_list->setRootIsDecorated(false);
    // The line number stays in sight in a narrow dock.
    m_list->header()->resizeSection(0, 110);
    m_list->header()->resizeSection(1, 120);
    m_list->header()->setMinimumSectionSize(40);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    auto* open = new QAction(tr("Открыть"), this);
    connect(open, &QAction::triggered, this, [this] { m_part.form().guarded([this] { OpenSelected(); }); });
    m_list->addAction(open);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [open] { open->trigger(); });
}

void TCallStackForm::AddFrame(kx::TProjectItem* item, const QString& description, int line, int column)
{
    // A frame without an item gets neither a row nor a list entry. Row n and m_items[n] therefore
    // belong together, which OpenSelected depends on.
    if (!item)
        return;
    auto* row = new QTreeWidgetItem(m_list,
        { QStringLiteral("%1 (%2)").arg(item->Caption, item->Name), description, QString::number(line + 1) });
    row->setIcon(0, vcl::standardIcon(QStyle::SP_FileIcon));
    row->setData(0, FrameLineRole, line);
    row->setData(0, FrameColumnRole, column);
    m_items.append(item);
}

void TCallStackForm::Clear()
{
    // Both go together, or later rows would be matched with items of an earlier break.
    m_list->clear();
    m_items.clear();
}

int TCallStackForm::count() const
{
    return m_list->topLevelItemCount();
}

void TCallStackForm::OpenSelected()
{
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row)
        return;
    // The item may have gone since the break: it is held weakly.
    const int index = m_list->indexOfTopLevelItem(row);
    kx::TProjectItem* item = index >= 0 && index < m_items.size() ? m_items[index].data() : nullptr;
    if (!item)
        return;
    const int line = row->data(0, FrameLineRole).toInt();
    const int column = row->data(0, FrameColumnRole).toInt();
    m_part.form().EditItem(item, false);
    if (CodeMemo* memo = m_part.editor().openScript(item)) {
        memo->jumpTo(line, column);
        // Row 0 is the innermost frame shown and gets the jump alone. In the rows below it the
        // line is one that a call will return to, so it also gets the return mark.
        if (m_list->indexOfTopLevelItem(row) > 0)
            memo->showReturnPoint(line);
        memo->setFocus();
    }
}

} // namespace vmo::ide
