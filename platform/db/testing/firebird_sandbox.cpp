/*
 * Builds throwaway Firebird folders and runs the engine in them, either inside the test process or
 * as a child server. Both ways share buildRoot(), which lays out the root, and engineEnv(), which
 * names it in environment variables: EmbeddedSandbox sets them in this process, ServerProcess
 * hands them to its children. Programs are started by spawn() and awaited with waitFor(), which
 * relies on spawn() giving them a process group of their own. ServerProcess::start() keeps a fixed
 * order: port, configuration, ownership, security database, server, then polling the port. The
 * destructors end the engine first and delete the folder after it.
 */
#include "platform/db/testing/firebird_sandbox.h"

#include "platform/db/client/transaction.h"

#include <ibase.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace vmo::db::testing {

namespace {

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A missing or unreadable file gives an empty string and no error, so a log can be added to an
// exception text without a check of its own.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string makeTempFolder(const char* stem)
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset: the stem velmora-run then gives /tmp/velmora-run-XXXXXX.
    // mkdtemp() writes the final name over the X's in place, so it needs a writable string, and it
    // opens the folder to its owner alone.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a folder under " + pattern);
    return pattern;
}

// An engine root: the installed engine's plugins and messages, a copy of its character
// sets (the engine does not load them through a link) and our own configuration.
void buildRoot(const fs::path& root, const std::string& conf)
{
    const fs::path engine = VELMORA_FIREBIRD_ROOT;
    fs::create_directories(root / "intl");
    fs::create_directories(root / "plugins");
    // create_symlink() throws when the name is already there, so a root can be built once only;
    // ServerProcess::start() tests for the folder before it calls.
    for (const auto& entry : fs::directory_iterator(engine / "plugins"))
        if (entry.path().extension() == ".so")
            fs::create_symlink(entry.path(), root / "plugins" / entry.path().filename());
    fs::copy_file(engine / "intl" / "libfbintl.so", root / "intl" / "libfbintl.so");
    writeFile(root / "intl" / "fbintl.conf", readFile(engine / "intl" / "fbintl.conf"));
    writeFile(root / "plugins.conf", readFile(engine / "plugins.conf"));
    writeFile(root / "databases.conf", "");
    fs::create_symlink(engine / "firebird.msg", root / "firebird.msg");
    writeFile(root / "firebird.conf", conf);
}

std::map<std::string, std::string> engineEnv(const fs::path& folder)
{
    return {
        { "FIREBIRD", (folder / "root").string() },
        { "FIREBIRD_LOCK", (folder / "lock").string() },
        { "FIREBIRD_TMP", (folder / "tmp").string() },
        { "FIREBIRD_MSG", (folder / "root").string() },
        { "ISC_USER", "SYSDBA" },
    };
}

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    bool drop = false;
};

// When the tests run as root, servers and their tools run as an ordinary account.
Account serverAccount()
{
    Account a;
    if (geteuid() != 0)
        return a;
    // The first name the system knows is taken, so firebird wins over nobody. For a caller that is
    // not root, drop stays false, and chownTree() and spawn() leave ownership and identity as they
    // are.
    for (const char* name : { "firebird", "nobody" }) {
        if (const passwd* pw = getpwnam(name)) {
            a.uid = pw->pw_uid;
            a.gid = pw->pw_gid;
            a.drop = true;
            return a;
        }
    }
    return a;
}

void chownTree(const fs::path& path, const Account& a)
{
    if (!a.drop)
        return;
    // lchown() changes a link itself and not its target. The root is full of links into the
    // installed engine, whose files must keep their owner.
    if (lchown(path.c_str(), a.uid, a.gid) != 0)
        throw std::runtime_error("cannot hand " + path.string() + " to the server account");
    if (fs::is_directory(fs::symlink_status(path)))
        for (const auto& e : fs::recursive_directory_iterator(path))
            if (lchown(e.path().c_str(), a.uid, a.gid) != 0)
                throw std::runtime_error("cannot hand " + e.path().string() + " to the server account");
}

