/*
 * Turns a byte stream into printer requests and builds frames for both directions. feed() collects
 * bytes from 01 to 03 across calls and hands the finished frame to parse(), which checks length,
 * control bytes and checksum; the result is a request or a damaged event. The frames built here
 * use the same checksumText(), so both sides agree on which bytes are summed.
 */
#include "tools/simulators/vsim-fiscal/fiscal_frames.h"

namespace vmo::vsim {
namespace {

constexpr size_t kMaxFrame = 256;

std::optional<Request> parse(const std::string& f)
{
    // 01 LEN SEQ CMD data 05 c c c c 03
    if (f.size() < 10 || static_cast<uint8_t>(f[1]) < 0x24)
        return std::nullopt;
    // LEN 0x24 means no data. With 0x29 there are 5 data bytes, the 05 must be at index 9 and the
    // whole frame must have 15 bytes.
    const size_t length = static_cast<uint8_t>(f[1]) - 0x24;
    if (f.size() != length + 10 || f[4 + length] != 0x05)
        return std::nullopt;
    for (size_t i = 4; i < 4 + length; ++i)
        if (static_cast<uint8_t>(f[i]) < 0x20 && f[i] != '\t' && f[i] != '\n' && f[i] != '\r')
            return std::nullopt;
    // The sum runs over LEN, SEQ, CMD, the data and the 05, which is 4 bytes more than the data.
    if (checksumText(std::string_view(f).substr(1, length + 4)) != f.substr(5 + length, 4))
        return std::nullopt;
    return Request { static_cast<uint8_t>(f[2]), static_cast<uint8_t>(f[3]), f.substr(4, length) };
}

} // namespace

std::vector<RequestParser::Event> RequestParser::feed(std::string_view bytes)
{
    std::vector<Event> events;
    for (char c : bytes) {
        if (c == 0x01) {
            if (inFrame_)
                events.push_back({ true, {} }); // a new frame before the old one ended
            frame_.assign(1, c);
            inFrame_ = true;
            continue;
        }
        if (!inFrame_)
            continue; // noise between frames
        frame_ += c;
        if (c == 0x03) { // never inside a frame: data is text and checksum characters are 0x30..0x3F
            const auto request = parse(frame_);
            events.push_back(request ? Event { false, *request } : Event { true, {} });
            inFrame_ = false;
        } else if (frame_.size() > kMaxFrame) {
            // The largest LEN, 0xFF, makes a frame of 229 bytes, so no valid request gets this
            // far. The rest is then skipped as noise until the next 01.
            events.push_back({ true, {} });
            inFrame_ = false;
        }
    }
    return events;
}

// Writes the low 16 bits of the sum as four half-bytes, highest first, each added to 0x30. A sum
// of 0x01A3 becomes "01:3", because 10 gives 0x3A, a colon and not a letter.
std::string checksumText(std::string_view summed)
{
    unsigned sum = 0;
    for (char c : summed)
        sum += static_cast<uint8_t>(c);
    std::string out(4, '0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(0x30 + ((sum >> (12 - 4 * i)) & 0xF));
    return out;
}

namespace {

// 01 LEN SEQ CMD data [04 status] 05 checksum 03; LEN counts from LEN through 05, plus 0x20.
std::string frame(uint8_t sequence, uint8_t command, std::string_view data, const StatusBytes* status)
{
    std::string f;
    f += '\x01';
    // The 7 covers the 04 and six status bytes: 5 data bytes with status give 0x30. LEN is one
    // byte, so data may have at most 212 bytes with status and 219 without.
    f += static_cast<char>(0x24 + data.size() + (status ? 7 : 0));
    f += static_cast<char>(sequence);
    f += static_cast<char>(command);
    f += data;
    if (status) {
        f += '\x04';
        for (uint8_t s : *status)
            f += static_cast<char>(s);
    }
    f += '\x05';
    // Has to run after the 05 is added and before the 03, since the sum ends with the 05.
    f += checksumText(std::string_view(f).substr(1));
    f += '\x03';
    return f;
}

} // namespace

std::string answerFrame(uint8_t sequence, uint8_t command, std::string_view data, const StatusBytes& status)
{
    return frame(sequence, command, data, &status);
}

std::string requestFrame(uint8_t sequence, uint8_t command, std::string_view data)
{
    return frame(sequence, command, data, nullptr);
}

} // namespace vmo::vsim
