// Component text from anywhere, as a whole form and as a clipboard fragment pasted into
// one: parsing and reading must fail cleanly, never crash.

#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/stream/component_text.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>

using namespace vmo::vcl;

namespace {
void initialise()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vcl_stream_fuzz";
    static char* argv[] = { name, nullptr };
    new QApplication(argc, argv);
    registerComponentClasses();
}
} // namespace

// Fonts and styles are loaded once per process, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initialise();
    return 0;
}

// What the windowing libraries keep for the life of the process is not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libQt6Core\nleak:libglib\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    initialise();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        Form root;
        readComponent(bytes, &root);
        // What was read must write out again.
        (void)writeComponent(&root);
    } catch (const vmo::rtti::Error&) {
    } catch (const vmo::VariantError&) {
    }
    try {
        Form root;
        FragmentOptions options;
        options.dropUnresolved = true;
        int n = 0;
        options.rename = [&n](const QString&, const QString&) { return QStringLiteral("Pasted%1").arg(++n); };
        const std::vector<Component*> made = readFragment(bytes, &root, options);
        if (!made.empty())
            (void)writeFragment(&root, std::vector<Component*>(root.components().begin(), root.components().end()));
    } catch (const vmo::rtti::Error&) {
    } catch (const vmo::VariantError&) {
    }
    // References to other modules kept pending, then resolved against a module of any name.
    try {
        PendingReferences pending;
        ReadOptions options;
        options.pending = &pending;
        options.skipProperty = [](const StreamError&) { };
        Form root;
        readComponent(bytes, &root, options);
        DataModule later;
        later.setName(QStringLiteral("Later"));
        pending.resolve([&later](const QString&) -> Component* { return &later; }, [](Component*, const StreamError&) { });
        (void)pending.takeUnresolved();
    } catch (const vmo::rtti::Error&) {
    } catch (const vmo::VariantError&) {
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
