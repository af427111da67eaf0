#include "templates/controls/jpeg_decoder.h"

#include "platform/base/system_library.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace vmo::templates {

namespace {

// The JPEG library is opened at the first picture rather than with every program: most
// starts show none.
struct JpegLibrary {
    decltype(&jpeg_std_error) stdError = nullptr;
    decltype(&jpeg_CreateDecompress) createDecompress = nullptr;
    decltype(&jpeg_mem_src) memorySource = nullptr;
    decltype(&jpeg_read_header) readHeader = nullptr;
    decltype(&jpeg_start_decompress) startDecompress = nullptr;
    decltype(&jpeg_read_scanlines) readScanlines = nullptr;
    decltype(&jpeg_finish_decompress) finishDecompress = nullptr;
    decltype(&jpeg_abort_decompress) abortDecompress = nullptr;
    decltype(&jpeg_destroy_decompress) destroyDecompress = nullptr;
    QString error;
};

const JpegLibrary& jpegLibrary()
{
    static const JpegLibrary lib = [] {
        SystemLibrary library("libjpeg.so.62", "libjpeg62-turbo");
        JpegLibrary r;
        library.resolve("jpeg_std_error", r.stdError);
        library.resolve("jpeg_CreateDecompress", r.createDecompress);
        library.resolve("jpeg_mem_src", r.memorySource);
        library.resolve("jpeg_read_header", r.readHeader);
        library.resolve("jpeg_start_decompress", r.startDecompress);
        library.resolve("jpeg_read_scanlines", r.readScanlines);
        library.resolve("jpeg_finish_decompress", r.finishDecompress);
        library.resolve("jpeg_abort_decompress", r.abortDecompress);
        library.resolve("jpeg_destroy_decompress", r.destroyDecompress);
        r.error = library.error();
        return r;
    }();
    return lib;
}

// Everything the library's callbacks touch. It lives outside the function that calls setjmp,
// so nothing of it is lost when the library jumps back; the callbacks make no C++ objects
// (they run inside the library's C frames, which a jump or an exception must not cross).
struct JpegDecodeState {
    const JpegLibrary& lib = jpegLibrary();
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr errors {};
    jpeg_progress_mgr monitor {};
    std::jmp_buf jump {};
    JpegDecodeResult::Outcome failure = JpegDecodeResult::Error;
    char message[JMSG_LENGTH_MAX] = {};
    int maxScans = MaxJpegScans;
    bool created = false;
    bool tooManyScans = false;
    bool tooLarge = false;
    bool noMemory = false;
    std::vector<uchar> cmykRow;

    ~JpegDecodeState()
    {
        if (created)
            lib.destroyDecompress(&cinfo);
    }
};

JpegDecodeState& stateOf(j_common_ptr cinfo) { return *static_cast<JpegDecodeState*>(cinfo->client_data); }

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    JpegDecodeState& d = stateOf(cinfo);
    (*cinfo->err->format_message)(cinfo, d.message);
    std::longjmp(d.jump, 1);
}

// Level -1 is a warning (corrupt data the library worked around); the others are traces.
void emitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    JpegDecodeState& d = stateOf(cinfo);
    (*cinfo->err->format_message)(cinfo, d.message);
    d.failure = JpegDecodeResult::Warning;
    std::longjmp(d.jump, 1);
}

// Runs while the library reads the scans of a multi-scan picture.
void monitorScans(j_common_ptr cinfo)
{
    JpegDecodeState& d = stateOf(cinfo);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > d.maxScans) {
        d.tooManyScans = true;
        std::longjmp(d.jump, 1);
    }
}

J_DCT_METHOD dctMethodOf(int option)
{
    switch (option) {
    case 1: return JDCT_IFAST;
    case 2: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
    }
}

// Adobe's CMYK as the library gives it (inverted) to RGB.
void cmykToRgb(const uchar* in, QRgb* out, int width)
{
    for (int x = 0; x < width; ++x, in += 4) {
        const int k = in[3];
        out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
    }
}

