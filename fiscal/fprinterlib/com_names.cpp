/*
 * Turns a port name into a device path by asking several sources in turn and taking the first that
 * answers. resolveComName lets paths through, has comNumber check and read the number, then tries
 * a directory from the environment, the configuration file through registryMapping, and last a
 * path computed from the number. The environment and the file are read again on each call, so a
 * change takes effect at the next lookup.
 */
#include "fiscal/fprinterlib/com_names.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace vmo::fpr {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Port number of "COMn" (any case), or 0.
long comNumber(const std::string& name)
{
    if (name.size() < 4 || !equalsIgnoringCase(std::string_view(name).substr(0, 3), "COM"))
        return 0;
    long n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        // The limit is tested before the next digit is added, so n cannot pass 1000009 and long
        // does not overflow.
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || n > 100000)
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::string registryMapping(const std::string& name)
{
    const char* dir = std::getenv("VELMORA_SYSCONFDIR");
    std::ifstream in(std::string(dir && *dir ? dir : "/etc/velmora") + "/registry.conf");
    std::string line;
    bool inPorts = false;
    while (std::getline(in, line)) {
        std::string_view l = trimmed(line);
        if (l.empty() || l.front() == ';' || l.front() == '#')
            continue;
        if (l.front() == '[') {
            // For a lone "[" the test for "]" fails first, which keeps l.size() - 2 from wrapping
            // below zero.
            inPorts = l.back() == ']' && equalsIgnoringCase(trimmed(l.substr(1, l.size() - 2)), "Ports");
            continue;
        }
        const size_t eq = l.find('=');
        if (inPorts && eq != std::string_view::npos && equalsIgnoringCase(trimmed(l.substr(0, eq)), name))
            return std::string(trimmed(l.substr(eq + 1)));
    }
    return {};
}

} // namespace

std::string resolveComName(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const long n = comNumber(name);
    if (n < 1)
        return {};
    // Rebuilt from the number, so "com01" is looked up as "COM1".
    const std::string canonical = "COM" + std::to_string(n);
    if (const char* devdir = std::getenv("VELMORA_DEVDIR"); devdir && *devdir) {
        const std::string link = std::string(devdir) + "/" + canonical;
        struct stat st;
        // stat follows links, so a link whose target is gone is passed over.
        if (::stat(link.c_str(), &st) == 0)
            return link;
    }
    if (std::string mapped = registryMapping(canonical); !mapped.empty())
        return mapped;
    return "/dev/ttyS" + std::to_string(n - 1);
}

} // namespace vmo::fpr
