/*
 * Lays out a throwaway Firebird root in a temporary folder, aims the process environment at it and
 * creates databases there by running isql as a child process. The environment is the shared state:
 * the engine in this process reads it, and each child started by runProgram inherits it through
 * environ, so both sides use the same root and lock folder. createDatabase writes its script into
 * the sandbox's tmp folder, hands it to runProgram and turns a bad result into an exception. The
 * destructor undoes the folders but leaves the environment variables set.
 */
#include "dbudf/tests/firebird_sandbox.h"

#include <ibase.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace vmo::dbudf::test {

namespace {

// A failed open is caught here too: it puts the stream in a failed state, the write does nothing,
// and the check afterwards throws.
void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

FirebirdSandbox::FirebirdSandbox(const SandboxOptions& options)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X's in place, so
    // pattern holds the real folder name afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-fb-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a folder under " + pattern);
    folder_ = pattern;

    const fs::path engine = DBUDF_FIREBIRD_ROOT;
    const fs::path root = fs::path(folder_) / "root";
    fs::create_directories(root / "intl");
    fs::create_directories(root / "plugins");
    fs::create_directories(fs::path(folder_) / "lock");
    fs::create_directories(fs::path(folder_) / "tmp");
    fs::create_directories(fs::path(folder_) / "db");

    // The engine's plugins can stay where they are; the character sets cannot: the engine does
    // not load its international module through a link.
    for (const auto& entry : fs::directory_iterator(engine / "plugins"))
        if (entry.path().extension() == ".so")
            fs::create_symlink(entry.path(), root / "plugins" / entry.path().filename());
    fs::copy_file(engine / "intl" / "libfbintl.so", root / "intl" / "libfbintl.so");
    writeFile(root / "intl" / "fbintl.conf", readFile(engine / "intl" / "fbintl.conf"));
    writeFile(root / "plugins.conf", readFile(engine / "plugins.conf"));
    writeFile(root / "databases.conf", "");
    fs::create_symlink(engine / "firebird.msg", root / "firebird.msg");

    std::string conf = "# Private configuration of a test run\n";
    // The configured folder is the one place UDF modules may be loaded from; a module elsewhere is
    // refused. Extra option lines follow it, one setting per line.
    conf += "UdfAccess = Restrict " + options.udfFolder + "\n";
    for (const auto& line : options.configLines)
        conf += line + "\n";
    writeFile(root / "firebird.conf", conf);

    // The last argument, 1, replaces values inherited from the shell, so an installed server's
    // settings cannot leak into the run.
    setenv("FIREBIRD", root.c_str(), 1);
    setenv("FIREBIRD_LOCK", (fs::path(folder_) / "lock").c_str(), 1);
    setenv("FIREBIRD_TMP", (fs::path(folder_) / "tmp").c_str(), 1);
    setenv("FIREBIRD_MSG", root.c_str(), 1);
    // isql and the engine take the user from here rather than from the login.
    setenv("ISC_USER", "SYSDBA", 1);
}

FirebirdSandbox::~FirebirdSandbox()
{
    // Waits up to 10 seconds for the engine to finish. This comes before the removal because the
    // engine keeps files open in the folder. The error_code form of remove_all reports failures
    // without throwing from a destructor.
    fb_shutdown(10000, fb_shutrsn_app_stopped);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string FirebirdSandbox::databasePath(const std::string& name) const
{
    return (fs::path(folder_) / "db" / (name + ".fdb")).string();
}

void FirebirdSandbox::createDatabase(const std::string& path, const std::string& charset,
    const std::vector<std::string>& scripts, std::chrono::seconds limit) const
{
    // CREATE DATABASE also connects isql to the new database, so the INPUT scripts that follow run
    // inside it.
    std::string script = "SET SQL DIALECT 3;\nCREATE DATABASE '" + path + "' PAGE_SIZE 8192 DEFAULT CHARACTER SET " +
        charset + ";\n";
    for (const auto& s : scripts)
        script += "INPUT '" + s + "';\n";
    script += "COMMIT;\n";
    // The script takes the database's stem, so db/T_UTF8.fdb gets tmp/T_UTF8.sql and databases
    // with different names keep separate scripts.
    const fs::path file = fs::path(folder_) / "tmp" / (fs::path(path).stem().string() + ".sql");
    writeFile(file, script);
    // With -b isql stops at the first error and exits with a non-zero status, which the check
    // below relies on.
    const ProgramResult r = runProgram({DBUDF_ISQL, "-q", "-b", "-ch", charset, "-i", file.string()},
        std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    if (r.timedOut || r.status != 0)
        throw std::runtime_error("isql " + std::string(r.timedOut ? "ran out of time" : "failed") + " creating " + path +
            ":\n" + r.output);
}

ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    ProgramResult result;
    char outputName[] = "/tmp/velmora-run-XXXXXX";
    // The output goes to a file rather than a pipe, so a talkative child cannot block on a full
    // pipe while the parent just polls. Once unlinked, the file lives only as long as its
    // descriptors.
    const int out = mkstemp(outputName);
    if (out < 0)
        throw std::runtime_error("cannot create an output file");
    unlink(outputName);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // stdout and stderr share one open file and so one write position: their output is appended in
    // turn instead of overwriting.
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a path. It returns the error number
    // itself, 0 meaning started.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        close(out);
        throw std::runtime_error("cannot start " + argv[0]);
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // The child is polled before the deadline is looked at, so one that has already ended
        // counts as finished even when the limit has just passed.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay behind as a zombie.
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal, the timeout's SIGKILL included, has no exit code and gets -1,
    // which no real exit status can equal.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    // The child's writes moved the shared file position to the end; without the rewind the loop
    // would read nothing.
    lseek(out, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(n));
    close(out);
    return result;
}

} // namespace vmo::dbudf::test
