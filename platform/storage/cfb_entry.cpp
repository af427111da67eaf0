/*
 * Implements the element tree of a compound file and the name order it depends on. find and insert
 * do a binary search over `children` by `key`, so the vector must stay sorted by compareKeys and a
 * key must follow its name; setName keeps the second, insert the first, and after a rename the
 * parent's reposition restores the order. Parents own their children, while `parent` is a plain
 * pointer back that insert and take maintain. Walks over whole subtrees use an explicit list
 * instead of recursion.
 */
#include "platform/storage/cfb_entry.h"

#include "platform/storage/cfb_format.h"

#include <algorithm>
#include <chrono>

namespace vmo::cfb {

FileTime fileTimeNow()
{
    using namespace std::chrono;
    // 11644473600 s lie between 1601-01-01 and 1970-01-01.
    const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // One second after 1970 began, 1000000000 ns / 100 gives 10000000 intervals, added to the
    // 116444736000000000 that lie before.
    return FileTime(since1970 / 100) + FileTime(11644473600ULL * 10000000ULL);
}

QString collationKey(QStringView name)
{
    QString key(name.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    for (qsizetype i = 0; i < name.size(); ++i)
        out[i] = collationUnit(name[i].unicode());
    return key;
}

// Length decides before content, so "ZZ" sorts before "AAA"; an ordinary string comparison would
// break the binary searches.
int compareKeys(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isValidLookupName(QStringView name)
{
    return !name.isEmpty() && name.size() <= MaxNameUnits;
}

bool isValidNewName(QStringView name)
{
    if (!isValidLookupName(name))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == '/' || u == '\\' || u == ':' || u == '!')
            return false;
    }
    return true;
}

Entry::~Entry()
{
    std::vector<std::unique_ptr<Entry>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<Entry> e = std::move(pending.back());
        pending.pop_back();
        for (auto& c : e->children)
            pending.push_back(std::move(c));
        // The slots just moved from hold null. Were they left here, the destructor of `e`, which
        // runs at the end of this pass, would take them over and dereference them.
        e->children.clear();
    }
}

void Entry::setName(const QString& n)
{
    name = n;
    // Most stored names are their own key: they share its text instead of a copy.
    const bool own = std::all_of(n.cbegin(), n.cend(), [](QChar c) { return collationUnit(c.unicode()) == c.unicode(); });
    key = own ? n : collationKey(n);
}

static auto lowerBound(const std::vector<std::unique_ptr<Entry>>& v, QStringView key)
{
    return std::lower_bound(v.begin(), v.end(), key,
        [](const std::unique_ptr<Entry>& e, QStringView k) { return compareKeys(e->key, k) < 0; });
}

Entry* Entry::find(QStringView n) const
{
    // Looked up for every stream an item reads: the key of a name that fits is made on the
    // stack.
    char16_t units[MaxNameUnits];
    // Declared out here because k only views the text, which must live until the search is done.
    QString longKey;
    QStringView k;
    if (n.size() <= MaxNameUnits) {
        for (qsizetype i = 0; i < n.size(); ++i)
            units[i] = collationUnit(n[i].unicode());
        k = QStringView(units, n.size());
    } else {
        longKey = collationKey(n);
        k = longKey;
    }
    auto it = lowerBound(children, k);
    if (it != children.end() && compareKeys((*it)->key, k) == 0)
        return it->get();
    return nullptr;
}

// The returned pointer stays good while siblings come and go: the vector moves the unique_ptrs,
// not the entries.
Entry* Entry::insert(std::unique_ptr<Entry> child)
{
    child->parent = this;
    auto it = lowerBound(children, child->key);
    return children.insert(it, std::move(child))->get();
}

// Found by address, not by key, so it works on a child whose key no longer fits its place. The
// caller becomes the owner; null when `child` is not directly below this entry.
std::unique_ptr<Entry> Entry::take(Entry* child)
{
    auto it = std::find_if(children.begin(), children.end(), [child](const auto& e) { return e.get() == child; });
    if (it == children.end())
        return nullptr;
    std::unique_ptr<Entry> out = std::move(*it);
    children.erase(it);
    out->parent = nullptr;
    return out;
}

// `child` must be a direct child: insert dereferences what take returns.
void Entry::reposition(Entry* child)
{
    insert(take(child));
}

std::unique_ptr<Entry> Entry::clone() const
{
    // Iterative: hostile or very deep trees must not exhaust the stack.
    auto top = std::make_unique<Entry>();
    struct Job {
        const Entry* from;
        Entry* to;
    };
    std::vector<Job> jobs { { this, top.get() } };
    while (!jobs.empty()) {
        const Job job = jobs.back();
        jobs.pop_back();
        Entry& to = *job.to;
        const Entry& from = *job.from;
        to.name = from.name;
        to.key = from.key;
        to.kind = from.kind;
        to.clsid = from.clsid;
        to.stateBits = from.stateBits;
        to.created = from.created;
        to.modified = from.modified;
        to.data = from.data;
        to.children.reserve(from.children.size());
        // Children are copied in order with their keys, so the copy needs no sorting. The job's
        // raw pointers stay valid, as the entries do not move when the vector takes them.
        for (const auto& c : from.children) {
            auto copy = std::make_unique<Entry>();
            copy->parent = &to;
            jobs.push_back({ c.get(), copy.get() });
            to.children.push_back(std::move(copy));
        }
    }
    return top;
}

bool Entry::anyOpen() const
{
    std::vector<const Entry*> todo { this };
    while (!todo.empty()) {
        const Entry* e = todo.back();
        todo.pop_back();
        if (e->openCount > 0)
            return true;
        for (const auto& c : e->children)
            todo.push_back(c.get());
    }
    return false;
}

bool Entry::isWithin(const Entry* other) const
{
    for (const Entry* e = this; e; e = e->parent)
        if (e == other)
            return true;
    return false;
}

std::unique_ptr<Entry> makeRoot()
{
    auto root = std::make_unique<Entry>();
    root->kind = Entry::Kind::Root;
    root->setName(QStringLiteral("Root Entry"));
    return root;
}

} // namespace vmo::cfb
