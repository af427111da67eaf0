// Goods attribute schemes: scheme n is the n-th non-empty combination of the seven attribute
// fields, enumerated depth-first, and the check_* functions compare two values only when the
// field belongs to the scheme.

#include "dbudf/dbudf.h"
#include "dbudf/text_support.h"

#include <array>
#include <cstdint>

using namespace vmo::dbudf;

namespace {

constexpr const char* kFields[] = {"COSTPRICE", "SALEPRICE", "BARCODE", "IDCOLOR", "USEBYDATE", "PARAM1", "PARAM2"};
constexpr int kFieldCount = 7;
constexpr int kSchemeCount = (1 << kFieldCount) - 1;

using SchemeTable = std::array<std::uint8_t, kSchemeCount>; // a bit per field, index 0 first

// Each combination is followed directly by its extensions with later fields.
constexpr void enumerate(SchemeTable& table, int& next, std::uint8_t prefix, int from)
{
    for (int i = from; i < kFieldCount; ++i) {
        const auto combination = static_cast<std::uint8_t>(prefix | (1u << i));
        table[next++] = combination;
        enumerate(table, next, combination, i + 1);
    }
}

constexpr SchemeTable makeSchemes()
{
    SchemeTable table {};
    int next = 0;
    enumerate(table, next, 0, 0);
    return table;
}

constexpr SchemeTable kSchemes = makeSchemes();

// All seven names joined by "-" fit in 59 bytes.
using SchemeText = std::array<char, 64>;

// The field names of scheme n joined by "-"; empty outside 1 to 127.
std::string_view schemeText(const int* scheme, SchemeText& out)
{
    std::size_t length = 0;
    if (scheme && *scheme >= 1 && *scheme <= kSchemeCount) {
        const std::uint8_t fields = kSchemes[*scheme - 1];
        for (int i = 0; i < kFieldCount; ++i) {
            if (!(fields & (1u << i)))
                continue;
            if (length)
                out[length++] = '-';
            for (const char* c = kFields[i]; *c; ++c)
                out[length++] = *c;
        }
    }
    return std::string_view(out.data(), length);
}

bool inScheme(const char* field, const int* scheme)
{
    SchemeText buffer;
    return schemeText(scheme, buffer).find(shortText(field)) != std::string_view::npos;
}

// 1 when the field is not in the scheme, else whether a and b are equal: both SQL NULL, or
// both hold equal values.
template <class T, class Equal>
int checked(const char* field, const int* scheme, const T* a, const T* b, Equal equal)
{
    if (!inScheme(field, scheme))
        return 1;
    if (!a || !b)
        return !a && !b;
    return equal(a, b) ? 1 : 0;
}

template <class T>
int checkedValues(const char* field, const int* scheme, const T* a, const T* b)
{
    return checked(field, scheme, a, b, [](const T* x, const T* y) { return *x == *y; });
}

} // namespace

int check_inscheme(const char* field, const int* scheme) noexcept
{
    return inScheme(field, scheme) ? 1 : 0;
}

int check_numeric(const char* field, const int* scheme, const double* a, const double* b) noexcept
{
    return checkedValues(field, scheme, a, b);
}

int check_integer(const char* field, const int* scheme, const int* a, const int* b) noexcept
{
    return checkedValues(field, scheme, a, b);
}

int check_date(const char* field, const int* scheme, const ISC_DATE* a, const ISC_DATE* b) noexcept
{
    return checkedValues(field, scheme, a, b);
}

int check_string(const char* field, const int* scheme, const char* a, const char* b) noexcept
{
    return checked(field, scheme, a, b,
        [](const char* x, const char* y) { return trimmed(shortText(x)) == trimmed(shortText(y)); });
}
