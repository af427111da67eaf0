#pragma once
// TfrmTreeGuidsim: the groups tree alone (groups and their elements in one tree); the
// search panel and its results are on a second page whose tab is hidden.

#include "templates/guides/guide_form.h"

namespace vmo::templates {

class TfrmTreeGuidsim : public TGuideForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmTreeGuidsim(QObject* owner = nullptr) : TGuideForm(owner) { }
    // Page 1 (the search) for a Mode other than 0, page 0 for 0; the tree shows the search
    // data set or the groups; the field list is built for Mode 1 only.
    void ShowSearchPanel(int mode) override;
    // In pick mode, and only while the groups are browsed (not edited).
    void GridListDblClick(QObject* sender) override;

protected:
    db::DataSet* pickDataSet() const override;
    bool hasPickList() const override;
    void afterLoad() override;
};

} // namespace vmo::templates
