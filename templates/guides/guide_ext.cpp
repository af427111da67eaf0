/*
 * Rebuilds the search field list after the base form's step, provided both the combo and the grid
 * exist.
 */
#include "templates/guides/guide_ext.h"

#include "platform/db/controls/grid.h"
#include "platform/vcl/edit_controls.h"

namespace vmo::templates {

void TfrmGuideExt::ShowSearchPanel(int mode)
{
    TGuideForm::ShowSearchPanel(mode);
    if (comp<vcl::CxComboBox>(QStringLiteral("cxFieldsComboBox")) && comp<db::GridTableView>(QStringLiteral("GridList")))
        buildFieldList();
}

} // namespace vmo::templates
