/*
 * Keeps the packages loaded in this process in step with the package sections of INI files.
 * Merging a section registers each line's package and records its owner in m_needs, which maps a
 * package path to the owners that want it loaded; the empty owner is the loader's own
 * configuration. Unloading and removing consult those marks, and an application's mark counts only
 * while Projects() holds it. The single loader is made on first use, and the project functions at
 * the end move the same lines to and from plain lists without loading anything.
 */
#include "framework/project/package_loader.h"

#include "framework/project/kx_app.h"
#include "framework/project/projects.h"

#include "platform/base/paths.h"

#include <QDir>
#include <QFileInfo>

namespace vmo::kx {

namespace {

TKXPackageLoader* g_loader = nullptr;

// An empty owner stays empty, because that key stands for the loader's own configuration. Other
// paths become absolute and clean, so "x/../a.ini" and "a.ini" give one key; both sides of a
// comparison must pass through here.
QString ownerKey(const QString& owner)
{
    return owner.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(owner).absoluteFilePath());
}

// The name a package file is known by: no folder, ".bpl" meaning ".so".
QString bareName(const QString& fileName)
{
    QString name = fileName;
    // Backslashes go first so that a Windows path splits too: "C:\Pack\Grid.bpl" is cut to
    // "Grid.bpl" and ends as "Grid.so".
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    if (name.endsWith(QLatin1String(".bpl"), Qt::CaseInsensitive))
        name = name.left(name.size() - 4) + QLatin1String(".so");
    return name;
}

} // namespace

// On false, out is left untouched.
bool ParsePackageLine(const QString& value, PackageLine& out)
{
    const QStringList fields = fromCommaText(value);
    if (fields.size() != 3)
        return false;
    if (!fields[2].startsWith(u'0') && !fields[2].startsWith(u'1'))
        return false;
    out.description = fields[0];
    out.fileName = fields[1];
    // A third field such as "10" passes the check above, but only an exact "1" counts as loaded.
    out.loaded = fields[2] == QLatin1String("1");
    return true;
}

QString FormatPackageLine(const PackageLine& line)
{
    return toCommaText({ line.description, line.fileName, line.loaded ? QStringLiteral("1") : QStringLiteral("0") });
}

std::vector<PackageLine> ReadPackageLines(const IniFile& ini, const QString& section)
{
    std::vector<PackageLine> out;
    for (const QString& entry : ini.ReadSectionValues(section)) {
        // The split is at the first "=", so a description containing "=" survives. The key is not
        // read; order comes from the position in the section.
        const qsizetype eq = entry.indexOf(u'=');
        PackageLine line;
        if (eq >= 0 && ParsePackageLine(entry.mid(eq + 1), line))
            out.push_back(line);
    }
    return out;
}

void WritePackageLines(IniFile& ini, const std::vector<PackageLine>& lines, const QString& section)
{
    std::vector<std::pair<QString, QString>> values;
    values.reserve(lines.size());
    // Keys are numbered afresh from 0, so lines skipped at reading leave no gap.
    for (size_t i = 0; i < lines.size(); ++i)
        values.emplace_back(QString::number(i), FormatPackageLine(lines[i]));
    ini.WriteSection(section, values);
}

QString PackagesPath()
{
    const QString bin = BinPath.isEmpty() ? Paths::binPath() : BinPath;
    // The relative part is appended without a separator, so bin must end in a slash:
    // "/opt/app/bin/" gives "/opt/app/lib/velmora/packages". cleanPath leaves no trailing slash,
    // hence the one added on return.
    const QString folder = QDir::cleanPath(bin + QStringLiteral("../lib/velmora/packages"));
    return folder + u'/';
}

QString StoredPackageFile(const QString& path)
{
    const QFileInfo info(path);
    // PackagesPath() ends in a slash, so the cleaned folder needs one as well or the two could not
    // be equal.
    if (QDir::cleanPath(info.absolutePath()) + u'/' == PackagesPath())
        return info.fileName();
    return path;
}

// ---- TKXPackageLoader ----

