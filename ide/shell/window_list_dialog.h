#pragma once
// Window > Select: a list of the environment's tool windows and open documents to bring
// one to the front.

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace vmo::ide {

class WindowListDialog : public QDialog {
    Q_OBJECT
public:
    WindowListDialog(const QStringList& titles, QWidget* parent = nullptr);
    // The chosen row of the titles; -1 with none.
    int chosenRow() const;

private:
    QListWidget* m_list = nullptr;
};

} // namespace vmo::ide
