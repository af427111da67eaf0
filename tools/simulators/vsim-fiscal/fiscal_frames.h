#pragma once
// The printer's side of the framing: requests 01 LEN SEQ CMD data 05 checksum[4] 03 in,
// answers 01 LEN SEQ CMD data 04 status[6] 05 checksum[4] 03 out.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmo::vsim {

using StatusBytes = std::array<uint8_t, 6>;

struct Request {
    uint8_t sequence = 0;
    uint8_t command = 0;
    std::string data;
};

// Collects requests from the byte stream. A frame that is damaged (wrong checksum, a length
// that does not fit, a control byte inside) is reported so that the printer can answer NAK.
class RequestParser {
public:
    struct Event {
        bool damaged = false;
        Request request;
    };
    std::vector<Event> feed(std::string_view bytes);

private:
    std::string frame_;
    bool inFrame_ = false;
};

// The four checksum characters of the sum of the bytes from LEN through 05.
std::string checksumText(std::string_view summed);
std::string answerFrame(uint8_t sequence, uint8_t command, std::string_view data, const StatusBytes& status);
// A frame for tests and tools: the request as a client sends it (data already translated).
std::string requestFrame(uint8_t sequence, uint8_t command, std::string_view data);

} // namespace vmo::vsim
