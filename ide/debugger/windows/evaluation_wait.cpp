/*
 * Keeps the environment's event loop running while an evaluation is pending, so windows repaint
 * although input is swallowed. The wait raises a flag, installs an application-wide event filter
 * and polls the caller's predicate on a timer until it holds, the time runs out or a cancel is
 * requested. The filter and the cancel button both end in the same cancel routine, which sets a
 * second flag for the next poll to see and tells the manager. Windows whose close was refused
 * meanwhile are closed after the wait has been torn down.
 */
#include "ide/debugger/windows/evaluation_wait.h"

#include "ide/debugger/debug_manager.h"
#include "ide/shell/ide_form.h"

#include "platform/vcl/standard_icons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

namespace vmo::ide {

namespace {

// How often the wait looks at the answer and the clock.
constexpr int PollMs = 10;

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Collapses line breaks and runs of spaces so the text fits on one status bar line. The ellipsis
// counts towards the limit: 61 characters become 59 plus the ellipsis, 60 in all.
QString shortened(const QString& text)
{
    constexpr int Max = 60;
    const QString simple = text.simplified();
    return simple.size() <= Max ? simple : simple.left(Max - 1) + QChar(0x2026);
}

} // namespace

EvaluationWait::EvaluationWait(TIDEForm& form, TDebugManager& manager)
    : QObject(&form)
    , m_form(form)
    , m_manager(manager)
    , m_panel(new QWidget(&form))
    , m_label(new QLabel(m_panel))
    , m_cancel(new QPushButton(tr("Отмена"), m_panel))
{
    setObjectName(QStringLiteral("EvaluationWait"));
    m_panel->setObjectName(QStringLiteral("EvaluationPanel"));
    m_cancel->setObjectName(QStringLiteral("EvaluationCancel"));
    m_cancel->setIcon(vcl::standardIcon(QStyle::SP_DialogCancelButton));
    auto* layout = new QHBoxLayout(m_panel);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_label);
    layout->addWidget(m_cancel);
    m_form.statusBar()->addPermanentWidget(m_panel);
    m_panel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &EvaluationWait::cancel);
}

EvaluationWait::~EvaluationWait()
{
    if (m_waiting)
        qApp->removeEventFilter(this);
}

void EvaluationWait::cancel()
{
    if (!m_waiting)
        return;
    // Only raises the flag; the loop ends at its next poll, so wait() is still on the stack when
    // this returns.
    m_cancelled = true;
    m_manager.CancelEvaluation();
}

// Climbs the parent chain, so the label and the button count as well as the panel itself.
bool EvaluationWait::insidePanel(QObject* object) const
{
    for (QObject* o = object; o; o = o->parent())
        if (o == m_panel)
            return true;
    return false;
}

bool EvaluationWait::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_waiting)
        return false;
    const QEvent::Type type = event->type();
    // Popups, tooltips and tool windows have other window types, so their close events pass
    // through and they can still disappear during a wait.
    const auto closingWindow = [watched] {
        if (!watched->isWidgetType())
            return false;
        const auto* w = static_cast<QWidget*>(watched);
        return w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
    };
    if (type == QEvent::Close && closingWindow()) {
        // Closed once the evaluation has stopped.
        m_closeAfter << static_cast<QWidget*>(watched);
        cancel();
        // Ignoring the event makes the window's close() report failure; returning true alone would
        // keep the event from the window but leave it accepted.
        event->ignore();
        return true;
    }
    if (!isInput(type) || insidePanel(watched))
        return false;
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        cancel();
    if (type == QEvent::ShortcutOverride)
        event->accept(); // no shortcut either: the key goes to the filter as a key press
    return true;
}

bool EvaluationWait::wait(const std::function<bool()>& done, int timeoutMs, const QString& expression)
{
    // An answer that is already there returns without a loop, a filter or a flicker of the panel.
    if (done())
        return true;
    if (m_waiting)
        return false; // the core never nests evaluations
    QElapsedTimer clock;
    clock.start();
    m_waiting = true;
    m_cancelled = false;
    qApp->installEventFilter(this);
    bool answered = false;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(PollMs);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        // The answer is tested first, so one that arrives in the same tick as a cancel or the
        // timeout still counts. With a timeout of 200 ms the panel never appears, since it needs
        // 300.
        if (done()) {
            answered = true;
            loop.quit();
        } else if (m_cancelled || clock.elapsed() >= timeoutMs) {
            loop.quit();
        } else if (!m_panel->isVisible() && clock.elapsed() >= ShowAfterMs) {
            m_label->setText(tr("Вычисление: %1").arg(shortened(expression)));
            m_panel->show();
        }
    });
    tick.start();
    loop.exec();
    tick.stop();
    qApp->removeEventFilter(this);
    m_panel->hide();
    m_waiting = false;
    // The list is emptied and the waiting flag is already down before any close is retried, so the
    // filter does not catch the new close event. The zero timer fires from a later event loop
    // pass, and the guarded pointer covers a window destroyed before then.
    const QList<QPointer<QWidget>> closeAfter = std::exchange(m_closeAfter, {});
    for (const QPointer<QWidget>& w : closeAfter)
        if (w)
            QTimer::singleShot(0, w, [w] {
                if (w)
                    w->close();
            });
    return answered;
}

} // namespace vmo::ide
