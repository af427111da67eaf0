/*
 * Connects a form's action to a project item by name. setItemName looks the item up under
 * applicationRoot and keeps it in a QPointer, which becomes null when the item is destroyed.
 * HandlesTarget and UpdateTarget repeat the search while there is no target, so a name set before
 * its item exists still works later. The last part gives the designer a browser for the name.
 */
#include "framework/dialogs/item_action.h"

#include "framework/dialogs/project_dialog.h"
#include "framework/project/item_designer.h"
#include "framework/project/project_item.h"
#include "framework/project/projects.h"

#include "platform/rtti/binding.h"
#include "platform/vcl/design_editors.h"

#include <QApplication>

namespace vmo::kx {

std::function<TProjectItem*()> TKXItemAction::RootResolver;

TKXItemAction::TKXItemAction(QObject* owner) : vcl::Action(owner)
{
}

TProjectItem* TKXItemAction::applicationRoot() const
{
    // Climbs from the owner through its parents. A bound component that has no item yet does not
    // end the climb.
    for (QObject* o = owner(); o; o = o->parent())
        if (auto* bound = dynamic_cast<ItemBoundComponent*>(o))
            if (TProjectItem* item = bound->formItem())
                return item->GetRoot();
    if (RootResolver)
        if (TProjectItem* root = RootResolver())
            return root;
    // With two or more applications open there is no telling which is meant, so the answer is
    // null.
    return Projects().count() == 1 ? Projects().at(0) : nullptr;
}

void TKXItemAction::findTarget()
{
    // The old target is dropped first, so a name that is not found leaves no stale item behind.
    m_target = nullptr;
    if (m_itemName.isEmpty())
        return;
    if (TProjectItem* root = applicationRoot())
        m_target = root->GetItem(m_itemName, false);
}

void TKXItemAction::setItemName(const QString& name)
{
    if (name == m_itemName)
        return;
    m_itemName = name;
    findTarget();
    // The caption is taken only here; a target found later by update or execute does not set it.
    if (m_target && caption().isEmpty())
        setCaption(m_target->Caption);
}

bool TKXItemAction::HandlesTarget()
{
    if (!m_target)
        findTarget();
    return bool(m_target);
}

void TKXItemAction::UpdateTarget()
{
    if (!m_target)
        findTarget();
    // The action is greyed out for as long as its name leads to no item.
    setEnabled(bool(m_target));
}

void TKXItemAction::ExecuteTarget()
{
    // Uses the target as it stands without searching; execute calls HandlesTarget first for that.
    TProjectItem* item = m_target.data();
    if (!item)
        return;
    if (m_createNew) {
        TProjectItem* instance = item->CreateNew();
        if (!instance)
            return;
        // Released with its application like an instance a script asked for, so clicking
        // the action again and again does not pile instances up.
        instance->FreeOnUnload = true;
        instance->Run();
    } else {
        item->Run();
    }
}

bool TKXItemAction::execute()
{
    if (designing())
        return false;
    // The base action goes first, and the item runs only if that reports nothing handled. In the
    // designer neither happens.
    if (vcl::Action::execute())
        return true;
    if (!HandlesTarget())
        return false;
    ExecuteTarget();
    return true;
}

bool TKXItemAction::update()
{
    if (designing())
        return false;
    if (vcl::Action::update())
        return true;
    UpdateTarget();
    return true;
}

void registerItemActionClass()
{
    rtti::ClassBinding<TKXItemAction>(QStringLiteral("TKXItemAction"), QStringLiteral("TAction"))
        .factory()
        .property("ItemName", &TKXItemAction::itemName, &TKXItemAction::setItemName)
        .property("CreateNew", &TKXItemAction::createNew, &TKXItemAction::setCreateNew);
}

QString BrowseItemPath(TProjectItem* root, const QString& current)
{
    if (!root)
        return QString();
    TProjectDialogForm dialog(QApplication::activeWindow());
    // Folders in the tree, the system's own items left out, as the environment browses.
    dialog.IncludeOptions = optionBit(ioContainer);
    dialog.ExcludeOptions = optionBit(ioSystem);
    // A current path that no longer leads to an item opens the browser at the root instead.
    TProjectItem* start = current.isEmpty() ? nullptr : root->GetItem(current, false);
    if (dialog.BrowseProject(start ? start : root) != QDialog::Accepted)
        return QString();
    TProjectItem* chosen = dialog.GetSelectedItem();
    // Cancelling and choosing nothing both give an empty path, which the property editor below
    // turns into no value.
    return chosen ? chosen->GetPath() : QString();
}

void RegisterItemActionDesign()
{
    vcl::RegisterActions(QLatin1String(ItemActionCategory), { QStringLiteral("TKXItemAction") });
    vcl::PropertyEditor editor;
    editor.edit = [](QObject* component, const QString& current, QWidget*) -> std::optional<QString> {
        // The cast gives null for a component of another class, and the editor then returns no
        // value without opening the dialog.
        auto* action = qobject_cast<TKXItemAction*>(component);
        TProjectItem* root = action ? action->applicationRoot() : nullptr;
        if (!root)
            return std::nullopt;
        const QString path = BrowseItemPath(root, current);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    vcl::RegisterPropertyEditor(
        QStringLiteral("TKXItemAction"), QStringLiteral("ItemName"), std::move(editor));
}

} // namespace vmo::kx
