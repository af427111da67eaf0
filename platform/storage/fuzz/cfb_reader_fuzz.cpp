// Feeds arbitrary bytes to the compound-file reader. What it accepts must write back and
// read again to the same tree, and a change written in place over it must read back as the
// changed tree; every stream also goes through the attribute decoder.
#include "platform/storage/attribute_codec.h"
#include "platform/storage/cfb_reader.h"
#include "platform/storage/cfb_update.h"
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

// Changes the first stream found and adds one, updates the bytes in place and reads them back.
static void checkUpdateInPlace(const uint8_t* data, size_t size)
{
    std::unique_ptr<cfb::Entry> root;
    cfb::Layout layout;
    if (Failed(cfb::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), root, cfb::ReadMode::Full,
            nullptr, &layout))
        || layout.sectorCount == 0)
        return;
    std::vector<cfb::Entry*> todo { root.get() };
    while (!todo.empty()) {
        cfb::Entry* e = todo.back();
        todo.pop_back();
        if (e->isStream()) {
            e->data.append(QByteArray(100, 'x'));
            break;
        }
        for (const auto& c : e->children)
            todo.push_back(c.get());
    }
    if (!root->find(QStringLiteral("Fuzz"))) {
        auto added = std::make_unique<cfb::Entry>();
        added->setName(QStringLiteral("Fuzz"));
        added->data = QByteArray(5000, 'y');
        root->insert(std::move(added));
    }
    cfb::Update update;
    if (Failed(cfb::planUpdate(*root, layout, update)))
        return;
    QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    if (file.size() < update.fileSize)
        file.resize(qsizetype(update.fileSize), '\0');
    for (const cfb::SectorRun& run : update.runs) {
        // Nothing the old structure uses may be overwritten.
        for (uint32_t s = run.first; s < run.first + uint32_t(run.bytes.size() / 512); ++s)
            if (s < layout.used.size() && layout.used[s])
                abort();
        file.replace((qsizetype(run.first) + 1) * 512, run.bytes.size(), run.bytes);
    }
    file.replace(0, update.header.size(), update.header);
    std::unique_ptr<cfb::Entry> back;
    if (Failed(cfb::read(file, back)) || !sameTree(*root, *back))
        abort();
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
    const HRESULT full = cfb::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), root);
    // The commits' check, which builds no tree, accepts exactly what a full read accepts.
    std::unique_ptr<cfb::Entry> checked;
    if (cfb::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), checked, cfb::ReadMode::CheckOnly) != full)
        abort();
    if (Failed(full))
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
    checkUpdateInPlace(data, size);
    QByteArray written;
    if (Failed(cfb::write(*root, written)))
        return 0; // names the format cannot hold are refused, not written
    std::unique_ptr<cfb::Entry> back;
    if (Failed(cfb::read(written, back)) || !sameTree(*root, *back))
        abort();
    return 0;
}
