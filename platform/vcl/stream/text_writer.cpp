/*
 * Turns a component tree, a chosen set of components or a single object into indented text that
 * holds only what differs from a baseline. The functions at the end set up a Writer per call; it
 * groups components under their stream parents first, then walks the nodes, writing each one's
 * properties, events and child nodes. A value's baseline is the ancestor's object, the registered
 * default or a fresh instance of the class. The text gathers in one string that becomes UTF-8 at
 * the end, and the fresh instances live as long as the Writer.
 */
#include "platform/vcl/component.h"
#include "platform/vcl/control.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/stream/value_text.h"
#include "platform/vcl/strings.h"

#include "platform/rtti/native_object.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace vmo::vcl {

using namespace text;
using rtti::TypeKind;

namespace {

// Characters below 32 go outside the quotes as # and their decimal code, and a quote inside the
// text is doubled. So a line feed in a value never breaks the output line: a, line feed, b becomes
// 'a'#10'b', and it's becomes 'it''s'.
QString quote(const QString& s)
{
    QString out;
    bool open = false;
    for (const QChar c : s) {
        if (c.unicode() < 32) {
            if (open) {
                out += u'\'';
                open = false;
            }
            out += u'#' + QString::number(c.unicode());
            continue;
        }
        if (!open) {
            out += u'\'';
            open = true;
        }
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    if (open)
        out += u'\'';
    // The loop yields nothing for an empty string. The bare pair of quotes keeps it apart from the
    // empty literal that makes writeProps skip a property.
    if (out.isEmpty())
        out = QStringLiteral("''");
    return out;
}

// Starts from 17 significant digits, which are enough to restore any double, and takes a shorter
// form if one reads back equal. Infinity and NaN are written as 0.
QString formatDouble(double d)
{
    if (!std::isfinite(d))
        return QStringLiteral("0");
    QString s = QString::number(d, 'g', 17);
    // The shortest text that reads back to the same value.
    for (int prec = 1; prec < 17; ++prec) {
        // The 'g' format may switch to an exponent: 0.1 stops at one digit as 0.1, and 100 stops
        // at one digit as 1e+02.
        const QString t = QString::number(d, 'g', prec);
        if (t.toDouble() == d) {
            s = t;
            break;
        }
    }
    // Keeps a whole number recognisable as floating point: 5 becomes 5.0, while 1e+20 already
    // shows it by its exponent.
    if (!s.contains(u'.') && !s.contains(u'e'))
        s += QLatin1String(".0");
    return s;
}

// Holds the state of one run. The run methods append to m_out and fill m_children without clearing
// them first, so an instance serves a single call.
class Writer {
public:
    Writer(Component* root, Component* ancestor) : m_root(root), m_ancestor(ancestor) { }

    // The prototypes belong to the Writer. They must outlive the whole walk, since run() may use
    // one of them as m_ancestor. Null entries are harmless to delete.
    ~Writer()
    {
        for (auto it = m_prototypes.begin(); it != m_prototypes.end(); ++it)
            delete it.value();
    }

    QByteArray run()
    {
        m_out = QStringLiteral("component-text 1\n");
        // Nesting: each owned component under its stream parent, in owned order.
        for (Component* c : m_root->components()) {
            // A parent that is neither the root nor owned by it gets no node in this text, so a
            // component grouped under it would never be reached. Such a component, like one
            // without a parent, goes directly under the root.
            Component* p = c->streamParent();
            if (!p || (p != m_root && p->owner() != m_root))
                p = m_root;
            m_children[p].push_back(c);
        }
        // A class that builds components of its own: the form is written as changes against
        // a fresh instance, also when it was made new rather than read from a stream.
        if (!m_ancestor)
            if (auto* fresh = qobject_cast<Component*>(prototype(m_root)); fresh && fresh->componentCount() > 0)
                m_ancestor = fresh;
        // The grouping above has to be complete by now, because writeNode finds children only
        // through m_children. With an ancestor the root is headed "inherited" and compared with it
        // value by value; otherwise a fresh instance is the base.
        writeNode(m_root, m_ancestor ? m_ancestor : prototype(m_root), 0, m_ancestor != nullptr);
        return m_out.toUtf8();
    }

    // Writes several top-level nodes in place of one root. A component is nested only if its
    // stream parent was chosen too: with a panel and its button both chosen, the button goes
    // inside the panel's node; with the button alone, it becomes a top-level node. No ancestor is
    // involved, so each node is a plain "object".
    QByteArray runFragment(const std::vector<Component*>& components)
    {
        m_out = QStringLiteral("component-text 1\n");
        // The set also drops duplicates, so a component passed twice is written once.
        QSet<Component*> set(components.begin(), components.end());
        for (Component* c : m_root->components()) {
            Component* p = c->streamParent();
            if (p && set.contains(c) && set.contains(p))
                m_children[p].push_back(c);
        }
        // The root's order is the stream's order.
        for (Component* c : m_root->components()) {
            if (!set.contains(c))
                continue;
            Component* p = c->streamParent();
            if (p && set.contains(p))
                continue;
            writeNode(c, prototype(c), 0, false);
        }
        return m_out.toUtf8();
    }

    // The header has the class name but no object name. A collection is written as a single Items
    // entry, or as nothing between the header and "end" when it is empty. The object must not be
    // null.
    QByteArray runObject(Persistent* obj)
    {
        m_out = QStringLiteral("component-text 1\n");
        m_out += QLatin1String("object ") + obj->className() + u'\n';
        if (auto* coll = qobject_cast<Collection*>(obj))
            writeCollection(QStringLiteral("Items"), coll, nullptr, 1);
        else
            writeProps(obj, prototype(obj), QString(), 1);
        m_out += QLatin1String("end\n");
        return m_out.toUtf8();
    }

private:
    void indent(int level) { m_out += QString(level * 2, u' '); }

    // A fresh instance of the object's class, kept for the run.
    QObject* prototype(QObject* o)
    {
        const rtti::ClassInfo* cls = rtti::Registry::instance().classOf(o);
        if (!cls)
            return nullptr;
        // A null result is cached too, so a class without a factory, or whose factory threw, is
        // not tried again for each object.
        auto it = m_prototypes.find(cls);
        if (it != m_prototypes.end())
            return it.value();
        QObject* p = nullptr;
        // The step sets c to null, so the loop runs at most once and only the class's own factory
        // is used, not that of a base class.
        for (const rtti::ClassInfo* c = cls; c && !p; c = nullptr)
            if (c->factory) {
                try {
                    rtti::CallArgs none;
                    p = c->factory(nullptr, none);
                    if (auto* comp = qobject_cast<Component*>(p))
                        comp->setDesigning(true);
                } catch (...) {
                    p = nullptr;
                }
            }
        m_prototypes.insert(cls, p);
        return p;
    }

    // Writes the header line, the differences from base, the children and the closing "end". The
    // inherited flag also tells writeProps to treat base as an ancestor rather than a fresh
    // instance.
    void writeNode(Component* c, QObject* base, int level, bool inherited)
    {
        indent(level);
        m_out += QLatin1String(inherited ? "inherited " : "object ");
        if (!c->name().isEmpty())
            m_out += c->name() + QLatin1String(": ");
        m_out += c->className() + u'\n';
        writeDesignPosition(c, level + 1);
        writeProps(c, base, QString(), level + 1, inherited);
        for (Component* child : m_children.value(c)) {
            if (Component* anc = classBuilt(child)) {
                // Whether a class-built child differs is known only once it has been written, so
                // the length is kept to cut the text back. Two line ends mean just the header and
                // "end"; quote() turns line feeds into #10, so string values do not disturb the
                // count.
                const int mark = m_out.size();
                writeNode(child, anc, level + 1, true);
                // An unchanged class-built component with no new children says nothing.
                const QString block = m_out.mid(mark);
                if (block.count(u'\n') == 2 && !m_children.contains(child))
                    m_out.truncate(mark);
            } else {
                writeNode(child, prototype(child), level + 1, false);
            }
        }
        indent(level);
        m_out += QLatin1String("end\n");
    }

    // The ancestor's component that `c` is the class-built counterpart of; null for a
    // component of the stream.
    Component* classBuilt(Component* c) const
    {
        if (!m_ancestor || c->name().isEmpty())
            return nullptr;
        Component* a = m_ancestor->findComponent(c->name());
        if (!a)
            return nullptr;
        rtti::Registry& r = rtti::Registry::instance();
        const rtti::ClassInfo* mine = r.classOf(c);
        const rtti::ClassInfo* theirs = r.classOf(a);
        return mine && theirs && r.inherits(mine, theirs->name) ? a : nullptr;
    }

    // Where the designer shows a component that is not a control, as Left and Top (they
    // are no properties of its class, so scripts and the inspector do not see them).
    void writeDesignPosition(Component* c, int level)
    {
        if (qobject_cast<Control*>(c))
            return;
        // There is no comparison with an ancestor here: any nonzero coordinate is written, which
        // also keeps an otherwise unchanged inherited node in the text. Zero is left out.
        const QPoint p = c->designPosition();
        if (p.x()) {
            indent(level);
            m_out += QLatin1String("Left = ") + QString::number(p.x()) + u'\n';
        }
        if (p.y()) {
            indent(level);
            m_out += QLatin1String("Top = ") + QString::number(p.y()) + u'\n';
        }
    }

    // Gives the bare name for the root and for what it owns, Module.Name for a component with
    // another, named owner, and an empty string for null, an unnamed component or an object that
    // is no component.
    QString reference(QObject* o) const
    {
        auto* c = qobject_cast<Component*>(o);
        if (!c || c->name().isEmpty())
            return QString();
        if (c == m_root)
            return c->name();
        if (c->owner() == m_root)
            return c->name();
        // A component of another form or data module, also of one without an owner (the
        // project model's items own theirs).
        if (Component* module = c->owner(); module && !module->name().isEmpty())
            return module->name() + u'.' + c->name();
        return c->name();
    }

    // base is the ancestor's object (fromAncestor) or a fresh instance of the class. Against
    // an ancestor every value counts as it is, also one that equals the registered default:
    // a class-built value the user set back to the default must be written.
    void writeProps(QObject* obj, QObject* base, const QString& prefix, int level, bool fromAncestor = false)
    {
        rtti::Registry& r = rtti::Registry::instance();
        const rtti::ClassInfo* cls = r.classOf(obj);
        if (!cls)
            return;
        for (const rtti::PropertyInfo* p : r.publishedProperties(cls)) {
            if (!p->get || p->name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                continue;
            if (p->stored && !p->stored(obj))
                continue;
            Variant v;
            // A getter that throws costs only its own property; the rest of the object is still
            // written.
            try {
                v = p->get(obj);
            } catch (...) {
                continue;
            }
            Variant b;
            bool haveBase = false;
            // The base is read only where it decides something: without an ancestor, a registered
            // default takes its place. If the base's getter throws, haveBase stays false and the
            // checks below do without it.
            if (base && (!p->hasDefault || fromAncestor)) {
                try {
                    b = p->get(base);
                    haveBase = true;
                } catch (...) {
                }
            }
            const QString name = prefix + p->name;
            // Collections and string lists have their own syntax, so they are tested before other
            // sub-objects. These three are written through their contents and need no setter; only
            // a reference to another object does.
            if (p->type.kind == TypeKind::Object) {
                QObject* o = objectValue(v);
                QObject* bo = haveBase ? objectValue(b) : nullptr;
                if (auto* coll = qobject_cast<Collection*>(o)) {
                    writeCollection(name, coll, qobject_cast<Collection*>(bo), level);
                    // Collections and string lists do not pass through writeProps, which would
                    // otherwise write their events, hence the explicit call.
                    writeEvents(coll, bo, name + u'.', level);
                } else if (auto* list = qobject_cast<Strings*>(o)) {
                    auto* bl = qobject_cast<Strings*>(bo);
                    // Without a base only a list with lines is written. With one, a list that has
                    // been emptied still differs and comes out as "Lines = ()" for a property
                    // called Lines.
                    if (bl ? bl->toStringList() != list->toStringList() : list->count() > 0) {
                        indent(level);
                        m_out += name + QLatin1String(" = (");
                        for (int i = 0; i < list->count(); ++i) {
                            m_out += u'\n';
                            indent(level + 1);
                            m_out += quote(list->get(i));
                        }
                        m_out += QLatin1String(")\n");
                    }
                    writeEvents(list, bo, name + u'.', level);
                } else if (isSubObject(o)) {
                    // The sub-object's properties stay at the same level with a dotted prefix, as
                    // in Font.Size. Its base is the matching sub-object of the owner's base, so
                    // what the owner's constructor set up counts as unchanged; failing that, a
                    // fresh instance of its own class.
                    const bool subFromAncestor = fromAncestor && isSubObject(bo);
                    writeProps(o, isSubObject(bo) ? bo : prototype(o), name + u'.', level, subFromAncestor);
                } else if (p->set) {
                    // References are compared as text, since the base points to instances of its
                    // own and the pointers would differ even where both mean the same name. A
                    // reference the base has and this object has cleared is written as nil.
                    const QString ref = o ? reference(o) : QString();
                    const QString bref = bo ? reference(bo) : QString();
                    if (ref != bref && (o || haveBase)) {
                        indent(level);
                        m_out += name + QLatin1String(" = ") + (ref.isEmpty() ? QStringLiteral("nil") : ref) + u'\n';
                    }
                }
                continue;
            }
            if (!p->set)
                continue;
            // The ancestor's value goes first, then the registered default, then the fresh
            // instance. With a default of 0 and an ancestor value of 5, a value of 0 differs from
            // 5 and is written, though it equals the default. With nothing to compare against, the
            // value is written.
            const bool unchanged = fromAncestor && haveBase ? sameValue(v, b)
                : p->hasDefault                             ? sameValue(v, p->defaultValue)
                                                            : haveBase && sameValue(v, b);
            if (unchanged)
                continue;
            // An empty literal means the value has no text form or its conversion threw, so the
            // property is left out.
            const QString lit = literal(*p, v);
            if (lit.isEmpty())
                continue;
            indent(level);
            m_out += name + QLatin1String(" = ") + lit + u'\n';
        }
        writeEvents(obj, base, prefix, level);
    }

    // Events: the stored procedure names.
    void writeEvents(QObject* obj, QObject* base, const QString& prefix, int level)
    {
        rtti::Registry& r = rtti::Registry::instance();
        const rtti::ClassInfo* cls = r.classOf(obj);
        auto* holder = qobject_cast<Persistent*>(obj);
        if (!cls || !holder)
            return;
        auto* bh = qobject_cast<Persistent*>(base);
        for (const rtti::EventInfo* e : r.allEvents(cls)) {
            const QString proc = holder->eventBinding(e->name);
            // A handler is written only if it is bound and its procedure name differs from the one
            // in the base.
            if (proc.isEmpty() || (bh && bh->eventBinding(e->name) == proc))
                continue;
            indent(level);
            m_out += prefix + e->name + QLatin1String(" = ") + proc + u'\n';
        }
    }

    void writeCollection(const QString& name, Collection* coll, Collection* base, int level)
    {
        if (base) {
            // Written whole when anything differs from the ancestor's collection.
            Writer a(nullptr, nullptr), b(nullptr, nullptr);
            a.writeItems(coll, 0);
            b.writeItems(base, 0);
            if (a.m_out == b.m_out)
                return;
        } else if (coll->count() == 0) {
            return;
        }
        // A collection emptied against a base that had items gets here as well and comes out as
        // "Items = <>" for a property called Items.
        indent(level);
        m_out += name + QLatin1String(" = <");
        writeItems(coll, level + 1);
        m_out += QLatin1String(">\n");
    }

    // Each item starts with the line break and ends without one, so the caller's closing bracket
    // lands right after the last "end", as "end>". Items are compared with a fresh item of their
    // class, not with the ancestor's items.
    void writeItems(Collection* coll, int level)
    {
        for (int i = 0; i < coll->count(); ++i) {
            CollectionItem* it = coll->item(i);
            m_out += u'\n';
            indent(level);
            m_out += QLatin1String("item\n");
            writeProps(it, prototype(it), QString(), level + 1);
            indent(level);
            m_out += QLatin1String("end");
        }
    }

    // Returns the text for a value, or an empty string for a kind it cannot express.
    static QString literal(const rtti::PropertyInfo& p, const Variant& v)
    {
        rtti::Registry& r = rtti::Registry::instance();
        try {
            switch (p.type.kind) {
            case TypeKind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            case TypeKind::Enum: {
                const rtti::EnumInfo* e = r.findEnum(p.type.name);
                // A value without a known name is written as its number, so it is not lost.
                const QString n = e ? e->nameOf(v.toInt()) : QString();
                return n.isEmpty() ? QString::number(v.toInt()) : n;
            }
            case TypeKind::Set: {
                const rtti::SetInfo* s = r.findSet(p.type.name);
                const rtti::EnumInfo* e = s ? r.findEnum(s->enumName) : nullptr;
                // Bit i stands for the enum value i: a mask of 5 has bits 0 and 2 set and lists
                // the names of values 0 and 2, or the numbers where no name is found.
                const int mask = v.toInt();
                QStringList names;
                for (int i = 0; i < 32; ++i)
                    if (mask & (1 << i)) {
                        const QString n = e ? e->nameOf(i) : QString();
                        names << (n.isEmpty() ? QString::number(i) : n);
                    }
                return u'[' + names.join(QLatin1String(", ")) + u']';
            }
            case TypeKind::Integer: {
                const QString n = constantName(p.type.name, v.toInt());
                return n.isEmpty() ? QString::number(v.toInt()) : n;
            }
            case TypeKind::Int64: return QString::number(v.toInt64());
            case TypeKind::Double:
            case TypeKind::Currency:
            case TypeKind::DateTime: return formatDouble(v.toDouble());
            case TypeKind::String:
            case TypeKind::Char:
                if (isBinary(p.type)) {
                    // Binary data goes out as hex digits in braces: the bytes AB 01 become {AB01}.
                    const QByteArray hex = bytesOf(v).toHex().toUpper();
                    return u'{' + QString::fromLatin1(hex) + u'}';
                }
                return quote(v.toString());
            case TypeKind::Variant:
                // A variant is written by the kind it holds at the moment, not by the property's
                // declared type.
                switch (v.kind()) {
                case Variant::Kind::Integer:
                case Variant::Kind::Int64: return QString::number(v.toInt64());
                case Variant::Kind::Double:
                case Variant::Kind::Currency:
                case Variant::Kind::Date: return formatDouble(v.toDouble());
                case Variant::Kind::Boolean: return v.rawBool() ? QStringLiteral("True") : QStringLiteral("False");
                case Variant::Kind::String: return quote(v.rawString());
                case Variant::Kind::Null: return QStringLiteral("Null");
                default: return QString();
                }
            default: return QString();
            }
        } catch (...) {
            return QString();
        }
    }

    // Null in writers made for a single object or for comparing collections.
    Component* m_root;
    Component* m_ancestor;
    QString m_out;
    // Stream children by parent, in the root's owned order; the pointers are borrowed.
    QHash<Component*, std::vector<Component*>> m_children;
    QHash<const rtti::ClassInfo*, QObject*> m_prototypes;
};

} // namespace

QByteArray writeComponent(Component* root, const WriteOptions& options)
{
    return Writer(root, options.ancestor).run();
}

QByteArray writeObjToStream(Persistent* object) { return Writer(nullptr, nullptr).runObject(object); }

// The owner check comes first because runFragment walks the root's own components and would
// silently pass over anything else.
QByteArray writeFragment(Component* root, const std::vector<Component*>& components)
{
    if (!root)
        throw rtti::Error(QStringLiteral("No component to write from"));
    for (Component* c : components)
        if (!c || c->owner() != root)
            throw rtti::Error(QStringLiteral("A fragment holds components of its root only"));
    return Writer(root, nullptr).runFragment(components);
}

void saveToStream(Component* root, QIODevice& device, const WriteOptions& options)
{
    const QByteArray bytes = writeComponent(root, options);
    // A short write counts as a failure too, though part of the text may already be on the device.
    if (device.write(bytes) != bytes.size())
        throw rtti::Error(QStringLiteral("Stream write error"), QStringLiteral("EWriteError"));
}

void saveToFile(Component* root, const QString& fileName, const WriteOptions& options)
{
    // The text is complete before the file is opened, and QSaveFile replaces the target only on
    // commit, so a failure at either stage leaves an existing file as it was.
    const QByteArray bytes = writeComponent(root, options);
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw rtti::Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()), QStringLiteral("EFCreateError"));
}

} // namespace vmo::vcl
