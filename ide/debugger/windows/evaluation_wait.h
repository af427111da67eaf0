#pragma once
// How the environment waits for an evaluation in a stopped application (the debugger core's
// EvaluationWait): the event loop goes on, so every window keeps painting, while input is
// held off as under a modal dialog (a close asked for meanwhile cancels the evaluation and
// follows it). After a moment the main window's status bar shows what is being evaluated with
// "Отмена"; the button and Escape cancel.

#include <QObject>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace vmo::ide {

class TDebugManager;
class TIDEForm;

class EvaluationWait : public QObject {
    Q_OBJECT
public:
    EvaluationWait(TIDEForm& form, TDebugManager& manager);
    ~EvaluationWait() override;

    // The core's wait: true when done() came to hold.
    bool wait(const std::function<bool()>& done, int timeoutMs, const QString& expression);
    bool waiting() const { return m_waiting; }
    // The status bar's panel (shown while a wait lasts longer than ShowAfterMs).
    QWidget* panel() const { return m_panel; }
    QPushButton* cancelButton() const { return m_cancel; }
    void cancel();

    static constexpr int ShowAfterMs = 300;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool insidePanel(QObject* object) const;

    TIDEForm& m_form;
    TDebugManager& m_manager;
    QWidget* m_panel;
    QLabel* m_label;
    QPushButton* m_cancel;
    bool m_waiting = false;
    bool m_cancelled = false;
    QList<QPointer<QWidget>> m_closeAfter; // windows whose close came during the wait
};

} // namespace vmo::ide
