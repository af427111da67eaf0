#pragma once
// TIDEOptions: the development environment's own options, one value per property under the
// key prefix "IDE/" of the settings store, plus the interface language ("IDE/Language").

#include "ide/core/ide_language.h"

#include <QString>

namespace vmo::ide {

class SettingsStore;

class TIDEOptions {
public:
    bool OpenRootItem = true;
    bool ShowAdmin = false;
    bool OpenLastProject = false;
    bool ConfirmOnClose = true;
    bool StoreDebugInfo = true;
    bool StoreDesktop = true;
    QString ProjectsDir;   // default: defaultProjectsDir()
    QString DefaultScript; // default: the framework's default language
    QString Language; // "RUS", "UKR", "ENU" or a locale name; empty: the built-in texts

    // Defaults; `frameworkScript` is the framework's DefaultScript at creation.
    explicit TIDEOptions(const QString& frameworkScript = QStringLiteral("DelphiScript"));

    // Values absent from the store keep their defaults.
    void load(const SettingsStore& store);
    void save(SettingsStore& store) const;

    // The language as a locale name ("ru", "uk", "en", ...).
    QString language() const { return languageFromCode(Language); }

    // "VelmoraProjects" in the user's home folder.
    static QString defaultProjectsDir();
    // The property names as stored, in the order of the options page.
    static const char* const PropertyNames[8];
};

} // namespace vmo::ide
