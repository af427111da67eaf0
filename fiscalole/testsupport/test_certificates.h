#pragma once
// A throw-away certificate authority and a server certificate for 127.0.0.1 and
// localhost, written as PEM files into a folder: loopback TLS peers for tests and demos.

#include <QString>

namespace vmo::fiscal::testing {

struct TestCertificates {
    QString caFile; // the authority's certificate (the client's trust anchor)
    QString certFile; // the server's certificate
    QString keyFile; // the server's private key

    // Makes the three files in folder; throws std::runtime_error when OpenSSL fails.
    static TestCertificates create(const QString& folder);
};

} // namespace vmo::fiscal::testing
