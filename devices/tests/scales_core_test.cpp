// The scale protocols without I/O: every type against the simulator's scale model in-process
// (stable, unstable, overload, negative, garbage, silence), the Part's answer bytes, request
// bytes, hysteresis, misses with their port resets, and the older build's differences.

#include "devices/scales/scales_protocol.h"

#include "tools/simulators/vsim-scales/scale_model.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace vmo::devices {
namespace {

using Mode = vsim::ScaleModel::Mode;

// Holds the model's output until pump() hands it to the session. The delay given with a send is
// ignored, so an answer is ready at once and no test has to wait.
class Line : public sim::DeviceOutput {
public:
    void send(std::string_view bytes, sim::microseconds) override { pending.emplace_back(bytes); }
    void cancelPending() override { pending.clear(); }
    void unplug() override { }
    void note(std::string_view) override { }
    std::deque<std::string> pending;
};

// Plays both sides of the session's host: requests go to the model, results are kept for the
// checks. Both pointers are borrowed and may be null; without a model a request is just recorded,
// which lets a test feed the answer bytes by hand.
class ScaleHost : public ScalesHost {
public:
    void writeToPort(const QByteArray& bytes) override
    {
        // The model's answer lands in line, not in the session, so feed() is not entered while
        // request() is still writing.
        written << bytes;
        if (model)
            model->receive(bytes.toStdString(), sim::SimClock::now(), line);
    }
    // A reset calls back into the session that asked for it, so resetState() runs in the middle of
    // a request. The null check covers a fresh host that use() has not yet tied to a session.
    void resetPort() override
    {
        ++resets;
        if (session)
            session->resetState();
    }
    void log(const QString& text) override { logs << text; }
    void error(const QString& text) override { errors << text; }
    int lastWeight() const override { return last; }
    // Notes a weight only when it differs from the last one and is above zero. A zero still
    // replaces last, so the same weight put back on the scale is notified again.
    void setLastWeight(int w) override
    {
        if (w != last && w > 0)
            notified << w;
        last = w;
    }

    vsim::ScaleModel* model = nullptr;
    ScalesSession* session = nullptr;
    Line line;
    QByteArrayList written;
    QStringList logs, errors;
    QList<int> notified;
    int last = 0;
    int resets = 0;
};

class ScalesCore : public ::testing::Test {
protected:
    // Starts a new session on the fixture's host. Tests that replace the host do so before this
    // call, because a fresh ScaleHost has lost its session pointer and resets would no longer
    // reach the session. Language 2 gives the English texts the tests compare with.
    void use(int type, ScalesProfile profile = ScalesProfile::Full)
    {
        // The clock lambda reads the member now at each call, so a test moves time by changing
        // that member.
        session = std::make_unique<ScalesSession>(host, [this] { return now; }, profile);
        host.session = session.get();
        session->setType(type);
        session->setLanguage(2);
    }
    // Delivers what the scale sent, in chunks of the given size.
    void pump(int chunk = 64)
    {
        // Loops until the line is empty because feeding can add to it: type 1 answers the ready
        // byte with a second request, and the model's reply to that is delivered in the same call.
        while (!host.line.pending.empty()) {
            // A copy, since pop_front destroys the element before its bytes are fed.
            const std::string bytes = host.line.pending.front();
            host.line.pending.pop_front();
            for (size_t i = 0; i < bytes.size(); i += size_t(chunk))
                session->feed(QByteArray::fromStdString(bytes.substr(i, size_t(chunk))));
        }
    }
    // One GetWeight: LastWeight zeroed, the request (or the next streamed reading), answers.
    int weigh(int chunk = 64)
    {
        // Set directly, past setLastWeight, so a reading that brings nothing returns 0 instead of
        // the previous weight and no notification is added.
        host.last = 0;
        // Types that are asked get a request; the others send by themselves, so the model is woken
        // to produce a reading. That branch needs host.model to be set.
        if (session->asks())
            session->request();
        else
            host.model->wake(sim::SimClock::now(), host.line);
        pump(chunk);
        return host.last;
    }

