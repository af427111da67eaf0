#pragma once
// Frames of the second-generation controllers, which are addressed by network address and a
// four-character device name ("10.0.0.5:T001"; the fourth character is the kind: "I" only
// shows messages, any other letter is a turnstile, kind "T").
//
// From the controllers: "$" + address + ":" + device + command ("RQ", "PR", "GR", "FK", "ET")
// + card number or data, and "#" + address + ":" + device + event text; both end in two
// checksum characters and CR.
//
// To the controllers the connector writes "$" + address + ":" + device + command ("GO", "CL",
// "SH") + "|"-separated message fields (for "SH") + checksum + CR. The checksum is the XOR of
// every character before it, as two upper-case hex digits; the controller acknowledges a
// command with "ET" followed by that checksum, which is how the connector's answer to a
// command is matched with its acknowledgement.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vmo::devices {

QByteArray lineChecksum(const QByteArray& body);
// body + checksum (no CR).
QByteArray withLineChecksum(const QByteArray& body);
// The last two characters are the checksum of everything before them.
bool checkLineFrame(const QByteArray& frame);

struct D24Frame {
    char start = '$';  // '$' or '#'
    QString address;   // up to the first ':'
    QString device;    // four characters
    QString kind;      // "I" or "T"
    QString command;   // "$" frames: two letters
    QString data;      // "$": the card number (or the acknowledged checksum); "#": the event text
};
// A frame without its CR, checksum included; nothing when it is not shaped as above.
std::optional<D24Frame> parseD24Frame(const QByteArray& frame);

// A command text as scripts and the component hand it to the connector ("GO10.0.0.5:T001",
// "SH10.0.0.5:T001|line 1|line 2") in the line's form without checksum and CR; nothing for
// a text that is not such a command.
std::optional<QByteArray> commandLineBody(const QString& command);

// A frame as logs show it: the card number of an "RQ" frame masked.
QString maskD24Frame(const QString& frame);

} // namespace vmo::devices
