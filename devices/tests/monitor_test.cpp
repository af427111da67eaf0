// The monitor relay: the record and frame readers on split, merged, overlong and noisy input,
// and a server instance (with the port) and a client instance on loopback.

#include "devices/d24/device_connector.h"
#include "devices/d24/turnstyler_device_d24.h"
#include "devices/monitor/monitor_peers.h"
#include "devices/monitor/monitor_records.h"
#include "devices/turnstile/turnstile_frames.h"
#include "devices/turnstile/turnstyler_device.h"
#include "devices/tests/devices_test_app.h"

#include "platform/comport/com_port.h"
#include "platform/vcl/strings.h"
#include "tools/simulators/simcore/pty_peer.h"
#include "platform/base/testing/event_wait.h"

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vmo::devices {
namespace {

using test::devicesTestApp;

using vmo::test_events::processEventsUntil;

QString describe(const std::vector<MonitorRecord>& records)
{
    QStringList out;
    for (const MonitorRecord& r : records)
        out << (r.kind == MonitorRecord::Status ? "S:" + r.fields.join('|') : (r.kind == MonitorRecord::Log ? "L:" : "E:") + r.text);
    return out.join(QLatin1Char(' '));
}

TEST(MonitorRecords, ReadAcrossReads)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> reads;
        const char* records;
    };
    const std::vector<Case> cases = {
        { "one", { "LOG!hello&" }, "L:hello" },
        { "merged", { "LOG!a&ERROR!b&STATUS!COME!01A!1!NEW!NEW&" }, "L:a E:b S:COME|01A|1|NEW|NEW" },
        { "split_everywhere", { "LO", "G!a", "b&STA", "TUS!X!0", "1A!!s!t&" }, "L:ab S:X|01A||s|t" },
        { "noise_between", { "zzLOG!a&qq\r\nERROR!b&" }, "L:a E:b" },
        { "short_status_padded", { "STATUS!CHECK!01A&" }, "S:CHECK|01A|||" },
        { "unfinished_kept", { "LOG!wait" }, "" },
        { "unfinished_then_done", { "LOG!wait", "ing&" }, "L:waiting" },
        { "cyrillic", { QByteArray("LOG!") + QByteArray("\xCF\xEE\xF0\xF2") + "&" }, "L:Порт" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRecordReader reader;
        std::vector<MonitorRecord> all;
        for (const QByteArray& r : c.reads)
            for (MonitorRecord& m : reader.feed(r))
                all.push_back(std::move(m));
        EXPECT_EQ(describe(all), QString::fromUtf8(c.records));
    }
}

TEST(MonitorRecords, BoundsHoldAndInputIsAlwaysConsumed)
{
    MonitorRecordReader reader;
    reader.feed("LOG!" + QByteArray(5000, 'x'));
    EXPECT_LE(reader.pending(), MonitorRecordReader::kMaxRecord);
    EXPECT_EQ(describe(reader.feed("LOG!next&")), "L:next") << "an endless record does not block the next";
    const auto status = reader.feed("STATUS!" + QByteArray(1500, 'a') + "!b&");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].fields[0].size(), MonitorRecordReader::kMaxStatus);

    QRandomGenerator rng(7);
    MonitorRecordReader noisy;
    ForwardedFrameReader frames;
    for (int i = 0; i < 10000; ++i) {
        QByteArray chunk(int(rng.bounded(1, 40)), Qt::Uninitialized);
        for (char& ch : chunk)
            ch = "LOGERRSTATU!&$#01A\r"[rng.bounded(19)];
        noisy.feed(chunk);
        frames.feed(chunk);
        ASSERT_LE(noisy.pending(), MonitorRecordReader::kMaxRecord + 40);
    }
}

TEST(MonitorRecords, ForwardedFramesChecked)
{
    ForwardedFrameReader reader;
    const QByteArray card = "$01AR42";
    std::vector<QByteArray> got = reader.feed(card.left(3));
    EXPECT_TRUE(got.empty());
    got = reader.feed(card.mid(3) + "\r#01DBtn-Activ\r$01A10399\r$X1AR42\r" + QByteArray(300, 'x') + "\r\n$000900\r");
    EXPECT_EQ(got, std::vector<QByteArray>({ card, "#01DBtn-Activ", "$000900" }));
    EXPECT_EQ(reader.refused(), 3) << "a bad checksum, no address, too long";
}

// A server instance owns COM8, a pseudo-terminal in a private device folder.
class MonitorRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicesTestApp();
        qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
        std::string error;
        peer = sim::PtyPeer::open("COM8", dir.path().toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        port.setPort(QStringLiteral("COM8"));
        port.open();
    }
    void TearDown() override { qunsetenv("VELMORA_DEVDIR"); }

    QTemporaryDir dir;
    std::unique_ptr<sim::PtyPeer> peer;
    comport::TComPort port;
};

