// Parses, compiles and outlines arbitrary text as JavaScript, and reads it as JSON:
// nothing may crash, every failure is a ScriptError.
#include "platform/script/frontend.h"
#include "platform/script/jscript/library.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const vmo::script::Frontend* f = vmo::script::findLanguage(QStringLiteral("JavaScript"));
    try {
        f->compile(text, QStringLiteral("fuzz"));
    } catch (const vmo::script::ScriptError&) {
    }
    try {
        vmo::script::Program empty;
        f->compileExpression(text, empty, nullptr);
    } catch (const vmo::script::ScriptError&) {
    }
    try {
        vmo::script::js::parseJson(text);
    } catch (const vmo::script::ScriptError&) {
    }
    f->outline(text);
    f->isIdentifier(text);
    int caret = 0;
    f->addEventHandler(text, QStringLiteral("Button1Click"), nullptr, &caret);
    return 0;
}
