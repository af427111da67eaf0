#pragma once
// Component text: the form stream format. UTF-8 text, first line "component-text 1", then
//
//   object MainForm: TMainForm
//     Caption = 'Shop'                      string ('' doubles a quote, #13 a character code)
//     OnCreate = FormCreate                 event: the procedure name
//     Font.Style = [fsBold]                 sub-object path; set
//     Items = ('one' 'two')                 string list (Items.Strings = (...) is read too)
//     Panels = <item Width = 50 end>        collection
//     PopupMenu = Menu1                     reference (Name, or Form.Name of a used module)
//     Picture.Data = {89504E47...}          binary
//     inherited Grid1: TGrid                a component the class built: changes only
//       ...
//     end
//     object Button1: TButton               a component of the stream, nested in its parent
//     end
//   end
//
// Reading goes through the class registry: an unknown class, property or value fails the
// whole load, unless the caller skips single properties (ReadOptions::skipProperty); the
// stream itself is never changed. References are fixed up after every
// component has been read; one to a module that is not loaded yet can be kept pending
// (ReadOptions::pending) until that module appears. Whatever follows the closing `end` is ignored. Writing puts out
// only values that differ from a fresh instance of the class (or from the ancestor form's
// component for class-built components).

#include "platform/rtti/dispatch.h"
#include "platform/rtti/registry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QPointer>

#include <functional>
#include <vector>

class QIODevice;

namespace vmo::vcl {

class Component;
class Persistent;

enum class StreamKind {
    Empty,    // no bytes
    Ours,     // component text of a version we read
    Newer,    // component text of a later version
    Foreign,  // something else (an old binary form, another program's data)
};

StreamKind detectStream(QByteArrayView bytes);

// A failed read: the message names the line; foreign() tells a stream that is not ours.
class StreamError : public rtti::Error {
public:
    StreamError(const QString& message, int line, StreamKind kind = StreamKind::Ours);
    int line() const { return m_line; }
    StreamKind kind() const { return m_kind; }
    bool foreign() const { return m_kind == StreamKind::Foreign || m_kind == StreamKind::Newer; }

private:
    int m_line;
    StreamKind m_kind;
};

// References of read streams to components of other modules (Form.Name) whose module was
// not there yet, as when a form loads before the data module it names. They are set when
// resolve() finds the module; whoever loads the modules reports what is left at the end.
class PendingReferences {
public:
    struct Reference {
        QPointer<Component> root; // the module whose stream holds the reference
        QPointer<QObject> target;
        const rtti::PropertyInfo* property = nullptr;
        QString reference;
        int line = 0;
    };

    // Sets every pending reference whose module findModule now gives; a module that is found
    // without the named component fails that reference (handed to onError) and drops it.
    void resolve(const std::function<Component*(const QString& name)>& findModule,
        const std::function<void(Component* root, const StreamError& error)>& onError);
    // The references still pending, each as the error the read would have raised; the list
    // is left empty. References whose module or target is gone are dropped silently.
    std::vector<std::pair<QPointer<Component>, StreamError>> takeUnresolved();
    bool empty() const { return m_refs.empty(); }
    void add(Reference ref) { m_refs.push_back(std::move(ref)); }

private:
    std::vector<Reference> m_refs;
};

struct ReadOptions {
    // Finds a used module (another loaded form or data module) by name for Form.Name
    // references; the screen's forms and data modules are searched after it.
    std::function<Component*(const QString& name)> findModule;
    // Takes the root's name from the stream when the root has none (default) or always.
    bool renameRoot = false;
    // When set, an error of a single property (unknown, a value it cannot take, a reference
    // that does not resolve) is handed here and that property is skipped, as the class
    // library does when told to ignore it; the rest of the stream is read. Without it such
    // an error fails the whole read. Unknown classes and broken structure always fail it.
    std::function<void(const StreamError& error)> skipProperty;
    // When set, a Form.Name reference whose module is not found is kept here instead of
    // failing; the caller resolves it when the module appears.
    PendingReferences* pending = nullptr;
};

struct WriteOptions {
    // The class-built form to write deltas against; when null and the root's class builds
    // components of its own, a fresh instance of the class is made for it. Values of
    // class-built components are compared with the ancestor's, never with registered
    // defaults alone.
    Component* ancestor = nullptr;
};

// Reads a stream into root (made by the caller from the item kind's class). The stream's
// root class must be root's class or one of its ancestors or descendants.
void readComponent(QByteArrayView bytes, Component* root, const ReadOptions& options = {});
// Makes the root from the stream's class (owner as given) and reads it; raises StreamError.
Component* createFromStream(QByteArrayView bytes, QObject* owner, const ReadOptions& options = {});
QByteArray writeComponent(Component* root, const WriteOptions& options = {});

// Clipboard fragments and the designer's undo: some components of a root, each with what
// nests in it, as component text whose top level is a list of objects. The list must hold
// whatever nests in its components (a panel's controls, a grid's views).
QByteArray writeFragment(Component* root, const std::vector<Component*>& components);

struct FragmentOptions : ReadOptions {
    // The component each top-level object goes into (by its position in the fragment); the
    // root when unset or null.
    std::function<Component*(int index)> parentOf;
    // A free name for a component whose stored name the root has already; unset: a taken
    // name fails the read. References inside the fragment follow the new names.
    std::function<QString(const QString& className, const QString& name)> rename;
    // References to components the root and the used modules do not have are left nil
    // instead of failing the read (pasting into another form).
    bool dropUnresolved = false;
};

// Makes the fragment's components in root and returns them in stream order (what nests in
// a component after it). Raises StreamError and leaves nothing behind on failure.
std::vector<Component*> readFragment(QByteArrayView bytes, Component* root, const FragmentOptions& options = {});

// Published properties of a single object (collections: their items), for breakpoint and
// watch lists and the like.
QByteArray writeObjToStream(Persistent* object);
void readObjFromStream(QByteArrayView bytes, Persistent* object);

// Device and file forms of the same calls.
void readComponent(QIODevice& device, Component* root, const ReadOptions& options = {});
void saveToStream(Component* root, QIODevice& device, const WriteOptions& options = {});
void saveToFile(Component* root, const QString& fileName, const WriteOptions& options = {});

} // namespace vmo::vcl
