/*
 * Tests how a port name becomes a device path, using a private folder tree in place of the
 * system's device and configuration folders. SetUp builds the tree and points two environment
 * variables at it; TearDown unsets them and deletes it.
 */
#include "fiscal/fprinterlib/com_names.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vmo::fpr {
namespace {

namespace fs = std::filesystem;

class ComNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs out of each other's tree.
        root = fs::temp_directory_path() / ("fprinterlib-com-" + std::to_string(::getpid()));
        fs::create_directories(root / "dev");
        fs::create_directories(root / "etc");
        ::setenv("VELMORA_DEVDIR", (root / "dev").c_str(), 1);
        ::setenv("VELMORA_SYSCONFDIR", (root / "etc").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("VELMORA_DEVDIR");
        ::unsetenv("VELMORA_SYSCONFDIR");
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(ComNames, ResolutionOrder)
{
    // COM2 outside [ports] must not count; the entry inside matches despite its lower case and
    // blanks.
    std::ofstream(root / "etc" / "registry.conf") << "[SOFTWARE\\Velmora]\nCOM2=/wrong\n"
                                                  << "[ports]\n; comment\n  com2 = /dev/ttyUSB0  \nCOM3=\n";
    fs::create_symlink("/dev/null", root / "dev" / "COM4");
    fs::create_symlink(root / "missing", root / "dev" / "COM5");

    EXPECT_EQ(resolveComName("COM4"), (root / "dev" / "COM4").string());
    EXPECT_EQ(resolveComName("com2"), "/dev/ttyUSB0");
    EXPECT_EQ(resolveComName("COM3"), "/dev/ttyS2"); // empty mapping
    EXPECT_EQ(resolveComName("COM5"), "/dev/ttyS4"); // dangling link
    // With no link or mapping the number drops by one: COM1 is ttyS0.
    EXPECT_EQ(resolveComName("COM1"), "/dev/ttyS0");
    EXPECT_EQ(resolveComName("/dev/ttyACM0"), "/dev/ttyACM0");
    // The last name overflows 32 bits.
    for (const char* bad : { "COM0", "COM", "COMx", "LPT1", "", "COM-1", "COM99999999999" })
        EXPECT_EQ(resolveComName(bad), "") << bad;
}

} // namespace
} // namespace vmo::fpr
