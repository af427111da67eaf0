#pragma once
// Writing an in-place update (cfb_update.h) to the file: the new sectors, fdatasync, a
// read-back check of the whole new structure, then the header and fdatasync again. A crash
// before the header leaves the old file, after it the new one.

#include "platform/base/hresult.h"
#include "platform/storage/cfb_update.h"

#include <sys/types.h>

namespace vmo::stg::detail {

enum class InPlaceResult {
    Done,        // the new header is on disk
    NotWritten,  // nothing changed on disk (the file is cut back to `oldSize`)
    CheckFailed, // like NotWritten, but the written structure did not read back
    Unsynced,    // the header is written, the sync after it failed
};

InPlaceResult writeInPlace(int fd, off_t oldSize, const cfb::Update& update, HRESULT& error);

} // namespace vmo::stg::detail
