/*
 * Tests the conversion between single-byte code pages and Unicode in both directions. One test
 * walks the 256 bytes of two pages and compares each with the machine's own converter, then
 * encodes the character back. The other uses fixed texts, for what a single byte cannot show:
 * replacement characters, surrogate pairs and embedded NULs.
 */
#include "platform/base/codepage.h"

#include <QStringDecoder>
#include "platform/base/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace {

using vmo::CodePage;

// The machine's own converter for one byte: Qt's ICU-backed decoder when it knows the
// code page, else glibc's iconv. Empty when the byte has no character there.
QString oracle(const char* name, unsigned char byte)
{
    QStringDecoder dec(name);
    if (dec.isValid()) {
        const QString s = dec(QByteArray(1, char(byte)));
        return dec.hasError() ? QString() : s;
    }
    iconv_t cd = iconv_open("UTF-16LE", name);
    // A marker apart from the empty string, which means an undefined byte; the test stops on it,
    // since there is nothing to compare with.
    if (cd == iconv_t(-1))
        return QStringLiteral("<no oracle>");
    char in[1] = { char(byte) };
    char16_t out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1))
        return QString();
    // iconv lowers ol by the bytes it wrote: one character leaves 6 of 8, so (8 - 6) / 2 = 1 code
    // unit. Naming the byte order in the target keeps a byte-order mark out of the result.
    return QString::fromUtf16(out, (sizeof out - ol) / 2);
}

struct Page {
    CodePage cp;
    const char* name;
    // Bytes without a character in the page. They must give U+FFFD and are not put to the oracle.
    std::vector<int> undefined;
};

TEST(CodePage, AllBytesMatchTheSystemConverter)
{
    const Page pages[] = {
        { CodePage::Windows1251, "windows-1251", { 0x98 } },
        { CodePage::Windows1250, "windows-1250", { 0x81, 0x83, 0x88, 0x90, 0x98 } },
    };
    for (const Page& p : pages) {
        for (int b = 0; b < 256; ++b) {
            const char16_t ours = vmo::toUnicode((unsigned char)b, p.cp);
            const bool undefined = std::find(p.undefined.begin(), p.undefined.end(), b) != p.undefined.end();
            if (undefined) {
                EXPECT_EQ(ours, 0xFFFD) << p.name << " byte " << b;
                continue;
            }
            const QString expected = oracle(p.name, (unsigned char)b);
            ASSERT_NE(expected, "<no oracle>") << p.name;
            EXPECT_EQ(QString(QChar(ours)), expected) << p.name << " byte " << b;
            // The way back must give the same byte, so no two defined bytes may share a character.
            unsigned char back = 0;
            EXPECT_TRUE(vmo::fromUnicode(ours, p.cp, back));
            EXPECT_EQ(back, b) << p.name;
        }
    }
}

TEST(CodePage, EncodeAndDecodeText)
{
    const QString ru = QStringLiteral("Привет, Ёжик №5");
    const QByteArray bytes = vmo::encode(ru);
    // Ё (a8) and № (b9) lie outside the run c0 to ff that holds the other letters.
    EXPECT_EQ(bytes.toHex(' '), "cf f0 e8 e2 e5 f2 2c 20 a8 e6 e8 ea 20 b9 35");
    EXPECT_EQ(vmo::decode(bytes), ru);

    struct Case {
        QString text;
        CodePage cp;
        QByteArray bytes;
        bool all;
    };
    const Case cases[] = {
        { QStringLiteral("Aő"), CodePage::Windows1251, "A?", false },
        { QStringLiteral("Aő"), CodePage::Windows1250, "A\xf5", true },
        { QStringLiteral("Zürich €"), CodePage::Windows1250, "Z\xfcrich \x80", true },
        { QString::fromUtf8("a\xF0\x9F\x98\x80z"), CodePage::Windows1251, "a?z", false }, // one '?' for a pair
        { QStringLiteral("\uFFFD"), CodePage::Windows1251, "?", false },
        { QString(), CodePage::Windows1251, "", true },
    };
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so an encode() that leaves the flag unset
        // fails.
        bool all = !c.all;
        EXPECT_EQ(vmo::encode(c.text, c.cp, &all), c.bytes) << c.text.toStdString();
        EXPECT_EQ(all, c.all) << c.text.toStdString();
        EXPECT_EQ(vmo::canEncode(c.text, c.cp), c.all) << c.text.toStdString();
    }
    // An undefined byte must not swallow the one after it.
    EXPECT_EQ(vmo::decode(QByteArray("\x98\x41", 2)), QStringLiteral("\uFFFDA"));
    EXPECT_EQ(vmo::decode(QByteArray("a\0b", 3)), QString::fromUtf16(u"a\0b", 3));
}

} // namespace
