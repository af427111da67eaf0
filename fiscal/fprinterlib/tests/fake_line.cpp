/*
 * Plays the printer's side of the line on simulated time. A write is recorded and handed to the
 * responder, which usually queues answer bytes with due times; reads then take them in order and
 * move the shared clock to the moment of each event. Frames are built with a valid checksum, so a
 * test that needs a bad one alters the finished bytes.
 */
#include "fiscal/fprinterlib/tests/fake_line.h"

namespace vmo::fpr::test {

Bytes bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes answerFrame(uint8_t sequence, uint8_t command, const std::string& data, Bytes status)
{
    Bytes f;
    f.reserve(data.size() + 17);
    f.push_back(0x01);
    // Counts itself, sequence, command, 0x04, six status bytes and 0x05, which is 11, plus the
    // data, offset by 0x20. Two data bytes give 0x2D.
    f.push_back(static_cast<uint8_t>(0x2B + data.size()));
    f.push_back(sequence);
    f.push_back(command);
    for (char c : data)
        f.push_back(static_cast<uint8_t>(c));
    f.push_back(0x04);
    for (uint8_t s : status)
        f.push_back(s);
    f.push_back(0x05);
    // The sum runs from the length byte through 0x05, leaving out the start byte.
    unsigned sum = 0;
    for (size_t i = 1; i < f.size(); ++i)
        sum += f[i];
    // Four digits, high nibble first, each added to 0x30: a sum of 0x02A7 becomes 0x30 0x32 0x3A
    // 0x37.
    for (int shift = 12; shift >= 0; shift -= 4)
        f.push_back(static_cast<uint8_t>(0x30 + ((sum >> shift) & 0xF)));
    f.push_back(0x03);
    return f;
}

std::string requestData(const Bytes& frame)
{
    if (frame.size() < 10)
        return {};
    return std::string(frame.begin() + 4, frame.end() - 6);
}

void FakePort::arrive(const Bytes& data, milliseconds after, milliseconds spacing)
{
    Clock::TimePoint t = clock_.now() + after;
    for (uint8_t b : data) {
        incoming_.emplace_back(t, b);
        t += spacing;
    }
}

ReadResult FakePort::readByte(uint8_t& byte, milliseconds timeout)
{
    ++reads;
    // An error is reported when it falls due within this read and strictly before the next byte; a
    // byte due at the same moment goes first.
    if (!lineErrors_.empty() && lineErrors_.front() <= clock_.now() + timeout
        && (incoming_.empty() || incoming_.front().first > lineErrors_.front())) {
        if (lineErrors_.front() > clock_.now())
            clock_.advance(std::chrono::duration_cast<milliseconds>(lineErrors_.front() - clock_.now()));
        lineErrors_.pop_front();
        return ReadResult::LineError;
    }
    if (!incoming_.empty() && incoming_.front().first <= clock_.now() + timeout) {
        if (incoming_.front().first > clock_.now())
            clock_.advance(std::chrono::duration_cast<milliseconds>(incoming_.front().first - clock_.now()));
        byte = incoming_.front().second;
        incoming_.pop_front();
        return ReadResult::Byte;
    }
    clock_.advance(timeout);
    return ReadResult::Nothing;
}

bool FakePort::write(const uint8_t* data, size_t size)
{
    if (writeFails)
        return false;
    written.emplace_back(data, data + size);
    if (respond)
        respond(written.back(), *this);
    return true;
}

std::unique_ptr<Port> FakeOpener::open(int32_t number, int32_t baud)
{
    lastNumber = number;
    lastBaud = baud;
    if (fail)
        return nullptr;
    auto p = std::make_unique<FakePort>(clock_, nextHandle_++);
    p->respond = respond;
    p->closes = &closes;
    port = p.get();
    return p;
}

} // namespace vmo::fpr::test
