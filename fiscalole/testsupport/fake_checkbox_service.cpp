/*
 * Runs a small HTTP or HTTPS server on the loopback address that plays a cloud fiscal service from
 * in-memory state. The constructor returns once the server is listening. Each GET or POST then
 * goes through one handler, which journals the request, applies a matching injected fault and lets
 * the router change the sign-in, shift, receipt and report state. That state sits behind one
 * mutex, because server threads and the owning test touch it at the same time. Shifts and receipts
 * move forward when the client polls them, not with time, so a test sees the same sequence on
 * every run.
 */
#include "fiscalole/testsupport/fake_checkbox_service.h"

#include "fiscalole/testsupport/test_certificates.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace vmo::fiscal::testing {

namespace {

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The detail array is added only when msg is given, so type has no effect without it.
QByteArray errorBody(const QString& message, const QString& msg = {}, const QString& type = {})
{
    QJsonObject o { { QStringLiteral("message"), message } };
    if (!msg.isEmpty())
        o.insert(QStringLiteral("detail"),
            QJsonArray { QJsonObject { { QStringLiteral("msg"), msg }, { QStringLiteral("type"), type } } });
    return json(o);
}

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Rounds an amount in hundredths to the nearest ten, with halves going up. For 1234 the rest is 4
// and the result is 1230; for 1235 the rest is 5, so 1235 - 5 + 10 gives 1240.
qint64 roundToTen(qint64 v)
{
    const qint64 rest = v % 10;
    return rest >= 5 ? v - rest + 10 : v - rest;
}

// Sent byte for byte when the options carry no tax table. The 20 percent rate of code 1 is the one
// reportJson assumes when it works out the tax share.
const QByteArray kDefaultTaxes = R"([{"code":1,"symbol":"А","label":"ПДВ","rate":20},)"
                                 R"({"code":2,"symbol":"Б","label":"Без ПДВ","rate":0},)"
                                 R"({"code":8,"symbol":"Е","label":"Акциз","rate":5}])";

} // namespace

// The options, certificates, server and port are set up in start() and only read afterwards, so
// they are used without the lock. The members from the mutex down change while requests are
// running and need it.
struct FakeCheckboxService::Impl {
    Options options;
    std::unique_ptr<QTemporaryDir> tempDir;
    TestCertificates certs;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    // Wakes handlers sleeping in pause() so that shutting down does not have to wait out an
    // injected delay.
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<JournalEntry> journal;
    std::vector<Fault> faults;
    // Several tokens can be valid at once: each sign-in adds one, a sign-out removes only its own,
    // and expireTokens() drops the lot.
    std::set<QString> tokens;
    QString shiftId;
    // Empty means there has been no shift yet; the routes treat that the same as CLOSED when
    // deciding whether a new shift may be opened.
    QString shiftStatus;
    QString shiftOpenedAt;
    // Cash in hundredths carried into the current shift; closing a shift sets it to that shift's
    // final balance.
    qint64 shiftInitial = 0;
    // Receipts of all shifts stay here, each tagged with its shift id. Appending may move the
    // elements, so a pointer from findReceipt() must not be kept past a push_back.
    std::vector<FakeReceipt> receipts;
    std::map<QString, QByteArray> reports; // id -> report JSON
    std::map<QString, QByteArray> closedShifts; // id -> the shift as its close answered
    int fiscalCounter = 0;

    void start();
    void handle(const httplib::Request& req, httplib::Response& res);
    bool route(
        const QString& method, const QString& path, const httplib::Request& req, httplib::Response& res);
    // Sleeps for the given time but gives up early on stop(): returns true after the full delay
    // and false when the service is stopping. It takes the mutex itself, so a caller already
    // holding it would deadlock.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex);
        return !stopped.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }
    std::optional<Fault> takeFault(const QString& method, const QString& path);
    FakeReceipt* findReceipt(const QString& id);
    QJsonObject receiptJson(const FakeReceipt& r) const;
    QJsonObject reportJson(const QString& id) const;
    QString receiptText(const FakeReceipt& r, int width) const;
    void reply(httplib::Response& res, int status, const QByteArray& body,
        const char* type = "application/json;charset=utf-8")
    {
        res.status = status;
        res.set_content(body.toStdString(), type);
    }
};