TEST_F(MonitorRelay, ServerRepeatsToClientAndTakesItsFrames)
{

    TTurnStylerDevice server;
    server.setComPort(&port);
    server.deviceList()->add(QStringLiteral("01A"));
    server.setRemoutDevice(vmoServer);
    server.setPort(0); // the system chooses; the client is told
    ASSERT_TRUE(server.connected());
    ASSERT_GT(server.listeningPort(), 0);
    QStringList serverErrors;
    server.OnError = [&](QObject*&, QString& s) { serverErrors << s; };
    int decided = 0;
    server.OnCheckSQL = [&](QObject*&, Variant&, Variant&, Variant&, QObject*&, Variant& step, Variant& result) {
        if (step.toInt() == 0)
            ++decided;
        result = Variant(7);
    };

    TTurnStylerDevice client;
    client.setRemoutDevice(VmoClient);
    client.setServer(QStringLiteral("127.0.0.1"));
    client.setPort(server.listeningPort());
    QStringList clientLogs, clientStatus;
    client.OnLog = [&](QObject*&, QString& s) { clientLogs << s; };
    client.OnCheckStatus = [&](QObject*&, Variant& n, Variant& d, Variant& c, Variant& s1, Variant&) {
        clientStatus << QStringLiteral("%1 %2 %3 %4").arg(n.toString(), d.toString(), c.toString(), s1.toString());
    };
    client.connected();
    ASSERT_TRUE(processEventsUntil([&] { return client.connected() && server.queue().items().empty(); }));
    ASSERT_TRUE(processEventsUntil([&] {
        QCoreApplication::processEvents();
        return true;
    }));

    // A frame the client reads (here: a script hands it over) goes to the server, which runs it.
    client.protocolIn(QStringLiteral("$01AR12345678"));
    ASSERT_TRUE(processEventsUntil([&] { return decided == 1; })) << serverErrors.join('\n').toStdString();
    EXPECT_TRUE(client.queue().items().empty()) << "the client queues nothing itself";
    // The server's reports come back to the client as its own events, the card masked.
    ASSERT_TRUE(processEventsUntil([&] { return clientStatus.contains("COME 01A ****5678 NEW"); })) << clientStatus.join('\n').toStdString();
    EXPECT_TRUE(clientStatus.contains("CHECK 01A ****5678 R"));
    ASSERT_TRUE(processEventsUntil([&] { return clientLogs.size() >= 1; }));
    for (const QString& l : clientLogs)
        EXPECT_FALSE(l.contains("12345678")) << l.toStdString();
}

