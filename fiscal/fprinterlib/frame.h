#pragma once
// The request frame: 01 LEN SEQ CMD data 05 checksum[4] 03.

#include <cstddef>
#include <cstdint>

namespace vmo::fpr {

inline constexpr uint8_t kPreamble = 0x01;
inline constexpr uint8_t kTerminator = 0x03;
inline constexpr uint8_t kSeparator = 0x04;
inline constexpr uint8_t kPostamble = 0x05;
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kSyn = 0x16;

inline constexpr size_t kMaxRequestData = 86;
inline constexpr size_t kFrameOverhead = 10;
inline constexpr size_t kMaxRequestFrame = kMaxRequestData + kFrameOverhead;

// The sequence byte of a frame counter: 0x20 + counter modulo 95.
constexpr uint8_t sequenceByte(uint8_t counter) { return static_cast<uint8_t>(0x20 + counter % 95); }

// Whether a command can be framed at all: the code's low byte in 0x20..0x7F, data of at most
// 86 bytes, and none of the bytes that mark frame boundaries on the line.
bool requestFramable(int32_t cmdCode, const char* data, size_t length);

// Writes the frame of already translated data into out (kMaxRequestFrame bytes); returns its
// length. length must be at most kMaxRequestData.
size_t buildRequestFrame(uint8_t sequence, uint8_t command, const uint8_t* data, size_t length, uint8_t* out);

// The four checksum characters of a 16-bit sum: 0x30 + each nibble, most significant first.
void writeChecksum(uint32_t sum, uint8_t* out);

} // namespace vmo::fpr
