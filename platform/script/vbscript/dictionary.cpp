/*
 * Implements the dictionary object that scripts reach through rtti::Dispatch. lookup turns a
 * member name into a Member index, and get, set and call switch on that index. Keys and items sit
 * in two parallel vectors in insertion order, while a hash from a key's text form to its position
 * makes lookups fast. Code that changes the vectors must keep the hash in step, and keyText must
 * give the same text for a key as long as it is stored.
 */
#include "platform/script/vbscript/dictionary.h"

#include "platform/rtti/dispatch.h"
#include "platform/script/enumerate.h"
#include "platform/script/vbscript/errors.h"
#include "platform/script/vbscript/operators.h"

#include <QHash>

namespace vmo::script::vbscript {

namespace {

// The values travel in MemberRef::index, from lookup to the switches in get, set and call.
enum Member { Add, Exists, Item, Key, Items, Keys, Remove, RemoveAll, Count, CompareMode };

class Dictionary final : public rtti::Dispatch, public Enumerable {
public:
    QString className() const override { return QStringLiteral("Dictionary"); }
    const void* shapeKey() const override { return &s_shape; }
    // Returns a copy of the keys, so a loop over the result is not disturbed when its body adds or
    // removes entries.
    std::vector<Variant> enumerate() override { return m_keys; }

    bool lookup(const QString& name, rtti::MemberRef& ref) override
    {
        static const struct {
            const char* name;
            Member member;
            bool method;
        } members[] = { { "Add", Add, true },       { "Exists", Exists, true },       { "Item", Item, false },
                        { "Key", Key, false },      { "Items", Items, true },          { "Keys", Keys, true },
                        { "Remove", Remove, true }, { "RemoveAll", RemoveAll, true }, { "Count", Count, false },
                        { "CompareMode", CompareMode, false } };
        for (const auto& m : members)
            if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) {
                // Item and Key take an argument even when assigned to, hence IndexedProperty;
                // Count and CompareMode are plain properties.
                ref = rtti::MemberRef { m.method ? rtti::MemberKind::Method : m.member == Item || m.member == Key
                                                                                 ? rtti::MemberKind::IndexedProperty
                                                                                 : rtti::MemberKind::Property,
                                        m.member, nullptr };
                return true;
            }
        return false;
    }
    bool defaultMember(rtti::MemberRef& ref) override
    {
        // Lets d("a") stand for d.Item("a"), both for reading and for assignment.
        ref = rtti::MemberRef { rtti::MemberKind::IndexedProperty, Item, nullptr };
        return true;
    }

    Variant get(const rtti::MemberRef& ref, rtti::CallArgs& args) override
    {
        switch (ref.index) {
        case Item: {
            arity(args, 1);
            // Reading a key that is not there adds it with an Empty item (scripts rely on it).
            const int at = find(args[0]);
            if (at >= 0)
                return m_items[size_t(at)];
            insert(args[0], Variant());
            return Variant();
        }
        case Count: return Variant(int(m_keys.size()));
        case CompareMode: return Variant(m_textCompare ? 1 : 0);
        // get and call hand over to each other what they do not handle. A new member needs a case
        // in at least one of them, or the two would recurse without end.
        default: return call(ref, args);
        }
    }

    void set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value) override
    {
        switch (ref.index) {
        case Item: {
            arity(args, 1);
            const int at = find(args[0]);
            if (at >= 0)
                m_items[size_t(at)] = value;
            else
                insert(args[0], value);
            return;
        }
        case Key: {
            arity(args, 1);
            const int at = find(args[0]);
            if (at < 0)
                raise(32811);
            // The new key must be free, or two positions would share one hash entry.
            if (find(value) >= 0)
                raise(457);
            // The old hash entry goes first, while m_keys still holds the old key that its text is
            // made from. The position stays the same, so the item and the order are kept.
            m_index.remove(keyText(m_keys[size_t(at)]));
            m_keys[size_t(at)] = value;
            m_index.insert(keyText(value), at);
            return;
        }
        case CompareMode: {
            // The stored hash texts were made under the current mode; switching with keys present
            // would leave entries that find no longer reaches.
            if (!m_keys.empty())
                raise(errnum::InvalidCall, QStringLiteral("CompareMode"));
            // A nonzero value of whatever size selects text comparison and reads back as 1.
            m_textCompare = toLong(value) != 0;
            return;
        }
        default: raise(errnum::NoSuchMember);
        }
    }

