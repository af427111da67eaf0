#pragma once
// The interface languages of the development environment. Its own texts exist in Russian
// (the built-in texts), Ukrainian and English; a language is named by its three-letter
// locale extension, as the options store it.

#include <QString>
#include <QStringList>

namespace vmo::ide {

enum class IdeLanguage { Russian, Ukrainian, English };

// "RUS", "UKR", "ENU"; anything else (an empty or unknown code) is the built-in Russian.
IdeLanguage languageFromCode(const QString& code);
QString languageCode(IdeLanguage language);
// The name a language list shows: "Русский", "Українська", "English".
QString languageName(IdeLanguage language);
// Every language with texts, in list order.
QList<IdeLanguage> availableLanguages();

// A text in three languages; the Russian one is the system's own text.
struct Tr3 {
    const char* ru;
    const char* uk;
    const char* en;
    QString in(IdeLanguage language) const;
};

} // namespace vmo::ide
