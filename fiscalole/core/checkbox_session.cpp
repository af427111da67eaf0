// Sign-in, sign-out, shifts and the tax table.
#include "fiscalole/core/checkbox.h"

#include "fiscalole/core/json_util.h"
#include "fiscalole/core/user_interaction.h"

namespace vmo::fiscal {

namespace {
const QString kCashierCaption = QStringLiteral("Авторизація касира");
const QString kOpened = QStringLiteral("OPENED");
} // namespace

// Common end of both sign-in methods. They clear Faccesskey before sending, so when the answer is
// not JSON no earlier token is left behind, and IsLogin is not set.
bool TCheckbox::storeToken(const QString& answer)
{
    const auto parsed = parseJson(answer);
    if (!parsed) {
        ShowError(answer);
        return false;
    }
    Faccesskey = memberText(*parsed, QStringLiteral("access_token"));
    IsLogin = true;
    return true;
}

// With a session already open this returns true without sending the PIN or comparing it. To change
// the cashier, call cb_logout() first.
bool TCheckbox::cb_loginpin(const QString& pin, const QString& licenceKey)
{
    ShowProgress(1, 6, {}, kCashierCaption);
    if (IsLogin)
        return true;
    Faccesskey.clear();
    const QByteArray body = OrderedJson::object().add(QStringLiteral("pin_code"), pin).dump();
    const auto answer = request(QStringLiteral("post"), QStringLiteral("api/v1/cashier/signinPinCode"),
        licenceKey, QString::fromUtf8(body), QStringLiteral("200"), QStringLiteral("LOGINPIN"), true);
    if (!answer)
        return false;
    return storeToken(*answer);
}

// Chooses the way to sign in from what is filled in: a blank login with password 1234 sends 1234
// as a PIN, both blank asks the cashier for a PIN, and a given login goes to cb_login_test(). Each
// successful path also loads the tax table that _ArtTaxGroup() needs, but a failure to load it
// does not undo the sign-in.
bool TCheckbox::cb_login(const QString& login, const QString& password)
{
    ShowProgress(1, 6, {}, kCashierCaption);
    if (IsLogin) {
        cb_taxies(m_licenceKey, true);
        return true;
    }
    Faccesskey.clear();
    if (login.trimmed().isEmpty() && !password.trimmed().isEmpty()) {
        if (cb_loginpin(password, m_licenceKey)) {
            cb_taxies(m_licenceKey, true);
            return true;
        }
    } else if (login.trimmed().isEmpty()) {
        // Progress is ended before the question is put to the cashier. Without a user interface
        // nobody can be asked, which counts as a cancel.
        ShowProgress(2, 0);
        const auto pin = m_services.ui ? m_services.ui->askText(
                             QStringLiteral("Авторизація"), QStringLiteral("PIN код касира"), QString(), true)
                                       : std::nullopt;
        if (!pin)
            return false; // the cashier cancelled: nothing to send
        if (cb_loginpin(*pin, m_licenceKey)) {
            cb_taxies(m_licenceKey, true);
            return true;
        }
    }
    if (!cb_login_test(login, password, m_licenceKey))
        return false;
    cb_taxies(m_licenceKey, true);
    return true;
}

// Unlike cb_login() this does not look at IsLogin, so the credentials are really sent each time;
// the connection test depends on that. It does not load the tax table.
bool TCheckbox::cb_login_test(const QString& login, const QString& password, const QString& licenceKey)
{
    ShowProgress(1, 6, {}, kCashierCaption);
    Faccesskey.clear();
    const QByteArray body = OrderedJson::object()
                                .add(QStringLiteral("login"), login)
                                .add(QStringLiteral("password"), password)
                                .dump();
    const auto answer = request(QStringLiteral("post"), QStringLiteral("api/v1/cashier/signin"), licenceKey,
        QString::fromUtf8(body), QStringLiteral("200"), QStringLiteral("LOGIN"), true);
    if (!answer)
        return false;
    return storeToken(*answer);
}

// The session state changes only when the service confirms with 205. After a failure IsLogin and
// the token stay, so the session can still be used or the sign-out repeated.
bool TCheckbox::cb_logout()
{
    ShowProgress(1, 5, {}, QStringLiteral("Вихід з сесії"));
    const Sent sent = send(QStringLiteral("post"), QStringLiteral("api/v1/cashier/signout"), QString(),
        QString(), QStringLiteral("205"));
    bool ok = false;
    if (sent.ok) {
        IsLogin = false;
        // A revoked token must not travel with later requests nor be readable.
        Faccesskey.clear();
        ok = true;
    } else {
        QString text;
        ReportHttpError(QStringLiteral("LOGOUT"), httpcode, text, true, sent.text);
    }
    ShowProgress(2, 0);
    return ok;
}

// Reduces a shift answer to one word: the service's own status, NOTFOUND when there is no shift,
// or UNKONOW when the request failed or the answer was unreadable. A parsed answer also updates
// m_currentShiftId, which _PrintXZ() later writes to the journal.
QString TCheckbox::shiftRequest(const QString& method, const QString& path, const QString& successCode,
    const QString& tag, const QString& licenceKey, bool show)
{
    // ShowShiftState() compares with this exact spelling, so the two must change together.
    QString state = QStringLiteral("UNKONOW");
    const Sent sent = send(method, path, licenceKey, QString(), successCode);
    if (!sent.ok) {
        QString text;
        ReportHttpError(tag, httpcode, text, show, sent.text);
        return state;
    }
    // A successful answer of null means that there is no shift. It is tested before parsing so
    // that it is not taken for a shift object without a status.
    if (sent.text.trimmed() == QLatin1String("null")) {
        state = QStringLiteral("NOTFOUND");
        ShowOperationError(tag, QStringLiteral("Нема відкритої зміни"), show);
        return state;
    }
    if (const auto parsed = parseJson(sent.text)) {
        m_currentShiftId = memberText(*parsed, QStringLiteral("id"));
        return memberText(*parsed, QStringLiteral("status"));
    }
    ShowOperationError(tag, sent.text, show);
    return state;
}

QString TCheckbox::cb_shift(const QString& licenceKey, bool show)
{
    return shiftRequest(QStringLiteral("get"), QStringLiteral("api/v1/cashier/shift"), QStringLiteral("200"),
        QStringLiteral("CURRENTSHIFT"), licenceKey, show);
}

// Code 202 means the opening was accepted, not finished, so the returned status may be CREATED or
// OPENING instead of OPENED.
QString TCheckbox::cb_OpenShift(const QString& licenceKey, bool show)
{
    return shiftRequest(QStringLiteral("post"), QStringLiteral("api/v1/shifts"), QStringLiteral("202"),
        QStringLiteral("OPENSHIFT"), licenceKey, show);
}

// A state that is not in the table shows nothing.
void TCheckbox::ShowShiftState(const QString& state)
{
    // The error is built from httpcode, so this must run before another request overwrites it.
    if (state == QLatin1String("UNKONOW")) {
        QString text;
        ReportHttpError(QStringLiteral("StrShift"), httpcode, text, true, QString());
        return;
    }
    static const QList<QPair<QString, QString>> messages {
        { QStringLiteral("NOTFOUND"), QStringLiteral("Нема відкритої зміни") },
        { QStringLiteral("OPENED"), QStringLiteral("Зміна відкрита") },
        { QStringLiteral("OPENING"),
            QStringLiteral("Зміна в процесі відкриття. Цей процес займає пару хвилин. Спробуйте трохи згодом "
                           "будь ласка") },
        { QStringLiteral("CREATED"),
            QStringLiteral("Зміна в процесі створення. Цей процес займає пару хвилин. Спробуйте трохи згодом "
                           "будь ласка") },
        { QStringLiteral("CLOSING"),
            QStringLiteral("Зміна в процесі закриття. Цей процес займає пару хвилин. Спробуйте трохи згодом "
                           "будь ласка") },
        { QStringLiteral("CLOSED"), QStringLiteral("Зміна закрита") },
    };
    for (const auto& [name, message] : messages)
        if (name == state)
            ShowError(message);
}

// True only when the shift is in the wanted state, ignoring case. With ask set, a missing or
// closed shift can be opened on the spot. If OPENED is wanted and the state is OPENING, the
// message is shown and the result is false, with no question and no second opening.
bool TCheckbox::CheckCurrentShift(const QString& wanted, bool ask, bool showMessages)
{
    ShowProgress(1, 5, {}, QStringLiteral("Перевірка поточної зміни"));
    const QString state = cb_shift(m_licenceKey, false);
    if (state.compare(wanted, Qt::CaseInsensitive) == 0)
        return true;
    if (showMessages)
        ShowShiftState(state);
    if (!ask || (state != QLatin1String("NOTFOUND") && state != QLatin1String("CLOSED")))
        return false;
    ShowProgress(2, 0);
    if (m_services.ui)
        m_services.ui->bringToFront();
    if (!AskYesNo(QStringLiteral("Відкрити нову зміну фіскального РРО?")))
        return false;
    const QString opened = cb_OpenShift(m_licenceKey, true);
    // The opening is not waited for: if the service answers CREATED, the cashier sees the message
    // and repeats the operation later.
    if (opened.compare(wanted, Qt::CaseInsensitive) == 0)
        return true;
    if (showMessages)
        ShowShiftState(opened);
    return false;
}

// Fills Tax for _ArtTaxGroup() and returns the rates as JSON text, or an empty string on failure.
QString TCheckbox::cb_taxies(const QString& licenceKey, bool show)
{
    const auto answer = request(QStringLiteral("get"), QStringLiteral("api/v1/tax"), licenceKey, QString(),
        QStringLiteral("200"), QStringLiteral("TAXES"), show);
    if (!answer)
        return {};
    // The service sends a bare array. Wrapping it gives callers an object: [..] becomes {"detail":
    // [..]}.
    const QString wrapped = QStringLiteral("{\"detail\": ") + *answer + QLatin1Char('}');
    const auto parsed = parseJson(wrapped);
    if (!parsed) {
        ShowOperationError(QStringLiteral("TAXES"), *answer, show);
        return {};
    }
    const QJsonArray rates = parsed->toObject().value(QStringLiteral("detail")).toArray();
    // Codes take slots 0 to 10 and their symbols 11 to 21, so the third rate goes to Tax[2] and
    // Tax[13]. The limit of 11 keeps further codes from overwriting symbols.
    for (qsizetype i = 0; i < rates.size() && i < 11; ++i) {
        const QJsonValue rate = rates.at(i);
        Tax[size_t(i)] = memberText(rate, QStringLiteral("code"));
        Tax[size_t(i) + 11] = memberText(rate, QStringLiteral("symbol")).trimmed();
        WriteLog(Tax[size_t(i)]);
        WriteLog(Tax[size_t(i) + 11]);
    }
    return wrapped;
}

// Finds the tax code for a symbol, ignoring case. A match in slot 12 returns Tax[1], and an
// unknown symbol returns Tax[0]. The table must have been filled by cb_taxies() before.
QString TCheckbox::_ArtTaxGroup(const QString& symbol) const
{
    // An empty slot is no tax symbol: a line without one takes the first rate.
    for (size_t slot = 11; slot < 22; ++slot)
        if (!Tax[slot].isEmpty() && Tax[slot].compare(symbol, Qt::CaseInsensitive) == 0)
            return Tax[slot - 11];
    return Tax[0];
}

} // namespace vmo::fiscal
