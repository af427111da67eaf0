/*
 * Holds the interface language of the whole process: the installed translators and the chosen
 * language live in two function-local statics, which setInterfaceLanguage fills and
 * resetInterfaceLanguage empties. A requested name is cut to its bare code, the earlier
 * translators are removed, and each catalogue file is then searched for through the translation
 * folders in order. The default locale and the remembered language are set last. The remaining
 * functions answer questions about languages and leave that state alone.
 */
#include "platform/base/interface_language.h"

#include "platform/base/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace vmo {

namespace {

// installTranslator takes no ownership, so the translators must stay in this list for as long as
// they are installed.
std::vector<std::unique_ptr<QTranslator>>& installed()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

QString& currentLanguage()
{
    static QString language;
    return language;
}

// "uk_UA", "uk-UA" and "UK" are all "uk".
QString bareLanguage(const QString& language)
{
    return language.section(u'_', 0, 0).section(u'-', 0, 0).trimmed().toLower();
}

// The first folder that yields a loadable file wins and the rest are not tried. QTranslator::load
// adds ".qm" itself, so callers pass the name without it.
bool load(const QString& file, const QStringList& folders)
{
    for (const QString& folder : folders) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(file, folder)) {
            QCoreApplication::installTranslator(translator.get());
            installed().push_back(std::move(translator));
            return true;
        }
    }
    return false;
}

} // namespace

QStringList translationFolders()
{
    QStringList out;
    // Goes in first and without a check that it exists, so its files take precedence over the
    // installed ones in load().
    const QString env = qEnvironmentVariable("VELMORA_TRANSLATIONS_DIR");
    if (!env.isEmpty())
        out << env;
    const QDir exe(Paths::executableDir());
    // Installed: bin/../share; in the build tree programs sit one to three folders deeper.
    for (const char* up : { "../share/velmora/translations", "../../share/velmora/translations",
             "../../../share/velmora/translations" }) {
        const QString candidate = QDir::cleanPath(exe.filePath(QLatin1String(up)));
        if (QFileInfo(candidate).isDir() && !out.contains(candidate))
            out << candidate;
    }
    return out;
}

QStringList catalogueLanguages(const TranslationCatalogue& catalogue)
{
    QStringList languages;
    const QString prefix = catalogue.name + u'_';
    for (const QString& folder : translationFolders())
        for (const QString& file : QDir(folder).entryList({ prefix + QStringLiteral("*.qm") }, QDir::Files)) {
            // With the prefix "vmo_Std_", "vmo_Std_uk.qm" leaves "uk.qm", and dropping the three
            // characters of ".qm" leaves "uk".
            const QString language = file.mid(prefix.size()).chopped(3);
            if (!language.isEmpty() && !languages.contains(language) && language != catalogue.sourceLanguage)
                languages << language;
        }
    languages.sort();
    // Added after the sort, which would otherwise move it from the front.
    languages.prepend(catalogue.sourceLanguage);
    return languages;
}

void setInterfaceLanguage(const QString& requested, const QList<TranslationCatalogue>& catalogues)
{
    const QString language = bareLanguage(requested.isEmpty() ? systemLanguage() : requested);
    // Must come before the loads and the two assignments at the end, because it clears the
    // translators, the default locale and the current language alike.
    resetInterfaceLanguage();
    const QStringList folders = translationFolders();
    for (const TranslationCatalogue& c : catalogues) {
        if (language == c.sourceLanguage)
            continue;
        // For "hu" without a Hungarian file the "_en" file is tried; if that fails too, nothing is
        // installed and the texts of the code show. A request for English is not tried twice.
        if (!load(c.name + u'_' + language, folders) && language != QLatin1String("en"))
            load(c.name + QStringLiteral("_en"), folders);
    }
    // Qt's own texts (standard buttons, the context menus of text fields) are English.
    if (language != QLatin1String("en"))
        load(QStringLiteral("qtbase_") + language, { QLibraryInfo::path(QLibraryInfo::TranslationsPath) });
    QLocale::setDefault(localeForLanguage(language));
    currentLanguage() = language;
}

QString interfaceLanguage()
{
    return currentLanguage();
}

void resetInterfaceLanguage()
{
    // Removal comes before clear(), which destroys the translators the application still points
    // to.
    for (auto& t : installed())
        QCoreApplication::removeTranslator(t.get());
    installed().clear();
    QLocale::setDefault(QLocale::system());
    currentLanguage().clear();
}

QString systemLanguage()
{
    const QLocale system = QLocale::system();
    // The list is in the user's order of preference, so the first entry that names a real language
    // decides: "uk-UA" gives "uk". The system locale itself is asked only when no entry does.
    for (const QString& name : system.uiLanguages()) {
        const QLocale l(name);
        if (l.language() != QLocale::C && l.language() != QLocale::AnyLanguage)
            return bareLanguage(l.name());
    }
    if (system.language() != QLocale::C && system.language() != QLocale::AnyLanguage)
        return bareLanguage(system.name());
    return QStringLiteral("en");
}

QLocale localeForLanguage(const QString& language)
{
    const QLocale wanted(bareLanguage(language));
    const QLocale system = QLocale::system();
    // On a de_AT system "de" gives de_AT with its Austrian formats, while "hu" gives Qt's default
    // Hungarian locale.
    return system.language() == wanted.language() ? system : wanted;
}

int languageIndex(const QString& language)
{
    const QString l = bareLanguage(language);
    // The position in this array is the returned index, so the order must match the word lists;
    // the loop bound and the fallback 2 ("en") depend on it too.
    static const char* const Indexed[] = { "ru", "uk", "en", "hu" };
    for (int i = 0; i < 4; ++i)
        if (l == QLatin1String(Indexed[i]))
            return i;
    return 2;
}

QString nativeLanguageName(const QString& language)
{
    const QLocale l(bareLanguage(language));
    // The locale data names English after a territory ("American English").
    QString name = l.language() == QLocale::English ? QStringLiteral("English") : l.nativeLanguageName();
    // Without a native name in the locale data, the code is shown as it was passed in.
    if (name.isEmpty())
        name = language;
    name[0] = name[0].toUpper();
    return name;
}

} // namespace vmo
