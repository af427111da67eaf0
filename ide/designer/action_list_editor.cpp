/*
 * Edits the actions of one action list, filtered by category, with every change made through the
 * design model so that it can be undone. refresh rebuilds both lists from the action list and runs
 * whenever the model reports a modification, so the widgets hold only names and no state of their
 * own. Choosing a category refilters the actions, and choosing an action selects it in the model.
 * While refresh fills the lists, m_filling silences those two reactions.
 */
#include "ide/designer/action_list_editor.h"

#include "ide/designer/design_model.h"
#include "ide/designer/design_values.h"

#include "platform/vcl/actions.h"
#include "platform/vcl/design_editors.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vmo::ide {

namespace {

QString allCategories()
{
    return QObject::tr("(Все действия)");
}
// A label for display only, standing for an empty Category. It is compared against but must not be
// written to an action, which addAction takes care of.
QString noCategory()
{
    return QObject::tr("(Без категории)");
}

// The standard classes as a dialog: a tree of categories and their classes.
QString chooseInDialog(const std::vector<std::pair<QString, QStringList>>& classes, QWidget* parent)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("StandardActionDialog"));
    d.setWindowTitle(QObject::tr("Стандартные действия"));
    auto* tree = new QTreeWidget(&d);
    tree->setHeaderHidden(true);
    for (const auto& [category, names] : classes) {
        auto* node = new QTreeWidgetItem(tree, { category });
        // Categories are only headings. They can still become the current item, so the result is
        // checked for a parent as well.
        node->setFlags(node->flags() & ~Qt::ItemIsSelectable);
        for (const QString& n : names)
            new QTreeWidgetItem(node, { n });
    }
    tree->expandAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // Only a class has a parent, so a double click on a category does not close the dialog.
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, &d, [&d](QTreeWidgetItem* item) {
        if (item->parent())
            d.accept();
    });
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    // OK on a category heading gives an empty string, the same as Cancel, and the caller then adds
    // nothing.
    if (d.exec() != QDialog::Accepted || !tree->currentItem() || !tree->currentItem()->parent())
        return QString();
    return tree->currentItem()->text(0);
}

} // namespace

