/*
 * Builds the filter string of the open and save dialogs from the registered root kinds and finds
 * the kind an extension belongs to. For opening, the aliases join the patterns and a combined
 * entry comes first; for saving, a kind offers its own extension alone.
 */
#include "ide/core/file_filter.h"

#include <QCoreApplication>
#include <QStringList>

namespace vmo::ide {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("vmo::ide::FileFilter", source);
}

QStringList patternsOf(const RootKindEntry& k, bool withAliases)
{
    QStringList out { QStringLiteral("*.") + k.ext.toLower() };
    if (withAliases)
        for (const QString& a : k.aliases)
            out << QStringLiteral("*.") + a.toLower();
    return out;
}

} // namespace

QString projectFilter(const std::vector<RootKindEntry>& kinds, bool forOpening)
{
    QStringList parts;
    // Without kinds the combined entry would have an empty pattern list, so it is left out.
    if (forOpening && !kinds.empty()) {
        QStringList patterns;
        for (const RootKindEntry& k : kinds)
            patterns << patternsOf(k, true);
        const QString joined = patterns.join(QLatin1Char(';'));
        // One arg call fills both places of %1, so the caption and the pattern part show the same
        // list.
        parts << text(QT_TRANSLATE_NOOP("vmo::ide::FileFilter", "Все проекты (%1)|%1")).arg(joined);
    }
    for (const RootKindEntry& k : kinds) {
        const QString p = patternsOf(k, forOpening).join(QLatin1Char(';'));
        parts << QStringLiteral("%1 (%2)|%2").arg(k.pluralCaption, p);
    }
    parts << text(QT_TRANSLATE_NOOP("vmo::ide::FileFilter", "Все (*.*)|*.*"));
    return parts.join(QLatin1Char('|'));
}

int rootKindIndex(const std::vector<RootKindEntry>& kinds, const QString& ext)
{
    QString e = ext;
    // Kinds keep their extensions without the dot, so ".vlap" is compared as "vlap".
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    // The first match wins when two kinds share an extension.
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].ext.compare(e, Qt::CaseInsensitive) == 0 || kinds[i].aliases.contains(e, Qt::CaseInsensitive))
            return int(i);
    return -1;
}

QString newFileExtensionOf(const QString& storedExt)
{
    const QString ext = storedExt.toLower();
    if (ext == QLatin1String("zvap"))
        return QStringLiteral("vlap");
    if (ext == QLatin1String("zvapl"))
        return QStringLiteral("vlapl");
    return ext;
}

} // namespace vmo::ide
