#pragma once
// The user interaction of a server without a display: what would be shown goes to the
// standard error stream (the journal, for a service) and, when VELMORA_UI_TRANSCRIPT names
// a file, to that file as one JSON object a line. Questions take the answers that
// VELMORA_UI_YESNO ("yes"/"no", default no) and VELMORA_UI_INPUT (default: cancelled) set.

#include "fiscalole/core/user_interaction.h"

#include <QJsonObject>

namespace vmo::fiscal {

class HeadlessInteraction : public UserInteraction {
public:
    HeadlessInteraction();
    void showMessage(const QString& title, const QString& text, Icon icon) override;
    bool askYesNo(const QString& title, const QString& question) override;
    std::optional<QString> askText(
        const QString& title, const QString& prompt, const QString& initial, bool secret) override;
    void showProgress(const ProgressState& state) override;
    void showReport(const ReportGrid& grid) override;

private:
    void record(const QJsonObject& entry) const;
    QString m_transcript;
    bool m_yes = false;
    std::optional<QString> m_input;
};

} // namespace vmo::fiscal
