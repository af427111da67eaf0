#pragma once
// Frames of the first-generation turnstile and door controllers.
//
// Commands: "$" + address + three command characters + checksum + CR. The checksum is an XOR
// over the first seven characters: code(c1) ^ (10·c2 + c3) ^ code(c4) ^ c5 ^ c6 ^ c7, where the
// characters 2, 3, 5, 6 and 7 count by their decimal value; written as two upper-case hex
// digits.
//
// Frames from the controllers come in one of two forms:
// - plain (the controllers' own): "$" + address + event letter + card number, and "#" + address
//   + event text, neither with a checksum. A frame shaped as a command (nine characters or more,
//   digits at positions 2, 3, 5, 6 and 7: another instance's command on the line) is checked
//   over its first seven characters against its last two; every other frame passes unchecked;
// - checked (controllers set to append one): every "$" frame but the poll text "$000900" ends in
//   a checksum over everything before it (a character that is not a digit counting by its code
//   where a digit counts by its value); "#" frames carry none.

#include <QByteArray>
#include <QChar>
#include <QString>

#include <optional>

namespace vmo::devices {

enum class FrameForm { Plain, Checked };

// CalcCRC over the first seven characters; nothing when one of the digit positions is not
// a decimal digit or the text is shorter than seven.
std::optional<int> commandChecksum(const QByteArray& text);
// The checksum of a checked-form "$" frame body (the frame without its two checksum digits).
int frameChecksum(const QByteArray& body);
QByteArray hex2(int value);

// "$" + address + command + checksum + CR; nothing when the address or command is not made
// of digits where the checksum needs them.
std::optional<QByteArray> commandFrame(const QString& address, const QString& command);
// A controller's frame in the checked form (with its checksum, without CR).
QByteArray controllerFrame(const QByteArray& body);

inline const QByteArray kPollFrame = QByteArrayLiteral("$000900");

// The checksum test of a received frame (without CR); never reads beyond it.
bool checkFrame(const QByteArray& frame, FrameForm form = FrameForm::Plain);
// A frame a monitor client may forward: "$" or "#", an address of two digits and a letter,
// and the checksum test passed.
bool acceptableLineFrame(const QByteArray& frame, FrameForm form = FrameForm::Plain);
// A "$" frame's fields: address characters 2-4, command character 5 (null when there is none),
// card number the rest, a checksum taken off.
struct DollarFrame {
    QString address;
    QChar command;
    QString card;
};
std::optional<DollarFrame> parseDollarFrame(const QByteArray& frame, FrameForm form = FrameForm::Plain);

// A frame as logs show it: the card number of a "$" frame masked (any frame whose fifth
// character is not a command digit).
QString maskFrame(const QString& frame, FrameForm form = FrameForm::Plain);

} // namespace vmo::devices