// Starts argv with extra environment, stdin from `input` (a file) and stdout/stderr into
// `output` (a file); drops to the account when asked. Answers the process id.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const std::string& input,
            const std::string& output, const Account& account)
{
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        const std::string key = s.substr(0, s.find('='));
        // An inherited variable is left out when env sets the same key, so the child finds one
        // value for it and not two. From "FIREBIRD=/x" the key is FIREBIRD.
        if (!env.count(key))
            envStrings.push_back(s);
    }
    for (const auto& [k, v] : env)
        envStrings.push_back(k + "=" + v);
    // The pointers lead into envStrings and argv, so neither may change from here until exec. Both
    // arrays end in a null pointer, as execve() demands.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY | O_CLOEXEC);
    // The parent opens both files with its own rights, so a child that drops to another account
    // can still write the log. O_TRUNC clears the log of an earlier start. O_CLOEXEC closes these
    // descriptors at exec, while the copies dup2() makes lack the flag and stay open as 0, 1 and
    // 2.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        throw std::runtime_error("cannot open the files of " + argv[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // The child leads a group numbered like its own process id. That is what lets kill(-pid)
        // reach the processes it starts in turn.
        setpgid(0, 0);
        if (account.drop) {
            // The order matters: after setuid() the process no longer has the right to change its
            // groups. Status 126 tells a failed drop from 127, a failed exec.
            if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)
                _exit(126);
        }
        // execve() does not search PATH, so argv[0] has to be a path to the program.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in);
    close(out);
    if (pid < 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

// Polls every 5 ms against a steady clock, which a change of the wall clock does not move. Answers
// the exit status, or -1 when a signal ended the process, as happens after a timeout.
int waitFor(pid_t pid, std::chrono::milliseconds limit, bool& timedOut)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    timedOut = false;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            // The second kill covers a child that has not reached setpgid() yet and so has no
            // group to signal. The blocking waitpid() after it reaps the process, so no zombie is
            // left.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to pick a free port, and getsockname() tells which one it took. The
    // socket is closed before returning because the server has to bind the same number.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (s >= 0)
            close(s);
        throw std::runtime_error("no free loopback port");
    }
    const int port = ntohs(addr.sin_port);
    close(s);
    return port;
}

bool accepts(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    // A completed connect shows that something listens on the port; no Firebird data is exchanged.
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit, const std::string& input)
{
    const std::string folder = makeTempFolder("velmora-run");
    std::string inFile;
    if (!input.empty()) {
        inFile = folder + "/input";
        writeFile(inFile, input);
    }
    const std::string outFile = folder + "/output";
    ProgramResult r;
    // No extra environment is given, but spawn() copies that of this process, so once
    // EmbeddedSandbox exists the program inherits its FIREBIRD settings. A program that cannot be
    // executed shows up as status 127, not as an exception.
    const pid_t pid = spawn(argv, {}, inFile, outFile, Account {});
    r.status = waitFor(pid, limit, r.timedOut);
    r.output = readFile(outFile);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return r;
}

EmbeddedSandbox& EmbeddedSandbox::instance()
{
    static EmbeddedSandbox s;
    return s;
}

EmbeddedSandbox::EmbeddedSandbox()
{
    const fs::path folder = makeTempFolder("velmora-fb");
    m_folder = QString::fromStdString(folder.string());
    m_root = QString::fromStdString((folder / "root").string());
    fs::create_directories(folder / "lock");
    fs::create_directories(folder / "tmp");
    fs::create_directories(folder / "db");
    buildRoot(folder / "root", "# Private configuration of a test run\nUdfAccess = None\n");
    // The last argument replaces values already set, so a FIREBIRD variable from the caller's
    // shell does not win over the sandbox.
    for (const auto& [k, v] : engineEnv(folder))
        setenv(k.c_str(), v.c_str(), 1);
}

EmbeddedSandbox::~EmbeddedSandbox()
{
    // The engine runs in this process and may still hold database files open, so it is given up to
    // 10 seconds to shut down before the folder goes.
    fb_shutdown(10000, fb_shutrsn_app_stopped);
    std::error_code ignored;
    fs::remove_all(m_folder.toStdString(), ignored);
}

QString EmbeddedSandbox::databasePath(const QString& stem)
{
    // One counter serves all stems, so paths differ even for equal stems: "client" twice gives
    // db/client-1.fdb, then db/client-2.fdb.
    return QStringLiteral("%1/db/%2-%3.fdb").arg(m_folder, stem).arg(++m_counter);
}

