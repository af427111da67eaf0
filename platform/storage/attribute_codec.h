#pragma once
// The content of an attribute stream: a two-byte variant type, then the value.
//
//   2, 3   4-byte signed integer         read back as integer
//   4, 5   8-byte IEEE double            double
//   6      8-byte integer, amount×10000  currency
//   7      8-byte IEEE double (OLE date) double
//   8, 256 text without length or end    text
//   11     1 byte, non-zero is true      Boolean
//   other  nothing                       the caller's default
//
// Text is Windows-1251 when every character fits, else UTF-8 after a byte-order mark, which
// the reader recognises. A text reads back when 1 byte to 64 KiB follow the type word,
// trimmed of leading and trailing blanks and control characters.

#include "platform/base/hresult.h"
#include "platform/base/variant.h"

#include <QByteArray>
#include <QByteArrayView>

namespace vmo::stg {

constexpr qsizetype MaxAttributeTextBytes = 64 * 1024;

// The stream bytes for a value. Empty, Null, objects and arrays have no stored form: their
// type word alone is written and reads back as the default. E_INVALIDARG for a text that
// would not read back (over MaxAttributeTextBytes once encoded).
HRESULT encodeAttribute(const Variant& value, QByteArray& out);

// The value of an attribute stream; `def` for unknown types and short values. A text
// outside 1 byte .. 64 KiB gives `def` when that is a text, else the empty text.
Variant decodeAttribute(QByteArrayView bytes, const Variant& def);

// Text as stored (Windows-1251, or UTF-8 with a byte-order mark) and back; decoding does not trim.
QByteArray encodeStoredText(QStringView text);
QString decodeStoredText(QByteArrayView bytes);

} // namespace vmo::stg
