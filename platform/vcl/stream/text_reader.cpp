/*
 * Builds components from parsed component text and sets their properties through the registered
 * type information. The entry points at the end parse the whole text first, then hand the nodes to
 * a Reader, which creates or finds components, applies properties and recurses into children.
 * References to other components are collected as fixups and resolved after the last node, since a
 * target may come later in the text. Those whose module is not loaded can move on to
 * PendingReferences, which retries them later. When a read fails, the Reader deletes what it
 * created, ends the loading state and rethrows.
 */
#include "platform/vcl/application.h"
#include "platform/vcl/component.h"
#include "platform/vcl/control.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/stream/text_parser.h"
#include "platform/vcl/stream/value_text.h"
#include "platform/vcl/strings.h"

#include "platform/rtti/native_object.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QPointer>

namespace vmo::vcl {

using namespace text;
using rtti::TypeKind;

// StreamError is itself an rtti::Error, so a handler for StreamError has to stand before one for
// rtti::Error, as in guardedSet and PendingReferences::resolve.
StreamError::StreamError(const QString& message, int line, StreamKind kind)
    : rtti::Error(message, QStringLiteral("EReadError")), m_line(line), m_kind(kind)
{
}

// Accepts the magic word, a decimal version and optional blanks up to the line end or the end of
// the bytes. "component-text 1" is Ours, version 2 is Newer, and version 0 or a missing number is
// Foreign.
StreamKind detectStream(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return StreamKind::Empty;
    static constexpr QByteArrayView magic("component-text ");
    if (!bytes.startsWith(magic))
        return StreamKind::Foreign;
    qsizetype i = magic.size();
    int version = 0;
    bool digits = false;
    // The bound keeps the number from overflowing: the last step possible is from 99999 to at most
    // 999999. Digits left over after that are neither blank nor newline, so the header counts as
    // Foreign.
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && version < 100000) {
        version = version * 10 + (bytes[i] - '0');
        digits = true;
        ++i;
    }
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r'))
        ++i;
    if (!digits || (i < bytes.size() && bytes[i] != '\n'))
        return StreamKind::Foreign;
    return version == 1 ? StreamKind::Ours : version > 1 ? StreamKind::Newer : StreamKind::Foreign;
}

namespace {

// Used for error messages. A class that is not registered still gets a name, the one from Qt's
// meta object.
QString classNameOf(QObject* o)
{
    if (const rtti::ClassInfo* c = rtti::Registry::instance().classOf(o))
        return c->name;
    return QString::fromLatin1(o->metaObject()->className());
}

// A reference property waiting for its object. The target is a QPointer because a setter that runs
// later in the read may delete it; resolveFixups then skips the entry.
struct Fixup {
    QPointer<QObject> target;
    const rtti::PropertyInfo* property;
    QString reference;
    int line;
};

// Used for one read and then dropped, since its lists are not reset between runs. run reads a
// whole component, runFragment adds components to an existing root, and applyAll works without
// either on a single object.
class Reader {
public:
    Reader(Component* root, const ReadOptions& options) : m_root(root), m_options(options) { }

    // Order matters: the class check comes before any change, the loading state before any
    // property, the fixups after all children, and loaded() after the loading state has ended
    // everywhere.
    void run(const Node& node)
    {
        checkRootClass(node);
        m_root->setLoading(true);
        // The root goes in first, so the backward walk at the end reaches it last.
        m_touched.push_back(m_root);
        // What the root owns before reading, its class built.
        for (Component* c : m_root->components())
            c->setInherited(true);
        try {
            // A root that already has a name keeps it unless renameRoot is set. The name must be
            // settled before resolveFixups, because references to the root are compared with it.
            if (!node.name.isEmpty() && (m_root->name().isEmpty() || m_options.renameRoot))
                m_root->setName(node.name);
            applyAll(m_root, node.properties);
            for (const Node& child : node.children)
                readChild(child, m_root);
            resolveFixups();
        } catch (...) {
            // Newest first. Deleting one component may take others with it; their QPointers are
            // then null and deleting null does nothing. Values already set on the root and on
            // inherited components are not put back.
            for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
                delete it->data();
            for (const auto& c : m_touched)
                if (c)
                    c->setLoading(false);
            throw;
        }
        // Done for all components before the first loaded() call, so no loaded() meets another
        // component of this read still marked as loading. The pointers are tested again below
        // because loaded() can run code that deletes components.
        for (const auto& c : m_touched)
            if (c)
                c->setLoading(false);
        // Children first; the root last, so a form shows itself complete.
        for (auto it = m_touched.rbegin(); it != m_touched.rend(); ++it)
            if (*it)
                guarded(*it, [c = it->data()] { c->loaded(); });
    }

