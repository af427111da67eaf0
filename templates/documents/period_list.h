#pragma once
// TfrmPeriodList: the document list. The skeleton of TfrmGuideExt (groups tree, navigation
// panel with the search fields, the list with its details) with a period choice instead of
// the view choice: ComboPeriodFast (no quick period, then twelve) sets the two dates of
// ComboPeriod from today's date. The application reads ComboPeriod.Date1 and Date2 into
// its statements (usually in ComboPeriod's Properties.OnChange).

#include "templates/guides/guide_form.h"

namespace vmo::templates {

class TfrmPeriodList : public TGuideForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmPeriodList(QObject* owner = nullptr) : TGuideForm(owner) { }

    // The texts, the thirteen entries of ComboPeriodFast (replaced or appended), and entry 1
    // (today) chosen when none is.
    void SetResources(int lang) override;
    // Mode is not used: the field list is built again at every call.
    void ShowSearchPanel(int mode) override;

    // The chosen quick period into ComboPeriod (first date, then last date).
    void ComboPeriodFastPropertiesChange(QObject* sender);

protected:
    void afterLoad() override;
};

} // namespace vmo::templates
