// Component text from anywhere: parsing and reading must fail cleanly, never crash.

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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
