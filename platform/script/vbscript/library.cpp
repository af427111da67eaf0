/*
 * Holds the tables of library routines and constants, the lookups in them, and the argument
 * conversions that the routine groups share. initLibrary fills both tables once, with each group
 * adding its entries through addRoutine; afterwards libraryProc and libraryConstant only read.
 * Names are stored and looked up in lower case, which makes them ignore case, while a routine's
 * own name keeps its spelling. The conversion helpers take the routine's name so that an error can
 * say where it arose.
 */
#include "platform/script/vbscript/library.h"

#include "platform/script/vbscript/dates.h"
#include "platform/script/vbscript/library_support.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace vmo::script::vbscript {

namespace {

// The table is created on first use, so it exists whenever a registration asks for it, whatever
// the order of static initialisation.
QHash<QString, rtti::ProcInfo>& routines()
{
    static QHash<QString, rtti::ProcInfo> t;
    return t;
}

QHash<QString, Variant>& constants()
{
    static QHash<QString, Variant> t;
    return t;
}

std::optional<FormatSettings>& localeOverride()
{
    static std::optional<FormatSettings> s;
    return s;
}

void registerConstants()
{
    using detail::addConstant;
    static const struct {
        const char* name;
        int value;
    } numbers[] = {
        // VarType
        { "vbEmpty", 0 }, { "vbNull", 1 }, { "vbInteger", 2 }, { "vbLong", 3 }, { "vbSingle", 4 }, { "vbDouble", 5 },
        { "vbCurrency", 6 }, { "vbDate", 7 }, { "vbString", 8 }, { "vbObject", 9 }, { "vbError", 10 }, { "vbBoolean", 11 },
        { "vbVariant", 12 }, { "vbDataObject", 13 }, { "vbDecimal", 14 }, { "vbByte", 17 }, { "vbArray", 8192 },
        // MsgBox buttons, icons and answers
        { "vbOKOnly", 0 }, { "vbOKCancel", 1 }, { "vbAbortRetryIgnore", 2 }, { "vbYesNoCancel", 3 }, { "vbYesNo", 4 },
        { "vbRetryCancel", 5 }, { "vbCritical", 16 }, { "vbQuestion", 32 }, { "vbExclamation", 48 }, { "vbInformation", 64 },
        { "vbDefaultButton1", 0 }, { "vbDefaultButton2", 256 }, { "vbDefaultButton3", 512 }, { "vbDefaultButton4", 768 },
        { "vbApplicationModal", 0 }, { "vbSystemModal", 4096 }, { "vbOK", 1 }, { "vbCancel", 2 }, { "vbAbort", 3 },
        { "vbRetry", 4 }, { "vbIgnore", 5 }, { "vbYes", 6 }, { "vbNo", 7 },
        // comparisons, dates, tristate
        { "vbBinaryCompare", 0 }, { "vbTextCompare", 1 }, { "vbDatabaseCompare", 2 }, { "vbUseSystemDayOfWeek", 0 },
        { "vbSunday", 1 }, { "vbMonday", 2 }, { "vbTuesday", 3 }, { "vbWednesday", 4 }, { "vbThursday", 5 }, { "vbFriday", 6 },
        { "vbSaturday", 7 }, { "vbUseSystem", 0 }, { "vbFirstJan1", 1 }, { "vbFirstFourDays", 2 }, { "vbFirstFullWeek", 3 },
        { "vbGeneralDate", 0 }, { "vbLongDate", 1 }, { "vbShortDate", 2 }, { "vbLongTime", 3 }, { "vbShortTime", 4 },
        { "vbUseDefault", -2 }, { "vbTrue", -1 }, { "vbFalse", 0 }, { "vbObjectError", -2147221504 },
        // colours
        { "vbBlack", 0 }, { "vbRed", 0xFF }, { "vbGreen", 0xFF00 }, { "vbYellow", 0xFFFF }, { "vbBlue", 0xFF0000 },
        { "vbMagenta", 0xFF00FF }, { "vbCyan", 0xFFFF00 }, { "vbWhite", 0xFFFFFF },
    };
    for (const auto& n : numbers)
        addConstant(n.name, Variant(n.value));
    addConstant("vbCr", Variant(QStringLiteral("\r")));
    addConstant("vbLf", Variant(QStringLiteral("\n")));
    addConstant("vbCrLf", Variant(QStringLiteral("\r\n")));
    addConstant("vbNewLine", Variant(QStringLiteral("\r\n")));
    addConstant("vbTab", Variant(QStringLiteral("\t")));
    addConstant("vbFormFeed", Variant(QStringLiteral("\f")));
    addConstant("vbVerticalTab", Variant(QStringLiteral("\v")));
    // This is a string of one character with code zero, not a string without characters.
    addConstant("vbNullChar", Variant(QString(QChar(0))));
    addConstant("vbNullString", Variant(QString()));
}

} // namespace

