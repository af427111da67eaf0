#include "ide/core/ide_language.h"

namespace vmo::ide {

IdeLanguage languageFromCode(const QString& code)
{
    const QString c = code.trimmed().toUpper();
    if (c == QLatin1String("UKR"))
        return IdeLanguage::Ukrainian;
    if (c == QLatin1String("ENU") || c == QLatin1String("ENG"))
        return IdeLanguage::English;
    return IdeLanguage::Russian;
}

QString languageCode(IdeLanguage language)
{
    switch (language) {
    case IdeLanguage::Ukrainian:
        return QStringLiteral("UKR");
    case IdeLanguage::English:
        return QStringLiteral("ENU");
    case IdeLanguage::Russian:
        break;
    }
    return QStringLiteral("RUS");
}

QString languageName(IdeLanguage language)
{
    switch (language) {
    case IdeLanguage::Ukrainian:
        return QStringLiteral("Українська");
    case IdeLanguage::English:
        return QStringLiteral("English");
    case IdeLanguage::Russian:
        break;
    }
    return QStringLiteral("Русский");
}

QList<IdeLanguage> availableLanguages()
{
    return { IdeLanguage::Russian, IdeLanguage::Ukrainian, IdeLanguage::English };
}

QString Tr3::in(IdeLanguage language) const
{
    const char* text = ru;
    if (language == IdeLanguage::Ukrainian && uk)
        text = uk;
    else if (language == IdeLanguage::English && en)
        text = en;
    return QString::fromUtf8(text);
}

} // namespace vmo::ide
