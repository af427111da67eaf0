#pragma once
// The period edit: two dates, the first and the last day of a period, shown as read-only
// centred text ("01.12.2026 - 31.12.2026") with a button of its own that opens a chooser of
// both dates. Applications read Date1 and Date2 into their statements; the document-list
// template writes them through SetDate1 and SetDate2. Properties.OnChange fires after every
// change of either date. A new edit holds no period (both dates null).

#include "platform/vcl/control.h"
#include "platform/vcl/edit_controls.h"

#include <QDate>

class QLineEdit;
class QToolButton;

namespace vmo::vcl {

class PeriodEdit : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit PeriodEdit(QObject* owner = nullptr);

    QDate date1() const { return m_date1; }
    QDate date2() const { return m_date2; }
    void SetDate1(const QDate& d);
    void SetDate2(const QDate& d);
    // Both at once (one change event).
    void setPeriod(const QDate& first, const QDate& last);
    // Changes between these calls fire one OnChange at the end (when anything changed).
    void beginUpdate() { ++m_updating; }
    void endUpdate();
    QString text() const override;
    void setText(const QString&) override { } // read-only: the dates decide the text
    TextEditProperties* properties() const { return m_properties; }
    // Opens the chooser (the button does); false when it was cancelled.
    bool choose();
    QLineEdit* lineEdit() const { return m_edit; }

protected:
    int defaultColor() const override { return clWindow; }
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    void changed();
    QLineEdit* m_edit;
    QToolButton* m_button;
    TextEditProperties* m_properties;
    QDate m_date1;
    QDate m_date2;
    int m_updating = 0;
    bool m_changedInUpdate = false;
};

} // namespace vmo::vcl