    // Returns the components made, nested ones included, each parent before its children. The root
    // is not put into the loading state and gets no loaded() call, because it is not in m_touched
    // here.
    std::vector<Component*> runFragment(const std::vector<Node>& nodes, const FragmentOptions& options)
    {
        m_fragment = &options;
        try {
            for (size_t i = 0; i < nodes.size(); ++i) {
                if (nodes[i].kind != Node::Object)
                    fail(nodes[i].line, QStringLiteral("A fragment holds new components only"));
                // The index is the position among the top-level nodes. Without a callback, or when
                // it gives null, the component goes under the root.
                Component* parent = options.parentOf ? options.parentOf(int(i)) : nullptr;
                readChild(nodes[i], parent ? parent : m_root);
            }
            resolveFixups();
        } catch (...) {
            for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
                delete it->data();
            for (const auto& c : m_touched)
                if (c)
                    c->setLoading(false);
            throw;
        }
        std::vector<Component*> made;
        for (const auto& c : m_touched)
            if (c) {
                c->setLoading(false);
                made.push_back(c.data());
            }
        for (auto it = m_touched.rbegin(); it != m_touched.rend(); ++it)
            if (*it)
                guarded(*it, [c = it->data()] { c->loaded(); });
        return made;
    }

    // With skipProperty set, a bad property is reported and the next one is still applied; without
    // it the first error ends the read. A StreamError is all that is caught here, so setters must
    // run through guardedSet, which converts other errors.
    static void applyAll(QObject* target, const std::vector<Property>& props, Reader* self)
    {
        for (const Property& p : props) {
            if (!self->m_options.skipProperty) {
                self->apply(target, p);
                continue;
            }
            try {
                self->apply(target, p);
            } catch (const StreamError& e) {
                self->m_options.skipProperty(e);
            }
        }
    }
    void applyAll(QObject* target, const std::vector<Property>& props) { applyAll(target, props, this); }

private:
    [[noreturn]] static void fail(int line, const QString& message)
    {
        throw StreamError(QStringLiteral("Line %1: %2").arg(line).arg(message), line);
    }

    void checkRootClass(const Node& node)
    {
        rtti::Registry& r = rtti::Registry::instance();
        const rtti::ClassInfo* mine = r.classOf(m_root);
        const rtti::ClassInfo* stored = r.findClass(node.className);
        if (!stored)
            fail(node.line, QStringLiteral("Class %1 not found").arg(node.className));
        // Either class may descend from the other: a form of a derived class can read the text of
        // its base and the other way round. Two unrelated classes are refused.
        if (!mine || (!r.inherits(mine, stored->name) && !r.inherits(stored, mine->name)))
            fail(node.line, QStringLiteral("The stream holds a %1, not a %2").arg(node.className, classNameOf(m_root)));
    }

