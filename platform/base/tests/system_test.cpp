// Registry, paths, named mutexes, text logs and the clock, each against a private set of
// folders given through the environment.
#include "platform/base/clock.h"
#include "platform/base/code_pages.h"
#include "platform/base/memory_pages.h"
#include "platform/base/named_mutex.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/startup_heap.h"
#include "platform/base/system_library.h"
#include "platform/base/testing/file_bytes.h"
#include "platform/base/testing/qt_printers.h"
#include "platform/base/text_log.h"
#include "platform/base/variant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <link.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace vmo;

namespace {

// Points every folder the base layer looks at into a temporary directory.
class Sandbox : public ::testing::Test {
protected:
    // Saves and clears every listed variable before setting the four that the tests share, so
    // nothing from the caller's environment reaches the code under test. A failed assertion here
    // keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* v : Vars) {
            // qgetenv gives a null array for an unset variable and a non-null empty one for a
            // variable set to nothing; TearDown relies on the difference.
            m_saved.emplace_back(v, qgetenv(v));
            qunsetenv(v);
        }
        set("VELMORA_SYSCONFDIR", QStringLiteral("etc"));
        set("XDG_CONFIG_HOME", QStringLiteral("config"));
        set("XDG_STATE_HOME", QStringLiteral("state"));
        set("XDG_RUNTIME_DIR", QStringLiteral("run"));
        // The runtime folder is made in advance and open to its owner only, as the XDG rules
        // demand of it.
        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        ::chmod(QFile::encodeName(path("run")).constData(), 0700);
    }
    // Puts the environment back: a null value means the variable was not set before and is removed
    // again, while an empty one is restored as empty.
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    QString path(const char* rel) const { return m_dir.filePath(QString::fromUtf8(rel)); }
    void set(const char* var, const QString& rel) { qputenv(var, QFile::encodeName(m_dir.filePath(rel))); }

    // The variables that are saved and restored. A test that sets another one must have it added
    // here, or its value would leak into the tests that run later in the same process.
    static constexpr const char* Vars[] = { "VELMORA_SYSCONFDIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
        "XDG_DATA_HOME", "VELMORA_CONFIG_DIR", "VELMORA_LOG_DIR", "VELMORA_DEVDIR" };
    // The folder and its contents are deleted when the fixture is destroyed, which comes after
    // TearDown.
    QTemporaryDir m_dir;
    // The names are the string literals of Vars, so keeping bare pointers to them is enough.
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

using RegistryTest = Sandbox;

