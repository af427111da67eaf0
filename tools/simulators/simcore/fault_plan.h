#pragma once
// Faults to put on the line, per request (matched by a key the device family chooses, for
// example a command code) or for any request ("*").
//
// Console form: fault <match> <kind> [value] [times|always]
//   kinds: delay <ms> | nak | badsum | truncate <bytes> | garbage <bytes> | silence |
//          busy <ms> | stale | oversize | unplug
// A rule applies once unless a count or "always" is given.

#include <string>
#include <vector>

namespace vmo::sim {

enum class FaultKind {
    Delay, // answer late
    Nak, // refuse the request
    BadChecksum, // answer with a damaged checksum
    Truncate, // send only the first value bytes of the answer
    Garbage, // value bytes of noise before the answer
    Silence, // no answer at all
    Busy, // the family's busy signal for value ms before the answer
    Stale, // repeat an old answer instead
    OversizeLength, // announce more data than a frame can hold
    Unplug, // the device disappears
};

struct Fault {
    FaultKind kind;
    long value = 0;
};

class FaultPlan {
public:
    void add(const std::string& match, Fault fault, int times = 1); // times < 0: always
    void clear() { rules_.clear(); }
    bool empty() const { return rules_.empty(); }
    // The faults for a request with this key, in the order they were added; each one-off rule
    // is used up.
    std::vector<Fault> take(const std::string& key);
    std::string describe() const;

    // Parses the console words after "fault"; throws UsageError.
    void addFromWords(const std::vector<std::string>& words);

    static const char* name(FaultKind kind);

private:
    struct Rule {
        std::string match;
        Fault fault;
        int remaining;
    };
    std::vector<Rule> rules_;
};

} // namespace vmo::sim
