// vmo_rfid: the SL500 path on the simulator driver (call order, serial text, errors by
// language, the fixed 600 ms tick), the serial-line reader against a pseudo-terminal peer,
// the read window and GetRfidSN, and the package's registration.

#include "packages/rfid/read_rfid_form.h"
#include "packages/rfid/rfid_reader.h"
#include "packages/rfid/sim_rfid_driver.h"

#include "platform/base/prompter.h"
#include "platform/comport/com_port.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/script/scripter.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/package_loader.h"
#include "platform/vcl/stdctrls.h"
#include "tools/simulators/simcore/pty_peer.h"
#include "tools/simulators/vsim-rfid/rfid_device.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vmo::rfid {
namespace {

// Creates the application if none exists and leaves it alive for the tests that follow. The
// arguments are static because QApplication keeps references to them. The result is null if the
// existing instance is a plain QCoreApplication.
QApplication* rfidGuiApp()
{
    static int argc = 1;
    static char name[] = "packages_tests";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Processes events until the condition holds or the time is up. The condition is tested before the
// deadline, so one that already holds succeeds even with no time left. A condition that is
// constantly false turns this into a fixed wait during which timers and serial data are still
// handled.
bool rfidWaitUntil(const std::function<bool()>& done, int ms = 3000)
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

// Runs the reader on the simulated driver. The test and each driver the factory makes share one
// state, so the journal can still be read after the reader has dropped its driver.
class Sl500Reader : public ::testing::Test {
protected:
    void SetUp() override
    {
        rfidGuiApp();
        state = std::make_shared<SimReaderState>();
        // The state is captured by value as a shared pointer, because a new driver is made at each
        // opening.
        TRfidReader::setDriverFactory([s = state] { return std::make_unique<SimRfidDriver>(s); });
        reader = std::make_unique<TRfidReader>();
        reader->setComPortNumber(3);
        reader->OnGetRfid = [this](QObject*&, QString& s) { got << s; };
        reader->OnError = [this](QObject*&, QString& s) { errors << s; };
    }
    void TearDown() override
    {
        // The reader goes first, closing through the simulator if it is open. The factory is
        // process-wide, so leaving it set would give simulated drivers to later tests.
        reader.reset();
        TRfidReader::setDriverFactory(nullptr);
    }
    std::shared_ptr<SimReaderState> state;
    std::unique_ptr<TRfidReader> reader;
    QStringList got, errors;
};

TEST_F(Sl500Reader, OpeningFailureSpeaksTheReadersLanguage)
{
    state->failures[QStringLiteral("rf_init_com")] = 5;
    // A null text means that no error event is expected; 3 lies outside the languages the reader
    // knows.
    const struct {
        int lang;
        const char* text;
    } cases[] = {
        { 0, "Невозможно открыть порт. Ошибка № 5" },
        { 1, "Неможливо выдкрити порт. Помилка № 5" },
        { 2, "Can not open the port No 5" },
        { 3, nullptr },
    };
    for (const auto& c : cases) {
        errors.clear();
        state->journal.clear();
        reader->setIdLang(c.lang);
        // Each row can try again because a failed opening leaves the reader inactive; otherwise
        // setActive would return at once.
        reader->setActive(true);
        EXPECT_FALSE(reader->active());
        // A failed opening still closes the port, and the light is not touched.
        EXPECT_EQ(state->journal, (QStringList{ "rf_init_com(3,19200)", "rf_ClosePort()" }));
        if (c.text)
            EXPECT_EQ(errors, QStringList{ QString::fromUtf8(c.text) });
        else
            EXPECT_TRUE(errors.isEmpty());
    }
}

// The polls are made by calling tick directly. No events are processed here, so the real timer
// cannot slip extra calls into the journal.
TEST_F(Sl500Reader, PollsEvery600msAndReportsTheSerialInHex)
{
    // The SL500 timer ignores this value, as the check for 600 below confirms.
    reader->setSendInterval(1000);
    reader->setActive(true);
    ASSERT_TRUE(reader->active());
    EXPECT_EQ(reader->timerInterval(), 600);
    EXPECT_EQ(state->journal, (QStringList{ "rf_init_com(3,19200)", "rf_light(0,2)" }));

    state->journal.clear();
    reader->tick();
    EXPECT_TRUE(got.isEmpty()) << "no card";
    state->card = QByteArray::fromHex("00AB01FF102030");
    reader->tick();
    reader->tick();
    EXPECT_EQ(got, (QStringList{ "00AB01FF102030", "00AB01FF102030" })) << "a card left on the reader is reported at every tick";
    // Entry 0 is the lone request from the tick without a card, so entries 1 to 4 are the first
    // full poll. Select gets four bytes, 00AB01FF, although the reported serial has all seven.
    EXPECT_EQ(state->journal.mid(1, 4), (QStringList{ "rf_request(0,0x52)", "rf_anticoll(0,4)", "rf_select(0,00AB01FF,4)", "rf_beep(0,30)" }));

    got.clear();
    // A failing select comes after the serial is read but before the beep and the event, so
    // neither may happen.
    state->failures[QStringLiteral("rf_select")] = 2;
    state->journal.clear();
    reader->tick();
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(state->journal.contains(QStringLiteral("rf_beep(0,30)")));
    state->failures.clear();

    // A reader that claims more bytes than the buffer holds, or none.
    state->reportedLength = 200;
    // The card has seven bytes but 200 are claimed. The reader takes 16, which makes 14 digits
    // from the card and 18 zeros from the cleared buffer.
    reader->tick();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].size(), 32) << "clamped to the 16-byte buffer";
    state->reportedLength = 0;
    // Anticollision succeeds here with length 0, so the poll stops at the empty serial and the
    // count stays at 1.
    reader->tick();
    EXPECT_EQ(got.size(), 1) << "an empty serial is no card";

