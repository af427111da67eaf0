/*
 * Keeps an ordered list of rules and, for a request's key, hands out the faults that match.
 * Console words are checked and turned into a rule, which is stored with its match in lower case;
 * keys are lowered too, so case makes no difference. A match uses up one of a rule's remaining
 * times, and a rule that reaches 0 is dropped.
 */
#include "tools/simulators/simcore/fault_plan.h"

#include "tools/simulators/simcore/console.h"

#include <algorithm>
#include <cctype>

namespace vmo::sim {
namespace {

struct KindName {
    FaultKind kind;
    const char* name;
    bool needsValue;
};

// Kinds marked true must be followed by a number in the console form; for the others the next word
// is the repeat count.
constexpr KindName kKinds[] = {
    { FaultKind::Delay, "delay", true },        { FaultKind::Nak, "nak", false },
    { FaultKind::BadChecksum, "badsum", false }, { FaultKind::Truncate, "truncate", true },
    { FaultKind::Garbage, "garbage", true },    { FaultKind::Silence, "silence", false },
    { FaultKind::Busy, "busy", true },          { FaultKind::Stale, "stale", false },
    { FaultKind::OversizeLength, "oversize", false }, { FaultKind::Unplug, "unplug", false },
};

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

const char* FaultPlan::name(FaultKind kind)
{
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return "?";
}

void FaultPlan::add(const std::string& match, Fault fault, int times)
{
    rules_.push_back({ lower(match), fault, times });
}

std::vector<Fault> FaultPlan::take(const std::string& key)
{
    std::vector<Fault> out;
    const std::string k = lower(key);
    for (Rule& r : rules_) {
        if (r.match != "*" && r.match != k)
            continue;
        // Matching rules apply together: with "* delay 50" and "31 nak" planned, key 31 takes both
        // faults.
        out.push_back(r.fault);
        if (r.remaining > 0)
            --r.remaining;
    }
    // A negative count is not lowered, so it never reaches 0 and its rule stays.
    rules_.erase(std::remove_if(rules_.begin(), rules_.end(), [](const Rule& r) { return r.remaining == 0; }),
                 rules_.end());
    return out;
}

std::string FaultPlan::describe() const
{
    if (rules_.empty())
        return "no faults planned";
    std::string text;
    for (const Rule& r : rules_) {
        text += (text.empty() ? "" : "\n") + r.match + " " + name(r.fault.kind);
        if (r.fault.value)
            text += " " + std::to_string(r.fault.value);
        text += r.remaining < 0 ? " always" : " x" + std::to_string(r.remaining);
    }
    return text;
}

void FaultPlan::addFromWords(const std::vector<std::string>& words)
{
    if (words.size() < 2)
        throw UsageError { "a match and a kind are needed" };
    const std::string kindWord = lower(words[1]);
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                   [&](const KindName& k) { return kindWord == k.name; });
    if (kind == std::end(kKinds))
        throw UsageError { "unknown fault kind " + words[1] };
    // Counting from 0, in "31 delay 200 3" the value is word 2 and the count word 3; in "31 nak 3"
    // the count is word 2.
    size_t next = 2;
    Fault fault { kind->kind, 0 };
    if (kind->needsValue) {
        if (words.size() <= next)
            throw UsageError { std::string(kind->name) + " needs a value" };
        fault.value = parseNumber(words[next++]);
        if (fault.value < 0)
            throw UsageError { "the value must not be negative" };
    }
    int times = 1;
    if (words.size() > next) {
        times = lower(words[next]) == "always" ? -1 : static_cast<int>(parseNumber(words[next]));
        if (times == 0)
            throw UsageError { "a count of 0 plans nothing" };
        ++next;
    }
    if (words.size() > next)
        throw UsageError { "too many words" };
    // Reached only when the words have passed the checks above, so a refused command leaves the
    // plan as it was.
    add(words[0], fault, times);
}

} // namespace vmo::sim
