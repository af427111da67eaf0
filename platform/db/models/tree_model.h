#pragma once
// A tree over a data set's rows: each row has a key and a parent key; rows whose parent is
// the root value (or NULL) are at the top. Every row appears exactly once: a row whose
// parent does not exist is shown at the top, and rows caught in a parent cycle (which no
// path from the top reaches) are hung at the top where the cycle is broken, so bad data
// neither hides rows nor makes the tree loop. A key equal to the root value is an ordinary
// key. The whole data set is read (group trees are small); any change rebuilds the tree.

#include "platform/db/data/data_source.h"
#include "platform/db/models/table_model.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <functional>
#include <memory>

namespace vmo::db {

class DataSetTreeModel : public QAbstractItemModel, public DataSourceLink {
    Q_OBJECT
public:
    explicit DataSetTreeModel(QObject* parent = nullptr);

    DataSet* dataSet() const;
    QString keyField() const { return m_keyField; }
    void setKeyField(const QString& f);
    QString parentField() const { return m_parentField; }
    void setParentField(const QString& f);
    Variant rootValue() const { return m_rootValue; }
    void setRootValue(const Variant& v);
    // Columns shown; empty: the first visible text field (else the first visible field that
    // is neither key nor parent).
    void setColumns(std::vector<ColumnSpec> columns);
    bool immediatePost() const { return m_immediatePost; }
    void setImmediatePost(bool on) { m_immediatePost = on; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

    // The data set row of a node, and the node of a row.
    int dataRow(const QModelIndex& index) const;
    QModelIndex indexOfRow(int dataRow, int column = 0) const;
    // Key value of a node's row.
    Variant keyOf(const QModelIndex& index) const;
    // Makes the node's row current in the data set; false on error.
    bool setCurrent(const QModelIndex& index);
    // Gives a row another parent (the root value for the top) and posts; refuses to put a
    // node under itself or its own descendants. Errors raise.
    void moveNode(int dataRow, int newParentDataRow);
    int nodeCount() const { return int(m_nodes.size()); }
    // The data set rows of a node and everything under it, children before their parents.
    std::vector<int> subtreeRows(int dataRow) const;
    // Whether a row may be dragged, and moved under another (-1: to the top); both asked
    // before anything changes (the tree list's events).
    std::function<bool(int dataRow)> allowDrag;
    std::function<bool(int dataRow, int newParentDataRow)> allowMove;

    void dataSetActiveChanged(DataSet*) override { rebuild(); }
    void dataSetReset(DataSet*) override { rebuild(); }
    void dataSetRowsInserted(DataSet*, int, int) override { rebuild(); }
    void dataSetRowRemoved(DataSet*, int) override { rebuild(); }
    void dataSetRowChanged(DataSet* ds, int row, Field* field) override;
    void dataSetScrolled(DataSet* ds, int row) override;

signals:
    void currentRowChanged(int dataRow);
    // Around a rebuild, so views can keep the expanded nodes (by key).
    void aboutToRebuild();
    void rebuilt();

protected:
    void sourceSwitched() override { rebuild(); }

private:
    struct Node {
        int row = -1;      // data set row
        int parent = -1;   // node number of the parent, -1 for the top
        std::vector<int> children;
        int position = 0;  // place among the parent's children
    };
    void rebuild();
    void resolveColumns();
    QString keyText(const client::Cell& c) const;
    const Node* nodeOf(const QModelIndex& index) const;
    bool isDescendant(int node, int ancestor) const;

    QString m_keyField;
    QString m_parentField;
    Variant m_rootValue = Variant::null();
    std::vector<ColumnSpec> m_specs;
    std::vector<QPointer<Field>> m_fields;
    std::vector<Node> m_nodes;
    std::vector<int> m_top;
    std::vector<int> m_nodeOfRow;
    bool m_immediatePost = false;
    bool m_rebuilding = false;
};

} // namespace vmo::db
