/*
 * Keeps two process-wide registries: start and end functions of units, and initial layouts by form
 * class. Units start in the order added and end in reverse, with a flag per entry pairing each end
 * with a start that ran.
 */
#include "framework/project/form_classes.h"

#include <QHash>

#include <vector>

namespace vmo::kx {

namespace {

struct Initialization {
    std::function<void()> run;
    std::function<void()> finalize;
    bool done = false;
};

// Built on first use, so units can register during static initialisation whatever the order of the
// source files.
std::vector<Initialization>& initializations()
{
    static std::vector<Initialization> list;
    return list;
}

QHash<QString, std::function<QByteArray()>>& layouts()
{
    static QHash<QString, std::function<QByteArray()>> map; // by lower-case class name
    return map;
}

} // namespace

void AddUnitInitialization(std::function<void()> init)
{
    initializations().push_back({ std::move(init), nullptr, false });
}

void AddUnitInitialization(std::function<void()> init, std::function<void()> done)
{
    initializations().push_back({ std::move(init), std::move(done), false });
}

void RunUnitInitializations()
{
    // By index: a registration may add another.
    for (size_t i = 0; i < initializations().size(); ++i) {
        if (initializations()[i].done)
            continue;
        // Marked before the call, so a nested run does not start it twice.
        initializations()[i].done = true;
        // Copied because a registration added by run may reallocate the vector.
        const std::function<void()> run = initializations()[i].run;
        run();
    }
}

void RunUnitFinalizations()
{
    // Units end in the reverse order of their start; one whose start has not run has nothing
    // to take back.
    for (size_t i = initializations().size(); i-- > 0;) {
        if (!initializations()[i].done)
            continue;
        // Clearing the mark lets a later start run this unit again.
        initializations()[i].done = false;
        const std::function<void()> finalize = initializations()[i].finalize;
        if (finalize)
            finalize();
    }
}

// Registering a class again, in any letter case, replaces its layout.
void RegisterInitialLayout(const QString& formClass, std::function<QByteArray()> layout)
{
    layouts().insert(formClass.toLower(), std::move(layout));
}

QByteArray InitialLayout(const QString& formClass)
{
    const auto it = layouts().constFind(formClass.toLower());
    return it == layouts().constEnd() || !it.value() ? QByteArray() : it.value()();
}

} // namespace vmo::kx
