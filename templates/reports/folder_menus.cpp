/*
 * Walks a report folder and mirrors it as tool-bar items or tree nodes. The public functions check
 * their target, start a FolderWalk and call a recursive helper, which asks the walk before it
 * enters a sub-folder; a refused folder still gets its item or node but is not filled. One helper
 * serves both menu styles. A menu button carries its file's path as description, where a click
 * handler can find it.
 */
#include "templates/reports/folder_menus.h"

#include "templates/reports/report_files.h"

#include "platform/base/codepage.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/bars.h"
#include "platform/vcl/tree_list.h"

#include <QFile>
#include <QStringDecoder>

namespace vmo::templates {

namespace {

// Hints are short: a comment file is read up to this size, control characters but line
// breaks and tabs dropped.
constexpr qint64 kMaxHintBytes = 4096;

// Reads a comment file as hint text. The flag found becomes true once the file is open, even if it
// is empty, so the caller can tell an empty comment from a missing one. A missing file passes
// silently; one that exists but cannot be opened is logged.
QString readHint(const QString& path, bool& found)
{
    found = false;
    const QString existing = findExistingFile(path);
    QFile file(existing);
    if (existing.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (!existing.isEmpty())
            qWarning("Comment file %s cannot be read: %s", qPrintable(existing), qPrintable(file.errorString()));
        return {};
    }
    const QByteArray bytes = file.read(kMaxHintBytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // The assignment to a QString above is what runs the decoder, so its error state can be asked
    // only now. Bytes that are not UTF-8 are decoded again from the start.
    if (utf8.hasError())
        text = decode(bytes);
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\r' && c != u'\t'; });
    found = true;
    return text;
}

// SubItems nests a sub-menu for each folder; Separators keeps all files in one item, with a
// labelled separator for each folder.
enum class FolderStyle { SubItems, Separators };

void addFolderItems(vcl::BarSubItem* item, const QString& folder, const QString& ext, const QString& commentExt,
                    vcl::Action* action, int folderImage, int fileImage, FolderStyle style, FolderWalk& walk, int depth)
{
    const QString base = withTrailingSeparator(folder);
    for (const QFileInfo& entry : listFolder(base)) {
        const QString name = entry.fileName();
        if (!entry.isDir() && matchesExtension(name, ext)) {
            auto* button = new vcl::BarButton(item->owner());
            button->setBarManager(item->barManager());
            button->setCaption(name);
            button->setCategory(kFolderMenuCategory);
            // In the nested style a sub-menu's description is its folder, so "reports/a" and
            // "x.frx" give "reports/a/x.frx". In the flat style one item serves all levels and its
            // description changes as folders are met, so the path is built from base.
            const QString description = style == FolderStyle::SubItems && !item->description().isEmpty()
                ? withTrailingSeparator(item->description()) + name
                : base + name;
            button->setDescription(description);
            if (commentExt.isEmpty()) {
                button->setHint(QStringLiteral("Comment"));
            } else {
                bool found = false;
                const QString hint = readHint(commentPathFor(description, commentExt), found);
                // Without a readable comment file the button's hint is left untouched.
                if (found)
                    button->setHint(hint);
            }
            // Only the handler is taken over; caption and image are the button's own.
            if (action)
                button->OnClick.assignFrom(action->OnExecute);
            button->setImageIndex(fileImage);
            item->itemLinks()->addItem(button);
        }
        if (!entry.isDir())
            continue;
        // The tag counts sub-folders. For a folder a with b inside, the flat style adds 2 to the
        // same item, while the nested style adds 1 here and 1 to the sub-menu of a.
        item->setTag(item->tag() + 1);
        item->setDescription(scriptPath(folder));
        const QString path = base + name;
        if (style == FolderStyle::SubItems) {
            auto* sub = new vcl::BarSubItem(item);
            sub->setBarManager(item->barManager());
            sub->setCaption(name);
            sub->setTag(0);
            // Must be set before the recursion, which builds the file paths of this sub-menu from
            // it.
            sub->setDescription(path);
            sub->setImageIndex(folderImage);
            sub->setCategory(kFolderMenuCategory);
            item->itemLinks()->addItem(sub);
            if (walk.enter(path, depth + 1))
                addFolderItems(sub, path, ext, commentExt, action, folderImage, fileImage, style, walk, depth + 1);
        } else {
            auto* separator = new vcl::BarSeparator(item);
            separator->setBarManager(item->barManager());
            separator->setCaption(name);
            separator->setTag(0);
            separator->setDescription(path);
            separator->setImageIndex(folderImage);
            separator->setCategory(kFolderMenuCategory);
            // Linked before the recursion, so that the folder's files come after their separator.
            item->itemLinks()->addItem(separator);
            if (walk.enter(path, depth + 1))
                addFolderItems(item, path, ext, commentExt, action, folderImage, fileImage, style, walk, depth + 1);
        }
    }
}

// The folder must end with a separator, because paths are made by plain joining. The columns are
// name, type, size and path, in that order.
void fillLevel(vcl::TreeList* tree, vcl::TreeListNode* parent, const QString& folder, const QString& ext, const int columns[4],
               FolderWalk& walk, int depth)
{
    auto set = [](vcl::TreeListNode* node, int column, const QString& text) {
        if (column >= 0)
            node->setText(column, text);
    };
    for (const QFileInfo& entry : listFolder(folder)) {
        const bool isFolder = entry.isDir();
        if (!isFolder && !matchesExtension(entry.fileName(), ext))
            continue;
        vcl::TreeListNode* node = tree->addChild(parent);
        set(node, columns[0], entry.fileName());
        const QString path = folder + entry.fileName();
        if (isFolder) {
            set(node, columns[1], QString::fromLatin1(kFolderType));
            // Set for an empty or refused folder too, so a folder node is marked the same way
            // whatever it holds.
            node->setHasChildren(true);
            set(node, columns[3], path);
            const QString inner = withTrailingSeparator(path);
            if (walk.enter(inner, depth + 1))
                fillLevel(tree, node, inner, ext, columns, walk, depth + 1);
        } else {
            set(node, columns[2], reportSizeText(entry.size()));
            set(node, columns[1], QString::fromLatin1(kFileType));
            set(node, columns[3], path);
        }
    }
}

} // namespace

// New items go after those the sub-menu already has; nothing is cleared, so a second call adds the
// files again.
void MakeItemsByFiles(vcl::BarSubItem* item, const QString& folder, const QString& ext, const QString& commentExt,
                      vcl::Action* action, int folderImage, int fileImage)
{
    if (!item)
        return;
    FolderWalk walk;
    if (walk.enter(withTrailingSeparator(folder), 0))
        addFolderItems(item, scriptPath(folder), ext, commentExt, action, folderImage, fileImage, FolderStyle::SubItems, walk, 0);
}

void MakeItemswithSeparatorByFiles(vcl::BarSubItem* item, const QString& folder, const QString& ext,
                                   const QString& commentExt, vcl::Action* action, int folderImage, int fileImage)
{
    if (!item)
        return;
    FolderWalk walk;
    if (walk.enter(withTrailingSeparator(folder), 0))
        addFolderItems(item, scriptPath(folder), ext, commentExt, action, folderImage, fileImage, FolderStyle::Separators, walk,
                       0);
}

void FillTreeViewByFiles(vcl::TreeList* tree, const QString& folder, const QString& ext, int nameColumn, int typeColumn,
                         int sizeColumn, int pathColumn)
{
    if (!tree)
        return;
    const int columns[4] = { nameColumn, typeColumn, sizeColumn, pathColumn };
    tree->beginUpdate();
    tree->clear();
    // With an empty folder name, or one the walk refuses, the tree just stays cleared, and
    // endUpdate still runs to match beginUpdate.
    const QString base = withTrailingSeparator(folder);
    FolderWalk walk;
    if (!base.isEmpty() && walk.enter(base, 0))
        fillLevel(tree, nullptr, base, ext, columns, walk, 0);
    tree->endUpdate();
}

} // namespace vmo::templates
