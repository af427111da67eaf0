/*
 * Holds two dates and shows them as one line of text beside a button that opens a chooser. The
 * setters and the chooser store the dates and then call changed, which refreshes the text and
 * fires OnChange or, between beginUpdate and endUpdate, remembers that it is due. Invalid dates
 * are ignored, so a period once set cannot be cleared through the setters.
 */
#include "platform/vcl/period_edit.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace vmo::vcl {

PeriodEdit::PeriodEdit(QObject* owner)
    : Control(owner, new QWidget()), m_edit(new QLineEdit(m_widget)), m_button(new QToolButton(m_widget)),
      m_properties(new TextEditProperties(this))
{
    auto* row = new QHBoxLayout(m_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_edit, 1);
    row->addWidget(m_button);
    // Typing is blocked because the text is derived from the dates and is never parsed back.
    m_edit->setReadOnly(true);
    m_edit->setAlignment(Qt::AlignCenter);
    m_button->setArrowType(Qt::DownArrow);
    // The button takes no focus and the outer widget passes its own on, so keyboard focus rests on
    // the line edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_widget->setFocusProxy(m_edit);
    m_widget->resize(200, 21);
    // Both dates always fit.
    const int textWidth = m_edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 - 00.00.0000"));
    m_edit->setMinimumWidth(textWidth + 12);
    m_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    watch(m_edit);
    // No period until one is set: the first setting always reaches OnChange.
    connect(m_button, &QToolButton::clicked, this, [this] { guarded(this, [this] { choose(); }); });
}

QString PeriodEdit::text() const
{
    // With just one date set, the other side stays blank, as in "01.12.2026 - ".
    if (!m_date1.isValid() && !m_date2.isValid())
        return QString();
    const QString f = QStringLiteral("dd.MM.yyyy");
    return m_date1.toString(f) + QStringLiteral(" - ") + m_date2.toString(f);
}

void PeriodEdit::changed()
{
    // The text follows at once even during an update; only the event waits.
    m_edit->setText(text());
    if (m_updating > 0) {
        m_changedInUpdate = true;
        return;
    }
    // While the component is loading the dates change silently.
    if (!loading())
        m_properties->OnChange(m_properties);
}

void PeriodEdit::endUpdate()
{
    // The test for a positive counter makes an unmatched call harmless. The counter is already
    // zero when changed runs, so that call goes on to OnChange.
    if (m_updating > 0 && --m_updating == 0 && m_changedInUpdate) {
        m_changedInUpdate = false;
        changed();
    }
}

void PeriodEdit::SetDate1(const QDate& d)
{
    if (!d.isValid() || d == m_date1)
        return;
    m_date1 = d;
    changed();
}

void PeriodEdit::SetDate2(const QDate& d)
{
    if (!d.isValid() || d == m_date2)
        return;
    m_date2 = d;
    changed();
}

void PeriodEdit::setPeriod(const QDate& first, const QDate& last)
{
    // Both dates must be valid or neither is stored. The order is not checked here; choose sorts
    // its dates before calling.
    if (!first.isValid() || !last.isValid() || (first == m_date1 && last == m_date2))
        return;
    m_date1 = first;
    m_date2 = last;
    changed();
}

bool PeriodEdit::choose()
{
    if (!isEnabled() || m_properties->readOnly())
        return false;
    QDialog dialog(m_widget->window());
    dialog.setWindowTitle(m_widget->toolTip().isEmpty() ? QStringLiteral("…") : m_widget->toolTip());
    auto* form = new QFormLayout(&dialog);
    auto* from = new QDateEdit(m_date1, &dialog);
    auto* to = new QDateEdit(m_date2, &dialog);
    from->setCalendarPopup(true);
    to->setCalendarPopup(true);
    from->setObjectName(QStringLiteral("Date1"));
    to->setObjectName(QStringLiteral("Date2"));
    form->addRow(QStringLiteral("1:"), from);
    form->addRow(QStringLiteral("2:"), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A period chosen backwards is the same period.
    QDate a = from->date(), b = to->date();
    if (b < a)
        std::swap(a, b);
    setPeriod(a, b);
    // True means the dialog was accepted, even if the same dates were chosen and no event fired.
    return true;
}

} // namespace vmo::vcl
