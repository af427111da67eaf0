#pragma once
// Tree helpers for the development environment and the project dialogs: the item tree as a
// Qt item model (tree and list views), sorting, names for new items and pasted copies. They
// read the model and never change stored data.
//
// A node is a QStandardItem whose ItemIdRole holds the item's id (a weak reference: a freed
// item is simply not found) and whose ImageIndexRole holds the kind's image.

#include "framework/project/item_types.h"

#include "platform/base/variant.h"
#include "platform/storage/storage.h"

#include <QList>
#include <QLocale>
#include <QStandardItemModel>

namespace vmo::kx {

class TProjectItem;

enum ItemNodeRole {
    ItemIdRole = Qt::UserRole + 1,
    ImageIndexRole,
    ItemSizeRole, // set by FillSubItems: the storage's size (qint64)
    ItemTimeRole, // set by FillSubItems: the storage's modified time (QDateTime)
};

enum TItemSortType { psIndex, psName, psType, psSize, psDate };

// The item a node stands for, null when it has none or the item is gone.
TProjectItem* NodeItem(const QStandardItem* node);
// A node for an item: its text, its id and its image.
QStandardItem* MakeNode(TProjectItem* item, const QString& text);
// The text of an item's node: its caption when its kind allows renaming, else the kind's
// caption.
QString NodeText(const TProjectItem* item);

// The node whose item is `item`, depth-first from `node` (itself first); null when absent.
QStandardItem* FindNode(QStandardItem* node, const TProjectItem* item);

// Adds a node below `node` for every child of `item` that has every option of include (an
// empty include takes all) and lacks at least one of exclude (an empty exclude excludes
// none), and recursively below those; the rows are added in one step. The text is the
// child's caption when its kind allows renaming, else the kind's caption.
void FillNode(TProjectItem* item, QStandardItem* node, TItemOptions include, TItemOptions exclude);
// The same walk taking every child whose CanCreate(classId) holds, row by row.
void FillNodeEx(TProjectItem* item, QStandardItem* node, const Guid& classId);

// Fills the columns after the first of a list row: the item's Name, its size (SizeToStr;
// empty for 0 or less) and its modification time (empty when unknown). The size and time
// are kept in the first cell for sorting.
void FillSubItems(QList<QStandardItem*>& row, TProjectItem* item, const FormatSettings& fs = FormatSettings::fromLocale(QLocale()));

// "%d B", "%d K" or "%d M" after at most two divisions by 1024, each rounded to the nearest
// integer with halves to even.
QString SizeToStr(int64_t size);
// By default in the locale of the interface language (dates in a Russian interface read
// "17.12.2026 14:05:00").
QString FileTimeToStr(stg::FileTime time, const FormatSettings& fs = FormatSettings::fromLocale(QLocale()));
QString DateTimeText(const QDateTime& time, const FormatSettings& fs = FormatSettings::fromLocale(QLocale()));

// Comparisons for sorting list rows and tree nodes; both are strict weak orderings (ties
// are broken case-sensitively, equal rows compare 0), so they are safe with std::sort.
// Texts: equal texts give 0; otherwise the upper-cased texts decide.
int CompareTexts(const QString& a, const QString& b);
// Rows with image index 1 (folders) first; then by sortType.
int SortItems(const QStandardItem* row1, const QStandardItem* row2, TItemSortType sortType);
// The lower image index first; then the texts.
int SortNodes(const QStandardItem* node1, const QStandardItem* node2);
// Puts a node's child rows in SortNodes order (stable), and with deep their subtrees too.
void SortChildNodes(QStandardItem* node, bool deep = false);

// A caption for a new child of folder: base without its trailing non-letters, numbered
// "%s%d" from 1 while a child already has it (ignoring case).
QString GetItemCaption(const TProjectItem* folder, const QString& base);
// The same against the children's Name.
QString GetItemName(const TProjectItem* folder, const QString& base);
// A caption for a pasted copy: the caption itself when free, else "Копия <caption>", else
// "Копия <caption> (n)" from 2.
QString GetCopyCaption(const TProjectItem* folder, const QString& caption);

// A model of one application's tree for the development environment's views.
class ProjectTreeModel : public QStandardItemModel {
public:
    explicit ProjectTreeModel(QObject* parent = nullptr);
    // Rebuilds the model: the root's node and its filtered subtree.
    void fill(TProjectItem* root, TItemOptions include = 0, TItemOptions exclude = 0);
    TProjectItem* itemAt(const QModelIndex& index) const;
    QModelIndex indexOf(const TProjectItem* item) const;
};

} // namespace vmo::kx
