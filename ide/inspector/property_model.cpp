/*
 * Builds the tree of Node rows behind the inspector from the published properties of the first
 * target, and turns the values behind those rows into text and back. What is shown comes from
 * targets(): the direct objects if some were set, else the designer's selection, else its root. A
 * read goes from the index to its Node, resolves the Node's path against the first target, and
 * formats the stored value. A write parses the text according to the Node's EditorKind and ends in
 * write(), which applies it to the targets and then refreshes the value column. Model indexes
 * carry raw Node pointers, so they hold only until the next rebuild(), which replaces the whole
 * tree.
 */
#include "ide/inspector/property_model.h"

#include "ide/designer/design_model.h"

#include "platform/rtti/registry.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/component.h"
#include "platform/vcl/control.h"
#include "platform/vcl/design_editors.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stream/value_text.h"
#include "platform/vcl/strings.h"

#include <QTimer>

namespace vmo::ide {

// A row of the tree. A parent owns its children, while the parent link is a plain pointer that
// holds because the tree is replaced as a whole. The row number is stored so that an index can be
// made from a Node without searching its siblings. In a set element, info and path are those of
// the set and setBit is its bit; elsewhere setBit stays -1.
struct PropertyModel::Node {
    QString name;
    QString path; // of the property (a set element: its set's path)
    const rtti::PropertyInfo* info = nullptr;
    EditorKind kind = EditorKind::None;
    int setBit = -1;
    Node* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
    bool isSet() const { return info && info->type.kind == rtti::TypeKind::Set && setBit < 0; }
};

namespace {

// Pascal identifiers ignore case, so "tcolor" matches "TColor".
bool sameName(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// Whether every other target has the property too (several selected components).
bool sharedByAll(const std::vector<QObject*>& targets, const rtti::PropertyInfo* p)
{
    // Starts at 1 because the first target is the sample whose properties are being listed. The
    // type's kind and name must both agree, since one value is going to be written to all the
    // targets.
    for (size_t i = 1; i < targets.size(); ++i) {
        const vcl::text::Member m = vcl::text::findMember(targets[i], p->name);
        if (!m.property || m.property->type.kind != p->type.kind || m.property->type.name != p->type.name)
            return false;
    }
    return true;
}

// Goes from the set's type name to its SetInfo and from there to the element enumeration. Gives
// null when the set is not registered, and callers must expect that.
const rtti::EnumInfo* setEnum(const rtti::PropertyInfo* p)
{
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::SetInfo* s = r.findSet(p->type.name);
    return s ? r.findEnum(s->enumName) : nullptr;
}

// Reads decimal, "$FF" or "0xFF" (both 255). Hexadecimal is read as unsigned 32 bits, so
// "$FFFFFFFF" gives 4294967295 and not -1; the caller decides whether to check the range or cast.
// A failed parse sets out to 0.
bool parseInteger(const QString& text, int64_t& out)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(u'$'))
        out = int64_t(t.mid(1).toUInt(&ok, 16));
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        out = int64_t(t.mid(2).toUInt(&ok, 16));
    else
        out = t.toLongLong(&ok);
    return ok;
}

} // namespace

PropertyModel::PropertyModel(QObject* parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) { }

// Defined here, where Node is complete, because the unique_ptr to it cannot be destroyed from the
// header's forward declaration.
PropertyModel::~PropertyModel() = default;

void PropertyModel::setDesignModel(DesignModel* model)
{
    // Drops the connections to the previous model; otherwise its signals would go on rebuilding
    // and refreshing these rows.
    if (m_design)
        disconnect(m_design, nullptr, this, nullptr);
    m_design = model;
    // Direct objects take precedence in targets(), so they must be cleared for the design model's
    // selection to show.
    m_direct.clear();
    if (model) {
        // Rows are made again after the current event: an edit may change the structure.
        const auto later = [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); };
        // A new selection rebuilds at once, whereas a structure change waits for the event loop.
        // That change may come from inside a write made through this model, while its caller still
        // holds an index whose Node a rebuild would free.
        connect(model, &DesignModel::selectionChanged, this, &PropertyModel::rebuild);
        connect(model, &DesignModel::structureChanged, this, later);
        connect(model, &DesignModel::modified, this, &PropertyModel::refresh);
        connect(model, &DesignModel::geometryChanged, this, &PropertyModel::refresh);
        // Qt clears QPointers before it emits destroyed, so m_design is already null in this
        // rebuild and the dead model's rows disappear.
        connect(model, &QObject::destroyed, this, [this] { rebuild(); });
    }
    rebuild();
}

