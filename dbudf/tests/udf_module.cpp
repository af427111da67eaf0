/*
 * Loads the module under test and calls its functions by name with arguments built from test
 * values. UdfModule::call looks up the entry point, lets Arguments lay out storage with one
 * pointer per argument, and picks the C function type from the signature's letters. Allocated
 * results are copied into a Value and then freed through the set that ib_util_malloc fills, which
 * shows whether they came from there. Afterwards the arguments are compared with the originals,
 * and any breach is reported in the outcome's problem text.
 */
#include "dbudf/tests/udf_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace {

// Guards the set below, which the allocator, release and liveServerAllocations share.
std::mutex allocationsMutex;
std::set<void*>& allocations()
{
    // Created on first use, so an allocation made during static initialisation already finds it.
    static std::set<void*> live;
    return live;
}

// Takes a result back from the module; false when ib_util_malloc did not hand it out.
bool release(void* p)
{
    std::lock_guard lock(allocationsMutex);
    // Only a pointer found in the set reaches std::free. Erasing it means that a second release of
    // the same result returns false instead of freeing twice.
    if (!allocations().erase(p))
        return false;
    std::free(p);
    return true;
}

} // namespace

// The server's allocator for FREE_IT results, as libib_util exports it. The module resolves
// it to this definition because the executable comes first in the lookup order.
extern "C" __attribute__((visibility("default"))) void* ib_util_malloc(long size)
{
    // Zero or negative sizes ask for one byte: a negative long would otherwise become a huge
    // size_t, and malloc(0) may return null.
    void* p = std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1);
    // A failed allocation is not recorded, and the caller gets the null.
    if (p) {
        std::lock_guard lock(allocationsMutex);
        allocations().insert(p);
    }
    return p;
}

namespace vmo::dbudf::test {

bool freeResult(void* p)
{
    return release(p);
}

std::size_t liveServerAllocations()
{
    std::lock_guard lock(allocationsMutex);
    return allocations().size();
}

UdfModule& UdfModule::instance()
{
    static UdfModule module;
    return module;
}

UdfModule::UdfModule()
{
    // RTLD_NOW resolves the module's undefined functions here, so a missing one fails at loading
    // and not in the middle of a test. RTLD_LOCAL keeps its exported names out of the lookup for
    // libraries loaded later.
    handle_ = dlopen(DBUDF_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        std::fprintf(stderr, "cannot load %s: %s\n", DBUDF_MODULE, dlerror());
        std::abort();
    }
}

void* UdfModule::entryPoint(std::string_view name) const
{
    // A string_view need not end in a terminator, which dlsym requires, hence the copy.
    return dlsym(handle_, std::string(name).c_str());
}

namespace {

// A text BLOB served through the server's get-segment callback, in segments of a chosen size.
struct FakeBlob {
    blobcallback callback {};
    std::string data;
    std::size_t position = 0;
    std::size_t segment = 0;
    bool stalls = false;

