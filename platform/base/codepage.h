#pragma once
// The 8-bit code pages the system's files, devices and peers use. Our own tables, so the
// bytes never depend on what codecs the machine has.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vmo {

enum class CodePage { Windows1251 = 1251, Windows1250 = 1250 };

// Bytes with no character in the code page decode to U+FFFD.
QString decode(QByteArrayView bytes, CodePage cp = CodePage::Windows1251);
// Characters with no byte in the code page become '?'; *allEncoded tells whether any did.
QByteArray encode(QStringView text, CodePage cp = CodePage::Windows1251, bool* allEncoded = nullptr);
bool canEncode(QStringView text, CodePage cp = CodePage::Windows1251);
// The character of one byte, or U+FFFD when the byte is undefined in the code page.
char16_t toUnicode(unsigned char byte, CodePage cp);
// The byte of one character; false when the code page has none.
bool fromUnicode(char16_t ch, CodePage cp, unsigned char& byte);

} // namespace vmo
