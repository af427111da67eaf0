/*
 * Lists the routines that a language front end finds in a memo's text and turns row activation
 * into a caret jump. Text changes start a single-shot timer whose timeout calls refresh, which
 * rebuilds the rows from scratch. Each row carries its target line as user data, so a jump doesn't
 * need the outline again.
 */
#include "ide/editor/code_navigator.h"

#include "ide/editor/code_memo.h"

#include "platform/script/frontend.h"

#include <QHeaderView>

namespace vmo::ide {

CodeNavigator::CodeNavigator(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setColumnCount(1);
    setUniformRowHeights(true);
    m_timer.setSingleShot(true);
    m_timer.setInterval(400);
    connect(&m_timer, &QTimer::timeout, this, &CodeNavigator::refresh);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
        if (!m_memo || !item)
            return;
        m_memo->jumpTo(item->data(0, Qt::UserRole).toInt(), 0);
        m_memo->setFocus();
    });
}

void CodeNavigator::setMemo(CodeMemo* memo, const script::Frontend* language)
{
    // Without this, edits in the previous memo would go on starting the timer.
    if (m_textConnection)
        disconnect(m_textConnection);
    m_memo = memo;
    m_language = language;
    if (memo)
        m_textConnection = connect(memo, &QsciScintilla::textChanged, &m_timer, qOverload<>(&QTimer::start));
    refresh();
}

void CodeNavigator::refresh()
{
    m_timer.stop();
    clear();
    if (!m_memo || !m_language)
        return;
    const script::Outline outline = m_language->outline(m_memo->text());
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(outline.procedures.size()));
    for (const script::OutlineEntry& e : outline.procedures) {
        auto* row = new QTreeWidgetItem(QStringList(e.name));
        // Outline lines count from 1 and jumpTo takes them from 0: 12 is stored as 11, and 0 is
        // clamped to 0 instead of becoming -1.
        row->setData(0, Qt::UserRole, std::max(0, e.line - 1));
        row->setToolTip(0, e.heading.isEmpty() ? e.name : e.heading.simplified());
        rows << row;
    }
    addTopLevelItems(rows);
}

} // namespace vmo::ide