    Variant call(const rtti::MemberRef& ref, rtti::CallArgs& args) override
    {
        switch (ref.index) {
        case Add:
            arity(args, 2);
            if (find(args[0]) >= 0)
                raise(457);
            insert(args[0], args[1]);
            return Variant();
        case Exists: arity(args, 1); return Variant(find(args[0]) >= 0);
        case Items: return array(m_items);
        case Keys: return array(m_keys);
        case Remove: {
            arity(args, 1);
            const int at = find(args[0]);
            if (at < 0)
                raise(32811);
            // Erasing moves later entries down: with a, b, c, removing b takes c from position 2
            // to 1, so the hash is rebuilt. Removal therefore costs time in proportion to the
            // number of keys.
            m_keys.erase(m_keys.begin() + at);
            m_items.erase(m_items.begin() + at);
            reindex();
            return Variant();
        }
        // Clears the entries but keeps the comparison mode, which may be changed again now that
        // the dictionary is empty.
        case RemoveAll:
            m_keys.clear();
            m_items.clear();
            m_index.clear();
            return Variant();
        // Key can only be assigned; reading it would pass between get and call for ever.
        case Key: raise(errnum::NoSuchMember);
        default: return get(ref, args);
        }
    }

private:
    static void arity(const rtti::CallArgs& args, int n)
    {
        if (args.count != n)
            raise(errnum::WrongArgumentCount);
    }
    static Variant array(const std::vector<Variant>& v)
    {
        // An empty result has bounds 0 to -1, so a script's loop from 0 to UBound runs no times.
        if (v.empty())
            return Variant(VariantArray({ { 0, -1 } }));
        return Variant::arrayOf(v);
    }
    // Keys compare by kind and value: numbers by value, texts binary or ignoring case,
    // objects by identity.
    QString keyText(const Variant& k) const
    {
        // The leading letter keeps kinds apart: text "1" gives "s1", number 1 gives "#1" and True
        // gives "b1". An integer 1 and a double 1.0 both give "#1" and are the same key. Seventeen
        // digits are enough to tell two different doubles apart. Arrays cannot be keys and raise a
        // type mismatch.
        switch (k.kind()) {
        case Variant::Kind::String: return u's' + (m_textCompare ? k.rawString().toLower() : k.rawString());
        case Variant::Kind::Object:
            return u'o' + QString::number(reinterpret_cast<quintptr>(k.rawObject()), 16);
        case Variant::Kind::Empty: return QStringLiteral("e");
        case Variant::Kind::Null: return QStringLiteral("n");
        case Variant::Kind::Array: raise(errnum::TypeMismatch);
        case Variant::Kind::Date: return u'd' + QString::number(k.rawDouble(), 'g', 17);
        case Variant::Kind::Boolean: return k.rawBool() ? QStringLiteral("b1") : QStringLiteral("b0");
        default: return u'#' + QString::number(k.toDouble(), 'g', 17);
        }
    }
    int find(const Variant& k) const { return m_index.value(keyText(k), -1); }
    // The caller must have checked with find that the key is absent. The position is taken before
    // the push, and keyText raises on an array before anything has changed.
    void insert(const Variant& k, const Variant& v)
    {
        m_index.insert(keyText(k), int(m_keys.size()));
        m_keys.push_back(k);
        m_items.push_back(v);
    }
    void reindex()
    {
        m_index.clear();
        for (size_t i = 0; i < m_keys.size(); ++i)
            m_index.insert(keyText(m_keys[i]), int(i));
    }

    // Only its address matters: it is the same for each Dictionary, just as lookup gives the same
    // answers for each.
    static const int s_shape;
    // Parallel vectors: m_items[i] belongs to m_keys[i], and m_index maps keyText(m_keys[i]) to i.
    std::vector<Variant> m_keys, m_items;
    QHash<QString, int> m_index;
    bool m_textCompare = false;
};
const int Dictionary::s_shape = 0;

} // namespace

Variant newDictionary() { return Variant(ObjectPtr(std::make_shared<Dictionary>())); }

} // namespace vmo::script::vbscript
