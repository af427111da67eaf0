/*
 * Turns the type names and parameter lists written in registration texts into TypeRef and
 * ParamList values, and gives a type's name for display. parseParams cuts the text into groups and
 * hands each type part to the same routine that parseType uses, which trims it, folds its case and
 * looks it up in tables of built-in names. Nothing here reports an error: a name that is not built
 * in becomes an Object type that keeps its spelling. No state is shared between calls.
 */
#include "platform/rtti/types.h"

#include <QStringList>

namespace vmo::rtti {

// Names the kind, not the spelling that was parsed: a type read from "LongInt" is shown as
// Integer. Void gives an empty string, and an Object without a name of its own is shown as
// TObject.
QString TypeRef::displayName() const
{
    switch (kind) {
    case TypeKind::Void: return QString();
    case TypeKind::Integer: return QStringLiteral("Integer");
    case TypeKind::Int64: return QStringLiteral("Int64");
    case TypeKind::Double: return QStringLiteral("Double");
    case TypeKind::Currency: return QStringLiteral("Currency");
    case TypeKind::Boolean: return QStringLiteral("Boolean");
    case TypeKind::String: return QStringLiteral("String");
    case TypeKind::Char: return QStringLiteral("Char");
    case TypeKind::DateTime: return QStringLiteral("TDateTime");
    case TypeKind::Variant: return QStringLiteral("Variant");
    case TypeKind::Object: return name.isEmpty() ? QStringLiteral("TObject") : name;
    case TypeKind::Enum:
    case TypeKind::Set:
    case TypeKind::Method: return name;
    }
    // Reached only by a value outside the listed kinds.
    return name;
}

namespace {

// Compares an ASCII view with a lower-case ASCII word, ignoring case.
bool isWord(QStringView s, QLatin1String word)
{
    // Comparing lengths first also keeps the loop below within both strings.
    if (s.size() != word.size())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t c = s[i].unicode();
        // Folds only the letters of s, so word must already be in lower case or it can never
        // match.
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

template <size_t N>
bool isAnyOf(QStringView s, const QLatin1String (&words)[N])
{
    for (const QLatin1String w : words)
        if (isWord(s, w))
            return true;
    return false;
}

// True for an empty view, which is how an empty type name reaches the built-in tables.
bool isAscii(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The kind of a built-in type name (ASCII, case ignored); Object with the original name for
// anything else.
TypeRef builtinType(QStringView l, QStringView original)
{
    using L = QLatin1String;
    // The empty string belongs here: a parameter without a type is a Variant.
    static const L variants[] = { L(""), L("variant"), L("olevariant") };
    static const L integers[] = { L("integer"),  L("longint"),  L("cardinal"), L("word"),    L("byte"),
                                  L("smallint"), L("shortint"), L("longword"), L("hresult"), L("tmodalresult") };
    static const L doubles[] = { L("double"), L("extended"), L("single"), L("real") };
    static const L booleans[] = { L("boolean"), L("wordbool"), L("longbool"), L("bool") };
    static const L strings[] = { L("string"), L("widestring"), L("ansistring"), L("pchar"), L("shortstring") };
    static const L chars[] = { L("char"), L("widechar"), L("ansichar") };
    static const L dates[] = { L("tdatetime"), L("tdate"), L("ttime") };
    // These generic names give an Object without a name, unlike a specific class such as
    // TListItem, whose name is kept.
    static const L objects[] = { L("idispatch"), L("iunknown"), L("tobject") };
    if (isAnyOf(l, variants))
        return TypeRef(TypeKind::Variant);
    if (isAnyOf(l, integers))
        return TypeRef(TypeKind::Integer);
    if (isWord(l, QLatin1String("int64")))
        return TypeRef(TypeKind::Int64);
    if (isAnyOf(l, doubles))
        return TypeRef(TypeKind::Double);
    if (isWord(l, QLatin1String("currency")))
        return TypeRef(TypeKind::Currency);
    if (isAnyOf(l, booleans))
        return TypeRef(TypeKind::Boolean);
    if (isAnyOf(l, strings))
        return TypeRef(TypeKind::String);
    if (isAnyOf(l, chars))
        return TypeRef(TypeKind::Char);
    if (isAnyOf(l, dates))
        return TypeRef(TypeKind::DateTime);
    if (isAnyOf(l, objects))
        return TypeRef(TypeKind::Object);
    // An enumeration or set name also ends up here, since only the text is known and not what is
    // registered under it.
    return TypeRef(TypeKind::Object, original.toString());
}

TypeRef parseTypeView(QStringView raw)
{
    const QStringView n = raw.trimmed();
    // Type names are ASCII nearly always: those fold without the Unicode tables.
    if (isAscii(n))
        return builtinType(n, n);
    // A few characters beyond ASCII fold to ASCII letters, such as the Kelvin sign to k, so the
    // name is tested again after folding. If it is still not ASCII it cannot be a built-in.
    const QString l = n.toString().toLower();
    return isAscii(l) ? builtinType(l, n) : TypeRef(TypeKind::Object, n.toString());
}

// The prefixes passed in end with a blank, so "variable" is not taken for "var". The length test
// must come first, as first() may not go past the end.
bool startsWithWord(QStringView g, QLatin1String prefix)
{
    return g.size() >= prefix.size() && isWord(g.first(prefix.size()), prefix);
}

} // namespace

TypeRef parseType(const QString& raw) { return parseTypeView(raw); }

// Parsed at every registration of a member: views into the text, no lists in between.
ParamList parseParams(const QString& text)
{
    ParamList out;
    const QStringView all(text);
    // The bound includes the end of the text, so what follows a final semicolon is still visited
    // as an empty group. The step to end + 1 then passes the size and ends the loop.
    for (qsizetype start = 0; start <= all.size();) {
        qsizetype end = all.indexOf(u';', start);
        if (end < 0)
            end = all.size();
        QStringView g = all.sliced(start, end - start);
        start = end + 1;
        // Tested before trimming on purpose: a group of no characters is skipped, but one made of
        // blanks goes on and becomes an unnamed Variant.
        if (g.isEmpty())
            continue;
        g = g.trimmed();
        bool byRef = false, isConst = false, isOut = false;
        if (startsWithWord(g, QLatin1String("var "))) {
            byRef = true;
            g = g.sliced(4).trimmed();
        } else if (startsWithWord(g, QLatin1String("out "))) {
            // An out parameter is also by reference, so code that handles write-back needs to look
            // at byRef alone.
            byRef = isOut = true;
            g = g.sliced(4).trimmed();
        } else if (startsWithWord(g, QLatin1String("const "))) {
            isConst = true;
            g = g.sliced(6).trimmed();
        }
        const qsizetype colon = g.indexOf(u':');
        if (colon < 0) {
            // A bare type: an unnamed parameter.
            out.push_back(ParamInfo { QString(), parseTypeView(g), byRef, isConst, isOut });
            continue;
        }
        // Parsed once for the whole group: in "A, B: Integer" both names get this type and the
        // same passing flags.
        const TypeRef type = parseTypeView(g.sliced(colon + 1));
        const QStringView names = g.first(colon);
        for (qsizetype ns = 0; ns <= names.size();) {
            qsizetype ne = names.indexOf(u',', ns);
            if (ne < 0)
                ne = names.size();
            const QStringView n = names.sliced(ns, ne - ns);
            ns = ne + 1;
            // Skips the gap in "A,,B" and the missing name in ": Integer", which therefore yields
            // no parameter. The name is copied out of the view, so the result does not depend on
            // the source text.
            if (!n.isEmpty())
                out.push_back(ParamInfo { n.trimmed().toString(), type, byRef, isConst, isOut });
        }
    }
    return out;
}

} // namespace vmo::rtti
