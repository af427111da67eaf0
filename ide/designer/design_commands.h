#pragma once
// The undo steps of the designer. Each names what it changes (components by name, properties
// by path) and applies it through the component model, so undo and redo survive deleting and
// re-making components. A step whose change was applied before it was pushed (a live drag,
// a property the model has just set) skips its first redo.

#include "ide/designer/design_values.h"

#include <QRect>
#include <QUndoCommand>

#include <vector>

namespace vmo::ide {

class DesignModel;

class DesignCommand : public QUndoCommand {
public:
    DesignCommand(DesignModel* model, const QString& text) : QUndoCommand(text), m_model(model) { }
    // The change is in place already: the first redo does nothing.
    void markDone() { m_skipRedo = true; }

protected:
    bool skipRedo()
    {
        const bool skip = m_skipRedo;
        m_skipRedo = false;
        return skip;
    }
    DesignModel* m_model;

private:
    bool m_skipRedo = false;
};

class SetBoundsCommand : public DesignCommand {
public:
    struct Entry {
        QString name;
        QRect before;
        QRect after;
    };
    SetBoundsCommand(DesignModel* model, std::vector<Entry> entries, const QString& text);
    void redo() override;
    void undo() override;
    // Consecutive nudges of the same components make one step.
    int id() const override { return m_mergeable ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override;
    void setMergeable(bool on) { m_mergeable = on; }

private:
    void apply(bool after);
    std::vector<Entry> m_entries;
    bool m_mergeable = false;
};

class SetPropertyCommand : public DesignCommand {
public:
    // Other properties the change moved with it (a font's change clears ParentFont), by
    // path: their values before and after.
    struct Companion {
        QString path;
        StoredValue before;
        StoredValue after;
    };
    SetPropertyCommand(DesignModel* model, QString target, QString path, StoredValue before, StoredValue after, const QString& text,
                       std::vector<Companion> companions = {});
    void redo() override;
    void undo() override;

private:
    void apply(bool after);
    QString m_target;
    QString m_path;
    StoredValue m_before;
    StoredValue m_after;
    std::vector<Companion> m_companions;
};

class SetEventCommand : public DesignCommand {
public:
    SetEventCommand(DesignModel* model, QString target, QString path, QString before, QString after, const QString& text);
    void redo() override;
    void undo() override;

private:
    void apply(const QString& procedure);
    QString m_target;
    QString m_path;
    QString m_before;
    QString m_after;
};

class RenameCommand : public DesignCommand {
public:
    RenameCommand(DesignModel* model, QString before, QString after, bool isRoot, const QString& text);
    void redo() override;
    void undo() override;

private:
    void apply(const QString& from, const QString& to);
    QString m_before;
    QString m_after;
    bool m_root;
};

// Components present or absent: what a delete removes and an insert or paste adds, kept as
// a fragment of component text with the places they had.
struct ComponentSnapshot {
    QByteArray fragment;
    std::vector<QString> parents;                 // stream parent of each top-level object ("" the root)
    std::vector<std::pair<QString, int>> indexes; // name -> place in the root's list, ascending
    std::vector<HeldReference> references;        // held by other components
    std::vector<QString> names;                   // every component, in stream order
};

// The components with what nests in them (controls on them, views of a grid, fields of a
// data set), in the root's order.
std::vector<vcl::Component*> withNested(vcl::Component* root, const std::vector<vcl::Component*>& components);
ComponentSnapshot takeSnapshot(DesignModel* model, const std::vector<vcl::Component*>& components);
// Makes the snapshot's components again where they were; returns them.
std::vector<vcl::Component*> restoreSnapshot(DesignModel* model, const ComponentSnapshot& s);
// Clears the references to them and frees them.
void removeSnapshot(DesignModel* model, const ComponentSnapshot& s);

class ComponentsCommand : public DesignCommand {
public:
    // adding: redo makes the components (insert, paste); otherwise redo removes them.
    ComponentsCommand(DesignModel* model, ComponentSnapshot snapshot, bool adding, const QString& text);
    void redo() override;
    void undo() override;

private:
    void present(bool on);
    ComponentSnapshot m_snapshot;
    bool m_adding;
};

// The order of the root's components (creation order; the stacking of controls follows it).
class CreationOrderCommand : public DesignCommand {
public:
    CreationOrderCommand(DesignModel* model, std::vector<QString> before, std::vector<QString> after, const QString& text);
    void redo() override;
    void undo() override;

private:
    void apply(const std::vector<QString>& order);
    std::vector<QString> m_before;
    std::vector<QString> m_after;
};

class TabOrderCommand : public DesignCommand {
public:
    TabOrderCommand(DesignModel* model, QString parent, std::vector<QString> before, std::vector<QString> after);
    void redo() override;
    void undo() override;

private:
    void apply(const std::vector<QString>& order);
    QString m_parent;
    std::vector<QString> m_before;
    std::vector<QString> m_after;
};

} // namespace vmo::ide
