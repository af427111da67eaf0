#include "platform/vcl/package_loader.h"

#include "platform/vcl/component.h"
#include "platform/vcl/design_editors.h"
#include "platform/vcl/package_abi.h"
#include "platform/vcl/palette.h"

#include "platform/base/registry.h"
#include "platform/rtti/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace vmo::vcl {

namespace {

// Neither the file nor a folder may be writable by anyone but its owner, and the owner
// must be root or the user running us.
QString unsafeReason(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("cannot be examined");
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("is writable by others");
    return QString();
}

} // namespace

TDCPackageLoader::TDCPackageLoader()
{
    if (QCoreApplication::instance())
        addTrustedFolder(QCoreApplication::applicationDirPath() + QLatin1String("/../lib/velmora/packages"));
    // Further folders only an administrator can name: values of this key in the machine file.
    Registry machine(HKEY_LOCAL_MACHINE);
    if (machine.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Velmora\\PackageFolders")))
        for (const QString& name : machine.GetValueNames())
            addTrustedFolder(machine.ReadString(name));
}

TDCPackageLoader::~TDCPackageLoader()
{
    OnAfterLoad = nullptr;
    OnBeforeUnload = nullptr;
    OnAfterUnload = nullptr;
    UnRegisterPackages();
}

TDCPackageLoader* TDCPackageLoader::instance()
{
    static TDCPackageLoader* loader = new TDCPackageLoader();
    return loader;
}

void TDCPackageLoader::addTrustedFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && !m_trusted.contains(canonical))
        m_trusted << canonical;
}

QString TDCPackageLoader::resolve(const QString& fileName) const
{
    QString name = fileName.trimmed();
    name.replace(u'\\', u'/');
    if (name.endsWith(QLatin1String(".bpl"), Qt::CaseInsensitive))
        name = name.left(name.size() - 4) + QLatin1String(".so");
    else if (QFileInfo(name).suffix().isEmpty() && !name.isEmpty())
        name += QLatin1String(".so");
    if (name.isEmpty())
        throw PackageError(QStringLiteral("Empty package name"), fileName);
    return checkedPath(name, fileName, QStringLiteral("Package"));
}

QString TDCPackageLoader::trustedLibraryPath(const QString& fileName) const
{
    QString name = fileName.trimmed();
    name.replace(u'\\', u'/');
    if (name.isEmpty())
        throw PackageError(QStringLiteral("Empty library name"), fileName);
    return checkedPath(name, fileName, QStringLiteral("Library"));
}

QString TDCPackageLoader::checkedPath(const QString& name, const QString& fileName, const QString& what) const
{
    if (name.split(u'/').contains(QLatin1String("..")))
        throw PackageError(
            QStringLiteral("%1 %2 is refused: its path holds \"..\"").arg(what, fileName), fileName);
    QString path;
    if (!name.contains(u'/')) {
        for (const QString& dir : m_trusted)
            if (QFileInfo::exists(dir + u'/' + name)) {
                path = dir + u'/' + name;
                break;
            }
        if (path.isEmpty())
            throw PackageError(
                QStringLiteral("%1 %2 not found in the package folders").arg(what, fileName), fileName);
    } else {
        path = name;
    }
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        throw PackageError(QStringLiteral("%1 %2 not found").arg(what, fileName), fileName);
    const QString folder = QFileInfo(canonical).path();
    if (!m_trusted.contains(folder))
        throw PackageError(
            QStringLiteral("%1 %2 is refused: %3 is not a package folder").arg(what, fileName, folder),
            fileName);
    if (const QString why = unsafeReason(canonical); !why.isEmpty())
        throw PackageError(
            QStringLiteral("%1 %2 is refused: the file %3").arg(what, fileName, why), fileName);
    if (const QString why = unsafeReason(folder); !why.isEmpty())
        throw PackageError(
            QStringLiteral("%1 %2 is refused: its folder %3").arg(what, fileName, why), fileName);
    return canonical;
}

int TDCPackageLoader::RegisterPackage(const QString& fileName, bool loadNow)
{
    const QString path = resolve(fileName);
    int index = -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].path == path)
            index = int(i);
    if (index < 0) {
        Entry e;
        e.path = path;
        m_entries.push_back(e);
        index = int(m_entries.size()) - 1;
    }
    if (loadNow)
        SetPackageLoaded(index, true);
    return index;
}

TDCPackageLoader::Entry& TDCPackageLoader::entry(int index)
{
    if (index < 0 || index >= GetPackageCount())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_entries[size_t(index)];
}

const TDCPackageLoader::Entry& TDCPackageLoader::entry(int index) const { return const_cast<TDCPackageLoader*>(this)->entry(index); }

