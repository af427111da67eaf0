/*
 * Switches the list form between its normal rows and its search rows, and answers a pick from the
 * keyboard. One mode number, nonzero for searching, drives the Search action, the panel, the data
 * set behind the grid and the focus.
 */
#include "templates/guides/guide.h"

#include "platform/db/controls/grid.h"
#include "platform/db/data/data_source.h"
#include "platform/vcl/edit_controls.h"

namespace vmo::templates {

void TfrmGuide::ShowSearchPanel(int mode)
{
    TGuideForm::ShowSearchPanel(mode);
    if (auto* search = comp<vcl::Action>(QStringLiteral("Search")))
        search->setChecked(mode != 0);
    auto* box = comp<vcl::Control>(QStringLiteral("SearchGroupBox"));
    if (box)
        box->setVisible(mode != 0);
    auto* view = comp<db::GridTableView>(QStringLiteral("GridList"));
    auto* searchSet = comp<db::DataSet>(QStringLiteral("Searchdataset"));
    // The data source stays and only its data set changes; pickDataSet reads the same source, so
    // OK is judged by the rows now shown.
    if (view && searchSet)
        if (db::DataSource* source = view->dataController()->dataSource())
            source->setDataSet(mode != 0 ? searchSet : comp<db::DataSet>(QStringLiteral("ListDataSet")));
    if (box && box->isVisible()) {
        if (auto* text = comp<vcl::Control>(QStringLiteral("cxSearchText")))
            setActiveControl(text);
    } else if (auto* grid = comp<vcl::Control>(QStringLiteral("cxGrid1"))) {
        setActiveControl(grid);
    }
    // Must follow the switch above, because buildFieldList takes its fields from the source's
    // current data set. A filled list is kept, and the chosen field with it.
    if (mode != 0 && view && comp<vcl::CxComboBox>(QStringLiteral("cxFieldsComboBox")) && fieldListEmpty())
        buildFieldList();
}

void TfrmGuide::FormKeyPress(QObject* sender, QChar& key)
{
    Q_UNUSED(sender);
    if (!pickMode())
        return;
    if (key == QChar(13))
        setModalResult(vcl::mrOk);
    else if (key == QChar(27))
        setModalResult(vcl::mrCancel);
}

} // namespace vmo::templates