// The order matters: the shift state is filled in before the thread starts, as requests can arrive
// from then on, and the port is bound before listening so that baseUrl() is right as soon as the
// constructor returns.
void FakeCheckboxService::Impl::start()
{
    if (options.tls) {
        QString folder = options.certFolder;
        if (folder.isEmpty()) {
            // The directory is deleted with its QTemporaryDir, so it is held in a member to keep
            // the CA file on disk for clients as long as the service lives.
            tempDir = std::make_unique<QTemporaryDir>();
            folder = tempDir->path();
        }
        certs = TestCertificates::create(folder);
        server = std::make_unique<httplib::SSLServer>(
            certs.certFile.toLocal8Bit().constData(), certs.keyFile.toLocal8Bit().constData());
    } else {
        server = std::make_unique<httplib::Server>();
    }
    if (!server->is_valid())
        throw std::runtime_error("fake fiscal service: the server could not be set up");
    // A non-empty starting status means a shift already exists, so it gets an id and an opening
    // time just as one opened by request would.
    shiftStatus = options.shiftStatus;
    if (!shiftStatus.isEmpty()) {
        shiftId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        shiftOpenedAt = isoNow();
    }
    server->set_tcp_nodelay(true);
    // A high limit keeps the server from closing a connection after a modest number of requests,
    // so a client can reuse one for a long run.
    server->set_keep_alive_max_count(100000);
    server->set_read_timeout(5, 0);
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    // The pattern matches every path, which leaves the choice of endpoint, and the 404 for unknown
    // ones, to handle() and route().
    server->Get(".*", handler);
    server->Post(".*", handler);
    if (options.port)
        port = server->bind_to_port("127.0.0.1", options.port) ? options.port : -1;
    else
        port = server->bind_to_any_port("127.0.0.1");
    // A failed bind shows up as -1 in both branches above, so this one test covers the fixed and
    // the automatic port.
    if (port <= 0)
        throw std::runtime_error("fake fiscal service: cannot bind a loopback port");
    thread = std::thread([this] { server->listen_after_bind(); });
    // stop() only reaches a server that is already listening.
    for (int i = 0; i < 1000 && !server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above waits at most 1000 times 5 ms, about five seconds, before this gives up.
    if (!server->is_running())
        throw std::runtime_error("fake fiscal service: the server did not start");
}

// Returns a copy of the first fault, in order of injection, whose method and path prefix fit. An
// empty method fits any method, and an empty path fits any path. Paths are compared without their
// leading slash, so a fault must be written as "api/v1/...".
std::optional<Fault> FakeCheckboxService::Impl::takeFault(const QString& method, const QString& path)
{
    std::lock_guard lock(mutex);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if ((!it->method.isEmpty() && it->method.compare(method, Qt::CaseInsensitive) != 0)
            || !path.startsWith(it->path))
            continue;
        Fault f = *it;
        // A positive count is used up one match at a time and the fault is removed when it reaches
        // zero: with times 2 it hits two requests and the third goes through. A count that starts
        // at zero or below is never reduced, so that fault stays.
        if (it->times > 0 && --it->times == 0)
            faults.erase(it);
        return f;
    }
    return std::nullopt;
}

