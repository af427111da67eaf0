#pragma once
// Serialises a tree into a complete version 3 compound file: 512-byte sectors, streams under
// 4096 bytes in the mini stream, DIFAT sectors when the FAT outgrows the header, and every
// storage's siblings as a balanced red-black tree in the format's collation.

#include "platform/base/hresult.h"
#include "platform/storage/cfb_entry.h"

#include <QByteArray>

namespace vmo::cfb {

// S_OK and the file's bytes; STG_E_INVALIDNAME for a name the format cannot hold,
// STG_E_MEDIUMFULL when the file would exceed the format's limits.
HRESULT write(const Entry& root, QByteArray& out);

} // namespace vmo::cfb
