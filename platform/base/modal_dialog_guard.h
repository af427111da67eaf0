#pragma once
// For tests: while a guard lives, a modal dialog that would open is reported and closed at
// once instead of waiting for a user nobody is. QtPrompter reports before it opens anything;
// dialogs opened some other way are caught when they are shown, and rejected.

#include <QObject>
#include <QString>

#include <functional>

namespace vmo {

class ModalDialogGuard : public QObject {
public:
    using Report = std::function<void(const QString& description)>;
    // Needs a QApplication for catching dialogs shown outside QtPrompter.
    explicit ModalDialogGuard(Report report);
    ~ModalDialogGuard() override;

    static bool active();
    // Called by QtPrompter before it would open a dialog; true when a guard stopped it.
    static bool intercept(const QString& description);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Report m_report;
    ModalDialogGuard* m_previous;
};

} // namespace vmo
