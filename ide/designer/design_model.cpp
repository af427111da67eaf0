/*
 * Holds the state of one designed root component, namely its selection, modes and undo stack, and
 * carries out the edits made to it. An edit usually passes editable(), or movable() when positions
 * change, and a refusal goes out as a signal with a reason. It then follows one of two paths: it
 * pushes a command that makes the change, or it changes the components first and pushes a command
 * marked done. Commands refer to components by name, while the selection keeps guarded pointers.
 * Changes made elsewhere arrive through the notifier methods at the end.
 */
#include "ide/designer/design_model.h"

#include "ide/designer/design_commands.h"

#include "platform/rtti/registry.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/control.h"
#include "platform/vcl/form.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stream/component_text.h"

#include <QSet>

#include <algorithm>

namespace vmo::ide {

namespace {

// Control classes other controls can be placed on; packages' containers derive from them.
const char* const containerClasses[] = { "TForm", "TPanel", "TGroupBox", "TScrollBox", "TTabSheet", "TToolBar", "TDataModule" };

} // namespace

// A control takes the whole rectangle, while another component has only an icon position, so the
// size is dropped for it. Null is ignored, since the cast of null is null.
void applyBounds(vcl::Component* c, const QRect& r)
{
    if (auto* ctl = qobject_cast<vcl::Control*>(c))
        ctl->setBounds(r.left(), r.top(), r.width(), r.height());
    else if (c)
        c->setDesignPosition(r.topLeft());
}

// Registering makes componentRenamed() and componentDestroyed() run for changes that don't come
// through this model; the destructor has to undo it.
DesignModel::DesignModel(vcl::Component* root, QObject* parent) : QObject(parent), m_root(root)
{
    vcl::RegisterNotifier(this);
}

DesignModel::~DesignModel()
{
    vcl::UnregisterNotifier(this);
    // The commands were given a pointer to this model, so they are destroyed here, while its
    // members still exist.
    m_undo.clear();
}

// ---- modes ----

void DesignModel::setReadOnly(bool on, const QString& reason)
{
    // The reason is dropped when the mode is switched off, so an old text can't turn up in a later
    // refusal.
    m_readOnly = on;
    m_readOnlyReason = on ? reason : QString();
}

// The lock stops moving and sizing through movable(), but property, event and name edits check
// only editable(). The signal is sent although no bounds change, so that views can show the new
// state.
void DesignModel::setLocked(bool on)
{
    m_locked = on;
    emit geometryChanged();
}

void DesignModel::refuse(const QString& reason) { emit refused(reason); }

// The gate for edits. It isn't a plain query: on failure it emits refused() with the reason, so
// callers just return. After it succeeds m_root may be used without a null test.
bool DesignModel::editable()
{
    if (m_readOnly) {
        refuse(m_readOnlyReason.isEmpty() ? tr("Форма открыта только для чтения") : tr("Форма открыта только для чтения: %1").arg(m_readOnlyReason));
        return false;
    }
    if (!m_root) {
        refuse(tr("Нет проектируемой формы"));
        return false;
    }
    return true;
}

// Adds the lock to the checks of editable(). Only one refusal is emitted, because a failed
// editable() has already reported its own.
bool DesignModel::movable()
{
    if (!editable())
        return false;
    if (m_locked) {
        refuse(tr("Перемещение компонентов запрещено"));
        return false;
    }
    return true;
}

// Listeners hear of a changed tree before they are told to refresh positions. modified() goes out
// for both kinds of change.
void DesignModel::emitChanged(bool structure)
{
    if (structure)
        emit structureChanged();
    emit geometryChanged();
    emit modified();
}

// ---- queries ----

bool DesignModel::isNonVisual(vcl::Component* c) const
{
    // A component with a design parent, such as an item inside a menu, doesn't count, because it
    // has no icon of its own on the root.
    return c && c != m_root && !qobject_cast<vcl::Control*>(c) && !c->designParent();
}

// The root accepts children whatever its class. Below it a control qualifies when its registered
// class inherits from one of containerClasses, so a class derived from TPanel passes without being
// listed. A control whose class isn't registered is no container.
bool DesignModel::isContainer(vcl::Component* c) const
{
    if (!c)
        return false;
    if (c == m_root)
        return true;
    if (!qobject_cast<vcl::Control*>(c))
        return false;
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassInfo* cls = r.classOf(c);
    if (!cls)
        return false;
    for (const char* name : containerClasses)
        if (r.inherits(cls, QLatin1String(name)))
            return true;
    return false;
}

bool DesignModel::isInherited(vcl::Component* c) const
{
    // Two sources count: the component's own flag, and its name in the list of ancestor names,
    // compared without regard to case. The root is never inherited in this sense, and an unnamed
    // component can only qualify by its flag.
    return c && c != m_root && (c->isInherited() || (!c->name().isEmpty() && m_ancestorNames.contains(c->name(), Qt::CaseInsensitive)));
}

// The reading side of applyBounds(). An icon has its stored position and the fixed icon size; null
// gives an empty rectangle.
QRect DesignModel::boundsOf(vcl::Component* c) const
{
    if (auto* ctl = qobject_cast<vcl::Control*>(c))
        return QRect(ctl->left(), ctl->top(), ctl->width(), ctl->height());
    if (c)
        return QRect(c->designPosition(), iconSize());
    return QRect();
}

// Finds spots for icons that have no position yet. It stores the positions directly, with no undo
// step and no modified() signal, and returns false if there was nothing to place.
bool DesignModel::placeUnplacedIcons()
{
    if (!m_root)
        return false;
    std::vector<vcl::Component*> unplaced;
    std::vector<QRect> icons, controls;
    for (vcl::Component* c : m_root->components()) {
        // A position of (0, 0) counts as not placed. Icons that have a position, and controls
        // lying directly on the root, are collected as obstacles; deeper controls are left out
        // because their coordinates are relative to another parent.
        if (isNonVisual(c))
            (c->designPosition().isNull() ? unplaced.push_back(c) : icons.push_back(boundsOf(c)));
        else if (auto* ctl = qobject_cast<vcl::Control*>(c); ctl && ctl->parentControl() == m_root)
            controls.push_back(boundsOf(c));
    }
    if (unplaced.empty())
        return false;
    // A root that is no control, and so has no client size, gets a working area of 400 by 300.
    auto* form = qobject_cast<vcl::Control*>(m_root.data());
    const QSize area = form ? QSize(form->clientWidth(), form->clientHeight()) : QSize(400, 300);
    // Room for the caption under each icon.
    const QSize cell = iconSize() + QSize(28, 20);
    const std::vector<QPoint> places = freeIconPlaces(int(unplaced.size()), iconSize(), cell, area, m_grid, icons, controls);
    // Stops at the shorter list: if fewer places than icons come back, the remaining icons keep
    // (0, 0) and are tried again on the next call.
    for (size_t i = 0; i < unplaced.size() && i < places.size(); ++i)
        unplaced[i]->setDesignPosition(places[i]);
    emit geometryChanged();
    return true;
}

std::vector<vcl::Component*> DesignModel::designComponents() const
{
    std::vector<vcl::Component*> out;
    if (!m_root)
        return out;
    // The root comes first, followed by its components in creation order. Those without a name are
    // left out.
    out.push_back(m_root);
    for (vcl::Component* c : m_root->components())
        if (!c->name().isEmpty())
            out.push_back(c);
    return out;
}

// ---- selection ----

std::vector<vcl::Component*> DesignModel::selection() const
{
    // A selected component may have been destroyed since it was picked. Its QPointer is then null,
    // and the entry is skipped here rather than removed.
    std::vector<vcl::Component*> out;
    for (const auto& p : m_selection)
        if (p)
            out.push_back(p.data());
    return out;
}

// The first live entry of the selection is the current component, so the order of m_selection
// matters. With nothing selected it is the root, which may itself be null.
vcl::Component* DesignModel::current() const
{
    for (const auto& p : m_selection)
        if (p)
            return p.data();
    return m_root.data();
}

bool DesignModel::isSelected(vcl::Component* c) const
{
    return std::any_of(m_selection.begin(), m_selection.end(), [c](const QPointer<vcl::Component>& p) { return p == c; });
}

// A null component without add clears the selection. The signal is sent even if the selection ends
// up the same.
void DesignModel::select(vcl::Component* c, bool add)
{
    if (!add)
        m_selection.clear();
    if (c && !isSelected(c))
        m_selection.emplace_back(c);
    emit selectionChanged();
}

// Keeps the order of the list and drops nulls and repeats, so the first valid entry becomes
// current().
void DesignModel::setSelection(const std::vector<vcl::Component*>& list)
{
    m_selection.clear();
    for (vcl::Component* c : list)
        if (c && !isSelected(c))
            m_selection.emplace_back(c);
    emit selectionChanged();
}

void DesignModel::toggle(vcl::Component* c)
{
    if (!c)
        return;
    // Taking a component out also sweeps away entries whose component is gone, so they don't count
    // in the size test below.
    if (isSelected(c))
        std::erase_if(m_selection, [c](const QPointer<vcl::Component>& p) { return p.isNull() || p == c; });
    else
        m_selection.emplace_back(c);
    // The root goes when something else is selected with it.
    if (m_selection.size() > 1)
        std::erase_if(m_selection, [this](const QPointer<vcl::Component>& p) { return p == m_root; });
    emit selectionChanged();
}

void DesignModel::selectAll()
{
    std::vector<vcl::Component*> all;
    // Takes the icons and the controls placed directly on the root. A button inside a panel is
    // left out, since it moves along with the panel.
    for (vcl::Component* c : designComponents())
        if (c != m_root && (isNonVisual(c) || (qobject_cast<vcl::Control*>(c) && c->streamParent() == m_root)))
            all.push_back(c);
    setSelection(all);
}

void DesignModel::clearSelection() { setSelection({}); }

// The selected components that have bounds of their own. The root is left out, and so are
// components nested in a non-control, such as menu items, which can't be moved on the form.
std::vector<vcl::Component*> DesignModel::selectedControlsAndIcons() const
{
    std::vector<vcl::Component*> out;
    for (vcl::Component* c : selection())
        if (c != m_root && (qobject_cast<vcl::Control*>(c) || isNonVisual(c)))
            out.push_back(c);
    return out;
}

// ---- components ----

void DesignModel::addDefaults(vcl::Component* made)
{
    // A new grid shows data at once: a table view and the level that holds it.
    if (rtti::Registry::instance().inherits(rtti::Registry::instance().classOf(made), QStringLiteral("TcxGrid"))) {
        // Both classes must be registered with a factory before anything is made; otherwise the
        // grid stays empty.
        rtti::Registry& r = rtti::Registry::instance();
        const rtti::ClassInfo* viewClass = r.findClass(QStringLiteral("TcxGridDBTableView"));
        const rtti::ClassInfo* levelClass = r.findClass(QStringLiteral("TcxGridLevel"));
        if (!viewClass || !levelClass || !viewClass->factory || !levelClass->factory)
            return;
        rtti::CallArgs none;
        auto* view = qobject_cast<vcl::Component*>(viewClass->factory(m_root, none));
        auto* level = qobject_cast<vcl::Component*>(levelClass->factory(m_root, none));
        if (!view || !level)
            return;
        // The view is named before the link is written, because the level refers to it by name.
        // For a grid called cxGrid1 the first free names are cxGrid1DBTableView1 and
        // cxGrid1Level1.
        view->setName(uniqueName(made->name() + QStringLiteral("DBTableView")));
        level->setName(uniqueName(made->name() + QStringLiteral("Level")));
        made->insertStreamChild(view);
        made->insertStreamChild(level);
        // A failed link is tolerated: the grid, view and level stay, just unconnected. Exceptions
        // of other types go on to insertComponent(), which rolls back.
        try {
            writeValue(m_root, resolvePath(level, QStringLiteral("GridView")), StoredValue { StoredValue::Reference, {}, {}, {}, view->name() },
                       findModule);
        } catch (const DesignError&) {
        }
    }
}

// Drops the leading T and appends the first free number: TButton gives Button1, or Button2 when
// Button1 exists. A base that isn't a valid identifier is replaced by Component. The root's own
// name is checked separately, without regard to case, because findComponent() is asked only about
// what lies under the root.
QString DesignModel::uniqueName(const QString& className) const
{
    QString base = className;
    if (base.size() > 1 && (base[0] == u'T' || base[0] == u't'))
        base = base.mid(1);
    if (!vcl::isValidIdent(base))
        base = QStringLiteral("Component");
    for (int i = 1;; ++i) {
        const QString candidate = base + QString::number(i);
        if (!m_root || (!m_root->findComponent(candidate) && m_root->name().compare(candidate, Qt::CaseInsensitive) != 0))
            return candidate;
    }
}

// Creates a component, places it and records it as one undo step. The checks before the try block
// refuse without having created anything; after that, a failure deletes the new component and
// reports the message. Returns null when refused.
vcl::Component* DesignModel::insertComponent(const QString& className, vcl::Component* parent, const QRect& rect)
{
    if (!editable())
        return nullptr;
    if (m_lite) {
        refuse(tr("В этом конструкторе компоненты палитры не вставляются"));
        return nullptr;
    }
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassInfo* cls = r.findClass(className);
    if (!cls || !cls->factory) {
        refuse(tr("Класс %1 не зарегистрирован").arg(className));
        return nullptr;
    }
    if (!parent)
        parent = m_root;
    const bool control = r.inherits(cls, QStringLiteral("TControl"));
    // A page control takes its pages only; other controls go onto a page.
    const bool page = r.inherits(cls, QStringLiteral("TTabSheet"));
    // Reads as two cases. On a page control only a page is accepted. On another parent a page is
    // refused, and so is a control if the parent is no container; a non-visual component passes.
    if (qobject_cast<vcl::PageControl*>(parent) ? !page : (control && !isContainer(parent)) || page) {
        refuse(tr("%1 не может содержать элементы управления").arg(parent->name()));
        return nullptr;
    }
    if (control && qobject_cast<vcl::DataModule*>(m_root.data())) {
        refuse(tr("Элементы управления не помещаются в модуль данных"));
        return nullptr;
    }
    if (r.inherits(cls, QStringLiteral("TForm")) || r.inherits(cls, QStringLiteral("TDataModule"))) {
        refuse(tr("%1 не помещается на форму").arg(className));
        return nullptr;
    }
    // A guarded pointer, so the cleanup below deletes nothing if the component was never made or
    // is already gone.
    QPointer<vcl::Component> made;
    try {
        rtti::CallArgs none;
        QObject* o = cls->factory(m_root, none);
        made = qobject_cast<vcl::Component*>(o);
        // If the factory returned an object that is no component, made is null and the catch block
        // couldn't free it, so it is deleted here.
        if (!made) {
            delete o;
            throw DesignError(tr("%1 не компонент").arg(className));
        }
        made->setName(uniqueName(cls->name));
        if (auto* ctl = qobject_cast<vcl::Control*>(made.data())) {
            // The control joins its parent before it gets bounds, as these are relative to that
            // parent.
            parent->insertStreamChild(ctl);
            QRect b = rect;
            // A rectangle without an area, as from a plain click, gives only the position; the
            // size is the one the new control came with.
            if (b.width() <= 0 || b.height() <= 0)
                b.setSize(QSize(ctl->width(), ctl->height()));
            if (m_snap)
                b = snapRect(b, m_grid);
            ctl->setBounds(b.left(), b.top(), b.width(), b.height());
        } else {
            // A menu item goes into its menu, a view into its grid; other components stand
            // on the root as icons.
            if (parent != m_root)
                parent->insertStreamChild(made);
            // A non-control parent that didn't take the component is an error. A control parent
            // that didn't take it is fine: the component then becomes an icon on the root.
            if (parent != m_root && !made->streamParent() && !qobject_cast<vcl::Control*>(parent))
                throw DesignError(tr("%1 не может содержать %2").arg(parent->name(), className));
            if (!made->streamParent()) {
                // The point is relative to the chosen parent, but the icon will stand on the root,
                // so it is converted. A click at (10, 10) in a panel whose client area starts at
                // (100, 50) of the root's gives (110, 60).
                QPoint p = rect.topLeft();
                if (auto* pc = qobject_cast<vcl::Control*>(parent); pc && parent != m_root && pc->clientWidget())
                    if (auto* rc = qobject_cast<vcl::Control*>(m_root.data()); rc && rc->clientWidget())
                        p = pc->clientWidget()->mapTo(rc->clientWidget(), p);
                made->setDesignPosition(m_snap ? snapRect(QRect(p, iconSize()), m_grid).topLeft() : p);
            }
        }
        // Runs before the snapshot, so that a grid's view and level already exist when it is
        // taken.
        addDefaults(made);
        auto* cmd = new ComponentsCommand(this, takeSnapshot(this, { made.data() }), true, tr("Вставка %1").arg(made->name()));
        // QUndoStack::push() calls redo() at once. The component is already in place, so the
        // command is marked done first to keep it from being inserted twice.
        cmd->markDone();
        m_undo.push(cmd);
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        delete made.data();
        refuse(message);
        return nullptr;
    }
    select(made);
    emitChanged(true);
    return made;
}

bool DesignModel::deleteSelection()
{
    if (!editable())
        return false;
    // Deletion is all or nothing: one inherited component in the selection refuses the whole
    // request. A selected root is merely passed over.
    std::vector<vcl::Component*> doomed;
    for (vcl::Component* c : selection()) {
        if (c == m_root)
            continue;
        if (isInherited(c)) {
            refuse(tr("Компонент %1 создан классом формы и не может быть удалён").arg(c->name()));
            return false;
        }
        doomed.push_back(c);
    }
    if (doomed.empty())
        return false;
    // A container of the user's own may hold an inherited component, so the nested ones are
    // checked too, before anything is removed.
    for (vcl::Component* c : withNested(m_root, doomed))
        if (isInherited(c)) {
            refuse(tr("Компонент %1 создан классом формы и не может быть удалён").arg(c->name()));
            return false;
        }
    try {
        // The snapshot has to be taken while the components still exist, because it is what undo
        // restores them from. The command isn't marked done here: pushing it performs the
        // deletion.
        ComponentSnapshot s = takeSnapshot(this, doomed);
        vcl::Component* parent = doomed.front()->streamParent();
        m_undo.push(new ComponentsCommand(this, std::move(s), false, tr("Удаление")));
        if (parent && parent != m_root && componentByName(m_root, parent->name()) == parent)
            select(parent);
        else
            clearSelection();
    } catch (...) {
        refuse(errorMessage(std::current_exception()));
        return false;
    }
    return true;
}

QByteArray DesignModel::copySelection() const
{
    std::vector<vcl::Component*> list;
    for (vcl::Component* c : selection())
        if (c != m_root)
            list.push_back(c);
    // Errors while writing also give an empty array, without a refused() signal; callers take
    // empty to mean there is nothing to copy.
    if (list.empty() || !m_root)
        return QByteArray();
    try {
        return vcl::writeFragment(m_root, withNested(m_root, list));
    } catch (...) {
        return QByteArray();
    }
}

bool DesignModel::cutSelection(QByteArray* fragment)
{
    if (!editable())
        return false;
    // The copy is made first, since the components are gone after the deletion. The caller's
    // fragment is filled only once the deletion has succeeded, so a refused cut leaves it
    // untouched.
    const QByteArray bytes = copySelection();
    if (bytes.isEmpty())
        return false;
    if (!deleteSelection())
        return false;
    if (fragment)
        *fragment = bytes;
    return true;
}

bool DesignModel::paste(const QByteArray& fragment, vcl::Component* parent)
{
    if (!editable())
        return false;
    // With no parent given, the current component is used if it is a container, then its stream
    // parent if that is one, and the root as the last resort. With a button on a panel selected,
    // the paste lands on the panel.
    if (!parent) {
        vcl::Component* c = current();
        parent = isContainer(c) ? c : (c && c->streamParent() && isContainer(c->streamParent()) ? c->streamParent() : m_root.data());
    }
    std::vector<vcl::Component*> made;
    try {
        vcl::FragmentOptions options;
        options.findModule = findModule;
        options.dropUnresolved = true;
        options.parentOf = [parent](int) { return parent; };
        std::vector<QString> taken;
        // Pasted components get fresh names from their class, and their old names are ignored. If
        // Button1 is free and two buttons are pasted, the first becomes Button1; the second gets
        // the same answer from uniqueName(), finds it taken and becomes Button1_1.
        options.rename = [this, &taken](const QString& className, const QString&) {
            QString name = uniqueName(className);
            // Names given earlier in this paste are not in the root yet.
            for (int i = 1; std::find(taken.begin(), taken.end(), name) != taken.end(); ++i)
                name = uniqueName(className) + QStringLiteral("_") + QString::number(i);
            taken.push_back(name);
            return name;
        };
        made = vcl::readFragment(fragment, m_root, options);
        if (made.empty())
            return false;
        // What the fragment contains is known only after reading, so this check throws and leaves
        // the removal to the catch block.
        if (qobject_cast<vcl::DataModule*>(m_root.data()))
            for (vcl::Component* c : made)
                if (qobject_cast<vcl::Control*>(c))
                    throw DesignError(tr("Элементы управления не помещаются в модуль данных"));
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        // Deleting one component may destroy others in the list. The guarded pointers then turn
        // null, and deleting null does nothing. Going backwards takes later components first.
        const std::vector<QPointer<vcl::Component>> doomed(made.begin(), made.end());
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            delete it->data();
        refuse(message);
        return false;
    }
    // Keeps those whose stream parent isn't part of the paste. Of a pasted panel with two buttons
    // only the panel is listed, so the buttons aren't selected separately.
    std::vector<vcl::Component*> top;
    for (vcl::Component* c : made)
        if (!c->streamParent() || std::find(made.begin(), made.end(), c->streamParent()) == made.end())
            top.push_back(c);
    auto* cmd = new ComponentsCommand(this, takeSnapshot(this, top), true, tr("Вставка"));
    // readFragment() has already added the components, so the redo() called by push must not add
    // them again.
    cmd->markDone();
    m_undo.push(cmd);
    setSelection(top);
    emitChanged(true);
    return true;
}

// ---- bounds ----

bool DesignModel::pushBounds(const std::vector<std::pair<vcl::Component*, QRect>>& after, const QString& text)
{
    // Components whose bounds stay the same are dropped, and if none is left no undo step is made
    // and the result is false. Entries carry names instead of pointers, so the stack doesn't
    // depend on a component staying alive.
    std::vector<SetBoundsCommand::Entry> entries;
    for (const auto& [c, r] : after) {
        const QRect before = boundsOf(c);
        if (before != r)
            entries.push_back({ nameInRoot(m_root, c), before, r });
    }
    if (entries.empty())
        return false;
    m_undo.push(new SetBoundsCommand(this, std::move(entries), text.isEmpty() ? tr("Перемещение") : text));
    return true;
}

bool DesignModel::setBounds(const std::vector<std::pair<vcl::Component*, QRect>>& bounds, const QString& text)
{
    if (!movable())
        return false;
    return pushBounds(bounds, text);
}

// Shows bounds during a drag without an undo step; commitBounds() finishes it. The flags are
// tested directly instead of through movable(), so a drag doesn't emit a refusal at each step.
bool DesignModel::previewBounds(const std::vector<std::pair<vcl::Component*, QRect>>& bounds)
{
    if (m_readOnly || m_locked)
        return false;
    for (const auto& [c, r] : bounds)
        applyBounds(c, r);
    emit geometryChanged();
    return true;
}

// The caller passes the bounds from before the preview, and the present ones are taken as the
// result. If a control went from left 10 to left 50 while previewing, the entry holds 10 as before
// and 50 as after.
bool DesignModel::commitBounds(const std::vector<std::pair<vcl::Component*, QRect>>& before, const QString& text)
{
    // Editing may have become forbidden during the drag, so the previewed components are put back
    // where they were.
    if (!movable()) {
        for (const auto& [c, r] : before)
            applyBounds(c, r);
        emit geometryChanged();
        return false;
    }
    std::vector<SetBoundsCommand::Entry> entries;
    for (const auto& [c, r] : before)
        if (c && boundsOf(c) != r)
            entries.push_back({ nameInRoot(m_root, c), r, boundsOf(c) });
    if (entries.empty())
        return false;
    auto* cmd = new SetBoundsCommand(this, std::move(entries), text.isEmpty() ? tr("Перемещение") : text);
    // The preview has already moved the components, so the command must not apply itself on push;
    // for the same reason emitChanged() is called here.
    cmd->markDone();
    m_undo.push(cmd);
    emitChanged(false);
    return true;
}

// Shifts the selected controls and icons by an offset. Pushing the command does the moving.
bool DesignModel::moveSelection(int dx, int dy)
{
    if (!movable())
        return false;
    std::vector<SetBoundsCommand::Entry> entries;
    for (vcl::Component* c : selectedControlsAndIcons()) {
        const QRect b = boundsOf(c);
        entries.push_back({ nameInRoot(m_root, c), b, b.translated(dx, dy) });
    }
    if (entries.empty())
        return false;
    auto* cmd = new SetBoundsCommand(this, std::move(entries), tr("Перемещение"));
    // Unlike the other bounds commands, this one and that of resizeSelection() may merge, so a run
    // of small steps can become one undo step.
    cmd->setMergeable(true);
    m_undo.push(cmd);
    return true;
}

bool DesignModel::resizeSelection(int dw, int dh)
{
    if (!movable())
        return false;
    std::vector<SetBoundsCommand::Entry> entries;
    for (vcl::Component* c : selection())
        if (qobject_cast<vcl::Control*>(c)) {
            const QRect b = boundsOf(c);
            QRect a = b;
            // The size stops at zero: a width of 5 changed by -8 becomes 0, not -3. The top left
            // corner stays where it is. A selected root that is a control is resized too.
            a.setWidth(std::max(0, b.width() + dw));
            a.setHeight(std::max(0, b.height() + dh));
            entries.push_back({ nameInRoot(m_root, c), b, a });
        }
    if (entries.empty())
        return false;
    auto* cmd = new SetBoundsCommand(this, std::move(entries), tr("Изменение размера"));
    cmd->setMergeable(true);
    m_undo.push(cmd);
    return true;
}

// ---- properties ----

bool DesignModel::setProperty(vcl::Component* target, const QString& path, const StoredValue& value)
{
    if (!editable() || !target)
        return false;
    // A name has rules of its own, so it goes through rename(), with its checks and its own
    // command.
    if (path.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 && value.kind == StoredValue::Scalar)
        return rename(target, value.scalar.toString());
    StoredValue before;
    PropertyRef ref;
    try {
        ref = resolvePath(target, path);
        // A path can also resolve to an event, which is refused here; setEvent() handles those.
        if (!ref.property)
            throw DesignError(tr("%1 — событие, а не свойство").arg(path));
        before = readValue(m_root, ref);
    } catch (...) {
        refuse(errorMessage(std::current_exception()));
        return false;
    }
    // Setting the value it already has makes no undo step.
    if (before == value)
        return false;
    // Flags a change may clear on its way (a font's or colour's change clears ParentFont or
    // ParentColor): undo puts them back.
    std::vector<std::pair<QString, StoredValue>> flags;
    if (const rtti::ClassInfo* cls = rtti::Registry::instance().classOf(target))
        for (const rtti::PropertyInfo* p : rtti::Registry::instance().publishedProperties(cls))
            if (p->type.kind == rtti::TypeKind::Boolean && p->get && p->set && p->name.startsWith(QLatin1String("Parent"))
                && p->name.compare(path, Qt::CaseInsensitive) != 0) {
                // Flags are read before the write, since afterwards their old state would be lost.
                // One that can't be read is left out and doesn't stop the change.
                try {
                    flags.emplace_back(p->name, readValue(m_root, resolvePath(target, p->name)));
                } catch (const DesignError&) {
                }
            }
    try {
        writeValue(m_root, ref, value, findModule);
    } catch (...) {
        // The component refused it: the old value stays (set it back in case the setter
        // changed something before it failed).
        const QString message = errorMessage(std::current_exception());
        try {
            if (!(readValue(m_root, ref) == before))
                writeValue(m_root, ref, before, findModule);
        } catch (...) {
        }
        refuse(message);
        emit geometryChanged();
        return false;
    }
    // A setter may adjust what it is given, so the value is read back and that result goes into
    // the command. If reading fails, the requested value is recorded.
    StoredValue after = value;
    try {
        after = readValue(m_root, ref); // what the component made of it
    } catch (...) {
    }
    // Only flags that really changed are stored with the command. If setting a font switched
    // ParentFont from true to false, that pair is kept, and undo restores it along with the font.
    std::vector<SetPropertyCommand::Companion> companions;
    for (const auto& [name, was] : flags) {
        try {
            const StoredValue now = readValue(m_root, resolvePath(target, name));
            if (!(now == was))
                companions.push_back({ name, was, now });
        } catch (const DesignError&) {
        }
    }
    auto* cmd = new SetPropertyCommand(this, nameInRoot(m_root, target), path, before, after, tr("%1.%2").arg(target->name(), path),
                                       std::move(companions));
    cmd->markDone();
    m_undo.push(cmd);
    // A change to a collection's text may add or remove items, so it is reported as a change of
    // structure.
    emitChanged(value.kind == StoredValue::CollectionText);
    return true;
}

bool DesignModel::setScalar(vcl::Component* target, const QString& path, const Variant& value)
{
    StoredValue v;
    v.scalar = value;
    return setProperty(target, path, v);
}

bool DesignModel::setPropertyOnSelection(const QString& path, const StoredValue& value)
{
    if (!editable())
        return false;
    // With nothing selected the value goes to the root.
    const std::vector<vcl::Component*> list = selection().empty() ? std::vector<vcl::Component*> { m_root.data() } : selection();
    // Each setProperty() call pushes its own command; the macro joins them into one undo step.
    m_undo.beginMacro(path);
    bool any = false;
    for (vcl::Component* c : list)
        any = setProperty(c, path, value) || any;
    m_undo.endMacro();
    return any;
}

bool DesignModel::setEvent(vcl::Component* target, const QString& eventPath, const QString& procedure)
{
    if (!editable() || !target)
        return false;
    // An empty procedure name is allowed and removes the binding.
    if (!procedure.isEmpty() && !vcl::isValidIdent(procedure)) {
        refuse(tr("«%1» не является именем процедуры").arg(procedure));
        return false;
    }
    QString before;
    try {
        // The path may lead to an event of a nested object, so the binding is read from and
        // written to the holder that was resolved, not the target itself.
        const PropertyRef ref = resolvePath(target, eventPath);
        auto* holder = qobject_cast<vcl::Persistent*>(ref.holder);
        if (!ref.event || !holder)
            throw DesignError(tr("%1 — не событие").arg(eventPath));
        before = holder->eventBinding(ref.event->name);
        if (before == procedure)
            return false;
        holder->setEventBinding(ref.event->name, procedure);
    } catch (...) {
        refuse(errorMessage(std::current_exception()));
        return false;
    }
    auto* cmd = new SetEventCommand(this, nameInRoot(m_root, target), eventPath, before, procedure,
                                    tr("%1.%2").arg(target->name(), eventPath));
    cmd->markDone();
    m_undo.push(cmd);
    emitChanged(false);
    return true;
}

bool DesignModel::rename(vcl::Component* target, const QString& newName)
{
    if (!editable() || !target)
        return false;
    // An inherited component keeps its name, since isInherited() may know it by that name alone.
    if (isInherited(target)) {
        refuse(tr("Компонент %1 создан классом формы и не может быть переименован").arg(target->name()));
        return false;
    }
    const QString old = target->name();
    if (old == newName)
        return false;
    try {
        if (newName.isEmpty())
            throw DesignError(tr("Имя компонента не может быть пустым"));
        // While the counter is raised, componentRenamed() stays silent; emitChanged() reports the
        // rename once, after the command is on the stack.
        ++m_quiet;
        target->setName(newName);
        --m_quiet;
    } catch (...) {
        // The throw for an empty name comes before the counter is raised, so the lower bound keeps
        // it from reaching -1, which would count as quiet from then on.
        m_quiet = std::max(0, m_quiet - 1);
        refuse(errorMessage(std::current_exception()));
        return false;
    }
    auto* cmd = new RenameCommand(this, old, newName, target == m_root, tr("Переименование %1").arg(old));
    cmd->markDone();
    m_undo.push(cmd);
    emitChanged(true);
    return true;
}

// ---- arranging ----

bool DesignModel::alignToGrid()
{
    if (!movable())
        return false;
    // Components already on the grid come back unchanged from snapRect() and are dropped by
    // pushBounds().
    std::vector<std::pair<vcl::Component*, QRect>> after;
    for (vcl::Component* c : selectedControlsAndIcons())
        after.emplace_back(c, snapRect(boundsOf(c), m_grid));
    return pushBounds(after, tr("Выровнять по сетке"));
}

void DesignModel::restack(vcl::Component* parent)
{
    if (!m_root)
        return;
    // Raising the parent's controls one after another in creation order leaves the last created on
    // top, so the creation order decides what covers what.
    for (vcl::Component* c : m_root->components())
        if (auto* ctl = qobject_cast<vcl::Control*>(c); ctl && ctl->parentControl() == parent && ctl->widget())
            ctl->widget()->raise();
    // Menu items follow the creation order as well.
    vcl::MenuItem* holder = qobject_cast<vcl::MenuItem*>(parent);
    if (auto* menu = qobject_cast<vcl::Menu*>(parent))
        holder = menu->items();
    if (!holder)
        return;
    std::vector<vcl::MenuItem*> items;
    for (int i = 0; i < holder->count(); ++i)
        items.push_back(holder->item(i));
    // Items are compared by their index in the owner. If the menu is already in that order, it
    // isn't touched.
    std::vector<vcl::MenuItem*> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](vcl::MenuItem* a, vcl::MenuItem* b) { return a->componentIndex() < b->componentIndex(); });
    if (sorted == items)
        return;
    // Takes the items out first and adds them back in sorted order, as add() is called without a
    // position.
    for (vcl::MenuItem* i : items)
        holder->remove(i);
    for (vcl::MenuItem* i : sorted)
        holder->add(i);
}

