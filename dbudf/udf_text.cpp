// Text functions: trimming, searching, cutting, replacing, words and the Russian case tables.

#include "dbudf/dbudf.h"
#include "dbudf/text_support.h"

#include <ib_util.h>

#include <array>
#include <climits>

namespace vmo::dbudf {

// Writes the terminator at once, so callers fill only the `length` bytes before it. The memory
// comes from ib_util_malloc because the server frees the result.
char* newTextBuffer(std::size_t length) noexcept
{
    // The allocator takes a long, and length + 1 must still fit in it.
    if (length >= static_cast<std::size_t>(LONG_MAX))
        return nullptr;
    auto* p = static_cast<char*>(ib_util_malloc(static_cast<long>(length + 1)));
    if (p)
        p[length] = '\0';
    return p;
}

char* refusedText() noexcept
{
    // Goes to newTextBuffer() directly: newText() would find this length too wide and call back
    // here without end.
    char* p = newTextBuffer(kWidestDeclaredText + 1);
    if (p)
        std::memset(p, '#', kWidestDeclaredText + 1);
    return p;
}

// The view needs no terminator of its own, so callers can pass slices of a longer text. An empty
// view gives an empty text, not null, which keeps an empty answer distinct from SQL NULL.
char* newText(std::string_view s) noexcept
{
    if (s.size() > kWidestDeclaredText)
        return refusedText();
    char* p = newTextBuffer(s.size());
    // An empty view may have a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (p && !s.empty())
        std::memcpy(p, s.data(), s.size());
    return p;
}

namespace {

// The two case rows, position by position, as code page 1251 bytes: the Latin letters in
// keyboard order, then the Russian letters from й to ю and ё.
constexpr char kLowerRow[] = "qwertyuiopasdfghjklzxcvbnm"
                             "\xE9\xF6\xF3\xEA\xE5\xED\xE3\xF8\xF9\xE7\xF5\xFA\xF4\xFB\xE2\xE0\xEF"
                             "\xF0\xEE\xEB\xE4\xE6\xFD\xFF\xF7\xF1\xEC\xE8\xF2\xFC\xE1\xFE\xB8";
// Each letter must stand at the same position as its counterpart in kLowerRow. The assertion below
// checks only the lengths, so a swapped pair would go unnoticed by it.
constexpr char kUpperRow[] = "QWERTYUIOPASDFGHJKLZXCVBNM"
                             "\xC9\xD6\xD3\xCA\xC5\xCD\xC3\xD8\xD9\xC7\xD5\xDA\xD4\xDB\xC2\xC0\xCF"
                             "\xD0\xCE\xCB\xC4\xC6\xDD\xDF\xD7\xD1\xCC\xC8\xD2\xDC\xC1\xDE\xA8";
static_assert(sizeof(kLowerRow) == sizeof(kUpperRow) && sizeof(kLowerRow) == 26 + 33 + 1);

using CaseTable = std::array<unsigned char, 256>;

// Starts with every byte mapped to itself, then overwrites the letters of `from`. Digits,
// punctuation and other bytes therefore pass through unchanged, while 'q' becomes 'Q' and 0xB8
// becomes 0xA8 in kToUpper.
constexpr CaseTable makeCaseTable(const char* from, const char* to)
{
    CaseTable t {};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (int i = 0; from[i]; ++i)
        t[static_cast<unsigned char>(from[i])] = static_cast<unsigned char>(to[i]);
    return t;
}

constexpr CaseTable kToUpper = makeCaseTable(kLowerRow, kUpperRow);
constexpr CaseTable kToLower = makeCaseTable(kUpperRow, kLowerRow);

// Each byte maps to one byte, so the length stays the same and the caller's own buffer is
// returned. No letter maps to zero, so the text is not cut short.
char* mapInPlace(char* s, const CaseTable& table)
{
    if (!s)
        return nullptr;
    for (auto* p = reinterpret_cast<unsigned char*>(s); *p; ++p)
        *p = table[*p];
    return s;
}

// The word at or after `start`: non-word characters are skipped, the word runs up to the next
// non-word character. Returns the word and moves `start` past it.
std::string_view nextWord(std::string_view s, std::size_t& start)
{
    // `start` must not exceed the size, or substr() below would throw through the noexcept
    // callers. With no word left, both ends reach the size and the result is empty.
    std::size_t b = start;
    while (b < s.size() && !isWordChar(static_cast<unsigned char>(s[b])))
        ++b;
    std::size_t e = b;
    while (e < s.size() && isWordChar(static_cast<unsigned char>(s[e])))
        ++e;
    start = e;
    return s.substr(b, e - b);
}

} // namespace
} // namespace vmo::dbudf

