/*
 * Switches the tree form between browsing its list and searching it: one mode number decides which
 * panels show, which data set feeds the grid and where the focus goes, and parts that the layout
 * lacks are skipped.
 */
#include "templates/guides/tree_guide.h"

#include "platform/db/controls/grid.h"
#include "platform/db/data/data_source.h"
#include "platform/vcl/edit_controls.h"

namespace vmo::templates {

void Tfrmtreeguide::ShowSearchPanel(int mode)
{
    TGuideForm::ShowSearchPanel(mode);
    if (auto* search = comp<vcl::Action>(QStringLiteral("Search")))
        search->setChecked(mode != 0);
    auto* box = comp<vcl::Control>(QStringLiteral("SearchGroupBox"));
    if (box)
        box->setVisible(mode != 0);
    if (auto* left = comp<vcl::Control>(QStringLiteral("PanelLeft")))
        left->setVisible(mode != 1);
    auto* view = comp<db::GridTableView>(QStringLiteral("GridList"));
    auto* searchSource = comp<db::DataSource>(QStringLiteral("DSSearchdataset"));
    if (view && searchSource) {
        // The grid keeps its data source; only the data set behind it changes.
        db::DataSource* source = view->dataController()->dataSource();
        if (source)
            source->setDataSet(mode != 0 ? comp<db::DataSet>(QStringLiteral("Searchdataset"))
                                         : comp<db::DataSet>(QStringLiteral("ListDataSet")));
    }
    // Asked after the box was shown or hidden above, so leaving the search does not move the
    // focus.
    if (box && box->isVisible())
        if (auto* text = comp<vcl::Control>(QStringLiteral("cxSearchText")))
            setActiveControl(text);
    // Built only while empty, so a later search does not fill the list a second time.
    if (mode != 0 && view && comp<vcl::CxComboBox>(QStringLiteral("cxFieldsComboBox")) && fieldListEmpty())
        buildFieldList();
}

} // namespace vmo::templates
