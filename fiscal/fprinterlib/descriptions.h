#pragma once
// Names of the printer commands, in Windows-1251, as the result block reports them.

#include <cstdint>

namespace vmo::fpr {

// The row of cmdCode when 0x21 <= cmdCode <= 0x6E and the row is not empty, else the text for
// an unknown command. The text lives as long as the library.
const char* commandDescription(int32_t cmdCode);

} // namespace vmo::fpr
