/*
 * Turns project items into rows of a Qt item model, sorts those rows, and finds free captions and
 * names for new items and copies. A node carries the item's id instead of a pointer, and NodeItem
 * resolves it on every use, so searching, sorting and the model's lookups cope with items that are
 * gone. FillSubItems leaves exact sizes and times in the first cell, where SortItems looks before
 * asking the item. Both sort orders end in CompareTexts, which tells apart even texts that differ
 * only in case.
 */
#include "framework/project/tree_helpers.h"

#include "framework/project/item_factory.h"
#include "framework/project/project_item.h"

#include "platform/base/format.h"

#include <algorithm>

namespace vmo::kx {

// Gives null for a null node, for a node without an id such as an invisible root or a secondary
// cell, and for an id whose item no longer exists.
TProjectItem* NodeItem(const QStandardItem* node)
{
    if (!node)
        return nullptr;
    const QVariant id = node->data(ItemIdRole);
    return id.isValid() ? TProjectItem::FromId(id.toInt()) : nullptr;
}

// The caller owns the node until it is put into a model or below another node. The image index is
// copied once, so a later change of the item does not reach the node.
QStandardItem* MakeNode(TProjectItem* item, const QString& text)
{
    auto* node = new QStandardItem(text);
    node->setEditable(false);
    node->setData(item->itemId(), ItemIdRole);
    node->setData(item->ImageIndex, ImageIndexRole);
    return node;
}

// Searches depth first, starting with the node itself. A null item is turned away at once, as it
// would otherwise match the first node that has no item.
QStandardItem* FindNode(QStandardItem* node, const TProjectItem* item)
{
    if (!node || !item)
        return nullptr;
    if (NodeItem(node) == item)
        return node;
    for (int i = 0; i < node->rowCount(); ++i)
        if (QStandardItem* found = FindNode(node->child(i), item))
            return found;
    return nullptr;
}

// An item that may not be renamed shows the caption of its kind; without a factory its own caption
// is all there is.
QString NodeText(const TProjectItem* item)
{
    if (hasOption(item->Options, ioCanRename) || !item->Factory)
        return item->Caption;
    return item->Factory->Caption;
}

namespace {

// The two masks are not mirror images of "any bit". With exclude set to two options, an item
// having only one of them stays.
bool taken(TItemOptions options, TItemOptions include, TItemOptions exclude)
{
    const bool included = include == 0 || (options & include) == include;
    const bool excluded = exclude != 0 && (options & exclude) == exclude;
    return included && !excluded;
}

// The rows returned have no parent yet, so the caller must attach them or they leak. A rejected
// item ends its branch, even if items below it would pass.
QList<QStandardItem*> filteredRows(TProjectItem* item, TItemOptions include, TItemOptions exclude)
{
    QList<QStandardItem*> rows;
    for (const auto& c : item->Children()) {
        if (!taken(c->Options, include, exclude))
            continue;
        QStandardItem* node = MakeNode(c.get(), NodeText(c.get()));
        const QList<QStandardItem*> below = filteredRows(c.get(), include, exclude);
        if (!below.isEmpty())
            node->appendRows(below);
        rows << node;
    }
    return rows;
}

} // namespace

void FillNode(TProjectItem* item, QStandardItem* node, TItemOptions include, TItemOptions exclude)
{
    if (!item || !node)
        return;
    // The subtree is built apart and added at once: one change for the views.
    const QList<QStandardItem*> rows = filteredRows(item, include, exclude);
    if (!rows.isEmpty())
        node->appendRows(rows);
}

// Unlike FillNode, each node is attached before its subtree is filled, so a model above it reports
// every row as a separate change.
void FillNodeEx(TProjectItem* item, QStandardItem* node, const Guid& classId)
{
    if (!item || !node)
        return;
    for (const auto& c : item->Children()) {
        if (!c->CanCreate(classId))
            continue;
        QStandardItem* child = MakeNode(c.get(), NodeText(c.get()));
        node->appendRow(child);
        FillNodeEx(c.get(), child, classId);
    }
}

void FillSubItems(QList<QStandardItem*>& row, TProjectItem* item, const FormatSettings& fs)
{
    if (row.isEmpty() || !item)
        return;
    const int64_t size = item->GetSize();
    const QDateTime time = item->ModifiedTime();
    // The raw values go into the first cell for sorting; the texts are rounded or formatted and
    // would sort wrongly.
    row[0]->setData(qint64(size), ItemSizeRole);
    row[0]->setData(time, ItemTimeRole);
    const QString texts[] = { item->Name, size > 0 ? SizeToStr(size) : QString(), time.isValid() ? DateTimeText(time, fs) : QString() };
    // Missing cells are added and existing ones reused, so a row can be refreshed by a second
    // call.
    while (row.size() < 4)
        row << new QStandardItem();
    for (int i = 0; i < 3; ++i) {
        row[i + 1]->setText(texts[i]);
        row[i + 1]->setEditable(false);
    }
}

QString SizeToStr(int64_t size)
{
    static const char* const units[] = { "%1 B", "%1 K", "%1 M" };
    int divisions = 0;
    // The limit of two divisions also keeps the index inside the table of three units. A negative
    // size skips the loop and prints as bytes.
    while (size >= 1024 && divisions < 2) {
        const int64_t q = size / 1024;
        const int64_t rem = size % 1024;
        // Rounds to nearest, with an exact half going to the even number. For 1048575 the quotient
        // is 1023 with remainder 1023, so it becomes 1024, and the second pass turns that into 1
        // M.
        size = q + ((rem > 512 || (rem == 512 && (q & 1))) ? 1 : 0);
        ++divisions;
    }
    return QString::fromLatin1(units[divisions]).arg(size);
}

QString DateTimeText(const QDateTime& time, const FormatSettings& fs)
{
    return time.isValid() ? dateTimeToStr(toOleDate(time), fs) : QString();
}

QString FileTimeToStr(stg::FileTime time, const FormatSettings& fs)
{
    return DateTimeText(stg::fileTimeToDateTime(time), fs);
}

// ---- sorting ----

int CompareTexts(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    const int upper = QString::compare(a.toUpper(), b.toUpper(), Qt::CaseSensitive);
    if (upper != 0)
        return upper < 0 ? -1 : 1;
    // Texts differing only in case: still an order, so that the comparison is antisymmetric.
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : 1;
}

namespace {

// Returning a 64-bit difference as int could lose its high bits: 4294967296 would become 0 and
// make two different sizes equal.
int sign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The value kept in the row comes first, which spares the item a GetSize call for each comparison;
// a row with neither value nor item counts as 0.
int64_t rowSize(const QStandardItem* row, TProjectItem* item)
{
    const QVariant v = row->data(ItemSizeRole);
    if (v.isValid())
        return v.toLongLong();
    return item ? item->GetSize() : 0;
}

QDateTime rowTime(const QStandardItem* row, TProjectItem* item)
{
    const QVariant v = row->data(ItemTimeRole);
    if (v.isValid())
        return v.toDateTime();
    return item ? item->ModifiedTime() : QDateTime();
}

int imageIndexOf(const QStandardItem* node)
{
    return node->data(ImageIndexRole).toInt();
}

} // namespace

// Folders, marked by image index 1, lead in every sort type. The chosen key decides next, and the
// row text settles ties, so 0 means that key and text are both equal.
int SortItems(const QStandardItem* row1, const QStandardItem* row2, TItemSortType sortType)
{
    const bool folder1 = imageIndexOf(row1) == 1;
    const bool folder2 = imageIndexOf(row2) == 1;
    if (folder1 != folder2)
        return folder1 ? -1 : 1;
    TProjectItem* item1 = NodeItem(row1);
    TProjectItem* item2 = NodeItem(row2);
    int c = 0;
    switch (sortType) {
    case psIndex:
        // A row whose item is gone gets position -1 and so stands before the rows with a valid
        // position.
        c = sign(int64_t(item1 ? item1->GetIndex() : -1) - int64_t(item2 ? item2->GetIndex() : -1));
        break;
    // No key of its own: c stays 0 and the row texts decide at the end.
    case psName:
        break;
    case psType:
        // Compares the Name of the items, the same text FillSubItems puts into the second column.
        c = CompareTexts(item1 ? item1->Name : QString(), item2 ? item2->Name : QString());
        break;
    case psSize:
        c = sign(rowSize(row1, item1) - rowSize(row2, item2));
        break;
    case psDate: {
        const QDateTime t1 = rowTime(row1, item1);
        const QDateTime t2 = rowTime(row2, item2);
        c = t1 < t2 ? -1 : (t2 < t1 ? 1 : 0);
        break;
    }
    }
    return c != 0 ? c : CompareTexts(row1->text(), row2->text());
}

int SortNodes(const QStandardItem* node1, const QStandardItem* node2)
{
    const int i1 = imageIndexOf(node1);
    const int i2 = imageIndexOf(node2);
    if (i1 != i2)
        return i1 < i2 ? -1 : 1;
    return CompareTexts(node1->text(), node2->text());
}

// Rows are taken out whole, so the cells of one row stay together. takeRow passes ownership to the
// local list until appendRow returns it to the node. The first cell of each row must exist, since
// the comparison and the descent both use it.
void SortChildNodes(QStandardItem* node, bool deep)
{
    if (!node || node->rowCount() == 0)
        return;
    QList<QList<QStandardItem*>> rows;
    while (node->rowCount() > 0)
        rows.append(node->takeRow(0));
    std::stable_sort(rows.begin(), rows.end(),
        [](const QList<QStandardItem*>& a, const QList<QStandardItem*>& b) { return SortNodes(a[0], b[0]) < 0; });
    for (const QList<QStandardItem*>& row : rows) {
        node->appendRow(row);
        if (deep)
            SortChildNodes(row[0], true);
    }
}

// ---- names for new items and copies ----

namespace {

// Cuts only behind the last letter: "Form 12" gives "Form", while "A1B2" gives "A1B".
QString stripTrailingNonLetters(const QString& base)
{
    qsizetype n = base.size();
    while (n > 0 && !base[n - 1].isLetter())
        --n;
    return base.left(n);
}

// Tries the stem, then stem1, stem2 and so on until taken says no. The loop has no other end, so
// taken must refuse some candidate eventually.
template <class Taken>
QString numbered(const QString& base, Taken taken)
{
    const QString stem = stripTrailingNonLetters(base);
    // A base without letters still gets a usable caption: the numbers alone.
    if (!stem.isEmpty() && !taken(stem))
        return stem;
    for (int i = 1;; ++i) {
        const QString candidate = stem + QString::number(i);
        if (!taken(candidate))
            return candidate;
    }
}

// Without a folder no caption counts as taken, so the first candidate wins.
bool captionTaken(const TProjectItem* folder, const QString& caption)
{
    return folder && folder->ChildByCaption(caption) != nullptr;
}

} // namespace

QString GetItemCaption(const TProjectItem* folder, const QString& base)
{
    return numbered(base, [folder](const QString& c) { return captionTaken(folder, c); });
}

QString GetItemName(const TProjectItem* folder, const QString& base)
{
    // Ignores case on purpose of comparison only: a name differing from a sibling's just in case
    // counts as taken, though the result keeps the case of base.
    return numbered(base, [folder](const QString& name) {
        if (!folder)
            return false;
        for (const auto& c : folder->Children())
            if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    });
}

QString GetCopyCaption(const TProjectItem* folder, const QString& caption)
{
    if (!captionTaken(folder, caption))
        return caption;
    const QString copy = QStringLiteral("Копия ") + caption;
    if (!captionTaken(folder, copy))
        return copy;
    // The copy without a number counts as the first, so numbering starts at 2.
    for (int i = 2;; ++i) {
        const QString candidate = QStringLiteral("Копия %1 (%2)").arg(caption).arg(i);
        if (!captionTaken(folder, candidate))
            return candidate;
    }
}

// ---- the model ----

ProjectTreeModel::ProjectTreeModel(QObject* parent)
    : QStandardItemModel(parent)
{
}

// Clearing comes first, so a null root leaves an empty model, and nodes and indexes from an
// earlier fill are no longer valid. The root gets its row whatever the filters say; they apply
// only below it.
void ProjectTreeModel::fill(TProjectItem* root, TItemOptions include, TItemOptions exclude)
{
    clear();
    if (!root)
        return;
    QStandardItem* node = MakeNode(root, root->Caption);
    FillNode(root, node, include, exclude);
    appendRow(node);
}

// An invalid index has no node, which NodeItem turns into null.
TProjectItem* ProjectTreeModel::itemAt(const QModelIndex& index) const
{
    return NodeItem(itemFromIndex(index));
}

// Walks the tree from the top on each call and gives an invalid index when the item has no node,
// for instance because a filter left it out.
QModelIndex ProjectTreeModel::indexOf(const TProjectItem* item) const
{
    QStandardItem* node = FindNode(invisibleRootItem(), item);
    return node ? node->index() : QModelIndex();
}

} // namespace vmo::kx
