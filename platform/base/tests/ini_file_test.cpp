/*
 * Tests reading and rewriting INI files and the comma text used for lists within a value. Reads
 * run on text in memory; the writing tests use real files in a temporary directory and compare
 * their bytes, so line ends, comments and encoding count too. Each write must reach the disk at
 * once, as no test calls a save. The last test covers the quoting rules of comma text by itself.
 */
#include "platform/base/codepage.h"
#include "platform/base/ini_file.h"
#include "platform/base/testing/file_bytes.h"
#include "platform/base/testing/qt_printers.h"
#include "platform/base/variant.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vmo::IniFile;

namespace {

// Returns void because ASSERT_TRUE needs it. The file is closed on return, so the bytes are there
// for the next reader.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Holds the awkward cases at once: a key before any section, blanks around "=", a key and a
// section repeated in other case, and quoted values.
const char* const SampleSettings = "; settings of the shop\n"
                           "orphan=outside any section\n"
                           "[Database Setting]\n"
                           "Server = db.local \n"
                           "port=3050\n"
                           "SERVER=second match is ignored\n"
                           "savelog=1\n"
                           "[Packages]\n"
                           "0=Devices,vmo_devices.so,1\n"
                           "1=\"My Scales\",\"/opt/my pkgs/x.so\",0\n"
                           "[database setting]\n"
                           "DataBase=second section is ignored for reads\n"
                           "Extra=$1F\n";

TEST(IniFile, ReadsWithCaseInsensitiveFirstMatch)
{
    const IniFile ini = IniFile::fromText(QString::fromUtf8(SampleSettings));
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "Database Setting", "Server", "db.local" },
        { "DATABASE SETTING", "server", "db.local" },
        { "Database Setting", "DataBase", "<default>" }, // only in the second section of the name
        { "Database Setting", "orphan", "<default>" },
        { "Packages", "1", "\"My Scales\",\"/opt/my pkgs/x.so\",0" }, // raw, quotes kept
        { "Missing", "x", "<default>" },
    };
    for (const auto& [section, key, expected] : cases)
        EXPECT_EQ(ini.ReadString(section, key, QStringLiteral("<default>")), expected) << section << "/" << key;
    // A repeated section is listed once, in its first spelling.
    EXPECT_EQ(ini.ReadSections(), QStringList({ "Database Setting", "Packages" }));
    // Unlike a read of one value, the list keeps the repeated key SERVER; keys of the second
    // section of that name stay out.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("database setting")), QStringList({ "Server", "port", "SERVER", "savelog" }));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Packages")),
        QStringList({ "0=Devices,vmo_devices.so,1", "1=\"My Scales\",\"/opt/my pkgs/x.so\",0" }));
    // A profile buffer of 19 bytes holds "Server\0port\0" and the final NUL, not "SERVER\0" too.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Database Setting"), 19), QStringList({ "Server", "port" }));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("PACKAGES")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Packages"), QStringLiteral("0")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Packages"), QStringLiteral("2")));
}

TEST(IniFile, TypedReads)
{
    // The defaults below differ from what the text could give, so a fallback can be told from a
    // parsed value, except for "yes".
    const IniFile ini = IniFile::fromText(QStringLiteral("[s]\nint=42\nhex=$1F\nbad=4x\nbig=99999999999\n"
                                                         "t=true\nf=0\nyes=yes\nfl=1.5\ncomma=1,5\n"
                                                         "d=2024-03-05\ndt=2024-03-05 12:00:00\nru=05.03.2024\n"));
    const QString s = QStringLiteral("s");
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("int"), -1), 42);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("hex"), -1), 31);
    // The whole value must be a number: "4x" does not give 4.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("bad"), -1), -1);
    // 99999999999 is above the 32-bit limit of 2147483647; the default comes back, not a cut-off
    // number.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("big"), -1), -1);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("none"), 7), 7);
    // The word "true" is understood, since the default here is false.
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("t"), false));
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("f"), true));
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("int"), false));
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("yes"), true)); // not a number: the default
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("fl"), 0), 1.5);
    // The decimal separator is a point; "1,5" is not read as 1.
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("comma"), -1), -1);
    const double d = vmo::encodeDate(2024, 3, 5);
    EXPECT_DOUBLE_EQ(ini.ReadDate(s, QStringLiteral("d"), 0), d);
    EXPECT_DOUBLE_EQ(ini.ReadDateTime(s, QStringLiteral("dt"), 0), d + 0.5);
    EXPECT_DOUBLE_EQ(ini.ReadDate(s, QStringLiteral("ru"), 0), d);
    EXPECT_DOUBLE_EQ(ini.ReadDate(s, QStringLiteral("bad"), -2), -2);
}