// Runs on a server thread for each request. The mutex is taken in separate short stretches because
// takeFault() and pause() lock it themselves; only the routing step holds it from start to end.
void FakeCheckboxService::Impl::handle(const httplib::Request& req, httplib::Response& res)
{
    JournalEntry entry;
    entry.method = QString::fromStdString(req.method);
    entry.path = QString::fromStdString(req.path);
    if (entry.path.startsWith(QLatin1Char('/')))
        entry.path.remove(0, 1);
    // The query is cut from the raw target, so it is journaled with its percent-encoding as the
    // client sent it.
    const auto q = req.target.find('?');
    if (q != std::string::npos)
        entry.query = QString::fromStdString(req.target.substr(q + 1));
    // Names are lowercased so that a test can look up a header whatever case the client used.
    for (const auto& [name, value] : req.headers)
        entry.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    entry.body = QByteArray::fromStdString(req.body);
    {
        // Recording comes before faults and authorization, so requests that are delayed, refused
        // or answered with an error are in the journal too.
        std::lock_guard lock(mutex);
        journal.push_back(entry);
    }

    const auto fault = takeFault(entry.method, entry.path);
    // A fault applied up front with a status replaces the real answer, and the request leaves no
    // trace in the service state. With status 0 it is only a delay, after which the request is
    // routed as usual.
    if (fault && !fault->afterHandling) {
        if (fault->delayMs > 0 && !pause(fault->delayMs))
            return;
        if (fault->status != 0) {
            // The content type follows the first character of the body: "{" or "[" is sent as
            // JSON, and everything else, an empty body included, as HTML like a proxy's error
            // page.
            reply(res, fault->status, fault->body,
                fault->body.startsWith('{') || fault->body.startsWith('[') ? "application/json;charset=utf-8"
                                                                           : "text/html;charset=utf-8");
            return;
        }
    }
    std::unique_lock lock(mutex);
    if (!route(entry.method, entry.path, req, res))
        reply(res, 404, errorBody(QStringLiteral("Not Found")));
    // The lock must go before the pause, which takes the same mutex. By now the state has changed
    // but the response is not sent until this function returns, so a client that times out here
    // has, for example, a registered receipt it was never told about.
    lock.unlock();
    if (fault && fault->afterHandling && fault->delayMs > 0)
        pause(fault->delayMs);
}

// Linear search, null when the id is unknown. The caller must hold the mutex and use the pointer
// before the list grows.
FakeReceipt* FakeCheckboxService::Impl::findReceipt(const QString& id)
{
    for (auto& r : receipts)
        if (r.id == id)
            return &r;
    return nullptr;
}

QJsonObject FakeCheckboxService::Impl::receiptJson(const FakeReceipt& r) const
{
    QJsonObject o { { QStringLiteral("id"), r.id }, { QStringLiteral("status"), r.status },
        { QStringLiteral("type"),
            r.kind == QLatin1String("return")        ? QStringLiteral("RETURN")
                : r.kind == QLatin1String("service") ? QStringLiteral("SERVICE_IN")
                                                     : QStringLiteral("SELL") },
        { QStringLiteral("total_sum"), r.total } };
    // The code is assigned when the receipt is created but stays null in the answer until the
    // status is DONE, so a client has to poll for it.
    o.insert(QStringLiteral("fiscal_code"),
        r.status == QLatin1String("DONE") ? QJsonValue(r.fiscalCode) : QJsonValue());
    return o;
}

QString FakeCheckboxService::Impl::receiptText(const FakeReceipt& r, int width) const
{
    // Puts left and right at the two edges of the line. At width 40, a 4-character label and
    // "18.75" get 40 - 4 - 5 = 31 spaces. At least one space is kept, so long texts make the line
    // wider than asked rather than run together.
    const auto line = [&](const QString& left, const QString& right) {
        const int pad = std::max(1, width - int(left.size()) - int(right.size()));
        return left + QString(pad, QLatin1Char(' ')) + right + QLatin1Char('\n');
    };
    QString out;
    out += QStringLiteral("ТОВ \"ТЕСТОВА КРАМНИЦЯ\"").left(width) + QLatin1Char('\n');
    out += QString(width, QLatin1Char('-')) + QLatin1Char('\n');
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    for (const QJsonValue& g : body.value(QStringLiteral("goods")).toArray()) {
        const QJsonObject good = g.toObject().value(QStringLiteral("good")).toObject();
        const qint64 qty = g.toObject().value(QStringLiteral("quantity")).toInteger();
        const qint64 price = good.value(QStringLiteral("price")).toInteger();
        // Quantities are in thousandths and prices in hundredths: quantity 1500 at price 1250
        // prints "1.500 x 12.50", and 1500 * 1250 / 1000 = 1875 prints as "18.75".
        out += good.value(QStringLiteral("name")).toString().left(width) + QLatin1Char('\n');
        out += line(QStringLiteral("%1 x %2")
                        .arg(double(qty) / 1000.0, 0, 'f', 3)
                        .arg(double(price) / 100.0, 0, 'f', 2),
            QString::number(double(qty * price / 1000) / 100.0, 'f', 2));
    }
    out += QString(width, QLatin1Char('-')) + QLatin1Char('\n');
    out += line(QStringLiteral("СУМА"), QString::number(double(r.total) / 100.0, 'f', 2));
    out += line(QStringLiteral("ФН"), r.fiscalCode);
    return out;
}

