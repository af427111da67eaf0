/*
 * Carries out and reverts the designer's changes as steps of Qt's undo framework. Each step stores
 * names, paths and values rather than pointers and looks its components up again on every run,
 * skipping those it cannot find. redo and undo share one helper per class, called with the new or
 * the old state, and redo first asks skipRedo whether the change is already in place. Errors
 * raised while writing go to the model's refuse, and emitChanged follows. Deleting, inserting and
 * pasting rest on snapshots, which must be taken while the components still exist.
 */
#include "ide/designer/design_commands.h"

#include "ide/designer/design_model.h"

#include "platform/vcl/control.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stream/component_text.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

namespace vmo::ide {

// ---- bounds ----

SetBoundsCommand::SetBoundsCommand(DesignModel* model, std::vector<Entry> entries, const QString& text)
    : DesignCommand(model, text), m_entries(std::move(entries))
{
}

void SetBoundsCommand::apply(bool after)
{
    vcl::Component* root = m_model->root();
    for (const Entry& e : m_entries)
        if (vcl::Component* c = componentByName(root, e.name))
            applyBounds(c, after ? e.after : e.before);
    m_model->emitChanged(false);
}

// QUndoStack::push calls redo at once, so without the skip a change already made by hand would be
// applied a second time.
void SetBoundsCommand::redo()
{
    if (!skipRedo())
        apply(true);
}

void SetBoundsCommand::undo() { apply(false); }

// Qt offers the newer step to the one on top of the stack when their ids match. This step keeps
// its own `before` and takes the newer `after`: moves from 10 to 11 and from 11 to 12 become one
// from 10 to 12.
bool SetBoundsCommand::mergeWith(const QUndoCommand* other)
{
    const auto* o = dynamic_cast<const SetBoundsCommand*>(other);
    if (!o || !o->m_mergeable || o->m_entries.size() != m_entries.size())
        return false;
    // All names are checked, in order, before anything is written, so a refused merge leaves this
    // step unchanged.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name != o->m_entries[i].name)
            return false;
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].after = o->m_entries[i].after;
    return true;
}

// ---- properties and events ----

SetPropertyCommand::SetPropertyCommand(DesignModel* model, QString target, QString path, StoredValue before, StoredValue after,
                                       const QString& text, std::vector<Companion> companions)
    : DesignCommand(model, text), m_target(std::move(target)), m_path(std::move(path)), m_before(std::move(before)), m_after(std::move(after)),
      m_companions(std::move(companions))
{
}

// Undoing a font change writes the font, which clears ParentFont again, so the old ParentFont has
// to be written after it. If the main value throws, the companions are not written, but
// emitChanged still runs.
void SetPropertyCommand::apply(bool after)
{
    vcl::Component* root = m_model->root();
    vcl::Component* c = componentByName(root, m_target);
    if (!c)
        return;
    try {
        writeValue(root, resolvePath(c, m_path), after ? m_after : m_before, m_model->findModule);
        // The companions last: they are what the change itself moved.
        for (const Companion& k : m_companions)
            writeValue(root, resolvePath(c, k.path), after ? k.after : k.before, m_model->findModule);
    } catch (...) {
        m_model->refuse(errorMessage(std::current_exception()));
    }
    m_model->emitChanged(m_after.kind == StoredValue::CollectionText);
}

void SetPropertyCommand::redo()
{
    if (!skipRedo())
        apply(true);
}

void SetPropertyCommand::undo() { apply(false); }

SetEventCommand::SetEventCommand(DesignModel* model, QString target, QString path, QString before, QString after, const QString& text)
    : DesignCommand(model, text), m_target(std::move(target)), m_path(std::move(path)), m_before(std::move(before)), m_after(std::move(after))
{
}

// An empty procedure name unbinds the event, which is how undo reverts a first binding.
void SetEventCommand::apply(const QString& procedure)
{
    vcl::Component* c = componentByName(m_model->root(), m_target);
    if (!c)
        return;
    try {
        const PropertyRef ref = resolvePath(c, m_path);
        if (auto* holder = qobject_cast<vcl::Persistent*>(ref.holder); holder && ref.event)
            holder->setEventBinding(ref.event->name, procedure);
    } catch (...) {
        m_model->refuse(errorMessage(std::current_exception()));
    }
    m_model->emitChanged(false);
}

void SetEventCommand::redo()
{
    if (!skipRedo())
        apply(m_after);
}

void SetEventCommand::undo() { apply(m_before); }

