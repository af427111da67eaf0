// blobaspchar: the first 255 characters of a text BLOB, read through the server's callback.

#include "dbudf/dbudf.h"
#include "dbudf/text_support.h"

#include <algorithm>

using namespace vmo::dbudf;

char* blobaspchar(const BLOBCALLBACK blob) noexcept
{
    if (!blob || !blob->blob_handle || !blob->blob_get_segment || blob->blob_total_length <= 0)
        return nullptr;

    unsigned char buffer[kShortTextLimit];
    const std::size_t total = static_cast<std::size_t>(blob->blob_total_length);
    std::size_t got = 0;
    // Every segment takes one call, and one more tells the end. The bound keeps a callback that
    // keeps answering nothing from holding the server.
    long calls = std::max<long>(blob->blob_number_segments, 0) + 1;
    while (got < sizeof buffer && got < total && calls-- > 0) {
        const auto want = static_cast<ISC_USHORT>(std::min(sizeof buffer - got, total - got));
        ISC_USHORT length = 0;
        const short status = blob->blob_get_segment(blob->blob_handle, buffer + got, want, &length);
        got += std::min<std::size_t>(length, want);
        if (status == blb_got_eof)
            break;
    }
    // A zero byte ends the text, as it would in the server's copy of the result.
    const std::string_view text(reinterpret_cast<const char*>(buffer), got);
    return newText(trimmed(text.substr(0, text.find('\0'))));
}
