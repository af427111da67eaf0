// Text routines: Len, Left, Right, Mid, InStr, InStrRev, Replace, Split, Join, Filter,
// UCase, LCase, Trim, LTrim, RTrim, Space, String, StrReverse, StrComp, Asc, AscW, Chr,
// ChrW, Hex, Oct. A Null text gives Null where the language says so.
#include "platform/base/codepage.h"
#include "platform/script/vbscript/library_support.h"

#include <algorithm>

namespace vmo::script::vbscript::detail {

namespace {

using rtti::CallArgs;

// The text routines call this before they test for a Null text, so Left(Null, -1) is an error and
// not Null.
void requireNonNegative(int n, const char* routine)
{
    if (n < 0)
        invalidCall(routine);
}

// Removes only the space character, so tabs and line breaks stay. On a text of spaces alone the
// first loop stops at the end, and the guard e > b keeps the second from passing b, which gives an
// empty text.
QString trimSpaces(const QString& s, bool left, bool right)
{
    int b = 0, e = int(s.size());
    if (left)
        while (b < e && s[b] == u' ')
            ++b;
    if (right)
        while (e > b && s[e - 1] == u' ')
            --e;
    return s.mid(b, e - b);
}

// Positions count from 1 and 0 means not found, which is what Qt's -1 becomes when 1 is added.
// start must be at least 1. The test against the length comes first, so an empty find past the end
// gives 0 and not start.
int instr(const QString& s, const QString& find, int start, Qt::CaseSensitivity cs)
{
    if (start > s.size())
        return 0;
    if (find.isEmpty())
        return start;
    return int(s.indexOf(find, start - 1, cs)) + 1;
}

Variant stringArray(const QStringList& items)
{
    std::vector<Variant> v;
    v.reserve(size_t(items.size()));
    for (const QString& s : items)
        v.emplace_back(s);
    // No items still give a one-dimensional array, with bounds 0 to -1, so a script can loop over
    // the result of Split or Filter without a special case.
    if (v.empty())
        return Variant(VariantArray({ { 0, -1 } }));
    return Variant::arrayOf(std::move(v));
}

// Checks the argument of Join and Filter: a value that is not an array is a type mismatch, and an
// array with another number of dimensions is a subscript error. The returned reference is good
// only while v keeps its array.
const VariantArray& oneDimensional(const Variant& v, const char* routine)
{
    if (!v.isArray())
        raise(errnum::TypeMismatch, QString::fromLatin1(routine));
    const VariantArray& a = v.array();
    if (a.dimCount() != 1)
        raise(errnum::SubscriptOutOfRange, QString::fromLatin1(routine));
    return a;
}

// Hex and Oct: a negative Integer (16 bits) shows its 16 bits, anything else is a Long.
Variant baseText(const Variant& v0, int base)
{
    if (v0.isNull())
        return Variant::null();
    // A value already of kind Integer skips numericOf and goes on with its subtype, which decides
    // the width below.
    const Variant v = v0.kind() == Variant::Kind::Integer ? v0 : numericOf(v0);
    const int n = toLong(v);
    const bool integer = v.kind() == Variant::Kind::Integer && v.subtype() != Variant::Subtype::None;
    // The unsigned casts give the bits of a negative number instead of a minus sign: a 16-bit -1
    // is FFFF in Hex and a Long -1 is FFFFFFFF. Byte takes the 16-bit path too, with the same
    // digits, as it is never negative.
    return Variant(QString::number(integer ? uint32_t(uint16_t(n)) : uint32_t(n), base).toUpper());
}

} // namespace

void registerStrings()
{
    addRoutine("Len", 1, 1, [](CallArgs& a) {
        const Variant v = scalarOf(a[0]);
        if (v.isNull())
            return Variant::null();
        // Counts UTF-16 units, so a character outside the basic plane counts as 2.
        return Variant(int(vbText(v).size()));
    });
    addRoutine("Left", 2, 2, [](CallArgs& a) {
        const int n = longArg(a[1], "Left");
        requireNonNegative(n, "Left");
        if (a[0].isNull())
            return Variant::null();
        // A count beyond the length gives the whole text, as QString::left does; Right behaves
        // alike.
        return Variant(vbText(a[0]).left(n));
    });
    addRoutine("Right", 2, 2, [](CallArgs& a) {
        const int n = longArg(a[1], "Right");
        requireNonNegative(n, "Right");
        if (a[0].isNull())
            return Variant::null();
        return Variant(vbText(a[0]).right(n));
    });
    addRoutine("Mid", 2, 3, [](CallArgs& a) {
        const int start = longArg(a[1], "Mid");
        if (start < 1)
            invalidCall("Mid");
        // QString::mid reads -1 as everything to the end, so an omitted length needs no branch of
        // its own.
        int count = -1;
        if (given(a, 2)) {
            count = longArg(a[2], "Mid");
            requireNonNegative(count, "Mid");
        }
        if (a[0].isNull())
            return Variant::null();
        const QString s = vbText(a[0]);
        // A start past the end is not an error but gives an empty text.
        if (start > s.size())
            return Variant(QString());
        return Variant(s.mid(start - 1, count));
    });
    addRoutine("InStr", 2, 4, [](CallArgs& a) {
        // InStr([start,] text, find[, compare]): with three or four arguments the first
        // is the start.
        const bool withStart = a.count >= 3;
        int start = 1;
        if (withStart) {
            start = longArg(a[0], "InStr");
            if (start < 1)
                invalidCall("InStr");
        }
        const Variant& text = a[withStart ? 1 : 0];
        const Variant& find = a[withStart ? 2 : 1];
        // The compare argument is the fourth, so it can be given only together with a start.
        const Qt::CaseSensitivity cs = compareArg(a, 3, "InStr");
        if (text.isNull() || find.isNull())
            return Variant::null();
        const QString s = vbText(text);
        if (s.isEmpty())
            return Variant(0);
        return Variant(instr(s, vbText(find), start, cs));
    });
    // Unlike in InStr, the start comes third here, after the two texts. An omitted start or -1
    // means the end of the text.
    addRoutine("InStrRev", 2, 4, [](CallArgs& a) {
        int start = -1;
        if (given(a, 2)) {
            start = longArg(a[2], "InStrRev");
            if (start == 0 || start < -1)
                invalidCall("InStrRev");
        }
        const Qt::CaseSensitivity cs = compareArg(a, 3, "InStrRev");
        if (a[0].isNull() || a[1].isNull())
            return Variant::null();
        const QString s = vbText(a[0]), find = vbText(a[1]);
        if (start == -1)
            start = int(s.size());
        // A start past the end gives 0 and is not moved back to the last character.
        if (start > s.size() || s.isEmpty())
            return Variant(0);
        if (find.isEmpty())
            return Variant(start);
        // The match must end at or before start.
        const int from = start - int(find.size());
        // Here find is longer than the part searched. The test is also needed because Qt counts a
        // negative start from the end of the text.
        if (from < 0)
            return Variant(0);
        return Variant(int(s.lastIndexOf(find, from, cs)) + 1);
    });
    addRoutine("Replace", 3, 6, [](CallArgs& a) {
        const int start = given(a, 3) ? longArg(a[3], "Replace") : 1;
        // -1 replaces every match, and 0 replaces none.
        const int count = given(a, 4) ? longArg(a[4], "Replace") : -1;
        if (start < 1 || count < -1)
            invalidCall("Replace");
        const Qt::CaseSensitivity cs = compareArg(a, 5, "Replace");
        if (a[0].isNull())
            return Variant::null();
        const QString find = textArg(a[1], "Replace"), with = textArg(a[2], "Replace");
        // The result starts at start: what stands before it is dropped.
        const QString s = vbText(a[0]).mid(start - 1);
        // An empty find must not reach the loop: it would match at each position without moving
        // on, and the loop would never end.
        if (find.isEmpty() || count == 0)
            return Variant(s);
        QString out;
        int at = 0, done = 0;
        // The search goes on in the source text after each match, so what was put in is not
        // searched again: replacing "aa" by "a" in "aaa" gives "aa".
        for (;;) {
            const int hit = int(s.indexOf(find, at, cs));
            if (hit < 0 || (count >= 0 && done >= count))
                break;
            out += QStringView(s).mid(at, hit - at);
            out += with;
            at = hit + int(find.size());
            ++done;
        }
        // The rest after the last replacement, or the whole text when there was none.
        out += QStringView(s).mid(at);
        return Variant(out);
    });
    addRoutine("Split", 1, 4, [](CallArgs& a) {
        const QString delimiter = given(a, 1) ? textArg(a[1], "Split") : QStringLiteral(" ");
        // -1 means no limit; a positive limit is the largest number of parts.
        const int limit = given(a, 2) ? longArg(a[2], "Split") : -1;
        if (limit < -1)
            invalidCall("Split");
        const Qt::CaseSensitivity cs = compareArg(a, 3, "Split");
        const QString s = textArg(a[0], "Split");
        // An empty text gives an array without elements, not one holding an empty text.
        if (s.isEmpty() || limit == 0)
            return stringArray({});
        // An empty delimiter can't divide the text and would keep the loop below from advancing,
        // so the whole text is the only part.
        if (delimiter.isEmpty())
            return stringArray({ s });
        QStringList parts;
        int at = 0;
        for (;;) {
            // Stops one part early, so that the last one takes the rest with its delimiters:
            // "a,b,c" with a limit of 2 gives "a" and "b,c".
            if (limit > 0 && parts.size() == limit - 1)
                break;
            const int hit = int(s.indexOf(delimiter, at, cs));
            if (hit < 0)
                break;
            parts << s.mid(at, hit - at);
            at = hit + int(delimiter.size());
        }
        // Added even when nothing is left, so "a," gives "a" and an empty part.
        parts << s.mid(at);
        return stringArray(parts);
    });
    addRoutine("Join", 1, 2, [](CallArgs& a) {
        const QString delimiter = given(a, 1) ? textArg(a[1], "Join") : QStringLiteral(" ");
        const VariantArray& arr = oneDimensional(a[0], "Join");
        QString out;
        // A flag instead of a test for an empty out, since the first items may be empty
        // themselves: an empty item and "a" joined by a comma must give ",a".
        bool first = true;
        for (const Variant& item : arr.items()) {
            if (!first)
                out += delimiter;
            first = false;
            out += vbText(item);
        }
        return Variant(out);
    });
    addRoutine("Filter", 2, 4, [](CallArgs& a) {
        const VariantArray& arr = oneDimensional(a[0], "Filter");
        const QString value = textArg(a[1], "Filter");
        const bool include = given(a, 2) ? boolArg(a[2], "Filter") : true;
        const Qt::CaseSensitivity cs = compareArg(a, 3, "Filter");
        QStringList out;
        for (const Variant& item : arr.items()) {
            const QString s = vbText(item);
            // With include False the test keeps the items that don't contain the value. An empty
            // value is contained in every text, so it keeps all items or none. The order is
            // unchanged.
            if (s.contains(value, cs) == include)
                out << s;
        }
        return stringArray(out);
    });
    addRoutine("UCase", 1, 1, [](CallArgs& a) { return a[0].isNull() ? Variant::null() : Variant(vbText(a[0]).toUpper()); });
    addRoutine("LCase", 1, 1, [](CallArgs& a) { return a[0].isNull() ? Variant::null() : Variant(vbText(a[0]).toLower()); });
    addRoutine("Trim", 1, 1, [](CallArgs& a) { return a[0].isNull() ? Variant::null() : Variant(trimSpaces(vbText(a[0]), true, true)); });
    addRoutine("LTrim", 1, 1, [](CallArgs& a) { return a[0].isNull() ? Variant::null() : Variant(trimSpaces(vbText(a[0]), true, false)); });
    addRoutine("RTrim", 1, 1, [](CallArgs& a) { return a[0].isNull() ? Variant::null() : Variant(trimSpaces(vbText(a[0]), false, true)); });
    addRoutine("Space", 1, 1, [](CallArgs& a) {
        const int n = longArg(a[0], "Space");
        requireNonNegative(n, "Space");
        // The limit of 268435456 characters, 512 MiB in UTF-16, is checked before memory is asked
        // for, so a huge count ends in a script error.
        if (n > (1 << 28))
            raise(errnum::OutOfMemory, QStringLiteral("Space"));
        return Variant(QString(n, u' '));
    });
    addRoutine("String", 2, 2, [](CallArgs& a) {
        const int n = longArg(a[0], "String");
        requireNonNegative(n, "String");
        if (n > (1 << 28))
            raise(errnum::OutOfMemory, QStringLiteral("String"));
        if (a[1].isNull())
            return Variant::null();
        QChar c;
        // Text gives its first character even if it looks like a number: "65" repeats the 6, while
        // the number 65 repeats the character with that code.
        if (a[1].isString()) {
            if (a[1].rawString().isEmpty())
                invalidCall("String");
            c = a[1].rawString().at(0);
        } else {
            const int code = longArg(a[1], "String");
            // Any code is brought into 0 .. 255, and the second remainder is there because C++
            // keeps the sign of the first: 321 gives 65 and -1 gives 255. Chr, in contrast,
            // refuses codes outside that range.
            const unsigned char byte = static_cast<unsigned char>(((code % 256) + 256) % 256);
            c = QChar(toUnicode(byte, CodePage::Windows1251));
        }
        return Variant(QString(n, c));
    });
    addRoutine("StrReverse", 1, 1, [](CallArgs& a) {
        QString s = textArg(a[0], "StrReverse");
        std::reverse(s.begin(), s.end());
        return Variant(s);
    });
    addRoutine("StrComp", 2, 3, [](CallArgs& a) {
        const Qt::CaseSensitivity cs = compareArg(a, 2, "StrComp");
        if (a[0].isNull() || a[1].isNull())
            return Variant::null();
        const int c = QString::compare(vbText(a[0]), vbText(a[1]), cs);
        // Qt promises only the sign of the comparison, not its size, so it is reduced to -1, 0 or
        // 1.
        return Variant::smallint(c < 0 ? -1 : c > 0 ? 1 : 0);
    });
    // Asc and Chr work in the system's 8-bit code page, Windows-1251; AscW and ChrW in
    // Unicode.
    addRoutine("Asc", 1, 1, [](CallArgs& a) {
        const QString s = textArg(a[0], "Asc");
        if (s.isEmpty())
            invalidCall("Asc");
        // Preset, so that the result is a question mark if fromUnicode leaves the byte unset.
        unsigned char byte = '?';
        fromUnicode(s.at(0).unicode(), CodePage::Windows1251, byte);
        return Variant::smallint(byte);
    });
    addRoutine("AscW", 1, 1, [](CallArgs& a) {
        const QString s = textArg(a[0], "AscW");
        if (s.isEmpty())
            invalidCall("AscW");
        // The result is a 16-bit Integer, so characters from U+8000 up come out negative: U+FF21
        // is 65313 and gives -223.
        return Variant::smallint(int16_t(s.at(0).unicode()));
    });
    addRoutine("Chr", 1, 1, [](CallArgs& a) {
        const int code = longArg(a[0], "Chr");
        if (code < 0 || code > 255)
            invalidCall("Chr");
        return Variant(QString(QChar(toUnicode(static_cast<unsigned char>(code), CodePage::Windows1251))));
    });
    addRoutine("ChrW", 1, 1, [](CallArgs& a) {
        const int code = longArg(a[0], "ChrW");
        // Takes both the negative codes that AscW returns and the same codes written as positive
        // numbers.
        if (code < -32768 || code > 65535)
            invalidCall("ChrW");
        // Undoes the wrap of AscW: -223 plus 65536 is 65313 again.
        return Variant(QString(QChar(char16_t(code < 0 ? code + 65536 : code))));
    });
    addRoutine("Hex", 1, 1, [](CallArgs& a) { return baseText(a[0], 16); });
    addRoutine("Oct", 1, 1, [](CallArgs& a) { return baseText(a[0], 8); });
}

} // namespace vmo::script::vbscript::detail
