#pragma once
// The report viewer's contents: a vertical grid of category rows and editor rows, one
// record whose fields are the rows. Rows carry a row name by which later calls update them.

#include <QString>
#include <QVariant>

#include <vector>

namespace vmo::fiscal {

struct GridRow {
    bool isCategory = false;
    int parent = -1; // index of the category row, -1 at the top level
    QString caption;
    QVariant value;
    QString editor; // edit properties class, empty for the grid's default editor
    QString rowName;
};

class ReportGrid {
public:
    QString caption;

    int FindCategoryRow(const QString& caption) const; // -1 when none
    int GetOrAddCategoryRow(const QString& caption);
    int FindRowByName(const QString& rowName) const; // -1 when none
    // Adds or updates one editor row and answers its index.
    int AddGridRow(const QString& category, const QString& caption, const QString& editorName,
        const QVariant& value, const QString& rowName);

    // The edit properties class for an editor name (compared exactly); empty when unknown.
    static QString EditorPropertiesClass(const QString& editorName);

    const std::vector<GridRow>& rows() const { return m_rows; }
    bool hasRecord() const { return m_hasRecord; }
    // Rows under a category (or the top level with -1), in order.
    std::vector<int> childrenOf(int parent) const;

private:
    std::vector<GridRow> m_rows;
    bool m_hasRecord = false;
};

} // namespace vmo::fiscal
