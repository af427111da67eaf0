#pragma once
// The tree of the open applications and all their items ("Проекты"): selecting an item
// makes it the current item, double-clicking (or Enter) opens it. The current application
// is shown in bold. It shows the main window's tree of open applications
// (OpenApplicationsModel), the applications by their file names.

#include <QWidget>

#include <functional>

class QAbstractItemModel;
class QTreeView;

namespace vmo::kx {
class TProjectItem;
}

namespace vmo::ide {

class OpenApplicationsModel;
class ProjectTreePresentation;

class ProjectTree : public QWidget {
    Q_OBJECT
public:
    ProjectTree(OpenApplicationsModel& applications, QWidget* parent = nullptr);

    // Brings the tree in line with Projects, keeping the expansion and selection of what stays.
    void refresh(const kx::TProjectItem* current);
    // Shows which application is current (in bold) without rebuilding.
    void setCurrent(const kx::TProjectItem* current);
    // Selects (and reveals) an item's node; false when it has none.
    bool select(const kx::TProjectItem* item);
    kx::TProjectItem* selectedItem() const;
    QTreeView* view() const { return m_view; }
    // What the view shows: the applications' nodes at the top.
    QAbstractItemModel* model() const;

    std::function<void(kx::TProjectItem*)> OnSelect;
    std::function<void(kx::TProjectItem*)> OnOpen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    kx::TProjectItem* itemAt(const QModelIndex& index) const;

    OpenApplicationsModel& m_applications;
    ProjectTreePresentation* m_presentation;
    QTreeView* m_view;
    bool m_selecting = false;
};

} // namespace vmo::ide
