// The debug protocol's encoding, its decoder's refusals, the framing and the socket folder
// checks.

#include "platform/script/debug/protocol.h"
#include "platform/script/debug/sockets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vmo::dbg;

namespace {

QByteArray line(const char* json) { return QByteArray(json); }

// One filled-in sample of each message the round-trip test covers; a message type is tested there
// only if it is listed here. EvalResult appears twice because a success carries a type and value
// while a failure carries an error text. The order of the list doesn't matter, since fromAgent
// goes by the variant's index and not by position here.
std::vector<Message> everyMessage()
{
    Break b;
    b.seq = 7;
    b.reason = Reason::Exception;
    b.language = QStringLiteral("DelphiScript");
    b.error = ErrorInfo { QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"), 4, 9 };
    b.frames = { FrameInfo { 2, 4, 9, QStringLiteral("Twice(N)") }, FrameInfo { 1, 12, 3, QStringLiteral("Main") } };
    // Cyrillic letters, a backslash and a space in the path are chosen because they must come
    // through JSON escaping and UTF-8 unchanged.
    DocAdded doc { 3, 1, QStringLiteral("item"), QStringLiteral("Форма"), QStringLiteral("Forms\\Форма"), 40,
        QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"), QStringLiteral("VBScript"), QStringLiteral("/tmp/a b.vlap"), true };
    return {
        Hello { 1, 4242, QStringLiteral("Shop \"1\""), QStringLiteral("/opt/velmora/bin/velmora"), 4242 },
        Busy { 4242, QStringLiteral("Shop") },
        doc,
        DocRemoved { 3 },
        b,
        EvalResult { 5, true, ValueType::Float, QStringLiteral("2.5"), QString() },
        EvalResult { 6, false, ValueType::Empty, QString(), QStringLiteral("Unknown name X") },
        BpResult { 3, 12, false, QStringLiteral("no document 3") },
        Output { QStringLiteral("line one\nline two\ttab") },
        Goodbye {},
        Pong {},
        Attach { 1 },
        SetBp { 3, 12, BpState::Disabled },
        Resume { 7, Action::StepOut, ErrorAction::Skip },
        BreakRequest {},
        Eval { 9, 1, QStringLiteral("A[1] + 'x'"), false },
        EvalAbort { 9 },
        Activate {},
        Detach {},
        Ping {},
        DocReady { 3 },
    };
}

// Tells the direction of a message from its place in the variant. This holds only while the last
// ten alternatives are the ones an agent reads, here Attach to DocReady. A new message for the
// agent has to join that tail and raise the 10, or the round-trip test picks the wrong reader.
bool fromAgent(const Message& m) { return m.index() < std::variant_size_v<Message> - 10; }

TEST(DebugProtocol, EveryMessageSurvivesTheTripAndOnlyItsReaderTakesIt)
{
    for (const Message& m : everyMessage()) {
        const QByteArray wire = encode(m);
        ASSERT_TRUE(wire.endsWith('\n'));
        // The Output sample holds a real line break and a tab, so this fails if encode writes them
        // raw instead of escaping them.
        EXPECT_EQ(wire.count('\n'), 1) << "one line per message: " << wire.constData();
        // decode takes a frame as FrameReader hands it out, without the closing line end.
        const QByteArray frame = wire.chopped(1);
        const Reader reader = fromAgent(m) ? Reader::Debugger : Reader::Agent;
        QString error;
        const std::optional<Message> back = decode(frame, reader, &error);
        ASSERT_TRUE(back) << frame.constData() << ": " << error.toStdString();
        EXPECT_EQ(back->index(), m.index());
        // Comparing the second encoding with the first stands in for comparing fields: a sample
        // value that decode dropped or altered would change the bytes.
        EXPECT_EQ(encode(*back), wire);
        // The other end refuses it: a debugger never sends "hello", an agent never "attach".
        const Reader other = reader == Reader::Agent ? Reader::Debugger : Reader::Agent;
        // The frame has just been decoded by its proper reader, so the refusal can come only from
        // the message type, not from its contents.
        EXPECT_FALSE(decode(frame, other, &error)) << frame.constData();
        EXPECT_TRUE(error.contains(QLatin1String("unknown message type"))) << error.toStdString();
    }
}

TEST(DebugProtocol, MalformedFramesAreRefusedWithAReason)
{
    // Each reason is a piece of text the error must contain; for a bad field it is the field's
    // name in quotes. The line rows pin the accepted range: "3" is text, 0 and -4 lie below the
    // first line, and 1e20 is a whole number but too large. A bad element inside "frames" is
    // reported under "frames" itself. The bare string row asks just for "not", which fits both
    // "not JSON" and "not a JSON object".
    const struct {
        const char* frame;
        Reader reader;
        const char* reason;
    } rows[] = {
        { "", Reader::Agent, "not JSON" },
        { "{\"t\":\"ping\"", Reader::Agent, "not JSON" },
        { "[\"ping\"]", Reader::Agent, "not a JSON object" },
        { "\"ping\"", Reader::Agent, "not" },
        { "{\"type\":\"ping\"}", Reader::Agent, "no message type" },
        { "{\"t\":5}", Reader::Agent, "no message type" },
        { "{\"t\":\"launch_missiles\"}", Reader::Agent, "unknown message type" },
        { "{\"t\":\"attach\"}", Reader::Agent, "\"proto\"" },
        { "{\"t\":\"set_bp\",\"doc\":1,\"line\":\"3\",\"state\":\"enabled\"}", Reader::Agent, "\"line\"" },
        { "{\"t\":\"set_bp\",\"doc\":1,\"line\":0,\"state\":\"enabled\"}", Reader::Agent, "\"line\"" },
        { "{\"t\":\"set_bp\",\"doc\":1.5,\"line\":3,\"state\":\"enabled\"}", Reader::Agent, "\"doc\"" },
        { "{\"t\":\"set_bp\",\"doc\":1,\"line\":1e20,\"state\":\"enabled\"}", Reader::Agent, "\"line\"" },
        { "{\"t\":\"set_bp\",\"doc\":1,\"line\":-4,\"state\":\"enabled\"}", Reader::Agent, "\"line\"" },
        { "{\"t\":\"set_bp\",\"doc\":1,\"line\":3,\"state\":\"maybe\"}", Reader::Agent, "\"state\"" },
        { "{\"t\":\"resume\",\"seq\":1}", Reader::Agent, "\"action\"" },
        { "{\"t\":\"resume\",\"seq\":1,\"action\":\"continue\",\"error_action\":\"ignore\"}", Reader::Agent, "\"error_action\"" },
        { "{\"t\":\"eval\",\"id\":1,\"expr\":5}", Reader::Agent, "\"expr\"" },
        { "{\"t\":\"eval\",\"id\":1,\"expr\":\"x\",\"side_effects\":\"no\"}", Reader::Agent, "\"side_effects\"" },
        { "{\"t\":\"hello\",\"proto\":1}", Reader::Debugger, "\"pid\"" },
        { "{\"t\":\"doc_added\",\"doc\":2,\"kind\":\"folder\",\"url\":\"x\"}", Reader::Debugger, "\"kind\"" },
        { "{\"t\":\"break\",\"seq\":1,\"reason\":\"breakpoint\"}", Reader::Debugger, "\"frames\"" },
        { "{\"t\":\"break\",\"seq\":1,\"reason\":\"breakpoint\",\"frames\":[7]}", Reader::Debugger, "\"frames\"" },
        { "{\"t\":\"break\",\"seq\":1,\"reason\":\"breakpoint\",\"frames\":[{\"doc\":1}]}", Reader::Debugger, "\"frames\"" },
        { "{\"t\":\"break\",\"seq\":1,\"reason\":\"nap\",\"frames\":[]}", Reader::Debugger, "\"reason\"" },
        { "{\"t\":\"break\",\"seq\":1,\"reason\":\"step\",\"frames\":[],\"error\":\"boom\"}", Reader::Debugger, "\"error\"" },
        { "{\"t\":\"eval_result\",\"id\":1,\"ok\":1}", Reader::Debugger, "\"ok\"" },
    };
    for (const auto& r : rows) {
        QString error;
        EXPECT_FALSE(decode(line(r.frame), r.reader, &error)) << r.frame;
        EXPECT_TRUE(error.contains(QLatin1String(r.reason))) << r.frame << " -> " << error.toStdString();
    }
}

TEST(DebugProtocol, UnknownOptionalFieldsAndMissingOptionalOnesAreFine)
{
    // These rows mark where tolerance ends. Unknown fields are skipped, even nested ones, a null
    // "error" counts as absent while the text "boom" is refused above, and an id of 0 or an empty
    // expression is valid. A "hello" with proto 2 decodes too, so decode itself does not reject
    // that protocol number.
    const struct {
        const char* frame;
        Reader reader;
    } rows[] = {
        { "{\"t\":\"ping\",\"later\":{\"x\":[1,2,3]}}", Reader::Agent },
        { "{\"t\":\"resume\",\"seq\":3,\"action\":\"step_over\"}", Reader::Agent },
        { "{\"t\":\"eval\",\"id\":0,\"expr\":\"\"}", Reader::Agent },
        { "{\"t\":\"hello\",\"proto\":2,\"pid\":1}", Reader::Debugger },
        { "{\"t\":\"doc_added\",\"doc\":2,\"kind\":\"file\",\"url\":\"/a.vlap\"}", Reader::Debugger },
        { "{\"t\":\"break\",\"seq\":1,\"reason\":\"request\",\"frames\":[],\"error\":null}", Reader::Debugger },
    };
    for (const auto& r : rows) {
        QString error;
        EXPECT_TRUE(decode(line(r.frame), r.reader, &error)) << r.frame << ": " << error.toStdString();
    }
    const std::optional<Message> resume = decode(line("{\"t\":\"resume\",\"seq\":3,\"action\":\"step_over\"}"), Reader::Agent);
    ASSERT_TRUE(resume);
    // A "resume" without "error_action" must decode to a fixed default, because the field is
    // optional on the wire.
    EXPECT_EQ(std::get<Resume>(*resume).errorAction, ErrorAction::ReturnError);
}

TEST(DebugProtocol, FramesAreSplitAtLineEndsWhateverTheChunks)
{
    // Blank lines, including those of spaces, give no frame, and a "\r" before the line end is
    // dropped. An unfinished tail, such as the last {"t" in the second row, is neither a frame nor
    // a failure. "a" comes through because framing does not look at the JSON.
    const struct {
        std::vector<const char*> chunks;
        std::vector<const char*> frames;
        bool failed;
    } rows[] = {
        { { "{\"t\":\"ping\"}\n" }, { "{\"t\":\"ping\"}" }, false },
        { { "{\"t\":", "\"ping\"}\r\n{\"t\"", ":\"detach\"}\n{\"t\"" }, { "{\"t\":\"ping\"}", "{\"t\":\"detach\"}" }, false },
        { { "\n\r\n   \n", "a\n" }, { "a" }, false },
        { { "0123456789abcdef\n" }, { "0123456789abcdef" }, false }, // exactly the limit
        { { "0123456789abcdefX\n" }, {}, true },                     // one over, ended
        { { "0123456789", "abcdefXY" }, {}, true },                  // one over, unended
        { { "ok\n0123456789abcdef", "0" }, { "ok" }, true },
    };
    for (const auto& r : rows) {
        // The limit of 16 applies to one frame without its line end, not to a chunk. In the last
        // row the first chunk has 19 bytes and is fine: "ok" leaves, 16 bytes wait, and the next
        // "0" makes 17 and fails without a line end having come.
        FrameReader reader(16);
        std::vector<QByteArray> got;
        for (const char* c : r.chunks) {
            reader.append(c, qsizetype(strlen(c)));
            QByteArray f;
            // Drained after each chunk, since a chunk may complete no frame, one or several. In
            // the second row the first chunk yields nothing and the next two yield one frame each.
            while (reader.next(f))
                got.push_back(f);
        }
        std::vector<QByteArray> want(r.frames.begin(), r.frames.end());
        EXPECT_EQ(got, want) << r.chunks.front();
        EXPECT_EQ(reader.failed(), r.failed) << r.chunks.front();
    }
}

TEST(DebugProtocol, ALongStreamOfSmallFramesKeepsTheBufferSmall)
{
    FrameReader reader(64);
    const QByteArray frame = "{\"t\":\"ping\"}\n";
    int count = 0;
    for (int i = 0; i < 100000; ++i) {
        // A frame is 13 bytes with its line end, so if frames already taken still counted towards
        // the limit of 64, the fifth append would reach 65 and be refused.
        ASSERT_TRUE(reader.append(frame.constData(), frame.size()));
        QByteArray f;
        while (reader.next(f))
            ++count;
    }
    EXPECT_EQ(count, 100000);
}

TEST(DebugSockets, PidsComeOnlyFromSocketNames)
{
    // A pid of 0 means the name is not a socket's. The part before ".sock" must be digits alone,
    // and the name must end there. The eleven-digit row is refused although the number would fit a
    // qint64.
    const struct {
        const char* name;
        qint64 pid;
    } rows[] = { { "4242.sock", 4242 }, { "1.sock", 1 }, { ".sock", 0 }, { "42.sock.bak", 0 }, { "4x2.sock", 0 },
        { "-42.sock", 0 }, { "12345678901.sock", 0 }, { "4242", 0 } };
    for (const auto& r : rows)
        EXPECT_EQ(pidOfSocket(QString::fromLatin1(r.name)), r.pid) << r.name;
}

TEST(DebugSockets, TheFolderMustBeAPrivateFolderOfOurs)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString base = tmp.path();
    // Made when missing, private.
    const QString fresh = base + QStringLiteral("/run/velmora/debug");
    // Only the parent is made here, so prepareSocketFolder has to create both missing levels,
    // "velmora" and "debug".
    QDir().mkpath(base + QStringLiteral("/run"));
    QString error;
    ASSERT_TRUE(prepareSocketFolder(fresh, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    // The mask strips the file type bits that st_mode also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(prepareSocketFolder(fresh, &error)) << "again, as it is";

    const QString open = base + QStringLiteral("/open");
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString file = base + QStringLiteral("/file");
    QFile(file).open(QIODevice::WriteOnly);
    // The link points at the folder that was accepted above, so its target gives no ground for
    // refusal; the check has to look at the link itself instead of following it.
    const QString link = base + QStringLiteral("/link");
    ::symlink(QFile::encodeName(fresh).constData(), QFile::encodeName(link).constData());
    const struct {
        QString folder;
        const char* reason;
    } refused[] = { { open, "open to other users" }, { file, "not a folder" }, { link, "symbolic link" } };
    for (const auto& r : refused) {
        EXPECT_FALSE(prepareSocketFolder(r.folder, &error)) << r.folder.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(r.reason))) << error.toStdString();
    }
    // Giving a folder to another user normally needs root, so this part runs only then. The mode
    // is set to 0700 first, which leaves the owner as the one reason to refuse.
    if (geteuid() == 0) {
        const QString theirs = base + QStringLiteral("/theirs");
        QDir().mkpath(theirs);
        ::chmod(QFile::encodeName(theirs).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        EXPECT_FALSE(prepareSocketFolder(theirs, &error));
        EXPECT_TRUE(error.contains(QLatin1String("another user"))) << error.toStdString();
    }
}

TEST(DebugSockets, TheFolderFollowsXdgRuntimeDirOrFallsBackPerUser)
{
    // The environment belongs to the whole process, so the old value is put back at the end. The
    // checks in between are EXPECT, which carry on after a failure, so the restoring code is still
    // reached.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/77");
    EXPECT_EQ(socketFolder(), QStringLiteral("/run/user/77/velmora/debug"));
    // A relative path is treated as if the variable were unset. The fallback name carries the user
    // id because the temporary folder may be shared between users.
    qputenv("XDG_RUNTIME_DIR", "relative/dir");
    EXPECT_EQ(socketFolder(), QDir::tempPath() + QStringLiteral("/velmora-debug-%1").arg(geteuid()));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(socketFolder(), QDir::tempPath() + QStringLiteral("/velmora-debug-%1").arg(geteuid()));
    // A null result means the variable was not set, whereas an empty one was set to nothing;
    // testing isNull restores each as it was.
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