// Each root has its own file: the machine's under the system configuration folder, the user's
// under the user's configuration folder. Values written through one object must be seen by another
// opened later.
TEST_F(RegistryTest, KeysAndValuesLiveInTheRootsFiles)
{
    Registry machine(HKEY_LOCAL_MACHINE);
    // The second argument says whether to create a missing key; without it the open fails.
    EXPECT_FALSE(machine.OpenKey(QStringLiteral("SOFTWARE\\Velmora"), false));
    ASSERT_TRUE(machine.OpenKey(QStringLiteral("SOFTWARE\\Velmora"), true));
    machine.WriteString(QStringLiteral("InstallDir"), QStringLiteral("/opt/velmora"));
    machine.WriteString(QStringLiteral("Edition"), QStringLiteral("Version 4.0"));
    machine.WriteString(QString(), QStringLiteral("default value"));
    machine.WriteInteger(QStringLiteral("Count"), -3);
    // The file is compared while machine is still open, so each write must have reached the disk
    // without a close. Values stand in the order written, and the unnamed value is stored under @.
    EXPECT_EQ(vmo::testing::fileBytes(path("etc/registry.conf")),
        "[SOFTWARE\\Velmora]\nInstallDir=/opt/velmora\nEdition=Version 4.0\n@=default value\nCount=-3\n");

    Registry user; // HKEY_CURRENT_USER
    // Backslashes at the start and end of the path are accepted.
    ASSERT_TRUE(user.OpenKey(QStringLiteral("\\SOFTWARE\\Velmora\\"), true));
    user.WriteString(QStringLiteral("LASTUSERNAME"), QStringLiteral("Оля"));
    EXPECT_TRUE(QFileInfo::exists(path("config/velmora/registry.conf")));

    Registry reader(HKEY_LOCAL_MACHINE);
    // Key and value names are matched without regard to case, though GetValueNames gives them back
    // as they were first written.
    ASSERT_TRUE(reader.OpenKeyReadOnly(QStringLiteral("software\\velmora")));
    EXPECT_EQ(reader.ReadString(QStringLiteral("installdir")), "/opt/velmora");
    EXPECT_EQ(reader.ReadString(QString()), "default value");
    // A missing string reads as empty without an error, unlike a missing integer, which raises
    // below.
    EXPECT_EQ(reader.ReadString(QStringLiteral("missing")), "");
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Count")), -3);
    EXPECT_TRUE(reader.ValueExists(QStringLiteral("EDITION")));
    EXPECT_EQ(reader.GetValueNames(), QStringList({ "InstallDir", "Edition", "", "Count" }));
    EXPECT_FALSE(reader.ValueExists(QStringLiteral("LASTUSERNAME"))); // that one is the user's

    // The three failures in turn: a value that is absent, one whose text is not a number ("Version
    // 4.0"), and a write through a key opened read-only.
    const std::pair<std::function<void()>, const char*> errors[] = {
        { [&] { reader.ReadInteger(QStringLiteral("Missing")); }, "Failed to get data for 'Missing'" },
        { [&] { reader.ReadInteger(QStringLiteral("Edition")); }, "Invalid data type for 'Edition'" },
        { [&] { reader.WriteString(QStringLiteral("Edition"), QStringLiteral("x")); }, "Failed to set data for 'Edition'" },
    };
    for (const auto& [f, message] : errors) {
        try {
            f();
            // Reached only when f() returns normally. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << message << " not raised";
        } catch (const RegistryError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST_F(RegistryTest, RelativeKeysSubkeysAndDeletion)
{
    Registry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Velmora\\Options"), true));
    reg.WriteString(QStringLiteral("a"), QStringLiteral("1"));
    // The leading backslash starts from the root; without it the path would be taken below the
    // Options key that is still open.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Other"), true));
    // With no key open, the paths that follow start from the root again.
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("SOFTWARE"))); // exists through its subkeys
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE"), false));
    // Only direct children are listed, so Options, one level further down, is not among them. The
    // order is that of creation.
    EXPECT_EQ(reg.GetKeyNames(), QStringList({ "Velmora", "Other" }));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Velmora"), false)); // relative to SOFTWARE
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Velmora");
    // Deletes the key that is open at this moment, so the object must be left with no open key.
    // The subkey Options goes with it, while the sibling Other stays.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\SOFTWARE\\Velmora")));
    EXPECT_FALSE(reg.HasOpenKey());
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("SOFTWARE\\Velmora\\Options")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("SOFTWARE\\Other")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("SOFTWARE\\Velmora")));

    // This root cannot be opened, even when creation is asked for.
    Registry classes(HKEY_CLASSES_ROOT);
    EXPECT_FALSE(classes.OpenKey(QStringLiteral(".vlap"), true));
}

using PathsTest = Sandbox;

TEST_F(PathsTest, FilesLikeTheExecutableAndBinPath)
{
    EXPECT_TRUE(Paths::executableDir().endsWith(u'/'));
    EXPECT_EQ(Paths::executableName(), "base_tests");
    // Without an InstallDir value in the registry, the folder of the executable stands in for the
    // bin folder; the end of the test sets the value and gets the other answer.
    EXPECT_EQ(Paths::binPath(), Paths::executableDir()); // no InstallDir yet

    // The probe file below is written into the real folder of the executable, outside the sandbox,
    // so the process id keeps its name apart from that of a parallel run.
    const QString name = QStringLiteral("paths-probe-%1").arg(::getpid());
    // With no file beside the executable, the role picks the folder: Config the system
    // configuration, Log the user's state folder, ServiceLog the fixed /var/log/velmora, which the
    // sandbox does not redirect.
    EXPECT_EQ(Paths::fileLikeExecutable(QStringLiteral(".ini"), Paths::Role::Config, name), path("etc") + u'/' + name + ".ini");
    EXPECT_EQ(Paths::fileLikeExecutable(QStringLiteral(".log"), Paths::Role::Log, name), path("state") + "/velmora/" + name + ".log");
    EXPECT_EQ(Paths::fileLikeExecutable(QStringLiteral(".log"), Paths::Role::ServiceLog, name), "/var/log/velmora/" + name + ".log");
    // Beside the executable wins when the file is there.
    const QString beside = Paths::executableDir() + name + ".ini";
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(beside).open(QIODevice::WriteOnly);
    EXPECT_EQ(Paths::fileLikeExecutable(QStringLiteral(".ini"), Paths::Role::Config, name), beside);
    // The environment override wins over everything.
    set("VELMORA_CONFIG_DIR", QStringLiteral("override"));
    EXPECT_EQ(Paths::fileLikeExecutable(QStringLiteral(".ini"), Paths::Role::Config, name), path("override") + u'/' + name + ".ini");
    // The temporary directory does not cover this file, so it has to be removed by hand.
    QFile::remove(beside);

    Registry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Velmora"), true));
    reg.WriteString(QStringLiteral("InstallDir"), QStringLiteral("\\opt\\velmora\\"));
    EXPECT_EQ(Paths::binPath(), "/opt/velmora/bin/");
}

