/*
 * Builds, checks and takes apart the text frames exchanged with the controllers, and turns script
 * commands into the form the line uses. Parsing does not verify the checksum, so a receiver calls
 * checkLineFrame before parseD24Frame. A sender passes the result of commandLineBody through
 * withLineChecksum and adds the CR itself.
 */
#include "devices/d24/d24_frames.h"

#include "devices/common/card_masking.h"
#include "devices/turnstile/turnstile_frames.h"

#include "platform/base/codepage.h"

#include <QStringList>

namespace vmo::devices {

QByteArray lineChecksum(const QByteArray& body)
{
    int v = 0;
    // The cast keeps bytes above 127 from becoming negative and setting bits beyond the two hex
    // digits. "AB" gives 0x41 ^ 0x42, which is "03".
    for (const char c : body)
        v ^= static_cast<unsigned char>(c);
    return hex2(v);
}

QByteArray withLineChecksum(const QByteArray& body) { return body + lineChecksum(body); }

bool checkLineFrame(const QByteArray& frame)
{
    if (frame.size() < 3)
        return false;
    return lineChecksum(frame.left(frame.size() - 2)) == frame.right(2);
}

std::optional<D24Frame> parseD24Frame(const QByteArray& frame)
{
    if (frame.size() < 3 || (frame[0] != '$' && frame[0] != '#'))
        return std::nullopt;
    const QByteArray body = frame.mid(1, frame.size() - 3); // without start and checksum
    const qsizetype colon = body.indexOf(':');
    if (colon <= 0 || body.size() < colon + 5)
        return std::nullopt;
    D24Frame f;
    f.start = frame[0];
    f.address = QString::fromLatin1(body.left(colon));
    f.device = decode(body.mid(colon + 1, 4));
    f.kind = f.device.endsWith(QLatin1Char('I')) ? QStringLiteral("I") : QStringLiteral("T");
    const QByteArray rest = body.mid(colon + 5);
    if (f.start == '$') {
        if (rest.size() < 2)
            return std::nullopt;
        f.command = QString::fromLatin1(rest.left(2));
        f.data = decode(rest.mid(2));
    } else {
        f.data = decode(rest);
    }
    return f;
}

std::optional<QByteArray> commandLineBody(const QString& command)
{
    const QString verb = command.left(2);
    if (verb != QLatin1String("GO") && verb != QLatin1String("CL") && verb != QLatin1String("SH"))
        return std::nullopt;
    const qsizetype colon = command.indexOf(QLatin1Char(':'), 2);
    if (colon <= 2 || command.size() < colon + 5)
        return std::nullopt;
    const QString address = command.mid(2, colon - 2);
    const QString device = command.mid(colon + 1, 4);
    if (address.contains(QLatin1Char('|')) || device.contains(QLatin1Char('|')))
        return std::nullopt;
    QByteArray body = '$' + encode(address) + ':' + encode(device) + verb.toLatin1();
    // For GO and CL any text after the device name is dropped; for SH the message begins at the
    // first bar.
    if (verb == QLatin1String("SH")) {
        const qsizetype bar = command.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            // At most four message fields; a CR inside one would end the frame early.
            QStringList fields = command.mid(bar + 1).split(QLatin1Char('|'));
            while (fields.size() > 4)
                fields.removeLast();
            for (QString& one : fields)
                one.remove(QLatin1Char('\r'));
            body += '|' + encode(fields.join(QLatin1Char('|')));
        }
    }
    return body;
}

QString maskD24Frame(const QString& frame)
{
    const std::optional<D24Frame> f = parseD24Frame(frame.toLatin1());
    if (!f || f->start != '$' || f->command != QLatin1String("RQ") || f->data.size() <= 4)
        return frame;
    // The card sits just before the two checksum characters, so its start is counted back from the
    // end. The checksum is left as received and no longer matches the masked text.
    const qsizetype at = frame.size() - 2 - f->data.size();
    return frame.left(at) + maskCard(f->data) + frame.right(2);
}

} // namespace vmo::devices