// Leaves the design model in place: direct writes still use its root and module finder. An empty
// list returns the view to the design selection.
void PropertyModel::setObjects(const std::vector<QObject*>& objects)
{
    m_direct.assign(objects.begin(), objects.end());
    rebuild();
}

std::vector<QObject*> PropertyModel::targets() const
{
    std::vector<QObject*> out;
    // Objects destroyed meanwhile are skipped through their QPointers. If none is left the result
    // is empty; it does not fall back to the design selection, because m_direct itself still has
    // entries.
    if (!m_direct.empty()) {
        for (const auto& o : m_direct)
            if (o)
                out.push_back(o.data());
        return out;
    }
    if (!m_design)
        return out;
    for (vcl::Component* c : m_design->selection())
        out.push_back(c);
    // With nothing selected, the root's own properties are shown.
    if (out.empty() && m_design->root())
        out.push_back(m_design->root());
    return out;
}

// The first target supplies the rows and the displayed values, even when several are selected.
QObject* PropertyModel::subject() const
{
    const std::vector<QObject*> t = targets();
    return t.empty() ? nullptr : t.front();
}

// Adds a row under parent for each property of sample that can be shown, then recurses into fonts
// and other sub-objects with the prefix extended, for example "Font." for the members of Font. The
// sample is always taken from the first target.
void PropertyModel::build(Node* parent, QObject* sample, const QString& prefix, int depth)
{
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassInfo* cls = r.classOf(sample);
    // The depth limit ends the recursion if sub-objects lead back to one another. Depths 0 to 4
    // are built, so a path has at most five property names before a set element.
    if (!cls || depth > 4)
        return;
    const std::vector<QObject*> all = targets();
    const bool top = prefix.isEmpty();
    // By name, as inspectors list them.
    std::vector<const rtti::PropertyInfo*> properties = r.publishedProperties(cls);
    std::stable_sort(properties.begin(), properties.end(),
                     [](const rtti::PropertyInfo* a, const rtti::PropertyInfo* b) { return a->name.compare(b->name, Qt::CaseInsensitive) < 0; });
    for (const rtti::PropertyInfo* p : properties) {
        if (!p->get)
            continue;
        // The comparison with the other targets is made at the top level only; members follow from
        // their sub-object having matched. Name is left out for several targets, as one text would
        // go to all of them.
        if (top && all.size() > 1 && (sameName(p->name, "Name") || !sharedByAll(all, p)))
            continue;
        auto node = std::make_unique<Node>();
        node->name = p->name;
        node->path = prefix + p->name;
        node->info = p;
        node->parent = parent;
        const rtti::TypeRef& t = p->type;
        QObject* sub = nullptr;
        switch (t.kind) {
        case rtti::TypeKind::Object:
            // A getter that throws costs just its own row; the rest of the object is still listed.
            try {
                sub = vcl::text::objectValue(p->get(sample));
            } catch (...) {
                continue;
            }
            // The order matters: string lists and collections are picked out before the general
            // sub-object test, so that they get their dialogs instead of opening into members.
            // What remains is a reference to another object, listed only if it can be assigned.
            if (qobject_cast<vcl::Strings*>(sub))
                node->kind = EditorKind::Lines;
            else if (qobject_cast<vcl::Collection*>(sub))
                node->kind = EditorKind::Collection;
            else if (vcl::text::isSubObject(sub))
                node->kind = qobject_cast<vcl::Font*>(sub) ? EditorKind::Font : EditorKind::SubObject;
            else if (p->set)
                node->kind = EditorKind::Reference;
            else
                continue;
            break;
        case rtti::TypeKind::Boolean: node->kind = EditorKind::Boolean; break;
        case rtti::TypeKind::Enum: node->kind = EditorKind::Enumeration; break;
        case rtti::TypeKind::Set: node->kind = EditorKind::Text; break;
        case rtti::TypeKind::Integer:
            node->kind = sameName(t.name, "TColor")    ? EditorKind::Colour
                         : sameName(t.name, "TCursor") ? EditorKind::Cursor
                         : sameName(t.name, "TShortCut") ? EditorKind::ShortCut
                                                         : EditorKind::Integer;
            break;
        case rtti::TypeKind::Int64: node->kind = EditorKind::Integer; break;
        case rtti::TypeKind::Double:
        case rtti::TypeKind::Currency:
        case rtti::TypeKind::DateTime: node->kind = EditorKind::Float; break;
        case rtti::TypeKind::String:
        case rtti::TypeKind::Char: node->kind = vcl::text::isBinary(t) ? EditorKind::Image : EditorKind::Text; break;
        case rtti::TypeKind::Variant: node->kind = EditorKind::Text; break;
        default: continue;
        }
        // Read-only values are not shown (the stream does not keep them either).
        if (t.kind != rtti::TypeKind::Object && !p->set)
            continue;
        // An editor a package registered for the property comes first.
        if (t.kind != rtti::TypeKind::Object)
            if (const vcl::PropertyEditor* e = vcl::DesignEditors::instance().propertyEditor(sample, p->name))
                node->kind = e->edit ? EditorKind::Dialog : e->values ? EditorKind::ValueList : node->kind;
        // The plain pointer is taken before ownership moves into the parent, because the Node is
        // still needed below. Its row is the parent's child count before the insertion.
        Node* n = node.get();
        n->row = int(parent->children.size());
        parent->children.push_back(std::move(node));
        // The property type is tested here, not the editor kind, so a set for which a package
        // registered an editor still opens into its elements.
        if (t.kind == rtti::TypeKind::Set) {
            // The set value is handled as an int mask, hence at most 32 elements. If the
            // enumeration is not registered, the set stays a plain text row without children.
            if (const rtti::EnumInfo* e = setEnum(p))
                for (int i = 0; i < e->names.size() && i < 32; ++i) {
                    auto el = std::make_unique<Node>();
                    el->name = e->names[i];
                    el->path = n->path;
                    el->info = p;
                    el->kind = EditorKind::SetElement;
                    el->setBit = i;
                    el->parent = n;
                    el->row = int(n->children.size());
                    n->children.push_back(std::move(el));
                }
        } else if (n->kind == EditorKind::Font || n->kind == EditorKind::SubObject) {
            build(n, sub, n->path + u'.', depth + 1);
        }
    }
}

