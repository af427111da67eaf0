#pragma once
// The development environment's interface languages: Russian, the language of its texts,
// and every language its catalogue has a translation file for. The environment shows its
// own texts (catalogue "VelmoraIDE") and the framework's dialogs (catalogue "vmo_Std") in
// the chosen language, dates and numbers in its locale, and the message boxes' buttons in
// it; a language is chosen at start (a change applies at the next start).

#include "platform/base/interface_language.h"

#include <QStringList>

namespace vmo::ide {

QList<TranslationCatalogue> ideCatalogues();
// "ru" first, then the languages of the environment's catalogue files.
QStringList availableLanguages();
// The name a language list shows: "Русский", "Українська", "English".
QString languageName(const QString& language);
// Makes the language ("ru", "uk", "en", ...) the environment's.
void applyIdeLanguage(const QString& language);

} // namespace vmo::ide
