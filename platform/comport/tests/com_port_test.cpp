// TComPort and TComDataPacket against a pseudo-terminal peer in this process: names resolved
// through the device folder, bytes out exactly as given, packets of several packet objects
// in line order, open errors, and a device that goes away and comes back.

#include "platform/comport/com_port.h"
#include "platform/comport/data_packet.h"
#include "platform/comport/register_comport.h"

#include "platform/rtti/dispatch.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/binding_types.h"
#include "tools/simulators/simcore/pty_peer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <fcntl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace vmo::comport {
namespace {

// Returns the application object that event processing needs. Qt allows one per process, so an
// existing instance is reused.
QCoreApplication* comPortApp()
{
    // Static because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "comport_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

// Polls the condition while pumping the event loop, so that work the port does on this thread's
// events can go on. The condition is tested before the deadline, so one that already holds
// succeeds whatever the time limit.
bool waitUntil(const std::function<bool()>& done, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ::usleep(2000);
    }
    return true;
}

// Collects bytes from the device side until enough have come or the time is up, and returns what
// it has; the caller's comparison reports a shortfall. One read can bring more than was wanted, so
// surplus bytes show up in that comparison too. The descriptor must be non-blocking, or a quiet
// line would hold the loop past its deadline.
std::string readPeer(int fd, size_t want, int ms = 3000)
{
    std::string got;
    QDeadlineTimer deadline(ms);
    while (got.size() < want && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero and errors, such as nothing to read yet, are treated alike: wait a little and try
        // again until the deadline.
        if (n > 0)
            got.append(buf, size_t(n));
        else
            ::usleep(2000);
    }
    return got;
}

// Gives each test a device folder of its own, a peer published there as COM7 and a port that is
// set to that name but still closed.
class ComPortLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        comPortApp();
        ASSERT_TRUE(dir.isValid());
        // The port resolves COM7 through this folder, so the variable must be set before a test
        // opens it.
        qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
        plug();
        port = std::make_unique<TComPort>();
        port->setPort(QStringLiteral("COM7"));
    }
    void TearDown() override
    {
        // The port goes while its peer still exists, so that teardown does not look like a lost
        // device to it.
        port.reset();
        peer.reset();
        qunsetenv("VELMORA_DEVDIR");
    }
    // Puts a new pseudo-terminal under the name COM7. A test calls it again after an unplug to
    // bring the device back.
    void plug()
    {
        std::string error;
        peer = sim::PtyPeer::open("COM7", dir.path().toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        // readPeer relies on this end being non-blocking.
        const int flags = ::fcntl(peer->master(), F_GETFL);
        ::fcntl(peer->master(), F_SETFL, flags | O_NONBLOCK);
    }
    // A failed assertion leaves only this helper; the test body carries on and then fails in its
    // own waits.
    void sendFromDevice(const std::string& bytes) { ASSERT_EQ(::write(peer->master(), bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    QTemporaryDir dir;
    std::unique_ptr<sim::PtyPeer> peer;
    std::unique_ptr<TComPort> port;
};

TEST_F(ComPortLine, WritesBytesExactlyAsGiven)
{
    port->open();
    ASSERT_TRUE(port->connected());
    // Windows-1251 on the line: "Ж" is one byte 0xC6.
    port->writeStr(QStringLiteral("$01A103\r") + QChar(0x0416));
    // Eight ASCII bytes and one for the letter make 9. UTF-8 would spend two bytes on the letter
    // and fail the comparison.
    EXPECT_EQ(readPeer(peer->master(), 9), std::string("$01A103\r\xC6"));
}

// Two of the three objects share the start string "$", which shows that one object's packet is not
// taken away from another.
TEST_F(ComPortLine, PacketObjectsSeeEveryByteInLineOrder)
{
    TComDataPacket dollar, hash, third;
    dollar.setStartString(QStringLiteral("$"));
    dollar.setStopString(QStringLiteral("\r"));
    hash.setStartString(QStringLiteral("#"));
    hash.setStopString(QStringLiteral("\r"));
    third.setStartString(QStringLiteral("$"));
    third.setStopString(QStringLiteral("\r"));
    std::vector<QString> seen;
    dollar.OnPacket = [&](QObject*&, QString& s) { seen.push_back("$:" + s); };
    hash.OnPacket = [&](QObject*&, QString& s) { seen.push_back("#:" + s); };
    int thirdCount = 0;
    third.OnPacket = [&](QObject*&, QString&) { ++thirdCount; };
    // Bound in the order #, $ so that line order, not attach order, must decide.
    hash.setComPort(port.get());
    dollar.setComPort(port.get());
    third.setComPort(port.get());
    port->open();
    // If one read brings all 34 bytes, the packets end at offsets 14, 28 and 34, and the port has
    // to merge the objects' results by these.
    sendFromDevice("$01AR12345678\r#01AHardReset\r$01AG\r");
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, std::vector<QString>({ "$:01AR12345678", "#:01AHardReset", "$:01AG" }));
    // The third object counts the two "$" packets and not the "#" one between them.
    EXPECT_EQ(thirdCount, 2);

    // A detached packet object sees nothing more.
    third.setComPort(nullptr);
    sendFromDevice("$02AG\r");
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4; }));
    // The fourth packet seen by the other object shows that the bytes were handed out, so an
    // unchanged count means detached and not merely late.
    EXPECT_EQ(thirdCount, 2);
}

