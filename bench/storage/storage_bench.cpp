// Storage benchmark: a 20 MB application file with 2,000 items (20 folders of 100 items,
// each with attribute streams, a script under the mini-stream cut-off and a form above it).
// Reports the best of several runs for: reading every stream from a cold start, a warm
// per-operation open, a full rewrite (atomic replace with fsync), and libgsf's `gsf list`
// and `gsf cat` of every stream of the same file.
#include "platform/storage/attribute_codec.h"
#include "platform/storage/document.h"
#include "platform/storage/stg_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace vmo;
using namespace vmo::stg;

namespace {

// Mode for the elements written below the root. put() adds STGM_CREATE for streams, while
// readEverything() opens its elements with STGM_READ alone.
constexpr uint32_t RW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Together 20 x 100 = 2,000 items. With five streams each and the root's Title, buildFile() lists
// 10,001 stream paths.
constexpr int Folders = 20;
constexpr int ItemsPerFolder = 100;
constexpr int Runs = 5;

// Fills a buffer with lowercase letters from a xorshift generator, so the same seed gives the same
// bytes on every run of the program. The + 1 keeps seed 0 out of the all-zero state, which
// xorshift can never leave.
QByteArray pattern(qsizetype size, uint32_t seed)
{
    // The bytes may start uninitialized because the loop below writes every one of them.
    QByteArray out(size, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char('a' + x % 26);
    }
    return out;
}

// Reports a failed call on stderr and hands the outcome back, so a call can be checked inside a
// condition.
bool check(HRESULT hr, const char* what)
{
    if (Failed(hr))
        std::fprintf(stderr, "%s failed: %08X\n", what, unsigned(hr));
    return Succeeded(hr);
}

void put(Storage& s, const QString& name, const QByteArray& bytes)
{
    StreamPtr stream;
    if (check(s.CreateStream(name, RW | STGM_CREATE, stream), "CreateStream"))
        stream->Write(bytes);
}

void putValue(Storage& s, const QString& name, const Variant& v)
{
    QByteArray bytes;
    encodeAttribute(v, bytes);
    put(s, name, bytes);
}

// Builds the whole tree under one root and commits it once at the end; the item and folder
// pointers have gone out of scope by then. It appends to streamPaths without clearing it, so a
// second call with the same list would leave each path in it twice.
bool buildFile(const QString& file, QStringList& streamPaths)
{
    StoragePtr root;
    if (!check(StgUtils::CreateRootStorage(file, root), "CreateRootStorage"))
        return false;
    Guid kind;
    Guid::fromString(u"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", kind);
    root->SetClass(kind);
    putValue(*root, QStringLiteral("Title"), Variant(QStringLiteral("Магазин")));
    streamPaths << QStringLiteral("Title");
    uint32_t seed = 1;
    for (int f = 0; f < Folders; ++f) {
        StoragePtr folder;
        const QString folderName = QStringLiteral("Папка %1").arg(f);
        check(root->CreateStorage(folderName, RW, folder), "CreateStorage");
        for (int i = 0; i < ItemsPerFolder; ++i) {
            StoragePtr item;
            const QString itemName = QStringLiteral("Форма%1").arg(i);
            check(folder->CreateStorage(itemName, RW, item), "CreateStorage");
            item->SetClass(kind);
            putValue(*item, QStringLiteral("Name"), Variant(QStringLiteral("Form%1_%2").arg(f).arg(i)));
            putValue(*item, QStringLiteral("AutoLoad"), Variant(false));
            putValue(*item, QStringLiteral("Index"), Variant(i));
            // 3,000 bytes stay under the compound file's 4,096-byte mini-stream cut-off and the
            // 7,000 of RCDATA exceed it, so both storage paths are exercised. These two streams
            // make up nearly all of the file: 2,000 x 10,000 bytes = 20 MB. Each takes a new seed,
            // so the contents differ between items.
            put(*item, QStringLiteral("SCRIPT"), pattern(3000, seed++));
            put(*item, QStringLiteral("RCDATA"), pattern(7000, seed++));
            // Paths are written from the root with slashes, such as "Папка 0/Форма0/Name", because
            // main() passes them unchanged to gsf cat. The names must match the streams put above.
            for (const char* s : { "Name", "AutoLoad", "Index", "SCRIPT", "RCDATA" })
                streamPaths << folderName + u'/' + itemName + u'/' + QLatin1String(s);
        }
    }
    return check(root->Commit(), "Commit");
}

// Opens the root and reads every stream; returns the bytes read.
int64_t readEverything(const QString& file)
{
    StoragePtr root;
    if (!check(openRoot(file, STGM_READ, root), "openRoot"))
        return 0;
    int64_t total = 0;
    // An explicit stack replaces recursion. A child's pointer waits here after its parent's
    // pointer has been dropped, and the storage pushed last is read first.
    std::vector<StoragePtr> todo { root };
    while (!todo.empty()) {
        StoragePtr s = todo.back();
        todo.pop_back();
        std::vector<StatStg> elements;
        s->EnumElements(elements);
        for (const StatStg& e : elements) {
            if (e.type == STGTY_STORAGE) {
                StoragePtr child;
                if (check(s->OpenStorage(e.name, STGM_READ, child), "OpenStorage"))
                    todo.push_back(child);
            } else {
                StreamPtr stream;
                QByteArray bytes;
                // Only streams that both open and read in full are counted, so a failure shows as
                // a smaller total in the report.
                if (check(s->OpenStream(e.name, STGM_READ, stream), "OpenStream") && Succeeded(stream->ReadAll(bytes)))
                    total += bytes.size();
            }
        }
    }
    return total;
}

// Keeps the shortest run, since other load on the machine can only add time. runs must be at least
// 1, or the starting value of 1e300 is returned.
double bestMs(int runs, const std::function<void()>& body)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// Runs gsf with its output discarded, so that no terminal or pipe slows it. True needs a normal
// exit with code 0 within 120 seconds; a program that cannot be started gives false.
bool runTool(const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("gsf"), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // An optional argument names the directory to work in, and with it the disk being measured.
    // The temporary directory and the file in it are removed when main() returns.
    QTemporaryDir temp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/storage-bench-XXXXXX") : QString());
    if (!temp.isValid())
        return 1;
    const QString file = temp.filePath(QStringLiteral("shop.vlap"));
    QStringList streams;
    // Timed once only, because buildFile() appends to streams.
    const double createMs = bestMs(1, [&] { buildFile(file, streams); });
    const qint64 size = QFileInfo(file).size();
    std::printf("file: %.1f MB, %d items, %lld streams (created in %.0f ms)\n", double(size) / 1e6,
        Folders * ItemsPerFolder, static_cast<long long>(streams.size()), createMs);

    int64_t bytes = 0;
    const double coldMs = bestMs(Runs, [&] {
        // Cleared inside the timed body, so each of the runs has to parse the file again. Only the
        // tree cache is dropped, not the operating system's file cache.
        detail::clearTreeCache();
        bytes = readEverything(file);
    });
    std::printf("read every stream, cold (parse):      %8.1f ms  (%.1f MB of streams)\n", coldMs, double(bytes) / 1e6);
    readEverything(file); // leaves the tree cached
    const double warmMs = bestMs(Runs, [&] { bytes = readEverything(file); });
    std::printf("read every stream, warm (cached):     %8.1f ms\n", warmMs);
    // One open is too short to time well, so 1,000 are timed together and the milliseconds divided
    // by 1,000: a batch of 25 ms gives 0.025 ms. Each root is released at the end of its pass.
    const double opMs = bestMs(Runs, [&] {
        for (int i = 0; i < 1000; ++i) {
            StoragePtr root;
            StgUtils::OpenRootStorage(file, root);
        }
    }) / 1000.0;
    std::printf("one operation's open and release:     %8.3f ms\n", opMs);

    int round = 0;
    const double rewriteMs = bestMs(Runs, [&] {
        StoragePtr root;
        if (check(StgUtils::OpenRootStorage(file, root), "OpenRootStorage")) {
            // The rising number gives every run a different title, so each Commit has a real
            // change to write. Opening the root is part of the measured time.
            putValue(*root, QStringLiteral("Title"), Variant(QStringLiteral("Магазин %1").arg(++round)));
            check(root->Commit(), "Commit");
        }
    });
    std::printf("full rewrite (atomic replace, fsync): %8.1f ms   goal < 200 ms\n", rewriteMs);

    const double listMs = bestMs(Runs, [&] { runTool({ QStringLiteral("list"), file }); });
    // The arguments are cat, the file, then every path collected by buildFile(). Both gsf figures
    // include starting the process, which our own figures do not.
    const double catMs = bestMs(Runs, [&] { runTool(QStringList { QStringLiteral("cat"), file } + streams); });
    std::printf("libgsf: gsf list:                     %8.1f ms\n", listMs);
    std::printf("libgsf: gsf cat of every stream:      %8.1f ms   (ours, cold: %.1f ms)\n", catMs, coldMs);
    return 0;
}
