#pragma once
// The menu designer of main and popup menus: the menu's items as a tree, new items and
// sub-items, separators, deleting and moving them; each step goes through the model (one
// undo step each) and the selected item is the model's selection, so the inspector edits it.

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vmo::vcl {
class Component;
class Menu;
class MenuItem;
}

namespace vmo::ide {

class DesignModel;

class MenuDesigner : public QDialog {
    Q_OBJECT
public:
    MenuDesigner(DesignModel* model, vcl::Menu* menu, QWidget* parent = nullptr);

    vcl::MenuItem* currentItem() const;
    void setCurrentItem(vcl::MenuItem* item);
    // A new item after the current one (sub: inside it); a separator is an item captioned "-".
    vcl::MenuItem* addItem(bool sub, const QString& caption = QString());
    bool removeItem();
    bool moveItem(int delta);
    bool setCaption(const QString& caption);
    QTreeWidget* tree() const { return m_tree; }

private:
    void refresh();
    void fill(QTreeWidgetItem* parent, vcl::MenuItem* holder);

    DesignModel* m_model;
    QPointer<vcl::Menu> m_menu;
    QTreeWidget* m_tree;
    QLineEdit* m_caption;
    bool m_filling = false;
};

} // namespace vmo::ide
