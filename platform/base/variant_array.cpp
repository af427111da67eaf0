/*
 * Builds, indexes and resizes variant arrays whose elements sit in one flat vector, whatever the
 * number of dimensions. The constructor checks the bounds and fills the vector with a start value
 * chosen by element type; indexed access turns indices into a position, and resizing changes only
 * the last dimension. The bounds and the vector's length must always change together.
 */
#include "platform/base/variant.h"

namespace vmo {

namespace {

[[noreturn]] void outOfBounds() { throw VariantError("Variant or safe array index out of bounds"); }

// The initial value of an element of the given VarType.
Variant zeroOf(int elementType)
{
    // Narrow integer types start as a plain Integer without a subtype; varLongWord takes Int64, as
    // its upper half does not fit an int. Unlisted codes, the default varVariant among them, start
    // Empty.
    switch (elementType) {
    case Variant::varSmallint:
    case Variant::varInteger:
    case Variant::varShortInt:
    case Variant::varByte:
    case Variant::varWord: return Variant(0);
    case Variant::varLongWord:
    case Variant::varInt64: return Variant(int64_t(0));
    case Variant::varSingle:
    case Variant::varDouble: return Variant(0.0);
    case Variant::varCurrency: return Variant(Currency {});
    case Variant::varDate: return Variant::fromDate(0);
    case Variant::varOleStr:
    case Variant::varString: return Variant(QString());
    case Variant::varBoolean: return Variant(false);
    case Variant::varDispatch:
    case Variant::varUnknown: return Variant(ObjectPtr());
    default: return Variant();
    }
}

} // namespace

VariantArray::VariantArray(std::vector<Bound> bounds, int elementType)
    : m_bounds(std::move(bounds))
    , m_elementType(elementType)
{
    if (m_bounds.empty())
        throw VariantError("Invalid argument");
    size_t total = 1;
    for (const Bound& b : m_bounds) {
        if (b.count() < 0)
            throw VariantError("Invalid argument");
        total *= size_t(b.count());
        // Checked after each factor, so the product cannot wrap before it is tested. A dimension
        // with count 0 is allowed and makes the array empty.
        if (total > (size_t(1) << 28))
            throw VariantError("Variant array too large");
    }
    m_items.assign(total, zeroOf(elementType));
    // With more dimensions the cached range stays 1..0, so element() returns null for any index.
    if (m_bounds.size() == 1) {
        m_low1 = m_bounds[0].low;
        m_high1 = m_bounds[0].high;
    }
}

// The first index varies fastest, so the last dimension is the outermost block and
// redimensioning it keeps every element where it is.
size_t VariantArray::flatIndex(const std::vector<int>& indices) const
{
    if (indices.size() != m_bounds.size())
        outOfBounds();
    size_t flat = 0;
    size_t stride = 1;
    for (size_t d = 0; d < m_bounds.size(); ++d) {
        const Bound& b = m_bounds[d];
        if (indices[d] < b.low || indices[d] > b.high)
            outOfBounds();
        // With bounds 0..2 and 1..2, indices {1, 2} give 1*1 + 1*3 = 4.
        flat += size_t(indices[d] - b.low) * stride;
        stride *= size_t(b.count());
    }
    return flat;
}

const Variant& VariantArray::at(const std::vector<int>& indices) const { return m_items[flatIndex(indices)]; }
Variant& VariantArray::at(const std::vector<int>& indices) { return m_items[flatIndex(indices)]; }

const Variant& VariantArray::at(int index) const
{
    if (m_bounds.size() != 1 || index < m_bounds[0].low || index > m_bounds[0].high)
        outOfBounds();
    return m_items[size_t(index - m_bounds[0].low)];
}

Variant& VariantArray::at(int index)
{
    if (m_bounds.size() != 1 || index < m_bounds[0].low || index > m_bounds[0].high)
        outOfBounds();
    return m_items[size_t(index - m_bounds[0].low)];
}

void VariantArray::redim(int newHigh)
{
    Bound& last = m_bounds.back();
    // low - 1 is accepted and leaves no elements.
    if (newHigh < last.low - 1)
        throw VariantError("Invalid argument");
    size_t inner = 1;
    for (size_t d = 0; d + 1 < m_bounds.size(); ++d)
        inner *= size_t(m_bounds[d].count());
    last.high = newHigh;
    // Without this, element() would return null for indices added by growing.
    if (m_bounds.size() == 1)
        m_high1 = newHigh;
    // Growing 0..2 by 1..2 to 1..3 goes from 6 to 9 items; the first 6 keep their positions.
    m_items.resize(inner * size_t(last.count()), zeroOf(m_elementType));
}

} // namespace vmo
