#pragma once
// The user interaction on a display: message boxes that stay on top, the yes/no question,
// the PIN input, the progress window "Зачекайте" (Tfrmwait) and the report viewer (Tfrmecr).

#include "fiscalole/core/user_interaction.h"

#include <QPointer>

class QDialog;
class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace vmo::fiscal {

class ReceiptRenderer;

class WidgetInteraction : public UserInteraction {
public:
    WidgetInteraction();
    ~WidgetInteraction() override;
    void showMessage(const QString& title, const QString& text, Icon icon) override;
    bool askYesNo(const QString& title, const QString& question) override;
    std::optional<QString> askText(
        const QString& title, const QString& prompt, const QString& initial, bool secret) override;
    void showProgress(const ProgressState& state) override;
    void showReport(const ReportGrid& grid) override;
    void bringToFront() override;

    // A receipt on screen with the print preview window.
    static void preview(const ReceiptRenderer& renderer);

private:
    void ensureProgressWindow();
    QPointer<QDialog> m_wait;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};

} // namespace vmo::fiscal