TEST(IniFile, WritesKeepTheFileAndAreAtomic)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.ini"));
    // CRLF line ends, a comment and a blank line between sections, which the writes below must
    // leave in place.
    writeAll(path, "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    IniFile ini(path);
    // Found in spite of the other case; the line keeps its own spelling and becomes "x=10".
    ini.WriteString(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("10"));
    // A new key goes after the section's last key, before the blank line that parts it from [B].
    ini.WriteInteger(QStringLiteral("A"), QStringLiteral("new"), 5);
    // A missing section is added at the end of the file, after a blank line.
    ini.WriteBool(QStringLiteral("C"), QStringLiteral("flag"), true);
    ini.WriteFloat(QStringLiteral("C"), QStringLiteral("rate"), 0.1);
    ini.WriteDate(QStringLiteral("C"), QStringLiteral("day"), vmo::encodeDate(2024, 3, 5));
    ini.WriteString(QStringLiteral("C"), QStringLiteral("ru"), QStringLiteral("Касса №1"));
    EXPECT_EQ(vmo::testing::fileBytes(path), QByteArray("; keep me\r\n[A]\r\nx=10\r\nnew=5\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nflag=1\r\n"
                                        "rate=0.1\r\nday=2024-03-05\r\nru=")
            + QStringLiteral("Касса №1").toUtf8() + "\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "app.ini" })); // no temporary left

    ini.DeleteKey(QStringLiteral("A"), QStringLiteral("x"));
    ini.EraseSection(QStringLiteral("b"));
    // Fresh objects read the disk, so nothing that ini still holds in memory can hide a failed
    // write.
    EXPECT_EQ(IniFile(path).ReadSections(), QStringList({ "A", "C" }));
    EXPECT_EQ(IniFile(path).ReadSection(QStringLiteral("A")), QStringList({ "new" }));

    ini.WriteSection(QStringLiteral("Packages"), { { "0", "a,b,1" }, { "1", "c,d,0" } });
    // Replaces the section as a whole: key 1 of the first call must be gone.
    ini.WriteSection(QStringLiteral("Packages"), { { "0", "e,f,1" } });
    EXPECT_EQ(IniFile(path).ReadSectionValues(QStringLiteral("Packages")), QStringList({ "0=e,f,1" }));
}

TEST(IniFile, SeesChangesOnDiskAndOldEncodings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.ini"));
    // Written on Windows: Windows-1251 bytes, not UTF-8.
    writeAll(path, "[\xcc\xe0\xe3\xe0\xe7\xe8\xed]\nName=\xca\xe0\xf1\xf1\xe0\n");
    IniFile ini(path);
    // The section is stored with a capital М, so matching without regard to case must work beyond
    // ASCII.
    EXPECT_EQ(ini.ReadString(QStringLiteral("магазин"), QStringLiteral("name")), QStringLiteral("Касса"));
    writeAll(path, "\xEF\xBB\xBF[S]\nk=v2\n"); // UTF-8 with a byte-order mark, written by someone else
    // The same object as before: it has to notice that the file was replaced.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k")), "v2");
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k2"), QStringLiteral("ё"));
    // The rewritten file has no byte-order mark but keeps its LF line ends.
    EXPECT_EQ(vmo::testing::fileBytes(path), QByteArray("[S]\nk=v2\nk2=") + QStringLiteral("ё").toUtf8() + "\n");
}

TEST(IniFile, RefusesWhatWouldCorruptTheFile)
{
    IniFile ini = IniFile::fromText(QString());
    // Each would read back as something else: a line break starts a new line that looks like a
    // section, "=" moves the end of the key, "]" ends the section name early, and a leading "["
    // makes the key a header. An empty key could not be asked for.
    const std::function<void()> bad[] = {
        [&] { ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\n[Other]")); },
        [&] { ini.WriteString(QStringLiteral("S"), QStringLiteral("k=v"), QStringLiteral("x")); },
        [&] { ini.WriteString(QStringLiteral("S"), QStringLiteral(""), QStringLiteral("x")); },
        [&] { ini.WriteString(QStringLiteral("S]x"), QStringLiteral("k"), QStringLiteral("x")); },
        [&] { ini.WriteString(QStringLiteral("S"), QStringLiteral("[k"), QStringLiteral("x")); },
    };
    for (const auto& f : bad)
        EXPECT_THROW(f(), vmo::IniFileError);
    // A refused write leaves nothing behind, not even the section S.
    EXPECT_TRUE(ini.toText().isEmpty());

    // /dev/null is not a directory, so no file can be made under it, whatever rights the test runs
    // with.
    IniFile unwritable(QStringLiteral("/dev/null/app.ini"));
    try {
        unwritable.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        ADD_FAILURE() << "no error";
    } catch (const vmo::IniFileError& e) {
        EXPECT_STREQ(e.what(), "Unable to write to /dev/null/app.ini");
    }
}

TEST(CommaText, QuoteRule)
{
    EXPECT_EQ(vmo::toCommaText({ "Devices", "vmo_devices.so", "1" }), "Devices,vmo_devices.so,1");
    // A field with a blank, a tab, a comma or a quote is quoted, and quotes inside are doubled:
    // q"x becomes "q""x". An empty field between others needs no quotes.
    EXPECT_EQ(vmo::toCommaText({ "My Scales", "a,b", "q\"x", "", "\tt" }), "\"My Scales\",\"a,b\",\"q\"\"x\",,\"\tt\"");
    // A comma at the end adds no empty field, a quote left open runs to the end of the text, and a
    // closing quote ends the field even without a comma after it.
    const std::pair<const char*, QStringList> cases[] = {
        { "a,\"b c\",1", { "a", "b c", "1" } },
        { "a b", { "a", "b" } },                // an unquoted blank ends a field
        { "\"x\"\"y\"", { "x\"y" } },
        { "a,,b", { "a", "", "b" } },
        { "  a , b ", { "a", "b" } },
        { "a,", { "a" } },
        { "", {} },
        { "\"open", { "open" } },
        { "\"a\"b", { "a", "b" } },
    };
    for (const auto& [text, fields] : cases)
        EXPECT_EQ(vmo::fromCommaText(QString::fromUtf8(text)), fields) << text;
    // Since "a," reads back as one field and an empty text as none, an empty last or sole field
    // has to be written in a form of its own to survive.
    for (const QStringList& round : { QStringList { "Описание пакета", "/opt/my pkgs/vmo_devices.so", "1" },
             QStringList { "a", "" }, QStringList { "" } })
        EXPECT_EQ(vmo::fromCommaText(vmo::toCommaText(round)), round) << vmo::toCommaText(round).toStdString();
}

} // namespace
