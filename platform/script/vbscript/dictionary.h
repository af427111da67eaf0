#pragma once
// Scripting.Dictionary, which VBScript programs create with CreateObject: keys of any
// kind (texts compared binary or, with CompareMode 1, ignoring case), items in the order
// they were added; For Each walks the keys.

#include "platform/base/variant.h"

namespace vmo::script::vbscript {

Variant newDictionary();

} // namespace vmo::script::vbscript
