#pragma once
// Run-time packages: shared libraries that register classes, routines and constants when
// loaded and take them away when unloaded. A package is loaded only from a trusted package
// folder (the installation's lib/velmora/packages and folders the host adds), by its
// resolved path without "..", when neither the file nor its folder can be written by
// others, and when its descriptor carries our ABI tag. A failure names the file and leaves
// nothing registered.
//
// Unloading first frees the live components whose classes the package's code implements
// (their code goes with the library), then runs the package's unregistration, removes
// whatever it left in the registry and closes the library.

#include "platform/rtti/dispatch.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

struct VelmoraPackage;

namespace vmo::vcl {

class PackageError : public rtti::Error {
public:
    PackageError(const QString& message, QString fileName)
        : rtti::Error(message, QStringLiteral("EPackageError")), m_file(std::move(fileName)) { }
    const QString& fileName() const { return m_file; }

private:
    QString m_file;
};

class TDCPackageLoader : public QObject {
    Q_OBJECT
public:
    TDCPackageLoader();
    ~TDCPackageLoader() override; // unloads every package, last first

    // The process's loader.
    static TDCPackageLoader* instance();

    // Adds a package file (".bpl" names and names without extension mean the ".so"; a bare name is
    // looked up in the trusted folders). Returns its index; the same file twice gives the
    // same index. With loadNow the package is loaded and a failure raises PackageError
    // (the entry stays, not loaded).
    int RegisterPackage(const QString& fileName, bool loadNow);
    // Loads (register) or unloads (unregister) a package; raises PackageError. An unload
    // OnQueryUnload refuses leaves the package loaded.
    void SetPackageLoaded(int index, bool loaded);
    // Unloads the package (as above) and takes it off the list; false when it stayed.
    bool RemovePackage(int index);
    // The module its registrations carry (0 while it is not loaded).
    int GetPackageModule(int index) const;
    void SetPackageDesc(int index, const QString& description);
    int GetPackageCount() const { return int(m_entries.size()); }
    QString GetPackagePath(int index) const;
    QString GetPackageDesc(int index) const;
    bool GetPackageLoaded(int index) const;
    // The number of packages loaded now.
    int RegisteredPackageCount() const;
    // Unloads every package, last first, and empties the list.
    void UnRegisterPackages();

    // Trusted folders. The installation's folder and those listed under
    // HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\PackageFolders are there from the start.
    void addTrustedFolder(const QString& folder);
    QStringList trustedFolders() const { return m_trusted; }
    // A library that a package opens itself (a device vendor's), under the same rules as
    // packages: a bare name is looked up in the trusted folders only (never on the linker's
    // path), a path must lie in one of them, and neither the file nor its folder may be
    // writable by others. The resolved path; raises PackageError saying why not.
    QString trustedLibraryPath(const QString& fileName) const;
    // In the development environment loading also fills the palette.
    void setDesignMode(bool on) { m_designMode = on; }

    // Asked before a package is unloaded by SetPackageLoaded or RemovePackage (not when
    // everything goes at the end); false keeps it loaded.
    std::function<bool(int)> OnQueryUnload;
    // Events: after loading, before and after unloading (the package's index).
    std::function<void(int)> OnAfterLoad;
    std::function<void(int)> OnBeforeUnload;
    std::function<void(int)> OnAfterUnload;

private:
    struct Entry {
        QString path;      // as resolved
        QString description;
        void* handle = nullptr;
        const VelmoraPackage* package = nullptr;
        int module = 0;
    };
    QString resolve(const QString& fileName) const;
    QString checkedPath(const QString& name, const QString& fileName, const QString& what) const;
    void load(Entry& e);
    void unload(Entry& e);
    Entry& entry(int index);
    const Entry& entry(int index) const;

    std::vector<Entry> m_entries;
    QStringList m_trusted;
    bool m_designMode = false;
    bool m_unloadingAll = false;
};

} // namespace vmo::vcl
