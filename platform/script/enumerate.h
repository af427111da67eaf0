#pragma once
// What a "for each" loop walks, in any language: the elements of an array (first index
// fastest, as they are stored), or the items of a collection object. A collection is an
// object that enumerates itself (Enumerable), or one with a count and an indexed member:
// Count with the default indexed property (string lists, collections), ItemCount with
// Items (project items), ComponentCount with Components (forms and data modules).
// The values are taken when the loop starts, so the loop may change the collection.

#include "platform/base/variant.h"

#include <vector>

namespace vmo::script {

// Implemented by script objects that list their own items (a dictionary its keys).
class Enumerable {
public:
    virtual ~Enumerable() = default;
    virtual std::vector<Variant> enumerate() = 0;
};

// Raises ScriptError "Object not a collection" for anything else.
std::vector<Variant> enumerateValues(const Variant& v);

} // namespace vmo::script
