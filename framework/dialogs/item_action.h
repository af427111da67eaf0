#pragma once
// TKXItemAction: an action on an application's form that runs a named item of the
// application (or a new instance of it). The application is the one whose item loaded the
// form holding the action; without one, the resolver the host installs (the development
// environment: its current application), else the only open application.

#include "platform/vcl/actions.h"

#include <QPointer>

#include <functional>

namespace vmo::kx {

class TProjectItem;

class TKXItemAction : public vcl::Action {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TKXItemAction(QObject* owner = nullptr);

    QString itemName() const { return m_itemName; }
    // A different text finds the target again; a found target gives its caption to an
    // action that has none yet.
    void setItemName(const QString& name);
    bool createNew() const { return m_createNew; }
    void setCreateNew(bool on) { m_createNew = on; }

    bool HandlesTarget();
    void UpdateTarget();
    void ExecuteTarget();
    TProjectItem* target() const { return m_target.data(); }

    bool execute() override;
    bool update() override;

    // The application an action without a form item looks into.
    static std::function<TProjectItem*()> RootResolver;
    // The application the action looks into: the one whose item holds its form, else
    // RootResolver's, else the only open one; null when there is none.
    TProjectItem* applicationRoot() const;

private:
    void findTarget();

    QString m_itemName;
    bool m_createNew = false;
    QPointer<TProjectItem> m_target;
};

// Registers TKXItemAction with the class registry (ItemName, CreateNew).
void registerItemActionClass();

// The property editor's dialog of ItemName: the item browser over the root; the selected
// item's path, or nothing when cancelled.
QString BrowseItemPath(TProjectItem* root, const QString& current = QString());

// The design-time registration of the action (what the development environment runs when
// its designer starts): the action among the standard actions of the category
// "KX Project Actions", and an editor for ItemName whose dialog button browses the items of
// the action's application and takes the chosen item's path.
void RegisterItemActionDesign();
inline constexpr const char* ItemActionCategory = "KX Project Actions";

} // namespace vmo::kx
