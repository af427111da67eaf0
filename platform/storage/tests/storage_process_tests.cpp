// Exclusive sharing within a process and across processes, and crash safety of the commit:
// a writer failing after N bytes, and a child killed with SIGKILL in the middle of a commit.
#include "platform/storage/atomic_replace.h"
#include "platform/storage/cfb_reader.h"
#include "platform/storage/document.h"
#include "platform/storage/stg_utils.h"
#include "platform/storage/tests/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vmo::testing {
namespace {

using namespace stg;

// A child process and two pipes: it reports on `fromChild`, waits for a byte on `toChild`.
class Child {
public:
    // body runs in the child with the write end for reports and the read end for words. What it
    // returns becomes the exit code.
    template <class F>
    explicit Child(F body)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            // _exit skips the cleanup of the test process that the fork copied, such as static
            // destructors. The locals of body are destroyed before that, so a root opened there is
            // released on a normal return.
            _exit(body(up[1], down[0]));
        }
        ::close(up[1]);
        ::close(down[0]);
        // The parent has closed its copies of the child's ends. When the child dies, a read on
        // m_from therefore reports the end of the pipe and does not block.
        m_from = up[0];
        m_to = down[1];
    }
    // Covers tests that leave early through an ASSERT: a child still running is killed and reaped.
    // exitCode and killHard set m_pid to -1, so a reaped process is not signalled again.
    ~Child()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        ::close(m_from);
        ::close(m_to);
    }
    // The child's next report byte, or 0 after 10 s.
    char waitReport()
    {
        // After a timeout c keeps its 0. If the child exited without a report, poll wakes up, read
        // gets no byte and the result is 0 as well. No report letter is 0, so the comparison fails
        // in both cases.
        pollfd p { m_from, POLLIN, 0 };
        char c = 0;
        if (poll(&p, 1, 10000) == 1 && ::read(m_from, &c, 1) != 1)
            c = 0;
        return c;
    }
    void tell() { [[maybe_unused]] auto n = ::write(m_to, "g", 1); }
    // Blocks until the child ends, so the child must have been told whatever it waits for. A child
    // ended by a signal gives -1, which none of the bodies returns.
    int exitCode()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // SIGKILL cannot be caught, so no destructor runs and nothing is tidied up. Waiting for the
    // process makes sure that its descriptors, and the locks on them, are gone before the test
    // goes on.
    void killHard()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_from = -1;
    int m_to = -1;
};

void report(int fd, char c)
{
    [[maybe_unused]] auto n = ::write(fd, &c, 1);
}

// Gives up after 10 seconds, so a child whose parent sends nothing still comes to an end.
void awaitWord(int fd)
{
    char c;
    pollfd p { fd, POLLIN, 0 };
    if (poll(&p, 1, 10000) == 1)
        [[maybe_unused]] auto n = ::read(fd, &c, 1);
}

class Sharing : public FileTest {
protected:
    // Releasing root at the end writes the file, so each test starts with a closed file. Data has
    // 3 MiB, which makes a small stream a small change by comparison.
    void SetUp() override
    {
        FileTest::SetUp();
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
        ASSERT_EQ(root->SetClass(guidOf("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}")), S_OK);
        StreamPtr s;
        ASSERT_EQ(root->CreateStream(QStringLiteral("Data"), RW, s), S_OK);
        ASSERT_EQ(s->Write(patternBytes(3 * 1024 * 1024, 1)), S_OK);
    }
    // Parses the bytes without taking a lock or opening a root, so the check itself cannot repair
    // or change the file.
    bool readable() const
    {
        std::unique_ptr<cfb::Entry> root;
        return cfb::read(fileBytes(), root) == S_OK && root->find(QStringLiteral("Data"));
    }
};

TEST_F(Sharing, SecondOpenInTheSameProcessConflicts)
{
    StoragePtr first, second;
    ASSERT_EQ(StgUtils::OpenRootStorage(file, first), S_OK);
    EXPECT_TRUE(first->isWritable());
    // The first handle keeps the file to itself even against its own process, and asking for the
    // class conflicts in the same way.
    EXPECT_EQ(StgUtils::OpenRootStorage(file, second), STG_E_LOCKVIOLATION);
    EXPECT_THROW(StgUtils::GetRootGUID(file), OleError);
    first.reset();
    EXPECT_EQ(StgUtils::OpenRootStorage(file, second), S_OK);
}

