/*
 * Keeps a list of text rows, some of which carry a source position. AddMark stores that position
 * in the row's own item data, mark reads it back, and a double click hands it to OnJump. Rows hold
 * file name, path, line and column rather than a pointer to the project item, so they stay usable
 * after the item is gone.
 */
#include "ide/shell/message_log.h"

#include "framework/project/root_item.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace vmo::ide {

namespace {
enum Role { FileRole = Qt::UserRole + 1, PathRole, LineRole, ColumnRole };
}

MessageLog::MessageLog(QWidget* parent) : QWidget(parent), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("LogForm"));
    // One text line per row: without this every added line lays out all rows again, and a
    // chatty debugged application (thousands of output lines) slows the environment down.
    m_list->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) {
        const LogMark m = mark(m_list->row(row));
        if (!m.fileName.isEmpty() && OnJump)
            OnJump(m);
    });
}

void MessageLog::AddLine(const QString& text)
{
    m_list->addItem(text);
    m_list->scrollToBottom();
}

// The column comes before the line; both are int, so swapped arguments would still compile.
void MessageLog::AddMark(const QString& text, kx::TProjectItem* item, int column, int line)
{
    auto* row = new QListWidgetItem(text);
    if (item) {
        // Without a root no file name is stored, so the row turns red but mark returns an empty
        // result for it.
        if (kx::TRootItem* root = item->rootItem())
            row->setData(FileRole, root->FileName);
        // An empty path denotes the root item itself.
        row->setData(PathRole, item->GetRoot() == item ? QString() : item->GetPath());
        row->setData(LineRole, line);
        row->setData(ColumnRole, column);
        row->setForeground(Qt::darkRed);
    }
    m_list->addItem(row);
    m_list->scrollToBottom();
}

void MessageLog::ClearLog()
{
    m_list->clear();
}

int MessageLog::count() const
{
    return m_list->count();
}

QString MessageLog::lineText(int row) const
{
    const QListWidgetItem* item = m_list->item(row);
    return item ? item->text() : QString();
}

LogMark MessageLog::mark(int row) const
{
    LogMark m;
    const QListWidgetItem* item = m_list->item(row);
    // Covers a row number out of range and plain rows from AddLine, which have no FileRole data.
    if (!item || !item->data(FileRole).isValid())
        return m;
    m.fileName = item->data(FileRole).toString();
    m.itemPath = item->data(PathRole).toString();
    m.line = item->data(LineRole).toInt();
    m.column = item->data(ColumnRole).toInt();
    return m;
}

} // namespace vmo::ide
