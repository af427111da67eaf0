/*
 * Translates between the language code the options store and the language name Qt uses, with one
 * table read in both directions.
 */
#include "ide/core/ide_language.h"

#include <QLocale>

namespace vmo::ide {

namespace {

struct KnownCode {
    const char* code;
    const char* language;
};

// Order matters for languageCode, which takes the first match: "en" gives "ENU" because that entry
// stands before "ENG".
const KnownCode Codes[] = { { "RUS", "ru" }, { "UKR", "uk" }, { "ENU", "en" }, { "ENG", "en" } };

} // namespace

QString languageFromCode(const QString& code)
{
    const QString c = code.trimmed();
    for (const KnownCode& k : Codes)
        if (c.compare(QLatin1String(k.code), Qt::CaseInsensitive) == 0)
            return QLatin1String(k.language);
    // A locale name ("hu", "de_DE"): its language, when Qt knows it.
    const QLocale locale(c);
    if (c.isEmpty() || locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("ru");
    // Keeps the part before the underscore: "de_DE" gives "de".
    return locale.name().section(u'_', 0, 0);
}

QString languageCode(const QString& language)
{
    for (const KnownCode& k : Codes)
        if (language == QLatin1String(k.language))
            return QLatin1String(k.code);
    return language;
}

} // namespace vmo::ide
