// The DelphiScript library: string, date, math, variant, file and dialog routines with
// the class library's behaviour.
#include "platform/script/delphi/library.h"

#include "platform/base/numbers.h"
#include "platform/rtti/registry.h"
#include "platform/script/error.h"
#include "platform/script/format.h"
#include "platform/base/prompter.h"
#include "platform/script/host.h"
#include "platform/script/value_ops.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

namespace vmo::script::delphi {

using rtti::CallArgs;
using rtti::ProcInfo;

namespace {

// The one store behind add and libraryProc, created on first use. It stays empty until initLibrary
// has run.
QHash<QString, ProcInfo>& table()
{
    static QHash<QString, ProcInfo> t = [] {
        QHash<QString, ProcInfo> empty;
        empty.reserve(512); // the library's routines and constants, without growing on the way
        return empty;
    }();
    return t;
}

// The key of a routine's name: ASCII names fold without the Unicode tables.
QString lowerKey(QStringView name)
{
    // Filled in place below; each character is written before the key is returned. Both add and
    // libraryProc build their keys here, so a name is found in whatever case a script spells it.
    QString key(name.size(), Qt::Uninitialized);
    QChar* out = key.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // One character outside ASCII sends the whole name to Qt's Unicode folding, and the partly
        // filled key is dropped.
        if (c >= 0x80)
            return name.toString().toLower();
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
    }
    return key;
}

// Registers one routine from its Pascal-style signature. A routine whose last parameters may be
// left out passes minArgs and checks a.count before it relies on them, as Copy does with 2 of its
// 3. A second routine with the same name, ignoring case, replaces the first.
void add(const char* name, const char* type, std::function<Variant(CallArgs&)> fn, int minArgs = -1)
{
    ProcInfo p;
    p.name = QString::fromLatin1(name);
    // "(params): Result", "(params)" or ": Result"; the types are ASCII.
    const QLatin1String t(type);
    if (t.startsWith(u'(')) {
        qsizetype close = t.indexOf(u')');
        if (close < 0)
            close = t.size();
        // For "(S: Variant): Integer" the bracket closes at index 11, so the 10 characters "S:
        // Variant" are the parameters and " Integer" after the colon is the result. With no colon
        // the routine is a procedure and its result is Void.
        p.params = rtti::parseParams(QString(t.sliced(1, close - 1)));
        const QLatin1String rest = t.sliced(close + 1).trimmed();
        p.result = rest.startsWith(u':') ? rtti::parseType(QString(rest.sliced(1))) : rtti::TypeRef(rtti::TypeKind::Void);
    }
    p.fn = std::move(fn);
    p.minArgs = minArgs;
    table().insert(lowerKey(p.name), std::move(p));
}

// Marked noreturn so that lambdas which return a Variant can end with a call to it.
[[noreturn]] void convertError(const QString& msg) { throw ScriptError(msg, QStringLiteral("EConvertError")); }

QString str(const Variant& v) { return textOf(v); }

// Reads a date argument and turns a failed conversion into an EConvertError that quotes the value,
// so the date routines report bad input alike.
double dateOf(const Variant& v)
{
    try {
        return v.toDate();
    } catch (const VariantError&) {
        convertError(QStringLiteral("'%1' is not a valid date").arg(v.toDisplayString()));
    }
}

// The file routines below look for forward slashes alone, so each name passes through here first.
// The paths they return therefore have forward slashes even if the script wrote backslashes.
QString path(const Variant& v) { return textOf(v).replace(u'\\', u'/'); }

// A sign, then decimal digits or $/0x hexadecimal ones, within Int64; leading blanks are
// skipped, trailing ones are not (as Val does).
bool parseIntText(const QString& raw, int64_t& out)
{
    QStringView s(raw);
    // Control characters up to 32 count as blanks, so a tab is skipped as well: " 42" is read, "42
    // " is refused.
    while (!s.isEmpty() && s.front().unicode() <= 32)
        s = s.mid(1);
    if (s.isEmpty() || s.back().unicode() <= 32)
        return false;
    return parseInteger(s, out);
}

// The decimal separator is the one the runtime writes (FloatToStr, FormatFloat, Format):
// StrToFloat reads it and no other character, so "1,234" is no number rather than 1.234.
// NaN, infinities and values beyond Double are no numbers either.
bool parseFloatText(const QString& s, double& out) { return parseFloat(s, out, FormatSettings::invariant().decimalSeparator); }

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int64_t roundHalfEven(double d)
{
    return int64_t(std::nearbyint(d)); // the default rounding mode is to nearest, ties to even
}

// Keeps results in the smaller type when they fit: 2147483647 stays an Integer, 2147483648 becomes
// an Int64.
Variant intOrInt64(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX ? Variant(int(v)) : Variant(v);
}

// String positions in scripts count from 1 while QString counts from 0, hence the index - 1 in the
// routines below. A routine changes its own copy of the text; a var parameter reaches the caller
// only through writeBack.
void registerStrings()
{
    add("Length", "(S: Variant): Integer", [](CallArgs& a) {
        // An array gives the element count of its first dimension, or 0 if it has no dimensions.
        // Other values are measured as text, in UTF-16 units.
        if (a[0].isArray()) {
            const VariantArray& arr = a[0].array();
            return Variant(arr.dimCount() ? arr.bound(0).count() : 0);
        }
        return Variant(int(str(a[0]).size()));
    });
    add("Copy", "(S: Variant; Index, Count: Integer): String", [](CallArgs& a) {
        const QString s = str(a[0]);
        int index = a[1].toInt(), count = a.count > 2 ? a[2].toInt() : INT32_MAX;
        // An index below 1 is raised to 1 without shortening the count: Copy('abc', 0, 2) gives
        // 'ab'. Without a Count the rest of the string is taken.
        if (index < 1)
            index = 1;
        if (index > s.size() || count <= 0)
            return Variant(QString());
        return Variant(s.mid(index - 1, count));
    }, 2);
    add("Pos", "(SubStr, S: Variant): Integer", [](CallArgs& a) {
        const QString sub = str(a[0]);
        // Not found is -1 from Qt and becomes 0. An empty SubStr also gives 0, where Qt would
        // report a match at the start.
        return Variant(sub.isEmpty() ? 0 : int(str(a[1]).indexOf(sub)) + 1);
    });
    add("Delete", "(var S: Variant; Index, Count: Integer)", [](CallArgs& a) {
        QString s = str(a[0]);
        const int index = a[1].toInt(), count = a[2].toInt();
        // An index outside the string removes nothing, and a count past the end removes up to the
        // end: Delete on 'abcdef' with 2 and 3 leaves 'aef'.
        if (index >= 1 && index <= s.size() && count > 0)
            s.remove(index - 1, count);
        a.writeBack(0, Variant(s));
        return Variant();
    });
    add("Insert", "(Source: Variant; var S: Variant; Index: Integer)", [](CallArgs& a) {
        QString s = str(a[1]);
        // Clamped so that text goes before the first or after the last character at most: index 10
        // on 'abc' becomes 4, which appends.
        const int index = std::clamp(a[2].toInt(), 1, int(s.size()) + 1);
        s.insert(index - 1, str(a[0]));
        a.writeBack(1, Variant(s));
        return Variant();
    });
    add("Trim", "(S: Variant): String", [](CallArgs& a) {
        QString s = str(a[0]);
        int b = 0, e = s.size();
        // Removes all characters up to code 32, control characters included, but not wider Unicode
        // blanks such as the no-break space. Stopping at e keeps a string of blanks from running
        // past its end.
        while (b < e && s[b].unicode() <= 32)
            ++b;
        while (e > b && s[e - 1].unicode() <= 32)
            --e;
        return Variant(s.mid(b, e - b));
    });
    add("TrimLeft", "(S: Variant): String", [](CallArgs& a) {
        const QString s = str(a[0]);
        int b = 0;
        while (b < s.size() && s[b].unicode() <= 32)
            ++b;
        return Variant(s.mid(b));
    });
    add("TrimRight", "(S: Variant): String", [](CallArgs& a) {
        const QString s = str(a[0]);
        int e = s.size();
        while (e > 0 && s[e - 1].unicode() <= 32)
            --e;
        return Variant(s.left(e));
    });
    // UpperCase and LowerCase change ASCII letters only; the Ansi forms change all.
    add("UpperCase", "(S: Variant): String", [](CallArgs& a) {
        QString s = str(a[0]);
        // Upper and lower case letters of ASCII lie 32 apart; the range test leaves digits, signs
        // and accented letters alone.
        for (QChar& c : s)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        return Variant(s);
    });
    add("LowerCase", "(S: Variant): String", [](CallArgs& a) {
        QString s = str(a[0]);
        for (QChar& c : s)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        return Variant(s);
    });
    add("AnsiUpperCase", "(S: Variant): String", [](CallArgs& a) { return Variant(str(a[0]).toUpper()); });
    add("AnsiLowerCase", "(S: Variant): String", [](CallArgs& a) { return Variant(str(a[0]).toLower()); });
    // The sign of the result carries the meaning: negative if A sorts first, 0 if equal, positive
    // if B does. Scripts should not count on -1 or 1.
    add("CompareText", "(A, B: Variant): Integer", [](CallArgs& a) {
        return Variant(QString::compare(str(a[0]), str(a[1]), Qt::CaseInsensitive));
    });
    add("CompareStr", "(A, B: Variant): Integer", [](CallArgs& a) { return Variant(QString::compare(str(a[0]), str(a[1]))); });
    add("SameText", "(A, B: Variant): Boolean", [](CallArgs& a) {
        return Variant(QString::compare(str(a[0]), str(a[1]), Qt::CaseInsensitive) == 0);
    });
    add("QuotedStr", "(S: Variant): String", [](CallArgs& a) {
        QString s = str(a[0]);
        // Doubles inner quotes before the outer ones are added, so it's becomes 'it''s', a literal
        // that tokenize reads back as the same text.
        s.replace(u'\'', QStringLiteral("''"));
        return Variant(u'\'' + s + u'\'');
    });
    add("StringReplace", "(S, OldPattern, NewPattern: Variant; Flags: Variant): String", [](CallArgs& a) {
        QString s = str(a[0]);
        const QString from = str(a[1]), to = str(a[2]);
        int flags = 0;
        if (a[3].isArray()) {
            // A set arrives as an array of ordinals, each of which becomes one bit: [rfReplaceAll,
            // rfIgnoreCase] gives 1 + 2 = 3.
            for (const Variant& f : a[3].array().items())
                flags |= 1 << f.toInt();
        } else {
            flags = a[3].isEmpty() ? 0 : a[3].toInt();
        }
        const bool all = flags & 1, ignoreCase = flags & 2; // rfReplaceAll = 0, rfIgnoreCase = 1
        // Qt matches an empty pattern at every position and would insert the new text between all
        // characters, so this case returns S as it is.
        if (from.isEmpty())
            return Variant(s);
        const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (all)
            return Variant(s.replace(from, to, cs));
        // Without rfReplaceAll only the first match is replaced.
        const int at = s.indexOf(from, 0, cs);
        if (at >= 0)
            s.replace(at, from.size(), to);
        return Variant(s);
    }, 3);
    add("StringOfChar", "(C: Variant; Count: Integer): String", [](CallArgs& a) {
        const QString c = str(a[0]);
        // Only the first character of C is used, and a negative count gives an empty string: 'ab'
        // with 3 gives 'aaa'.
        return Variant(c.isEmpty() ? QString() : QString(std::max(0, a[1].toInt()), c.at(0)));
    });
    add("Format", "(Fmt: String; Args: Variant): String", [](CallArgs& a) { return Variant(formatText(a[0].toString(), a[1])); }, 1);
    add("IntToStr", "(Value: Variant): String", [](CallArgs& a) {
        return Variant(decimalText(a[0].kind() == Variant::Kind::Integer ? a[0].rawInt() : a[0].toInt64()));
    });
    add("IntToHex", "(Value: Variant; Digits: Integer): String", [](CallArgs& a) {
        const int64_t v = a[0].toInt64();
        // Values that are not Int64 are cut to 32 bits, so an Integer -1 gives FFFFFFFF and not
        // sixteen digits. Digits is a minimum width: 255 with 4 gives 00FF, with 1 still FF.
        QString s = QString::number(a[0].kind() == Variant::Kind::Int64 ? uint64_t(v) : uint64_t(uint32_t(v)), 16).toUpper();
        return Variant(s.rightJustified(a[1].toInt(), u'0'));
    });
    add("StrToInt", "(S: Variant): Integer", [](CallArgs& a) {
        int64_t v;
        // The text may hold a valid Int64 and still fail here: 2147483648 is past the Integer
        // range. The parse has to be tested first, because v has no value until it succeeds.
        if (!parseIntText(str(a[0]), v) || v < INT32_MIN || v > INT32_MAX)
            convertError(QStringLiteral("'%1' is not a valid integer value").arg(str(a[0])));
        return Variant(int(v));
    });
    add("StrToIntDef", "(S: Variant; Default: Integer): Integer", [](CallArgs& a) {
        int64_t v;
        // The same test as in StrToInt, but bad text and values out of range give the default
        // instead of an error.
        if (!parseIntText(str(a[0]), v) || v < INT32_MIN || v > INT32_MAX)
            return Variant(a[1].toInt());
        return Variant(int(v));
    });
    add("StrToInt64", "(S: Variant): Int64", [](CallArgs& a) {
        int64_t v;
        if (!parseIntText(str(a[0]), v))
            convertError(QStringLiteral("'%1' is not a valid integer value").arg(str(a[0])));
        return Variant(v);
    });
    add("FloatToStr", "(Value: Double): String", [](CallArgs& a) { return Variant(floatToStr(a[0].toDouble())); });
    add("StrToFloat", "(S: Variant): Double", [](CallArgs& a) {
        double d = 0;
        if (!parseFloatText(str(a[0]), d))
            convertError(QStringLiteral("'%1' is not a valid floating point value").arg(str(a[0])));
        return Variant(d);
    });
    add("StrToFloatDef", "(S: Variant; Default: Double): Double", [](CallArgs& a) {
        double d = 0;
        return Variant(parseFloatText(str(a[0]), d) ? d : a[1].toDouble());
    });
    add("FormatFloat", "(Format: String; Value: Double): String", [](CallArgs& a) {
        return Variant(formatFloat(a[0].toString(), a[1].toDouble()));
    });
    add("Chr", "(Code: Integer): String", [](CallArgs& a) {
        const int c = a[0].toInt();
        // A character is one UTF-16 unit, so codes from 0 to 65535 are accepted and others raise
        // ERangeError.
        if (c < 0 || c > 0xFFFF)
            throw ScriptError(QStringLiteral("Range check error"), QStringLiteral("ERangeError"));
        return Variant(QString(QChar(c)));
    });
    add("Ord", "(C: Variant): Integer", [](CallArgs& a) {
        if (a[0].kind() == Variant::Kind::Boolean)
            return Variant(a[0].rawBool() ? 1 : 0);
        if (a[0].isString()) {
            // Only the first character counts, and an empty string has none to give, so it raises
            // ERangeError.
            if (a[0].rawString().isEmpty())
                throw ScriptError(QStringLiteral("Range check error"), QStringLiteral("ERangeError"));
            return Variant(int(a[0].rawString().at(0).unicode()));
        }
        return Variant(a[0].toInt());
    });
    add("BoolToStr", "(B: Boolean; UseBoolStrs: Boolean): String", [](CallArgs& a) {
        const bool b = a[0].toBool();
        // The count is checked first because UseBoolStrs may be left out. Without it True reads
        // "-1" and False "0".
        if (a.count > 1 && a[1].toBool())
            return Variant(b ? QStringLiteral("True") : QStringLiteral("False"));
        return Variant(b ? QStringLiteral("-1") : QStringLiteral("0"));
    }, 1);
}

// Dates are OLE dates: a Double whose whole part counts days and whose fraction is the time of
// day, so 0.75 is 18:00. Date keeps the whole part of the current moment, Time the fraction.
// Failed conversions reach scripts as EConvertError, not as VariantError.
void registerDates()
{
    add("Now", "(): TDateTime", [](CallArgs&) { return Variant::fromDate(toOleDate(QDateTime::currentDateTime())); });
    add("Date", "(): TDateTime", [](CallArgs&) { return Variant::fromDate(std::floor(toOleDate(QDateTime::currentDateTime()))); });
    add("Time", "(): TDateTime", [](CallArgs&) {
        const double d = toOleDate(QDateTime::currentDateTime());
        return Variant::fromDate(d - std::floor(d));
    });
    add("DateToStr", "(D: TDateTime): String", [](CallArgs& a) { return Variant(formatDateTime(QStringLiteral("dd.mm.yyyy"), std::floor(dateOf(a[0])))); });
    add("TimeToStr", "(D: TDateTime): String", [](CallArgs& a) { return Variant(formatDateTime(QStringLiteral("hh:nn:ss"), dateOf(a[0]))); });
    add("DateTimeToStr", "(D: TDateTime): String", [](CallArgs& a) { return Variant(formatDateTime(QStringLiteral("c"), dateOf(a[0]))); });
    add("StrToDate", "(S: Variant): TDateTime", [](CallArgs& a) {
        const QString s = str(a[0]).trimmed();
        // Day, month and year in that order, split at a point, slash or hyphen: 5/3/24 is 5 March
        // 2024.
        const QStringList p = s.split(QRegularExpression(QStringLiteral("[./-]")));
        bool ok1 = false, ok2 = false, ok3 = false;
        if (p.size() == 3) {
            const int d = p[0].toInt(&ok1), m = p[1].toInt(&ok2);
            int y = p[2].toInt(&ok3);
            if (ok1 && ok2 && ok3) {
                // Decided by the length of the text, not the value: "49" becomes 2049, "50"
                // becomes 1950, and "0049" stays the year 49.
                if (p[2].size() <= 2)
                    y += y < 50 ? 2000 : 1900;
                try {
                    return Variant::fromDate(encodeDate(y, m, d));
                } catch (const VariantError&) {
                }
            }
        }
        convertError(QStringLiteral("'%1' is not a valid date").arg(s));
    });
    add("StrToDateTime", "(S: Variant): TDateTime", [](CallArgs& a) {
        try {
            return Variant::fromDate(Variant(str(a[0])).toDate());
        } catch (const VariantError&) {
            convertError(QStringLiteral("'%1' is not a valid date and time").arg(str(a[0])));
        }
    });
    add("StrToTime", "(S: Variant): TDateTime", [](CallArgs& a) {
        const QStringList p = str(a[0]).trimmed().split(u':');
        // Hours and minutes are required; seconds stay 0 if they are missing, so "9:30" is
        // 09:30:00.
        bool ok = p.size() >= 2;
        int parts[3] = { 0, 0, 0 };
        // The loop stops at the first part that is no number. If it went on, a later good part
        // would set ok back to true.
        for (int i = 0; i < p.size() && i < 3 && ok; ++i)
            parts[i] = p[i].toInt(&ok);
        if (ok) {
            try {
                return Variant::fromDate(encodeTime(parts[0], parts[1], parts[2], 0));
            } catch (const VariantError&) {
            }
        }
        convertError(QStringLiteral("'%1' is not a valid time").arg(str(a[0])));
    });
    add("FormatDateTime", "(Format: String; D: TDateTime): String", [](CallArgs& a) {
        return Variant(formatDateTime(a[0].toString(), dateOf(a[1])));
    });
    add("EncodeDate", "(Year, Month, Day: Integer): TDateTime", [](CallArgs& a) {
        try {
            return Variant::fromDate(encodeDate(a[0].toInt(), a[1].toInt(), a[2].toInt()));
        } catch (const VariantError&) {
            convertError(QStringLiteral("Invalid argument to date encode"));
        }
    });
    add("EncodeTime", "(Hour, Min, Sec, MSec: Integer): TDateTime", [](CallArgs& a) {
        try {
            return Variant::fromDate(encodeTime(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()));
        } catch (const VariantError&) {
            convertError(QStringLiteral("Invalid argument to time encode"));
        }
    });
    add("DecodeDate", "(D: TDateTime; var Year, Month, Day: Variant)", [](CallArgs& a) {
        int y, m, d;
        // The three parts go back through the var parameters, whose argument numbers start at 1
        // because the date itself is 0.
        decodeDate(dateOf(a[0]), y, m, d);
        a.writeBack(1, Variant(y));
        a.writeBack(2, Variant(m));
        a.writeBack(3, Variant(d));
        return Variant();
    });
    add("DecodeTime", "(D: TDateTime; var Hour, Min, Sec, MSec: Variant)", [](CallArgs& a) {
        int h, m, s, ms;
        decodeTime(dateOf(a[0]), h, m, s, ms);
        a.writeBack(1, Variant(h));
        a.writeBack(2, Variant(m));
        a.writeBack(3, Variant(s));
        a.writeBack(4, Variant(ms));
        return Variant();
    });
    add("IncMonth", "(D: TDateTime; Months: Integer): TDateTime", [](CallArgs& a) {
        const double d = dateOf(a[0]);
        const QDateTime dt = fromOleDate(d);
        // The month moves on the calendar date alone and the time of day is joined to it again
        // below. Months may be left out and then counts as 1.
        const QDate moved = dt.date().addMonths(a.count > 1 ? a[1].toInt() : 1); // clamps to the month's last day
        return Variant::fromDate(toOleDate(QDateTime(moved, dt.time())));
    }, 1);
    add("DayOfWeek", "(D: TDateTime): Integer", [](CallArgs& a) {
        // Qt counts Monday 1 to Sunday 7: Sunday gives 7 % 7 + 1 = 1 and Saturday 6 % 7 + 1 = 7.
        return Variant(fromOleDate(dateOf(a[0])).date().dayOfWeek() % 7 + 1); // Sunday 1 .. Saturday 7
    });
    add("IsLeapYear", "(Year: Integer): Boolean", [](CallArgs& a) { return Variant(QDate::isLeapYear(a[0].toInt())); });
}

// Routines that take a Variant try to keep the kind of number they were given, while those
// declared Double compute in floating point. Round and Trunc return an Integer if the result fits
// and an Int64 otherwise.
void registerMath()
{
    add("Abs", "(X: Variant): Variant", [](CallArgs& a) {
        const Variant& v = a[0];
        switch (v.kind()) {
        // Widened to 64 bits before the sign is dropped, since -2147483648 has no positive
        // Integer; the result is then the Int64 2147483648.
        case Variant::Kind::Integer: return intOrInt64(std::llabs(int64_t(v.rawInt())));
        case Variant::Kind::Int64: return Variant(v.rawInt64() < 0 ? -v.rawInt64() : v.rawInt64());
        // Works on the scaled whole number, so the amount does not pass through a Double and lose
        // exactness.
        case Variant::Kind::Currency: return Variant(Currency::fromScaled(std::llabs(v.toCurrency().scaled)));
        default: return Variant(std::fabs(v.toDouble()));
        }
    });
    add("Round", "(X: Variant): Int64", [](CallArgs& a) { return intOrInt64(roundHalfEven(a[0].toDouble())); });
    // Cuts toward zero, unlike floor: -2.7 gives -2.
    add("Trunc", "(X: Variant): Int64", [](CallArgs& a) { return intOrInt64(int64_t(std::trunc(a[0].toDouble()))); });
    add("Int", "(X: Double): Double", [](CallArgs& a) { return Variant(std::trunc(a[0].toDouble())); });
    add("Frac", "(X: Double): Double", [](CallArgs& a) {
        const double d = a[0].toDouble();
        // The fraction keeps the sign of X: -2.75 gives -0.75, so Int and Frac add up to X again.
        return Variant(d - std::trunc(d));
    });
    add("Sqrt", "(X: Double): Double", [](CallArgs& a) {
        const double d = a[0].toDouble();
        // Checked by hand because std::sqrt would return NaN for a negative number instead of
        // raising an error.
        if (d < 0)
            throw ScriptError(QStringLiteral("Invalid floating point operation"), QStringLiteral("EInvalidOp"));
        return Variant(std::sqrt(d));
    });
    // Goes through the script's own multiplication, so the kind of the result follows the rules of
    // the * operator.
    add("Sqr", "(X: Variant): Variant", [](CallArgs& a) { return binaryOp(BinOp::Mul, a[0], a[0]); });
    add("Power", "(Base, Exponent: Double): Double", [](CallArgs& a) { return Variant(std::pow(a[0].toDouble(), a[1].toDouble())); });
    add("Random", "(Range: Variant): Variant", [](CallArgs& a) {
        // Without a range the result is a Double from 0 up to but not including 1. With one it is
        // a whole number from 0 to range - 1, and a range of 0 or less gives 0 without asking the
        // generator.
        if (a.count == 0 || a[0].isEmpty())
            return Variant(QRandomGenerator::global()->generateDouble());
        const int range = a[0].toInt();
        return Variant(range <= 0 ? 0 : int(QRandomGenerator::global()->bounded(range)));
    }, 0);
    // Does nothing, because Qt seeds its global generator itself; it exists so that scripts which
    // call it still run.
    add("Randomize", "()", [](CallArgs&) { return Variant(); });
    // The lowest bit is set for negative odd numbers as well: -3 & 1 is 1.
    add("Odd", "(X: Variant): Boolean", [](CallArgs& a) { return Variant((a[0].toInt64() & 1) != 0); });
    // If both compare equal, A is returned, here and in Min.
    add("Max", "(A, B: Variant): Variant", [](CallArgs& a) { return variantCompare(a[0], a[1]) >= 0 ? a[0] : a[1]; });
    add("Min", "(A, B: Variant): Variant", [](CallArgs& a) { return variantCompare(a[0], a[1]) <= 0 ? a[0] : a[1]; });
}

void registerVariants()
{
    add("Null", "(): Variant", [](CallArgs&) { return Variant::null(); });
    add("Unassigned", "(): Variant", [](CallArgs&) { return Variant(); });
    add("VarIsNull", "(V: Variant): Boolean", [](CallArgs& a) { return Variant(a[0].isNull()); });
    add("VarIsEmpty", "(V: Variant): Boolean", [](CallArgs& a) { return Variant(a[0].isEmpty()); });
    add("VarIsArray", "(V: Variant): Boolean", [](CallArgs& a) { return Variant(a[0].isArray()); });
    add("VarType", "(V: Variant): Integer", [](CallArgs& a) { return Variant(a[0].typeCode()); });
    add("VarToStr", "(V: Variant): String", [](CallArgs& a) { return Variant(a[0].toDisplayString()); });
    add("VarArrayCreate", "(Bounds: Variant; VarType: Integer): Variant", [](CallArgs& a) {
        // Bounds come as low and high pairs, one per dimension, so an odd or empty list is
        // refused: [0, 9, 1, 3] makes 10 by 3 elements.
        if (!a[0].isArray() || a[0].array().items().size() % 2 != 0 || a[0].array().items().empty())
            throw ScriptError(QStringLiteral("Variant array bounds error"), QStringLiteral("EVariantError"));
        std::vector<VariantArray::Bound> bounds;
        const auto& b = a[0].array().items();
        for (size_t i = 0; i < b.size(); i += 2) {
            const int lo = b[i].toInt(), hi = b[i + 1].toInt();
            // A high bound one below the low one is allowed and makes an empty dimension. The
            // difference is taken in 64 bits because two Integer bounds can lie further apart than
            // an Integer holds. The size limit applies to each dimension by itself.
            if (hi < lo - 1 || int64_t(hi) - lo > 50'000'000)
                throw ScriptError(QStringLiteral("Variant array bounds error"), QStringLiteral("EVariantError"));
            bounds.push_back({ lo, hi });
        }
        return Variant(VariantArray(std::move(bounds), a[1].toInt()));
    });
    add("VarArrayOf", "(Values: Variant): Variant", [](CallArgs& a) {
        // A bracketed list already arrives as an array and is returned as it is; a single value is
        // wrapped in an array of one element.
        return a[0].isArray() ? a[0] : Variant::arrayOf({ a[0] });
    });
    add("VarArrayHighBound", "(A: Variant; Dim: Integer): Integer", [](CallArgs& a) {
        const VariantArray& arr = a[0].array();
        const int dim = a[1].toInt();
        // Scripts number dimensions from 1 and bound() from 0, hence the test against 1 and the
        // dim - 1 below.
        if (dim < 1 || dim > arr.dimCount())
            throw ScriptError(QStringLiteral("Variant array bounds error"), QStringLiteral("EVariantError"));
        return Variant(arr.bound(dim - 1).high);
    });
    add("VarArrayLowBound", "(A: Variant; Dim: Integer): Integer", [](CallArgs& a) {
        const VariantArray& arr = a[0].array();
        const int dim = a[1].toInt();
        if (dim < 1 || dim > arr.dimCount())
            throw ScriptError(QStringLiteral("Variant array bounds error"), QStringLiteral("EVariantError"));
        return Variant(arr.bound(dim - 1).low);
    });
    add("VarArrayDimCount", "(A: Variant): Integer", [](CallArgs& a) { return Variant(a[0].isArray() ? a[0].array().dimCount() : 0); });
    add("VarArrayRedim", "(var A: Variant; HighBound: Integer)", [](CallArgs& a) {
        // Resizes a copy and hands it back through the var parameter, so the caller's array stays
        // as it was if redim throws.
        Variant v = a[0];
        v.arrayRef().redim(a[1].toInt());
        a.writeBack(0, std::move(v));
        return Variant();
    });
    add("High", "(A: Variant): Integer", [](CallArgs& a) {
        if (a[0].isArray())
            return Variant(a[0].array().dimCount() ? a[0].array().bound(0).high : -1);
        return Variant(int(str(a[0]).size()));
    });
    add("Low", "(A: Variant): Integer", [](CallArgs& a) {
        if (a[0].isArray())
            return Variant(a[0].array().dimCount() ? a[0].array().bound(0).low : 0);
        return Variant(1);
    });
    add("Assigned", "(P: Variant): Boolean", [](CallArgs& a) {
        if (!a[0].isObject())
            return Variant(!a[0].isEmptyOrNull() && !(a[0].kind() == Variant::Kind::Integer && a[0].rawInt() == 0));
        const ObjectPtr o = a[0].toObject();
        // Holding a reference is not enough: an object that is no longer alive counts as not
        // assigned.
        return Variant(o && o->isAlive());
    });
}

void registerFilesAndDialogs()
{
    add("FileExists", "(Name: Variant): Boolean", [](CallArgs& a) { return Variant(QFileInfo(path(a[0])).isFile()); });
    add("DirectoryExists", "(Name: Variant): Boolean", [](CallArgs& a) { return Variant(QFileInfo(path(a[0])).isDir()); });
    add("ExtractFilePath", "(Name: Variant): String", [](CallArgs& a) {
        const QString p = path(a[0]);
        const int slash = p.lastIndexOf(u'/');
        // The slash stays at the end: 'C:\a\b.txt' gives 'C:/a/'. A bare file name gives an empty
        // string.
        return Variant(slash < 0 ? QString() : p.left(slash + 1));
    });
    add("ExtractFileDir", "(Name: Variant): String", [](CallArgs& a) {
        const QString p = path(a[0]);
        const int slash = p.lastIndexOf(u'/');
        // Drops the slash, except where it is the whole directory: '/b.txt' gives '/', not an
        // empty string.
        return Variant(slash < 0 ? QString() : p.left(slash > 0 ? slash : 1));
    });
    add("ExtractFileName", "(Name: Variant): String", [](CallArgs& a) {
        const QString p = path(a[0]);
        // If there is no slash, lastIndexOf gives -1, so the copy starts at 0 and takes the whole
        // name.
        return Variant(p.mid(p.lastIndexOf(u'/') + 1));
    });
    add("ExtractFileExt", "(Name: Variant): String", [](CallArgs& a) {
        const QString p = path(a[0]);
        const int dot = p.lastIndexOf(u'.');
        // A dot before the last slash belongs to a folder, so 'a.b/c' has no extension. The result
        // includes the dot, as in '.txt'.
        return Variant(dot < 0 || dot < p.lastIndexOf(u'/') ? QString() : p.mid(dot));
    });
    add("ChangeFileExt", "(Name, Ext: Variant): String", [](CallArgs& a) {
        const QString p = path(a[0]);
        const int dot = p.lastIndexOf(u'.');
        const QString base = dot < 0 || dot < p.lastIndexOf(u'/') ? p : p.left(dot);
        // Ext has to bring its own dot: 'a.txt' with '.bak' gives 'a.bak', and an empty Ext just
        // removes the old one.
        return Variant(base + str(a[1]));
    });
    add("IncludeTrailingPathDelimiter", "(Name: Variant): String", [](CallArgs& a) {
        const QString p = path(a[0]);
        return Variant(p.endsWith(u'/') ? p : p + u'/');
    });
    add("IncludeTrailingBackslash", "(Name: Variant): String", [](CallArgs& a) {
        const QString p = path(a[0]);
        return Variant(p.endsWith(u'/') ? p : p + u'/');
    });
    add("ExcludeTrailingPathDelimiter", "(Name: Variant): String", [](CallArgs& a) {
        QString p = path(a[0]);
        // Removes repeated slashes at the end, but a lone '/' stays, as it names the root.
        while (p.size() > 1 && p.endsWith(u'/'))
            p.chop(1);
        return Variant(p);
    });
    add("ShowMessage", "(Msg: Variant)", [](CallArgs& a) {
        Prompter::current().ShowMessage(a[0].toDisplayString());
        return Variant();
    });
    // Raises ERangeError for a type or button outside the known ordinals before a dialog is shown.
    // HelpCtx may be left out and is not read.
    add("MessageDlg", "(Msg: Variant; DlgType: Integer; Buttons: Variant; HelpCtx: Integer): Integer", [](CallArgs& a) {
        const int type = a[1].toInt();
        if (type < int(MsgDlgType::mtWarning) || type > int(MsgDlgType::mtCustom))
            throw ScriptError(QStringLiteral("Range check error"), QStringLiteral("ERangeError"));
        // A set of buttons ([mbYes, mbNo], mbYesNo), or one button written without brackets.
        MsgDlgButtons buttons = 0;
        auto addButton = [&](const Variant& b) {
            const int bit = b.toInt();
            if (bit < 0 || bit > 10)
                throw ScriptError(QStringLiteral("Range check error"), QStringLiteral("ERangeError"));
            // Each ordinal becomes one bit: [mbYes, mbNo] gives 1 + 2 = 3. The range check above
            // matches mbYes = 0 to mbHelp = 10 in registerConstants.
            buttons |= MsgDlgButtons(1) << bit;
        };
        if (a[2].isArray()) {
            for (const Variant& b : a[2].array().items())
                addButton(b);
        } else if (!a[2].isEmptyOrNull()) {
            addButton(a[2]);
        }
        // An empty set would leave the dialog with no button to close it, so it gets OK.
        if (!buttons)
            buttons = mbOK;
        return Variant(Prompter::current().MessageDlg(a[0].toDisplayString(), MsgDlgType(type), buttons));
    }, 3);
    add("InputBox", "(Caption, Prompt, Default: Variant): String", [](CallArgs& a) {
        return Variant(Prompter::current().InputBox(a[0].toDisplayString(), a[1].toDisplayString(), a[2].toDisplayString()));
    });
    add("InputQuery", "(Caption, Prompt: Variant; var Value: Variant): Boolean", [](CallArgs& a) {
        QString value = a[2].toDisplayString();
        const bool ok = Prompter::current().InputQuery(a[0].toDisplayString(), a[1].toDisplayString(), value);
        // The script's variable changes only if the user confirms; after a cancel it keeps its old
        // value.
        if (ok)
            a.writeBack(2, Variant(value));
        return Variant(ok);
    });
    add("Sleep", "(Milliseconds: Integer)", [](CallArgs& a) {
        // Held between 0 and 600000 ms, which is ten minutes. msleep takes an unsigned number, so
        // a negative one would turn into a very long wait.
        QThread::msleep(std::clamp(a[0].toInt(), 0, 600000));
        return Variant();
    });
    add("CreateOleObject", "(ProgID: String): Variant", [](CallArgs& a) { return createOleObject(a[0].toString()); });
    add("FreeAndNil", "(var Obj: Variant)", [](CallArgs& a) {
        // Free is called only if the value has a dispatch interface and that interface knows the
        // name. The variable is set to a nil object in either case, after the call, since the
        // object is reached through it.
        if (rtti::Dispatch* d = rtti::dispatchOf(a[0])) {
            rtti::MemberRef ref;
            rtti::CallArgs none;
            if (d->lookup(QStringLiteral("Free"), ref))
                d->call(ref, none);
        }
        a.writeBack(0, Variant(ObjectPtr()));
        return Variant();
    });
}

// Constants of the dialogs and the library: mtWarning.., mbYes.., mrOk.., varXxx, rfXxx.
void registerConstants()
{
    // Each constant becomes a routine without parameters, so libraryProc finds constants and
    // routines the same way. The rf and mb values are ordinals, not masks: StringReplace and
    // MessageDlg shift 1 by them, and changing one here changes which bit is set there.
    static const struct {
        const char* name;
        int value;
    } constants[] = {
        { "mtWarning", 0 }, { "mtError", 1 }, { "mtInformation", 2 }, { "mtConfirmation", 3 }, { "mtCustom", 4 },
        { "mbYes", 0 }, { "mbNo", 1 }, { "mbOK", 2 }, { "mbCancel", 3 }, { "mbAbort", 4 }, { "mbRetry", 5 }, { "mbIgnore", 6 },
        { "mbAll", 7 }, { "mbNoToAll", 8 }, { "mbYesToAll", 9 }, { "mbHelp", 10 }, { "mrNone", 0 }, { "mrOk", 1 }, { "mrCancel", 2 },
        { "mrAbort", 3 }, { "mrRetry", 4 }, { "mrIgnore", 5 }, { "mrYes", 6 }, { "mrNo", 7 }, { "mrAll", 8 }, { "mrNoToAll", 9 },
        { "mrYesToAll", 10 }, { "varEmpty", 0 }, { "varNull", 1 }, { "varSmallint", 2 }, { "varInteger", 3 },
        { "varSingle", 4 }, { "varDouble", 5 }, { "varCurrency", 6 }, { "varDate", 7 }, { "varOleStr", 8 }, { "varDispatch", 9 },
        { "varBoolean", 11 }, { "varVariant", 12 }, { "varByte", 17 }, { "varInt64", 20 }, { "varString", 256 }, { "varArray", 0x2000 },
        { "rfReplaceAll", 0 }, { "rfIgnoreCase", 1 }, { "dupIgnore", 0 }, { "dupAccept", 1 }, { "dupError", 2 },
    };
    for (const auto& c : constants) {
        const int v = c.value;
        // The number is captured by value, so the routine does not depend on the loop variable.
        add(c.name, "(): Integer", [v](CallArgs&) { return Variant(v); });
    }
    // Message dialog button sets as Delphi spells them.
    add("mbYesNo", "(): Variant", [](CallArgs&) { return Variant::arrayOf({ Variant(0), Variant(1) }); });
    // These sets hold the mb ordinals listed above: 0, 1 and 3 are mbYes, mbNo and mbCancel.
    // MessageDlg accepts them just like a bracketed list.
    add("mbYesNoCancel", "(): Variant", [](CallArgs&) { return Variant::arrayOf({ Variant(0), Variant(1), Variant(3) }); });
    add("mbOKCancel", "(): Variant", [](CallArgs&) { return Variant::arrayOf({ Variant(2), Variant(3) }); });
    add("mbAbortRetryIgnore", "(): Variant", [](CallArgs&) { return Variant::arrayOf({ Variant(4), Variant(5), Variant(6) }); });
}

} // namespace

// Fills the table once; later calls return at once. It has to run before libraryProc can find a
// name.
void initLibrary()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerStrings();
    registerDates();
    registerMath();
    registerVariants();
    registerFilesAndDialogs();
    registerConstants();
}

// Returns nullptr for an unknown name. The pointer leads into the table, which keeps ownership,
// and it holds only as long as nothing more is inserted; that is why all registration is done
// together in initLibrary.
const rtti::ProcInfo* libraryProc(const QString& name)
{
    const auto& t = table();
    const auto it = t.constFind(lowerKey(name));
    return it == t.cend() ? nullptr : &*it;
}

} // namespace vmo::script::delphi
