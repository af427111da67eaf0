/*
 * Turns server bytes into text lines, and script text into addresses and header values fit for a
 * mail dialogue. A recipient list is cut into parts, each going through the single-address check,
 * so one bad address rejects the whole list. Addresses and headers share one control-character
 * test and raise MailError instead of repairing the text.
 */
#include "packages/indy/wire_text.h"

#include "platform/base/codepage.h"

namespace vmo::indy {

QStringList splitListing(const QByteArray& bytes)
{
    QStringList out;
    for (const QByteArray& line : bytes.split('\n')) {
        QByteArray l = line;
        while (l.endsWith('\r'))
            l.chop(1);
        if (l.isEmpty())
            continue;
        QString text = QString::fromUtf8(l);
        // The replacement character marks bytes that were not valid UTF-8. The choice is made line
        // by line, so one listing may mix both encodings.
        if (text.contains(QChar::ReplacementCharacter))
            text = decode(l); // servers on old systems answer in their code page
        out << text;
    }
    return out;
}

namespace {

bool mailHasControl(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

QString checkedAddress(const QString& address)
{
    QString a = address.trimmed();
    // Tested after trimming: a line break at either end is dropped, one inside raises.
    if (mailHasControl(a))
        throw MailError(QStringLiteral("An e-mail address with line breaks or control characters is refused"));
    // The last "<" counts, so a name may hold brackets itself: "A <b> <c@x>" gives c@x.
    const int lt = a.lastIndexOf(u'<');
    if (lt >= 0) {
        const int gt = a.indexOf(u'>', lt);
        if (gt < 0)
            throw MailError(QStringLiteral("Bad e-mail address: %1").arg(a));
        a = a.mid(lt + 1, gt - lt - 1).trimmed();
    }
    if (a.isEmpty() || a.contains(u'<') || a.contains(u'>') || a.contains(u' ') || !a.contains(u'@'))
        throw MailError(QStringLiteral("Bad e-mail address: %1").arg(address.trimmed()));
    return a;
}

QStringList parseRecipients(const QString& list)
{
    QStringList out;
    QString part;
    bool quoted = false;
    auto flush = [&] {
        if (!part.trimmed().isEmpty())
            out << checkedAddress(part);
        part.clear();
    };
    for (QChar c : list) {
        if (c == u'"')
            quoted = !quoted;
        // Separators inside quotes belong to the name: "Doe, J" <j@x> stays one part when its name
        // is quoted.
        if (!quoted && (c == u',' || c == u';'))
            flush();
        else
            part += c;
    }
    flush();
    if (out.isEmpty())
        throw MailError(QStringLiteral("No recipient given"));
    return out;
}

QByteArray encodeHeaderText(const QString& text)
{
    if (mailHasControl(text))
        throw MailError(QStringLiteral("A header with line breaks or control characters is refused"));
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() > 0x7e)
            ascii = false;
    if (ascii)
        return text.toLatin1();
    // Encoded words of at most 75 characters, split between characters.
    const bool cp1251 = canEncode(text, CodePage::Windows1251);
    const QByteArray charset = cp1251 ? "windows-1251" : "UTF-8";
    QByteArray out;
    QString chunk;
    auto flushWord = [&] {
        if (chunk.isEmpty())
            return;
        const QByteArray bytes = cp1251 ? encode(chunk, CodePage::Windows1251) : chunk.toUtf8();
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?" + charset + "?B?" + bytes.toBase64() + "?=";
        chunk.clear();
    };
    for (QChar c : text) {
        const QString next = chunk + c;
        const qsizetype bytes = cp1251 ? next.size() : next.toUtf8().size();
        // Base64 takes 4 characters for every 3 bytes begun, and the 7 are the marks around
        // charset and data. In UTF-8, 45 bytes make 60 + 5 + 7 = 72 and fit; 46 make 76, so the
        // word is closed first. A low surrogate never opens a word, which keeps its pair together.
        if ((bytes + 2) / 3 * 4 + charset.size() + 7 > 75 && !c.isLowSurrogate())
            flushWord();
        chunk += c;
    }
    flushWord();
    return out;
}

} // namespace vmo::indy
