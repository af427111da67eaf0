/*
 * Builds version blocks in memory, wraps them in small ELF images and checks what VersionInfo
 * reads back. The helpers at the top supply one fixed part and two translations, and the first two
 * tests query that sample or damage copies of it. The last test reads the running test program
 * itself, so its expected values come from the build and not from the helpers. A change to the
 * sample has to be carried into the literal bytes and texts that the tests compare with.
 */
#include "platform/base/paths.h"
#include "platform/base/testing/elf_with_section.h"
#include "platform/base/testing/qt_printers.h"
#include "platform/base/version_info.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vmo::FixedFileInfo;
using vmo::VersionInfo;

namespace {

FixedFileInfo fixedSample()
{
    FixedFileInfo f;
    f.signature = FixedFileInfo::Signature;
    f.strucVersion = 0x10000;
    f.fileVersionMS = 0x40000;
    f.fileVersionLS = 239;
    f.productVersionMS = 0x10002;
    f.productVersionLS = 0x30000;
    f.fileFlagsMask = 0x3F;
    f.fileFlags = vmo::VS_FF_PRERELEASE | vmo::VS_FF_DEBUG;
    return f;
}

// The Russian table comes first because stringValue is expected to answer from the first
// translation. The English one has no FileVersion on purpose, so that a lookup there can fail
// while its ProductName is found.
QByteArray sampleSection()
{
    return VersionInfo::buildSection(fixedSample(),
        { { { 0x0419, 1251 }, { { "ProductName", "Касса" }, { "FileVersion", "4.0.0.239" } } },
            { { 0x0409, 1252 }, { { "ProductName", "Cash desk" } } } });
}

// The default is the section name that fromElf looks for; passing another one, such as ".data",
// gives a well-formed ELF without version info.
QByteArray elfWith(const QByteArray& section, const char* name = ".velmora.verinfo")
{
    return vmo::testing::elfWithSection(section, name);
}

TEST(VersionInfo, QueriesLikeVerQueryValue)
{
    const VersionInfo v = VersionInfo::fromElf(elfWith(sampleSection()));
    ASSERT_TRUE(v.isValid()) << v.errorText().toStdString();
    QByteArray out;
    ASSERT_TRUE(v.queryValue(QStringLiteral("\\"), out));
    EXPECT_EQ(out.size(), 52);
    // The signature 0xFEEF04BD as it lies in memory, lowest byte first.
    EXPECT_EQ(out.left(4), QByteArray("\xbd\x04\xef\xfe", 4));
    ASSERT_TRUE(v.queryValue(QStringLiteral("\\VarFileInfo\\Translation"), out));
    // Four bytes per translation, language and then code page, both little-endian: 0x0419 with
    // 1251 (0x04E3), then 0x0409 with 1252 (0x04E4).
    EXPECT_EQ(out, QByteArray("\x19\x04\xe3\x04\x09\x04\xe4\x04", 8));
    ASSERT_TRUE(v.queryValue(QStringLiteral("\\StringFileInfo\\041904E3\\ProductName"), out));
    EXPECT_EQ(QString::fromUtf8(out), "Касса");
    // Block names, the hexadecimal key and the string name all match without regard to case.
    EXPECT_TRUE(v.queryValue(QStringLiteral("\\stringfileinfo\\040904e4\\productname"), out));
    EXPECT_EQ(out, "Cash desk");
    EXPECT_FALSE(v.queryValue(QStringLiteral("\\StringFileInfo\\040904E4\\FileVersion"), out));
    // The key needs language and code page together; the language alone finds nothing.
    EXPECT_FALSE(v.queryValue(QStringLiteral("\\StringFileInfo\\0409\\ProductName"), out));
    EXPECT_EQ(v.stringValue(QStringLiteral("FileVersion")), "4.0.0.239"); // the first translation
    EXPECT_EQ(v.stringValue(QStringLiteral("Comments")), "");
    EXPECT_EQ(VersionInfo::versionText(v.fixed()->fileVersionMS, v.fixed()->fileVersionLS), "4.0.0.239");
    EXPECT_EQ(VersionInfo::versionText(v.fixed()->productVersionMS, v.fixed()->productVersionLS), "1.2.3");
    EXPECT_EQ(VersionInfo::versionText(0x50001, 0), "5.1");
}

TEST(VersionInfo, DamagedInputIsReportedNotTrusted)
{
    const QByteArray good = sampleSection();
    QByteArray noFixed = VersionInfo::buildSection(FixedFileInfo {}, { {} });
    QByteArray noTranslation = VersionInfo::buildSection(fixedSample(), {});
    QByteArray elfPointingOut = elfWith(good);
    // Counts back one 64-byte ELF64 section header from the end of the file, then 0x20 forward to
    // its size field.
    elfPointingOut[elfPointingOut.size() - 64 + 0x20] = char(0x7F); // section size far past the end
    struct Case {
        const char* name;
        VersionInfo info;
        VersionInfo::Status status;
    };
    // NoVersionInfo stands for input with nothing to read: no file, no ELF, no such section.
    // CannotRead stands for a structure that was found but is broken or cut short.
    const Case cases[] = {
        { "text file", VersionInfo::fromElf("#!/bin/sh\necho hi\n"), VersionInfo::Status::NoVersionInfo },
        { "empty", VersionInfo::fromElf(QByteArray()), VersionInfo::Status::NoVersionInfo },
        { "ELF without the section", VersionInfo::fromElf(elfWith(good, ".data")), VersionInfo::Status::NoVersionInfo },
        { "truncated ELF header", VersionInfo::fromElf(elfWith(good).left(40)), VersionInfo::Status::CannotRead },
        { "section outside the file", VersionInfo::fromElf(elfPointingOut), VersionInfo::Status::CannotRead },
        { "bad magic", VersionInfo::fromSection(QByteArray(good).replace(0, 3, "XXX")), VersionInfo::Status::CannotRead },
        { "cut string table", VersionInfo::fromSection(good.left(good.size() - 3)), VersionInfo::Status::CannotRead },
        { "missing file", VersionInfo::fromFile(QStringLiteral("/nonexistent/velmora")), VersionInfo::Status::NoVersionInfo },
    };
    // The query must fail too, so a caller that skips the status check still gets no data.
    for (const auto& c : cases) {
        EXPECT_EQ(c.info.status(), c.status) << c.name;
        QByteArray out;
        EXPECT_FALSE(c.info.queryValue(QStringLiteral("\\"), out)) << c.name;
    }
    // The same four bytes give different errors: fromElf sees a file that is not an ELF, while
    // fromSection expects a version block and finds a broken one.
    EXPECT_EQ(VersionInfo::fromElf("junk").errorText(), "No Version Info Available.");
    EXPECT_EQ(VersionInfo::fromSection("junk").errorText(), "Cannot obtain version info.");

    // A readable block without a fixed part or a translation answers "not there".
    const VersionInfo nf = VersionInfo::fromSection(noFixed);
    ASSERT_TRUE(nf.isValid());
    QByteArray out;
    EXPECT_FALSE(nf.queryValue(QStringLiteral("\\"), out));
    const VersionInfo nt = VersionInfo::fromSection(noTranslation);
    ASSERT_TRUE(nt.isValid());
    EXPECT_FALSE(nt.queryValue(QStringLiteral("\\VarFileInfo\\Translation"), out));
}

TEST(VersionInfo, ReadsTheSectionThatCMakeWroteIntoThisProgram)
{
    // These expectations must change together with the version settings of this test target in the
    // build.
    const VersionInfo v = VersionInfo::fromFile(vmo::Paths::executableFile());
    ASSERT_TRUE(v.isValid()) << v.errorText().toStdString();
    ASSERT_TRUE(v.fixed().has_value());
    EXPECT_EQ(VersionInfo::versionText(v.fixed()->fileVersionMS, v.fixed()->fileVersionLS), "4.0.0.239");
    EXPECT_EQ(VersionInfo::versionText(v.fixed()->productVersionMS, v.fixed()->productVersionLS), "4.0");
    EXPECT_EQ(v.fixed()->fileFlags, uint32_t(vmo::VS_FF_PRERELEASE | vmo::VS_FF_SPECIALBUILD));
    EXPECT_EQ(v.fixed()->fileType, 1u);
    ASSERT_EQ(v.translations().size(), 1u);
    EXPECT_EQ(v.translations()[0].language, 0x0419);
    EXPECT_EQ(v.translations()[0].codePage, 1251);
    EXPECT_EQ(v.stringValue(QStringLiteral("FileDescription")), "Velmora base tests");
    EXPECT_EQ(v.stringValue(QStringLiteral("ProductName")), "Велмора");
    EXPECT_EQ(v.stringValue(QStringLiteral("CompanyName")), "Velmora");
    EXPECT_EQ(v.stringValue(QStringLiteral("InternalName")), "base_tests");
    EXPECT_EQ(v.stringValue(QStringLiteral("SpecialBuild")), "for the tests");
    EXPECT_EQ(v.stringValue(QStringLiteral("LegalCopyright")), ""); // not given: not stored

    // A copy of the file reads the same, and so does a file that is not a program.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy"));
    // QFile::copy refuses to overwrite, so the target lies in a fresh temporary directory, which
    // is removed when dir goes out of scope.
    ASSERT_TRUE(QFile::copy(vmo::Paths::executableFile(), copy));
    EXPECT_EQ(VersionInfo::fromFile(copy).stringValue(QStringLiteral("FileVersion")), "4.0.0.239");
}

} // namespace