    // The generic type keeps 600 until SendInteval is set again.
    state->journal.clear();
    reader->setActive(false);
    EXPECT_EQ(state->journal, (QStringList{ "rf_light(0,1)", "rf_ClosePort()" }));
    // Changing the type does not touch the timer; setSendInterval, or the next opening, does.
    reader->setReaderType(Other);
    EXPECT_EQ(reader->timerInterval(), 600);
    reader->setSendInterval(1000);
    EXPECT_EQ(reader->timerInterval(), 1000);
}

TEST_F(Sl500Reader, WithoutTheVendorLibraryTheErrorSaysSo)
{
    // Without a factory the reader uses the vendor library driver, which is pointed at a path that
    // does not exist.
    TRfidReader::setDriverFactory(nullptr);
    qputenv("VELMORA_RFID_LIBRARY", "/nonexistent/libMasterRD.so");
    reader->setIdLang(2);
    reader->setActive(true);
    // Cleared before the checks, since a failed ASSERT leaves the test early and would pass the
    // setting on to later tests.
    qunsetenv("VELMORA_RFID_LIBRARY");
    EXPECT_FALSE(reader->active());
    ASSERT_EQ(errors.size(), 1);
    // The -1 is what the driver's rf_init_com returned, and the reason for the failed load follows
    // in brackets.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Can not open the port No -1 ("))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("not installed"))) << errors[0].toStdString();
}

// The vendor library is taken only from a trusted package folder, under the rules packages
// follow: one in another folder, or one others may write, is refused with the reason.
TEST_F(Sl500Reader, TheVendorLibraryComesOnlyFromAPackageFolder)
{
    TRfidReader::setDriverFactory(nullptr);
    reader->setIdLang(2);
    // The same fake library is copied into three folders, so the rows differ in location and
    // permissions and not in content.
    QTemporaryDir untrusted, trusted, writable;
    for (QTemporaryDir* d : { &untrusted, &trusted, &writable })
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(RFID_FAKE_VENDOR), d->filePath(QStringLiteral("libMasterRD.so"))));
    // This folder is registered below like the accepted one, which leaves the file's write
    // permission for others as the reason for the refusal.
    QFile::setPermissions(writable.filePath(QStringLiteral("libMasterRD.so")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    vcl::TDCPackageLoader::instance()->addTrustedFolder(trusted.path());
    vcl::TDCPackageLoader::instance()->addTrustedFolder(writable.path());
    // The last row leaves the variable unset, so the library has to be found by name in the
    // registered folders.
    const struct {
        const char* what;
        QString library; // VELMORA_RFID_LIBRARY, empty: unset
        bool opens;
        const char* reason;
    } rows[] = {
        { "a path outside the package folders", untrusted.filePath(QStringLiteral("libMasterRD.so")), false,
            "is not a package folder" },
        { "writable by others", writable.filePath(QStringLiteral("libMasterRD.so")), false,
            "writable by others" },
        { "a path in a package folder", trusted.filePath(QStringLiteral("libMasterRD.so")), true, "" },
        { "the usual name, found in a package folder", QString(), true, "" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        errors.clear();
        if (r.library.isEmpty())
            qunsetenv("VELMORA_RFID_LIBRARY");
        else
            qputenv("VELMORA_RFID_LIBRARY", QFile::encodeName(r.library));
        reader->setActive(true);
        qunsetenv("VELMORA_RFID_LIBRARY");
        // When the library loads, its rf_init_com answers 0 and the reader becomes active.
        EXPECT_EQ(reader->active(), r.opens);
        if (r.opens) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
            // The one reader serves all rows. Left open, it would ignore the next setActive(true)
            // and the row would prove nothing.
            reader->setActive(false);
        } else {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains(QString::fromLatin1(r.reason))) << errors[0].toStdString();
        }
    }
}