// Computes the totals afresh from the receipt list, for the current shift only and only for
// receipts that reached DONE. It reads shiftId and shiftInitial, so a closing report has to be
// built before either changes.
QJsonObject FakeCheckboxService::Impl::reportJson(const QString& id) const
{
    qint64 sell = 0, ret = 0, in = 0, out = 0;
    int sellCount = 0, returnCount = 0;
    for (const auto& r : receipts) {
        if (r.status != QLatin1String("DONE") || r.shift != shiftId)
            continue;
        if (r.kind == QLatin1String("sell")) {
            sell += r.total;
            ++sellCount;
        } else if (r.kind == QLatin1String("return")) {
            ret += r.total;
            ++returnCount;
        } else if (r.total >= 0) {
            in += r.total;
        } else {
            // Cash taken out is a service receipt with a negative total; subtracting it makes the
            // sum positive, as the balance formula expects.
            out -= r.total;
        }
    }
    // With 10000 at the start, 5000 sold, 1000 returned, 2000 put in and 500 taken out, the
    // balance is 15500.
    QJsonObject report { { QStringLiteral("id"), id }, { QStringLiteral("serial"), 1 },
        { QStringLiteral("created_at"), isoNow() }, { QStringLiteral("updated_at"), QJsonValue() },
        { QStringLiteral("initial"), shiftInitial },
        { QStringLiteral("balance"), shiftInitial + sell - ret + in - out },
        { QStringLiteral("sell_receipts_count"), sellCount },
        { QStringLiteral("return_receipts_count"), returnCount } };
    report.insert(QStringLiteral("payments"),
        QJsonArray { QJsonObject { { QStringLiteral("label"), QStringLiteral("Готівка") },
            { QStringLiteral("sell_sum"), sell }, { QStringLiteral("return_sum"), ret },
            { QStringLiteral("service_in"), in }, { QStringLiteral("service_out"), out } } });
    // Prices include the tax, so at 20 percent the tax is 20/120, one sixth, of the total: 12000
    // sold gives 2000. All sales are counted at this rate, whatever tax the goods name.
    report.insert(QStringLiteral("taxes"),
        QJsonArray {
            QJsonObject { { QStringLiteral("code"), 1 }, { QStringLiteral("symbol"), QStringLiteral("А") },
                { QStringLiteral("label"), QStringLiteral("ПДВ") }, { QStringLiteral("sell_sum"), sell / 6 },
                { QStringLiteral("return_sum"), ret / 6 } } });
    return report;
}

