#pragma once
// Drives the library's own engine (the one behind the exported functions) over a fake line.

#include "fiscal/fprinterlib/engine.h"
#include "fiscal/fprinterlib/fprinterlib.h"
#include "fiscal/fprinterlib/tests/fake_line.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vmo::fpr::test {

// A copy of a result block, taken in the callback.
struct Captured {
    int32_t count = 0, cmdCode = 0, userData = 0;
    uint32_t status = 0;
    std::string name, sent, whole;
    std::vector<std::string> items;
    std::array<uint8_t, 6> origStat {};
};

Captured capture(const TRetData& r);

class EngineFixture : public ::testing::Test {
public:
    static int32_t record(TRetData* r);
    static std::vector<Captured> results;

protected:
    void SetUp() override;
    void TearDown() override;

    void openPort() { ASSERT_GE(InitFPport(1, 9600), 0); }
    // Every request is answered at once with this data and status.
    void answerAll(const std::string& data, Bytes status = { 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 });
    FakePort& port() { return *opener.port; }
    const Bytes& lastFrame() { return port().written.back(); }

    FakeClock clock;
    FakeOpener opener { clock };
};

} // namespace vmo::fpr::test