client::ConnectParams EmbeddedSandbox::params(const QString& path) const
{
    client::ConnectParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

std::shared_ptr<client::Attachment> EmbeddedSandbox::createDatabase(const QString& path, const std::vector<QString>& statements,
                                                                    const QString& defaultCharset)
{
    client::CreateParams cp;
    cp.defaultCharset = defaultCharset;
    cp.forcedWrites = false;
    auto att = client::Attachment::create(params(path), cp);
    for (const QString& sql : statements) {
        // A transaction for each statement makes a table committed before a later statement uses
        // it.
        client::Transaction tra(att);
        tra.start();
        tra.executeImmediate(sql);
        // A COMMIT or ROLLBACK among the statements has already ended the transaction, and
        // committing it again would raise.
        if (tra.active())
            tra.commit();
    }
    return att;
}

ServerProcess::ServerProcess()
{
    const fs::path folder = makeTempFolder("velmora-fbserver");
    m_folder = QString::fromStdString(folder.string());
    // A password of our own for every run; never written anywhere but the security database.
    m_password = QString::number(QRandomGenerator::system()->generate64(), 36).left(16);
}

ServerProcess::~ServerProcess()
{
    stop();
    std::error_code ignored;
    fs::remove_all(m_folder.toStdString(), ignored);
}

void ServerProcess::start(std::chrono::milliseconds limit)
{
    // A second call on a started server does nothing, so the port and URLs in use stay valid.
    if (m_pid > 0)
        return;
    const fs::path folder = m_folder.toStdString();
    const fs::path security = folder / "security.fdb";
    // A restart picks a new port, which is why firebird.conf is written again even when the root
    // exists. The security database is kept, and its users with it.
    m_port = freeLoopbackPort();
    fs::create_directories(folder / "lock");
    fs::create_directories(folder / "tmp");
    fs::create_directories(folder / "db");
    std::ostringstream conf;
    conf << "# Private configuration of a test server\n"
         << "RemoteServicePort = " << m_port << "\n"
         << "RemoteBindAddress = 127.0.0.1\n"
         << "SecurityDatabase = " << security.string() << "\n"
         << "AuthServer = Srp\n"
         << "UserManager = Srp\n"
         << "WireCrypt = Enabled\n"
         << "ServerMode = Super\n"
         << "UdfAccess = None\n";
    if (!fs::exists(folder / "root"))
        buildRoot(folder / "root", conf.str());
    else
        writeFile(folder / "root" / "firebird.conf", conf.str());
    const Account account = serverAccount();
    // mkdtemp() opened the folder to the caller alone, so the server account could not even enter
    // it without this.
    chownTree(folder, account);
    const auto env = engineEnv(folder);

    // The security database is its own: created and given its user through the embedded
    // engine of isql, in the server's root.
    if (!fs::exists(security)) {
        const std::string script = "SET SQL DIALECT 3;\nCREATE DATABASE '" + security.string() + "';\n"
            + "CREATE USER " + m_user.toStdString() + " PASSWORD '" + m_password.toStdString() + "' USING PLUGIN Srp;\n"
            + "GRANT CREATE DATABASE TO USER " + m_user.toStdString() + ";\n";
        std::string extra;
        // Users are read here, while the security database is being created; one added later would
        // not reach it.
        for (const auto& [name, password] : m_extraUsers)
            extra += "CREATE USER " + name.toStdString() + " PASSWORD '" + password.toStdString() + "' USING PLUGIN Srp;\n";
        const std::string all = script + extra + "COMMIT;\n";
        writeFile(folder / "tmp" / "security.sql", all);
        // The script was written after the first chownTree() and still belongs to the caller.
        chownTree(folder / "tmp", account);
        bool timedOut = false;
        // With -b isql stops at the first failing statement and ends with an error status, which
        // the check below turns into an exception with its log.
        const pid_t pid = spawn({ VELMORA_FIREBIRD_ISQL, "-q", "-b", "-i", (folder / "tmp" / "security.sql").string() }, env,
                                std::string(), (folder / "tmp" / "isql.log").string(), account);
        const int status = waitFor(pid, std::chrono::seconds(30), timedOut);
        // The script holds passwords, so it is removed before the status is looked at, on failure
        // as on success.
        fs::remove(folder / "tmp" / "security.sql");
        if (status != 0 || timedOut)
            throw std::runtime_error("creating the security database failed:\n" + readFile(folder / "tmp" / "isql.log"));
    }

    const std::string log = (folder / "server.log").string();
    m_pid = spawn({ VELMORA_FIREBIRD_SERVER }, env, std::string(), log, account);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!accepts(m_port)) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid() has reaped the child and its number may be given to another process; zero
            // keeps stop() from signalling it.
            m_pid = 0;
            throw std::runtime_error("the Firebird server ended at start:\n" + readFile(log));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            stop();
            throw std::runtime_error("the Firebird server did not listen in time:\n" + readFile(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ServerProcess::stop()
{
    if (m_pid <= 0)
        return;
    // A short grace for an orderly end; the server's files go with the folder anyway.
    kill(-m_pid, SIGTERM);
    kill(m_pid, SIGTERM);
    kill(-m_pid, SIGCONT); // a paused server takes its SIGTERM only when it runs again
    bool timedOut = false;
    // After two seconds waitFor() kills the whole group. Either way the child is reaped, so the
    // number can be dropped.
    waitFor(m_pid, std::chrono::seconds(2), timedOut);
    m_pid = 0;
}

void ServerProcess::pause()
{
    // The signal goes to the whole group. m_pid stays set, so running() still answers true for a
    // paused server.
    if (m_pid > 0)
        kill(-m_pid, SIGSTOP);
}

void ServerProcess::resume()
{
    if (m_pid > 0)
        kill(-m_pid, SIGCONT);
}

QString ServerProcess::databaseUrl(const QString& stem) const
{
    // Needs the port of a started server: it is 0 before the first start() and changes with a
    // restart.
    return QStringLiteral("127.0.0.1/%1:%2/db/%3.fdb").arg(m_port).arg(m_folder, stem);
}

QString ServerProcess::addUser(const QString& name)
{
    // Base 36 yields digits and lower-case letters only, so the password fits between quotes in
    // the SQL script without escaping.
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36).left(16);
    m_extraUsers.emplace_back(name, password);
    return password;
}

client::ConnectParams ServerProcess::params(const QString& url) const
{
    client::ConnectParams p;
    p.database = url;
    p.user = m_user;
    p.password = m_password;
    return p;
}

} // namespace vmo::db::testing
