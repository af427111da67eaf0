/*
 * Turns a typed line into words, looks the first one up in a table and hands the rest to that
 * command's handler. The reply comes back as text, and so does a complaint about wrong arguments,
 * which handlers report by throwing; other exceptions pass through to the caller.
 */
#include "tools/simulators/simcore/console.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace vmo::sim {

void Console::add(const std::string& name, const std::string& usage, Handler handler)
{
    commands_[name] = { usage, std::move(handler) };
}

Console::Args Console::split(const std::string& line)
{
    Args words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone starts a word, so "" gives an empty argument.
            inWord = true;
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string Console::execute(const std::string& line)
{
    Args words = split(line);
    if (words.empty())
        return {};
    const std::string name = words.front();
    words.erase(words.begin());
    if (name == "help") {
        std::string text;
        for (const auto& [command, entry] : commands_)
            text += (text.empty() ? "" : "\n") + entry.usage;
        return text;
    }
    const auto it = commands_.find(name);
    if (it == commands_.end())
        return "error: unknown command \"" + name + "\" (try help)";
    try {
        return it->second.handler(words);
    } catch (const UsageError& e) {
        return "error: " + e.text + " (usage: " + it->second.usage + ")";
    }
}

long parseNumber(const std::string& word)
{
    errno = 0;
    char* end = nullptr;
    // Base 0 reads the prefix: 0x10 gives 16, 010 gives 8 and 10 gives 10.
    const long v = std::strtol(word.c_str(), &end, 0);
    // Text left over, as in 12ab, and values outside the range of long are refused.
    if (word.empty() || *end != 0 || errno != 0)
        throw UsageError { "not a number: " + word };
    return v;
}

} // namespace vmo::sim