void TDCPackageLoader::SetPackageLoaded(int index, bool loaded)
{
    Entry& e = entry(index);
    if (loaded == (e.handle != nullptr))
        return;
    if (loaded) {
        load(e);
        if (OnAfterLoad)
            OnAfterLoad(index);
    } else {
        if (!m_unloadingAll && OnQueryUnload && !OnQueryUnload(index))
            return;
        if (OnBeforeUnload)
            OnBeforeUnload(index);
        unload(entry(index));
        if (OnAfterUnload)
            OnAfterUnload(index);
    }
}

void TDCPackageLoader::load(Entry& e)
{
    // Checked again: the file may have changed since it was listed.
    const QString path = resolve(e.path);
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw PackageError(QStringLiteral("Cannot load package %1: %2").arg(path, QString::fromLocal8Bit(::dlerror())), path);
    auto closer = std::unique_ptr<void, int (*)(void*)>(handle, ::dlclose);
    auto entryFn = reinterpret_cast<VelmoraPackageEntry>(::dlsym(handle, VELMORA_PACKAGE_SYMBOL));
    if (!entryFn)
        throw PackageError(QStringLiteral("Package %1 does not export %2").arg(path, QLatin1String(VELMORA_PACKAGE_SYMBOL)), path);
    const VelmoraPackage* pkg = entryFn();
    if (!pkg || pkg->abi != VELMORA_PACKAGE_ABI)
        throw PackageError(QStringLiteral("Package %1 was built for another version of the platform").arg(path), path);
    if (!pkg->name || !*pkg->name || !pkg->registerPackage)
        throw PackageError(QStringLiteral("Package %1 has an incomplete descriptor").arg(path), path);
    rtti::Registry& r = rtti::Registry::instance();
    const QString moduleName = QString::fromUtf8(pkg->name);
    const int module = r.moduleId(moduleName);
    int rc = 0;
    {
        rtti::ModuleScope scope(moduleName);
        rc = pkg->registerPackage();
        if (rc == 0 && m_designMode && pkg->registerPalette) {
            const ComponentPalette::Batch batch;
            pkg->registerPalette();
        }
    }
    if (rc != 0) {
        if (pkg->unregisterPackage)
            pkg->unregisterPackage();
        r.unregisterModule(module);
        ComponentPalette::instance().unregisterModule(module);
        DesignEditors::instance().unregisterModule(module);
        throw PackageError(QStringLiteral("Package %1 failed to register (code %2)").arg(path).arg(rc), path);
    }
    e.path = path;
    e.handle = closer.release();
    e.package = pkg;
    e.module = module;
    if (e.description.isEmpty() && pkg->description)
        e.description = QString::fromUtf8(pkg->description);
}

void TDCPackageLoader::unload(Entry& e)
{
    if (!e.handle)
        return;
    // Objects whose code lives in the library go before it.
    Dl_info info {};
    void* base = ::dladdr(reinterpret_cast<const void*>(e.package), &info) ? info.dli_fbase : nullptr;
    if (base) {
        std::vector<QPointer<Component>> doomed;
        forEachComponent([&](Component* c) {
            Dl_info ci {};
            if (::dladdr(reinterpret_cast<const void*>(c->metaObject()), &ci) && ci.dli_fbase == base)
                doomed.emplace_back(c);
        });
        // Owned ones go with their owner when it is doomed too; the rest one by one.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            delete it->data();
    }
    {
        rtti::ModuleScope scope(rtti::Registry::instance().moduleName(e.module));
        if (e.package->unregisterPackage)
            e.package->unregisterPackage();
    }
    rtti::Registry::instance().unregisterModule(e.module);
    ComponentPalette::instance().unregisterModule(e.module);
    DesignEditors::instance().unregisterModule(e.module);
    ::dlclose(e.handle);
    e.handle = nullptr;
    e.package = nullptr;
}

bool TDCPackageLoader::RemovePackage(int index)
{
    SetPackageLoaded(index, false);
    if (GetPackageLoaded(index))
        return false;
    m_entries.erase(m_entries.begin() + index);
    return true;
}

int TDCPackageLoader::GetPackageModule(int index) const
{
    return entry(index).handle ? entry(index).module : 0;
}

void TDCPackageLoader::SetPackageDesc(int index, const QString& description) { entry(index).description = description; }
QString TDCPackageLoader::GetPackagePath(int index) const { return entry(index).path; }
QString TDCPackageLoader::GetPackageDesc(int index) const { return entry(index).description; }
bool TDCPackageLoader::GetPackageLoaded(int index) const { return entry(index).handle != nullptr; }

int TDCPackageLoader::RegisteredPackageCount() const
{
    int n = 0;
    for (const Entry& e : m_entries)
        if (e.handle)
            ++n;
    return n;
}

void TDCPackageLoader::UnRegisterPackages()
{
    m_unloadingAll = true;
    for (int i = GetPackageCount() - 1; i >= 0; --i) {
        try {
            SetPackageLoaded(i, false);
        } catch (...) {
            // Unloading goes on for the others.
        }
    }
    m_unloadingAll = false;
    m_entries.clear();
}

} // namespace vmo::vcl
