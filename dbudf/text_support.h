#pragma once
// Helpers the text functions share: bounded lengths, trimming, word characters and results
// allocated where the server can free them.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vmo::dbudf {

// The functions declared with CSTRING(255) look at no more than this many bytes of a text,
// whatever the caller passes.
inline constexpr std::size_t kShortTextLimit = 255;

// The text a pointer holds, read up to its terminator or `limit` bytes; a null pointer reads
// as empty.
inline std::string_view textOf(const char* s, std::size_t limit)
{
    return s ? std::string_view(s, strnlen(s, limit)) : std::string_view();
}

inline std::string_view shortText(const char* s) { return textOf(s, kShortTextLimit); }

inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Without leading and trailing blanks, tabs, CRs and LFs.
inline std::string_view trimmed(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isBlank(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

inline bool isWordChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The widest text a database can declare, CSTRING(32767). The engine reads a returned text's
// length modulo 65,536 and compares only that with the declaration, so a longer result would
// come back cut or empty without an error. A result longer than this is answered with
// refusedText() instead.
inline constexpr std::size_t kWidestDeclaredText = 32767;

// The answer for a result no declaration can hold: one byte wider than the widest declaration
// and without blanks (the engine drops trailing blanks silently), so the engine always ends the
// statement with a string truncation error. Null when the allocator has no memory.
char* refusedText() noexcept;

// A zero-terminated copy in memory from the server's allocator; null when it has none. A text
// longer than any declaration gives refusedText().
char* newText(std::string_view s) noexcept;

// Room for `length` bytes and a terminator from the server's allocator; null when the size is
// not representable or the allocator has none.
char* newTextBuffer(std::size_t length) noexcept;

} // namespace vmo::dbudf
