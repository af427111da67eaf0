#pragma once
// Tools > "&Пакеты / ActiveX": the run-time packages the environment knows, each with its
// description and file; a check mark loads or unloads it (an unload the environment refuses,
// or one an open application needs, leaves it loaded, with the reason), "Добавить..." takes a
// package file from a package folder and loads it, "Удалить" takes one off the list. What the
// list holds is the environment's own package configuration, written when it closes.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vmo::kx {
class TKXPackageLoader;
}

namespace vmo::ide {

class TPackagesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPackagesDialog(kx::TKXPackageLoader& loader, QWidget* parent = nullptr);

    // Fills the list from the loader.
    void refresh();
    // The package of a row; -1 when none.
    int packageOf(const QTreeWidgetItem* row) const;
    QTreeWidgetItem* rowOf(int package) const;
    // What the controls do (tests work them directly too).
    void setLoaded(int package, bool loaded);
    // "Добавить...": the chosen file (through the prompter when empty); its row, or -1.
    int addPackage(const QString& chosen = QString());
    void removeSelected();
    void setDescription(int package, const QString& text);

    QTreeWidget* PackageList;
    QLineEdit* DescriptionEdit;
    QLabel* FileLabel;
    QPushButton* AddButton;
    QPushButton* RemoveButton;

private:
    void selectionChanged();

    kx::TKXPackageLoader& m_loader;
    bool m_filling = false;
};

} // namespace vmo::ide
