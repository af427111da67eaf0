#pragma once
// The code navigator: the procedures and functions of the script in front, from its
// language's outline, refreshed a moment after the text stops changing; activating one
// moves the caret to its heading.

#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

namespace vmo::script {
class Frontend;
}

namespace vmo::ide {

class CodeMemo;

class CodeNavigator : public QTreeWidget {
    Q_OBJECT
public:
    explicit CodeNavigator(QWidget* parent = nullptr);

    // The memo shown (null: none) and its language's outline services (null: an empty list).
    void setMemo(CodeMemo* memo, const script::Frontend* language);
    CodeMemo* memo() const { return m_memo; }
    // Reads the outline again now.
    void refresh();
    // Milliseconds of quiet typing before a refresh.
    void setDelay(int ms) { m_timer.setInterval(ms); }

private:
    QPointer<CodeMemo> m_memo;
    const script::Frontend* m_language = nullptr;
    QMetaObject::Connection m_textConnection;
    QTimer m_timer;
};

} // namespace vmo::ide
