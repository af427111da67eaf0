#pragma once
// How each function is called: its argument types and result, as dbudf.sql declares them.
//
//   arguments: T timestamp, I integer, D double, S text, A date, B blob
//   result:    i integer, d double, s text (FREE_IT), t timestamp (FREE_IT),
//              r the text argument's own buffer

#include <string_view>
#include <vector>

namespace vmo::dbudf::test {

struct UdfSignature {
    std::string_view name;    // entry point
    std::string_view sqlName; // how SQL calls it (reserved words quoted)
    std::string_view args;
    char result;
};

const std::vector<UdfSignature>& udfSignatures();
const UdfSignature& signatureOf(std::string_view name);

} // namespace vmo::dbudf::test
