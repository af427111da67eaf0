/*
 * Runs a form with one tree and two pages, the tree and the search. ShowSearchPanel turns the page
 * and swaps the data set behind the source DSGroupsDataSet; picking reads that same source, so a
 * pick is taken from whichever data set is shown at the moment.
 */
#include "templates/guides/tree_guide_sim.h"

#include "platform/db/controls/grid.h"
#include "platform/db/controls/tree_list.h"
#include "platform/db/data/data_source.h"
#include "platform/vcl/edit_controls.h"
#include "platform/vcl/layout.h"

namespace vmo::templates {

void TfrmTreeGuidsim::afterLoad()
{
    TGuideForm::afterLoad();
    if (auto* pages = comp<vcl::CxPageControl>(QStringLiteral("cxPageControl1"))) {
        // With the tabs hidden the user cannot turn the page by hand, which keeps the page in step
        // with the data set.
        pages->setHideTabs(true);
        if (pages->pageCount() > 0)
            pages->setActivePageIndex(0);
    }
    if (auto* tree = comp<vcl::Control>(QStringLiteral("GroupsTreeList")))
        setActiveControl(tree);
}

void TfrmTreeGuidsim::ShowSearchPanel(int mode)
{
    TGuideForm::ShowSearchPanel(mode);
    if (auto* search = comp<vcl::Action>(QStringLiteral("Search")))
        search->setChecked(mode != 0);
    auto* pages = comp<vcl::PageControl>(QStringLiteral("cxPageControl1"));
    // Needs a second page; with only one, the page stays as it is.
    if (pages && pages->pageCount() > 1)
        pages->setActivePageIndex(mode != 0 ? 1 : 0);
    auto* groupsSource = comp<db::DataSource>(QStringLiteral("DSGroupsDataSet"));
    auto* groups = comp<db::DataSet>(QStringLiteral("GroupsDataSet"));
    auto* search = comp<db::DataSet>(QStringLiteral("SearchDataSet"));
    // Swapped only when all three exist, so the source is never set to null here.
    if (groupsSource && groups && search)
        groupsSource->setDataSet(mode != 0 ? search : groups);
    if (pages && pages->activePageIndex() == 1)
        if (auto* text = comp<vcl::Control>(QStringLiteral("cxSearchText")))
            setActiveControl(text);
    if (mode == 1 && comp<vcl::CxComboBox>(QStringLiteral("cxFieldsComboBox")) && comp<db::GridTableView>(QStringLiteral("GridList"))
        && fieldListEmpty())
        buildFieldList();
}

db::DataSet* TfrmTreeGuidsim::pickDataSet() const
{
    auto* source = comp<db::DataSource>(QStringLiteral("DSGroupsDataSet"));
    return source ? source->dataSet() : nullptr;
}

bool TfrmTreeGuidsim::hasPickList() const
{
    return comp<db::DataSource>(QStringLiteral("DSGroupsDataSet")) != nullptr;
}

void TfrmTreeGuidsim::GridListDblClick(QObject* sender)
{
    Q_UNUSED(sender);
    db::DataSet* ds = pickDataSet();
    // An open edit or insert makes the state differ from dsBrowse, and the double click then
    // leaves the dialog open.
    if (pickMode() && ds && ds->state() == db::dsBrowse)
        setModalResult(vcl::mrOk);
}

} // namespace vmo::templates
