/*
 * Turns variants into the bytes of an attribute stream and back. encodeAttribute writes a two-byte
 * type word with putType and the value behind it with putValue; decodeAttribute reads the word,
 * checks how many bytes follow and only then calls getValue. Texts go through encodeStoredText and
 * decodeStoredText, which tell UTF-8 from Windows-1251 by the byte-order mark. Nothing is kept
 * between calls.
 */
#include "platform/storage/attribute_codec.h"

#include "platform/base/codepage.h"

#include <cstring>

namespace vmo::stg {
namespace {

enum : uint16_t {
    TypeSmallInt = 2,
    TypeInteger = 3,
    TypeSingle = 4,
    TypeDouble = 5,
    TypeCurrency = 6,
    TypeDate = 7,
    TypeWideText = 8,
    TypeBoolean = 11,
    TypeText = 256,
};

constexpr char Bom[] = "\xEF\xBB\xBF";

void putType(QByteArray& out, uint16_t type)
{
    out.append(char(type & 0xFF));
    out.append(char(type >> 8));
}

template <class T>
void putValue(QByteArray& out, T value)
{
    // Little-endian on every platform we build for.
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads behind the two-byte type word. The caller must have checked that sizeof(T) bytes follow
// it; memcpy is used because that place need not be aligned for T.
template <class T>
T getValue(QByteArrayView bytes)
{
    T value;
    std::memcpy(&value, bytes.data() + 2, sizeof(T));
    return value;
}

// Cuts every unit up to 0x20, control characters included, but leaves a no-break space (0xA0)
// alone. A text of blanks only ends with begin == end and gives an empty string.
QString trimmed(const QString& s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && s[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 0x20)
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

QByteArray encodeStoredText(QStringView text)
{
    if (canEncode(text, CodePage::Windows1251))
        return encode(text, CodePage::Windows1251);
    // One character outside the code page moves the whole text to UTF-8: a Cyrillic letter alone
    // takes one byte, with a Chinese character behind it 3 + 2 + 3 = 8.
    return QByteArray(Bom) + text.toUtf8();
}

QString decodeStoredText(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView(Bom)))
        return QString::fromUtf8(bytes.sliced(3));
    return decode(bytes, CodePage::Windows1251);
}

HRESULT encodeAttribute(const Variant& value, QByteArray& out)
{
    out.clear();
    switch (value.kind()) {
    case Variant::Kind::Integer:
        putType(out, TypeInteger);
        putValue<int32_t>(out, value.rawInt());
        break;
    case Variant::Kind::Int64: {
        // Not in the stored table: kept as an integer when it fits, else as a double.
        const int64_t v = value.rawInt64();
        // 3000000000 is above INT32_MAX, so it is stored, and read back, as a double.
        if (v >= INT32_MIN && v <= INT32_MAX) {
            putType(out, TypeInteger);
            putValue<int32_t>(out, int32_t(v));
        } else {
            putType(out, TypeDouble);
            putValue<double>(out, double(v));
        }
        break;
    }
    case Variant::Kind::Double:
        putType(out, TypeDouble);
        putValue<double>(out, value.rawDouble());
        break;
    case Variant::Kind::Currency:
        putType(out, TypeCurrency);
        putValue<int64_t>(out, value.rawInt64());
        break;
    case Variant::Kind::Date:
        putType(out, TypeDate);
        putValue<double>(out, value.rawDouble());
        break;
    case Variant::Kind::Boolean:
        putType(out, TypeBoolean);
        out.append(value.rawBool() ? '\1' : '\0');
        break;
    case Variant::Kind::String: {
        const QByteArray text = encodeStoredText(value.rawString());
        // The limit counts encoded bytes, the mark included but not the type word: 22000 Chinese
        // characters make 3 + 66000 bytes and are refused, leaving `out` empty.
        if (text.size() > MaxAttributeTextBytes)
            return E_INVALIDARG;
        putType(out, TypeText);
        out += text;
        break;
    }
    default:
        putType(out, uint16_t(value.typeCode()));
        break;
    }
    return S_OK;
}

Variant decodeAttribute(QByteArrayView bytes, const Variant& def)
{
    if (bytes.size() < 2)
        return def;
    // Through uint8_t, since a plain char may be signed and would spread its sign over the high
    // byte.
    const uint16_t type = uint16_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8);
    const qsizetype payload = bytes.size() - 2;
    switch (type) {
    case TypeSmallInt:
    case TypeInteger:
        return payload >= 4 ? Variant(int(getValue<int32_t>(bytes))) : def;
    case TypeSingle:
    case TypeDouble:
    case TypeDate:
        return payload >= 8 ? Variant(getValue<double>(bytes)) : def;
    case TypeCurrency:
        return payload >= 8 ? Variant(Currency::fromScaled(getValue<int64_t>(bytes))) : def;
    case TypeBoolean:
        return payload >= 1 ? Variant(bytes[2] != 0) : def;
    case TypeWideText:
    case TypeText: {
        if (payload < 1 || payload > MaxAttributeTextBytes)
            return def.isString() ? def : Variant(QString());
        return Variant(trimmed(decodeStoredText(bytes.sliced(2))));
    }
    default:
        return def;
    }
}

} // namespace vmo::stg