// Returns false when no endpoint matched, and handle() then answers 404. The caller must hold the
// mutex. The order of the blocks counts: sign-in comes before the token check, and the tests on
// the shift rely on what earlier blocks may have changed.
bool FakeCheckboxService::Impl::route(
    const QString& method, const QString& path, const httplib::Request& req, httplib::Response& res)
{
    const bool post = method == QLatin1String("POST");
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    const QJsonObject body = doc.object();

    if (post && path == QLatin1String("api/v1/cashier/signin")) {
        if (body.value(QStringLiteral("login")).toString() != options.login
            || body.value(QStringLiteral("password")).toString() != options.password) {
            reply(res, 403, errorBody(QStringLiteral("Невірний логін або пароль")));
            return true;
        }
    } else if (post && path == QLatin1String("api/v1/cashier/signinPinCode")) {
        if (body.value(QStringLiteral("pin_code")).toString() != options.pin) {
            reply(res, 403, errorBody(QStringLiteral("Невірний PIN код")));
            return true;
        }
    }
    if (post
        && (path == QLatin1String("api/v1/cashier/signin")
            || path == QLatin1String("api/v1/cashier/signinPinCode"))) {
        const QString token = QUuid::createUuid().toString(QUuid::Id128);
        tokens.insert(token);
        reply(res, 200,
            json({ { QStringLiteral("type"), QStringLiteral("bearer") },
                { QStringLiteral("token_type"), QStringLiteral("bearer") },
                { QStringLiteral("access_token"), token } }));
        return true;
    }

    // Everything else needs a valid token.
    const QString auth = QString::fromStdString(req.get_header_value("Authorization"));
    // A missing or different scheme gives an empty token, which is never in the set, so it ends in
    // the same 401 as an expired one.
    const QString token = auth.startsWith(QLatin1String("Bearer ")) ? auth.mid(7) : QString();
    if (!tokens.count(token)) {
        reply(res, 401, errorBody(QStringLiteral("Not authenticated")));
        return true;
    }

    if (post && path == QLatin1String("api/v1/cashier/signout")) {
        tokens.erase(token);
        res.status = 205;
        return true;
    }
    if (!post && path == QLatin1String("api/v1/cashier/shift")) {
        if (shiftStatus.isEmpty() || shiftStatus == QLatin1String("CLOSED")) {
            reply(res, 200, "null");
            return true;
        }
        // The first poll after opening moves the shift on to OPENED and already reports it that
        // way. Asking for the shift by its id does not advance it.
        if (shiftStatus == options.openingStatus)
            shiftStatus = QStringLiteral("OPENED");
        reply(
            res, 200, json({ { QStringLiteral("id"), shiftId }, { QStringLiteral("status"), shiftStatus } }));
        return true;
    }
    if (post && path == QLatin1String("api/v1/shifts")) {
        if (!shiftStatus.isEmpty() && shiftStatus != QLatin1String("CLOSED")) {
            reply(res, 400, errorBody(QStringLiteral("Касир вже працює з відкритою зміною")));
            return true;
        }
        shiftId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // With an opening status other than OPENED the shift does not yet accept receipts; the
        // client must first poll the current shift.
        shiftStatus = options.openingStatus;
        shiftOpenedAt = isoNow();
        reply(
            res, 202, json({ { QStringLiteral("id"), shiftId }, { QStringLiteral("status"), shiftStatus } }));
        return true;
    }
    const bool shiftOpen = shiftStatus == QLatin1String("OPENED");
    if (post && path == QLatin1String("api/v1/shifts/close")) {
        if (!shiftOpen) {
            reply(res, 200, "null");
            return true;
        }
        const QString zid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Built while shiftId and shiftInitial still describe the shift being closed, and stored
        // so that its text can be fetched later like any other report.
        QJsonObject z = reportJson(zid);
        reports[zid] = json(z);
        shiftStatus = QStringLiteral("CLOSED");
        QJsonObject closed { { QStringLiteral("id"), shiftId },
            { QStringLiteral("status"), QStringLiteral("CLOSING") },
            { QStringLiteral("opened_at"), shiftOpenedAt }, { QStringLiteral("closed_at"), isoNow() },
            { QStringLiteral("balance"),
                QJsonObject { { QStringLiteral("initial"), z.value(QStringLiteral("initial")) },
                    { QStringLiteral("balance"), z.value(QStringLiteral("balance")) } } },
            { QStringLiteral("z_report"), z } };
        // The closing balance becomes the next shift's opening cash, so a shift closed at 15500 is
        // followed by one whose initial value is 15500.
        shiftInitial = z.value(QStringLiteral("balance")).toInteger();
        // The stored copy says CLOSED while the answer to this request says CLOSING, so a client
        // learns that the close is complete only by asking for the shift by id.
        closed.insert(QStringLiteral("status"), QStringLiteral("CLOSED"));
        closedShifts[shiftId] = json(closed);
        closed.insert(QStringLiteral("status"), QStringLiteral("CLOSING"));
        reply(res, 202, json(closed));
        return true;
    }
    if (!post && path.startsWith(QLatin1String("api/v1/shifts/"))) {
        // 14 is the length of "api/v1/shifts/". Closed shifts are searched first because the last
        // one closed still has its id in shiftId, and only the stored copy carries the balance and
        // the Z report.
        const QString id = path.mid(14);
        if (const auto it = closedShifts.find(id); it != closedShifts.end())
            reply(res, 200, it->second);
        else if (id == shiftId && !shiftStatus.isEmpty())
            reply(res, 200,
                json({ { QStringLiteral("id"), shiftId }, { QStringLiteral("status"), shiftStatus } }));
        else
            reply(res, 404, errorBody(QStringLiteral("Зміну не знайдено")));
        return true;
    }
    if (post && path == QLatin1String("api/v1/reports")) {
        if (!shiftOpen) {
            reply(res, 201, "null");
            return true;
        }
        // Unlike the close, this leaves the shift open and its opening cash untouched, so it can
        // be repeated.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject report = reportJson(id);
        reports[id] = json(report);
        reply(res, 201, json(report));
        return true;
    }
    if (!post && path.startsWith(QLatin1String("api/v1/reports/")) && path.endsWith(QLatin1String("/text"))) {
        // Cuts off the 15 characters of "api/v1/reports/" in front and the 5 of "/text" behind.
        const QString id = path.mid(15, path.size() - 15 - 5);
        const auto it = reports.find(id);
        if (it == reports.end()) {
            reply(res, 404, errorBody(QStringLiteral("Звіт не знайдено")));
            return true;
        }
        const QJsonObject r = QJsonDocument::fromJson(it->second).object();
        const int width = req.has_param("width") ? std::stoi(req.get_param_value("width")) : 40;
        QString text = QStringLiteral("ЗВІТ ") + id.left(8) + QLatin1Char('\n')
            + QString(width, QLatin1Char('-')) + QStringLiteral("\nЧеків продажу: ")
            + QString::number(r.value(QStringLiteral("sell_receipts_count")).toInt())
            + QStringLiteral("\nЗалишок: ")
            + QString::number(double(r.value(QStringLiteral("balance")).toInteger()) / 100.0, 'f', 2)
            + QLatin1Char('\n');
        reply(res, 200, text.toUtf8(), "text/plain;charset=utf-8");
        return true;
    }
    if (!post && path == QLatin1String("api/v1/cash-registers/info")) {
        reply(res, 200,
            json({ { QStringLiteral("id"), QStringLiteral("7e1f0c2a-0000-4000-8000-000000000001") },
                { QStringLiteral("fiscal_number"), QStringLiteral("4000123456") },
                { QStringLiteral("title"), QStringLiteral("ТОВ \"Тестова крамниця\"") },
                { QStringLiteral("address"), QStringLiteral("м. Київ, вул. Тестова, 1") },
                { QStringLiteral("created_at"), QStringLiteral("2023-01-15T09:30:00+00:00") },
                { QStringLiteral("updated_at"), QStringLiteral("2024-02-01T10:00:00+00:00") },
                { QStringLiteral("has_shift"), shiftOpen }, { QStringLiteral("offline_mode"), false } }));
        return true;
    }
    if (!post && path == QLatin1String("api/v1/tax")) {
        reply(res, 200, options.taxes.isEmpty() ? kDefaultTaxes : options.taxes);
        return true;
    }
    if (!post && path.startsWith(QLatin1String("api/v1/receipts/"))) {
        QString id = path.mid(16);
        const bool text = id.endsWith(QLatin1String("/text"));
        if (text)
            id.chop(5);
        FakeReceipt* r = findReceipt(id);
        if (!r) {
            reply(res, 404, errorBody(QStringLiteral("Чек не знайдено")));
            return true;
        }
        if (text) {
            const int width = req.has_param("width") ? std::stoi(req.get_param_value("width")) : 40;
            reply(res, 200, receiptText(*r, width).toUtf8(), "text/plain;charset=utf-8");
            return true;
        }
        // Each status request counts as a poll; fetching the text does not. With pollsUntilDone 2
        // the first poll answers SIGNED and the second the final status. DONE and ERROR are final
        // and no longer change.
        if (r->status != QLatin1String("DONE") && r->status != QLatin1String("ERROR")) {
            ++r->polls;
            r->status = r->polls >= options.pollsUntilDone ? options.finalStatus : QStringLiteral("SIGNED");
        }
        reply(res, 200, json(receiptJson(*r)));
        return true;
    }
    if (post
        && (path == QLatin1String("api/v1/receipts/sell")
            || path == QLatin1String("api/v1/receipts/service"))) {
        const bool service = path.endsWith(QLatin1String("service"));
        const QString id = body.value(QStringLiteral("id")).toString();
        if (doc.isNull() || QUuid::fromString(id).isNull()) {
            reply(res, 422,
                errorBody(QStringLiteral("Validation error"), QStringLiteral("id is not a valid uuid"),
                    QStringLiteral("type_error.uuid")));
            return true;
        }
        // Checked before the shift, so resending a receipt that was already registered reports the
        // duplicate id even after the shift has closed. A client can tell from this that its first
        // attempt arrived.
        if (findReceipt(id)) {
            reply(res, 400, errorBody(QStringLiteral("Чек з таким ідентифікатором вже існує")));
            return true;
        }
        if (!shiftOpen) {
            reply(res, 400, errorBody(QStringLiteral("Зміну не відкрито")));
            return true;
        }
        FakeReceipt r;
        r.id = id;
        r.shift = shiftId;
        r.body = QByteArray::fromStdString(req.body);
        if (service) {
            r.kind = QStringLiteral("service");
            r.total
                = body.value(QStringLiteral("payment")).toObject().value(QStringLiteral("value")).toInteger();
        } else {
            qint64 goodsSum = 0;
            bool isReturn = false;
            for (const QJsonValue& g : body.value(QStringLiteral("goods")).toArray()) {
                const QJsonObject line = g.toObject();
                const qint64 qty = line.value(QStringLiteral("quantity")).toInteger();
                const qint64 price = line.value(QStringLiteral("good"))
                                         .toObject()
                                         .value(QStringLiteral("price"))
                                         .toInteger();
                // Adding 500 before dividing by 1000 rounds half up: quantity 1500 at price 1001
                // is 1501500, which becomes 1502 rather than 1501. Discounts are then taken off as
                // amounts in hundredths.
                qint64 sum = (qty * price + 500) / 1000;
                for (const QJsonValue& d : line.value(QStringLiteral("discounts")).toArray())
                    sum -= d.toObject().value(QStringLiteral("value")).toInteger();
                goodsSum += sum;
                isReturn = line.value(QStringLiteral("is_return")).toBool();
            }
            const QJsonArray payments = body.value(QStringLiteral("payments")).toArray();
            // Only the first payment is compared with the goods. Without payments the value is -1,
            // so that a receipt for zero is refused as well.
            const qint64 paid = payments.isEmpty()
                ? -1
                : payments.at(0).toObject().value(QStringLiteral("value")).toInteger();
            const bool rounding = body.value(QStringLiteral("rounding")).toBool();
            // With rounding requested, both the exact sum and the rounded one are accepted: goods
            // of 1234 may be paid with 1234 or 1230. Without it only 1234 passes.
            if (paid != goodsSum && !(rounding && paid == roundToTen(goodsSum))) {
                reply(res, 422,
                    errorBody(QStringLiteral("Validation error"),
                        QStringLiteral("payments do not match the goods: %1 against %2")
                            .arg(paid)
                            .arg(goodsSum),
                        QStringLiteral("value_error")));
                return true;
            }
            r.kind = isReturn ? QStringLiteral("return") : QStringLiteral("sell");
            // The amount paid is kept, not the sum of the goods, so reports and balances include
            // the rounding.
            r.total = paid;
        }
        // Padded to seven digits, so the first receipt gets "tst0000001". The counter runs on
        // across shifts, which keeps the codes unique within one service.
        r.fiscalCode = QStringLiteral("tst%1").arg(++fiscalCounter, 7, 10, QLatin1Char('0'));
        // With zero or fewer polls required the receipt has its final status at once, and the
        // answer to the creating request shows it.
        r.status = options.pollsUntilDone <= 0 ? options.finalStatus : QStringLiteral("CREATED");
        receipts.push_back(r);
        reply(res, 201, json(receiptJson(r)));
        return true;
    }
    return false;
}