    // An Object node makes a new component; Inherited and Inline nodes both look up one the root
    // already owns. Properties are applied before the children are read. Errors about the node
    // itself do not go to skipProperty, so they end the read.
    void readChild(const Node& node, Component* parent)
    {
        Component* c = nullptr;
        if (node.kind == Node::Object) {
            const rtti::ClassInfo* cls = rtti::Registry::instance().findClass(node.className);
            if (!cls)
                fail(node.line, QStringLiteral("Class %1 not found").arg(node.className));
            if (!cls->factory)
                fail(node.line, QStringLiteral("Class %1 cannot be created").arg(node.className));
            QString name = node.name;
            if (!name.isEmpty() && m_root->findComponent(name)) {
                // A name clash is an error except in a fragment with a rename callback. If Edit1
                // is taken and the callback gives Edit2, the pair edit1 -> Edit2 is kept so that
                // references inside the fragment follow the new component.
                if (!m_fragment || !m_fragment->rename)
                    fail(node.line, QStringLiteral("A component named %1 already exists").arg(name));
                name = m_fragment->rename(node.className, node.name);
                m_renames.insert(node.name.toCaseFolded(), name);
            }
            QObject* o = nullptr;
            try {
                rtti::CallArgs none;
                o = cls->factory(m_root, none);
            } catch (const rtti::Error& e) {
                fail(node.line, e.message());
            }
            c = qobject_cast<Component*>(o);
            if (!c) {
                // Not yet in m_created, so the rollback would not reach it.
                delete o;
                fail(node.line, QStringLiteral("%1 is not a component class").arg(node.className));
            }
            // Recorded before anything else is done with it: if a later step throws, the rollback
            // finds it.
            m_created.emplace_back(c);
            if (c->owner() != m_root)
                m_root->insertComponent(c);
            c->setLoading(true);
            m_touched.emplace_back(c);
            guardedSet(node.line, [&] {
                c->setName(name);
                parent->insertStreamChild(c);
            });
        } else {
            // Found by name and not added to m_created, so a failed read leaves it alive.
            c = m_root->findComponent(node.name);
            if (!c)
                fail(node.line, QStringLiteral("Ancestor for '%1' not found").arg(node.name));
            const rtti::ClassInfo* stored = rtti::Registry::instance().findClass(node.className);
            const rtti::ClassInfo* actual = rtti::Registry::instance().classOf(c);
            if (!stored || !actual || !rtti::Registry::instance().inherits(actual, stored->name))
                fail(node.line, QStringLiteral("%1 is a %2, not a %3").arg(node.name, classNameOf(c), node.className));
            c->setLoading(true);
            m_touched.emplace_back(c);
            // An inherited component moves only when the text nests it in something other than the
            // root. Listed directly under the root, a button that sits on a panel stays on the
            // panel.
            if (c->streamParent() != parent && parent != m_root)
                guardedSet(node.line, [&] { parent->insertStreamChild(c); });
        }
        applyAll(c, node.properties);
        for (const Node& child : node.children)
            readChild(child, c);
    }

    template <class F>
    static void guardedSet(int line, F&& f)
    {
        // Turns whatever standard or library error the call raises into a StreamError with the
        // line of the text. A StreamError passes unchanged because it already carries the more
        // exact line.
        try {
            f();
        } catch (const StreamError&) {
            throw;
        } catch (const rtti::Error& e) {
            fail(line, e.message());
        } catch (const VariantError& e) {
            fail(line, QString::fromUtf8(e.what()));
        } catch (const std::exception& e) {
            fail(line, QString::fromUtf8(e.what()));
        }
    }

    void apply(QObject* target, const Property& p)
    {
        const QStringList parts = p.path.split(u'.');
        QObject* obj = target;
        // Walks all parts but the last. For "Font.Style" one step replaces the target by its Font
        // object, and Style is then looked up on that. An unknown or empty step fails with the
        // name of the class reached so far.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            const Member m = findMember(obj, parts[i]);
            if (!m.property || !m.property->get || m.property->type.kind != TypeKind::Object)
                fail(p.line, QStringLiteral("Unknown property '%1' of %2").arg(parts[i], classNameOf(obj)));
            QObject* sub = nullptr;
            guardedSet(p.line, [&] { sub = objectValue(m.property->get(obj)); });
            if (!isSubObject(sub))
                fail(p.line, QStringLiteral("Property '%1' of %2 holds no object").arg(parts[i], classNameOf(obj)));
            obj = sub;
        }
        // Split always gives at least one part, so last() is valid. If the object reached is not a
        // Strings, the name Strings gets no special treatment and is looked up like any other.
        const QString& name = parts.last();
        // The class library writes a string list as List.Strings = (...).
        if (parts.size() > 1 && p.value.kind == Value::List && name.compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0)
            if (auto* list = qobject_cast<Strings*>(obj)) {
                guardedSet(p.line, [&] { list->setStringList(p.value.list); });
                return;
            }
        const Member m = findMember(obj, name);
        // Tried only after the lookup found nothing, so a component with its own Left or Top
        // property gets that one set instead.
        if (!m.property && !m.event && parts.size() == 1 && setDesignPosition(obj, p))
            return;
        if (m.event) {
            auto* holder = qobject_cast<Persistent*>(obj);
            if (!holder)
                fail(p.line, QStringLiteral("%1 cannot hold events").arg(classNameOf(obj)));
            // The handler is passed on as a name and is not looked up here. nil becomes an empty
            // string.
            if (p.value.kind == Value::Ident)
                holder->setEventBinding(m.event->name, p.value.s.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0 ? QString() : p.value.s);
            else if (p.value.kind == Value::String)
                holder->setEventBinding(m.event->name, p.value.s);
            else
                fail(p.line, QStringLiteral("Invalid value of event %1").arg(name));
            return;
        }
        if (!m.property || !m.property->published)
            fail(p.line, QStringLiteral("Unknown property '%1' of %2").arg(name, classNameOf(obj)));
        setProperty(obj, *m.property, p.value, p.line);
    }

