#pragma once
// One HTTP(S) exchange as the fiscal service client needs it: a method, a URL, header lines
// and a body in; a status code, the status line and the body out. TLS is verified against
// the system store (or a CA file from the settings); time-outs are always bounded.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace vmo::fiscal {

struct HttpRequest {
    QString method; // "GET" or "POST"
    QString url;
    QStringList headers; // "Name: value" lines, sent in this order
    QByteArray body; // POST only
};

struct HttpResponse {
    int status = -1; // -1 when no response was received
    QString statusLine; // "HTTP/1.1 422 Unprocessable Entity"
    QByteArray body;
    QString transferError; // set when the transfer itself failed (connection, TLS, time-out)
    bool received() const { return status >= 0; }
};

struct HttpOptions {
    std::chrono::milliseconds connectTimeout { 10000 };
    std::chrono::milliseconds totalTimeout { 60000 };
    QString caFile; // empty: the system's trust store
};

class HttpTransport {
public:
    virtual ~HttpTransport();
    virtual HttpResponse perform(const HttpRequest& request) = 0;
};

// libcurl with OpenSSL. Connections and TLS sessions are kept between requests so that a
// sequence of calls to one service does not pay a handshake each time; every request still
// gets a fresh easy handle with its own headers.
class CurlTransport : public HttpTransport {
public:
    explicit CurlTransport(HttpOptions options = {});
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    HttpResponse perform(const HttpRequest& request) override;
    const HttpOptions& options() const { return m_options; }

private:
    struct Shared;
    HttpOptions m_options;
    std::unique_ptr<Shared> m_shared;
};

} // namespace vmo::fiscal
