/*
 * Runs an httplib server on a thread of its own and answers GET requests from a table of routes
 * keyed by path. The constructor binds a port, starts the thread and returns once the server is
 * running; the registering methods then fill the table, where the last entry for a path wins.
 * Requests arrive on the server's threads, so one mutex guards both the table and the request log.
 * The destructor stops the server and joins the thread.
 */
#include "updater/testsupport/file_server.h"

#include "fiscalole/testsupport/test_certificates.h"

#include <httplib.h>

#include <QTemporaryDir>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vmo::updater::testing {

namespace {

// One canned answer. kind decides which other fields count: code for Status, sent for Truncated,
// length for Declared, chunk and pause for Slow, location for Redirect.
struct Route {
    enum Kind { Body, Status, Truncated, Slow, Redirect, Declared, Chunked } kind = Body;
    QByteArray body;
    int code = 200;
    qsizetype sent = 0;
    qint64 length = 0;
    qsizetype chunk = 0;
    std::chrono::milliseconds pause { 0 };
    QString location;
};

} // namespace

struct FileServer::Impl {
    bool tls = false;
    std::unique_ptr<QTemporaryDir> dir;
    fiscal::testing::TestCertificates certs;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    std::vector<Request> requests;

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        Route r;
        {
            std::lock_guard lock(mutex);
            // Logged before the lookup, so a path that ends in 404 shows up in requests() too. Of
            // the Authorization header only its presence is kept.
            requests.push_back({ QString::fromStdString(req.path), req.has_header("Authorization") });
            const auto it = routes.find(req.path);
            if (it == routes.end()) {
                res.status = 404;
                return;
            }
            // Copying the route lets the lock go before the answer is built, and a later
            // registration for the same path leaves this answer unchanged.
            r = it->second;
        }
        switch (r.kind) {
        case Route::Body:
            res.set_content(r.body.toStdString(), "application/octet-stream");
            break;
        case Route::Status:
            res.status = r.code;
            res.set_content("status", "text/plain");
            break;
        case Route::Redirect:
            res.set_redirect(r.location.toStdString(), 302);
            break;
        case Route::Truncated:
            // The provider runs after handle has returned, so it captures the route by value.
            // offset counts the bytes already sent: with a body of 1000 and sent = 300, the first
            // call writes 300 bytes and the second, at offset 300, returns false. sent must not
            // exceed the body's size, or the write would read past its end.
            res.set_content_provider(size_t(r.body.size()), "application/octet-stream",
                [r](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset >= size_t(r.sent))
                        return false; // closes the connection short of the announced length
                    sink.write(r.body.constData() + offset, size_t(r.sent) - offset);
                    return true;
                });
            break;
        case Route::Declared:
            // length is only announced and no buffer of that size is made, so it can be far larger
            // than the body.
            res.set_content_provider(size_t(r.length), "application/octet-stream",
                [r](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset >= size_t(r.body.size()))
                        return false;
                    sink.write(r.body.constData() + offset, size_t(r.body.size()) - offset);
                    return true;
                });
            break;
        case Route::Chunked:
            res.set_chunked_content_provider(
                "application/octet-stream", [r](size_t offset, httplib::DataSink& sink) {
                    if (offset >= size_t(r.body.size())) {
                        sink.done();
                        return true;
                    }
                    // A body of 150000 bytes goes out as 65536, 65536 and 18928; the call at
                    // offset 150000 then ends the stream with done().
                    const size_t n = std::min<size_t>(64 * 1024, size_t(r.body.size()) - offset);
                    sink.write(r.body.constData() + offset, n);
                    return true;
                });
            break;
        case Route::Slow:
            res.set_content_provider(size_t(r.body.size()), "application/octet-stream",
                [r](size_t offset, size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(r.pause);
                    // The last piece is cut to what remains: 10 bytes with chunk = 4 go out as 4,
                    // 4 and 2, each after a pause. chunk must be above zero, or offset would never
                    // advance.
                    const size_t n = std::min(size_t(r.chunk), size_t(r.body.size()) - offset);
                    sink.write(r.body.constData() + offset, n);
                    return true;
                });
            break;
        }
    }
};

