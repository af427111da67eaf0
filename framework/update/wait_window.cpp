/*
 * Builds a small topmost window from a label and a bar, and updates both together with its
 * visibility through a single call.
 */
#include "framework/update/wait_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace vmo::kx {

UpdateWaitWindow::UpdateWaitWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_label(new QLabel(this))
    , m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("WaitForm"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_bar->setRange(0, 10);
    m_bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_bar);
    resize(360, 110);
}

void UpdateWaitWindow::show(const QString& text, bool visible, int position)
{
    m_label->setText(text);
    // QProgressBar ignores a value outside its range, so 12 is brought down to 10 instead of
    // leaving the old position.
    m_bar->setValue(std::clamp(position, 0, 10));
    if (!visible) {
        hide();
        return;
    }
    // Centred only when it comes up, so a window the user has moved stays where it is on later
    // updates.
    if (!isVisible())
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    // Qualified because the three-argument show hides the inherited one.
    QWidget::show();
    raise();
}

} // namespace vmo::kx