bool DesignModel::bringToFront()
{
    // Front means the end of the creation order, because restack() raises later controls above
    // earlier ones.
    return moveSelectionInCreationOrder(true, tr("На передний план"));
}

bool DesignModel::sendToBack()
{
    return moveSelectionInCreationOrder(false, tr("На задний план"));
}

bool DesignModel::moveSelectionInCreationOrder(bool toEnd, const QString& text)
{
    if (!editable())
        return false;
    std::vector<QString> before;
    for (vcl::Component* c : m_root->components())
        before.push_back(c->name());
    // Works on a copy, and collects the selected components in creation order, so they keep their
    // order among themselves. From A, B, C, D with B and D selected, front gives A, C, B, D and
    // back gives B, D, A, C.
    std::vector<vcl::Component*> order(m_root->components().begin(), m_root->components().end());
    std::vector<vcl::Component*> moved;
    for (vcl::Component* c : order)
        if (isSelected(c) && c != m_root)
            moved.push_back(c);
    if (moved.empty())
        return false;
    std::erase_if(order, [this](vcl::Component* c) { return isSelected(c); });
    order.insert(toEnd ? order.end() : order.begin(), moved.begin(), moved.end());
    std::vector<QString> after;
    for (vcl::Component* c : order)
        after.push_back(c->name());
    // Components already at that end need no undo step.
    if (after == before)
        return false;
    m_undo.push(new CreationOrderCommand(this, before, after, text));
    return true;
}

