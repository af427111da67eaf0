// Fuzzes every function with arguments built from the input: raw timestamps, integers and
// doubles (NaN and out-of-range values included), texts of any bytes and BLOBs in segments of
// any size. The sanitizers catch memory faults; the checks below catch broken results.

#include "dbudf/tests/udf_module.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace vmo::dbudf::test;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <class T>
    T take()
    {
        T value {};
        const std::size_t n = std::min(sizeof value, size_ - at_);
        std::memcpy(&value, data_ + at_, n);
        at_ += n;
        return value;
    }

    // The bytes up to the next zero byte (or the end).
    std::string text()
    {
        std::string s;
        while (at_ < size_ && data_[at_] != 0)
            s += static_cast<char>(data_[at_++]);
        if (at_ < size_)
            ++at_;
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool readsShortTexts(std::string_view name)
{
    for (std::string_view f : {"alltrim", "blobaspchar", "findword", "findnthword", "substr", "check_inscheme",
             "check_numeric", "check_integer", "check_string", "check_date"})
        if (name == f)
            return true;
    return false;
}

[[noreturn]] void fail(const UdfSignature& s, const char* what)
{
    std::fprintf(stderr, "%.*s: %s\n", int(s.name.size()), s.name.data(), what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    Input in(data, size);
    const auto& all = udfSignatures();
    const UdfSignature& s = all[in.take<std::uint8_t>() % all.size()];
    const auto flags = in.take<std::uint8_t>();
    const bool shortTexts = readsShortTexts(s.name);

    std::vector<Value> args;
    for (char type : s.args) {
        Value v;
        switch (type) {
        case 'T':
            v.kind = Kind::Timestamp;
            v.timestamp.timestamp_date = in.take<ISC_DATE>();
            v.timestamp.timestamp_time = in.take<ISC_TIME>();
            break;
        case 'A':
            v.kind = Kind::Date;
            v.date = in.take<ISC_DATE>();
            break;
        case 'I':
            v = Int(in.take<std::int32_t>());
            break;
        case 'D':
            v = Real(in.take<double>());
            break;
        case 'S':
            v = Bytes(in.text());
            // Only the functions that read at most 255 bytes may get a buffer without end.
            v.unterminated = shortTexts && (flags & 1) && v.bytes.size() >= 255;
            break;
        case 'B':
            v = Blob(in.text(), in.take<std::uint8_t>());
            v.stalls = flags & 2;
            break;
        }
        if (flags & 4 && type != 'B' && (flags >> 4) == args.size())
            v = Null();
        args.push_back(v);
    }

    const CallOutcome out = UdfModule::instance().call(s, args);
    if (!out.problem.empty())
        fail(s, out.problem.c_str());
    if (out.value.kind == Kind::Real && std::isnan(out.value.real))
        fail(s, "answered NaN");
    if (shortTexts && out.value.kind == Kind::Text && out.value.bytes.size() > 255)
        fail(s, "answered more than 255 characters");
    if (liveServerAllocations() != 0)
        fail(s, "left a result allocated");
    return 0;
}
