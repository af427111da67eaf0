#pragma once
// The update engine's wait window (ShowWait): a small tool window on top of the others,
// centred on the screen, with a word-wrapped text and a bar from 0 to 10.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace vmo::kx {

class UpdateWaitWindow : public QWidget {
public:
    UpdateWaitWindow();
    // Takes the text and the position (0..10); shows or hides the window.
    void show(const QString& text, bool visible, int position);

    QLabel* label() const { return m_label; }
    QProgressBar* bar() const { return m_bar; }

private:
    QLabel* m_label;
    QProgressBar* m_bar;
};

} // namespace vmo::kx
