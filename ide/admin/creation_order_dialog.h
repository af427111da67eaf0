#pragma once
// The creation order of a folder's children: their captions in a list the user reorders
// with "Вверх" and "Вниз" (one line at a time).

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

namespace vmo::ide {

class CreationOrderDialog : public QDialog {
    Q_OBJECT
public:
    explicit CreationOrderDialog(const QStringList& captions, QWidget* parent = nullptr);

    QStringList captions() const;
    QListWidget* list() const { return m_list; }
    // Moves the current line by delta (-1 up, +1 down); false at an end.
    bool moveCurrent(int delta);

private:
    void updateButtons();
    QListWidget* m_list;
    QPushButton* m_up;
    QPushButton* m_down;
};

} // namespace vmo::ide
