#pragma once
// What a grid view shows of its table model: the rows as they come (lazily fetched) while
// nothing is sorted, filtered or grouped; otherwise every row of the data set, filtered,
// sorted by the grouping columns and then the sort columns, with a caption row before each
// group (collapsible). Rows of the data set are never reordered themselves: the view maps
// its rows to data set rows and back.

#include "platform/db/models/table_model.h"

#include <QAbstractProxyModel>
#include <QSet>

#include <functional>
#include <vector>

namespace vmo::db {

enum FilterOperator { foEqual, foNotEqual, foLess, foLessEqual, foGreater, foGreaterEqual, foLike, foNotLike, foContains,
                      foNotContains, foBeginsWith, foEndsWith, foIsNull, foIsNotNull };

struct SortKey {
    QString fieldName;
    bool descending = false;
};

struct FilterCondition {
    QString fieldName;
    int op = foEqual;
    Variant value;
    QString displayText;
};

// Whether a value passes a condition (text conditions ignore case).
bool filterMatches(const client::Cell& cell, client::ValueKind kind, const FilterCondition& condition);
// The order of two values of one column: NULL first, numbers by value, texts ignoring case.
int compareCells(const client::Cell& a, const client::Cell& b);

class GridViewModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit GridViewModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* model) override;
    DataSetTableModel* tableModel() const { return m_table; }

    // Everything at once (one rebuild).
    void configure(std::vector<SortKey> keys, QStringList groupFields, std::vector<FilterCondition> filter, bool filterActive);
    // What is applied; each setter rebuilds the rows.
    void setSortKeys(std::vector<SortKey> keys);
    const std::vector<SortKey>& sortKeys() const { return m_sort; }
    void setGroupFields(QStringList fields);
    const QStringList& groupFields() const { return m_groups; }
    void setFilter(std::vector<FilterCondition> conditions, bool active);
    const std::vector<FilterCondition>& filter() const { return m_filter; }
    bool filterActive() const { return m_filterActive && !m_filter.empty(); }
    // Texts of grouped values shown in caption rows ("Field: value (n)").
    std::function<QString(const QString& fieldName)> groupCaption;

    // True while rows are mapped (sorted, filtered or grouped); false: one to one.
    bool mapped() const { return !m_sort.empty() || !m_groups.isEmpty() || filterActive(); }
    // The data set row of a view row (-1 for a caption row or none).
    int sourceRow(int viewRow) const;
    // The view row of a data set row (-1 when filtered out or in a collapsed group).
    int viewRow(int sourceRow) const;
    bool isGroupRow(int viewRow) const;
    int groupLevel(int viewRow) const;
    // Expands or collapses the group of a caption row.
    void toggleGroup(int viewRow);
    void setGroupExpanded(int viewRow, bool on);
    bool groupExpanded(int viewRow) const;
    void expandAll(bool on);
    // Rows that passed the filter (all rows when nothing is filtered).
    int filteredCount() const;

    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // Caption rows changed (the view sets its spans again).
    void groupsRebuilt();

private:
    struct Entry {
        int source = -1;    // data set row; -1 for a caption
        int group = -1;     // caption: index into m_captions
    };
    struct Caption {
        int level = 0;
        QString key;        // the group's path of values
        QString text;
        int count = 0;
    };
    void rebuild();
    void rebuildLater();
    QString captionKey(int level, const std::vector<QString>& values) const;

    DataSetTableModel* m_table = nullptr;
    std::vector<SortKey> m_sort;
    QStringList m_groups;
    std::vector<FilterCondition> m_filter;
    bool m_filterActive = true;
    std::vector<Entry> m_entries;
    std::vector<int> m_viewOf;       // data set row -> view row (mapped mode)
    std::vector<Caption> m_captions;
    QSet<QString> m_collapsed;       // caption keys
    int m_filtered = 0;
    bool m_rebuilding = false;
    bool m_pending = false;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace vmo::db