using namespace vmo::dbudf;

// The 255-byte limit applies before trimming, so leading blanks count towards it. A text of blanks
// alone gives an empty text; null stays null.
char* alltrim(const char* s) noexcept
{
    return s ? newText(trimmed(shortText(s))) : nullptr;
}

char* character(const int* code) noexcept
{
    if (!code)
        return nullptr;
    // Only the low eight bits count: 321 gives byte 65, 'A', and -1 gives byte 255. A zero byte
    // would end the text, so it is answered with an empty one.
    const char c = static_cast<char>(static_cast<unsigned>(*code) & 0xFFu);
    return newText(std::string_view(&c, c ? 1 : 0));
}

char* crlf() noexcept
{
    return newText("\r\n");
}

// Counts the whole text, without the 255-byte limit of shortText(), and caps the answer at
// INT_MAX.
int stringlength(const char* s) noexcept
{
    if (!s)
        return 0;
    const std::size_t n = std::strlen(s);
    return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// The position counts from 0, unlike the one copysubstr() takes: "cd" in "abcd" gives 2. A null or
// empty needle gives -1, and so does a match that does not lie within the first 255 bytes.
int substr(const char* needle, const char* text) noexcept
{
    const std::string_view n = shortText(needle), t = shortText(text);
    if (n.empty())
        return -1;
    const std::size_t at = t.find(n);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

char* copysubstr(const char* s, const int* from, const int* count) noexcept
{
    if (!s || !from || !count)
        return nullptr;
    const std::string_view text(s);
    // `from` counts from 1, and anything lower means the beginning. For "abcdef", 3 and 2 the
    // start is 2 and the answer "cd".
    const std::size_t start = *from < 1 ? 0 : static_cast<std::size_t>(*from) - 1;
    // A start past the end would make substr() throw; a count past the end is simply cut by it.
    if (*count <= 0 || start >= text.size())
        return newText({});
    return newText(text.substr(start, static_cast<std::size_t>(*count)));
}

char* replacestr_it(const char* s, const char* find, const char* replace) noexcept
{
    if (!s || !find || !replace)
        return nullptr;
    const std::string_view text(s), what(find), with(replace);
    // An empty search text matches without moving forward, so the loops below would never end.
    if (what.empty())
        return newText(text);

    // The first pass counts matches that do not overlap ("aa" occurs once in "aaa"), so the exact
    // size is known before anything is allocated.
    std::size_t hits = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++hits;
    // Matches do not overlap, so this cannot go below zero. Replacing "-" by "+++" in "a-b-c"
    // gives 5 - 2 = 3, then 3 + 2 * 3 = 9.
    std::size_t length = text.size() - hits * what.size();
    std::size_t added = 0;
    if (__builtin_mul_overflow(hits, with.size(), &added) || __builtin_add_overflow(length, added, &length)
        || length > kWidestDeclaredText)
        return refusedText();

    char* out = newTextBuffer(length);
    if (!out)
        return nullptr;
    char* o = out;
    std::size_t done = 0;
    // Must find the same matches as the counting pass, since the buffer has room for exactly
    // those. Each round copies the text since the last match, then the replacement.
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, done)) {
        std::memcpy(o, text.data() + done, at - done);
        o += at - done;
        std::memcpy(o, with.data(), with.size());
        o += with.size();
        done = at + what.size();
    }
    std::memcpy(o, text.data() + done, text.size() - done);
    return out;
}

char* findword(const char* s, const int* pos) noexcept
{
    if (!s || !pos)
        return nullptr;
    const std::string_view text = shortText(s);
    // The position counts from 0 and may fall inside a word: in "one two", 3 gives "two" but 5
    // gives "wo".
    std::size_t start = *pos < 0 ? 0 : static_cast<std::size_t>(*pos);
    if (start >= text.size())
        return newText({});
    return newText(nextWord(text, start));
}

char* findnthword(const char* s, const int* n) noexcept
{
    if (!s || !n)
        return nullptr;
    const std::string_view text = shortText(s);
    std::string_view word;
    std::size_t start = 0;
    // `n` counts from 1. The loop stops at the first empty word, so a huge `n` costs no more than
    // the text has words, and too few words give an empty text.
    for (int i = 0; i < *n; ++i) {
        word = nextWord(text, start);
        if (word.empty())
            break;
    }
    return newText(*n > 0 ? word : std::string_view());
}

// Changes the argument itself and returns the same pointer; nothing is allocated, unlike in the
// functions above.
char* rupper(char* s) noexcept
{
    return mapInPlace(s, kToUpper);
}

char* rlower(char* s) noexcept
{
    return mapInPlace(s, kToLower);
}