TEST_F(MonitorRelay, ClientOutsideAllowlistIsRefused)
{
    TTurnStylerDevice server;
    server.setComPort(&port);
    server.setRemoutDevice(vmoServer);
    server.setAllowedClients(QStringLiteral("192.0.2.10")); // a documentation address, never this machine
    ASSERT_TRUE(server.connected());
    QStringList errors;
    server.OnError = [&](QObject*&, QString& s) { errors << s; };
    QTcpSocket intruder;
    intruder.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.listeningPort()));
    ASSERT_TRUE(processEventsUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.last(), "[06] Client refused 127.0.0.1");
    intruder.write("$01AR1\r");
    ASSERT_TRUE(processEventsUntil([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(server.queue().items().empty());

    // A client that finds no server is told so.
    TTurnStylerDevice client;
    client.setRemoutDevice(VmoClient);
    client.setPort(server.listeningPort());
    server.setRemoutDevice(vmoNone); // stops listening
    QStringList clientErrors;
    client.OnError = [&](QObject*&, QString& s) { clientErrors << s; };
    client.connected();
    ASSERT_TRUE(processEventsUntil([&] { return !clientErrors.isEmpty(); }));
    EXPECT_EQ(clientErrors.last(), "[12] Client Error Code 10061");
}

// An error of the server's own sockets (the listening socket, a client's connection) is told to
// OnError with the number scripts compare against, like the client's own; a client that
// closes its end is no error. Nothing raises out of the event loop.
TEST_F(MonitorRelay, ServerSocketErrorsAreReportedAsClientErrors)
{
    const struct {
        QAbstractSocket::SocketError error;
        const char* text;
    } codes[] = {
        { QAbstractSocket::ConnectionRefusedError, "[12] Client Error Code 10061" },
        { QAbstractSocket::NetworkError, "[12] Client Error Code 10054" },
        { QAbstractSocket::SocketTimeoutError, "[12] Client Error Code 10060" },
        { QAbstractSocket::HostNotFoundError, "[12] Client Error Code 11001" },
        { QAbstractSocket::SocketResourceError, "[12] Client Error Code 10024" },
        { QAbstractSocket::UnknownSocketError, "[12] Client Error Code 10000" },
        { QAbstractSocket::RemoteHostClosedError, "" },
    };
    for (const auto& c : codes)
        EXPECT_EQ(monitorSocketErrorText(c.error), QLatin1String(c.text)) << c.error;

    TTurnStylerDevice server;
    server.setComPort(&port);
    server.setRemoutDevice(vmoServer);
    ASSERT_TRUE(server.connected());
    QStringList errors;
    server.OnError = [&](QObject*&, QString& s) { errors << s; };
    auto* listening = server.findChild<QTcpServer*>();
    ASSERT_TRUE(listening);
    const auto before = server.findChildren<QTcpSocket*>().size();
    QTcpSocket monitor;
    monitor.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.listeningPort()));
    ASSERT_TRUE(processEventsUntil([&] { return server.findChildren<QTcpSocket*>().size() > before; }));
    QTcpSocket* connection = server.findChildren<QTcpSocket*>().last();

    emit connection->errorOccurred(QAbstractSocket::NetworkError);
    emit listening->acceptError(QAbstractSocket::SocketResourceError);
    EXPECT_EQ(errors, QStringList({ QStringLiteral("[12] Client Error Code 10054"), QStringLiteral("[12] Client Error Code 10024") }));
    // The monitor leaves: its connection goes without an error.
    monitor.disconnectFromHost();
    ASSERT_TRUE(processEventsUntil([&] { return server.findChildren<QTcpSocket*>().size() == before; }));
    EXPECT_EQ(errors.size(), 2) << errors.join('\n').toStdString();

    // The second-generation controller's server reports the same way.
    TTurnStylerDeviceD24 d24;
    QStringList d24Errors;
    d24.OnError = [&](QObject*&, QString& s) { d24Errors << s; };
    auto* d24Listening = d24.findChild<QTcpServer*>();
    ASSERT_TRUE(d24Listening);
    emit d24Listening->acceptError(QAbstractSocket::SocketAccessError);
    EXPECT_EQ(d24Errors, QStringList({ QStringLiteral("[12] Client Error Code 10013") }));
}

// The relay between two processes: the server here owns the simulated line, the client is a
// program of its own on loopback. The client hears the server's reports of a card read on the
// line, and a frame the client forwards is run by the server.
TEST_F(MonitorRelay, AcrossTwoProcesses)
{
    TTurnStylerDevice server;
    server.setComPort(&port);
    server.deviceList()->add(QStringLiteral("01A"));
    server.setRemoutDevice(vmoServer);
    ASSERT_TRUE(server.connected());
    QStringList cards;
    server.OnCheckSQL = [&](QObject*&, Variant&, Variant& card, Variant&, QObject*&, Variant& step, Variant& result) {
        if (step.toInt() == 0)
            cards << card.toString();
        result = Variant(0);
    };

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(MONITOR_CLIENT_PATH), { QString::number(server.listeningPort()) });
    ASSERT_TRUE(client.waitForStarted(5000));
    QString heard;
    const auto hear = [&](const char* text) {
        return processEventsUntil([&] {
            heard += QString::fromUtf8(client.readAllStandardOutput());
            return heard.contains(QString::fromUtf8(text));
        }, 10000);
    };
    ASSERT_TRUE(hear("CONNECTED\n")) << heard.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return !server.queue().busy(); }));

    // A card read on the server's line: the client hears the reports, the number masked in logs.
    ASSERT_EQ(::write(peer->master(), "$01AR12345678\r", 14), 14);
    ASSERT_TRUE(hear("STATUS COME 01A ****5678 NEW")) << heard.toStdString();
    EXPECT_TRUE(hear("LOG %Считано с порта% $01AR****5678")) << heard.toStdString();
    EXPECT_FALSE(heard.contains("12345678")) << heard.toStdString();

    // A frame the client reads goes to the server, which runs it.
    client.write("$01AR777\n");
    ASSERT_TRUE(processEventsUntil([&] { return cards.contains("777"); }, 10000)) << heard.toStdString();
    EXPECT_TRUE(hear("STATUS CHECK 01A 777 R")) << heard.toStdString();
    EXPECT_EQ(cards, QStringList({ "12345678", "777" }));

    client.write("quit\n");
    client.closeWriteChannel();
    EXPECT_TRUE(client.waitForFinished(5000));
}

} // namespace
} // namespace vmo::devices