FakeCheckboxService::FakeCheckboxService(Options options)
    : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->start();
}

FakeCheckboxService::FakeCheckboxService()
    : FakeCheckboxService(Options {})
{
}

FakeCheckboxService::~FakeCheckboxService()
{
    stop();
}

// May be called more than once; the destructor calls it again. The flag is set under the mutex so
// that a handler about to sleep cannot miss it, and sleepers are woken before the join, because
// the listening thread ends only when its running handlers have returned.
void FakeCheckboxService::stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stopped.notify_all();
    if (d->server)
        d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
}

QString FakeCheckboxService::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(d->options.tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(d->port);
}

QString FakeCheckboxService::caFile() const
{
    return d->options.tls ? d->certs.caFile : QString();
}

quint16 FakeCheckboxService::port() const
{
    return quint16(d->port);
}

// Returns a copy, so the caller can go through it while further requests are being recorded.
std::vector<JournalEntry> FakeCheckboxService::journal() const
{
    std::lock_guard lock(d->mutex);
    return d->journal;
}

// Takes no lock itself because journal() does, and locking twice would deadlock. The method must
// match exactly, including case, and the prefix has no leading slash.
std::vector<JournalEntry> FakeCheckboxService::requests(
    const QString& method, const QString& pathPrefix) const
{
    std::vector<JournalEntry> out;
    for (const auto& e : journal())
        if (e.method == method && e.path.startsWith(pathPrefix))
            out.push_back(e);
    return out;
}

