#pragma once
// An HTTP or HTTPS file server on a loopback port of its own, for the updaters' tests and
// benchmark: files, status codes, truncated and slow bodies and redirects, declared per
// path. It records every request it gets.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace vmo::updater::testing {

class FileServer {
public:
    // tls: HTTPS with a throw-away authority made in a temporary folder (caFile()).
    explicit FileServer(bool tls);
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    void serve(const QString& path, const QByteArray& body);
    void status(const QString& path, int code);
    // Announces the whole body's length, sends `sent` bytes of it and closes.
    void truncated(const QString& path, const QByteArray& body, qsizetype sent);
    // Sends the body in chunks with a pause before each.
    void slow(const QString& path, const QByteArray& body, qsizetype chunk, std::chrono::milliseconds pause);
    void redirect(const QString& path, const QString& location);
    // Announces `length` bytes (any size), sends the body and closes.
    void declared(const QString& path, qint64 length, const QByteArray& body);
    // Sends the body in chunks without announcing its length.
    void chunked(const QString& path, const QByteArray& body);

    // "http(s)://127.0.0.1:port" + path
    QString url(const QString& path) const;
    QString caFile() const;
    int port() const;

    struct Request {
        QString path;
        bool authorization = false;
    };
    std::vector<Request> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vmo::updater::testing
