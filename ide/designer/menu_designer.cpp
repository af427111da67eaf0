/*
 * Edits a menu's items as a tree, with buttons for structure and a line for the caption. Changes
 * go to the design model, and the tree is rebuilt from the menu afterwards, also whenever the
 * model reports a modification from elsewhere. Tree nodes hold component names only, so the
 * current item is looked up in the model's root each time it is needed. Making a node current
 * loads its caption and selects the item in the model.
 */
#include "ide/designer/menu_designer.h"

#include "ide/designer/design_model.h"

#include "platform/vcl/actions.h"
#include "platform/vcl/menus.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vmo::ide {

MenuDesigner::MenuDesigner(DesignModel* model, vcl::Menu* menu, QWidget* parent)
    : QDialog(parent), m_model(model), m_menu(menu), m_tree(new QTreeWidget(this)), m_caption(new QLineEdit(this))
{
    setWindowTitle(tr("Конструктор меню: %1").arg(menu ? menu->name() : QString()));
    setObjectName(QStringLiteral("MenuDesigner"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumSize(260, 260);
    row->addWidget(m_tree, 1);
    auto* buttons = new QVBoxLayout;
    // The array ends with the constructor, but connect keeps its own copy of each function.
    const struct {
        QString text;
        std::function<void()> fn;
    } commands[] = {
        { tr("Добавить"), [this] { addItem(false); } },
        { tr("Вложенный"), [this] { addItem(true); } },
        { tr("Разделитель"), [this] { addItem(false, QStringLiteral("-")); } },
        { tr("Удалить"), [this] { removeItem(); } },
        { tr("Вверх"), [this] { moveItem(-1); } },
        { tr("Вниз"), [this] { moveItem(1); } },
    };
    for (const auto& c : commands) {
        auto* b = new QPushButton(c.text, this);
        connect(b, &QPushButton::clicked, this, c.fn);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row);
    auto* captionRow = new QHBoxLayout;
    captionRow->addWidget(new QLabel(tr("Заголовок:"), this));
    captionRow->addWidget(m_caption, 1);
    layout->addLayout(captionRow);
    auto* close = new QPushButton(tr("Закрыть"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        // Clearing and refilling the tree can change the current node; without this guard a
        // rebuild would disturb the model's selection and the caption line.
        if (m_filling)
            return;
        vcl::MenuItem* item = currentItem();
        m_caption->setText(item ? item->caption() : QString());
        if (item)
            m_model->select(item);
    });
    // Also fires when the line merely loses focus; setCaption ignores an unchanged text, so that
    // adds no edit.
    connect(m_caption, &QLineEdit::editingFinished, this, [this] { setCaption(m_caption->text()); });
    connect(m_model, &DesignModel::modified, this, &MenuDesigner::refresh);
    refresh();
}

// Recurses through the submenus; a null parent means the top level of the tree. An item without a
// caption shows its name in brackets.
void MenuDesigner::fill(QTreeWidgetItem* parent, vcl::MenuItem* holder)
{
    for (int i = 0; i < holder->count(); ++i) {
        vcl::MenuItem* item = holder->item(i);
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        node->setText(0, item->caption().isEmpty() ? QStringLiteral("(%1)").arg(item->name()) : item->caption());
        // A name can be looked up again after the item is gone, where a stored pointer would
        // dangle.
        node->setData(0, Qt::UserRole, item->name());
        fill(node, item);
    }
}

void MenuDesigner::refresh()
{
    if (!m_menu)
        return;
    // Taken before the clear, which destroys the node that holds the name.
    const QString keep = currentItem() ? currentItem()->name() : QString();
    m_filling = true;
    m_tree->clear();
    fill(nullptr, m_menu->items());
    m_tree->expandAll();
    // Reset before the current item is restored, so that the change handler runs and brings the
    // caption and the selection back in step.
    m_filling = false;
    if (!keep.isEmpty())
        setCurrentItem(qobject_cast<vcl::MenuItem*>(componentByName(m_model->root(), keep)));
}

vcl::MenuItem* MenuDesigner::currentItem() const
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return nullptr;
    return qobject_cast<vcl::MenuItem*>(componentByName(m_model->root(), node->data(0, Qt::UserRole).toString()));
}

void MenuDesigner::setCurrentItem(vcl::MenuItem* item)
{
    if (!item)
        return;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == item->name()) {
            m_tree->setCurrentItem(*it);
            return;
        }
}

vcl::MenuItem* MenuDesigner::addItem(bool sub, const QString& caption)
{
    if (!m_menu)
        return nullptr;
    vcl::MenuItem* current = currentItem();
    // New top-level items get the menu itself as parent, not its internal root item. With a nested
    // item current, a sibling goes under that item's parent. Without a current item, even a nested
    // request lands at the top level.
    vcl::Component* parent = m_menu;
    if (current && sub)
        parent = current;
    else if (current && current->parentItem() && current->parentItem() != m_menu->items())
        parent = current->parentItem();
    // Groups insertion, caption and reordering into one undo step; endMacro must be reached even
    // when the insertion fails.
    m_model->undoStack()->beginMacro(tr("Пункт меню"));
    auto* item = qobject_cast<vcl::MenuItem*>(m_model->insertComponent(QStringLiteral("TMenuItem"), parent, QRect()));
    if (item) {
        m_model->setScalar(item, QStringLiteral("Caption"), Variant(caption.isEmpty() ? item->name() : caption));
        // After the current item, not at the end of its level.
        if (current && !sub && current->parentItem() == item->parentItem()) {
            // Position among siblings is set through the creation order of the whole root. With A,
            // B, C and a new N after A, N is taken off the end and put back to give A, N, B, C.
            std::vector<vcl::Component*> order(m_model->root()->components().begin(), m_model->root()->components().end());
            std::erase(order, item);
            order.insert(std::find(order.begin(), order.end(), current) + 1, item);
            m_model->setCreationOrder(order);
        }
    }
    m_model->undoStack()->endMacro();
    refresh();
    setCurrentItem(item);
    return item;
}

bool MenuDesigner::removeItem()
{
    vcl::MenuItem* item = currentItem();
    if (!item)
        return false;
    // The model deletes its own selection, which may have moved to other components since the node
    // became current.
    m_model->select(item);
    const bool done = m_model->deleteSelection();
    refresh();
    return done;
}

bool MenuDesigner::moveItem(int delta)
{
    vcl::MenuItem* item = currentItem();
    vcl::MenuItem* holder = item ? item->parentItem() : nullptr;
    if (!holder)
        return false;
    // Moving the first item up or the last one down is refused; items never leave their level.
    const int at = holder->indexOf(item), to = at + delta;
    if (to < 0 || to >= holder->count())
        return false;
    vcl::MenuItem* other = holder->item(to);
    std::vector<vcl::Component*> order(m_model->root()->components().begin(), m_model->root()->components().end());
    auto a = std::find(order.begin(), order.end(), item), b = std::find(order.begin(), order.end(), other);
    if (a == order.end() || b == order.end())
        return false;
    // Swaps only the two siblings, so unrelated components between them keep their places: Item1,
    // Button, Item2 becomes Item2, Button, Item1.
    std::iter_swap(a, b);
    const bool done = m_model->setCreationOrder(order);
    refresh();
    setCurrentItem(item);
    return done;
}

bool MenuDesigner::setCaption(const QString& caption)
{
    vcl::MenuItem* item = currentItem();
    if (!item || item->caption() == caption)
        return false;
    // Does not refresh here: the new text reaches the tree through the model's modified signal.
    return m_model->setScalar(item, QStringLiteral("Caption"), Variant(caption));
}

} // namespace vmo::ide
