#pragma once
// Menus and trees that follow a folder on disk: a tool-bar sub-menu of report files (with
// sub-menus or labelled separators for sub-folders) and a tree list of folders and files.
// Paths from scripts may use '\'; built descriptions and path texts use '/'.

#include <QString>

namespace vmo::vcl {
class Action;
class BarSubItem;
class TreeList;
} // namespace vmo::vcl

namespace vmo::templates {

// The category built menu items are listed under.
inline constexpr int kFolderMenuCategory = 9;

void MakeItemsByFiles(vcl::BarSubItem* item, const QString& folder, const QString& ext, const QString& commentExt,
                      vcl::Action* action, int folderImage, int fileImage);
void MakeItemswithSeparatorByFiles(vcl::BarSubItem* item, const QString& folder, const QString& ext,
                                   const QString& commentExt, vcl::Action* action, int folderImage, int fileImage);
// Fills the tree list (cleared first); a column index of -1 leaves that value out.
void FillTreeViewByFiles(vcl::TreeList* tree, const QString& folder, const QString& ext, int nameColumn, int typeColumn,
                         int sizeColumn, int pathColumn);

} // namespace vmo::templates