bool DesignModel::align(HorizontalAlign h, VerticalAlign v)
{
    if (!movable())
        return false;
    std::vector<vcl::Component*> list = selectedControlsAndIcons();
    std::vector<QRect> rects;
    std::vector<QSize> parents;
    for (vcl::Component* c : list) {
        rects.push_back(boundsOf(c));
        auto* ctl = qobject_cast<vcl::Control*>(c);
        // Centring needs the parent's client size. An icon is measured against the root; if there
        // is no control to measure, an empty size is passed.
        vcl::Control* p = ctl ? ctl->parentControl() : qobject_cast<vcl::Control*>(m_root.data());
        parents.push_back(p ? QSize(p->clientWidth(), p->clientHeight()) : QSize());
    }
    // The three lists run in parallel, and the result must hold one rectangle per input in the
    // same order, because it is matched by index below.
    const std::vector<QRect> out = alignRects(rects, parents, h, v);
    std::vector<std::pair<vcl::Component*, QRect>> after;
    for (size_t i = 0; i < list.size(); ++i)
        after.emplace_back(list[i], out[i]);
    return pushBounds(after, tr("Выравнивание"));
}

bool DesignModel::size(const SizeRequest& width, const SizeRequest& height)
{
    if (!movable())
        return false;
    // Icons are left out because their size is fixed, and so is the root. The order of selection
    // is kept, since results are matched to components by index.
    std::vector<vcl::Component*> list;
    std::vector<QRect> rects;
    for (vcl::Component* c : selection())
        if (qobject_cast<vcl::Control*>(c) && c != m_root) {
            list.push_back(c);
            rects.push_back(boundsOf(c));
        }
    const std::vector<QRect> out = sizeRects(rects, width, height);
    std::vector<std::pair<vcl::Component*, QRect>> after;
    for (size_t i = 0; i < list.size(); ++i)
        after.emplace_back(list[i], out[i]);
    return pushBounds(after, tr("Размер"));
}

