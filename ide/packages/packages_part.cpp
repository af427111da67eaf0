/*
 * Ties the package loader to the main window's life: the user's INI file is read when the part is
 * built, the menu action opens the dialog on the shared loader, and the loader's configuration is
 * saved when the environment closes.
 */
#include "ide/packages/packages_part.h"

#include "ide/packages/packages_dialog.h"
#include "ide/shell/ide_form.h"
#include "ide/shell/item_listener.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/kx_app.h"
#include "framework/project/package_loader.h"

#include "platform/base/ini_file.h"

#include <QFile>

namespace vmo::ide {

namespace {

class PackagesPart : public QObject, public IdeItemListener {
public:
    explicit PackagesPart(TIDEForm& form)
        : QObject(&form)
        , m_form(form)
        , m_userIni(SettingsStore::defaultIniFileName(form.settings().fileName()))
    {
        if (QFile::exists(m_userIni)) {
            try {
                kx::PackageLoader().LoadIniConfig(IniFile(m_userIni));
            } catch (const std::exception& e) {
                // A configuration that cannot be read is logged and start-up goes on, with the
                // menu action still installed below.
                kx::DebugLog(QStringLiteral("Packages: %1: %2").arg(m_userIni, QString::fromUtf8(e.what())));
            }
        }
        form.setActionHandler(QStringLiteral("ToolsPackages"), [this] {
            TPackagesDialog dialog(kx::PackageLoader(), &m_form);
            kx::runDialog(dialog);
        });
        form.addItemListener(this);
    }

    void environmentClosed() override
    {
        kx::TKXPackageLoader& loader = kx::PackageLoader();
        // Set before SaveConfig(), so that the save goes to the user's copy.
        loader.ConfigFile = m_userIni;
        try {
            loader.SaveConfig();
        } catch (const std::exception& e) {
            kx::DebugLog(QStringLiteral("Packages: %1: %2").arg(m_userIni, QString::fromUtf8(e.what())));
        }
    }

private:
    TIDEForm& m_form;
    QString m_userIni;
};

} // namespace

void installPackages(TIDEForm& form)
{
    // Not leaked: the part passes the form to QObject as its parent, and the form deletes it.
    new PackagesPart(form);
}

} // namespace vmo::ide