TEST_F(ComPortLine, StartHandlerPositionsPacket)
{
    TComDataPacket packet;
    packet.setStopString(QStringLiteral("\r"));
    packet.OnCustomStart = [](QObject*&, QString& text, int& pos) {
        const int at = int(text.indexOf(QLatin1Char('@')));
        // The '@' is at index 5 of "noise@data", so the answer is 6 and the packet begins with the
        // '@' itself. Answering 0 while there is none keeps the bytes buffered for the next call.
        pos = at < 0 ? 0 : at + 1;
    };
    QString got;
    packet.OnPacket = [&](QObject*&, QString& s) { got = s; };
    packet.setComPort(port.get());
    port->open();
    sendFromDevice("noise@data\r");
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QStringLiteral("@data"));
}

TEST_F(ComPortLine, OpenErrorsNameThePort)
{
    struct Case {
        const char* name;
        QString port;
    };
    const Case cases[] = { { "unpublished_com_name", QStringLiteral("COM99") }, { "missing_path", dir.path() + "/nothing" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh port for each case, so that the first failure cannot influence the second.
        TComPort p;
        p.setPort(c.port);
        try {
            p.open();
            ADD_FAILURE() << "opened";
        } catch (const rtti::Error& e) {
            // The message has to carry the name as the user set it, and the class name is the one
            // script code can catch.
            EXPECT_TRUE(e.message().contains(c.port)) << e.message().toStdString();
            EXPECT_EQ(e.className(), QStringLiteral("EComPort"));
        }
        EXPECT_FALSE(p.connected());
        // A port that failed to open must refuse to write instead of dropping the text silently.
        EXPECT_THROW(p.writeStr(QStringLiteral("x")), rtti::Error);
    }
}

TEST_F(ComPortLine, ReopensWhenTheDeviceComesBack)
{
    QString lostReason;
    int opened = 0;
    // The wait below tests for a non-empty reason, so an empty one is replaced by a mark.
    port->OnPortLost = [&](QObject*&, QString& why) { lostReason = why.isEmpty() ? QStringLiteral("?") : why; };
    port->OnAfterOpen = [&](QObject*&) { ++opened; };
    TComDataPacket packet;
    packet.setStartString(QStringLiteral("$"));
    packet.setStopString(QStringLiteral("\r"));
    QString got;
    packet.OnPacket = [&](QObject*&, QString& s) { got = s; };
    packet.setComPort(port.get());
    port->open();
    // Checked without pumping events: OnAfterOpen has to be raised before open returns.
    EXPECT_EQ(opened, 1);
    // Half a packet, then the device goes away: the half must not prefix the next packet.
    sendFromDevice("$01AR1");
    readPeer(peer->master(), 0, 100);
    peer->unplug();
    ASSERT_TRUE(waitUntil([&] { return !lostReason.isEmpty(); }));
    EXPECT_FALSE(port->connected());
    plug();
    // Nothing calls open again, so the port must find the returned device by itself; the wait is
    // longer to leave time for that.
    ASSERT_TRUE(waitUntil([&] { return port->connected(); }, 5000));
    EXPECT_EQ(opened, 2);
    sendFromDevice("$02AG\r");
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QStringLiteral("02AG"));
}

TEST(ComPortRegistration, UnitsRegisterOnceAndUnregister)
{
    comPortApp();
    // The port classes name TPersistent and TComponent as their parents, so the base registrations
    // are made first.
    vcl::registerComponentClasses();
    rtti::Registry& r = rtti::Registry::instance();
    initializeComPortUnits();
    initializeComPortUnits(); // a second package starting the unit
    EXPECT_NE(r.findClass(QStringLiteral("TComPort")), nullptr);
    EXPECT_NE(r.findClass(QStringLiteral("TComDataPacket")), nullptr);
    // The count goes 1, 2, 1, 0 through this test, and only the last step removes the classes.
    finalizeComPortUnits();
    EXPECT_NE(r.findClass(QStringLiteral("TComPort")), nullptr) << "still required by the other package";
    finalizeComPortUnits();
    EXPECT_EQ(r.findClass(QStringLiteral("TComPort")), nullptr);
}

} // namespace
} // namespace vmo::comport
