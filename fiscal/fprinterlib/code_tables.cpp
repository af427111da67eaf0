#include "fiscal/fprinterlib/code_tables.h"

#include <array>

namespace vmo::fpr {
namespace {

// Windows-1251 0x80..0xBF that have no letter of their own in the printer's table. Sent as
// they stand they would print as unrelated Cyrillic letters ("№" as "щ"), so they go out as
// the nearest ASCII character, or as the Cyrillic letter they are a variant of.
constexpr uint8_t kPrinterU = 0x93, kPrinterSmallU = 0xB3; // У у
constexpr uint8_t kPrinterG = 0x83, kPrinterSmallG = 0xA3; // Г г
constexpr uint8_t kPrinterK = 0x8A, kPrinterSmallK = 0xAA; // К к
constexpr std::array<uint8_t, 64> kHighPunctuation = {
    '?', kPrinterG, ',', kPrinterSmallG, '"', '.', '+', '+', // 80..87 Ђ Ѓ ‚ ѓ „ … † ‡
    'E', '%', '?', '<', '?', kPrinterK, '?', '?', // 88..8F € ‰ Љ ‹ Њ Ќ Ћ Џ
    '?', '\'', '\'', '"', '"', '*', '-', '-', // 90..97 ђ ‘ ’ “ ” • – —
    '?', 'T', '?', '>', '?', kPrinterSmallK, '?', '?', // 98..9F (none) ™ љ › њ ќ ћ џ
    ' ', kPrinterU, kPrinterSmallU, 'J', '?', kPrinterG, '|', '?', // A0..A7 nbsp Ў ў Ј ¤ Ґ ¦ §
    0, 'C', 0, '"', '-', '-', 'R', 0, // A8..AF Ё © Є « ¬ shy ® Ї (0: listed below)
    'o', '+', 0, 0, kPrinterSmallG, 'u', '?', '.', // B0..B7 ° ± І і ґ µ ¶ ·
    0, 'N', 0, '"', 'j', 'S', 's', 0, // B8..BF ё № є » ј Ѕ ѕ ї
};

constexpr std::array<uint8_t, 256> makeSendTable()
{
    std::array<uint8_t, 256> t {};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(i);
    for (int i = 0x80; i < 0xC0; ++i)
        t[i] = kHighPunctuation[i - 0x80];
    for (int i = 0xC0; i < 0x100; ++i)
        t[i] = static_cast<uint8_t>(i - 0x40); // А..я → 0x80..0xBF
    t[0xA8] = 0x85; // Ё → Е
    t[0xB8] = 0xA5; // ё → е
    t[0xAA] = 0xC0; // Є
    t[0xBA] = 0xC1; // є
    t[0xAF] = 0xC2; // Ї
    t[0xBF] = 0xC3; // ї
    t[0xB2] = 0x49; // І → Latin I
    t[0xB3] = 0x69; // і → Latin i
    return t;
}

constexpr std::array<uint8_t, 256> makeReceiveTable()
{
    std::array<uint8_t, 256> t {};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(i);
    for (int i = 0x80; i < 0xA0; ++i)
        t[i] = static_cast<uint8_t>(i + 0x40); // capitals А..Я
    t[0xC0] = 0xAA;
    t[0xC1] = 0xBA;
    t[0xC2] = 0xAF;
    t[0xC3] = 0xBF;
    return t;
}

constexpr auto kSend = makeSendTable();
constexpr auto kReceive = makeReceiveTable();

constexpr bool onlyZeroMapsToZero(const std::array<uint8_t, 256>& t)
{
    for (int i = 1; i < 256; ++i)
        if (t[i] == 0)
            return false;
    return true;
}
static_assert(onlyZeroMapsToZero(kSend) && onlyZeroMapsToZero(kReceive));

} // namespace

uint8_t toPrinter(uint8_t cp1251) { return kSend[cp1251]; }
uint8_t fromPrinter(uint8_t printer) { return kReceive[printer]; }

void translateToPrinter(const char* in, uint8_t* out, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        out[i] = kSend[static_cast<uint8_t>(in[i])];
}

void translateFromPrinter(char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(kReceive[static_cast<uint8_t>(text[i])]);
}

} // namespace vmo::fpr