ActionListEditor::ActionListEditor(DesignModel* model, vcl::ActionList* list, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_list(list)
{
    setObjectName(QStringLiteral("ActionListEditor"));
    setWindowTitle(tr("Редактирование %1").arg(list ? list->name() : QString()));
    CategoryList = new QListWidget(this);
    CategoryList->setObjectName(QStringLiteral("CategoryList"));
    CategoryList->setMinimumWidth(170);
    ActionList = new QListWidget(this);
    ActionList->setObjectName(QStringLiteral("ActionList"));
    auto* add = new QPushButton(tr("Новое действие"), this);
    auto* standard = new QPushButton(tr("Новое стандартное действие..."), this);
    m_remove = new QPushButton(tr("Удалить"), this);
    auto* close = new QPushButton(tr("Закрыть"), this);
    connect(add, &QPushButton::clicked, this, [this] { addAction(); });
    connect(standard, &QPushButton::clicked, this, [this] { addStandardAction(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeAction(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* categories = new QVBoxLayout;
    categories->addWidget(new QLabel(tr("Категории:"), this));
    categories->addWidget(CategoryList, 1);
    auto* actions = new QVBoxLayout;
    actions->addWidget(new QLabel(tr("Действия:"), this));
    actions->addWidget(ActionList, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(standard);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(categories, 1);
    layout->addLayout(actions, 1);
    layout->addLayout(buttons);

    // A category chosen by the user refills the action list. During refresh the row changes as
    // well, and without the flag refresh would call itself.
    connect(CategoryList, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling)
            refresh();
    });
    connect(ActionList, &QListWidget::currentRowChanged, this, [this] {
        if (m_filling)
            return;
        m_remove->setEnabled(currentAction() != nullptr);
        if (vcl::Action* a = currentAction())
            m_model->select(a);
    });
    // Undo, redo or an edit elsewhere that modifies the model also renews the lists through this.
    connect(m_model, &DesignModel::modified, this, &ActionListEditor::refresh);
    resize(600, 340);
    refresh();
}

// Before the first fill there is no current row, and all actions count as shown.
QString ActionListEditor::shownCategory() const
{
    QListWidgetItem* row = CategoryList->currentItem();
    return row ? row->text() : allCategories();
}

// Lists each category once, in the order its first action appears, after the entry for all
// actions. Actions in "File", none and "File" give three entries: all, "File" and no category.
QStringList ActionListEditor::categories() const
{
    QStringList out { allCategories() };
    if (!m_list)
        return out;
    for (int i = 0; i < m_list->actionCount(); ++i) {
        const QString c
            = m_list->action(i)->category().isEmpty() ? noCategory() : m_list->action(i)->category();
        if (!out.contains(c))
            out << c;
    }
    return out;
}

QStringList ActionListEditor::shownActions() const
{
    QStringList out;
    for (int i = 0; i < ActionList->count(); ++i)
        out << ActionList->item(i)->text();
    return out;
}

// Making another row current triggers refresh through the row signal. A category that is not
// listed leaves the choice as it is.
void ActionListEditor::setCategory(const QString& category)
{
    const QList<QListWidgetItem*> rows = CategoryList->findItems(category, Qt::MatchExactly);
    if (!rows.isEmpty())
        CategoryList->setCurrentItem(rows.front());
}

void ActionListEditor::refresh()
{
    // m_list is a QPointer and turns null when the action list is destroyed, so the editor may
    // outlive it.
    if (!m_list)
        return;
    // Both choices are read before the lists are cleared, as they come from the current rows.
    const QString keepCategory = shownCategory();
    const QString keepAction = currentAction() ? currentAction()->name() : QString();
    m_filling = true;
    CategoryList->clear();
    CategoryList->addItems(categories());
    const QList<QListWidgetItem*> found = CategoryList->findItems(keepCategory, Qt::MatchExactly);
    // A category disappears with its last action; the choice then falls back to row 0, the entry
    // for all actions. The shown category is therefore read again below.
    CategoryList->setCurrentItem(found.isEmpty() ? CategoryList->item(0) : found.front());
    const QString shown = shownCategory();
    ActionList->clear();
    for (int i = 0; i < m_list->actionCount(); ++i) {
        vcl::Action* a = m_list->action(i);
        const QString c = a->category().isEmpty() ? noCategory() : a->category();
        if (shown == allCategories() || shown == c)
            ActionList->addItem(a->name());
    }
    // Cleared before the action row is restored, so that restoring it also selects the action in
    // the model again.
    m_filling = false;
    const QList<QListWidgetItem*> again = ActionList->findItems(keepAction, Qt::MatchExactly);
    if (!again.isEmpty())
        ActionList->setCurrentItem(again.front());
    // Needed for the case where no row was restored, since row changes during the fill were
    // ignored.
    m_remove->setEnabled(currentAction() != nullptr);
}

// Rows hold only a name, looked up in the model on each call, so no pointer to a deleted action is
// kept. The result is null without a row or when the name does not belong to an action.
vcl::Action* ActionListEditor::currentAction() const
{
    QListWidgetItem* row = ActionList->currentItem();
    return row ? qobject_cast<vcl::Action*>(componentByName(m_model->root(), row->text())) : nullptr;
}

// Finds only actions the shown category lists; for a hidden one the current row stays as it is.
void ActionListEditor::setCurrentAction(vcl::Action* action)
{
    if (!action)
        return;
    const QList<QListWidgetItem*> rows = ActionList->findItems(action->name(), Qt::MatchExactly);
    if (!rows.isEmpty())
        ActionList->setCurrentItem(rows.front());
}

vcl::Action* ActionListEditor::addAction(const QString& className)
{
    if (!m_list)
        return nullptr;
    const QString cls = className.isEmpty() ? QStringLiteral("TAction") : className;
    // The category registered for the class comes first. Otherwise the shown one is used, unless
    // it is one of the two labels: with "Edit" shown a plain action gets "Edit", with all actions
    // shown it gets none.
    QString category = vcl::DesignEditors::instance().actionCategory(cls);
    if (category.isEmpty() && shownCategory() != allCategories() && shownCategory() != noCategory())
        category = shownCategory();
    // Joins the insertion and the category into a single undo step. The macro is closed before the
    // null check, because an early return would leave it open.
    m_model->undoStack()->beginMacro(tr("Новое действие"));
    auto* action = qobject_cast<vcl::Action*>(m_model->insertComponent(cls, m_list, QRect()));
    if (action && !category.isEmpty())
        m_model->setScalar(action, QStringLiteral("Category"), Variant(category));
    m_model->undoStack()->endMacro();
    if (!action)
        return nullptr;
    // The category is switched first so that the new action is among the rows when
    // setCurrentAction looks for it.
    if (!category.isEmpty())
        setCategory(category);
    refresh();
    setCurrentAction(action);
    // Selects the action even if no row was found for it.
    m_model->select(action);
    return action;
}

vcl::Action* ActionListEditor::addStandardAction()
{
    const auto classes = vcl::DesignEditors::instance().actionClasses();
    // A chooseClass that is set replaces the dialog, and an empty answer from either means nothing
    // is added.
    const QString chosen = chooseClass ? chooseClass(classes) : chooseInDialog(classes, this);
    return chosen.isEmpty() ? nullptr : addAction(chosen);
}

bool ActionListEditor::removeAction()
{
    vcl::Action* action = currentAction();
    if (!action)
        return false;
    // deleteSelection works on the model's selection, which may have moved to another component
    // since the row was chosen; without this line that component would be deleted instead.
    m_model->select(action);
    const bool done = m_model->deleteSelection();
    refresh();
    return done;
}

} // namespace vmo::ide
