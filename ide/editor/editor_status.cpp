/*
 * Shows the state of the front memo in four permanent status bar labels. show switches the signal
 * connections to another memo and fills the panels; after that caret, modification and overwrite
 * signals keep them current. The labels belong to the bar, which is also this object's parent.
 */
#include "ide/editor/editor_status.h"

#include "ide/editor/code_memo.h"

#include <QLabel>
#include <QStatusBar>

namespace vmo::ide {

EditorStatus::EditorStatus(QStatusBar* bar)
    : QObject(bar)
{
    static const char* const names[]
        = { "EditorCaretPanel", "EditorModifiedPanel", "EditorInsertPanel", "EditorItemPanel" };
    static const int widths[] = { 90, 70, 70, 140 };
    for (size_t i = 0; i < m_panels.size(); ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QLatin1String(names[i]));
        label->setMinimumWidth(widths[i]);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        m_panels[i] = label;
        bar->addPermanentWidget(label);
    }
    m_panels[0]->setAlignment(Qt::AlignCenter);
    // Starts with no memo, so the panels are hidden and empty.
    show(nullptr, QString());
}

void EditorStatus::show(CodeMemo* memo, const QString& itemName)
{
    // Connections are renewed only for a different memo; otherwise repeated calls would pile them
    // up.
    if (memo != m_memo) {
        disconnect(m_caret);
        disconnect(m_modified);
        disconnect(m_overwrite);
        m_memo = memo;
        if (memo) {
            m_caret = connect(memo, &CodeMemo::caretMoved, this, &EditorStatus::caretMoved);
            m_modified = connect(memo, &QsciScintilla::modificationChanged, this, &EditorStatus::refresh);
            m_overwrite = connect(memo, &CodeMemo::overwriteChanged, this, &EditorStatus::refresh);
        }
    }
    for (QLabel* l : m_panels)
        l->setVisible(memo != nullptr);
    m_panels[3]->setText(itemName);
    // Must follow the name: without a memo it clears every panel, including the one just set.
    refresh();
}

void EditorStatus::setName(const QString& itemName)
{
    m_panels[3]->setText(itemName);
}

QString EditorStatus::text(int panel) const
{
    return m_panels[size_t(panel)]->text();
}

void EditorStatus::caretMoved(int line, int column)
{
    m_panels[0]->setText(QString::asprintf("%4d:%4d", line + 1, column + 1));
}

void EditorStatus::refresh()
{
    // The pointer also becomes null by itself when the memo is destroyed.
    if (!m_memo) {
        for (QLabel* l : m_panels)
            l->clear();
        return;
    }
    int line = 0, column = 0;
    m_memo->getCursorPosition(&line, &column);
    caretMoved(line, column);
    m_panels[1]->setText(m_memo->isModified() ? tr("Изменён") : QString());
    m_panels[2]->setText(m_memo->overwriteMode() ? tr("Замена") : tr("Вставка"));
}

} // namespace vmo::ide
