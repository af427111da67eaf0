#pragma once
// A private Firebird environment for one process: the embedded engine runs from its own root
// folder (a copy of the installed engine's folders with our firebird.conf, which lets it load
// UDF modules from one folder), with its own lock and temporary folders. Nothing under /etc is
// read or changed, and processes running side by side do not meet.

#include <chrono>
#include <string>
#include <vector>

namespace vmo::dbudf::test {

struct SandboxOptions {
    std::string udfFolder;               // where UdfAccess lets the engine load modules from
    std::vector<std::string> configLines; // more firebird.conf lines
};

class FirebirdSandbox {
public:
    // Builds the folders and points this process's engine at them; the engine reads the
    // environment once, so this must come before the first client call.
    explicit FirebirdSandbox(const SandboxOptions& options);
    ~FirebirdSandbox(); // shuts the engine down and removes the folders
    FirebirdSandbox(const FirebirdSandbox&) = delete;
    FirebirdSandbox& operator=(const FirebirdSandbox&) = delete;

    const std::string& folder() const { return folder_; }
    std::string databasePath(const std::string& name) const;

    // Creates a dialect 3 database with isql and runs the given scripts in it (each through
    // isql's INPUT). Throws with isql's output when it fails or runs past the time limit.
    void createDatabase(const std::string& path, const std::string& charset,
        const std::vector<std::string>& scripts, std::chrono::seconds limit = std::chrono::seconds(60)) const;

private:
    std::string folder_;
};

// Runs a program with the arguments and waits at most `limit`; answers its exit status and
// output (stdout and stderr). A program still running at the limit is killed and reported.
struct ProgramResult {
    int status = -1;
    bool timedOut = false;
    std::string output;
};
ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

} // namespace vmo::dbudf::test