TEST_F(Sharing, ReadersShareAndAWriterFallsBackToReading)
{
    StoragePtr reader, other;
    // STGM_READ without exclusive sharing lets other readers in.
    ASSERT_EQ(openRoot(file, STGM_READ, reader), S_OK);
    EXPECT_EQ(StgUtils::GetRootGUID(file), guidOf("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"));
    ASSERT_EQ(StgUtils::OpenRootStorage(file, other), S_OK);
    // The open succeeded with S_OK although writing is not possible, so a caller that wants to
    // write has to ask isWritable.
    EXPECT_FALSE(other->isWritable());
}

// The two processes take turns: L means the child holds the file, a word makes it let go, and R
// means it has done so.
TEST_F(Sharing, OpenFromAnotherProcessConflictsUntilReleased)
{
    Child child([this](int up, int down) {
        StoragePtr root;
        if (StgUtils::OpenRootStorage(file, root) != S_OK)
            return 1;
        report(up, 'L');
        awaitWord(down);
        root.reset();
        report(up, 'R');
        // Keeps the child alive after the release. The parent's open then succeeds because of
        // root.reset and not because the process has ended.
        awaitWord(down);
        return 0;
    });
    ASSERT_EQ(child.waitReport(), 'L');
    StoragePtr root;
    EXPECT_EQ(StgUtils::OpenRootStorage(file, root), STG_E_LOCKVIOLATION);
    Guid clsid;
    EXPECT_EQ(StgUtils::GetRootGUID(file, clsid), STG_E_LOCKVIOLATION);
    child.tell();
    ASSERT_EQ(child.waitReport(), 'R');
    EXPECT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
    EXPECT_TRUE(root->isWritable());
    root.reset();
    child.tell();
    EXPECT_EQ(child.exitCode(), 0);
}

TEST_F(Sharing, TheLockWaitOutlastsAShortHolder)
{
    // The wait of 2000 ms is far longer than the 150 ms the child holds the file, so the open
    // below should wait and succeed.
    setLockWait(std::chrono::milliseconds(2000));
    Child child([this](int up, int) {
        StoragePtr root;
        if (StgUtils::OpenRootStorage(file, root) != S_OK)
            return 1;
        report(up, 'L');
        usleep(150 * 1000);
        // Returning destroys root, and that releases the lock the parent is waiting for.
        return 0;
    });
    ASSERT_EQ(child.waitReport(), 'L');
    StoragePtr root;
    EXPECT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
    EXPECT_TRUE(root->isWritable());
    EXPECT_EQ(child.exitCode(), 0);
}

TEST_F(Sharing, AWaiterGetsTheFileAnotherProcessCommitted)
{
    setLockWait(std::chrono::milliseconds(2000));
    Child child([this](int up, int) {
        StoragePtr root;
        if (StgUtils::OpenRootStorage(file, root) != S_OK)
            return 1;
        StreamPtr s;
        // The stream is created before L is sent and committed about 100 ms later, so the parent
        // begins to wait while the file on disk does not have it yet.
        root->CreateStream(QStringLiteral("FromChild"), RW, s);
        s->Write(QByteArray("child"));
        s.reset();
        report(up, 'L');
        usleep(100 * 1000);
        return root->Commit() == S_OK ? 0 : 2;
    });
    ASSERT_EQ(child.waitReport(), 'L');
    StoragePtr root;
    ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
    StreamPtr s;
    // Succeeds if the parent read the tree after it got the lock. A tree read before the wait
    // would lack FromChild.
    EXPECT_EQ(root->OpenStream(QStringLiteral("FromChild"), RW, s), S_OK);
    EXPECT_EQ(child.exitCode(), 0);
}

// A small change is written in place, a new Data stream makes the whole file be written.
struct FailAt {
    // How many bytes the commit may write before its writes start to fail.
    int64_t bytes;
    // Whether the test also replaces the 3 MiB Data stream.
    bool whole;
};

class FailingWrite : public Sharing, public ::testing::WithParamInterface<FailAt> { };

