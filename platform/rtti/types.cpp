#include "platform/rtti/types.h"

#include <QStringList>

namespace vmo::rtti {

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
    return name;
}

TypeRef parseType(const QString& raw)
{
    const QString n = raw.trimmed();
    const QString l = n.toLower();
    if (l.isEmpty() || l == u"variant" || l == u"olevariant")
        return TypeRef(TypeKind::Variant);
    if (l == u"integer" || l == u"longint" || l == u"cardinal" || l == u"word" || l == u"byte" || l == u"smallint"
        || l == u"shortint" || l == u"longword" || l == u"hresult" || l == u"tmodalresult")
        return TypeRef(TypeKind::Integer);
    if (l == u"int64")
        return TypeRef(TypeKind::Int64);
    if (l == u"double" || l == u"extended" || l == u"single" || l == u"real")
        return TypeRef(TypeKind::Double);
    if (l == u"currency")
        return TypeRef(TypeKind::Currency);
    if (l == u"boolean" || l == u"wordbool" || l == u"longbool" || l == u"bool")
        return TypeRef(TypeKind::Boolean);
    if (l == u"string" || l == u"widestring" || l == u"ansistring" || l == u"pchar" || l == u"shortstring")
        return TypeRef(TypeKind::String);
    if (l == u"char" || l == u"widechar" || l == u"ansichar")
        return TypeRef(TypeKind::Char);
    if (l == u"tdatetime" || l == u"tdate" || l == u"ttime")
        return TypeRef(TypeKind::DateTime);
    if (l == u"idispatch" || l == u"iunknown" || l == u"tobject")
        return TypeRef(TypeKind::Object);
    return TypeRef(TypeKind::Object, n);
}

ParamList parseParams(const QString& text)
{
    ParamList out;
    const QStringList groups = text.split(u';', Qt::SkipEmptyParts);
    for (QString g : groups) {
        g = g.trimmed();
        bool byRef = false, isConst = false, isOut = false;
        if (g.startsWith(QLatin1String("var "), Qt::CaseInsensitive)) {
            byRef = true;
            g = g.mid(4).trimmed();
        } else if (g.startsWith(QLatin1String("out "), Qt::CaseInsensitive)) {
            byRef = isOut = true;
            g = g.mid(4).trimmed();
        } else if (g.startsWith(QLatin1String("const "), Qt::CaseInsensitive)) {
            isConst = true;
            g = g.mid(6).trimmed();
        }
        const int colon = g.indexOf(u':');
        QStringList names;
        TypeRef type;
        if (colon < 0) {
            // A bare type: an unnamed parameter.
            type = parseType(g);
            names << QString();
        } else {
            type = parseType(g.mid(colon + 1));
            for (const QString& n : g.left(colon).split(u',', Qt::SkipEmptyParts))
                names << n.trimmed();
        }
        for (const QString& n : names)
            out.push_back(ParamInfo { n, type, byRef, isConst, isOut });
    }
    return out;
}

} // namespace vmo::rtti