void FakeCheckboxService::clearJournal()
{
    std::lock_guard lock(d->mutex);
    d->journal.clear();
}

void FakeCheckboxService::injectFault(Fault fault)
{
    std::lock_guard lock(d->mutex);
    d->faults.push_back(std::move(fault));
}

// The next request with an old token gets a 401, while shifts and receipts stay as they are, so a
// test can check that the client signs in again and carries on.
void FakeCheckboxService::expireTokens()
{
    std::lock_guard lock(d->mutex);
    d->tokens.clear();
}

QString FakeCheckboxService::shiftStatus() const
{
    std::lock_guard lock(d->mutex);
    return d->shiftStatus;
}

// Sets the status directly without the steps of opening or closing: no report is made and the cash
// is not carried over. An existing id and opening time are kept, so receipts already in the shift
// still belong to it.
void FakeCheckboxService::setShiftStatus(const QString& status)
{
    std::lock_guard lock(d->mutex);
    d->shiftStatus = status;
    if (d->shiftId.isEmpty())
        d->shiftId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (d->shiftOpenedAt.isEmpty())
        d->shiftOpenedAt = isoNow();
}

std::vector<FakeReceipt> FakeCheckboxService::receipts() const
{
    std::lock_guard lock(d->mutex);
    return d->receipts;
}

} // namespace vmo::fiscal::testing