TEST_F(Sl500Reader, TextFromAScriptFiresOnGetRfid)
{
    // The reader's binding names TComponent as its parent, so the base component classes are
    // registered first.
    vcl::registerComponentClasses();
    initializeRfidUnits();
    // Finalises the units on every way out, including a failed ASSERT. The scripter is declared
    // later and so destroyed earlier, while the classes are still registered.
    struct Units {
        ~Units() { finalizeRfidUnits(); }
    } units;
    for (const char* name : { "TRfidReader", "TFrmReadRFid", "GetRfidSN", "SL500", "Other", "FrmReadRFid" })
        EXPECT_TRUE(rtti::Registry::instance().findGlobal(QString::fromLatin1(name))) << name;
    // Drops the fixture's handler so that the script's procedure is the one under test.
    reader->OnGetRfid.clear();
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    s.AddItem(QStringLiteral("Reader"), true, rtti::VarFromObject(reader.get()));
    s.setScriptText(QStringLiteral("var Got;\n"
                                   "procedure ReaderGetRfid(Sender: TObject; const AStr: String);\n"
                                   "begin Got := AStr + '/' + IntToStr(RFidReaderType); end;\n"
                                   "procedure Present; begin Reader.RFidReaderType := Other; Reader.Text := 'C0FFEE'; end;\n"
                                   "begin Got := ''; end."));
    // The handler is bound by name before the script runs, and events are linked after the main
    // block has set Got to an empty string.
    s.bindEvent(reader.get(), QStringLiteral("OnGetRfid"), QStringLiteral("ReaderGetRfid"), true);
    s.Run();
    s.setLinkEvents(true);
    s.Evaluate(QStringLiteral("Present"));
    // The reader was not opened: assigning Text alone fires the event. The 1 is the value of
    // Other, set by the script just before.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Got")).toString(), QStringLiteral("C0FFEE/1"));
}