FileServer::FileServer(bool tls)
    : d(std::make_unique<Impl>())
{
    d->tls = tls;
    if (tls) {
        d->dir = std::make_unique<QTemporaryDir>();
        // The folder has to exist first, and Impl keeps it because caFile() hands out a path that
        // clients read later.
        d->certs = fiscal::testing::TestCertificates::create(d->dir->path());
        d->server = std::make_unique<httplib::SSLServer>(d->certs.certFile.toLocal8Bit().constData(),
                                                         d->certs.keyFile.toLocal8Bit().constData());
    } else {
        d->server = std::make_unique<httplib::Server>();
    }
    d->server->set_keep_alive_max_count(100);
    d->server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); });
    // Binding before the thread starts makes the port known here, and a failure can be thrown to
    // the caller.
    d->port = d->server->bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("file server: cannot bind a loopback port");
    d->thread = std::thread([this] { d->server->listen_after_bind(); });
    // Waits in steps of 5 ms, up to 1000 of them or about 5 seconds, so that a client can connect
    // as soon as the constructor returns.
    for (int i = 0; i < 1000 && !d->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!d->server->is_running())
        throw std::runtime_error("file server: did not start");
}

FileServer::~FileServer()
{
    d->server->stop();
    // The thread uses the server held in Impl, so it must have ended before d is destroyed.
    if (d->thread.joinable())
        d->thread.join();
}

void FileServer::serve(const QString& path, const QByteArray& body)
{
    std::lock_guard lock(d->mutex);
    Route r;
    r.body = body;
    d->routes[path.toStdString()] = r;
}

void FileServer::status(const QString& path, int code)
{
    std::lock_guard lock(d->mutex);
    Route r;
    r.kind = Route::Status;
    r.code = code;
    d->routes[path.toStdString()] = r;
}

void FileServer::truncated(const QString& path, const QByteArray& body, qsizetype sent)
{
    std::lock_guard lock(d->mutex);
    Route r;
    r.kind = Route::Truncated;
    r.body = body;
    r.sent = sent;
    d->routes[path.toStdString()] = r;
}

void FileServer::slow(const QString& path, const QByteArray& body, qsizetype chunk, std::chrono::milliseconds pause)
{
    std::lock_guard lock(d->mutex);
    Route r;
    r.kind = Route::Slow;
    r.body = body;
    r.chunk = chunk;
    r.pause = pause;
    d->routes[path.toStdString()] = r;
}

void FileServer::redirect(const QString& path, const QString& location)
{
    std::lock_guard lock(d->mutex);
    Route r;
    r.kind = Route::Redirect;
    r.location = location;
    d->routes[path.toStdString()] = r;
}

void FileServer::declared(const QString& path, qint64 length, const QByteArray& body)
{
    std::lock_guard lock(d->mutex);
    Route r;
    r.kind = Route::Declared;
    r.length = length;
    r.body = body;
    d->routes[path.toStdString()] = r;
}

void FileServer::chunked(const QString& path, const QByteArray& body)
{
    std::lock_guard lock(d->mutex);
    Route r;
    r.kind = Route::Chunked;
    r.body = body;
    d->routes[path.toStdString()] = r;
}

QString FileServer::url(const QString& path) const
{
    // The path is filled in last, so a percent sequence in it such as "%20" is not taken for a
    // placeholder. It should begin with a slash, as none is added after the port.
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(d->tls ? QStringLiteral("https") : QStringLiteral("http")).arg(d->port).arg(path);
}

QString FileServer::caFile() const
{
    return d->tls ? d->certs.caFile : QString();
}

int FileServer::port() const
{
    return d->port;
}

std::vector<FileServer::Request> FileServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

} // namespace vmo::updater::testing
