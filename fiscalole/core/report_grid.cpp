/*
 * Maintains a flat list in which category rows and editor rows stand together, editor rows
 * pointing to their category by index. Data comes in through AddGridRow, which finds or creates
 * the category and then updates the row of the given name or appends a new one. Rows are only
 * appended, so indexes handed out or stored as parents stay valid; removing or reordering rows
 * would break them. Lookups scan from the start and compare text exactly.
 */
#include "fiscalole/core/report_grid.h"

#include <QHash>

namespace vmo::fiscal {

// Only category rows are considered, so an editor row with the same caption is not mistaken for a
// category.
int ReportGrid::FindCategoryRow(const QString& caption) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].isCategory && m_rows[i].caption == caption)
            return int(i);
    return -1;
}

// The caption is a category's identity, so asking twice gives the same index. A new category keeps
// the default parent of -1, which means that categories do not nest.
int ReportGrid::GetOrAddCategoryRow(const QString& caption)
{
    const int found = FindCategoryRow(caption);
    if (found >= 0)
        return found;
    GridRow row;
    row.isCategory = true;
    row.caption = caption;
    m_rows.push_back(row);
    return int(m_rows.size() - 1);
}

// Category rows are skipped because their rowName is left empty and would otherwise match an empty
// name.
int ReportGrid::FindRowByName(const QString& rowName) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i].isCategory && m_rows[i].rowName == rowName)
            return int(i);
    return -1;
}

int ReportGrid::AddGridRow(const QString& category, const QString& caption, const QString& editorName,
    const QVariant& value, const QString& rowName)
{
    // Set by updates as well as additions and not reset afterwards.
    m_hasRecord = true;
    // May itself append a row, so it has to run before the editor row's index is settled: in an
    // empty grid a first call with a category puts the category at 0 and the editor row at 1.
    const int parent = category.isEmpty() ? -1 : GetOrAddCategoryRow(category);
    const int existing = FindRowByName(rowName);
    // An update touches value and caption only. The row keeps its old parent and editor even when
    // the call names others, and a category new to the grid has already been added by then.
    if (existing >= 0) {
        m_rows[size_t(existing)].value = value;
        m_rows[size_t(existing)].caption = caption;
        return existing;
    }
    GridRow row;
    row.parent = parent;
    row.caption = caption;
    row.value = value;
    row.editor = EditorPropertiesClass(editorName);
    row.rowName = rowName;
    m_rows.push_back(row);
    return int(m_rows.size() - 1);
}

// With -1 the result mixes categories and editor rows without one, as both carry that parent. For
// a category at 0, its row at 1 and a free row at 2, childrenOf(-1) gives 0 and 2, and
// childrenOf(0) gives 1.
std::vector<int> ReportGrid::childrenOf(int parent) const
{
    std::vector<int> out;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].parent == parent)
            out.push_back(int(i));
    return out;
}

QString ReportGrid::EditorPropertiesClass(const QString& editorName)
{
    // Built once, on the first call. Names may share a class, as the three image editors do.
    static const QHash<QString, QString> classes {
        { QStringLiteral("BoldEdit"), QStringLiteral("TcxBlobEditProperties") },
        { QStringLiteral("ButtonEdit"), QStringLiteral("TcxButtonEditProperties") },
        { QStringLiteral("CalcEdit"), QStringLiteral("TcxCalcEditProperties") },
        { QStringLiteral("CheckBox"), QStringLiteral("TcxCheckBoxProperties") },
        { QStringLiteral("CheckComboBox"), QStringLiteral("TcxCheckComboBoxProperties") },
        { QStringLiteral("CheckGroup"), QStringLiteral("TcxCheckGroupProperties") },
        { QStringLiteral("ColorComboBox"), QStringLiteral("TcxColorComboBoxProperties") },
        { QStringLiteral("ColorEdit"), QStringLiteral("TdxColorEditProperties") },
        { QStringLiteral("ComboBox"), QStringLiteral("TcxComboBoxProperties") },
        { QStringLiteral("CurrencyEdit"), QStringLiteral("TcxCurrencyEditProperties") },
        { QStringLiteral("DateEdit"), QStringLiteral("TcxDateEditProperties") },
        { QStringLiteral("TimeEdit"), QStringLiteral("TcxTimeEditProperties") },
        { QStringLiteral("ExtLookupComboBox"), QStringLiteral("TcxExtLookupComboBoxProperties") },
        { QStringLiteral("FontNameComboBox"), QStringLiteral("TcxFontNameComboBoxProperties") },
        { QStringLiteral("HyperLink"), QStringLiteral("TcxHyperLinkProperties") },
        { QStringLiteral("ImageJPG"), QStringLiteral("TcxImageProperties") },
        { QStringLiteral("ImageICO"), QStringLiteral("TcxImageProperties") },
        { QStringLiteral("ImageComboBox"), QStringLiteral("TcxImageComboBoxProperties") },
        { QStringLiteral("Label"), QStringLiteral("TcxLabelProperties") },
        { QStringLiteral("LookupComboBox"), QStringLiteral("TcxLookupComboBoxProperties") },
        { QStringLiteral("MaskEdit"), QStringLiteral("TcxMaskEditProperties") },
        { QStringLiteral("Memo"), QStringLiteral("TcxMemoProperties") },
        { QStringLiteral("MRUEdit"), QStringLiteral("TcxMRUEditProperties") },
        { QStringLiteral("PopupEdit"), QStringLiteral("TcxPopupEditProperties") },
        { QStringLiteral("ProgressBar"), QStringLiteral("TcxProgressBarProperties") },
        { QStringLiteral("RadioGroup"), QStringLiteral("TcxRadioGroupProperties") },
        { QStringLiteral("RichEdit"), QStringLiteral("TcxRichEditProperties") },
        { QStringLiteral("ShellComboBox"), QStringLiteral("TcxShellComboBoxProperties") },
        { QStringLiteral("SpinEdit"), QStringLiteral("TcxSpinEditProperties") },
        { QStringLiteral("TextEdit"), QStringLiteral("TcxTextEditProperties") },
        { QStringLiteral("ToggleSwitch"), QStringLiteral("TdxToggleSwitchProperties") },
        { QStringLiteral("TrackBar"), QStringLiteral("TcxTrackBarProperties") },
        { QStringLiteral("ImageBMP"), QStringLiteral("TcxImageProperties") },
    };
    return classes.value(editorName);
}

} // namespace vmo::fiscal
