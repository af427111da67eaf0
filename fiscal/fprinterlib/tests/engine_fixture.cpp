/*
 * Points the library's shared engine at a fake line before each test and at static idle fakes
 * afterwards, while callback results are copied into one static list that starts empty for every
 * test.
 */
#include "fiscal/fprinterlib/tests/engine_fixture.h"

namespace vmo::fpr::test {

std::vector<Captured> EngineFixture::results;

Captured capture(const TRetData& r)
{
    Captured c;
    c.count = r.Count;
    c.cmdCode = r.CmdCode;
    c.userData = r.UserData;
    c.status = r.Status;
    c.name = r.CmdName;
    c.sent = r.SendStr;
    c.whole = r.Whole;
    for (int i = 0; i < r.Count; ++i)
        c.items.emplace_back(r.RetItem[i]);
    std::copy(std::begin(r.OrigStat), std::end(r.OrigStat), c.origStat.begin());
    return c;
}

int32_t EngineFixture::record(TRetData* r)
{
    results.push_back(capture(*r));
    return 0;
}

void EngineFixture::SetUp()
{
    results.clear();
    libraryEngine().reset(opener, clock, Timing {}, 0);
}

void EngineFixture::TearDown()
{
    // The engine outlives the fixture: leave it pointing at nothing of ours.
    static FakeClock idleClock;
    static FakeOpener idleOpener { idleClock };
    libraryEngine().reset(idleOpener, idleClock, Timing {}, 0);
}

void EngineFixture::answerAll(const std::string& data, Bytes status)
{
    opener.respond = [data, status](const Bytes& frame, FakePort& p) {
        // Bytes 2 and 3 of a request are its sequence and command; echoing them makes the answer
        // match.
        p.arrive(answerFrame(frame[2], frame[3], data, status));
    };
    // A port copies the responder when it is opened, so one already open must be updated too.
    if (opener.port)
        opener.port->respond = opener.respond;
}

} // namespace vmo::fpr::test
