#pragma once
// One table of cases per function, run by both tiers: as direct C calls and as SELECTs on the
// real engine. Cases the server can never produce (unterminated buffers, NaN, stalled BLOB
// callbacks, texts wider than the declarations) run directly only.

#include "dbudf/tests/udf_value.h"

#include <string>
#include <vector>

namespace vmo::dbudf::test {

struct UdfCase {
    std::string function;
    std::vector<Value> args;
    Value expected;
    bool directOnly = false;
};

const std::vector<UdfCase>& udfCases();
std::string describe(const UdfCase& c);

} // namespace vmo::dbudf::test
