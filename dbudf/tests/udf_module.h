#pragma once
// dbudf.so loaded the way the server loads it (dlopen, entry points by name), and its functions
// called with the argument shapes the server passes. This process stands in for the server's
// allocator: it exports ib_util_malloc and checks that every FREE_IT result came from it.

#include "dbudf/tests/udf_signatures.h"
#include "dbudf/tests/udf_value.h"

#include <string>
#include <vector>

namespace vmo::dbudf::test {

struct CallOutcome {
    Value value;
    std::string problem; // empty when the call kept the rules of the calling convention
};

class UdfModule {
public:
    static UdfModule& instance(); // aborts when the module cannot be loaded
    void* entryPoint(std::string_view name) const; // null when not exported
    CallOutcome call(const UdfSignature& signature, const std::vector<Value>& args) const;
    CallOutcome call(std::string_view name, const std::vector<Value>& args) const
    {
        return call(signatureOf(name), args);
    }

private:
    UdfModule();
    void* handle_ = nullptr;
};

// Results handed out by ib_util_malloc and not freed yet.
std::size_t liveServerAllocations();
// Frees a result as the server does; false when ib_util_malloc did not hand it out.
bool freeResult(void* p);

} // namespace vmo::dbudf::test
