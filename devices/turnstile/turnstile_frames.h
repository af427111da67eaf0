#pragma once
// Frames of the first-generation turnstile and door controllers.
//
// Commands: "$" + address + three command characters + checksum + CR. The checksum is an XOR
// over the first seven characters: code(c1) ^ (10·c2 + c3) ^ code(c4) ^ c5 ^ c6 ^ c7, where the
// characters 2, 3, 5, 6 and 7 count by their decimal value; written as two upper-case hex
// digits.
//
// Frames from the controllers: "$" + address + event letter + data + checksum (the same XOR
// over everything before the checksum, a character that is not a digit counting by its code
// where a digit counts by its value), and "#" + address + event text, which carries none. The
// poll "$000900" passes without a checksum, as the other instances on the line send it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vmo::devices {

// CalcCRC over the first seven characters; nothing when one of the digit positions is not
// a decimal digit or the text is shorter than seven.
std::optional<int> commandChecksum(const QByteArray& text);
// The checksum of a controller's "$" frame body (the frame without its two checksum digits).
int frameChecksum(const QByteArray& body);
QByteArray hex2(int value);

// "$" + address + command + checksum + CR; nothing when the address or command is not made
// of digits where the checksum needs them.
std::optional<QByteArray> commandFrame(const QString& address, const QString& command);
// A controller's frame as the simulator sends it (with its checksum, without CR).
QByteArray controllerFrame(const QByteArray& body);

inline const QByteArray kPollFrame = QByteArrayLiteral("$000900");

// The checksum test of a received frame (without CR); never reads beyond it.
bool checkFrame(const QByteArray& frame);
// A "$" frame's fields, with the checksum taken off.
struct DollarFrame {
    QString address;
    QChar command;
    QString card;
};
std::optional<DollarFrame> parseDollarFrame(const QByteArray& frame);

// A frame as logs show it: the card number of a "$..R" frame masked.
QString maskFrame(const QString& frame);

} // namespace vmo::devices