TEST_P(FailingWrite, LeavesTheOriginalIntact)
{
    // Taken before the root is opened, for a byte by byte comparison: an intact tree alone would
    // not be enough here.
    const QByteArray before = fileBytes();
    stg::testing::CommitHooks hooks;
    hooks.failWritesAfter = GetParam().bytes;
    stg::testing::setCommitHooks(&hooks);
    StoragePtr root;
    ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
    StreamPtr s;
    ASSERT_EQ(root->CreateStream(QStringLiteral("More"), RW, s), S_OK);
    ASSERT_EQ(s->Write(patternBytes(10000, 2)), S_OK);
    if (GetParam().whole) {
        ASSERT_EQ(root->CreateStream(QStringLiteral("Data"), RW | STGM_CREATE, s), S_OK);
        ASSERT_EQ(s->Write(patternBytes(3 * 1024 * 1024, 3)), S_OK);
    }
    s.reset();
    // The failed write has to reach the caller as an error code, and it must leave neither changed
    // bytes nor a temporary file.
    EXPECT_EQ(root->Commit(), STG_E_MEDIUMFULL);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(temporaries().isEmpty());
    root.reset(); // a failed commit is not retried behind the caller's back
    EXPECT_EQ(fileBytes(), before);
    stg::testing::setCommitHooks(nullptr);
    EXPECT_TRUE(readable());
}

INSTANTIATE_TEST_SUITE_P(Bytes, FailingWrite,
    ::testing::Values(FailAt { 0, false }, FailAt { 1, false }, FailAt { 512, false }, FailAt { 4096, false },
        FailAt { 0, true }, FailAt { 4096, true }, FailAt { 1024 * 1024 + 7, true }),
    [](const auto& info) {
        // The prefix keeps the names unique, since 0 and 4096 occur in both groups: InPlace0 and
        // Whole0. The last case becomes Whole1048583.
        return (info.param.whole ? "Whole" : "InPlace") + std::to_string(info.param.bytes);
    });

class KilledCommit : public Sharing, public ::testing::WithParamInterface<stg::testing::CommitStage> { };

