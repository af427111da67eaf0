// Regular expressions of scripts: the first line is the pattern, the first byte picks the
// flags, the rest is the text searched. Nothing may crash or run without bound; a bad
// pattern or a search over the work limit is a ScriptError.
#include "platform/script/jscript/regexp.h"
#include "platform/script/jscript/runtime.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 16 * 1024)
        return 0;
    static const char* const flagSets[] = { "", "g", "i", "m", "gi", "gm", "im", "gim" };
    const QString flags = QString::fromLatin1(flagSets[data[0] & 7]);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype nl = text.indexOf(u'\n');
    const QString pattern = nl < 0 ? text : text.left(nl);
    const QString subject = nl < 0 ? QString() : text.mid(nl + 1);
    using namespace vmo::script::js;
    try {
        const vmo::Variant re = newRegExp(pattern, flags);
        RegExpMatch m;
        qsizetype from = 0;
        for (int i = 0; i < 64 && from <= subject.size() && regexpSearch(*jsObjectOf(re), subject, from, m); ++i)
            from = m.end() > m.start() ? m.end() : m.end() + 1;
    } catch (const vmo::script::ScriptError&) {
    }
    return 0;
}
