#include "framework/project/form_classes.h"

#include <QHash>

#include <vector>

namespace vmo::kx {

namespace {

struct Initialization {
    std::function<void()> run;
    bool done = false;
};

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
    initializations().push_back({ std::move(init), false });
}

void RunUnitInitializations()
{
    // By index: a registration may add another.
    for (size_t i = 0; i < initializations().size(); ++i) {
        if (initializations()[i].done)
            continue;
        initializations()[i].done = true;
        const std::function<void()> run = initializations()[i].run;
        run();
    }
}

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
