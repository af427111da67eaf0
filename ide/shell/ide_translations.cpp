#include "ide/shell/ide_translations.h"

#include "platform/base/prompter.h"

namespace vmo::ide {

QList<TranslationCatalogue> ideCatalogues()
{
    return { { QStringLiteral("VelmoraIDE") }, { QStringLiteral("vmo_Std") } };
}

QStringList availableLanguages()
{
    return catalogueLanguages(ideCatalogues().first());
}

QString languageName(const QString& language)
{
    return nativeLanguageName(language);
}

void applyIdeLanguage(const QString& language)
{
    setInterfaceLanguage(language, ideCatalogues());
    // The message boxes' buttons and captions come from the prompter's own word lists.
    Prompter::setLanguage(languageIndex(language));
}

} // namespace vmo::ide
