#pragma once
// The file side of report folders: the name-mask rule, size texts, script paths, safe names,
// comment files and folder walks shared by the report dialog and the folder menus and trees.

#include <QFileInfo>
#include <QString>

#include <vector>

namespace vmo::templates {

// The type texts of folder and file nodes (scripts compare with the constant stFolder).
inline constexpr const char* kFolderType = "Folder";
inline constexpr const char* kFileType = "File";

// The report-folder mask rule: "*" swallows characters up to the first one equal to the
// character after it, "?" takes one, letters compare without ASCII case; a name with
// characters left after the mask is used up still matches (so *.FR3 takes A.FR3.BAK but
// not A.B.FR3). Reaching the end of the name where the mask wants a character fails.
bool reportMaskMatches(const QString& name, const QString& mask);
// "*." + ext, the mask of report files.
inline bool matchesExtension(const QString& name, const QString& ext)
{
    return reportMaskMatches(name, QStringLiteral("*.") + ext);
}

// Size in whole kilobytes (0 for a negative size), grouped "###,###,##0" and "KB".
QString reportSizeText(qint64 bytes);

// A path from a script: '\' becomes '/'.
QString scriptPath(const QString& path);
// The folder with exactly one trailing '/'.
QString withTrailingSeparator(const QString& folder);

// A name the user typed for a new folder or a rename: one path component, not blank, not
// "." or "..", without '/', '\' or control characters.
bool isSafeEntryName(const QString& name);

// The comment file beside a report: the extension replaced by "." + commentExt.
QString commentPathFor(const QString& reportPath, const QString& commentExt);
// An existing file: the exact name, else a case-insensitive match in the same folder;
// empty when there is none.
QString findExistingFile(const QString& path);

// Whether `path` lies inside `root` once symbolic links of its folder are resolved (the
// entry itself may be a link: removing it removes the link).
bool isInsideFolder(const QString& path, const QString& root);

// One entry of a folder listing, folders and files alike, without "." and "..".
std::vector<QFileInfo> listFolder(const QString& folder);
// Whether the folder has any entry at all.
bool folderHasEntries(const QString& folder);

// Guards a recursive folder walk: a folder may be entered once (a link back to a folder
// already entered, a loop, is listed but not entered again), and no deeper than kMaxDepth.
class FolderWalk {
public:
    static constexpr int kMaxDepth = 32;
    bool enter(const QString& folder, int depth);

private:
    std::vector<QString> m_entered;
};

} // namespace vmo::templates
