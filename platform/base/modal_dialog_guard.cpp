/*
 * Catches modal dialogs in two ways: intercept() reports a dialog before it is opened, and an
 * application-wide event filter catches those that are shown anyway. Living guards form a chain
 * through m_previous, with g_guard pointing at the newest.
 */
#include "platform/base/modal_dialog_guard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>

namespace vmo {

namespace {
ModalDialogGuard* g_guard = nullptr;
}

ModalDialogGuard::ModalDialogGuard(Report report)
    : m_report(std::move(report))
    , m_previous(g_guard)
{
    g_guard = this;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

ModalDialogGuard::~ModalDialogGuard()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // Puts the outer guard back, so nested guards must be destroyed in reverse order of creation.
    g_guard = m_previous;
}

bool ModalDialogGuard::active() { return g_guard != nullptr; }

bool ModalDialogGuard::intercept(const QString& description)
{
    if (!g_guard)
        return false;
    // A guard with an empty report still stops the dialog; it just tells nobody.
    if (g_guard->m_report)
        g_guard->m_report(description);
    return true;
}

bool ModalDialogGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && (w->isModal() || w->windowModality() != Qt::NonModal)) {
            // Builds a text such as: QMessageBox "Save": Disk full. Title and message appear only
            // where the window has them.
            QString what = QString::fromLatin1(w->metaObject()->className());
            if (!w->windowTitle().isEmpty())
                what += QStringLiteral(" \"") + w->windowTitle() + u'"';
            if (auto* box = qobject_cast<QMessageBox*>(w))
                what += QStringLiteral(": ") + box->text();
            if (m_report)
                m_report(what);
            // Close it from the dialog's own event loop, so exec() returns.
            if (qobject_cast<QDialog*>(w))
                QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
        }
    }
    // The event is passed on, so with nested guards each filter reports a shown dialog, whereas
    // intercept() tells the newest guard only.
    return QObject::eventFilter(watched, event);
}

} // namespace vmo