// The library's calls; false when it jumped back (the reason is in d). No object with a
// destructor may live in this function's frame.
bool runJpegDecoder(JpegDecodeState& d, QByteArrayView data, const JpegDecodeOptions& options, QImage& image, bool& stopped,
         const std::function<bool(int, int)>& progress)
{
    if (setjmp(d.jump))
        return false;
    d.lib.createDecompress(&d.cinfo, JPEG_LIB_VERSION, sizeof d.cinfo);
    d.created = true;
    d.cinfo.client_data = &d;
    d.cinfo.progress = &d.monitor;
    d.lib.memorySource(&d.cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    d.lib.readHeader(&d.cinfo, TRUE);
    if (options.maxPixels > 0 && qint64(d.cinfo.image_width) * d.cinfo.image_height > options.maxPixels) {
        d.tooLarge = true;
        return false;
    }
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    // The library makes grey only of grey and YCbCr pictures; the caller greys the others.
    const bool grey = d.cinfo.num_components == 1
        || (options.grayScale && d.cinfo.jpeg_color_space == JCS_YCbCr);
    if (cmyk)
        d.cinfo.out_color_space = JCS_CMYK;
    else if (grey)
        d.cinfo.out_color_space = JCS_GRAYSCALE;
    else
        d.cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    d.cinfo.dct_method = dctMethodOf(options.dctMethod);
    d.cinfo.do_fancy_upsampling = options.smooth ? TRUE : FALSE;
    d.lib.startDecompress(&d.cinfo);
    const int rows = int(d.cinfo.output_height);
    const int columns = int(d.cinfo.output_width);
    image = QImage(columns, rows, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) {
        d.noMemory = true;
        return false;
    }
    if (cmyk)
        d.cmykRow.resize(size_t(columns) * 4);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const int y = int(d.cinfo.output_scanline);
        JSAMPROW row = cmyk ? d.cmykRow.data() : image.scanLine(y);
        if (d.lib.readScanlines(&d.cinfo, &row, 1) != 1)
            break;
        if (cmyk)
            cmykToRgb(d.cmykRow.data(), reinterpret_cast<QRgb*>(image.scanLine(y)), columns);
        if (progress && !progress(y + 1, rows)) {
            stopped = true;
            d.lib.abortDecompress(&d.cinfo);
            return true;
        }
    }
    d.lib.finishDecompress(&d.cinfo);
    return true;
}

} // namespace

bool isJpeg(QByteArrayView data)
{
    return data.size() >= 3 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8 && uchar(data[2]) == 0xFF;
}

int countJpegScans(QByteArrayView data, int limit)
{
    // Walked as the library reads: marker segments by their length, entropy-coded data (and
    // anything else between segments) byte by byte up to the next marker.
    const auto at = [&data](qsizetype i) { return uchar(data[i]); };
    int scans = 0;
    qsizetype i = 2;
    while (i + 1 < data.size()) {
        if (at(i) != 0xFF) {
            ++i;
            continue;
        }
        const uchar marker = at(i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += 2; // stuffed byte, TEM, restart markers: no length follows
            continue;
        }
        if (marker == 0xD9)
            break; // end of image
        if (marker == 0xDA && ++scans > limit)
            break;
        if (i + 3 >= data.size())
            break;
        i += 2 + (qsizetype(at(i + 2)) << 8 | at(i + 3));
    }
    return scans;
}

JpegDecodeResult decodeJpeg(QByteArrayView data, const JpegDecodeOptions& options,
                            const std::function<bool(int, int)>& progress)
{
    JpegDecodeResult result;
    if (countJpegScans(data, MaxJpegScans) > MaxJpegScans) {
        result.message = QStringLiteral("The picture has more than %1 scans").arg(MaxJpegScans);
        return result;
    }
    JpegDecodeState d;
    if (!d.lib.error.isEmpty()) {
        result.message = d.lib.error;
        return result;
    }
    d.cinfo.err = d.lib.stdError(&d.errors);
    d.errors.error_exit = errorExit;
    d.errors.emit_message = emitMessage;
    d.monitor.progress_monitor = monitorScans;
    d.cinfo.client_data = &d;
    QImage image;
    bool stopped = false;
    if (!runJpegDecoder(d, data, options, image, stopped, progress)) {
        result.outcome = d.failure;
        if (d.tooManyScans)
            result.message = QStringLiteral("The picture has more than %1 scans").arg(MaxJpegScans);
        else if (d.tooLarge)
            result.message = QStringLiteral("The picture is too large (%1 x %2)").arg(d.cinfo.image_width).arg(d.cinfo.image_height);
        else if (d.noMemory)
            result.message = QStringLiteral("Not enough memory for the picture (%1 x %2)").arg(d.cinfo.output_width).arg(d.cinfo.output_height);
        else
            result.message = QString::fromLocal8Bit(d.message);
        return result;
    }
    result.outcome = stopped ? JpegDecodeResult::Stopped : JpegDecodeResult::Decoded;
    if (!stopped)
        result.image = std::move(image);
    return result;
}

} // namespace vmo::templates