TEST_F(PathsTest, ScriptPathsAndSerialPorts)
{
    // Only the separators change; the drive letter stays in place.
    EXPECT_EQ(Paths::fromScriptPath(QStringLiteral("c:\\temp\\kxlog.txt")), "c:/temp/kxlog.txt");
    // A script folder ends in one slash, whether the input had a trailing separator or not.
    EXPECT_EQ(Paths::toScriptFolder(QStringLiteral("Schemes\\")), "Schemes/");
    EXPECT_EQ(Paths::toScriptFolder(QStringLiteral("/opt/x")), "/opt/x/");

    set("VELMORA_DEVDIR", QStringLiteral("dev"));
    QDir(m_dir.path()).mkpath(QStringLiteral("dev"));
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(path("dev/COM3")).constData()), 0);
    // The registry file is written directly here, not through Registry, so its folder must be made
    // first.
    QDir(m_dir.path()).mkpath(QStringLiteral("etc"));
    QFile ports(path("etc/registry.conf"));
    ASSERT_TRUE(ports.open(QIODevice::WriteOnly));
    ports.write("[Ports]\nCOM4=/dev/ttyUSB0\n");
    ports.close();
    const std::pair<const char*, QString> cases[] = {
        { "COM3", path("dev/COM3") },
        { "com4", "/dev/ttyUSB0" },
        { "COM5", "/dev/ttyS4" },
        { "\\\\.\\COM12", "/dev/ttyS11" },
        { "/dev/pts/7", "/dev/pts/7" },
        { "ttyACM0", "/dev/ttyACM0" },
        { "..", "" },
    };
    for (const auto& [name, device] : cases)
        EXPECT_EQ(Paths::comPortDevice(QString::fromUtf8(name)), device) << name;
}

TEST_F(PathsTest, RuntimeFolderWithoutXdgIsPrivate)
{
    // SetUp has pointed this variable into the sandbox; removing it forces the fallback under
    // /tmp, which is named after the user id.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString dir = Paths::runtimeDir();
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_EQ(dir, QStringLiteral("/tmp/velmora-%1").arg(::getuid()));
    struct stat st {};
    // lstat looks at the entry itself and does not follow a link, so the mode checked is that of
    // the folder. The mask drops the file type bits.
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

using NamedMutexTest = Sandbox;

// isRunnig answers whether another holder exists. With true it also tries to take the mutex, so a
// false answer then means that the caller now holds it.
TEST_F(NamedMutexTest, TwoHoldersInOneProcess)
{
    NamedMutex a(QStringLiteral("velmoraupdatermutex")), b(QStringLiteral("Global\\velmoraupdatermutex"));
    EXPECT_EQ(a.lockFile(), path("run") + "/velmora/velmoraupdatermutex.lock");
    EXPECT_EQ(a.lockFile(), b.lockFile());
    EXPECT_FALSE(b.isRunnig(false)); // never created: nobody holds it
    EXPECT_FALSE(a.isRunnig(true));
    EXPECT_TRUE(a.isHeld());
    EXPECT_TRUE(b.isRunnig(false));
    // Asking to take a mutex that is already held answers true and leaves b without it.
    EXPECT_TRUE(b.isRunnig(true));
    EXPECT_FALSE(b.isHeld());
    a.release();
    EXPECT_FALSE(b.isRunnig(false));
    // After the release b takes the mutex, and now a is the one to see it held.
    EXPECT_FALSE(b.isRunnig(true));
    EXPECT_TRUE(a.isRunnig(false));

    // Slashes and dots in a name must not move the lock file out of the velmora folder.
    NamedMutex evil(QStringLiteral("../../etc/passwd"));
    EXPECT_EQ(QFileInfo(evil.lockFile()).absolutePath(), path("run") + "/velmora");
}

TEST_F(NamedMutexTest, HeldByAnotherProcessUntilItEnds)
{
    // One pipe for each direction: the child reports that it has the mutex, and the parent later
    // tells it to end.
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child keeps m until the process ends. _exit runs no destructors, so the mutex is
        // freed by the end of the process and not by a release.
        NamedMutex m(QStringLiteral("zuvel3updatermutex"));
        const char ok = m.isRunning(true) ? 'n' : 'y';
        (void)!::write(toParent[1], &ok, 1);
        char c;
        (void)!::read(toChild[0], &c, 1);
        ::_exit(0);
    }
    // Waits at most ten seconds for one byte and gives 0 on a timeout or a closed pipe, so a child
    // that fails cannot hang the test here.
    auto waitByte = [&](int fd) {
        pollfd p { fd, POLLIN, 0 };
        char c = 0;
        return ::poll(&p, 1, 10000) == 1 && ::read(fd, &c, 1) == 1 ? c : 0;
    };
    // The checks below mean something only once the child has reported that it holds the mutex.
    ASSERT_EQ(waitByte(toParent[0]), 'y');
    NamedMutex mine(QStringLiteral("zuvel3updatermutex"));
    EXPECT_TRUE(mine.isRunnig(false));
    EXPECT_TRUE(mine.isRunnig(true));
    (void)!::write(toChild[1], "x", 1);
    int status = 0;
    // Waiting for the child's end comes first, since until then the mutex may still be held.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(mine.isRunnig(true));
    for (int fd : { toChild[0], toChild[1], toParent[0], toParent[1] })
        ::close(fd);
}

