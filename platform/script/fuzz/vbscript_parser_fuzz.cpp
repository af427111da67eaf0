// Parses, compiles and outlines arbitrary text as VBScript: nothing may crash, every
// failure is a ScriptError with a position.
#include "platform/script/frontend.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const vmo::script::Frontend* f = vmo::script::findLanguage(QStringLiteral("VBScript"));
    try {
        f->compile(text, QStringLiteral("fuzz"));
    } catch (const vmo::script::ScriptError& e) {
        if (!e.hasPosition())
            __builtin_trap();
    }
    try {
        vmo::script::Program empty;
        empty.frontend = f;
        f->compileExpression(text, empty, nullptr);
    } catch (const vmo::script::ScriptError&) {
    }
    f->outline(text);
    f->isIdentifier(text);
    int caret = 0;
    f->addEventHandler(text, QStringLiteral("Button1Click"), nullptr, &caret);
    return 0;
}