void PropertyModel::rebuild()
{
    // The reset must open before the old tree is freed: views then drop their indexes, which point
    // into the Nodes about to be destroyed.
    beginResetModel();
    m_root = std::make_unique<Node>();
    if (QObject* sample = subject())
        build(m_root.get(), sample, QString(), 0);
    endResetModel();
}

void PropertyModel::refresh()
{
    if (m_root->children.empty())
        return;
    // Every row's value column.
    std::vector<const Node*> stack { m_root.get() };
    // dataChanged may only span rows with the same parent, so it is sent once per group of
    // siblings. The stack carries the Nodes that have children. The rows themselves stay, and with
    // them the view's selection and expanded branches.
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (!n->children.empty()) {
            emit dataChanged(indexOfNode(n->children.front().get(), 1), indexOfNode(n->children.back().get(), 1));
            for (const auto& c : n->children)
                if (!c->children.empty())
                    stack.push_back(c.get());
        }
    }
}

// ---- access ----

PropertyModel::Node* PropertyModel::nodeOf(const QModelIndex& index) const
{
    // The invalid index stands for the invisible root, as Qt models expect. Callers that need a
    // real property must therefore check for the root or for a null info.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex PropertyModel::indexOfNode(const Node* node, int column) const
{
    if (!node || node == m_root.get())
        return QModelIndex();
    return createIndex(node->row, column, const_cast<Node*>(node));
}

QModelIndex PropertyModel::indexOf(const QString& path) const
{
    const Node* n = m_root.get();
    // Walks down by row name, so a set element is found as well: "Font.Style.fsBold" goes through
    // Font, then Style, then the element. An unknown part gives an invalid index; a match gives
    // the value column, ready for reading or editing.
    for (const QString& part : path.split(u'.')) {
        const Node* next = nullptr;
        for (const auto& c : n->children)
            if (c->name.compare(part, Qt::CaseInsensitive) == 0)
                next = c.get();
        if (!next)
            return QModelIndex();
        n = next;
    }
    return indexOfNode(n, 1);
}

QString PropertyModel::pathOf(const QModelIndex& index) const
{
    const Node* n = nodeOf(index);
    if (!n || n == m_root.get())
        return QString();
    // A set element stores its set's path, so its own name is added here to give a path that
    // indexOf() can find again.
    return n->setBit >= 0 ? n->path + u'.' + n->name : n->path;
}

EditorKind PropertyModel::editorKind(const QModelIndex& index) const
{
    const Node* n = nodeOf(index);
    return n ? n->kind : EditorKind::None;
}

PropertyRef PropertyModel::propertyRef(const QModelIndex& index) const
{
    const Node* n = nodeOf(index);
    QObject* s = subject();
    if (!n || !n->info || !s)
        return PropertyRef();
    // The path is resolved afresh from the first target on each call, so no pointer to a holder is
    // kept in the tree. For a set element this yields the whole set's property. A path that no
    // longer resolves gives an empty reference.
    try {
        return resolvePath(s, n->path);
    } catch (const DesignError&) {
        return PropertyRef();
    }
}

StoredValue PropertyModel::storedValue(const QModelIndex& index) const
{
    const PropertyRef ref = propertyRef(index);
    if (!ref.property)
        return StoredValue();
    try {
        // The root is handed over for reading relative to the form; it is null when there is no
        // design model.
        return readValue(m_design ? m_design->root() : nullptr, ref);
    } catch (const DesignError&) {
        return StoredValue();
    }
}

QString PropertyModel::valueText(const QModelIndex& index) const
{
    const Node* n = nodeOf(index);
    if (!n || !n->info)
        return QString();
    // These rows show the class name of the object in parentheses instead of a value. It is read
    // straight from the property, and a failing getter or an object that is not Persistent leaves
    // the text empty.
    if (n->kind == EditorKind::Font || n->kind == EditorKind::SubObject) {
        const PropertyRef ref = propertyRef(index);
        QObject* o = nullptr;
        try {
            o = ref.property ? vcl::text::objectValue(ref.property->get(ref.holder)) : nullptr;
        } catch (...) {
        }
        auto* p = qobject_cast<vcl::Persistent*>(o);
        return p ? QStringLiteral("(%1)").arg(p->className()) : QString();
    }
    const StoredValue v = storedValue(index);
    // The stored value is the mask of the whole set and the element's bit is picked out of it:
    // with mask 5, bits 0 and 2 show True and bit 1 shows False.
    if (n->kind == EditorKind::SetElement) {
        int mask = 0;
        try {
            mask = v.scalar.toInt();
        } catch (...) {
        }
        return (mask & (1 << n->setBit)) ? QStringLiteral("True") : QStringLiteral("False");
    }
    return displayText(*n->info, v);
}

QStringList PropertyModel::choices(const QModelIndex& index) const
{
    const Node* n = nodeOf(index);
    if (!n || !n->info)
        return {};
    rtti::Registry& r = rtti::Registry::instance();
    switch (n->kind) {
    case EditorKind::Boolean:
    case EditorKind::SetElement: return { QStringLiteral("False"), QStringLiteral("True") };
    case EditorKind::Enumeration:
        if (const rtti::EnumInfo* e = r.findEnum(n->info->type.name))
            return e->names;
        return {};
    case EditorKind::Colour:
    case EditorKind::Cursor: return vcl::text::constantNames(n->info->type.name);
    case EditorKind::ValueList: {
        const PropertyRef ref = propertyRef(index);
        const vcl::PropertyEditor* e = ref.holder ? vcl::DesignEditors::instance().propertyEditor(ref.holder, n->info->name) : nullptr;
        if (!e || !e->values)
            return {};
        QStringList out;
        QString error;
        // The values come from a package's own function, so its exceptions are caught here and
        // turned into the refused signal.
        try {
            out = e->values(ref.holder);
        } catch (const rtti::Error& x) {
            error = x.message();
        } catch (const std::exception& x) {
            error = QString::fromLocal8Bit(x.what());
        }
        if (!error.isEmpty()) {
            // This method is const for the views that call it, yet the reason must reach
            // lastError() and the signal, hence the cast.
            auto* self = const_cast<PropertyModel*>(this);
            self->m_error = error;
            emit self->refused(error);
            return {};
        }
        if (e->sortedValues)
            out.sort(Qt::CaseInsensitive);
        return out;
    }
    case EditorKind::ShortCut: {
        QStringList out { QStringLiteral("(None)") };
        for (const char* k : { "Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+P", "Ctrl+F", "Ctrl+Del", "Ins", "Del", "Shift+Del", "Ctrl+Enter" })
            out << QString::fromLatin1(k);
        // Adds F1 to F12. The list is a selection of common keys; setValueText() also accepts
        // other combinations that textToShortCut() understands.
        for (int i = 1; i <= 12; ++i)
            out << QStringLiteral("F%1").arg(i);
        return out;
    }
    case EditorKind::Reference: {
        // The first choice is empty, and it is the only one when there is no design root to
        // search.
        QStringList out { QString() };
        if (!m_design || !m_design->root())
            return out;
        // The type names the native class ("vmo::vcl::PopupMenu") or a registered one.
        const QString wanted = n->info->type.name;
        // Accepts a component if the wanted type is the name of its native class or one of that
        // class's bases, or else a registered class it inherits from. An unnamed type accepts all
        // candidates but the subject itself, which may not refer to itself here.
        const auto fits = [&](vcl::Component* c) {
            if (c == subject())
                return false;
            if (wanted.isEmpty())
                return true;
            for (const QMetaObject* mo = c->metaObject(); mo; mo = mo->superClass())
                if (QLatin1String(mo->className()) == wanted)
                    return true;
            const rtti::ClassInfo* cls = r.classOf(c);
            return cls && r.inherits(cls, wanted);
        };
        vcl::Component* root = m_design->root();
        if (fits(root))
            out << root->name();
        for (vcl::Component* c : root->components())
            if (!c->name().isEmpty() && fits(c))
                out << c->name();
        // Components of used modules are written as "Module.Component", so they stay distinct from
        // the form's own, which appear by bare name.
        if (m_design->usedModules)
            for (vcl::Component* module : m_design->usedModules())
                for (vcl::Component* c : module->components())
                    if (!c->name().isEmpty() && fits(c))
                        out << module->name() + u'.' + c->name();
        return out;
    }
    default: return {};
    }
}

// ---- writing ----

bool PropertyModel::write(Node* node, const StoredValue& value)
{
    m_error.clear();
    bool ok = false;
    // Direct objects are written one after another without undo, and the first refusal ends the
    // loop. The path is resolved for each target, since every object has its own sub-objects.
    if (!m_direct.empty()) {
        try {
            for (QObject* t : targets())
                writeValue(m_design ? m_design->root() : nullptr, resolvePath(t, node->path), value,
                           m_design ? m_design->findModule : ModuleFinder());
            ok = true;
        } catch (const DesignError& e) {
            m_error = e.message();
        }
    } else if (m_design) {
        QString message;
        // The design model gives its reason through a signal, which is collected for the length of
        // this call. The lambda refers to a local variable, so the connection must be cut before
        // the function returns.
        const QMetaObject::Connection c = connect(m_design, &DesignModel::refused, this, [&message](const QString& m) { message = m; });
        ok = m_design->setPropertyOnSelection(node->path, value);
        disconnect(c);
        m_error = message;
        // Nothing to change is not a refusal.
        if (!ok && message.isEmpty())
            ok = true;
    }
    if (!m_error.isEmpty())
        emit refused(m_error);
    // Done after a refusal too, so that the view goes back to the value actually stored.
    refresh();
    return ok && m_error.isEmpty();
}

// For editors that already have a value, such as the dialogs: it skips the text conversion but
// goes through the same write.
bool PropertyModel::setStoredValue(const QModelIndex& index, const StoredValue& value)
{
    Node* n = nodeOf(index);
    if (!n || !n->info)
        return false;
    return write(n, value);
}

bool PropertyModel::setValueText(const QModelIndex& index, const QString& text)
{
    Node* n = nodeOf(index);
    if (!n || !n->info)
        return false;
    const rtti::TypeRef& t = n->info->type;
    rtti::Registry& r = rtti::Registry::instance();
    StoredValue v;
    // Reports a text that cannot be converted. It returns before write() is reached, so nothing is
    // changed.
    const auto bad = [&](const QString& what) {
        m_error = what;
        emit refused(m_error);
        return false;
    };
    const QString s = text.trimmed();
    switch (n->kind) {
    case EditorKind::ValueList:
    // The text is passed on untrimmed and is not compared with the package's list, since a typed
    // value is allowed.
    case EditorKind::Dialog: v.scalar = Variant(text); break;
    case EditorKind::Text:
        if (t.kind == rtti::TypeKind::Set) {
            // "[fsBold, fsItalic]"
            QString inner = s;
            if (inner.startsWith(u'['))
                inner = inner.mid(1);
            if (inner.endsWith(u']'))
                inner.chop(1);
            // Each name contributes its bit: elements with ordinals 0 and 2 give 1 | 4 = 5, and
            // "[]" gives 0. The brackets may be left out. One unknown name refuses the whole text.
            int mask = 0;
            const rtti::EnumInfo* e = setEnum(n->info);
            for (const QString& part : inner.split(u',', Qt::SkipEmptyParts)) {
                const int ord = e ? e->valueOf(part.trimmed()) : -1;
                if (ord < 0 || ord > 31)
                    return bad(tr("«%1» не является элементом множества %2").arg(part.trimmed(), t.name));
                mask |= 1 << ord;
            }
            v.scalar = Variant(mask);
        } else if (t.kind == rtti::TypeKind::Char) {
            // Takes the first character of the untrimmed text, so that a space can be entered.
            v.scalar = Variant(text.left(1));
        } else if (t.kind == rtti::TypeKind::Variant) {
            int64_t i = 0;
            bool isDouble = false;
            // A variant takes its type from what was typed: "12" becomes an int, "3000000000" a
            // 64-bit integer, "1,5" the double 1.5, and the rest text. The integer test comes
            // first, because "12" would also pass as a double.
            const double d = QString(s).replace(u',', u'.').toDouble(&isDouble);
            if (!s.isEmpty() && parseInteger(s, i))
                v.scalar = i >= INT32_MIN && i <= INT32_MAX ? Variant(int(i)) : Variant(i);
            else if (!s.isEmpty() && isDouble)
                v.scalar = Variant(d);
            else
                v.scalar = Variant(text);
        } else {
            v.scalar = Variant(text);
        }
        break;
    case EditorKind::Integer: {
        int64_t i = 0;
        Variant c;
        if (parseInteger(s, i))
            v.scalar = t.kind == rtti::TypeKind::Int64 ? Variant(i) : Variant(int(i));
        else if (vcl::text::constantValue(s, c))
            v.scalar = c;
        else
            return bad(tr("«%1» не является целым числом").arg(s));
        // The value was already narrowed to int above, so the check uses the wide i: "3000000000"
        // is refused here but accepted for an Int64 property. A named constant leaves i at 0 and
        // passes.
        if (t.kind != rtti::TypeKind::Int64 && (i < INT32_MIN || i > INT32_MAX))
            return bad(tr("«%1» вне допустимого диапазона").arg(s));
        break;
    }
    case EditorKind::Float: {
        bool ok = false;
        // A comma counts as the decimal separator like the point, so "2,75" gives 2.75. Digit
        // grouping is not understood.
        const double d = QString(s).replace(u',', u'.').toDouble(&ok);
        if (!ok)
            return bad(tr("«%1» не является числом").arg(s));
        v.scalar = t.kind == rtti::TypeKind::DateTime ? Variant::fromDate(d) : Variant(d);
        break;
    }
    case EditorKind::Boolean:
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
            v.scalar = Variant(true);
        else if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            v.scalar = Variant(false);
        else
            return bad(tr("«%1» не является логическим значением").arg(s));
        break;
    case EditorKind::Enumeration: {
        const rtti::EnumInfo* e = r.findEnum(t.name);
        int ord = e ? e->valueOf(s) : -1;
        bool numeric = false;
        if (ord < 0)
            ord = s.toInt(&numeric);
        if (ord < 0 || (!numeric && (!e || e->nameOf(ord).isEmpty())))
            return bad(tr("«%1» не является значением %2").arg(s, t.name));
        v.scalar = Variant(ord);
        break;
    }
    case EditorKind::SetElement: {
        int mask = 0;
        try {
            mask = storedValue(index).scalar.toInt();
        } catch (...) {
        }
        const bool on = s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
        // Changes one bit and keeps the others: with mask 5, turning bit 1 on gives 7 and turning
        // bit 0 off gives 4. The whole mask is then written, because the element's path is that of
        // the set.
        mask = on ? (mask | (1 << n->setBit)) : (mask & ~(1 << n->setBit));
        v.scalar = Variant(mask);
        break;
    }
    case EditorKind::Colour:
    case EditorKind::Cursor: {
        int64_t i = 0;
        Variant c;
        // Constant names come first, then "#RRGGBB", which is converted to the library's own
        // colour number, then plain integers. The cast to int keeps the 32 bits, so "$FFFFFFFF"
        // becomes -1 here instead of being out of range.
        if (vcl::text::constantValue(s, c))
            v.scalar = c;
        else if (s.startsWith(u'#') && s.size() == 7)
            v.scalar = Variant(vcl::fromQColor(QColor(s)));
        else if (parseInteger(s, i))
            v.scalar = Variant(int(i));
        else
            return bad(tr("«%1» не является значением %2").arg(s, t.name));
        break;
    }
    case EditorKind::ShortCut: {
        // Zero stands for no shortcut. An empty text or "(None)" asks for it; from other text a
        // zero means the keys were not understood.
        const int sc = s.isEmpty() || s == QLatin1String("(None)") ? 0 : vcl::textToShortCut(s);
        if (!s.isEmpty() && s != QLatin1String("(None)") && !sc)
            return bad(tr("«%1» не является сочетанием клавиш").arg(s));
        v.scalar = Variant(sc);
        break;
    }
    case EditorKind::Reference:
        // The name is not checked here; finding the component is left to the write, which may
        // refuse it.
        v.kind = StoredValue::Reference;
        v.reference = s;
        break;
    case EditorKind::Lines:
        v.kind = StoredValue::Lines;
        v.lines = text.split(u'\n');
        // Text that ends in a line break splits into one empty part too many, so "a\nb\n" gives
        // two lines. Empty text gives no lines, while a blank line before the last break is kept.
        if (!v.lines.isEmpty() && v.lines.last().isEmpty())
            v.lines.removeLast();
        break;
    default: return bad(tr("Свойство %1 не редактируется строкой").arg(n->name));
    }
    return write(n, v);
}

// ---- QAbstractItemModel ----

QModelIndex PropertyModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = nodeOf(parent);
    if (!p || row < 0 || row >= int(p->children.size()) || column < 0 || column > 1)
        return QModelIndex();
    // The Node pointer in the index is what nodeOf() reads back later.
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex PropertyModel::parent(const QModelIndex& child) const
{
    const Node* n = nodeOf(child);
    // Top-level rows hang on the hidden root, which views know as the invalid index.
    if (!n || !n->parent || n->parent == m_root.get())
        return QModelIndex();
    return indexOfNode(n->parent, 0);
}

int PropertyModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the first column has children; the value column reports none.
    if (parent.column() > 0)
        return 0;
    const Node* n = nodeOf(parent);
    return n ? int(n->children.size()) : 0;
}