RenameCommand::RenameCommand(DesignModel* model, QString before, QString after, bool isRoot, const QString& text)
    : DesignCommand(model, text), m_before(std::move(before)), m_after(std::move(after)), m_root(isRoot)
{
}

// The root is taken directly from the model instead of being looked up by name.
void RenameCommand::apply(const QString& from, const QString& to)
{
    vcl::Component* root = m_model->root();
    vcl::Component* c = m_root ? root : componentByName(root, from);
    if (!c)
        return;
    try {
        c->setName(to);
    } catch (...) {
        m_model->refuse(errorMessage(std::current_exception()));
    }
    m_model->emitChanged(true);
}

void RenameCommand::redo()
{
    if (!skipRedo())
        apply(m_before, m_after);
}

// Undo runs in reverse order, so older steps that stored the former name find it in place again
// when their turn comes.
void RenameCommand::undo() { apply(m_after, m_before); }

// ---- components ----

std::vector<vcl::Component*> withNested(vcl::Component* root, const std::vector<vcl::Component*>& components)
{
    QSet<vcl::Component*> set(components.begin(), components.end());
    // The root is left out, since otherwise everything on it would count as nested.
    set.remove(root);
    // A nested component may stand before its parent in the list, so passes repeat until one adds
    // nothing. With the order Label1, Panel2, Panel1, where Label1 is on Panel2 and Panel2 on
    // Panel1, starting from Panel1 the first pass adds Panel2, the second Label1, and the third
    // ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (vcl::Component* c : root->components()) {
            if (set.contains(c))
                continue;
            vcl::Component* sp = c->streamParent();
            vcl::Component* dp = c->designParent();
            if ((sp && set.contains(sp)) || (dp && set.contains(dp))) {
                set.insert(c);
                grew = true;
            }
        }
    }
    std::vector<vcl::Component*> out;
    for (vcl::Component* c : root->components())
        if (set.contains(c))
            out.push_back(c);
    return out;
}

ComponentSnapshot takeSnapshot(DesignModel* model, const std::vector<vcl::Component*>& components)
{
    vcl::Component* root = model->root();
    ComponentSnapshot s;
    const std::vector<vcl::Component*> all = withNested(root, components);
    const QSet<vcl::Component*> set(all.begin(), all.end());
    for (vcl::Component* c : all) {
        s.names.push_back(c->name());
        s.indexes.emplace_back(c->name(), c->componentIndex());
        vcl::Component* sp = c->streamParent();
        // Only a component whose stream parent is outside the set gets an entry. For a panel and a
        // button on it, the panel alone adds one, because the button's place follows from the
        // fragment.
        if (!sp || !set.contains(sp))
            s.parents.push_back(sp && sp != root ? sp->name() : QString());
    }
    s.fragment = vcl::writeFragment(root, all);
    s.references = referencesTo(root, all);
    return s;
}

std::vector<vcl::Component*> restoreSnapshot(DesignModel* model, const ComponentSnapshot& s)
{
    vcl::Component* root = model->root();
    vcl::FragmentOptions options;
    options.findModule = model->findModule;
    // Position i in the saved parents answers for the i-th top-level object of the fragment; an
    // index out of range gives null.
    options.parentOf = [&](int i) -> vcl::Component* {
        return i >= 0 && size_t(i) < s.parents.size() ? componentByName(root, s.parents[size_t(i)]) : nullptr;
    };
    vcl::readFragment(s.fragment, root, options);
    // The ascending order matters. If B and C of the list A B C D come back as A D B C, moving B
    // to 1 and then C to 2 restores A B C D, while moving C first would leave it at 3.
    for (const auto& [name, index] : s.indexes)
        if (vcl::Component* c = componentByName(root, name))
            c->setComponentIndex(index);
    // A set, so that a parent of several restored components is restacked once.
    QSet<vcl::Component*> parents;
    std::vector<vcl::Component*> made;
    for (const QString& name : s.names)
        if (vcl::Component* c = componentByName(root, name)) {
            made.push_back(c);
            if (auto* ctl = qobject_cast<vcl::Control*>(c); ctl && ctl->parentControl())
                parents.insert(ctl->parentControl());
            else if (qobject_cast<vcl::MenuItem*>(c) && c->streamParent())
                parents.insert(c->streamParent());
        }
    for (vcl::Component* p : parents)
        model->restack(p);
    // References come last because their targets must exist again. Each has its own try, so one
    // that fails does not stop the others.
    for (const HeldReference& r : s.references) {
        try {
            if (vcl::Component* holder = componentByName(root, r.holder)) {
                StoredValue v;
                v.kind = StoredValue::Reference;
                v.reference = r.target;
                writeValue(root, resolvePath(holder, r.path), v, model->findModule);
            }
        } catch (...) {
            // The holder changed since; the reference stays as it is.
        }
    }
    return made;
}

