#pragma once
// Nothing thrown inside the library may cross the C ABI.

#include <cstdint>

namespace vmo::fpr {

template <class F>
int32_t guarded(F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return -1;
    }
}

} // namespace vmo::fpr
