#pragma once
// JPEG decoding with the JPEG library itself, so that its warnings and messages reach the
// caller, the decoder options are the library's own, and progress comes per scanline. Data
// that would make the library work without bound is refused: more scans than any encoder
// writes (counted before decoding, and again while decoding) and more pixels than allowed.
// A warning ends the decoding at once: the picture is refused either way.

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <functional>

namespace vmo::templates {

// Real progressive pictures have about ten scans; the JPEG library's own fuzzing stops at 500.
constexpr int MaxJpegScans = 500;

struct JpegDecodeOptions {
    bool grayScale = false;
    int dctMethod = 0; // TDCTMethod: accurate integer, fast integer, floating point
    bool smooth = true; // smoothed (fancy) upsampling
    qint64 maxPixels = 0;
};

struct JpegDecodeResult {
    enum Outcome { Decoded, Warning, Error, Stopped };
    Outcome outcome = Error;
    QImage image;    // Format_RGB32 or Format_Grayscale8 when decoded
    QString message; // the library's message (for a warning too), or why it was refused
};

// The start of JPEG data (the start-of-image marker).
bool isJpeg(QByteArrayView data);

// The scans (start-of-scan markers) of JPEG data up to its end marker, counted past `limit`
// no further.
int countJpegScans(QByteArrayView data, int limit);

// Decodes JPEG data. progress(done, total) runs after each scanline; false stops the decoding
// (outcome Stopped).
JpegDecodeResult decodeJpeg(QByteArrayView data, const JpegDecodeOptions& options,
                            const std::function<bool(int done, int total)>& progress = {});

} // namespace vmo::templates
