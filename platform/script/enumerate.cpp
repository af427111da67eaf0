/*
 * Turns a script value into a vector of its elements. Arrays hand over their items directly, and
 * objects that implement Enumerable produce their own. Other objects are read through their
 * dispatch interface, by a count member and an indexed item member. A value that fits none of
 * these raises EVariantError.
 */
#include "platform/script/enumerate.h"

#include "platform/rtti/dispatch.h"
#include "platform/script/error.h"

namespace vmo::script {

namespace {

[[noreturn]] void notACollection()
{
    ScriptError e(QStringLiteral("Object not a collection"), QStringLiteral("EVariantError"));
    e.setNumber(errnum::NotACollection);
    throw e;
}

// False means the member does not exist; a count of zero is still true and ends the search for
// other names.
bool readCount(rtti::Dispatch& d, const char* name, int& count)
{
    rtti::MemberRef ref;
    if (!d.lookup(QString::fromLatin1(name), ref))
        return false;
    rtti::CallArgs none;
    count = d.get(ref, none).toInt();
    return true;
}

// The items 0 .. count-1 through the member (the default one when name is null).
std::vector<Variant> readItems(rtti::Dispatch& d, const char* name, int count)
{
    rtti::MemberRef ref;
    const bool found = name ? d.lookup(QString::fromLatin1(name), ref) : d.defaultMember(ref);
    if (!found)
        notACollection();
    std::vector<Variant> out;
    // A negative count would become a huge size_t in reserve; clamped, it gives an empty result.
    out.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        Variant index(i);
        rtti::CallArgs args(&index, 1);
        out.push_back(d.get(ref, args));
    }
    return out;
}

} // namespace

std::vector<Variant> enumerateValues(const Variant& v)
{
    if (v.isArray())
        return v.array().items();
    rtti::Dispatch* d = rtti::dispatchOf(v);
    if (!d)
        notACollection();
    if (auto* e = dynamic_cast<Enumerable*>(d))
        return e->enumerate();
    int count = 0;
    if (readCount(*d, "Count", count)) {
        rtti::MemberRef ref;
        if (d->defaultMember(ref))
            return readItems(*d, nullptr, count);
        // Without a default member, Items is preferred to Item; if neither exists, readItems
        // raises the error, even for a count of zero.
        rtti::MemberRef items;
        return readItems(*d, d->lookup(QStringLiteral("Items"), items) ? "Items" : "Item", count);
    }
    if (readCount(*d, "ItemCount", count))
        return readItems(*d, "Items", count);
    if (readCount(*d, "ComponentCount", count))
        return readItems(*d, "Components", count);
    notACollection();
}

} // namespace vmo::script