    // Left and Top of a component that is not a control: where the designer shows it.
    static bool setDesignPosition(QObject* obj, const Property& p)
    {
        // False means "not mine", and apply goes on to report the unknown property. Controls are
        // left out here because their position is a property of their own.
        auto* c = qobject_cast<Component*>(obj);
        const bool left = p.path.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0;
        const bool top = p.path.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0;
        if (!c || qobject_cast<Control*>(c) || (!left && !top))
            return false;
        if (p.value.kind != Value::Integer || p.value.i < INT32_MIN || p.value.i > INT32_MAX)
            fail(p.line, QStringLiteral("Invalid property value of '%1'").arg(p.path));
        // Reads the point, changes one coordinate and writes it back, so Left = 40 and Top = 8
        // give (40, 8) in either order.
        QPoint pos = c->designPosition();
        (left ? pos.rx() : pos.ry()) = int(p.value.i);
        c->setDesignPosition(pos);
        return true;
    }

    // Object properties are filled or linked, the rest are converted and set. A collection or
    // string list goes into the object the property already holds, so it needs a getter and no
    // setter.
    void setProperty(QObject* obj, const rtti::PropertyInfo& prop, const Value& v, int line)
    {
        const rtti::TypeRef& t = prop.type;
        if (t.kind == TypeKind::Object) {
            if (v.kind == Value::Collection || v.kind == Value::List) {
                QObject* sub = nullptr;
                if (prop.get)
                    guardedSet(line, [&] { sub = objectValue(prop.get(obj)); });
                if (v.kind == Value::Collection) {
                    auto* coll = qobject_cast<Collection*>(sub);
                    if (!coll)
                        fail(line, QStringLiteral("Property '%1' is not a collection").arg(prop.name));
                    readCollection(coll, v, line);
                } else {
                    auto* list = qobject_cast<Strings*>(sub);
                    if (!list)
                        fail(line, QStringLiteral("Property '%1' is not a string list").arg(prop.name));
                    guardedSet(line, [&] { list->setStringList(v.list); });
                }
                return;
            }
            if (v.kind != Value::Ident)
                fail(line, QStringLiteral("Invalid property value of '%1'").arg(prop.name));
            if (!prop.set)
                fail(line, QStringLiteral("Property '%1' is read-only").arg(prop.name));
            if (v.s.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) {
                guardedSet(line, [&] { prop.set(obj, Variant(ObjectPtr())); });
                return;
            }
            // Even a reference to a component that already exists waits here, so that all of them
            // follow the same search order in resolve. prop is kept by address and has to stay
            // valid until the fixups are done.
            m_fixups.push_back(Fixup { obj, &prop, v.s, line });
            return;
        }
        if (!prop.set)
            fail(line, QStringLiteral("Property '%1' is read-only").arg(prop.name));
        const Variant value = convert(prop, v, line);
        guardedSet(line, [&] { prop.set(obj, value); });
    }

