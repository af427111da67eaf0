/*
 * Holds the environment's options and moves them between the fields and the settings store under
 * "IDE/" keys. The constructor sets the two computed defaults, and load then replaces those values
 * the store has.
 */
#include "ide/core/ide_options.h"

#include "ide/core/settings_store.h"

#include <QDir>

namespace vmo::ide {

// load and save spell their keys themselves, so a new property has to be added there as well as
// here.
const char* const TIDEOptions::PropertyNames[8] = { "OpenRootItem", "ShowAdmin", "OpenLastProject", "ConfirmOnClose",
    "StoreDebugInfo", "StoreDesktop", "ProjectsDir", "DefaultScript" };

TIDEOptions::TIDEOptions(const QString& frameworkScript)
    : ProjectsDir(defaultProjectsDir()), DefaultScript(frameworkScript)
{
}

QString TIDEOptions::defaultProjectsDir()
{
    return QDir::homePath() + QStringLiteral("/VelmoraProjects/");
}

namespace {
QString key(const char* name) { return QStringLiteral("IDE/") + QLatin1String(name); }
}

void TIDEOptions::load(const SettingsStore& s)
{
    // The field's present value is passed as the default, so a missing or unreadable entry leaves
    // it unchanged.
    OpenRootItem = s.readBool(key("OpenRootItem"), OpenRootItem);
    ShowAdmin = s.readBool(key("ShowAdmin"), ShowAdmin);
    OpenLastProject = s.readBool(key("OpenLastProject"), OpenLastProject);
    ConfirmOnClose = s.readBool(key("ConfirmOnClose"), ConfirmOnClose);
    StoreDebugInfo = s.readBool(key("StoreDebugInfo"), StoreDebugInfo);
    StoreDesktop = s.readBool(key("StoreDesktop"), StoreDesktop);
    // A blank stored folder counts as absent, because the field must keep a usable path; the
    // script language below follows the same rule.
    const QString dir = s.readString(key("ProjectsDir"));
    if (!dir.trimmed().isEmpty())
        ProjectsDir = dir;
    const QString script = s.readString(key("DefaultScript"));
    if (!script.trimmed().isEmpty())
        DefaultScript = script;
    Language = s.readString(key("Language"), Language);
}

void TIDEOptions::save(SettingsStore& s) const
{
    s.write(key("OpenRootItem"), OpenRootItem);
    s.write(key("ShowAdmin"), ShowAdmin);
    s.write(key("OpenLastProject"), OpenLastProject);
    s.write(key("ConfirmOnClose"), ConfirmOnClose);
    s.write(key("StoreDebugInfo"), StoreDebugInfo);
    s.write(key("StoreDesktop"), StoreDesktop);
    s.write(key("ProjectsDir"), ProjectsDir);
    s.write(key("DefaultScript"), DefaultScript);
    // The language is written only by the language switch, so applying other options never
    // touches it.
}

} // namespace vmo::ide
