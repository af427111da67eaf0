/*
 * Composes, verifies and takes apart the text frames of the controllers. Outgoing commands use
 * commandChecksum, which refuses text without digits where it needs them, while frames in the
 * checked form use frameChecksum, which takes other characters by their code. Received frames
 * should pass checkFrame or acceptableLineFrame before parseDollarFrame splits them, since the
 * parser itself tests only the leading sign. No state is kept between calls, so the caller must
 * give checking and parsing the same FrameForm.
 */
#include "devices/turnstile/turnstile_frames.h"

#include "devices/common/card_masking.h"

namespace vmo::devices {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
int digitOrCode(char c) { return isDigit(c) ? c - '0' : static_cast<unsigned char>(c); }

bool validAddress(const QByteArray& a)
{
    return a.size() == 3 && isDigit(a[0]) && isDigit(a[1]) && a[2] != '\r';
}

// Shaped as a command with its checksum: the plain form checks only these.
bool commandShaped(const QByteArray& f)
{
    if (f.size() < 9 || f[0] != '$')
        return false;
    for (int i : { 1, 2, 4, 5, 6 })
        if (!isDigit(f[i]))
            return false;
    return true;
}

// How many trailing characters of a "$" frame are its checksum.
qsizetype checksumLength(const QByteArray& frame, FrameForm form)
{
    // The poll text has seven characters too, so without its exception the final "00" would be cut
    // off as a checksum.
    if (form == FrameForm::Checked)
        return frame != kPollFrame && frame.size() >= 7 ? 2 : 0;
    return commandShaped(frame) ? 2 : 0;
}

} // namespace

std::optional<int> commandChecksum(const QByteArray& t)
{
    if (t.size() < 7)
        return std::nullopt;
    for (int i : { 1, 2, 4, 5, 6 })
        if (!isDigit(t[i]))
            return std::nullopt;
    // With address 01A and command 103 this is 0x24 ^ 1 ^ 0x41 ^ 1 ^ 0 ^ 3 = 0x66, so the line
    // carries $01A10366 and CR.
    return static_cast<unsigned char>(t[0]) ^ (10 * (t[1] - '0') + (t[2] - '0')) ^ static_cast<unsigned char>(t[3])
        ^ (t[4] - '0') ^ (t[5] - '0') ^ (t[6] - '0');
}

int frameChecksum(const QByteArray& body)
{
    int v = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // Index 2 adds nothing on its own, because index 1 has already joined both address digits
        // into one number.
        if (i == 0 || i == 3)
            v ^= static_cast<unsigned char>(c);
        else if (i == 1)
            v ^= 10 * digitOrCode(c) + (body.size() > 2 ? digitOrCode(body[2]) : 0);
        else if (i != 2)
            v ^= digitOrCode(c);
    }
    return v & 0xFF;
}

QByteArray hex2(int value) { return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0'); }

std::optional<QByteArray> commandFrame(const QString& address, const QString& command)
{
    const QByteArray text = "$" + address.toLatin1() + command.toLatin1();
    const std::optional<int> sum = commandChecksum(text);
    // The length test catches a wrong split that the sum cannot see: address "01" with command
    // "A103" gives the same seven characters as "01A" with "103".
    if (!sum || address.size() != 3)
        return std::nullopt;
    return text + hex2(*sum) + '\r';
}

QByteArray controllerFrame(const QByteArray& body) { return body + hex2(frameChecksum(body)); }

bool checkFrame(const QByteArray& frame, FrameForm form)
{
    if (form == FrameForm::Plain) {
        if (!commandShaped(frame))
            return true;
        return frame.right(2).toUpper() == hex2(*commandChecksum(frame));
    }
    if (frame.size() < 4 || !validAddress(frame.mid(1, 3)))
        return false;
    if (frame[0] == '#')
        return frame.size() > 4;
    if (frame[0] != '$')
        return false;
    // The poll text carries no checksum, so it has to pass before the last two characters are
    // compared as one.
    if (frame == kPollFrame)
        return true;
    if (frame.size() < 7)
        return false;
    const QByteArray body = frame.left(frame.size() - 2);
    return frame.right(2).toUpper() == hex2(frameChecksum(body));
}

bool acceptableLineFrame(const QByteArray& frame, FrameForm form)
{
    if (frame.size() < 5 || (frame[0] != '$' && frame[0] != '#') || !validAddress(frame.mid(1, 3)))
        return false;
    return checkFrame(frame, form);
}

std::optional<DollarFrame> parseDollarFrame(const QByteArray& frame, FrameForm form)
{
    if (!frame.startsWith('$'))
        return std::nullopt;
    DollarFrame f;
    f.address = QString::fromLatin1(frame.mid(1, 3));
    if (frame.size() > 4)
        f.command = QLatin1Char(frame[4]);
    // For the checked frame $01AR123 plus two checksum digits, the size is 10 and end is 8, which
    // leaves 123 as the card.
    const qsizetype end = frame.size() - checksumLength(frame, form);
    if (end > 5)
        f.card = QString::fromLatin1(frame.mid(5, end - 5));
    return f;
}

QString maskFrame(const QString& frame, FrameForm form)
{
    if (frame.size() < 6 || frame[0] != QLatin1Char('$') || frame[4].isDigit())
        return frame;
    const QByteArray bytes = frame.toLatin1();
    const qsizetype end = frame.size() - checksumLength(bytes, form);
    if (end <= 5)
        return frame;
    return frame.left(5) + maskCard(frame.mid(5, end - 5)) + frame.mid(end);
}

} // namespace vmo::devices
