#pragma once
// Parses a whole compound file held in memory. Every index, length and chain is checked,
// chains may not loop or share sectors, and nothing recurses, so hostile files end in an
// error code, never in a crash or a runaway allocation.

#include "platform/base/hresult.h"
#include "platform/storage/cfb_entry.h"
#include "platform/storage/cfb_layout.h"

#include <QByteArrayView>

#include <functional>

namespace vmo::cfb {

enum class ReadMode {
    Full,          // the tree with every stream's bytes
    StructureOnly, // checks everything, keeps no stream bytes (places for the next commit)
    CheckOnly,     // checks everything, builds no tree: the root alone (the commits' read-back)
};

// S_OK and the tree, or: STG_E_FILEALREADYEXISTS when the bytes are no compound file (the
// Windows answer), STG_E_INVALIDHEADER for a header we cannot read, STG_E_DOCFILECORRUPT for
// broken structures. `why`, when given, receives a short description of the fault.
// `layout`, when given, receives where the structures lie (512-byte sectors only; it is left
// empty, sectorCount 0, for others), and every entry its stored slot, start and bytes.
HRESULT read(QByteArrayView bytes, std::unique_ptr<Entry>& root, ReadMode mode = ReadMode::Full, QString* why = nullptr,
    Layout* layout = nullptr);

// How much of a file of fileSize bytes its structure uses: the header and every sector up to
// the last one the FAT does not mark free. Zeros or junk behind that never need reading.
// Reads only the header, the DIFAT and the FAT through readAt (offset, buffer, length; false
// on a failed read). A header that is not ours gives the header's length, so that read()
// reports the bytes as it would report the whole file.
int64_t usedExtent(int64_t fileSize, const std::function<bool(int64_t offset, uint8_t* out, size_t length)>& readAt);

} // namespace vmo::cfb