namespace detail {

void addRoutine(const char* name, int minArgs, int maxArgs, Fn fn)
{
    rtti::ProcInfo p;
    p.name = QString::fromLatin1(name);
    p.minArgs = minArgs;
    // A negative maximum marks the routine as variadic, and the loop then describes only the
    // required parameters. MsgBox with 1 and 5 gets Arg1 to Arg5 with one required; Array with 0
    // and -1 gets no parameters.
    p.variadic = maxArgs < 0;
    for (int i = 0; i < std::max(maxArgs, minArgs); ++i)
        p.params.push_back(rtti::ParamInfo { QStringLiteral("Arg%1").arg(i + 1), rtti::TypeRef(), false, false, false });
    p.result = rtti::TypeRef();
    p.fn = std::move(fn);
    // A second routine whose name differs only in case replaces the first, since both have the
    // same key.
    routines().insert(p.name.toLower(), std::move(p));
}

void addConstant(const char* name, const Variant& value) { constants().insert(QString::fromLatin1(name).toLower(), value); }

QString textArg(const Variant& v, const char* routine)
{
    // Null is refused before the conversion, so the error names the library routine that received
    // it.
    if (v.isNull())
        raise(vberr::InvalidUseOfNull, QString::fromLatin1(routine));
    return vbText(v);
}

int longArg(const Variant& v, const char* routine)
{
    if (v.isNull())
        raise(vberr::InvalidUseOfNull, QString::fromLatin1(routine));
    return toLong(v);
}

double doubleArg(const Variant& v, const char* routine)
{
    if (v.isNull())
        raise(vberr::InvalidUseOfNull, QString::fromLatin1(routine));
    return toDouble(v);
}

double dateArg(const Variant& v0, const char* routine)
{
    // The kind is tested on the scalar value, not on the argument as passed.
    const Variant v = scalarOf(v0);
    switch (v.kind()) {
    case Variant::Kind::Null: raise(vberr::InvalidUseOfNull, QString::fromLatin1(routine));
    case Variant::Kind::Date: return v.rawDouble();
    case Variant::Kind::String: {
        double d = 0;
        // Date text is tried first, and only what fails there is read as a number of days. A text
        // that could be either is therefore a date.
        if (parseDateText(v.rawString(), d))
            return d;
        double n = 0;
        if (parseNumber(v.rawString(), n))
            return n;
        raise(errnum::TypeMismatch, QString::fromLatin1(routine));
    }
    default: {
        const double d = toDouble(v);
        // The range includes its lower end and excludes its upper one: 2958465.5 passes and
        // 2958466 is an invalid call.
        if (d < -657434.0 || d >= 2958466.0)
            raise(errnum::InvalidCall, QString::fromLatin1(routine));
        return d;
    }
    }
}

bool boolArg(const Variant& v, const char* routine)
{
    if (v.isNull())
        raise(vberr::InvalidUseOfNull, QString::fromLatin1(routine));
    return vbTruth(v);
}

// An argument passed as Empty counts as left out, so callers fall back to their default. The count
// is tested first because a[index] may be read only below it.
bool given(const rtti::CallArgs& a, int index) { return index < a.count && !a[index].isEmpty(); }

Qt::CaseSensitivity compareArg(const rtti::CallArgs& a, int index, const char* routine)
{
    if (!given(a, index))
        return Qt::CaseSensitive;
    // Null does not count as left out, so it raises an error in longArg instead of choosing the
    // default.
    const int c = longArg(a[index], routine);
    if (c < 0 || c > 2)
        invalidCall(routine);
    // Without the argument, or with 0, case matters; 1 and 2 both ignore it, and 3 has already
    // been refused.
    return c == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void invalidCall(const char* routine) { raise(errnum::InvalidCall, QString::fromLatin1(routine)); }

const FormatSettings& localeSettings()
{
    // Settings given by setLocaleSettings win over the system's. The system locale is read once,
    // at the first call without an override, so later changes to it do not show. A reference
    // obtained while an override is in force also sees the settings assigned after that.
    if (localeOverride())
        return *localeOverride();
    static const FormatSettings system = FormatSettings::fromSystemLocale();
    return system;
}

void setLocaleSettings(const FormatSettings& settings) { localeOverride() = settings; }

} // namespace detail

void initLibrary()
{
    // Each VbFrontend constructor calls this, but only the first call registers anything. Lookups
    // made before it find empty tables.
    static bool done = false;
    if (done)
        return;
    done = true;
    registerConstants();
    detail::registerStrings();
    detail::registerConversions();
    detail::registerDates();
    detail::registerNumbers();
    detail::registerArraysAndObjects();
}

const rtti::ProcInfo* libraryProc(const QString& name)
{
    const auto& t = routines();
    const auto it = t.constFind(name.toLower());
    // The pointer leads into the hash itself, and a later insert could move the entry. All
    // routines must therefore be registered before pointers are handed out.
    return it == t.cend() ? nullptr : &*it;
}

bool libraryConstant(const QString& name, Variant& out)
{
    const auto& t = constants();
    const auto it = t.constFind(name.toLower());
    // On a miss out keeps its former value, so callers must go by the result.
    if (it == t.cend())
        return false;
    out = *it;
    return true;
}

} // namespace vmo::script::vbscript
