// A run-time package for the palette tests: two component classes, put on the page
// "Test Devices" by its palette procedure.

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

void registerAll()
{
    vmo::rtti::ClassBinding<TestTurnstile>(QStringLiteral("TTestTurnstile"), QStringLiteral("TComponent")).factory();
    vmo::rtti::ClassBinding<TestScales>(QStringLiteral("TTestScales"), QStringLiteral("TComponent")).factory();
}

void registerPalette()
{
    vmo::vcl::RegisterComponents(QStringLiteral("Test Devices"), { QStringLiteral("TTestTurnstile"), QStringLiteral("TTestScales") });
}

} // namespace

VELMORA_PACKAGE("ide_palette_package", "Test devices", registerAll, nullptr, registerPalette)

#include "palette_package.moc"