// Connects a generic reader to a pseudo-terminal called COM9. The test plays the device by writing
// to and reading from the master end.
class SerialReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        rfidGuiApp();
        ASSERT_TRUE(dir.isValid());
        // Set before the peer and the reader, so that both use the temporary folder for port
        // names.
        qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
        std::string error;
        peer = sim::PtyPeer::open("COM9", dir.path().toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        ::fcntl(peer->master(), F_SETFL, ::fcntl(peer->master(), F_GETFL) | O_NONBLOCK);
        reader = std::make_unique<TRfidReader>();
        reader->setReaderType(Other);
        reader->setComPortNumber(9);
        reader->OnGetRfid = [this](QObject*&, QString& s) { got << s; };
        reader->OnError = [this](QObject*&, QString& s) { errors << s; };
    }
    void TearDown() override
    {
        // The reader closes its port before the other end of the line disappears.
        reader.reset();
        peer.reset();
        qunsetenv("VELMORA_DEVDIR");
    }
    // A failed ASSERT_EQ in this helper leaves the helper alone; the calling test carries on.
    void send(const std::string& bytes) { ASSERT_EQ(::write(peer->master(), bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // The master end is non-blocking, so read returns -1 when nothing is waiting and the loop ends
    // where it would otherwise hang.
    std::string drain()
    {
        std::string out;
        char buf[256];
        ssize_t n;
        while ((n = ::read(peer->master(), buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        return out;
    }
    // Declared first and so destroyed last, after the peer that lives in it.
    QTemporaryDir dir;
    std::unique_ptr<sim::PtyPeer> peer;
    std::unique_ptr<TRfidReader> reader;
    QStringList got, errors;
};

TEST_F(SerialReader, PacketsByStringsAndByLengthOnlyWhileActive)
{
    reader->setStartSymbol(QStringLiteral("\x02"));
    reader->setActive(true);
    ASSERT_TRUE(reader->active()) << errors.join('\n').toStdString();
    // The literals are split because a hex escape takes in all hex digits that follow: "\x02"
    // joined to "0012345678" would be one oversized escape. The noise before the first start
    // symbol must not reach the result.
    send("noise\x02" "0012345678\r\x02" "ABCDEF0123\r");
    ASSERT_TRUE(rfidWaitUntil([&] { return got.size() >= 2; })) << got.join('|').toStdString();
    EXPECT_EQ(got, (QStringList{ "0012345678", "ABCDEF0123" }));
    EXPECT_EQ(reader->text(), QStringLiteral("ABCDEF0123"));

    // Garbage without the frame gives no number.
    got.clear();
    send("\x01\xff\xfe garbage \x7f");
    QTimer::singleShot(200, [] {});
    // Nothing can be waited for when no packet is expected, so a fixed 200 ms of event handling
    // stands in for it.
    rfidWaitUntil([] { return false; }, 200);
    EXPECT_TRUE(got.isEmpty());

    // Fixed length: exactly ten characters make a packet; twelve at once do not end by
    // length, the stop string still does.
    reader->setActive(false);
    reader->setStartSymbol(QString());
    reader->setPeLength(10);
    // Reopening resets the packet buffer. Garbage still held from above would otherwise count
    // towards the ten characters.
    reader->setActive(true);
    ASSERT_TRUE(reader->active());
    // No stop character is sent, so only the length can end this packet.
    send("1234567890");
    ASSERT_TRUE(rfidWaitUntil([&] { return got.size() >= 1; }));
    EXPECT_EQ(got.last(), QStringLiteral("1234567890"));
    send("ABCDEFGHIJKL\r");
    ASSERT_TRUE(rfidWaitUntil([&] { return got.size() >= 2; })) << got.join('|').toStdString();
    EXPECT_EQ(got.last(), QStringLiteral("ABCDEFGHIJKL"));

    reader->setActive(false);
    got.clear();
    // Sent while the port is closed; the check is that no event follows.
    send("\x02" "LATE\r");
    rfidWaitUntil([] { return false; }, 200);
    EXPECT_TRUE(got.isEmpty()) << "an inactive reader reports nothing";
}

TEST_F(SerialReader, PollTextIsTrimmedAndSentAtEveryTick)
{
    reader->setSendSymbol(QStringLiteral(" RD "));
    reader->setSendInterval(50);
    reader->setActive(true);
    ASSERT_TRUE(reader->active());
    EXPECT_EQ(reader->timerInterval(), 50);
    std::string seen;
    // Three polls of "RD" make the six characters. With a tick every 50 ms they fit easily into
    // the default wait of 3000 ms.
    ASSERT_TRUE(rfidWaitUntil([&] {
        seen += drain();
        return seen.size() >= 6;
    }));
    // The blanks around the poll text would show up between the pairs if it were not trimmed.
    EXPECT_EQ(seen.substr(0, 6), "RDRDRD");
    reader->setActive(false);
    reader->setSendSymbol(QStringLiteral("   "));
    // Discards polls already on the line, so the last drain can show only bytes sent after this
    // point.
    drain();
    reader->tick();
    rfidWaitUntil([] { return false; }, 100);
    EXPECT_EQ(drain(), "") << "a blank poll text sends nothing";
}

TEST_F(SerialReader, GetRfidSnReadsACardOrReportsTheBadPortOnce)
{
    ScriptedPrompter prompter;
    // The scope puts the recording prompter in place for this test. The prompter is declared first
    // and so outlives it.
    PrompterScope scope(prompter);
    TRfidReader settings;
    settings.setReaderType(Other);
    settings.setComPortNumber(42); // nothing there
    // A port that cannot be opened gives an empty serial and one message, in language 0.
    EXPECT_EQ(GetRfidSN(&settings, 0, QStringLiteral("Приложите карту")), QString());
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].text.startsWith(QStringLiteral("Невозможно открыть порт. Ошибка "))) << prompter.calls()[0].text.toStdString();

    settings.setComPortNumber(9);
    // GetRfidSN does not return until the reading is over, so the card has to be scheduled
    // beforehand; the timer fires while the call is handling events.
    QTimer::singleShot(150, [this] {
        auto* form = qobject_cast<TFrmReadRFid*>(vcl::Application::instance()->findComponent(QStringLiteral("FrmReadRFid")));
        if (form) {
            const QString artifacts = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts/packages");
            QDir().mkpath(artifacts);
            form->widget()->grab().save(artifacts + QStringLiteral("/read_rfid_form.png"));
        }
        // Outside the form check, so the card is sent even if the window was not found and no
        // picture was saved.
        send("0A1B2C3D\r");
    });
    EXPECT_EQ(GetRfidSN(&settings, 2, QStringLiteral("Put the card on the reader")), QStringLiteral("0A1B2C3D"));

    // The third call ends by the cancel button, which gives an empty serial.
    QTimer::singleShot(150, [] {
        auto* form = qobject_cast<TFrmReadRFid*>(vcl::Application::instance()->findComponent(QStringLiteral("FrmReadRFid")));
        if (form)
            form->cancelButton()->click();
    });
    EXPECT_EQ(GetRfidSN(&settings, 1, QString()), QString());
    // Still the one message from the bad port: neither the successful read nor the cancelled one
    // added any.
    EXPECT_EQ(prompter.calls().size(), 1u);
}

// The reader simulator on its own line: a card held on it answers every poll, noise gives
// nothing, and a removed card stops.
TEST(RfidSimulator, HeldCardAnswersEveryPollAndNoiseGivesNothing)
{
    rfidGuiApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
    std::string error;
    auto peer = sim::PtyPeer::open("COM11", dir.path().toStdString(), &error);
    ASSERT_TRUE(peer) << error;
    vsim::RfidReaderDevice device("\x02", "\r");
    // The device frames its numbers with "\x02" and "\r". The reader below sets the same start
    // symbol and keeps "\r" as its default end symbol.
    sim::FaultPlan faults;
    sim::Runner runner(*peer, device, faults, sim::RunnerOptions());
    ASSERT_TRUE(runner.start(&error)) << error;
    QStringList got;
    {
        // The inner block destroys the reader, and closes its port, before the simulator is
        // stopped.
        TRfidReader reader;
        reader.setReaderType(Other);
        reader.setComPortNumber(11);
        reader.setStartSymbol(QStringLiteral("\x02"));
        reader.setSendSymbol(QStringLiteral("?"));
        reader.setSendInterval(40);
        reader.OnGetRfid = [&](QObject*&, QString& s) { got << s; };
        reader.setActive(true);
        ASSERT_TRUE(reader.active());
        // Noise comes first, so anything wrongly read from it would be in the list before the
        // card's number.
        EXPECT_EQ(runner.command("garbage"), "ok");
        EXPECT_EQ(runner.command("hold 04A1B2C3"), "ok");
        ASSERT_TRUE(rfidWaitUntil([&] { return got.size() >= 3; })) << got.join('|').toStdString();
        // The filter keeps entries that contain the number, so equal sizes mean that no other text
        // was reported.
        EXPECT_EQ(got.filter(QStringLiteral("04A1B2C3")).size(), got.size()) << got.join('|').toStdString();
        EXPECT_EQ(runner.command("remove"), "ok");
        // Answers already under way get 100 ms to arrive before the count is taken. The next 200
        // ms cover about five polls at 40 ms, enough for a card still held to show.
        rfidWaitUntil([] { return false; }, 100);
        const qsizetype after = got.size();
        rfidWaitUntil([] { return false; }, 200);
        EXPECT_EQ(got.size(), after) << "a removed card is not read";
        reader.setActive(false);
    }
    runner.stop();
    qunsetenv("VELMORA_DEVDIR");
}

} // namespace
} // namespace vmo::rfid
