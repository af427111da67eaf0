#pragma once
// The interface language of the development environment as its options store it. The
// environment's texts are Russian in the code (the system's own) and reach the other
// languages through Qt's translation system (ide/shell/ide_translations.h). A language is
// stored by its three-letter locale extension where it has one ("RUS", "UKR", "ENU"), any
// other by its locale name ("hu"), so that a language added by a translator can be chosen.

#include <QString>

namespace vmo::ide {

// "RUS" → "ru", "UKR" → "uk", "ENU" or "ENG" → "en", a locale name as it stands ("hu");
// an empty or unknown code is the built-in Russian.
QString languageFromCode(const QString& code);
// The code the options store: "ru" → "RUS", "uk" → "UKR", "en" → "ENU", others their name.
QString languageCode(const QString& language);

} // namespace vmo::ide