using TextLogTest = Sandbox;

TEST_F(TextLogTest, LineBytesAndAppending)
{
    EXPECT_EQ(TextLog::formatLine(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), QStringLiteral("Старт")),
        QByteArray("2024-03-05\t07:08:09\t") + QStringLiteral("Старт").toUtf8() + "\r\r\n");

    // One second before the new year, so the advance between the two writes changes the date as
    // well as the time.
    FakeClock clock(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
    // Neither folder in this path exists yet; the log has to create both.
    TextLog log(path("logs/nested/app.log"), &clock);
    EXPECT_TRUE(log.write(QStringLiteral("first")));
    clock.advance(std::chrono::seconds(1));
    // Turning the journal on must leave the lines in the file as they were.
    log.setJournal(true, QStringLiteral("velmora-test"));
    EXPECT_TRUE(log.write(QStringLiteral("second")));
    EXPECT_EQ(vmo::testing::fileBytes(path("logs/nested/app.log")),
        "2024-12-31\t23:59:59\tfirst\r\r\n2025-01-01\t00:00:00\tsecond\r\r\n");

    // /dev/null is not a folder, so no file can be opened below it.
    TextLog broken(QStringLiteral("/dev/null/app.log"), &clock);
    EXPECT_FALSE(broken.write(QStringLiteral("lost"))); // no exception, just false
}

// Libraries opened on first use: a missing library or function says which and how to get it,
// and a present one gives working functions.
TEST(SystemLibrary, OpensOnUseAndNamesWhatIsMissing)
{
    // The first name is the file to load, the second the package that error messages tell the user
    // to install.
    SystemLibrary libc("libc.so.6", "libc6");
    size_t (*length)(const char*) = nullptr;
    libc.resolve("strlen", length);
    ASSERT_TRUE(libc.ok()) << libc.error().toStdString();
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);

    // A function that is missing leaves the pointer null and turns ok() false, although an earlier
    // resolve on the same object succeeded.
    void (*none)() = nullptr;
    libc.resolve("no_such_function_here", none);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(libc.ok());
    EXPECT_TRUE(libc.error().contains(QLatin1String("no_such_function_here"))) << libc.error().toStdString();
    EXPECT_TRUE(libc.error().contains(QLatin1String("libc6")));

    SystemLibrary missing("libvelmora-not-installed.so.7", "libvelmora-missing7");
    // Starts as a non-null value to show that a failed resolve clears the pointer and does not
    // just leave it alone.
    void (*f)() = reinterpret_cast<void (*)()>(1);
    missing.resolve("anything", f);
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().contains(QLatin1String("libvelmora-not-installed.so.7"))) << missing.error().toStdString();
    EXPECT_TRUE(missing.error().contains(QLatin1String("install the package libvelmora-missing7")));
}

