// Feeds arbitrary bytes to the compound-file reader. What it accepts must write back and
// read again to the same tree; every stream also goes through the attribute decoder.
#include "platform/storage/attribute_codec.h"
#include "platform/storage/cfb_reader.h"
#include "platform/storage/cfb_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vmo;

static bool sameTree(const cfb::Entry& a, const cfb::Entry& b)
{
    std::vector<std::pair<const cfb::Entry*, const cfb::Entry*>> todo { { &a, &b } };
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x->name != y->name || x->kind != y->kind || x->data != y->data || x->clsid != y->clsid
            || x->children.size() != y->children.size())
            return false;
        for (size_t i = 0; i < x->children.size(); ++i)
            todo.push_back({ x->children[i].get(), y->children[i].get() });
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What a file's structure uses, read as files are: never more than there is, and what
    // reads whole reads from that part alone (or fails there, and is read whole then).
    const int64_t used = cfb::usedExtent(int64_t(size), [&](int64_t offset, uint8_t* out, size_t length) {
        if (offset < 0 || uint64_t(offset) + length > size)
            return false;
        std::memcpy(out, data + offset, length);
        return true;
    });
    if (used < 0 || used > int64_t(size))
        abort();
    std::unique_ptr<cfb::Entry> root;
    if (Failed(cfb::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), root)))
        return 0;
    std::unique_ptr<cfb::Entry> part;
    if (Succeeded(cfb::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(used)), part)) && !sameTree(*root, *part))
        abort();
    std::vector<const cfb::Entry*> todo { root.get() };
    while (!todo.empty()) {
        const cfb::Entry* e = todo.back();
        todo.pop_back();
        if (e->isStream())
            stg::decodeAttribute(e->data, Variant(QStringLiteral("default")));
        for (const auto& c : e->children)
            todo.push_back(c.get());
    }
    QByteArray written;
    if (Failed(cfb::write(*root, written)))
        return 0; // names the format cannot hold are refused, not written
    std::unique_ptr<cfb::Entry> back;
    if (Failed(cfb::read(written, back)) || !sameTree(*root, *back))
        abort();
    return 0;
}