TEST_P(KilledCommit, LeavesAReadableFile)
{
    const QByteArray before = fileBytes();
    const auto stage = GetParam();
    // The child's commit stops inside the hook, so the parent can kill it at a known stage and not
    // at a random moment.
    Child child([this, stage](int up, int) {
        stg::testing::CommitHooks hooks;
        hooks.onStage = [&](stg::testing::CommitStage s, int64_t bytes) {
            // Stop after the first chunk of the file, or at the stage asked for.
            if (s == stage && (s != stg::testing::CommitStage::Written || bytes < 3 * 1024 * 1024)) {
                // The report goes out first, then the process sleeps within the commit. pause
                // returns after a handled signal, hence the loop.
                report(up, 'K');
                for (;;)
                    pause();
            }
        };
        stg::testing::setCommitHooks(&hooks);
        StoragePtr root;
        if (StgUtils::OpenRootStorage(file, root) != S_OK)
            return 1;
        StreamPtr s;
        root->CreateStream(QStringLiteral("Data"), RW | STGM_CREATE, s);
        s->Write(patternBytes(3 * 1024 * 1024 + 100, 5));
        s.reset();
        root->Commit();
        // Reached if the stage never came. The pipe then closes without a K, waitReport gives 0
        // and the parent's ASSERT fails.
        return 2;
    });
    ASSERT_EQ(child.waitReport(), 'K');
    child.killHard();

    // Either the old file or the complete new one, never a mix.
    std::unique_ptr<cfb::Entry> root;
    ASSERT_EQ(cfb::read(fileBytes(), root), S_OK);
    const QByteArray data = root->find(QStringLiteral("Data"))->data;
    // The rename is the turning point. Before it the file must be the old one byte for byte, after
    // it the new Data must be complete, 100 bytes longer than the old.
    if (stage == stg::testing::CommitStage::Renamed)
        EXPECT_EQ(data, patternBytes(3 * 1024 * 1024 + 100, 5));
    else
        EXPECT_EQ(fileBytes(), before);

    // Opening the file for writing clears what the killed commit left behind.
    StoragePtr again;
    ASSERT_EQ(StgUtils::OpenRootStorage(file, again), S_OK);
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(u' ').toStdString();
    StreamPtr s;
    ASSERT_EQ(again->CreateStream(QStringLiteral("After"), RW, s), S_OK);
    s.reset();
    // A further commit shows that the leftovers do not get in the way of the next writer.
    ASSERT_EQ(again->Commit(), S_OK);
    EXPECT_TRUE(temporaries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stages, KilledCommit,
    ::testing::Values(stg::testing::CommitStage::Written, stg::testing::CommitStage::Synced, stg::testing::CommitStage::Renamed),
    [](const auto& info) {
        // The names tell when the kill happens. The default case stands for Renamed, the one other
        // stage in the list.
        switch (info.param) {
        case stg::testing::CommitStage::Written:
            return "WhileWriting";
        case stg::testing::CommitStage::Synced:
            return "BeforeRename";
        default:
            return "AfterRename";
        }
    });

// A small change to a large file is written in place; killed at any point, the file reads as
// the old tree or the new one, and the next writer carries on from it.
class KilledUpdate : public Sharing, public ::testing::WithParamInterface<stg::testing::CommitStage> { };

TEST_P(KilledUpdate, LeavesTheOldOrTheNewTree)
{
    // Kept as a tree and not as bytes: an update in place may already have changed the file while
    // it still reads as the old tree.
    std::unique_ptr<cfb::Entry> before;
    ASSERT_EQ(cfb::read(fileBytes(), before), S_OK);
    const auto stage = GetParam();
    Child child([this, stage](int up, int) {
        stg::testing::CommitHooks hooks;
        hooks.onStage = [&](stg::testing::CommitStage s, int64_t) {
            if (s == stage) {
                report(up, 'K');
                for (;;)
                    pause();
            }
        };
        stg::testing::setCommitHooks(&hooks);
        StoragePtr root;
        if (StgUtils::OpenRootStorage(file, root) != S_OK)
            return 1;
        StreamPtr s;
        root->CreateStream(QStringLiteral("Note"), RW, s);
        // 700 bytes in a new stream, with Data left alone, so the change stays small against the 3
        // MiB file.
        s->Write(patternBytes(700, 6));
        s.reset();
        root->Commit();
        return 2;
    });
    ASSERT_EQ(child.waitReport(), 'K');
    child.killHard();

    std::unique_ptr<cfb::Entry> after;
    QString why;
    ASSERT_EQ(cfb::read(fileBytes(), after, cfb::ReadMode::Full, &why), S_OK) << why.toStdString();
    // Once the header is written the new tree counts, so Note must be there in full. It is then
    // taken out, so that the rest can be compared with the old tree.
    if (stage == stg::testing::CommitStage::HeaderWritten) {
        const cfb::Entry* note = after->find(QStringLiteral("Note"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->data, patternBytes(700, 6));
        after->take(after->find(QStringLiteral("Note"))).reset();
    }
    // For the two earlier stages Note was not removed, so if it were already visible it would
    // appear here as a difference.
    EXPECT_EQ(treeDifference(*after, *before), QString());

    StoragePtr again;
    ASSERT_EQ(StgUtils::OpenRootStorage(file, again), S_OK);
    StreamPtr s;
    // A second update on top of the interrupted one. It must not build on space or tables that the
    // killed commit left half done.
    ASSERT_EQ(again->CreateStream(QStringLiteral("After"), RW | STGM_CREATE, s), S_OK);
    ASSERT_EQ(s->Write(QByteArray("next")), S_OK);
    s.reset();
    ASSERT_EQ(again->Commit(), S_OK);
    again.reset();
    ASSERT_EQ(cfb::read(fileBytes(), after), S_OK);
    ASSERT_NE(after->find(QStringLiteral("After")), nullptr);
    // The old 3 MiB are still unchanged after both updates, so neither has written over sectors
    // that Data uses.
    EXPECT_EQ(after->find(QStringLiteral("Data"))->data, patternBytes(3 * 1024 * 1024, 1));
}

INSTANTIATE_TEST_SUITE_P(Stages, KilledUpdate,
    ::testing::Values(stg::testing::CommitStage::Written, stg::testing::CommitStage::Synced, stg::testing::CommitStage::HeaderWritten),
    [](const auto& info) {
        // As above, the default case is the last stage in the list, here HeaderWritten.
        switch (info.param) {
        case stg::testing::CommitStage::Written:
            return "WhileWriting";
        case stg::testing::CommitStage::Synced:
            return "BeforeTheHeader";
        default:
            return "AfterTheHeader";
        }
    });

} // namespace
} // namespace vmo::testing
