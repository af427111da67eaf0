// JPEG data as the picture controls decode it: nothing may crash, and every outcome is
// either a picture as large as its rows reported or a refusal with a reason.
#include "templates/controls/jpeg_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vmo::templates;
    if (size > 256 * 1024)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    countJpegScans(bytes, MaxJpegScans);
    for (const bool grey : { false, true }) {
        JpegDecodeOptions options;
        options.grayScale = grey;
        options.dctMethod = grey ? 1 : 2;
        options.smooth = !grey;
        options.maxPixels = 4'000'000; // the time and memory of one input stay small
        int rows = 0;
        const JpegDecodeResult r = decodeJpeg(bytes, options, [&rows](int done, int total) {
            if (done != ++rows || done > total)
                std::abort();
            return true;
        });
        if (r.outcome == JpegDecodeResult::Decoded && (r.image.isNull() || r.image.height() != rows))
            std::abort();
        if (r.outcome != JpegDecodeResult::Decoded && r.message.isEmpty())
            std::abort();
    }
    return 0;
}