void removeSnapshot(DesignModel* model, const ComponentSnapshot& s)
{
    vcl::Component* root = model->root();
    // References are cleared while their targets are still alive, by writing a reference value
    // with no target.
    for (const HeldReference& r : s.references) {
        try {
            if (vcl::Component* holder = componentByName(root, r.holder))
                writeValue(root, resolvePath(holder, r.path), StoredValue { StoredValue::Reference, {}, {}, {}, {} }, model->findModule);
        } catch (...) {
        }
    }
    // A component may be freed along with its parent before its own turn. QPointer then reads
    // null, as it does for a name not found, and deleting null does nothing.
    std::vector<QPointer<vcl::Component>> doomed;
    for (const QString& name : s.names)
        doomed.emplace_back(componentByName(root, name));
    // Nested ones first; a control takes the controls on it along.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        delete it->data();
}

ComponentsCommand::ComponentsCommand(DesignModel* model, ComponentSnapshot snapshot, bool adding, const QString& text)
    : DesignCommand(model, text), m_snapshot(std::move(snapshot)), m_adding(adding)
{
}

void ComponentsCommand::present(bool on)
{
    if (on) {
        try {
            const std::vector<vcl::Component*> made = restoreSnapshot(m_model, m_snapshot);
            // Only the outermost restored components are selected, not those whose stream parent
            // was restored with them.
            std::vector<vcl::Component*> top;
            for (vcl::Component* c : made)
                if (!c->streamParent() || std::find(made.begin(), made.end(), c->streamParent()) == made.end())
                    top.push_back(c);
            m_model->setSelection(top);
        } catch (...) {
            m_model->refuse(errorMessage(std::current_exception()));
        }
    } else {
        removeSnapshot(m_model, m_snapshot);
    }
    m_model->emitChanged(true);
}

void ComponentsCommand::redo()
{
    if (!skipRedo())
        present(m_adding);
}

// One flag serves both directions: undoing an insert removes the components, and undoing a delete
// makes them again from the same snapshot.
void ComponentsCommand::undo() { present(!m_adding); }

// ---- order ----

CreationOrderCommand::CreationOrderCommand(DesignModel* model, std::vector<QString> before, std::vector<QString> after, const QString& text)
    : DesignCommand(model, text), m_before(std::move(before)), m_after(std::move(after))
{
}

// The index grows only for components that are found, so a missing name leaves no gap: Button1,
// Gone, Edit1 gives places 0 and 1. Restacking waits until all indexes are set, since stacking
// follows this order.
void CreationOrderCommand::apply(const std::vector<QString>& order)
{
    vcl::Component* root = m_model->root();
    int i = 0;
    for (const QString& name : order)
        if (vcl::Component* c = componentByName(root, name); c && c != root)
            c->setComponentIndex(i++);
    m_model->restack(root);
    for (vcl::Component* c : root->components())
        if (m_model->isContainer(c) || qobject_cast<vcl::Menu*>(c) || qobject_cast<vcl::MenuItem*>(c))
            m_model->restack(c);
    m_model->emitChanged(true);
}

void CreationOrderCommand::redo()
{
    if (!skipRedo())
        apply(m_after);
}

void CreationOrderCommand::undo() { apply(m_before); }

// QUndoCommand is not a QObject and has no tr(), so the caption is looked up in DesignModel's
// translation context.
TabOrderCommand::TabOrderCommand(
    DesignModel* model, QString parent, std::vector<QString> before, std::vector<QString> after)
    : DesignCommand(model, QCoreApplication::translate("vmo::ide::DesignModel", "Порядок перехода"))
    , m_parent(std::move(parent))
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

// Numbers the controls from 0 in list order; names that are missing or are not controls use up no
// number.
void TabOrderCommand::apply(const std::vector<QString>& order)
{
    vcl::Component* root = m_model->root();
    int i = 0;
    for (const QString& name : order)
        if (auto* c = qobject_cast<vcl::Control*>(componentByName(root, name)))
            c->setTabOrder(i++);
    m_model->emitChanged(false);
}

void TabOrderCommand::redo()
{
    if (!skipRedo())
        apply(m_after);
}

void TabOrderCommand::undo() { apply(m_before); }

} // namespace vmo::ide
