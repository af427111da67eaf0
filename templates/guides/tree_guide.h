#pragma once
// Tfrmtreeguide: the groups tree on the left, the list grid on the right, details pages
// under the list; the fullest of the reference-book forms.

#include "templates/guides/guide_form.h"

namespace vmo::templates {

class Tfrmtreeguide : public TGuideForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tfrmtreeguide(QObject* owner = nullptr) : TGuideForm(owner) { }
    // Mode 0 hides the search panel; 1 shows it and hides the groups tree; any other
    // value shows it and keeps the tree.
    void ShowSearchPanel(int mode) override;
};

} // namespace vmo::templates