int TKXPackageLoader::GetPackageIndex(const QString& fileName) const
{
    // Both sides are reduced, so "Grid.bpl" in a list finds a registered "/some/folder/grid.so".
    // Packages that differ only by folder count as the same one, and the lowest index wins.
    const QString name = bareName(fileName);
    for (int i = 0; i < GetPackageCount(); ++i)
        if (bareName(GetPackagePath(i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TKXPackageLoader::IsNeeded(int index) const
{
    const auto it = m_needs.constFind(GetPackagePath(index));
    if (it == m_needs.cend())
        return false;
    // An application's mark counts only while a project with that side file is open, so a mark
    // left by a closed one does not hold the package.
    for (const QString& owner : *it) {
        if (owner.isEmpty())
            return true;
        for (int r = 0; r < Projects().count(); ++r)
            if (ownerKey(Projects().at(r)->SideFileName()) == owner)
                return true;
    }
    return false;
}

bool TKXPackageLoader::IsNeededByApplication(int index) const
{
    const auto it = m_needs.constFind(GetPackagePath(index));
    if (it == m_needs.cend())
        return false;
    // The loop condition passes over the empty owner, which leaves the marks of applications
    // alone.
    for (const QString& owner : *it)
        for (int r = 0; !owner.isEmpty() && r < Projects().count(); ++r)
            if (ownerKey(Projects().at(r)->SideFileName()) == owner)
                return true;
    return false;
}

void TKXPackageLoader::LoadIniConfig(const IniFile& ini, const QString& owner)
{
    const QString key = ownerKey(owner);
    for (const PackageLine& line : ReadPackageLines(ini, IniSection)) {
        try {
            int index = GetPackageIndex(line.fileName);
            if (index < 0)
                index = RegisterPackage(line.fileName, false);
            QSet<QString>& needs = m_needs[GetPackagePath(index)];
            if (line.loaded) {
                needs.insert(key);
                SetPackageLoaded(index, true);
            } else {
                // Only this owner's mark goes. If applications A and B are both open and marked
                // the package, a "0" from A leaves B's mark and the package stays loaded.
                needs.remove(key);
                if (!IsNeeded(index))
                    SetPackageLoaded(index, false);
            }
            SetPackageDesc(index, line.description);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Packages: %1: %2").arg(line.fileName, QString::fromUtf8(e.what())));
        }
    }
}

void TKXPackageLoader::SaveIniConfig(IniFile& ini) const
{
    std::vector<PackageLine> lines;
    // The state written is whether the package is loaded now, whoever asked for it, not the marks
    // in m_needs.
    for (int i = 0; i < GetPackageCount(); ++i)
        lines.push_back({ GetPackageDesc(i), StoredPackageFile(GetPackagePath(i)), GetPackageLoaded(i) });
    WritePackageLines(ini, lines, IniSection);
}

void TKXPackageLoader::LoadConfig()
{
    if (ConfigFile.isEmpty())
        return;
    // No owner is passed, so these lines are marked under the empty key.
    LoadIniConfig(IniFile(ConfigFile));
}

void TKXPackageLoader::SaveConfig() const
{
    if (ConfigFile.isEmpty())
        return;
    IniFile ini(ConfigFile);
    SaveIniConfig(ini);
}

bool TKXPackageLoader::SetConfigLoaded(int index, bool loaded)
{
    QSet<QString>& needs = m_needs[GetPackagePath(index)];
    if (loaded) {
        needs.insert(QString());
        SetPackageLoaded(index, true);
    } else {
        needs.remove(QString());
        if (!IsNeeded(index))
            SetPackageLoaded(index, false);
        // Refused: it stays in the configuration as loaded.
        if (GetPackageLoaded(index) && !IsNeededByApplication(index))
            m_needs[GetPackagePath(index)].insert(QString());
    }
    return GetPackageLoaded(index) == loaded;
}

bool TKXPackageLoader::RemovePackage(int index)
{
    // Taken before the removal, because afterwards the index no longer stands for this package.
    const QString path = GetPackagePath(index);
    QSet<QString>& needs = m_needs[path];
    const bool configured = needs.remove(QString());
    // With the configuration's mark taken out, IsNeeded can only be true through an open
    // application, and then the base class is not asked at all. Either way of failing puts the
    // mark back if it was there.
    if (IsNeeded(index) || !TDCPackageLoader::RemovePackage(index)) {
        if (configured)
            m_needs[path].insert(QString());
        return false;
    }
    // This also drops marks of applications that have since closed.
    m_needs.remove(path);
    return true;
}

void TKXPackageLoader::UnregisterAll()
{
    m_needs.clear();
    UnRegisterPackages();
}

TKXPackageLoader& PackageLoader()
{
    if (!g_loader) {
        g_loader = new TKXPackageLoader();
        // The folder is worked out once, here, so BinPath has to be set before the first call; a
        // later change is not picked up.
        g_loader->addTrustedFolder(PackagesPath());
    }
    return *g_loader;
}

void FreePackageLoader()
{
    delete g_loader;
    // Cleared so that a later PackageLoader() builds a new loader, without marks, instead of
    // returning the deleted one.
    g_loader = nullptr;
}

// ---- package lists ----

void MergePackagesConfig(const IniFile& ini, const QString& owner)
{
    PackageLoader().LoadIniConfig(ini, owner);
}

void SavePackagesConfig(IniFile& ini)
{
    PackageLoader().SaveIniConfig(ini);
}

void LoadProjectConfig(const IniFile& ini, TPackageList& list)
{
    ClearPackageInfo(list);
    for (const PackageLine& line : ReadPackageLines(ini))
        list.add(TPackageInfo { line.description, line.fileName, line.loaded });
}

void SaveProjectConfig(IniFile& ini, const TPackageList& list)
{
    std::vector<PackageLine> lines;
    // Null entries are left out, and the keys still run without gaps because WritePackageLines
    // numbers the collected lines.
    for (int i = 0; i < list.count(); ++i)
        if (const TPackageInfo* info = list.info(i))
            lines.push_back({ info->Description, StoredPackageFile(info->FileName), info->Loaded });
    WritePackageLines(ini, lines);
}

void InitProjectConfig(TPackageList& list)
{
    ClearPackageInfo(list);
    TKXPackageLoader& loader = PackageLoader();
    // Paths are copied in full; SaveProjectConfig shortens them when the list is written.
    for (int i = 0; i < loader.GetPackageCount(); ++i)
        list.add(TPackageInfo { loader.GetPackageDesc(i), loader.GetPackagePath(i), loader.GetPackageLoaded(i) });
}

} // namespace vmo::kx