TEST(Clock, FakeMovesOnlyWhenTold)
{
    FakeClock fake(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    const auto m0 = fake.monotonic();
    // Advancing moves both the wall time and the monotonic time, here by 1.5 seconds; setNow below
    // moves only the wall time.
    fake.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(fake.now(), QDateTime(QDate(2024, 1, 1), QTime(12, 0, 1, 500)));
    EXPECT_EQ((fake.monotonic() - m0).count(), 1500);
    fake.setNow(QDateTime(QDate(2023, 1, 1), QTime(0, 0))); // wall time set back
    EXPECT_EQ((fake.monotonic() - m0).count(), 1500);
    // The fake time is midnight, so the day number has no fraction and equals encodeDate.
    EXPECT_DOUBLE_EQ(fake.nowOle(), vmo::encodeDate(2023, 1, 1));
    {
        // Makes fake the current clock until the end of the block; after that Clock::current() is
        // no longer fake.
        ClockScope scope(fake);
        EXPECT_EQ(&Clock::current(), &fake);
    }
    EXPECT_NE(&Clock::current(), &fake);
    const auto a = Clock::current().monotonic(), b = Clock::current().monotonic();
    // Two readings in a row may be equal, so only going backwards is ruled out.
    EXPECT_LE(a, b);
}

} // namespace

// Page faults of this process so far.
long pageFaults()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    // Counts minor faults, those served without reading from disk.
    return long(u.ru_minflt);
}

// Runs `measure` in a child process (which starts with the test program's memory shared, its
// page tables for code not yet filled in) and returns the figures it gives back.
template <size_t N, class Measure>
std::optional<std::array<long, N>> figuresFromChild(Measure measure)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    // The child leaves through _exit, so the test runner's own cleanup and buffered output are not
    // run a second time.
    if (child == 0) {
        const std::array<long, N> figures = measure();
        const bool written = write(fds[1], figures.data(), sizeof figures) == sizeof figures;
        _exit(written ? 0 : 1);
    }
    // The parent must close its writing end, or the read below would wait forever if the child
    // died without writing.
    close(fds[1]);
    std::array<long, N> figures {};
    const bool read = ::read(fds[0], figures.data(), sizeof figures) == sizeof figures;
    close(fds[0]);
    int status = 0;
    // Collects the ended child. Its status is not needed, since a complete read already shows that
    // the figures arrived.
    waitpid(child, &status, 0);
    return read ? std::optional(figures) : std::nullopt;
}

// Faults while 1 MiB is allocated in small pieces and written, once without and once after a
// reservation, in a child process: there the heap inherited from the test program is shared
// with it until written, so without the reservation each page it writes faults.
TEST(StartupHeap, AllocationsAfterTheReservationDoNotFaultPageByPage)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "no reservation under the address sanitizer or another C library";
#else
    const auto counts = figuresFromChild<2>([] {
        // Keeps every block alive, so the second round cannot be served from memory freed by the
        // first.
        std::vector<std::unique_ptr<char[]>> kept;
        // Room for more than the 2048 pointers of both rounds, so the vector does not reallocate
        // while faults are counted.
        kept.reserve(4096);
        const auto allocate = [&kept] {
            const long before = pageFaults();
            // 1024 blocks of 1000 bytes are 1,024,000 bytes, or 250 pages of 4096 bytes. The
            // memset matters because it is the writing that makes a shared or absent page fault.
            for (int i = 0; i < 1024; ++i) {
                kept.emplace_back(new char[1000]);
                std::memset(kept.back().get(), 1, 1000);
            }
            return pageFaults() - before;
        };
        std::array<long, 2> figures {};
        figures[0] = allocate();
        // 2 MiB, about twice what the second round needs, which leaves room for the allocator's
        // own overhead.
        vmo::reserveStartupHeap(2 << 20);
        figures[1] = allocate();
        return figures;
    });
    ASSERT_TRUE(counts);
    // About 250 pages are written each time.
    EXPECT_GT((*counts)[0], 150) << "the heap did not fault page by page without a reservation";
    EXPECT_LT((*counts)[1], 40) << "faults after the reservation";
#endif
}