bool DesignModel::scale(int percent)
{
    if (!movable())
        return false;
    // Takes the same components as size(): selected controls without the root or icons.
    std::vector<vcl::Component*> list;
    std::vector<QRect> rects;
    for (vcl::Component* c : selection())
        if (qobject_cast<vcl::Control*>(c) && c != m_root) {
            list.push_back(c);
            rects.push_back(boundsOf(c));
        }
    const std::vector<QRect> out = scaleRects(rects, percent);
    std::vector<std::pair<vcl::Component*, QRect>> after;
    for (size_t i = 0; i < list.size(); ++i)
        after.emplace_back(list[i], out[i]);
    return pushBounds(after, tr("Масштаб"));
}

bool DesignModel::setTabOrder(vcl::Control* parent, const std::vector<vcl::Control*>& order)
{
    if (!editable() || !parent)
        return false;
    // The present order is rebuilt from the tab numbers of the listed controls, so that it can be
    // compared with the wanted one. Controls with a negative tab order are left out of it.
    std::vector<vcl::Control*> current;
    for (vcl::Control* c : parent->controls())
        if (c->tabOrder() >= 0 && std::find(order.begin(), order.end(), c) != order.end())
            current.push_back(c);
    std::sort(current.begin(), current.end(), [](vcl::Control* a, vcl::Control* b) { return a->tabOrder() < b->tabOrder(); });
    std::vector<QString> before, after;
    for (vcl::Control* c : current)
        before.push_back(c->name());
    // Nulls and controls lying on another parent are dropped, since a tab order applies within one
    // parent.
    for (vcl::Control* c : order)
        if (c && c->parentControl() == parent)
            after.push_back(c->name());
    if (before == after || after.empty())
        return false;
    m_undo.push(new TabOrderCommand(this, nameInRoot(m_root, parent), before, after));
    return true;
}

