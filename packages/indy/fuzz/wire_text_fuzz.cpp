// Listings as an FTP server sends them, and recipient lists and subjects as scripts give
// them: no crash, and nothing with a line break gets through.
#include "packages/indy/wire_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& line : vmo::indy::splitListing(bytes))
        if (line.contains(u'\n'))
            std::abort();
    const QString text = QString::fromUtf8(bytes);
    try {
        for (const QString& a : vmo::indy::parseRecipients(text))
            if (a.contains(u'\r') || a.contains(u'\n') || a.contains(u'>'))
                std::abort();
    } catch (const vmo::indy::MailError&) {
    }
    try {
        const QByteArray h = vmo::indy::encodeHeaderText(text);
        if (h.contains('\n') && !h.contains("\r\n "))
            std::abort();
    } catch (const vmo::indy::MailError&) {
    }
    return 0;
}
