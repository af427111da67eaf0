#pragma once
// Receipt templates ("56/Fiscal.fr3", "80/Fiscal.fr3"): our own small text format that
// lays a roll-paper page out top to bottom. A template names the page width and margins
// and lists its objects in order; the memo "MemoBill" receives the receipt or report text,
// the QR code "BarcodeUrl" the receipt-check address.
//
//   receipt-template 1
//   object Report: TReceiptReport
//     PageWidth = 56            (mm; PageHeight 0 or absent: as long as the content)
//     Margins = 2 2 2 4         (left top right bottom, mm)
//     object MemoBill: TReceiptMemo
//       FontName = 'DejaVu Sans Mono'
//       FontSize = 7.5
//     end
//     object BarcodeUrl: TReceiptQRCode
//       Size = 30               (mm)
//       Align = Center          (Left, Center, Right)
//       Level = M               (L, M, Q, H)
//     end
//     object Thanks: TReceiptText
//       Text = 'Дякуємо за покупку!'
//     end
//   end
//
// Also: Bold = True, SpaceBefore / SpaceAfter (mm), and TReceiptSpacer with Height (mm).
// Lines starting with '#' are comments; quoted texts double a quote to contain one.

#include <QString>

#include <stdexcept>
#include <vector>

namespace vmo::fiscal {

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TemplateItem {
    enum class Kind { Memo, QRCode, Text, Spacer };
    enum class Align { Left, Center, Right };
    QString name;
    Kind kind = Kind::Text;
    QString text;
    QString fontName = QStringLiteral("DejaVu Sans Mono");
    double fontSize = 8; // points
    bool bold = false;
    Align align = Align::Left;
    double size = 30; // QR code side, mm
    char level = 'M'; // QR error correction
    double spaceBefore = 0; // mm
    double spaceAfter = 1; // mm
    double height = 0; // spacer, mm
};

struct ReceiptTemplate {
    double pageWidth = 56; // mm
    double pageHeight = 0; // mm; 0: as long as the content
    double marginLeft = 2, marginTop = 2, marginRight = 2, marginBottom = 4;
    std::vector<TemplateItem> items;

    // Throws TemplateError with the line number for anything it does not understand.
    static ReceiptTemplate parse(const QString& text);
    static ReceiptTemplate load(const QString& path);
    const TemplateItem* find(const QString& name) const;
};

} // namespace vmo::fiscal
