/*
 * Tests how result codes become text and exceptions. The same codes pass through the hexadecimal
 * form, the system message, the check that throws OleError and the wording for a file, so the
 * tables here fix what a user gets to read.
 */
#include "platform/base/hresult.h"

#include "platform/base/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(HResult, MessagesAndChecks)
{
    struct Case {
        vmo::HRESULT code;
        const char* hex;
        const char* message;
    };
    // Without a file name the insert %1 stays in the text as it is. A code without a message of
    // its own gets a general one with its hexadecimal digits.
    const Case cases[] = {
        { vmo::S_OK, "$00000000", "The operation completed successfully." },
        { vmo::E_FAIL, "$80004005", "Unspecified error" },
        { vmo::E_NOTIMPL, "$80004001", "Not implemented" },
        { vmo::STG_E_FILENOTFOUND, "$80030002", "%1 could not be found." },
        { vmo::STG_E_SHAREVIOLATION, "$80030020", "A share violation has occurred." },
        { vmo::DISP_E_UNKNOWNNAME, "$80020006", "Unknown name." },
        { vmo::hr(0x80041234), "$80041234", "OLE error 80041234" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vmo::hresultHex(c.code), c.hex);
        EXPECT_EQ(vmo::hresultMessage(c.code), c.message);
    }
    EXPECT_TRUE(vmo::Failed(vmo::STG_E_ACCESSDENIED));
    // S_FALSE is not S_OK but still a success code, so OleCheck must let it pass.
    EXPECT_TRUE(vmo::Succeeded(vmo::S_FALSE));
    EXPECT_NO_THROW(vmo::OleCheck(vmo::S_FALSE));
    try {
        vmo::OleCheck(vmo::STG_E_ACCESSDENIED);
        ADD_FAILURE() << "OleCheck did not raise";
    } catch (const vmo::OleError& e) {
        EXPECT_EQ(e.code(), vmo::STG_E_ACCESSDENIED);
        EXPECT_STREQ(e.what(), "Access Denied.");
    }
    // A text given to the exception takes the place of the code's message, and what() returns it
    // as UTF-8.
    EXPECT_STREQ(vmo::OleError(vmo::E_FAIL, QStringLiteral("Файл занят")).what(), "Файл занят");

    // Messages about a file: the insert filled, or the name in front; no compound file at
    // all is no application file.
    const std::pair<vmo::HRESULT, const char*> files[] = {
        { vmo::STG_E_FILEALREADYEXISTS, "/a/x.vlap is not an application file." },
        { vmo::STG_E_INVALIDHEADER, "/a/x.vlap is not an application file." },
        { vmo::STG_E_FILENOTFOUND, "/a/x.vlap could not be found." },
        { vmo::STG_E_DOCFILECORRUPT, "/a/x.vlap: The docfile has been corrupted." },
    };
    for (const auto& [code, text] : files)
        EXPECT_EQ(vmo::fileErrorMessage(code, QStringLiteral("/a/x.vlap")), QString::fromUtf8(text));
}

} // namespace
