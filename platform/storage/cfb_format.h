#pragma once
// Fixed numbers of the compound file format (version 3 written, versions 3 and 4 read).

#include <cstdint>

namespace vmo::cfb {

constexpr uint8_t Signature[8] = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };
constexpr int HeaderSize = 512;
constexpr int DirEntrySize = 128;
constexpr int MiniSectorSize = 64;
constexpr uint32_t MiniStreamCutoff = 4096;
constexpr int HeaderDifatCount = 109;
constexpr int MaxNameUnits = 31;

constexpr uint32_t MaxRegSect = 0xFFFFFFFA;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t NoStream = 0xFFFFFFFF;

enum ObjectType : uint8_t { TypeUnused = 0, TypeStorage = 1, TypeStream = 2, TypeRoot = 5 };
enum Color : uint8_t { Red = 0, Black = 1 };

// What our writers write: version 3 with 512-byte sectors.
constexpr uint32_t SectorSize = 512;
constexpr uint32_t PerSector = SectorSize / 4; // FAT, mini FAT and DIFAT entries of a sector
constexpr uint32_t EntriesPerSector = SectorSize / DirEntrySize;
constexpr uint64_t sectorsFor(uint64_t bytes, uint64_t unit) { return (bytes + unit - 1) / unit; }

// Caps against hostile files: nothing we write comes near them.
constexpr int64_t MaxFileSize = int64_t(1) << 30;
constexpr int64_t MaxStreamSize = int64_t(256) << 20;

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline void put64(uint8_t* p, uint64_t v) { put32(p, uint32_t(v)); put32(p + 4, uint32_t(v >> 32)); }

} // namespace vmo::cfb
