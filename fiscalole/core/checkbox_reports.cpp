// X and Z reports, the cash register's data and the connection test.
#include "fiscalole/core/checkbox.h"

#include "fiscalole/core/json_util.h"
#include "fiscalole/core/user_interaction.h"

namespace vmo::fiscal {

namespace {

// The editor name and the value type go together in a grid row: rows marked TextEdit here carry a
// string, rows marked CalcEdit carry a number.
const QString kText = QStringLiteral("TextEdit");
const QString kCalc = QStringLiteral("CalcEdit");

// Both the reports and the connection test use this caption, so a tax reads the same in each. Code
// 1, symbol А and label ПДВ give "Код 1(А) Назва: ПДВ".
QString taxCaption(const QJsonValue& tax)
{
    return QStringLiteral("Код ") + memberText(tax, QStringLiteral("code")) + QLatin1Char('(')
        + memberText(tax, QStringLiteral("symbol")) + QLatin1Char(')') + QStringLiteral(" Назва: ")
        + memberText(tax, QStringLiteral("label"));
}

// Can be chained without checks: toObject() turns a value that is not an object into an empty one,
// and a missing key gives Undefined, which later reads as an empty array or false.
QJsonValue member(const QJsonValue& object, const QString& key)
{
    return object.toObject().value(key);
}

} // namespace

// The expected code is 202, accepted, so the shift in the answer may still be closing. A failed
// request becomes an empty string; the caller learns of it only when the text does not parse to an
// object.
QString TCheckbox::cb_CloseShift(const QString& licenceKey, bool show)
{
    return request(QStringLiteral("post"), QStringLiteral("api/v1/shifts/close"), licenceKey, QString(),
        QStringLiteral("202"), QStringLiteral("CLOSESHIFT"), show)
        .value_or(QString());
}

// The empty string returned on failure does not say why it failed. A caller that must know, such
// as recoverClosedShift(), reads httpcode straight after the call.
QString TCheckbox::cb_getshift(const QString& licenceKey, const QString& id, bool show)
{
    return request(QStringLiteral("get"), QStringLiteral("api/v1/shifts/") + pathSegment(id), licenceKey,
        QString(), QStringLiteral("200"), QStringLiteral("CLOSESHIFT"), show)
        .value_or(QString());
}

// Settles a shift closing that _PrintXZ() noted in the journal but never saw confirmed. The shift
// object comes back if the service says it is closing or closed; in the other cases the result is
// nullopt and the caller goes on to its normal shift check. The journal entry is dropped only when
// the service gave a clear answer that the closing did not happen.
std::optional<QJsonValue> TCheckbox::recoverClosedShift()
{
    const QString who = account();
    const auto closing = m_journal.find(PendingJournal::Kind::ClosingShift, who);
    if (!closing)
        return std::nullopt;
    const QString answer = cb_getshift(m_licenceKey, closing->id, false);
    // httpcode belongs to the request just made, so it has to be read before another one is sent.
    // With 404 the service does not know this shift, and keeping the entry would repeat the same
    // lookup at each Z report.
    if (httpcode == QLatin1String("404")) {
        m_journal.clear(PendingJournal::Kind::ClosingShift, who, closing->id);
        return std::nullopt;
    }
    const auto shift = parseJson(answer);
    if (!shift || !shift->isObject())
        return std::nullopt; // not known yet: the close is not repeated on a guess
    // CLOSING counts as closed too, because the closing was accepted and must not be sent twice. A
    // status of OPENED, for example, falls through: the entry is cleared and the shift is closed
    // in the usual way.
    const QString status = memberText(*shift, QStringLiteral("status"));
    if (status == QLatin1String("CLOSING") || status == QLatin1String("CLOSED"))
        return shift;
    // The close never reached the service: the shift is still open and is closed normally.
    m_journal.clear(PendingJournal::Kind::ClosingShift, who, closing->id);
    return std::nullopt;
}

// The query is joined to the path as it stands, so a caller that passes one must include its
// leading question mark. The report is created by this call, hence 201.
QString TCheckbox::cb_XReport(const QString& licenceKey, const QString& query, bool show)
{
    return request(QStringLiteral("post"), QStringLiteral("api/v1/reports") + query, licenceKey, QString(),
        QStringLiteral("201"), QStringLiteral("XREPORT"), show)
        .value_or(QString());
}

// An empty result means there is no text to print; _PrintXZ() then skips the printing and still
// shows the grid.
QString TCheckbox::cb_TextReport(const QString& licenceKey, const QString& reportId, bool show)
{
    return request(QStringLiteral("get"), QStringLiteral("api/v1/reports/") + pathSegment(reportId) + TextWidthQuery(),
        licenceKey, QString(), QStringLiteral("200"), QStringLiteral("PRINTREPORT"), show)
        .value_or(QString());
}

// An answer that is not JSON is reported here but still returned, so the caller has to parse it
// again before using it.
QString TCheckbox::cb_RRO_Info(const QString& licenceKey, bool show)
{
    const auto answer = request(QStringLiteral("get"), QStringLiteral("api/v1/cash-registers/info"),
        licenceKey, QString(), QStringLiteral("200"), QStringLiteral("RROInfo"), show);
    if (!answer)
        return {};
    if (!parseJson(*answer))
        ShowOperationError(QStringLiteral("RROInfo"), *answer, show);
    return *answer;
}

// Turns the service's JSON into grid rows for both report kinds. Sums arrive in hundredths and are
// divided by 100, so 12345 is shown as 123.45, while receipt counts are shown undivided. Missing
// payments or taxes give empty arrays and so no rows.
void TCheckbox::fillReport(ReportGrid& grid, const QJsonValue& report, bool zReport)
{
    const auto addText = [&](const QString& category, const QString& caption, const QString& value,
                             const QString& row) { grid.AddGridRow(category, caption, kText, value, row); };
    // An X report holds counters and balances at its top level, so both start as the report
    // itself. The Z branch points them at nested objects instead.
    QJsonValue counts = report;
    QJsonValue balances = report;
    QString category;
    if (zReport) {
        category = QStringLiteral("Z-Звіт");
        if (!memberIsNull(report, QStringLiteral("opened_at")))
            addText(category, QStringLiteral("Відкрито"), memberText(report, QStringLiteral("opened_at")),
                QStringLiteral("ss1"));
        if (!memberIsNull(report, QStringLiteral("closed_at")))
            addText(category, QStringLiteral("Закрито"), memberText(report, QStringLiteral("closed_at")),
                QStringLiteral("ss2"));
        // For a Z report the root object is the shift: counters, payments and taxes sit under
        // "z_report", the opening and closing balance under "balance".
        counts = member(report, QStringLiteral("z_report"));
        balances = member(report, QStringLiteral("balance"));
    } else {
        category = QStringLiteral("X-Звіт");
        // Ten characters keep just the date of an ISO timestamp and drop the time. The Z rows
        // above show their timestamps uncut.
        addText(category, QStringLiteral("Створено"),
            memberText(report, QStringLiteral("created_at")).left(10), QStringLiteral("ss1"));
        if (!memberIsNull(report, QStringLiteral("updated_at")))
            addText(category, QStringLiteral("Оновлено"), memberText(report, QStringLiteral("updated_at")),
                QStringLiteral("ss2"));
    }
    grid.AddGridRow(category, QStringLiteral("Залишок на початок"), kCalc,
        memberNumber(balances, QStringLiteral("initial")) / 100.0, QStringLiteral("var2"));
    grid.AddGridRow(category, QStringLiteral("Залишок на кінець"), kCalc,
        memberNumber(balances, QStringLiteral("balance")) / 100.0, QStringLiteral("var3"));
    grid.AddGridRow(category, QStringLiteral("Чеків продажу "), kCalc,
        qint64(memberNumber(counts, QStringLiteral("sell_receipts_count"))), QStringLiteral("qwe1"));
    grid.AddGridRow(category, QStringLiteral("Чеків повернення "), kCalc,
        qint64(memberNumber(counts, QStringLiteral("return_receipts_count"))), QStringLiteral("qwe2"));

    // Each payment form gets its own category, named by its label. The index at the end of the row
    // name tells the forms apart: "varw1" becomes "varw10" for the first and "varw11" for the
    // second.
    const QJsonArray payments = member(counts, QStringLiteral("payments")).toArray();
    for (qsizetype i = 0; i < payments.size(); ++i) {
        const QJsonValue p = payments.at(i);
        const QString label = memberText(p, QStringLiteral("label"));
        const QString n = QString::number(i);
        grid.AddGridRow(label, QStringLiteral("Продаж"), kCalc,
            memberNumber(p, QStringLiteral("sell_sum")) / 100.0, QStringLiteral("varw1") + n);
        grid.AddGridRow(label, QStringLiteral("Повернення"), kCalc,
            memberNumber(p, QStringLiteral("return_sum")) / 100.0, QStringLiteral("vars1") + n);
        // The test is for the key, not the amount: a form that has "service_in" with 0 still gets
        // a row, and a form without the key gets none.
        if (p.toObject().contains(QStringLiteral("service_in")))
            grid.AddGridRow(label, QStringLiteral("Внесення в касу"), kCalc,
                memberNumber(p, QStringLiteral("service_in")) / 100.0, QStringLiteral("vard1") + n);
        if (p.toObject().contains(QStringLiteral("service_out")))
            grid.AddGridRow(label, QStringLiteral("Вилучення з каси"), kCalc,
                memberNumber(p, QStringLiteral("service_out")) / 100.0, QStringLiteral("varf1") + n);
    }
    // Taxes are grouped by direction instead of by tax: sales go to one category and returns to
    // another, with the same caption in both.
    const QJsonArray taxes = member(counts, QStringLiteral("taxes")).toArray();
    for (qsizetype i = 0; i < taxes.size(); ++i) {
        const QJsonValue t = taxes.at(i);
        const QString n = QString::number(i);
        grid.AddGridRow(QStringLiteral("Податки продаж"), taxCaption(t), kCalc,
            memberNumber(t, QStringLiteral("sell_sum")) / 100.0, QStringLiteral("taxb1") + n);
        grid.AddGridRow(QStringLiteral("Податки повернення"), taxCaption(t), kCalc,
            memberNumber(t, QStringLiteral("return_sum")) / 100.0, QStringLiteral("taxa1") + n);
    }
}

// Kind 0 makes an X report and kind 1 a Z report, which also closes the shift. The report object
// comes either from recoverClosedShift() or from a new request; from there both paths share the
// grid, the text printing and the display. The result is true once a report object was obtained,
// even if its printable text could not be fetched.
bool TCheckbox::_PrintXZ(int kind)
{
    if (!beginOperation())
        return false;
    const bool zReport = kind == 1;
    const QString who = account();
    // A shift whose closing answer was lost is closed already: its Z report is fetched.
    std::optional<QJsonValue> report = zReport ? recoverClosedShift() : std::nullopt;
    if (!report) {
        // Only an X report offers to open a new shift, since a Z report has nothing to close
        // without one. The kind is tested last, so another value such as 2 fails only after the
        // shift check has run.
        if (!CheckCurrentShift(QStringLiteral("OPENED"), kind == 0, true) || (kind != 0 && kind != 1)) {
            ShowProgress(2, 0);
            return false;
        }
        const QString tag = zReport ? QStringLiteral("CLOSESHIFT") : QStringLiteral("XREPORT");
        // The entry must be written before the request goes out. If the answer is then lost, the
        // next Z report finds the id and asks about that shift. The id was set by the shift check
        // above.
        if (zReport && !m_currentShiftId.isEmpty())
            m_journal.put(PendingJournal::Kind::ClosingShift, who, { m_currentShiftId, {} });
        const QString answer
            = zReport ? cb_CloseShift(m_licenceKey, true) : cb_XReport(m_licenceKey, QString(), true);
        // The literal null means the service had no open shift, so no closing is pending and the
        // entry goes. The object check below then ends the call with false.
        if (answer.trimmed() == QLatin1String("null")) {
            ShowOperationError(tag, QStringLiteral("Нема відкритої зміни"), true);
            if (zReport)
                m_journal.clear(PendingJournal::Kind::ClosingShift, who, m_currentShiftId);
        }
        report = parseJson(answer);
        // The journal is left alone here: after a lost or unreadable answer to a closing, the
        // entry is what lets the next call recover the report.
        if (!report || !report->isObject()) {
            ShowProgress(2, 0);
            return false;
        }
    }
    if (zReport) {
        // The shift is closed: receipts of a new shift are new receipts.
        const QString shiftId = memberText(*report, QStringLiteral("id"));
        // Reached only with a shift object in hand, so the closing is confirmed and need not be
        // looked up again.
        m_journal.clear(PendingJournal::Kind::ClosingShift, who, shiftId);
        // An unconfirmed receipt or cash movement belonged to the closed shift. It is looked up
        // first because clear() needs its id.
        if (const auto r = m_journal.find(PendingJournal::Kind::Receipt, who))
            m_journal.clear(PendingJournal::Kind::Receipt, who, r->id);
        if (const auto m = m_journal.find(PendingJournal::Kind::CashMovement, who))
            m_journal.clear(PendingJournal::Kind::CashMovement, who, m->id);
    }
    ReportGrid grid;
    grid.caption = zReport ? QStringLiteral("Z-звіт") : QStringLiteral("X-звіт");
    fillReport(grid, *report, zReport);

    // The printable text is stored under the report's id. For a Z report that is the id inside
    // "z_report", not the shift id at the root.
    const QString reportId = zReport
        ? memberText(member(*report, QStringLiteral("z_report")), QStringLiteral("id"))
        : memberText(*report, QStringLiteral("id"));
    const QString text = cb_TextReport(m_licenceKey, reportId, false);
    if (!text.isEmpty())
        printfiscalreport(text, QString(), today());
    ShowProgress(2, 0);
    if (m_services.ui)
        m_services.ui->showReport(grid);
    return true;
}

// Signs in with the given credentials instead of the stored ones, reads the register and the tax
// table, shows both and signs out. Only the sign-in decides the result; an unreadable later answer
// just leaves its rows out. The sign-in replaces the current token and the tax request refills
// Tax, so an earlier session does not survive a successful run.
bool TCheckbox::_IsDriverConnectedTest(
    const QString& licenceKey, const QString& login, const QString& password)
{
    const QString caption = QStringLiteral("Отримання даних по РРО");
    ShowProgress(0, 10);
    ShowProgress(1, 5,
        QStringLiteral("Ліцензія ") + licenceKey + QStringLiteral(" Логін ") + login
            + QStringLiteral(" Пароль ") + QString(password.size(), QLatin1Char('*')),
        caption);
    if (!cb_login_test(login, password, licenceKey)) {
        ShowProgress(2, 0);
        return false;
    }
    ReportGrid grid;
    grid.caption = QStringLiteral("Тест");
    ShowProgress(1, 5, {}, caption);
    const QString info = cb_RRO_Info(licenceKey, true);
    if (const auto register_ = parseJson(info)) {
        const QString category = QStringLiteral("Електроний ЕРРО");
        const auto text = [&](const QString& caption, const QString& value, const QString& row) {
            grid.AddGridRow(category, caption, kText, value, row);
        };
        const QJsonValue r = *register_;
        text(QStringLiteral("Власник"), memberText(r, QStringLiteral("title")), QStringLiteral("var1"));
        text(QStringLiteral("Адреса"), memberText(r, QStringLiteral("address")), QStringLiteral("var2"));
        text(QStringLiteral("Фіскальний номер"), memberText(r, QStringLiteral("fiscal_number")),
            QStringLiteral("var3"));
        text(QStringLiteral("Створено"), memberText(r, QStringLiteral("created_at")).left(10),
            QStringLiteral("var4"));
        text(QStringLiteral("Оновлено"), memberText(r, QStringLiteral("updated_at")).left(10),
            QStringLiteral("var5"));
        // A missing or non-boolean flag reads as false, so it shows the shift as not open and, in
        // the next row, the register as on-line.
        text(QStringLiteral("Торгова зміна"),
            member(r, QStringLiteral("has_shift")).toBool() ? QStringLiteral("Відкрита")
                                                            : QStringLiteral("Не відкрита"),
            QStringLiteral("var6"));
        text(QStringLiteral("Режим"),
            member(r, QStringLiteral("offline_mode")).toBool() ? QStringLiteral("off-line")
                                                               : QStringLiteral("on-line"),
            QStringLiteral("var9"));
    }
    const QString taxes = cb_taxies(licenceKey, true);
    if (const auto wrapped = parseJson(taxes)) {
        // cb_taxies() returns the rates wrapped under "detail". Rates are not divided by 100 as
        // sums are: a rate of 20 is shown as 20.
        const QJsonArray rates = member(*wrapped, QStringLiteral("detail")).toArray();
        for (qsizetype i = 0; i < rates.size(); ++i)
            grid.AddGridRow(QStringLiteral("Податкові ставки"), taxCaption(rates.at(i)), kCalc,
                memberNumber(rates.at(i), QStringLiteral("rate")),
                QStringLiteral("var1") + QString::number(i));
    }
    ShowProgress(2, 0);
    if (m_services.ui)
        m_services.ui->showReport(grid);
    // Signing out clears the token, so it has to follow the register and tax requests. Its result
    // does not change the outcome of the test.
    cb_logout();
    return true;
}

} // namespace vmo::fiscal
