/*
 * Maps errors between the exceptions of the runtime and the Err object that scripts see. An error
 * is thrown as a ScriptError, by raise or by the script's own Err.Raise; setErr then passes it
 * through translate and copies it into the thread's ErrState. ErrObject holds no data and reads or
 * writes that state. A nonempty source marks an error as already in the language's terms, so
 * translate leaves it alone.
 */
#include "platform/script/vbscript/errors.h"

#include "platform/rtti/dispatch.h"
#include "platform/script/vbscript/operators.h"

#include <QRegularExpression>

namespace vmo::script::vbscript {

namespace {

struct Text {
    int number;
    const char* text;
};
// errorText scans this table and takes the first match, so a number should appear only once.
const Text texts[] = {
    { 3, "Return without GoSub" },
    { 5, "Invalid procedure call or argument" },
    { 6, "Overflow" },
    { 7, "Out of memory" },
    { 9, "Subscript out of range" },
    { 10, "This array is fixed or temporarily locked" },
    { 11, "Division by zero" },
    { 13, "Type mismatch" },
    { 14, "Out of string space" },
    { 28, "Out of stack space" },
    { 35, "Sub or Function not defined" },
    { 48, "Error in loading DLL" },
    { 51, "Internal error" },
    { 53, "File not found" },
    { 58, "File already exists" },
    { 61, "Disk full" },
    { 70, "Permission denied" },
    { 76, "Path not found" },
    { 91, "Object variable not set" },
    { 92, "For loop not initialized" },
    { 94, "Invalid use of Null" },
    { 424, "Object required" },
    { 429, "Automation server can't create object" },
    { 430, "Class doesn't support Automation" },
    { 438, "Object doesn't support this property or method" },
    { 440, "Automation error" },
    { 445, "Object doesn't support this action" },
    { 449, "Argument not optional" },
    { 450, "Wrong number of arguments or invalid property assignment" },
    { 451, "Object not a collection" },
    { 457, "This key is already associated with an element of this collection" },
    { 458, "Variable uses an Automation type not supported in VBScript" },
    { 500, "Variable is undefined" },
    { 501, "Illegal assignment" },
    { 502, "Object not safe for scripting" },
    { 505, "Invalid or unqualified reference" },
    { 506, "Class not defined" },
    { 507, "An exception occurred" },
    { 32811, "Element not found" },
};

// Classes of the runtime's own errors and the numbers they stand for.
struct ClassNumber {
    const char* cls;
    int number;
};
const ClassNumber classNumbers[] = {
    { "EDivByZero", errnum::DivisionByZero },    { "EZeroDivide", errnum::DivisionByZero },
    { "EInvalidOp", errnum::Overflow },          { "EOverflow", errnum::Overflow },
    { "EIntOverflow", errnum::Overflow },        { "ERangeError", errnum::SubscriptOutOfRange },
    { "EVariantError", errnum::TypeMismatch },   { "EConvertError", errnum::TypeMismatch },
    { "EInvalidCast", errnum::TypeMismatch },    { "EAccessViolation", errnum::ObjectRequired },
    { "EInvalidOperation", errnum::ObjectRequired }, { "EStackOverflow", errnum::OutOfStackSpace },
    { "EOutOfMemory", errnum::OutOfMemory },
};

// Returns 0 for a class not in the table, which translate reads as "no known number"; 0 must
// therefore not be used as a number in classNumbers.
int numberOfClass(const QString& cls)
{
    for (const ClassNumber& c : classNumbers)
        if (cls.compare(QLatin1String(c.cls), Qt::CaseInsensitive) == 0)
            return c.number;
    return 0;
}

// The exception class an error of the language raises as, so that handlers in other
// languages ("on E: EDivByZero do") recognise the common ones.
QString classOfNumber(int number)
{
    // Not an exact inverse of numberOfClass: EZeroDivide and EDivByZero share one number, and that
    // number comes back as EDivByZero. Numbers without a class of their own become EOleException.
    switch (number) {
    case errnum::DivisionByZero: return QStringLiteral("EDivByZero");
    case errnum::Overflow: return QStringLiteral("EOverflow");
    case errnum::SubscriptOutOfRange: return QStringLiteral("ERangeError");
    case errnum::TypeMismatch: return QStringLiteral("EVariantError");
    case errnum::OutOfStackSpace: return QStringLiteral("EStackOverflow");
    default: return QStringLiteral("EOleException");
    }
}

// The name a runtime message quotes ("TForm has no member 'Foo'" gives Foo).
QString quotedName(const QString& message)
{
    // Takes the first quoted part only, and gives an empty string when the message quotes nothing.
    static const QRegularExpression re(QStringLiteral("'([^']*)'"));
    const QRegularExpressionMatch m = re.match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

// HelpFile and HelpContext of the next error recorded, given by Raise.
struct PendingHelp {
    QString file;
    int context = 0;
};
// Per thread: Raise fills it just before throwing, and setErr takes the values out and resets
// them.
PendingHelp& pendingHelp()
{
    thread_local PendingHelp help;
    return help;
}

// A stateless view of the running thread's ErrState. Member indices are positions in lookup's name
// table, and get, set and call use them as bare numbers: 0 to 4 are the properties, 5 is Raise and
// 6 is Clear.
class ErrObject final : public rtti::Dispatch, public ValueObject {
public:
    QString className() const override { return QStringLiteral("ErrObject"); }
    const void* shapeKey() const override { return &s_shape; }
    Variant defaultValue() override { return Variant(errState().number); }

    bool lookup(const QString& name, rtti::MemberRef& ref) override
    {
        static const char* names[] = { "Number", "Description", "Source", "HelpFile", "HelpContext", "Raise", "Clear" };
        for (int i = 0; i < 7; ++i)
            if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
                // The split at 5 relies on the properties coming before the methods in names;
                // reordering that list means changing the switches below as well.
                ref = rtti::MemberRef { i < 5 ? rtti::MemberKind::Property : rtti::MemberKind::Method, i, nullptr };
                return true;
            }
        return false;
    }
    bool defaultMember(rtti::MemberRef& ref) override
    {
        ref = rtti::MemberRef { rtti::MemberKind::Property, 0, nullptr };
        return true;
    }
    Variant get(const rtti::MemberRef& ref, rtti::CallArgs& args) override
    {
        const ErrState& s = errState();
        switch (ref.index) {
        case 0: return Variant(s.number);
        case 1: return Variant(s.description);
        case 2: return Variant(s.source);
        case 3: return Variant(s.helpFile);
        case 4: return Variant(s.helpContext);
        // Indices 5 and 6 end in call and 0 to 4 end here, so the two functions do not pass an
        // index back and forth. A new index must be handled in one of them.
        default: return call(ref, args);
        }
    }
    void set(const rtti::MemberRef& ref, rtti::CallArgs&, const Variant& value) override
    {
        // Assigning a member changes that field alone: setting Number neither raises an error nor
        // updates Description.
        ErrState& s = errState();
        switch (ref.index) {
        case 0: s.number = toLong(value); break;
        case 1: s.description = vbText(value); break;
        case 2: s.source = vbText(value); break;
        case 3: s.helpFile = vbText(value); break;
        case 4: s.helpContext = toLong(value); break;
        default: raise(errnum::NoSuchMember);
        }
    }
    Variant call(const rtti::MemberRef& ref, rtti::CallArgs& args) override
    {
        if (ref.index == 6) {
            clearErr();
            return Variant();
        }
        if (ref.index != 5)
            return get(ref, args);
        // Raise number, [source], [description], [helpfile], [helpcontext]
        if (args.count < 1 || args.count > 5)
            raise(errnum::WrongArgumentCount, QStringLiteral("Raise"));
        const int number = toLong(args[0]);
        // 0 is the number of the cleared state, so it cannot be raised as an error.
        if (number == 0)
            raise(errnum::InvalidCall, QStringLiteral("Raise"));
        // An argument passed as Empty counts as left out. Raise 11 alone thus gets the description
        // "Division by zero", the runtime's source and the class EDivByZero.
        auto given = [&](int i) { return i < args.count && !args[i].isEmpty(); };
        const QString source = given(1) ? vbText(args[1]) : runtimeSource();
        const QString description = given(2) ? vbText(args[2]) : errorText(number);
        // The help values travel beside the exception, not in it. They are stored last, after the
        // arguments have been converted, so a failing conversion leaves no help behind for its own
        // error.
        pendingHelp() = PendingHelp { given(3) ? vbText(args[3]) : QString(), given(4) ? toLong(args[4]) : 0 };
        ScriptError e(description, classOfNumber(number));
        e.setNumber(number);
        e.setSource(source);
        throw e;
    }

private:
    static const int s_shape;
};
const int ErrObject::s_shape = 0;

} // namespace

QString errorText(int number)
{
    for (const Text& t : texts)
        if (t.number == number)
            return QString::fromLatin1(t.text);
    return QStringLiteral("Unknown runtime error");
}

QString runtimeSource() { return QStringLiteral("VBScript runtime error"); }

void raise(int number, const QString& detail)
{
    // raise(13, "x") gives the message "Type mismatch: 'x'". Setting the source here keeps
    // translate from replacing that text later. Err itself does not change until setErr records
    // the error.
    QString text = errorText(number);
    if (!detail.isEmpty())
        text += QStringLiteral(": '%1'").arg(detail);
    ScriptError e(text, classOfNumber(number));
    e.setNumber(number);
    e.setSource(runtimeSource());
    throw e;
}

void translate(ScriptError& e)
{
    // A source already present means the error was translated or raised in the language's terms; a
    // second pass would lose its detail. Syntax errors pass through unchanged.
    if (!e.source().isEmpty() || e.syntax)
        return;
    if (e.number() != 0) {
        // An error of the runtime itself: the language's text (and the name it is about).
        QString text = errorText(e.number());
        if (e.number() == errnum::NoSuchMember || e.number() == errnum::UndefinedName) {
            // The name must be read from the old message before setMessage replaces it. Only these
            // two numbers get a name added; for others the quoted part is dropped with the old
            // text.
            const QString name = quotedName(e.message());
            if (!name.isEmpty())
                text += QStringLiteral(": '%1'").arg(name);
        }
        e.setSource(runtimeSource());
        e.setMessage(text);
        return;
    }
    // A native's or another language's error keeps its text; its class tells where it
    // came from, and gives the number of the common kinds.
    const int number = numberOfClass(e.className());
    // An EConvertError becomes a type mismatch, while a class missing from the table reports
    // Foreign. The message is not touched in either case.
    e.setNumber(number ? number : vberr::Foreign);
    e.setSource(e.className());
}

ErrState& errState()
{
    // The reference stays valid for the life of the thread, and clearErr resets the same object in
    // place, so a holder sees the cleared values.
    thread_local ErrState state;
    return state;
}

void clearErr() { errState() = ErrState(); }

void setErr(ScriptError& e)
{
    // Translates the caller's exception in place, so if it is thrown on it carries the same
    // number, source and text as Err.
    translate(e);
    ErrState& s = errState();
    s.number = e.number();
    s.description = e.message();
    s.source = e.source();
    PendingHelp& help = pendingHelp();
    // exchange empties the pending values as it reads them; otherwise the next error, raised
    // without help, would show this one's file and context.
    s.helpFile = std::exchange(help.file, QString());
    s.helpContext = std::exchange(help.context, 0);
}

Variant errObject()
{
    // Created on the thread's first call and shared by later ones. Since the object reads errState
    // on each access, it need not be refreshed when a new error is recorded.
    thread_local Variant err(ObjectPtr(std::make_shared<ErrObject>()));
    return err;
}

} // namespace vmo::script::vbscript
