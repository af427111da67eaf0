#pragma once
// The model of one design surface: the designed root (a form or data module in the design
// state) with its selection, its undo stack and every command the designer offers. Every
// change goes through a command on the undo stack and through the component model's own
// setters and the component text reader and writer, so what the designer shows and saves
// is exactly what the loader reads.
//
// Commands name components and properties by name and path, not by pointer, so undo and
// redo survive deletion and re-creation. A refused command (read-only, lite designer,
// locked positions, a value the component refuses) changes nothing and emits refused().

#include "ide/designer/design_values.h"
#include "ide/designer/geometry.h"

#include "platform/vcl/component.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUndoStack>

#include <functional>
#include <vector>

namespace vmo::vcl {
class Control;
}

namespace vmo::ide {

class DesignModel : public QObject, private vcl::ComponentNotifier {
    Q_OBJECT
public:
    explicit DesignModel(vcl::Component* root, QObject* parent = nullptr);
    ~DesignModel() override;

    vcl::Component* root() const { return m_root.data(); }
    QUndoStack* undoStack() { return &m_undo; }

    // ---- modes ----
    // Read-only: every mutating command is refused with the reason (a form that cannot be
    // read, an item attached to the debugger).
    void setReadOnly(bool on, const QString& reason = QString());
    bool readOnly() const { return m_readOnly; }
    QString readOnlyReason() const { return m_readOnlyReason; }
    // The lite designer (the about box): nothing is inserted from the palette.
    void setLite(bool on) { m_lite = on; }
    bool lite() const { return m_lite; }
    // Locked positions: controls are neither moved nor sized.
    void setLocked(bool on);
    bool locked() const { return m_locked; }
    QSize grid() const { return m_grid; }
    void setGrid(const QSize& g) { m_grid = g.isValid() && !g.isEmpty() ? g : QSize(8, 8); }
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on) { m_snap = on; }

    // The components the form's class builds itself (from the ancestor form the host
    // gives): they are neither deleted nor renamed.
    void setAncestorComponents(const QStringList& names) { m_ancestorNames = names; }

    // Other forms and data modules references may name (Module.Name).
    ModuleFinder findModule;
    std::function<std::vector<vcl::Component*>()> usedModules;

    // ---- what the designer shows ----
    // Components the surface draws as icons: not controls, not nested in another component.
    bool isNonVisual(vcl::Component* c) const;
    // Controls other controls can be placed on.
    bool isContainer(vcl::Component* c) const;
    // Whether the component was made by its form's class (written as an inherited delta):
    // it cannot be deleted or renamed.
    bool isInherited(vcl::Component* c) const;
    // Bounds as the designer edits them: a control's in its parent's client area, an
    // icon's position (with the icon size) in the root's.
    QRect boundsOf(vcl::Component* c) const;
    static QSize iconSize() { return QSize(28, 28); }
    // Gives the icons that have no place yet (the form text stored none: all sit in the
    // corner) free places on the grid, clear of the other icons and, where there is room,
    // of the controls. No undo step; false when every icon had a place.
    bool placeUnplacedIcons();
    // Components of the root that the user may select (the root first).
    std::vector<vcl::Component*> designComponents() const;

    // ---- selection ----
    std::vector<vcl::Component*> selection() const;
    vcl::Component* current() const; // the first selected, or the root
    bool isSelected(vcl::Component* c) const;
    void select(vcl::Component* c, bool add = false);
    void setSelection(const std::vector<vcl::Component*>& list);
    void toggle(vcl::Component* c);
    void selectAll();
    void clearSelection();

    // ---- commands (false: refused, nothing changed) ----
    // A new component of the class on parent (a container control; the root when null) at
    // rect in parent's client coordinates (an empty size takes the class's own size); the
    // new component is selected. Null when refused.
    vcl::Component* insertComponent(const QString& className, vcl::Component* parent, const QRect& rect);
    // New bounds for components (boundsOf coordinates), one undo step.
    bool setBounds(const std::vector<std::pair<vcl::Component*, QRect>>& bounds, const QString& text = QString());
    bool moveSelection(int dx, int dy);
    bool resizeSelection(int dw, int dh);
    // Live moves while dragging: applied without an undo step; commitBounds makes the step
    // from the bounds before the drag.
    bool previewBounds(const std::vector<std::pair<vcl::Component*, QRect>>& bounds);
    bool commitBounds(const std::vector<std::pair<vcl::Component*, QRect>>& before, const QString& text);

    bool deleteSelection();
    QByteArray copySelection() const;
    bool cutSelection(QByteArray* fragment);
    // Makes the fragment's components on parent (the selected container, else the root);
    // taken names get new ones. The new components are selected.
    bool paste(const QByteArray& fragment, vcl::Component* parent = nullptr);

    // A property of a component (or of its sub-object, by path) in one undo step.
    bool setProperty(vcl::Component* target, const QString& path, const StoredValue& value);
    bool setScalar(vcl::Component* target, const QString& path, const Variant& value);
    // The same property on every selected component.
    bool setPropertyOnSelection(const QString& path, const StoredValue& value);
    // Binds an event to a procedure (empty: unbinds).
    bool setEvent(vcl::Component* target, const QString& eventPath, const QString& procedure);
    bool rename(vcl::Component* target, const QString& newName);

    bool alignToGrid();
    bool bringToFront();
    bool sendToBack();
    bool align(HorizontalAlign h, VerticalAlign v);
    bool size(const SizeRequest& width, const SizeRequest& height);
    bool scale(int percent);
    // The tab order of parent's controls (those in the list, in that order).
    bool setTabOrder(vcl::Control* parent, const std::vector<vcl::Control*>& order);
    // The creation order of the root's components.
    bool setCreationOrder(const std::vector<vcl::Component*>& order);

    void undo();
    void redo();

    // The designed root as component text (what the project model stores).
    QByteArray save() const;
    // A name for a new component of the class that the root does not have.
    QString uniqueName(const QString& className) const;

    // ---- for the commands ----
    void emitChanged(bool structure);
    void refuse(const QString& reason);
    // False (and refused) when the form may not change now.
    bool editable();
    // The same, and positions not locked.
    bool movable();
    // Controls stack, and menu items follow, in the creation order.
    void restack(vcl::Component* parent);

signals:
    void selectionChanged();
    // After every change of the designed root (the item becomes modified).
    void modified();
    // Components were added, removed or renamed.
    void structureChanged();
    // Bounds changed (also while dragging).
    void geometryChanged();
    void refused(const QString& reason);

private:
    void componentRenamed(vcl::Component* c, const QString& oldName, const QString& newName) override;
    void componentDestroyed(vcl::Component* c) override;
    std::vector<vcl::Component*> selectedControlsAndIcons() const;
    bool pushBounds(const std::vector<std::pair<vcl::Component*, QRect>>& after, const QString& text);
    // The selected components to the end (front) or the start (back) of the creation order.
    bool moveSelectionInCreationOrder(bool toEnd, const QString& text);
    // What a new component of some classes comes with (a grid's view and level).
    void addDefaults(vcl::Component* made);

    QPointer<vcl::Component> m_root;
    QUndoStack m_undo;
    std::vector<QPointer<vcl::Component>> m_selection;
    QSize m_grid { 8, 8 };
    QString m_readOnlyReason;
    QStringList m_ancestorNames;
    bool m_readOnly = false;
    bool m_lite = false;
    bool m_locked = false;
    bool m_snap = true;
    int m_quiet = 0; // inside a command: notifications are ours
};

// Applies bounds as boundsOf gives them.
void applyBounds(vcl::Component* c, const QRect& r);

} // namespace vmo::ide
