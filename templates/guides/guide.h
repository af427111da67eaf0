#pragma once
// TfrmGuide: the list grid alone, with the search panel above it; in pick mode Enter and
// Esc answer the pick.

#include "templates/guides/guide_form.h"

namespace vmo::templates {

class TfrmGuide : public TGuideForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmGuide(QObject* owner = nullptr) : TGuideForm(owner) { }
    void ShowSearchPanel(int mode) override;
    // In pick mode Enter sets ModalResult 1 and Esc sets 2.
    void FormKeyPress(QObject* sender, QChar& key) override;
};

} // namespace vmo::templates
