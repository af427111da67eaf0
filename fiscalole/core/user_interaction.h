#pragma once
// Everything fiscalole shows or asks goes through this port: message boxes, the yes/no
// question, the PIN input, the progress window and the report viewer. The program
// chooses widgets on a display and a headless variant (journal and set answers) without one;
// tests script it.

#include "fiscalole/core/progress_state.h"

#include <QString>

#include <optional>

namespace vmo::fiscal {

class ReportGrid;

class UserInteraction {
public:
    enum class Icon { None, Information, Error };

    virtual ~UserInteraction();
    virtual void showMessage(const QString& title, const QString& text, Icon icon) = 0;
    virtual bool askYesNo(const QString& title, const QString& question) = 0;
    // Nothing when the user cancelled.
    virtual std::optional<QString> askText(
        const QString& title, const QString& prompt, const QString& initial, bool secret)
        = 0;
    virtual void showProgress(const ProgressState& state) = 0;
    // Shows the report viewer modally and returns when it is closed.
    virtual void showReport(const ReportGrid& grid) = 0;
    // Restores the program and brings it to the front (before questions).
    virtual void bringToFront() { }
};

} // namespace vmo::fiscal
