#pragma once
// Line commands for a person at the simulator's terminal, and for tests across processes
// through the control socket. A command is a name and blank-separated words ("double quotes"
// keep blanks inside one word); its reply is text, one or more lines.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vmo::sim {

class Console {
public:
    using Args = std::vector<std::string>;
    using Handler = std::function<std::string(const Args& args)>;

    void add(const std::string& name, const std::string& usage, Handler handler);
    // The reply; "error: ..." for an unknown command or wrong arguments. "help" lists all.
    std::string execute(const std::string& line);

    static Args split(const std::string& line);

private:
    struct Entry {
        std::string usage;
        Handler handler;
    };
    std::map<std::string, Entry> commands_;
};

// What a handler throws for wrong arguments; the console turns it into "error: <text>".
struct UsageError {
    std::string text;
};

// Numbers in the console accept decimal and 0x hexadecimal; UsageError otherwise.
long parseNumber(const std::string& word);

} // namespace vmo::sim