int PropertyModel::columnCount(const QModelIndex&) const { return 2; }

QVariant PropertyModel::data(const QModelIndex& index, int role) const
{
    const Node* n = nodeOf(index);
    if (!n || n == m_root.get())
        return QVariant();
    // Display and edit roles give the same text, so an editor starts with what the row shows. The
    // tooltip repeats it for values cut off by the column.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return index.column() == 0 ? n->name : valueText(index);
    // Grey marks values that cannot be edited; it is tested before the blue of references, so a
    // reference in a read-only design is grey as well.
    if (role == Qt::ForegroundRole && index.column() == 1 && !(flags(index) & Qt::ItemIsEditable))
        return QColor(0x70, 0x70, 0x70);
    if (role == Qt::ForegroundRole && index.column() == 1 && n->kind == EditorKind::Reference)
        return QColor(0x20, 0x40, 0xa0);
    return QVariant();
}

bool PropertyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != 1)
        return false;
    return setValueText(index, value.toString());
}

Qt::ItemFlags PropertyModel::flags(const QModelIndex& index) const
{
    const Node* n = nodeOf(index);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!n || index.column() != 1 || n->kind == EditorKind::None || n->kind == EditorKind::SubObject)
        return f;
    // The read-only state of the design applies to its selection but not to direct objects, which
    // stay editable.
    if (m_direct.empty() && (!m_design || m_design->readOnly()))
        return f;
    return f | Qt::ItemIsEditable;
}

QVariant PropertyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? tr("Свойство") : tr("Значение");
}

} // namespace vmo::ide
