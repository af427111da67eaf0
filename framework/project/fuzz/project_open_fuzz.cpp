// Opens hostile application files through the project model: the item tree, attributes,
// meta info, scripts, forms and debug streams are read, then everything is written back.

#include "framework/project/debug_info.h"
#include "framework/project/item_factory.h"
#include "framework/project/projects.h"

#include "platform/storage/document.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace vmo;
using namespace vmo::kx;

namespace {

// Exercises one item, then its subtree depth first. The budget is passed by reference, so it
// bounds the whole tree and not each branch: starting from 400, the 401st call brings it to -1 and
// returns before touching its item.
void visit(TProjectItem* item, int& budget)
{
    if (--budget < 0)
        return;
    (void)item->GetPath();
    for (int i = 0; i < item->GetMetaInfoCount(); ++i)
        (void)item->GetMetaInfos(Variant(i))->Value.toDisplayString();
    item->Load();
    item->LoadDebugInfo();
    item->Unlock();
    for (int i = 0; i < item->GetItemCount(); ++i)
        visit(item->Child(i), budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "project_open_fuzz";
    static char* argv[] = { name, nullptr };
    // The static initialiser runs on the first input only; later inputs reuse the application
    // object and the registered item kinds.
    static QCoreApplication* app = [] {
        qputenv("VELMORA_DEBUG_LOG", "0");
        auto* a = new QCoreApplication(argc, argv);
        InitKXItems();
        stg::setLockWait(std::chrono::milliseconds(0));
        return a;
    }();
    static QTemporaryDir dir;
    (void)app;
    const QString file = dir.filePath(QStringLiteral("fuzz.vlap"));
    {
        // The enclosing block destroys the QFile, which flushes and closes it before OpenRootItem
        // reads the same path.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // Each input is written to the same path, so trees kept from the previous one are dropped
    // first.
    stg::detail::clearTreeCache();
    try {
        TRootItem* root = OpenRootItem(file);
        int budget = 400;
        visit(root, budget);
        root->Modified = true;
        root->Save();
        root->SaveChildren();
    } catch (const std::exception&) {
    }
    // Reached after a caught exception as well, so that projects opened for one input do not carry
    // over to the next.
    CloseProjects();
    return 0;
}