    // Hands out the next piece and reports through the return value whether the segment is
    // finished. The handle is the FakeBlob itself, so the position carries over between calls.
    static short getSegment(void* handle, ISC_UCHAR* buffer, ISC_USHORT size, ISC_USHORT* length)
    {
        auto* blob = static_cast<FakeBlob*>(handle);
        *length = 0;
        // Success with a length of zero and no progress, however often it is called.
        if (blob->stalls)
            return blb_got_full_segment;
        if (blob->position >= blob->data.size())
            return blb_got_eof;
        const std::size_t left = blob->data.size() - blob->position;
        // What remains of the current segment: with segments of 7 and position 10 it is 7 - 3 = 4
        // bytes, or fewer at the end of the data. A segment size of 0 makes the whole text one
        // segment.
        const std::size_t inSegment =
            blob->segment ? std::min(left, blob->segment - blob->position % blob->segment) : left;
        const std::size_t n = std::min<std::size_t>(size, inSegment);
        std::memcpy(buffer, blob->data.data() + blob->position, n);
        blob->position += n;
        *length = static_cast<ISC_USHORT>(n);
        // A fragment means that the buffer was too small for the rest of the segment. With a
        // 500-byte segment and a 255-byte buffer, the first call returns 255 bytes as a fragment
        // and the second 245 as a full segment.
        return n < inSegment ? blb_got_fragment : blb_got_full_segment;
    }
};

// Storage for the arguments of one call; the pointers the function receives point into it.
class Arguments {
public:
    Arguments(std::string_view types, const std::vector<Value>& values, std::string& problem)
    {
        // On a mismatch the pointers stay null, so the caller has to look at the problem text
        // before calling the function.
        if (types.size() != values.size()) {
            problem = "wrong number of arguments";
            return;
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            pointers_[i] = add(types[i], values[i], problem);
    }

    void* const* pointers() const { return pointers_; }
    void* textBuffer(std::size_t i) const { return pointers_[i]; }

    // Whether the values behind the pointers are still those passed in.
    bool unchanged(std::string_view types, const std::vector<Value>& values) const
    {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const void* p = pointers_[i];
            // NULL arguments have no storage to compare, and reading a BLOB moves its position by
            // design.
            if (!p || types[i] == 'B')
                continue;
            const Value& v = values[i];
            bool same = true;
            switch (types[i]) {
            case 'T': {
                const auto* ts = static_cast<const ISC_TIMESTAMP*>(p);
                same = ts->timestamp_date == v.timestamp.timestamp_date && ts->timestamp_time == v.timestamp.timestamp_time;
                break;
            }
            case 'I':
                same = *static_cast<const int*>(p) == static_cast<int>(v.integer);
                break;
            case 'D':
                // Compared as bytes because a NaN is not equal to itself and would look changed.
                same = std::memcmp(p, &v.real, sizeof v.real) == 0;
                break;
            case 'A':
                same = *static_cast<const ISC_DATE*>(p) == v.date;
                break;
            case 'S':
                same = std::memcmp(p, v.bytes.data(), v.bytes.size()) == 0;
                break;
            }
            if (!same)
                return false;
        }
        return true;
    }

private:
    template <class T>
    T* keep(T value)
    {
        // Each value gets its own heap block, so its address holds while kept_ grows. A
        // shared_ptr<void> still destroys the original type.
        auto owned = std::make_shared<T>(std::move(value));
        kept_.push_back(owned);
        return owned.get();
    }

    void* add(char type, const Value& v, std::string& problem)
    {
        // Handled before the NULL check below, because a BLOB argument gets a pointer even when it
        // is NULL.
        if (type == 'B') {
            // An SQL NULL BLOB still comes as a callback block, without a handle.
            auto* blob = keep(FakeBlob {});
            blob->data = v.bytes;
            blob->segment = v.segment;
            blob->stalls = v.stalls;
            blob->callback.blob_get_segment = &FakeBlob::getSegment;
            blob->callback.blob_handle = v.kind == Kind::Null ? nullptr : blob;
            blob->callback.blob_total_length = static_cast<ISC_LONG>(v.bytes.size());
            // At least 1, so that an empty BLOB does not divide by zero. The count rounds up: 1000
            // bytes in segments of 254 give 1253 / 254 = 4.
            const std::size_t seg = v.segment ? v.segment : std::max<std::size_t>(v.bytes.size(), 1);
            blob->callback.blob_number_segments = static_cast<ISC_LONG>((v.bytes.size() + seg - 1) / seg);
            blob->callback.blob_max_segment = static_cast<ISC_LONG>(std::min(seg, v.bytes.size()));
            return &blob->callback;
        }
        if (v.kind == Kind::Null)
            return nullptr;
        switch (type) {
        case 'T':
            return keep(v.timestamp);
        case 'I':
            return keep(static_cast<int>(v.integer));
        case 'D':
            return keep(v.real);
        case 'A':
            return keep(v.date);
        case 'S': {
            // Exactly as long as the text (and its terminator), so that reading past it shows.
            const std::size_t size = v.bytes.size() + (v.unterminated ? 0 : 1);
            std::shared_ptr<char[]> text(new char[size]);
            std::memcpy(text.get(), v.bytes.data(), v.bytes.size());
            if (!v.unterminated)
                text[v.bytes.size()] = '\0';
            kept_.push_back(text);
            return text.get();
        }
        }
        problem = std::string("no argument type ") + type;
        return nullptr;
    }

