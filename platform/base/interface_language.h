#pragma once
// The interface language of a program. The texts in the code are the system's own (Russian,
// the updater's Ukrainian) and go through Qt's translation system; a catalogue file
// "<name>_<language>.qm" holds the texts of one program or library in one language. It is
// made at build time from translations/<name>_<language>.ts, which translators keep with
// Qt Linguist. A program chooses one language at its start: the translators of its
// catalogues and of Qt's own texts are installed, and the language's locale becomes the
// default one, so that dates and numbers on screen follow it.

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace vmo {

struct TranslationCatalogue {
    QString name; // "VelmoraIDE", "vmo_Std", ...
    QString sourceLanguage = QStringLiteral("ru"); // the language of the texts in the code
};

// Where catalogue files are looked for, in order: $VELMORA_TRANSLATIONS_DIR, then
// share/velmora/translations above the executable (the installation, the build tree).
QStringList translationFolders();

// The languages a catalogue speaks: its source language and every language it has a file
// for (locale names such as "uk", "en", "hu"), sorted with the source language first.
QStringList catalogueLanguages(const TranslationCatalogue& catalogue);

// Makes `language` ("ru", "uk", "en", "hu", ...) the interface language of the program:
// removes the translators installed by an earlier call, installs one per catalogue whose
// source language differs (a catalogue without a file for the language speaks English
// when it has that, else its own texts), Qt's own texts for the language when Qt's
// translations are installed, and sets the default locale. An empty language is the
// system's (systemLanguage()).
void setInterfaceLanguage(const QString& language, const QList<TranslationCatalogue>& catalogues);
// The language of the last setInterfaceLanguage; empty before any.
QString interfaceLanguage();
// Back to the texts of the code and the system's locale, as before any setInterfaceLanguage
// (tests that chose a language).
void resetInterfaceLanguage();

// The user's language as the system tells it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG):
// "ru", "uk", "hu", ...; English when the system names none (the C locale).
QString systemLanguage();

// The locale that dates and numbers are shown in for a language: the system's own when
// it is of that language (it knows the user's territory), else the language's default.
QLocale localeForLanguage(const QString& language);

// The language index of the platform's own word lists (message boxes, grids): 0 Russian,
// 1 Ukrainian, 2 English, 3 Hungarian; English for any other language.
int languageIndex(const QString& language);

// The name of a language in itself, capitalised as a list shows it: "Русский",
// "Українська", "English", "Magyar".
QString nativeLanguageName(const QString& language);

} // namespace vmo
