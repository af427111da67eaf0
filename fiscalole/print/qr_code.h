#pragma once
// QR codes with libqrencode: the module matrix of a text, drawn as filled squares.

#include <QByteArray>
#include <QRectF>

#include <vector>

class QPainter;

namespace vmo::fiscal {

struct QrMatrix {
    int width = 0; // modules per side; 0 when the text could not be encoded
    std::vector<bool> dark; // width × width, row by row
    bool at(int x, int y) const { return dark[size_t(y) * size_t(width) + size_t(x)]; }
};

// level: 'L', 'M', 'Q' or 'H'.
QrMatrix encodeQr(const QByteArray& text, char level = 'M');
// Draws the code inside `area` with the standard four-module quiet zone on white.
void drawQr(QPainter& painter, const QrMatrix& qr, const QRectF& area);

} // namespace vmo::fiscal