    // Four slots match the longest argument lists in the signature table, such as "SIDD"; a longer
    // one needs more room here.
    void* pointers_[4] = {};
    std::vector<std::shared_ptr<void>> kept_;
};

// Casts the raw address to a function type and each pointer to its parameter type, matching them
// by index. The compiler cannot check this against the module, so the types given must agree with
// the real function.
template <class R, class... A, std::size_t... I>
R invokeWith(void* fn, void* const* args, std::index_sequence<I...>)
{
    return reinterpret_cast<R (*)(A...)>(fn)(static_cast<A>(args[I])...);
}

template <class R, class... A>
R invoke(void* fn, void* const* args)
{
    return invokeWith<R, A...>(fn, args, std::index_sequence_for<A...> {});
}

using TS = const ISC_TIMESTAMP*;
using IP = const int*;
using DP = const double*;
using CS = const char*;
using DA = const ISC_DATE*;

Value textResult(char* p, std::string& problem)
{
    if (!p)
        return Null();
    // The text has to be read before release frees it. A null result stands for SQL NULL and
    // leaves nothing to free.
    Value v = Bytes(p);
    if (!release(p))
        problem = "a text result not from ib_util_malloc";
    return v;
}

Value timestampResult(ISC_TIMESTAMP* p, std::string& problem)
{
    if (!p)
        return Null();
    Value v;
    v.kind = Kind::Timestamp;
    v.timestamp = *p;
    if (!release(p))
        problem = "a timestamp result not from ib_util_malloc";
    return v;
}

} // namespace

CallOutcome UdfModule::call(const UdfSignature& signature, const std::vector<Value>& args) const
{
    CallOutcome out;
    void* fn = entryPoint(signature.name);
    if (!fn) {
        out.problem = "not exported";
        return out;
    }
    Arguments arguments(signature.args, args, out.problem);
    if (!out.problem.empty())
        return out;
    void* const* p = arguments.pointers();
    // Argument letters, a colon and the result letter, such as "SI:i". A new combination in the
    // signature table needs its own branch below.
    const std::string shape = std::string(signature.args) + ":" + signature.result;
    auto& problem = out.problem;
    if (shape == "T:i")
        out.value = Int(invoke<int, TS>(fn, p));
    else if (shape == "I:i")
        out.value = Int(invoke<int, IP>(fn, p));
    else if (shape == "TI:t")
        out.value = timestampResult(invoke<ISC_TIMESTAMP*, TS, IP>(fn, p), problem);
    else if (shape == "TT:i")
        out.value = Int(invoke<int, TS, TS>(fn, p));
    else if (shape == "D:d")
        out.value = Real(invoke<double, DP>(fn, p));
    else if (shape == "DD:d")
        out.value = Real(invoke<double, DP, DP>(fn, p));
    else if (shape == "D:i")
        out.value = Int(invoke<int, DP>(fn, p));
    else if (shape == "S:s")
        out.value = textResult(invoke<char*, CS>(fn, p), problem);
    else if (shape == "I:s")
        out.value = textResult(invoke<char*, IP>(fn, p), problem);
    else if (shape == ":s")
        out.value = textResult(reinterpret_cast<char* (*)()>(fn)(), problem);
    else if (shape == "S:i")
        out.value = Int(invoke<int, CS>(fn, p));
    else if (shape == "SS:i")
        out.value = Int(invoke<int, CS, CS>(fn, p));
    else if (shape == "SII:s")
        out.value = textResult(invoke<char*, CS, IP, IP>(fn, p), problem);
    else if (shape == "SSS:s")
        out.value = textResult(invoke<char*, CS, CS, CS>(fn, p), problem);
    else if (shape == "SI:s")
        out.value = textResult(invoke<char*, CS, IP>(fn, p), problem);
    else if (shape == "B:s")
        out.value = textResult(invoke<char*, blobcallback*>(fn, p), problem);
    else if (shape == "SI:i")
        out.value = Int(invoke<int, CS, IP>(fn, p));
    else if (shape == "SIDD:i")
        out.value = Int(invoke<int, CS, IP, DP, DP>(fn, p));
    else if (shape == "SIII:i")
        out.value = Int(invoke<int, CS, IP, IP, IP>(fn, p));
    else if (shape == "SISS:i")
        out.value = Int(invoke<int, CS, IP, CS, CS>(fn, p));
    else if (shape == "SIAA:i")
        out.value = Int(invoke<int, CS, IP, DA, DA>(fn, p));
    else if (shape == "S:r") {
        // The text converted in place: the result is the argument's own buffer.
        char* r = invoke<char*, char*>(fn, p);
        // For a NULL argument both pointers are null, which passes and gives a NULL value. The
        // result is not released, since the buffer belongs to the arguments.
        if (r != arguments.textBuffer(0))
            problem = "the result is not the argument's buffer";
        out.value = r ? Bytes(r) : Null();
    } else {
        problem = "no caller for " + shape;
    }
    // Functions with result 'r' are exempt, as they write into their argument.
    if (signature.result != 'r' && !arguments.unchanged(signature.args, args))
        problem = "an argument was changed";
    return out;
}

} // namespace vmo::dbudf::test