bool DesignModel::setCreationOrder(const std::vector<vcl::Component*>& order)
{
    if (!editable())
        return false;
    std::vector<QString> before, after;
    for (vcl::Component* c : m_root->components())
        before.push_back(c->name());
    for (vcl::Component* c : order)
        if (c && c->owner() == m_root)
            after.push_back(c->name());
    // The new order must have as many components as the root owns; a partial list is turned down
    // without a signal. Foreign and null entries were filtered out above, so they make the list
    // too short.
    if (after.size() != before.size() || after == before)
        return false;
    m_undo.push(new CreationOrderCommand(this, before, after, tr("Порядок создания")));
    return true;
}

void DesignModel::undo()
{
    // Undo is an edit as well, so a read-only form refuses it with a message, while an empty stack
    // is silently ignored. The lock isn't checked.
    if (!editable() || !m_undo.canUndo())
        return;
    m_undo.undo();
}

void DesignModel::redo()
{
    if (!editable() || !m_undo.canRedo())
        return;
    m_undo.redo();
}

QByteArray DesignModel::save() const
{
    // With the root gone the result is an empty array.
    if (!m_root)
        return QByteArray();
    return vcl::writeComponent(m_root);
}

// ---- outside changes ----

void DesignModel::componentRenamed(vcl::Component* c, const QString&, const QString&)
{
    // Skips renames made by rename() itself, and components that are neither the root nor owned by
    // it, as the notifier isn't tied to one form.
    if (m_quiet || !m_root || (c != m_root && c->owner() != m_root))
        return;
    emit structureChanged();
}

void DesignModel::componentDestroyed(vcl::Component* c)
{
    // While the root is being destroyed its components go one by one; reporting each would make
    // listeners read a tree that is falling apart.
    if (!m_root || c == m_root || c->owner() != m_root || m_root->destroying())
        return;
    // The entry is removed before structureChanged() goes out, so listeners that then ask for the
    // selection don't get the dying component.
    if (isSelected(c)) {
        std::erase_if(m_selection, [c](const QPointer<vcl::Component>& p) { return p.isNull() || p == c; });
        emit selectionChanged();
    }
    emit structureChanged();
}

} // namespace vmo::ide
