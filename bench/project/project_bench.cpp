// Project model benchmark: an application file of 2,000 items (20 folders of 99 units and
// forms, each with its attributes, two meta values and a script of about 100 bytes, 200 KB
// of scripts in all). Times, best and median of several runs:
//   open + walk   OpenRootItem, then every item's path, name and meta values
//   save one      load one unit, change its script, Save (also the worst run)
//   close         CloseProjects
// "cold" drops the parsed trees the storage keeps between operations before opening.

#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/item_designer.h"
#include "framework/project/projects.h"
#include "framework/testing/app_file_builder.h"

#include "platform/storage/document.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vmo;
using namespace vmo::kx;

namespace {

// Builds one application file in a temporary folder, then goes over it in seven runs of two
// passes, one with the storage's parsed trees dropped and one with them kept. Each pass opens the
// file, walks the tree, loads, edits and saves one unit, and closes. That order matters: the unit
// comes from the opened root and is loaded before its script changes. Edits stay in the file, so
// later passes open what earlier ones saved.
constexpr int Folders = 20;
// With the folders themselves this makes 20 + 20 * 99 = 2,000 items; walk also counts the root it
// starts from.
constexpr int ItemsPerFolder = 99;
constexpr int Runs = 7;

// arg replaces every copy of a marker, so folder 7, item 55 gives both "item 7.55" and "Total := 7
// * 55".
QString scriptText(int folder, int item)
{
    return QStringLiteral("// item %1.%2\nvar Total;\nbegin\n  Total := %1 * %2;\n  if Total > 100 then\n    ShowMessage(IntToStr(Total));\nend.\n")
        .arg(folder)
        .arg(item);
}

void build(const QString& file, int64_t& scriptBytes)
{
    testing::AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Bench"));
    scriptBytes = 0;
    for (int f = 0; f < Folders; ++f) {
        testing::ItemBuilder& folder = app.root().add(ITEMID_FOLDER, QStringLiteral("Folder%1").arg(f));
        for (int i = 0; i < ItemsPerFolder; ++i) {
            // Items 0, 10, ... 90 are forms, 10 in a folder beside 89 units; Item55, which main
            // edits, is a unit.
            const Guid kind = i % 10 == 0 ? ITEMID_FORM : ITEMID_UNIT;
            const QString script = scriptText(f, i);
            // size() counts UTF-16 units, which equal bytes here because the script is plain
            // ASCII.
            scriptBytes += script.size();
            folder.add(kind, QStringLiteral("Item%1").arg(i))
                .script(script)
                .meta(QStringLiteral("Author"), QStringLiteral("Автор"), Variant(QStringLiteral("Bench")))
                .meta(QStringLiteral("Rate"), QString(), Variant(i));
        }
    }
    if (Failed(app.write(file))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        std::exit(1);
    }
}

struct Stats {
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(double(ns) / 1e6); }
    // Like worst and median, needs at least one add first: an empty vector has no element to read.
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double worst() const { return *std::max_element(ms.begin(), ms.end()); }
    // Sorts a copy, so ms keeps its order. Seven values give index 3, the middle one; the 14 close
    // times give index 7, the upper of the two middle ones.
    double median() const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

// Returns the size of the subtree with the item itself, so a folder of 99 childless items gives
// 100.
int walk(TProjectItem* item)
{
    int n = 1;
    // Being volatile, the sum must really be stored, which keeps the compiler from dropping reads
    // whose results nobody uses.
    volatile qsizetype sink = item->GetPath().size() + item->Name.size();
    for (int i = 0; i < item->GetMetaInfoCount(); ++i)
        sink = sink + item->GetMetaInfos(Variant(i))->Value.toDisplayString().size();
    for (int i = 0; i < item->GetItemCount(); ++i)
        n += walk(item->Child(i));
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    // An argument chooses the directory, and so the disk, to measure on; with an empty template Qt
    // picks the place.
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/project-bench-XXXXXX") : QString());
    const QString file = tmp.filePath(QStringLiteral("bench.vlap"));
    InitKXItems();
    int64_t scriptBytes = 0;
    build(file, scriptBytes);

    Stats openCold, openWarm, load, save, close;
    int items = 0;
    for (int run = 0; run < Runs; ++run) {
        // Cold comes first, so the warm pass can use the trees left in memory since then.
        for (bool cold : { true, false }) {
            if (cold)
                stg::detail::clearTreeCache();
            QElapsedTimer t;
            t.start();
            TRootItem* root = OpenRootItem(file);
            items = walk(root);
            (cold ? openCold : openWarm).add(t.nsecsElapsed());

            t.restart();
            TProjectItem* unit = root->GetItem(QStringLiteral("Folder7\\Item55"));
            if (Failed(unit->Load()))
                return 1;
            // Load and save are recorded in the warm pass only, 7 figures each, while close is
            // recorded in both.
            if (!cold)
                load.add(t.nsecsElapsed());
            t.restart();
            // The text is rebuilt rather than appended to, so the script does not grow from run to
            // run. The timer is already running, so composing and setting it count towards the
            // save.
            unit->Designer->scripter().setScriptText(scriptText(7, 55) + QStringLiteral("// changed %1\n").arg(run));
            unit->Modified = true;
            if (Failed(unit->Save()))
                return 1;
            if (!cold)
                save.add(t.nsecsElapsed());

            t.restart();
            CloseProjects();
            close.add(t.nsecsElapsed());
        }
    }
    DoneKXItems();
    // The script total dates from build, while the file size is read now, after the last save.
    std::printf("project model: %d items, %.0f KB of scripts, file %.0f KB\n", items, double(scriptBytes) / 1024.0,
        double(QFileInfo(file).size()) / 1024.0);
    std::printf("  open + walk, cold   best %7.1f ms   median %7.1f ms   (goal < 150 ms)\n", openCold.best(), openCold.median());
    std::printf("  open + walk, warm   best %7.1f ms   median %7.1f ms\n", openWarm.best(), openWarm.median());
    std::printf("  load one item       best %7.1f ms   median %7.1f ms\n", load.best(), load.median());
    std::printf("  save one item       best %7.1f ms   median %7.1f ms   worst %7.1f ms   (goal < 100 ms)\n", save.best(),
        save.median(), save.worst());
    std::printf("  close               best %7.1f ms   median %7.1f ms\n", close.best(), close.median());
    return 0;
}
