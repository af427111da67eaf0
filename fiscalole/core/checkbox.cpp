/*
 * Sends requests to a fiscal receipt web service through an injected transport, turns failures
 * into messages for the user, and hands finished receipts to a print sink. A call normally goes
 * from request() through send() to SendRequest(), which leaves the status code, the raw response
 * and the result text in members. The error functions read those members afterwards, so they must
 * run before another request overwrites them. A 401 leads to one new sign-in and one repeat inside
 * SendRequest(), so callers see only the final outcome. The user interface, log and sink may be
 * absent; the transport is used without a check and must be supplied.
 */
#include "fiscalole/core/checkbox.h"

#include "fiscalole/core/json_util.h"
#include "fiscalole/core/receipt_sink.h"
#include "fiscalole/core/user_interaction.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <cstdio>

namespace vmo::fiscal {

namespace {

const QString kMessageTitle = QStringLiteral("Повідомлення");
// Marks a result text as a failure. SendRequest writes it at the front and ExtractErrorBody looks
// for it, so both must use this constant.
const QString kProtocolError = QStringLiteral("EIdHTTPProtocolException");

// Header values come from clients and from the service: no line breaks may reach the wire.
QString headerValue(QString v)
{
    v.remove(QLatin1Char('\r'));
    v.remove(QLatin1Char('\n'));
    return v;
}

// A 401 on these paths must not trigger another sign-in, since the sign-in itself was what got
// refused. Paths are compared without a leading slash, and longer paths with the same start match
// as well.
bool isSignInPath(const QString& path)
{
    return path.startsWith(QLatin1String("api/v1/cashier/signin"))
        || path.startsWith(QLatin1String("api/v1/cashier/signout"));
}

} // namespace

ReceiptSink::~ReceiptSink() = default;
UserInteraction::~UserInteraction() = default;

// Expects a bare host name, as the scheme is added here. The code is put in upper case before it
// is percent-encoded, and 15 March 2011 is written as 20110315.
QString receiptCheckUrl(const QString& host, const QString& fiscalCode, const QDate& date)
{
    return QStringLiteral("https://") + host + QStringLiteral("/cashregs/check?id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(fiscalCode.toUpper())) + QStringLiteral("&date=")
        + date.toString(QStringLiteral("yyyyMMdd"));
}

// The names are assigned by position, so their order must follow that of the members in
// ReceiptFields.
ReceiptFields ReceiptFields::lineBuffer()
{
    return { QStringLiteral("FCode"), QStringLiteral("ICode"), QStringLiteral("Name"),
        QStringLiteral("Quantity"), QStringLiteral("SalePrice"), QStringLiteral("Discount"),
        QStringLiteral("Tax"), QStringLiteral("Zed"), QStringLiteral("Mark"), QStringLiteral("Barcode") };
}

// The journal reads its path from m_settings because the settings parameter has already been moved
// from, so m_settings must be declared before m_journal. The log callback captures this, which
// means the object must stay at one address while the journal lives.
TCheckbox::TCheckbox(Services services, FiscalSettings settings)
    : m_services(std::move(services))
    , m_settings(std::move(settings))
    , m_journal(m_settings.journalFile, [this](const QString& text) { WriteLog(text); })
{
    FURL = m_settings.url;
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };
    // Without a supplied wait function, pauses return at once.
    if (!m_services.wait)
        m_services.wait = [](std::chrono::milliseconds) {};
}

// Joins service address and login, for example "url|login", so a pending entry is found only for
// the same cashier on the same service.
QString TCheckbox::account() const
{
    return GetSetting(QStringLiteral("url")) + QLatin1Char('|') + GetSetting(QStringLiteral("login"));
}

// Returns an empty string when the journal holds no pending receipt for the current account.
QString TCheckbox::pendingReceiptId() const
{
    const auto entry = m_journal.find(PendingJournal::Kind::Receipt, account());
    return entry ? entry->id : QString();
}

// Encodes reserved characters, so a slash inside an identifier becomes %2F and does not start a
// new path segment.
QString pathSegment(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QDate TCheckbox::today() const
{
    return m_services.now().date();
}

// Keys are compared without regard to case, and an unknown key gives an empty string. Login and
// password are trimmed here, so the account key and the repeated sign-in use the same form.
QString TCheckbox::GetSetting(const QString& key) const
{
    const auto is = [&](const char* k) { return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; };
    if (is("url"))
        return FURL;
    if (is("appname"))
        return QStringLiteral("Velmora");
    if (is("appver"))
        return QStringLiteral("2.30");
    if (is("login"))
        return FCashMan.trimmed();
    if (is("password"))
        return FCashPassword.trimmed();
    if (is("Authorization"))
        return Faccesskey;
    return {};
}

void TCheckbox::WriteLog(const QString& text)
{
    if (m_services.log)
        m_services.log->write(text);
}

// The progress state is updated even without a user interface; the display is called only when
// apply() returns true.
void TCheckbox::ShowProgress(int mode, int position, const QString& text, const QString& caption)
{
    if (m_progress.apply(mode, position, text, caption) && m_services.ui)
        m_services.ui->showProgress(m_progress);
}

// show controls only the message box. Progress is updated either way, so a silent failure does not
// leave the earlier progress state in place.
void TCheckbox::ShowOperationError(const QString& operation, const QString& text, bool show)
{
    ShowProgress(2, 0);
    if (show && m_services.ui)
        m_services.ui->showMessage(kMessageTitle,
            QStringLiteral("Метод ") + operation + QLatin1Char('\r') + text, UserInteraction::Icon::Error);
}

// Only logs and reports. It stops nothing by itself, so the caller must return without sending.
void TCheckbox::refuseUnjournalled(const QString& operation, bool show)
{
    WriteLog(QStringLiteral("%1 not sent: its pending record could not be written (%2)")
                 .arg(operation, m_journal.lastError()));
    ShowOperationError(operation,
        QStringLiteral("Не вдалося записати операцію до журналу незавершених операцій (%1). Операцію не відправлено, "
                       "щоб після втраченої відповіді її не було фіскалізовано двічі. Звільніть місце на диску або "
                       "перевірте права на теку стану та повторіть.")
            .arg(m_journal.lastError()),
        show);
}

void TCheckbox::ShowError(const QString& text)
{
    ShowProgress(2, 0);
    if (m_services.ui)
        m_services.ui->showMessage(kMessageTitle, text, UserInteraction::Icon::Error);
}

// With no user interface the answer is no, so an unattended run does not agree to anything.
bool TCheckbox::AskYesNo(const QString& question)
{
    return m_services.ui && m_services.ui->askYesNo(QStringLiteral("Питання"), question);
}

// Fills result with the body on success, or with a text starting with kProtocolError on failure.
// It also sets httpcode, httptext, m_lastResponse and m_lastResultText, which send() and
// ExtractErrorBody read later.
void TCheckbox::SendRequest(const QString& method, const QString& path, QString& result,
    const QString& licenceKey, const QString& body)
{
    WriteLog(QStringLiteral("--->") + path + QLatin1Char('\r') + body + QLatin1Char('\r'));

    HttpRequest request;
    request.headers = {
        QStringLiteral("Accept: application/json;charset=utf-8"),
        QStringLiteral("Accept-Charset: UTF-8"),
        QStringLiteral("Content-Type: application/json;charset=utf-8"),
        QStringLiteral("User-Agent: Mozilla/5.0"),
        QStringLiteral("X-Client-Name: ") + GetSetting(QStringLiteral("appname")),
        QStringLiteral("X-Client-Version: ") + GetSetting(QStringLiteral("appver")),
    };
    // Read anew on each call, so the repeat after a 401 carries the token from the new sign-in.
    const QString token = headerValue(Faccesskey);
    if (!token.isEmpty())
        request.headers << QStringLiteral("Authorization: Bearer ") + token;
    if (!licenceKey.isEmpty())
        request.headers << QStringLiteral("X-License-Key: ") + headerValue(licenceKey);
    request.url = GetSetting(QStringLiteral("url")) + path;
    // Only two methods go out: "get" in any case is GET and everything else is POST. A body given
    // with GET is dropped.
    const bool post = method.compare(QLatin1String("get"), Qt::CaseInsensitive) != 0;
    request.method = post ? QStringLiteral("POST") : QStringLiteral("GET");
    if (post)
        request.body = body.toUtf8();

    // Cleared before the transport runs, so the code of an earlier request cannot be taken for
    // this one's.
    httpcode.clear();
    httptext.clear();
    const HttpResponse response = m_services.transport->perform(request);
    m_lastResponse = response;
    httptext = response.statusLine;
    if (!response.received()) {
        // Not an HTTP status: it stands for no response at all, and ReportHttpError turns it into
        // the no-connection message.
        httpcode = QStringLiteral("-1");
        result = kProtocolError + QLatin1Char('\r') + response.transferError;
    } else {
        httpcode = QString::number(response.status);
        const QString text = QString::fromUtf8(response.body);
        // The failure text is the marker, "\r", the code, "\r\n", the status line, "\r\n" and the
        // body. ExtractErrorBody finds the body after the third carriage return, so a change to
        // this layout must be made there too.
        if (response.status >= 400)
            result = kProtocolError + QLatin1Char('\r') + httpcode + QStringLiteral("\r\n")
                + response.statusLine + QStringLiteral("\r\n") + text;
        else
            result = text;
    }
    m_lastResultText = result;
    WriteLog(QStringLiteral("<---") + result);

    // A token the service no longer accepts: sign in again once and repeat the request.
    if (httpcode == QLatin1String("401") && !isSignInPath(path) && IsLogin && !m_reauthenticating) {
        // Set before the sign-in and kept through the repeat, so a second 401 in either of them is
        // returned as it is and the recursion ends after one round.
        m_reauthenticating = true;
        const bool signedIn = signInAgainAfter401();
        // Repeats the same request and overwrites result and the response members, so the caller
        // sees the second reply.
        if (signedIn)
            SendRequest(method, path, result, licenceKey, body);
        m_reauthenticating = false;
    }
}

bool TCheckbox::signInAgainAfter401()
{
    WriteLog(QStringLiteral("401: signing in again"));
    // Both are cleared before cb_login, so the sign-in request goes out without the rejected
    // token.
    IsLogin = false;
    Faccesskey.clear();
    return cb_login(GetSetting(QStringLiteral("login")), GetSetting(QStringLiteral("password")));
}

TCheckbox::Sent TCheckbox::send(const QString& method, const QString& path, const QString& licenceKey,
    const QString& body, const QString& successCode)
{
    Sent sent;
    SendRequest(method, path, sent.text, licenceKey, body);
    // The code must match exactly: with "200" expected, a 201 counts as a failure. It is read
    // after any repeat, so it belongs to the last reply. Nothing is shown to the user here, unlike
    // in request().
    sent.ok = httpcode == successCode;
    return sent;
}

// On failure the error has already been reported under tag, and the caller only has to stop. A
// successful reply with an empty body still returns a value, so test the optional and not its
// text.
std::optional<QString> TCheckbox::request(const QString& method, const QString& path,
    const QString& licenceKey, const QString& body, const QString& successCode, const QString& tag, bool show)
{
    const Sent sent = send(method, path, licenceKey, body, successCode);
    if (sent.ok)
        return sent.text;
    QString text;
    ReportHttpError(tag, httpcode, text, show, sent.text);
    return std::nullopt;
}

QString TCheckbox::ExtractErrorBody(const QString& text) const
{
    if (!text.contains(kProtocolError))
        return {};
    // Our own last response: its body as it came, whatever line breaks it holds.
    if (text == m_lastResultText && m_lastResponse.received())
        return QString::fromUtf8(m_lastResponse.body).trimmed();
    // Starts at -1 so that the first search begins at index 0. A text with fewer than three
    // carriage returns, such as a plain transport error after the marker, has no body to return.
    qsizetype pos = -1;
    for (int i = 0; i < 3; ++i) {
        pos = text.indexOf(QLatin1Char('\r'), pos + 1);
        if (pos < 0)
            return {};
    }
    qsizetype start = pos + 1;
    if (start < text.size() && text[start] == QLatin1Char('\n'))
        ++start;
    // A text from elsewhere is cut at the next carriage return, so a body with such breaks loses
    // its tail. The stored response above avoids that.
    const qsizetype end = text.indexOf(QLatin1Char('\r'), start);
    return text.mid(start, end < 0 ? -1 : end - start).trimmed();
}

void TCheckbox::ReportHttpError(
    const QString& operation, const QString& code, QString& text, bool show, const QString& body)
{
    // The raw body is the fallback, kept for codes not handled below and for bodies that do not
    // parse as JSON.
    text = body;
    static const QStringList withBody { QStringLiteral("400"), QStringLiteral("401"), QStringLiteral("403"),
        QStringLiteral("404"), QStringLiteral("405"), QStringLiteral("422") };
    if (code == QLatin1String("-1")) {
        text = QStringLiteral("Нема зв'язку. Відсутнє інтернет з'єднання ") + body;
    } else if (code == QLatin1String("502")) {
        text = QStringLiteral("Нема зв'язку з сервером. Спробуйте трохи пізніше Помилка 502")
            + QLatin1Char('\r');
    } else if (withBody.contains(code)) {
        if (const auto parsed = parseJson(ExtractErrorBody(body))) {
            text = memberText(*parsed, QStringLiteral("message"));
            const QJsonValue detail
                = parsed->isObject() ? parsed->toObject().value(QStringLiteral("detail")) : QJsonValue();
            if (detail.isArray()) {
                // Each element with both msg and type adds a blank, the msg, a blank, the type and
                // "\r" to the message. Elements lacking either one are skipped.
                for (const QJsonValue& element : detail.toArray()) {
                    const QJsonObject o = element.toObject();
                    if (o.contains(QStringLiteral("msg")) && o.contains(QStringLiteral("type")))
                        text += QLatin1Char(' ') + jsonText(o.value(QStringLiteral("msg"))) + QLatin1Char(' ')
                            + jsonText(o.value(QStringLiteral("type"))) + QLatin1Char('\r');
                }
            }
        }
    }
    ShowOperationError(operation, text, show);
}

// Width 0 selects the 56 folder and width 1 the 80 folder. Other values give an empty path, which
// printfiscalreport reports as a file not found.
QString TCheckbox::templatePath() const
{
    switch (FWidth) {
    case 0:
        return QDir(m_settings.templateFolder).filePath(QStringLiteral("56/Fiscal.fr3"));
    case 1:
        return QDir(m_settings.templateFolder).filePath(QStringLiteral("80/Fiscal.fr3"));
    default:
        return {};
    }
}

// An empty printer name means printing is off and returns silently, while a missing template is
// shown to the user. Neither case is passed back, so callers cannot tell whether anything was
// printed.
void TCheckbox::printfiscalreport(const QString& text, const QString& fiscalCode, const QDate& date)
{
    const QString printer = fprinter.trimmed();
    if (printer.isEmpty())
        return;
    const QString path = templatePath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (m_services.ui)
            m_services.ui->showMessage(QStringLiteral("fiscalole"),
                QStringLiteral("Файл %1 не знайдено").arg(path), UserInteraction::Icon::None);
        return;
    }
    PrintJob job;
    job.templatePath = path;
    job.printerName = printer;
    job.text = text;
    job.fiscalCode = fiscalCode;
    job.date = date;
    // Without a fiscal code there is nothing to look up, so checkUrl keeps its default.
    if (!fiscalCode.isEmpty())
        job.checkUrl = receiptCheckUrl(m_settings.checkHost, fiscalCode, date);
    if (!m_services.sink)
        return;
    // The receipt is fiscalised by now: a printing failure is told, never turned into
    // a failed operation that a client might repeat.
    try {
        m_services.sink->print(job);
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Помилка друку: ") + QString::fromUtf8(e.what());
        std::fprintf(stderr, "fiscalole: %s\n", message.toUtf8().constData());
        WriteLog(message);
        ShowError(message);
    }
}

// Gives 36 lower-case characters with hyphens and no braces. Each call makes a different id, so
// repeating a receipt under its old id means keeping the first value.
QString TCheckbox::NewReceiptId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Must stay in step with templatePath(): 29 characters go with the 56 template and 40 with the 80
// one. Other widths add nothing to the path.
QString TCheckbox::TextWidthQuery() const
{
    switch (FWidth) {
    case 0:
        return QStringLiteral("/text?width=29");
    case 1:
        return QStringLiteral("/text?width=40");
    default:
        return {};
    }
}

// The match is case-sensitive, and an unknown status gives an empty string, so callers must be
// ready to show something else.
QString TCheckbox::ReceiptStatusText(const QString& status)
{
    if (status == QLatin1String("CREATED"))
        return QStringLiteral("Драфт транзакції, ще не готова для відправки");
    if (status == QLatin1String("PENDING"))
        return QStringLiteral("Повністю сформовані дані для ДПС, які очікують підписання");
    if (status == QLatin1String("SIGNED"))
        return QStringLiteral("Дані підписані агентом підпису");
    if (status == QLatin1String("DELIVERED"))
        return QStringLiteral(
            "Дані доставлені в ДПС, триває обробка та оновлення зв`язаних об`єктів (чеків / змін і т. д.)");
    if (status == QLatin1String("DONE"))
        return QStringLiteral("Процес фіскалізації завершено");
    if (status == QLatin1String("ERROR"))
        return QStringLiteral("Помилка");
    return {};
}

} // namespace vmo::fiscal
