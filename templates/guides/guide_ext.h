#pragma once
// TfrmGuideExt: a left column with the groups tree and a navigation panel holding the view
// choice and the search fields; the list and its details on the right.

#include "templates/guides/guide_form.h"

namespace vmo::templates {

class TfrmGuideExt : public TGuideForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmGuideExt(QObject* owner = nullptr) : TGuideForm(owner) { }
    // Mode is not used: the field list is built again at every call.
    void ShowSearchPanel(int mode) override;
};

} // namespace vmo::templates
