#pragma once
// Run-time packages of applications (KXApp). An application names the extension packages it
// needs in the [Packages] section of its side file; opening it merges that list into the
// single loader PackageLoader, which loads what is needed before any item is created.
//
// A [Packages] line: key "0", "1", ... in list order; value three fields as comma text:
// description, package file, "1" to load or "0". A file in the installation's package
// folder is written without its folder; a bare name is looked up in the trusted package
// folders. Lines without exactly three fields, or whose third field does not begin with
// "0" or "1", are skipped.
//
// A package stays loaded while an open application needs it: "0" in one application's list
// unloads it only when no other open application (nor the loader's own configuration)
// marks it "1".

#include "framework/project/package_list.h"

#include "platform/base/ini_file.h"
#include "platform/vcl/package_loader.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace vmo::kx {

struct PackageLine {
    QString description;
    QString fileName;
    bool loaded = false;
};

// One [Packages] value; false for a line that is skipped.
bool ParsePackageLine(const QString& value, PackageLine& out);
QString FormatPackageLine(const PackageLine& line);
// The valid lines of a section, in order (the whole section: nothing is cut).
std::vector<PackageLine> ReadPackageLines(const IniFile& ini, const QString& section = QStringLiteral("Packages"));
// Replaces the whole section.
void WritePackageLines(IniFile& ini, const std::vector<PackageLine>& lines, const QString& section = QStringLiteral("Packages"));

// The installation's package folder, with a trailing "/": package files there are written
// without their folder.
QString PackagesPath();
// The file name as a [Packages] line keeps it: bare in the package folder, else the full path.
QString StoredPackageFile(const QString& path);

class TKXPackageLoader : public vcl::TDCPackageLoader {
    Q_OBJECT
public:
    QString IniSection = QStringLiteral("Packages");
    QString ConfigFile; // the program's own INI file (InitKXApp)

    // Merges the [Packages] lines of an INI file. `owner` is the application's side file
    // (an empty owner is the loader's own configuration). An error of one line is logged
    // and the next line follows.
    void LoadIniConfig(const IniFile& ini, const QString& owner = QString());
    // Writes every package of the loader: description, file, loaded.
    void SaveIniConfig(IniFile& ini) const;
    void LoadConfig();
    void SaveConfig() const;
    // The package with that file name (folders left out, ignoring case), -1 when none.
    int GetPackageIndex(const QString& fileName) const;
    // Whether the loader's configuration or an open application marks the package "1".
    bool IsNeeded(int index) const;
    // Whether an open application marks it "1".
    bool IsNeededByApplication(int index) const;
    // Unloads and unregisters every package (CloseKXApp).
    void UnregisterAll();
    // The packages dialog: the loader's own configuration marks the package "1" (loaded now,
    // raises PackageError when it cannot be) or "0" (unloaded unless an open application
    // needs it). False when it is not in the state asked for afterwards.
    bool SetConfigLoaded(int index, bool loaded);
    // Takes a package off the list, unloaded first; false when an open application needs it
    // or the unload was refused.
    bool RemovePackage(int index);

private:
    QHash<QString, QSet<QString>> m_needs; // package path -> owners
};

// The single loader of the process.
TKXPackageLoader& PackageLoader();
void FreePackageLoader();

// PackageLoader().LoadIniConfig / SaveIniConfig.
void MergePackagesConfig(const IniFile& ini, const QString& owner = QString());
void SavePackagesConfig(IniFile& ini);
// A package list from a [Packages] section (file names as stored; nothing is loaded).
void LoadProjectConfig(const IniFile& ini, TPackageList& list);
// The entries of a list as the [Packages] section.
void SaveProjectConfig(IniFile& ini, const TPackageList& list);
// One entry per package registered with the loader.
void InitProjectConfig(TPackageList& list);

} // namespace vmo::kx
