// A run-time package for the palette and package tests: two component classes, put on the
// page "Test Devices" by its palette procedure, and an item kind "Заметка" (key TESTNOTE),
// which goes with the package.

#include "framework/project/item_factory.h"
#include "framework/project/project_item.h"

#include "platform/rtti/binding.h"
#include "platform/vcl/component.h"
#include "platform/vcl/package.h"
#include "platform/vcl/palette.h"

namespace {

class TestTurnstile : public vmo::vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TestTurnstile(QObject* owner = nullptr) : vmo::vcl::Component(owner) { }
};

class TestScales : public vmo::vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TestScales(QObject* owner = nullptr) : vmo::vcl::Component(owner) { }
};

// {0BADCAFE-0000-4000-8000-00000000701E}
constexpr vmo::Guid NoteKind { 0x0BADCAFE, 0x0000, 0x4000,
    { 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x1E } };

vmo::rtti::ModuleId g_module = 0;

void registerAll()
{
    vmo::rtti::ClassBinding<TestTurnstile>(QStringLiteral("TTestTurnstile"), QStringLiteral("TComponent")).factory();
    vmo::rtti::ClassBinding<TestScales>(QStringLiteral("TTestScales"), QStringLiteral("TComponent")).factory();
    g_module = vmo::rtti::Registry::instance().currentModule();
    // Options 124: delete, rename, move, create, open; contents 6: script and meta info.
    vmo::kx::ProjectItemManager().RegisterFactory(nullptr, NoteKind,
        vmo::kx::TItemClass::of<vmo::kx::TProjectItem>(QStringLiteral("TProjectItem")),
        QStringLiteral("Заметка"), QStringLiteral("Заметки"), 124, 6, QString(), QStringLiteral("TNT"),
        QStringLiteral("Note"), QStringLiteral("TESTNOTE"), g_module);
}

void unregisterAll()
{
    vmo::kx::ProjectItemManager().UnregisterModuleFactories(g_module);
}

void registerPalette()
{
    vmo::vcl::RegisterComponents(QStringLiteral("Test Devices"), { QStringLiteral("TTestTurnstile"), QStringLiteral("TTestScales") });
}

} // namespace

VELMORA_PACKAGE("ide_palette_package", "Test devices", registerAll, unregisterAll, registerPalette)

#include "palette_package.moc"