    ScaleHost host;
    std::unique_ptr<ScalesSession> session;
    int64_t now = 100000;
};

// One reading and its outcome. A row with an error text demands exactly one error, a row without
// it demands none.
struct ScaleRow {
    int type;
    Mode mode;
    int weight;
    int expected;          // LastWeight after the reading
    const char* error;     // start of the expected OnError text, or nullptr for none
};

TEST_F(ScalesCore, EveryTypeAgainstTheScaleModel)
{
    // The same fault is told differently by type: an overload is [2] for type 2 but [5], not a
    // number, for types 6 and 7. The unstable row of type 2 gives its weight here, in the Full
    // profile; the older profile refuses it.
    const ScaleRow rows[] = {
        { 1, Mode::Normal, 1250, 1250, nullptr },
        { 1, Mode::Normal, 10000, 10000, nullptr },
        { 1, Mode::Garble, 1250, 0, nullptr },   // one byte too many: nothing read
        { 1, Mode::Silent, 1250, 0, nullptr },
        { 2, Mode::Normal, 1250, 1250, nullptr },
        { 2, Mode::Unstable, 1250, 1250, nullptr },
        { 2, Mode::Overload, 1250, 0, "[2] Scales are overvalue!" },
        { 2, Mode::Negative, 1250, 0, "[3] Weight <0!" },
        { 2, Mode::Garble, 1250, 0, "[7] Checksum error" },
        { 2, Mode::Silent, 1250, 0, nullptr },
        { 3, Mode::Normal, 125, 125, nullptr },
        { 3, Mode::Negative, 125, 0, "[3] Weight <0!" },
        { 3, Mode::Garble, 125, 0, "[5] Weight is not a number" },
        { 4, Mode::Normal, 98765, 98765, nullptr },
        { 4, Mode::Garble, 5, 0, "[5] Weight is not a number" },
        { 5, Mode::Normal, 125, 125, nullptr },
        { 5, Mode::Silent, 125, 0, nullptr },
        { 6, Mode::Normal, 1250, 1250, nullptr },
        { 6, Mode::Negative, 1250, 0, "[3] Weight <0!" },
        { 6, Mode::Overload, 1250, 0, "[5] Weight is not a number" },
        { 7, Mode::Normal, 1250, 1250, nullptr },
        { 7, Mode::Negative, 1250, 0, "[3] Weight <0!" },
        { 7, Mode::Overload, 1250, 0, "[5] Weight is not a number" },
        { 8, Mode::Normal, 1250, 1250, nullptr },
        { 8, Mode::Negative, 1250, 0, "[3] Weight <0!" },
        { 8, Mode::Silent, 1250, 0, nullptr },
    };
    for (const ScaleRow& r : rows) {
        // Chunks of up to 64 bytes, then single bytes: the session has to put a frame together
        // from pieces and report an error once, not once per piece.
        for (int chunk : { 64, 1 }) {
            // Type 1 frames are two bare bytes: a noise byte is only told apart when it comes
            // in the same read, as it does on a line.
            if (r.type == 1 && r.mode == Mode::Garble && chunk == 1)
                continue;
            SCOPED_TRACE(testing::Message() << "type " << r.type << " mode " << int(r.mode) << " chunk " << chunk);
            // Clears the results of the previous run and drops its pointer to a model that no
            // longer exists. The assignment keeps the host at the same address.
            host = ScaleHost();
            vsim::ScaleModel model(r.type);
            model.setWeight(r.weight);
            model.setMode(r.mode);
            host.model = &model;
            use(r.type);
            EXPECT_EQ(weigh(chunk), r.expected);
            if (r.error) {
                // An assertion, because the next line indexes the first error.
                ASSERT_EQ(host.errors.size(), 1) << host.errors.join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(host.errors[0].startsWith(QString::fromUtf8(r.error))) << host.errors[0].toStdString();
            } else {
                EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(QLatin1Char('|')).toStdString();
            }
            // A garbled or silent reading never leaves a weight behind.
            if (r.mode == Mode::Garble || r.mode == Mode::Silent) {
                EXPECT_TRUE(host.notified.isEmpty());
                // The next good answer is read again.
                model.setMode(Mode::Normal);
                // Compared with the row's weight, as its expected value is 0. Leftover bytes of
                // the bad answer would spoil this reading.
                EXPECT_EQ(weigh(chunk), r.weight);
            }
        }
    }
}

TEST_F(ScalesCore, RequestBytesAndListsPerType)
{
    // Frames with zero bytes need an explicit length: built from the bare literal, the request of
    // type 3 would end at its first byte and be empty. An empty entry means that request() writes
    // nothing at all.
    const std::pair<int, QByteArray> requests[] = {
        { 1, "D" }, { 2, "\x05" }, { 3, QByteArray("\0\0\3", 3) }, { 4, QByteArray("\0\0\3\0\0\0\0\0", 8) },
        { 5, QByteArray("\0\0\3", 3) }, { 6, "\x05\r" }, { 7, {} }, { 8, {} }, { 0, {} },
    };
    for (const auto& [type, bytes] : requests) {
        SCOPED_TRACE(type);
        EXPECT_EQ(scalesRequest(type), bytes);
        host = ScaleHost();
        use(type);
        session->request();
        EXPECT_EQ(host.written, bytes.isEmpty() ? QByteArrayList() : QByteArrayList { bytes });
    }
    // The older list is four names shorter, which are types 5 to 8.
    EXPECT_EQ(scalesTypeNames(ScalesProfile::Full).size(), 9);
    EXPECT_EQ(scalesTypeNames(ScalesProfile::Old).size(), 5);
    EXPECT_EQ(scalesTypeNames(ScalesProfile::Old).last(), QStringLiteral("ВР4149, BS-15D1.3T"));
    EXPECT_EQ(scalesMessage(4, 0), QStringLiteral("[4] Весы не отвечают!"));
    EXPECT_EQ(scalesMessage(3, 1), QStringLiteral("[3] Від`ємна вага!"));
    // Language 3 has no texts; the result is empty and not a text of another language.
    EXPECT_TRUE(scalesMessage(2, 3).isEmpty());
    EXPECT_TRUE(scalesPortSettings(1, ScalesProfile::Full).evenParity);
    EXPECT_EQ(scalesPortSettings(1, ScalesProfile::Full).baud, 4800);
    EXPECT_EQ(scalesPortSettings(6, ScalesProfile::Full).baud, 9600);
    EXPECT_FALSE(scalesPortSettings(7, ScalesProfile::Old).change);
    EXPECT_FALSE(scalesPortSettings(4, ScalesProfile::Full).change);
}

// No model is attached here, so the session sees exactly the bytes given and the state between two
// answers can be checked.
TEST_F(ScalesCore, AnswerBytesOfThePart)
{
    // Type 1: the ready byte, then 0x10 0x27 is 10000.
    use(1);
    session->request();
    session->feed(QByteArray("\x80\x00", 2));
    EXPECT_EQ(host.written.last(), QByteArray("E"));
    EXPECT_EQ(session->state(), ScalesState::Ask);
    // The low byte comes first: 0x10 + 0x27 * 256 = 16 + 9984 = 10000.
    session->feed(QByteArray("\x10\x27", 2));
    EXPECT_EQ(host.last, 10000);
    // Not ready: nothing sent.
    host = ScaleHost();
    use(1);
    session->request();
    session->feed(QByteArray("\x00\x00", 2));
    // The one frame written is the opening request; the second request must wait for the ready
    // byte, and the state stays Hey.
    EXPECT_EQ(host.written.size(), 1);
    EXPECT_EQ(session->state(), ScalesState::Hey);

    // Type 5: 5, 2, 1, 0 is the text 0125, the weight 125.
    host = ScaleHost();
    use(5);
    session->request();
    // The digits are plain values with the lowest first, so they are read backwards. Fourteen
    // filler bytes bring the answer to 18.
    session->feed(QByteArray("\x05\x02\x01\x00", 4) + QByteArray(14, '0'));
    EXPECT_EQ(host.last, 125);
    EXPECT_TRUE(host.logs.contains(QStringLiteral("0125")));

    // Type 7: a decimal point places the digits; type 8 with blanks.
    host = ScaleHost();
    use(7);
    // No request comes first, because type 7 is read as it streams. The point is dropped from the
    // number: 12.5 gives 125.
    session->feed("\x02ST+  12.5kg  OK\r\n");
    EXPECT_EQ(host.last, 125);
    host = ScaleHost();
    use(8);
    // The bytes before the W are skipped, and the leading zeros do not count.
    session->feed("noiseW 000.125 kg");
    EXPECT_EQ(host.last, 125);
}

TEST_F(ScalesCore, HysteresisOfTypesOneAndTwo)
{
    vsim::ScaleModel model(2);
    host.model = &model;
    use(2);
    model.setWeight(1000);
    host.last = 0;
    // Requests directly instead of through weigh(), which would zero the last weight and with it
    // the base of the comparison.
    session->request();
    pump();
    EXPECT_EQ(host.notified, QList<int>({ 1000 }));
    // A change of 2 or less is no new weight; 3 is.
    model.setWeight(1002);
    session->request();
    pump();
    EXPECT_EQ(host.last, 1000);
    model.setWeight(1003);
    session->request();
    pump();
    // 1003 is compared with the kept 1000, not with the ignored 1002. Measured from 1002 the
    // change would be 1, and a slow drift would never be noticed.
    EXPECT_EQ(host.notified, QList<int>({ 1000, 1003 }));
}

// No model here either: the scale is silent unless the test feeds an answer.
TEST_F(ScalesCore, MissesResetThePortAndReportEveryThirdAfterTheFourth)
{
    for (int type : { 1, 3 }) {
        SCOPED_TRACE(type);
        host = ScaleHost();
        use(type);
        // Read less often than the window, but answered: no miss.
        session->request();
        // Type 1 needs both steps, the ready byte and then 0xE2 0x04, which is 1250. For type 3 a
        // full answer of zeros is enough: a zero weight is still an answer.
        if (type == 1) {
            session->feed(QByteArray("\x80\x00", 2));
            session->feed(QByteArray("\xE2\x04", 2));
        } else {
            session->feed(QByteArray(18, '0'));
        }
        // A long pause after an answer is no miss, since no request was left open.
        now += 10000;
        session->request();
        EXPECT_EQ(host.resets, 0);
        EXPECT_EQ(session->missCount(), 0);
        // Silent from here: a request within the window is no miss either.
        now += 1000;
        session->request();
        EXPECT_EQ(host.resets, 0);
        QList<int> reportedAt;
        for (int miss = 1; miss <= 10; ++miss) {
            // 3500 is past the window, so each round finds the previous request unanswered.
            now += 3500;
            host.written.clear();
            const int before = int(host.errors.size());
            session->request();
            if (host.errors.size() > before)
                reportedAt << miss;
            // A miss resets the port once and the new request still goes out. The miss count has
            // to survive resetState(), which the host calls at each reset, or the fourth miss
            // would never be reached.
            EXPECT_EQ(host.resets, miss);
            EXPECT_EQ(host.written.size(), 1);
        }
        // The first three misses stay quiet, then one report in three follows: 4, 4 + 3, 7 + 3.
        EXPECT_EQ(reportedAt, QList<int>({ 4, 7, 10 }));
        EXPECT_EQ(host.errors.last(), QStringLiteral("[4] Scales does not answer!"));
    }
}

TEST_F(ScalesCore, OlderBuildDifferences)
{
    vsim::ScaleModel model(2);
    host.model = &model;
    use(2, ScalesProfile::Old);
    EXPECT_EQ(session->windowMs(), 2000);
    model.setWeight(1250);
    model.setMode(Mode::Unstable);
    EXPECT_EQ(weigh(), 0); // status "U" is not taken
    model.setMode(Mode::Normal);
    EXPECT_EQ(weigh(), 1250);
    // Types 5-8 do not exist there.
    host = ScaleHost();
    use(7, ScalesProfile::Old);
    // A type that neither asks nor streams ignores what arrives, so the frame below leaves the
    // weight at 0.
    EXPECT_FALSE(session->asks());
    EXPECT_FALSE(session->streams());
    session->feed("\x02ST+  1.250kg  OK\r\n");
    EXPECT_EQ(host.last, 0);
}

TEST_F(ScalesCore, StaleBytesOfAnEarlierAnswerAreDropped)
{
    use(3);
    session->request();
    session->feed(QByteArray("521000", 6)); // the tail of a late answer ...
    session->request();                     // ... is gone with the next request
    // Lowest digit first, 052000 is 000250. Had the tail stayed in the buffer, its 521000 would
    // have been read as 125.
    session->feed(QByteArray("052000", 6) + QByteArray(12, '0'));
    EXPECT_EQ(host.last, 250);
}

TEST(ScalesHelpers, BitsDigitsAndLrc)
{
    EXPECT_EQ(byteToBinStr(0xA5), QStringLiteral("10100101"));
    EXPECT_EQ(bitToInt(QStringLiteral("10100101")), 0xA5);
    // A character that is not a bit counts as 0 but keeps its place: 4 + 0 + 1.
    EXPECT_EQ(bitToInt(QStringLiteral("1x1")), 5);
    // The point goes and the leading zero stays, as the result is text and not a number.
    EXPECT_EQ(digitsOnly(QStringLiteral("W 0.125 kg")), QStringLiteral("0125"));
    EXPECT_EQ(stringLrc(QByteArray("\x01\x02\x04", 3)), 7);
    EXPECT_EQ(replaceStr(QStringLiteral("a-b-c"), QStringLiteral("-"), QStringLiteral("+")), QStringLiteral("a+b+c"));
}

} // namespace
} // namespace vmo::devices
