// Feeds arbitrary bytes through the frame reader, in the chunks the first byte chooses, and
// decodes every frame as both ends would: nothing may crash or hang, and whatever decodes
// encodes to one line that decodes to the same message again.
#include "platform/script/debug/protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vmo::dbg;
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;
    FrameReader reader(4096);
    for (size_t at = 0; at < size && !reader.failed(); at += chunk) {
        reader.append(reinterpret_cast<const char*>(data) + at, qsizetype(std::min(chunk, size - at)));
        QByteArray frame;
        while (reader.next(frame)) {
            for (Reader r : { Reader::Agent, Reader::Debugger }) {
                const std::optional<Message> m = decode(frame, r);
                if (!m)
                    continue;
                const QByteArray again = encode(*m);
                if (again.count('\n') != 1 || !again.endsWith('\n'))
                    std::abort();
                const std::optional<Message> back = decode(again.chopped(1), r);
                if (!back || back->index() != m->index() || encode(*back) != again)
                    std::abort();
            }
        }
    }
    return 0;
}