    // Chooses by the declared type first and the written form second. What does not fit goes to
    // bad(), whose return type only lets it stand in a return statement: it throws.
    static Variant convert(const rtti::PropertyInfo& prop, const Value& v, int line)
    {
        const rtti::TypeRef& t = prop.type;
        const auto bad = [&]() -> Variant { fail(line, QStringLiteral("Invalid property value of '%1'").arg(prop.name)); };
        switch (t.kind) {
        case TypeKind::Integer:
        case TypeKind::Int64:
        case TypeKind::Enum: {
            if (v.kind == Value::Integer)
                return t.kind == TypeKind::Int64 ? Variant(int64_t(v.i)) : Variant(int(v.i));
            if (v.kind != Value::Ident)
                return bad();
            if (t.kind == TypeKind::Enum) {
                const rtti::EnumInfo* e = rtti::Registry::instance().findEnum(t.name);
                const int ord = e ? e->valueOf(v.s) : -1;
                if (ord < 0)
                    return bad();
                return Variant(ord);
            }
            // An Integer or Int64 property may also be written as a named constant; a name
            // constantValue does not know is refused.
            Variant c;
            if (!constantValue(v.s, c))
                return bad();
            return c;
        }
        case TypeKind::Set: {
            // A plain number is taken as the finished mask: 5 means the elements with ordinals 0
            // and 2.
            if (v.kind == Value::Integer)
                return Variant(int(v.i));
            if (v.kind != Value::Set)
                return bad();
            const rtti::SetInfo* s = rtti::Registry::instance().findSet(t.name);
            const rtti::EnumInfo* e = s ? rtti::Registry::instance().findEnum(s->enumName) : nullptr;
            int mask = 0;
            // Each element sets the bit of its ordinal, so elements 0 and 2 give 1 | 4 = 5, and a
            // repeated element changes nothing. Numeric elements work even when the enum is not
            // registered.
            for (const QString& item : v.list) {
                bool numeric = false;
                int ord = item.toInt(&numeric);
                if (!numeric)
                    ord = e ? e->valueOf(item) : -1;
                // The mask is a 32-bit int, so 31 is the highest ordinal with a bit of its own.
                // Unknown names arrive here as -1.
                if (ord < 0 || ord > 31)
                    fail(line, QStringLiteral("Invalid set element '%1'").arg(item));
                mask |= 1 << ord;
            }
            return Variant(mask);
        }
        case TypeKind::Boolean:
            if (v.kind == Value::Ident && v.s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return Variant(true);
            if (v.kind == Value::Ident && v.s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return Variant(false);
            return bad();
        case TypeKind::Double:
        case TypeKind::Currency:
        case TypeKind::DateTime:
            if (v.kind == Value::Float)
                return t.kind == TypeKind::DateTime ? Variant::fromDate(v.d) : Variant(v.d);
            // A whole number is fine for a floating type: "3" gives 3.0.
            if (v.kind == Value::Integer)
                return t.kind == TypeKind::DateTime ? Variant::fromDate(double(v.i)) : Variant(double(v.i));
            return bad();
        case TypeKind::String:
        case TypeKind::Char:
            // Tested first, because a binary string type takes only the {...} form, while an
            // ordinary one takes only a quoted string.
            if (isBinary(t)) {
                if (v.kind != Value::Binary)
                    return bad();
                return variantOfBytes(v.bytes);
            }
            if (v.kind != Value::String)
                return bad();
            return Variant(v.s);
        case TypeKind::Variant:
            switch (v.kind) {
            // With no declared type to follow, the size decides: 2147483647 stays a 32-bit integer
            // and 2147483648 becomes a 64-bit one.
            case Value::Integer: return v.i >= INT32_MIN && v.i <= INT32_MAX ? Variant(int(v.i)) : Variant(int64_t(v.i));
            case Value::Float: return Variant(v.d);
            case Value::String: return Variant(v.s);
            case Value::Ident:
                if (v.s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                    return Variant(true);
                if (v.s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                    return Variant(false);
                if (v.s.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
                    return Variant::null();
                return bad();
            default: return bad();
            }
        default: return bad();
        }
    }

    // Replaces the contents: what the class put there when it was built is cleared before the
    // stored items are added. Item properties go through applyAll, so nested collections come back
    // here.
    void readCollection(Collection* coll, const Value& v, int line)
    {
        guardedSet(line, [&] {
            coll->beginUpdate();
            coll->clear();
        });
        try {
            for (const auto& item : v.items) {
                CollectionItem* it = nullptr;
                guardedSet(line, [&] { it = coll->add(); });
                applyAll(it, item);
            }
        } catch (...) {
            // Balances beginUpdate on the error path; without it the collection would stay in its
            // update state after the read failed.
            coll->endUpdate();
            throw;
        }
        guardedSet(line, [&] { coll->endUpdate(); });
    }

    // The caller's search comes first; the global components of the screen are asked when it is
    // missing or finds nothing.
    Component* findModule(const QString& name) const
    {
        if (m_options.findModule)
            if (Component* c = m_options.findModule(name))
                return c;
        if (Screen* s = Screen::current())
            return s->findGlobalComponent(name);
        return nullptr;
    }

    QObject* resolve(const QString& ref) const
    {
        const int dot = ref.indexOf(u'.');
        // Renames win over existing names. The root still owns the old Edit1 that caused the
        // clash, and a plain search would link the new component to it.
        if (dot < 0 && m_renames.contains(ref.toCaseFolded()))
            return m_root->findComponent(m_renames.value(ref.toCaseFolded()));
        // The nearest match wins: the root itself, then one of its components, then a module of
        // that name.
        if (dot < 0) {
            if (ref.compare(m_root->name(), Qt::CaseInsensitive) == 0)
                return m_root;
            if (Component* c = m_root->findComponent(ref))
                return c;
            return findModule(ref);
        }
        // "Form2.Edit1" searches Edit1 in Form2. The root is compared by name first, since it may
        // not be known as a module while it is being read.
        const QString module = ref.left(dot), name = ref.mid(dot + 1);
        Component* m = module.compare(m_root->name(), Qt::CaseInsensitive) == 0 ? m_root : findModule(module);
        return m ? m->findComponent(name) : nullptr;
    }

    // A Form.Name reference whose module is not loaded (yet).
    bool moduleMissing(const QString& ref) const
    {
        const int dot = ref.indexOf(u'.');
        if (dot <= 0)
            return false;
        const QString module = ref.left(dot);
        return module.compare(m_root->name(), Qt::CaseInsensitive) != 0 && !findModule(module);
    }

    // Called after the last node, when all components of the text exist and have their names.
    void resolveFixups()
    {
        for (const Fixup& f : m_fixups) {
            if (!f.target)
                continue;
            // Handed over only if the caller gave a list. A loaded module that lacks the component
            // is not "missing" and becomes an error below.
            if (m_options.pending && moduleMissing(f.reference)) {
                m_options.pending->add({ m_root, f.target, f.property, f.reference, f.line });
                continue;
            }
            try {
                QObject* o = resolve(f.reference);
                // Comes before the error test: a fragment with dropUnresolved leaves the property
                // unset without a report.
                if (!o && m_fragment && m_fragment->dropUnresolved)
                    continue;
                if (!o)
                    fail(f.line, QStringLiteral("Unresolved reference to '%1'").arg(f.reference));
                guardedSet(f.line, [&] { f.property->set(f.target, Variant(ObjectPtr(rtti::NativeObject::of(o)))); });
            } catch (const StreamError& e) {
                if (!m_options.skipProperty)
                    throw;
                m_options.skipProperty(e);
            }
        }
    }

    Component* m_root;
    // Held by reference, so the options must outlive the reader.
    const ReadOptions& m_options;
    // New components only, in order of creation; this is what a rollback deletes.
    std::vector<QPointer<Component>> m_created;
    // Everything that was put into the loading state: the root in run, inherited components and
    // new ones.
    std::vector<QPointer<Component>> m_touched;
    std::vector<Fixup> m_fixups;
    const FragmentOptions* m_fragment = nullptr;
    QHash<QString, QString> m_renames; // stored name (case-folded) -> the name given
};

QString unresolvedText(const PendingReferences::Reference& r)
{
    return QStringLiteral("Line %1: Unresolved reference to '%2'").arg(r.line).arg(r.reference);
}

} // namespace

// Retries each reference once. One whose module is still absent is kept; one that is set or fails
// is dropped, and a failure goes to onError if there is one.
void PendingReferences::resolve(const std::function<Component*(const QString& name)>& findModule,
    const std::function<void(Component* root, const StreamError& error)>& onError)
{
    // Setting a property may load more modules, which resolve again: work on a copy.
    std::vector<Reference> refs;
    // Empties m_refs first, so references added by a nested load do not disturb the loop.
    refs.swap(m_refs);
    std::vector<Reference> still;
    for (Reference& r : refs) {
        // The form or the component holding the property is gone, so the reference is dropped
        // without a report.
        if (!r.root || !r.target)
            continue;
        const int dot = r.reference.indexOf(u'.');
        Component* module = findModule(r.reference.left(dot));
        if (!module) {
            still.push_back(std::move(r));
            continue;
        }
        // The module is there, so a component missing from it now is final: the error is reported
        // and the reference is not tried again.
        Component* c = module->findComponent(r.reference.mid(dot + 1));
        try {
            if (!c)
                throw StreamError(unresolvedText(r), r.line);
            r.property->set(r.target, Variant(ObjectPtr(rtti::NativeObject::of(c))));
        } catch (const StreamError& e) {
            if (onError)
                onError(r.root, e);
        } catch (const rtti::Error& e) {
            if (onError)
                onError(r.root, StreamError(QStringLiteral("Line %1: %2").arg(r.line).arg(e.message()), r.line));
        } catch (const VariantError& e) {
            if (onError)
                onError(r.root, StreamError(QStringLiteral("Line %1: %2").arg(r.line).arg(QString::fromUtf8(e.what())), r.line));
        } catch (const std::exception& e) {
            if (onError)
                onError(r.root, StreamError(QStringLiteral("Line %1: %2").arg(r.line).arg(QString::fromUtf8(e.what())), r.line));
        }
    }
    // References added during the loop are put behind those still waiting, and nothing from a
    // nested load is lost.
    for (Reference& r : m_refs)
        still.push_back(std::move(r));
    m_refs.swap(still);
}

// Ends the waiting: empties the list and gives an error for each reference whose root and target
// are still alive.
std::vector<std::pair<QPointer<Component>, StreamError>> PendingReferences::takeUnresolved()
{
    std::vector<std::pair<QPointer<Component>, StreamError>> out;
    for (const Reference& r : m_refs)
        if (r.root && r.target)
            out.emplace_back(r.root, StreamError(unresolvedText(r), r.line));
    m_refs.clear();
    return out;
}

void readComponent(QByteArrayView bytes, Component* root, const ReadOptions& options)
{
    if (!root)
        throw StreamError(QStringLiteral("No component to read into"), 0);
    // Parsed before the root is touched, so a syntax error leaves it unchanged.
    const Node node = parse(bytes);
    Reader(root, options).run(node);
}

Component* createFromStream(QByteArrayView bytes, QObject* owner, const ReadOptions& options)
{
    const Node node = parse(bytes);
    const rtti::ClassInfo* cls = rtti::Registry::instance().findClass(node.className);
    if (!cls || !cls->factory)
        throw StreamError(QStringLiteral("Line %1: Class %2 not found").arg(node.line).arg(node.className), node.line);
    rtti::CallArgs none;
    QObject* o = cls->factory(owner, none);
    auto* root = qobject_cast<Component*>(o);
    if (!root) {
        delete o;
        throw StreamError(QStringLiteral("%1 is not a component class").arg(node.className), node.line);
    }
    // Watches the root, because code run during the read might delete it. The delete in the
    // handler then gets null instead of a dead pointer.
    QPointer<Component> guard(root);
    try {
        Reader(root, options).run(node);
    } catch (...) {
        delete guard.data();
        throw;
    }
    return root;
}

std::vector<Component*> readFragment(QByteArrayView bytes, Component* root, const FragmentOptions& options)
{
    if (!root)
        throw StreamError(QStringLiteral("No component to read into"), 0);
    const std::vector<Node> nodes = parseFragment(bytes);
    return Reader(root, options).runFragment(nodes, options);
}

// Fills an existing object, which must have exactly the class named in the text; unlike
// checkRootClass this does not accept a related class.
void readObjFromStream(QByteArrayView bytes, Persistent* object)
{
    const Node node = parse(bytes);
    const QString cls = object->className();
    if (node.className.compare(cls, Qt::CaseInsensitive) != 0)
        throw StreamError(QStringLiteral("Line %1: The stream holds a %2, not a %3").arg(node.line).arg(node.className, cls), node.line);
    if (auto* coll = qobject_cast<Collection*>(object)) {
        // A collection has no other stored property than Items, so anything else in the text is
        // refused.
        for (const Property& p : node.properties) {
            if (p.path.compare(QLatin1String("Items"), Qt::CaseInsensitive) != 0 || p.value.kind != Value::Collection)
                throw StreamError(QStringLiteral("Line %1: Unknown property '%2' of %3").arg(p.line).arg(p.path, cls), p.line);
            // Parse every item into a scratch collection first, so a bad item leaves the
            // caller's collection as it was.
            Collection scratch(nullptr, coll->itemClass());
            ReadOptions none;
            // A null root works here because applyAll never uses it; run, readChild and the
            // resolving of references do.
            Reader r(nullptr, none);
            for (const auto& item : p.value.items)
                Reader::applyAll(scratch.add(), item, &r);
            coll->assign(&scratch);
        }
        return;
    }
    ReadOptions none;
    Reader r(nullptr, none);
    Reader::applyAll(object, node.properties, &r);
}

// Reads from the device's current position to its end, so the text has to be the last thing in it.
void readComponent(QIODevice& device, Component* root, const ReadOptions& options)
{
    readComponent(device.readAll(), root, options);
}

} // namespace vmo::vcl
