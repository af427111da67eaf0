#pragma once
// The editor's panels in the main window's status bar while a script is in front: the caret
// ("%4d:%4d", line and column from 1), "Изменён" while the text differs from what the item
// holds, "Вставка" or "Замена", and the item's name. Empty when another document is in front.

#include <QObject>
#include <QPointer>

#include <array>

class QLabel;
class QStatusBar;

namespace vmo::ide {

class CodeMemo;

class EditorStatus : public QObject {
    Q_OBJECT
public:
    explicit EditorStatus(QStatusBar* bar);

    // The memo in front (null: none) and the name of its item.
    void show(CodeMemo* memo, const QString& itemName);
    // The item's name changed.
    void setName(const QString& itemName);
    // Panel 0 to 3.
    QString text(int panel) const;
    QLabel* panel(int index) const { return m_panels[size_t(index)]; }

private:
    void caretMoved(int line, int column);
    void refresh();

    std::array<QLabel*, 4> m_panels {};
    QPointer<CodeMemo> m_memo;
    QMetaObject::Connection m_caret, m_modified, m_overwrite;
};

} // namespace vmo::ide
