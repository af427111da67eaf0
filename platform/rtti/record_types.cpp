/*
 * Keeps a mutex-guarded table of record types under lower-case names; lookups hand out shared
 * pointers, so a type already held outlives its removal or replacement.
 */
#include "platform/rtti/record_types.h"

#include <QHash>

#include <mutex>

namespace vmo::rtti {

namespace {

struct RecordTypes {
    std::mutex mutex;
    QHash<QString, RecordTypePtr> byName; // lower-case name
};

RecordTypes& recordTypes()
{
    static RecordTypes r;
    return r;
}

} // namespace

void registerRecordType(RecordTypeInfo info)
{
    // A caller that names no module gets the current one, so unregistering that module finds the
    // type.
    if (info.module <= 0)
        info.module = Registry::instance().currentModule();
    RecordTypes& r = recordTypes();
    // Taken before info is moved from below.
    const QString key = info.name.toLower();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byName.insert(key, std::make_shared<const RecordTypeInfo>(std::move(info)));
}

RecordTypePtr findRecordType(const QString& name)
{
    RecordTypes& r = recordTypes();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.byName.value(name.toLower());
}

int unregisterRecordTypes(ModuleId module)
{
    RecordTypes& r = recordTypes();
    std::lock_guard<std::mutex> lock(r.mutex);
    int removed = 0;
    for (auto it = r.byName.begin(); it != r.byName.end();)
        if (it.value()->module == module) {
            // erase() already yields the next entry, so only the other branch advances.
            it = r.byName.erase(it);
            ++removed;
        } else {
            ++it;
        }
    return removed;
}

} // namespace vmo::rtti
