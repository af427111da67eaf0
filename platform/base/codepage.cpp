// Windows-1251 (Cyrillic) and Windows-1250 (Central European): the upper halves of the
// two code pages; the lower half is ASCII. Bytes without a character are U+FFFD.
#include "platform/base/codepage.h"

#include <array>

namespace vmo {

namespace {

constexpr char16_t Undefined = 0xFFFD;

// Indexed by the byte minus 0x80; the note after each row is the byte of its first entry. Byte
// 0xC0 is index 64, which holds U+0410. The one hole is 0x98.
constexpr char16_t Cp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// Same layout as the table above, with five holes: 0x81, 0x83, 0x88, 0x90 and 0x98.
constexpr char16_t Cp1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

// Any value other than Windows1250 falls to the 1251 table. reverse() chooses the same way, and
// the two must agree or text would not survive a round trip.
const char16_t* highHalf(CodePage cp) { return cp == CodePage::Windows1250 ? Cp1250High : Cp1251High; }

// Reverse lookup: one table per code page, built once, indexed by the character.
struct ReverseTable {
    // One entry for each possible char16_t, so a lookup needs no range check.
    std::array<unsigned char, 0x10000> bytes {}; // 0: no byte (NUL is handled apart)
    explicit ReverseTable(const char16_t* high)
    {
        // Entry 0 stays 0, the same as "no byte", which is why the callers test for ch < 0x80
        // before they trust a zero.
        for (int i = 0; i < 128; ++i)
            bytes[i] = (unsigned char)i;
        // High entries go in by character: index 0 of the 1251 table is U+0402, so bytes[0x0402]
        // becomes 0x80. Holes are skipped, or U+FFFD would encode to an undefined byte.
        for (int i = 0; i < 128; ++i)
            if (high[i] != Undefined)
                bytes[high[i]] = (unsigned char)(0x80 + i);
    }
};

// The first call builds both tables, 64 KB each, whichever page is asked for; initialization of
// local statics is thread-safe.
const ReverseTable& reverse(CodePage cp)
{
    static const ReverseTable t1251(Cp1251High);
    static const ReverseTable t1250(Cp1250High);
    return cp == CodePage::Windows1250 ? t1250 : t1251;
}

} // namespace

char16_t toUnicode(unsigned char byte, CodePage cp)
{
    return byte < 0x80 ? char16_t(byte) : highHalf(cp)[byte - 0x80];
}

bool fromUnicode(char16_t ch, CodePage cp, unsigned char& byte)
{
    if (ch < 0x80) {
        byte = (unsigned char)ch;
        return true;
    }
    // Zero can only mean "no byte" here, since NUL was answered above. On false the caller's byte
    // is left untouched.
    const unsigned char b = reverse(cp).bytes[ch];
    if (b == 0)
        return false;
    byte = b;
    return true;
}

QString decode(QByteArrayView bytes, CodePage cp)
{
    const char16_t* high = highHalf(cp);
    // Each byte gives exactly one UTF-16 unit, so the size is known beforehand and the loop fills
    // every uninitialized slot.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = (unsigned char)bytes[i];
        dst[i] = b < 0x80 ? char16_t(b) : high[b - 0x80];
    }
    return out;
}

QByteArray encode(QStringView text, CodePage cp, bool* allEncoded)
{
    const ReverseTable& rev = reverse(cp);
    // A unit gives at most one byte, so the text's length is enough room. Only surrogate pairs
    // make the result shorter: "A" and one pair are three units but two bytes, "A?", and
    // truncate() drops the rest.
    QByteArray out(text.size(), Qt::Uninitialized);
    qsizetype n = 0;
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch < 0x80) {
            out[n++] = char(ch);
            continue;
        }
        const unsigned char b = rev.bytes[ch];
        if (b != 0) {
            out[n++] = char(b);
            continue;
        }
        // Surrogates are in neither table, so they end up here; a lone one gets its own '?'.
        all = false;
        out[n++] = '?';
        // A surrogate pair is one character: one '?'.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    out.truncate(n);
    if (allEncoded)
        *allEncoded = all;
    return out;
}

bool canEncode(QStringView text, CodePage cp)
{
    // Applies the same test as encode() without building the bytes, and stops at the first
    // failure. Empty text counts as encodable.
    const ReverseTable& rev = reverse(cp);
    for (QChar c : text)
        if (c.unicode() >= 0x80 && rev.bytes[c.unicode()] == 0)
            return false;
    return true;
}

} // namespace vmo