// Filling in the pages of a block keeps what it holds, and a fresh block (mapped apart from
// the heap at this size) has all its pages present after it.
TEST(MemoryPages, FilledPagesArePresentAndKeepTheirContents)
{
    const size_t size = 1 << 20;
    const long page = sysconf(_SC_PAGESIZE);
    // Private anonymous memory has no pages behind it until they are touched, which gives a known
    // starting point.
    void* fresh = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(fresh, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(fresh);
    bytes[0] = 7; // the first page is written before, the rest after
    // mincore writes one byte for each page, and its lowest bit says whether the page is present.
    const auto residentPages = [&] {
        std::vector<unsigned char> resident(size / size_t(page));
        mincore(fresh, size, resident.data());
        return std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    };
    EXPECT_EQ(residentPages(), 1);
    // Tries the call on the first page only. That page is present already, so the attempt does not
    // disturb the counts.
    if (madvise(bytes, size_t(page), MADV_POPULATE_WRITE) != 0) {
        munmap(fresh, size);
        GTEST_SKIP() << "the system cannot fill in pages on request (Linux before 5.14)";
    }
    // From the middle of the first page: only the whole pages inside are filled.
    vmo::fillPages(bytes + 100, size - 100);
    EXPECT_EQ(residentPages(), long(size / size_t(page)));
    EXPECT_EQ(bytes[0], 7);
    // Besides the 7 in the first byte, every byte must still be zero.
    EXPECT_EQ(std::count(bytes + 1, bytes + size, 0), long(size) - 1);
    munmap(fresh, size);
}

// The largest code segment of the loaded objects (Qt's core library here).
std::pair<const char*, const char*> largestCodeSegment()
{
    std::pair<const char*, const char*> largest { nullptr, nullptr };
    // The callback is a plain C function pointer, so the lambda captures nothing and reaches the
    // result through out.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            auto& best = *static_cast<std::pair<const char*, const char*>*>(out);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                // Addresses in the program header are relative to where the object was loaded.
                const auto* begin = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
                // Takes loadable, executable segments only. The null pair at the start has length
                // 0, so the first such segment that is not empty replaces it.
                if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) && ph.p_memsz > size_t(best.second - best.first))
                    best = { begin, begin + ph.p_memsz };
            }
            // Zero tells dl_iterate_phdr to go on to the next object.
            return 0;
        },
        &largest);
    return largest;
}

// Page faults while one byte of each page of [begin, end) is read. Not instrumented: under the
// address sanitizer each read would also touch (and fault in) the shadow of that code.
__attribute__((no_sanitize("address"))) long faultsReadingEveryPage(const char* begin, const char* end)
{
    const long before = pageFaults();
    const long page = sysconf(_SC_PAGESIZE);
    // volatile keeps the compiler from dropping reads whose sum nobody uses.
    volatile char sum = 0;
    for (const char* at = begin; at < end; at += page)
        sum = char(sum + *at);
    return pageFaults() - before;
}

// Reading every page of a library's code faults (in steps of what the system maps around a
// fault) in a fresh child; after the warm-up has run, hardly at all.
TEST(CodePages, TheWarmUpMapsTheCodeOfTheLoadedLibraries)
{
    const auto [begin, end] = largestCodeSegment();
    ASSERT_NE(begin, nullptr);
    if (madvise(const_cast<char*>(begin), size_t(sysconf(_SC_PAGESIZE)), MADV_POPULATE_READ) != 0)
        GTEST_SKIP() << "the system cannot fill in page tables on request (Linux before 5.14)";
    const long pages = long(end - begin) / sysconf(_SC_PAGESIZE);
    // More than 256 pages make pages / 32 at least 8, which keeps the cold bound clearly above the
    // limit of 4 for the warmed run.
    ASSERT_GT(pages, 256);
    // The names are copied by init-captures because C++17 does not let a lambda capture structured
    // bindings directly.
    const auto readEveryPage = [begin = begin, end = end] { return faultsReadingEveryPage(begin, end); };
    // Each measurement gets its own child, so the pages mapped by the cold reading do not help the
    // warmed one.
    const auto cold = figuresFromChild<1>([&] { return std::array<long, 1> { readEveryPage() }; });
    const auto warmed = figuresFromChild<1>([&] {
        { const vmo::CodePagesWarmUp warmUp; }
        return std::array<long, 1> { readEveryPage() };
    });
    ASSERT_TRUE(cold && warmed);
    // Linux by default maps up to 16 pages around such a fault, so a cold reading gives about
    // pages / 16 faults; the bound is half of that.
    EXPECT_GT((*cold)[0], pages / 32) << "the code was mapped already";
    EXPECT_LT((*warmed)[0], 4) << "of " << pages << " pages";
}
