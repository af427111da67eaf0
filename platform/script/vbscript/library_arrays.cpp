// Arrays, dialogs and objects: Array, UBound, LBound, MsgBox, InputBox, CreateObject,
// GetObject, RGB, ScriptEngine and its versions.
#include "platform/base/prompter.h"
#include "platform/script/host.h"
#include "platform/script/vbscript/dictionary.h"
#include "platform/script/vbscript/library_support.h"

namespace vmo::script::vbscript::detail {

namespace {

using rtti::CallArgs;

// The result refers to the array inside the argument, so it may be used only while that argument
// lives, as it does during a library call.
const VariantArray& arrayArg(const Variant& v, const char* routine)
{
    if (!v.isArray())
        raise(errnum::TypeMismatch, QString::fromLatin1(routine));
    return v.array();
}

int dimensionArg(const CallArgs& a, const VariantArray& arr, const char* routine)
{
    // Scripts count dimensions from 1 and bound() from 0: UBound(a, 2) asks for index 1, and a
    // missing argument means the first dimension. Zero or a number above dimCount() is out of
    // range.
    const int dim = given(a, 1) ? longArg(a[1], routine) : 1;
    if (dim < 1 || dim > arr.dimCount())
        raise(errnum::SubscriptOutOfRange, QString::fromLatin1(routine));
    return dim - 1;
}

} // namespace

void registerArraysAndObjects()
{
    addRoutine("Array", 0, -1, [](CallArgs& a) {
        // Bounds of 0 to -1 describe an array without elements. UBound then gives -1, so a loop
        // from 0 to UBound does not run.
        if (a.count == 0)
            return Variant(VariantArray({ { 0, -1 } }));
        // The arguments are copied into a new array, so it does not depend on the call's argument
        // list.
        return Variant::arrayOf(std::vector<Variant>(a.v, a.v + a.count));
    });
    addRoutine("UBound", 1, 2, [](CallArgs& a) {
        const VariantArray& arr = arrayArg(a[0], "UBound");
        return Variant(arr.bound(dimensionArg(a, arr, "UBound")).high);
    });
    addRoutine("LBound", 1, 2, [](CallArgs& a) {
        const VariantArray& arr = arrayArg(a[0], "LBound");
        return Variant(arr.bound(dimensionArg(a, arr, "LBound")).low);
    });
    // MsgBox(prompt, [buttons], [title]): the buttons, icon and default button flags and
    // the answers are the message box's own numbers.
    addRoutine("MsgBox", 1, 5, [](CallArgs& a) {
        // The fourth and fifth arguments are accepted but not used.
        const QString text = textArg(a[0], "MsgBox");
        const int flags = given(a, 1) ? longArg(a[1], "MsgBox") : 0;
        // The low four bits select the set of buttons, of which 0 to 5 exist. vbYesNo + vbQuestion
        // is 36, whose low bits are 4, and passes; 6 is an invalid call.
        if (flags < 0 || (flags & 0xF) > 5)
            invalidCall("MsgBox");
        const QString title = given(a, 2) ? textArg(a[2], "MsgBox") : QString();
        // The answer is returned as a 16-bit value, which scripts see as an Integer and not as a
        // Long.
        return Variant::smallint(int16_t(Prompter::current().MessageBox(text, title, uint32_t(flags))));
    });
    // InputBox(prompt, [title], [default]): the text entered, "" when cancelled.
    addRoutine("InputBox", 1, 7, [](CallArgs& a) {
        const QString prompt = textArg(a[0], "InputBox");
        const QString title = given(a, 1) ? textArg(a[1], "InputBox") : QString();
        // The variable carries the default text into the dialog and the entered text out of it.
        // Arguments after the third are accepted but not used.
        QString value = given(a, 2) ? textArg(a[2], "InputBox") : QString();
        if (!Prompter::current().InputQuery(title, prompt, value))
            return Variant(QString());
        return Variant(value);
    });
    // CreateObject(class, [server]): Scripting.Dictionary is the language's own; every
    // other class goes through the automation bridge.
    addRoutine("CreateObject", 1, 2, [](CallArgs& a) {
        const QString progId = textArg(a[0], "CreateObject").trimmed();
        // A server name that is not empty ends the call before the class is looked at, so it is
        // refused for Scripting.Dictionary too.
        if (given(a, 1) && !textArg(a[1], "CreateObject").isEmpty())
            raise(462, progId);
        if (progId.compare(QLatin1String("Scripting.Dictionary"), Qt::CaseInsensitive) == 0)
            return newDictionary();
        QString reason;
        // Whatever the bridge throws is reduced to its message, and one new error with the
        // language's own number and source is raised below. ScriptError is caught first so that
        // its own message() is used rather than what().
        try {
            return createOleObject(progId);
        } catch (const ScriptError& e) {
            reason = e.message();
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
        ScriptError err(QStringLiteral("%1: '%2' (%3)").arg(errorText(vberr::CannotCreateObject), progId, reason),
                        QStringLiteral("EOleException"));
        err.setNumber(vberr::CannotCreateObject);
        err.setSource(runtimeSource());
        throw err;
    });
    // The body only raises an error and returns nothing, so the return type has to be written out
    // for the lambda to fit Fn.
    addRoutine("GetObject", 0, 2, [](CallArgs&) -> Variant {
        raise(vberr::CannotCreateObject, QStringLiteral("GetObject"));
    });
    addRoutine("RGB", 3, 3, [](CallArgs& a) {
        // Each part is limited to 0 to 255 before the shift, so it cannot spill into its
        // neighbour. Red is the lowest byte, as in vbRed: RGB(300, -5, 16) becomes 255, 0 and 16,
        // which gives 255 + 16 * 65536 = 1048831.
        auto part = [&](int i) { return std::clamp(longArg(a[i], "RGB"), 0, 255); };
        return Variant(part(0) | part(1) << 8 | part(2) << 16);
    });
    addRoutine("ScriptEngine", 0, 0, [](CallArgs&) { return Variant(QStringLiteral("VBScript")); });
    addRoutine("ScriptEngineMajorVersion", 0, 0, [](CallArgs&) { return Variant(5); });
    addRoutine("ScriptEngineMinorVersion", 0, 0, [](CallArgs&) { return Variant(8); });
    addRoutine("ScriptEngineBuildVersion", 0, 0, [](CallArgs&) { return Variant(1); });
}

} // namespace vmo::script::vbscript::detail
