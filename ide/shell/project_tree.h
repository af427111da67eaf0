#pragma once
// The tree of the open applications and all their items ("Проекты"): selecting an item
// makes it the current item, double-clicking (or Enter) opens it. The current application
// is shown in bold. Rebuilt when applications open, close or change.

#include <QPointer>
#include <QWidget>

#include <functional>

class QStandardItemModel;
class QTreeView;

namespace vmo::kx {
class TProjectItem;
}

namespace vmo::ide {

class ProjectTree : public QWidget {
    Q_OBJECT
public:
    explicit ProjectTree(QWidget* parent = nullptr);

    // Rebuilds from Projects, keeping the expansion of what stays.
    void refresh(const kx::TProjectItem* current);
    // Shows which application is current (in bold) without rebuilding.
    void setCurrent(const kx::TProjectItem* current);
    // Selects (and reveals) an item's node; false when it has none.
    bool select(const kx::TProjectItem* item);
    kx::TProjectItem* selectedItem() const;
    QTreeView* view() const { return m_view; }
    QStandardItemModel* model() const { return m_model; }

    std::function<void(kx::TProjectItem*)> OnSelect;
    std::function<void(kx::TProjectItem*)> OnOpen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStandardItemModel* m_model;
    QTreeView* m_view;
    bool m_refreshing = false;
};

} // namespace vmo::ide
