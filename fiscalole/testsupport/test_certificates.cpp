/*
 * Builds a two-level certificate chain with OpenSSL and writes it as PEM: a self-signed authority
 * first, then a server certificate signed with the authority's key. Keys and certificates sit in
 * unique_ptrs, so they are released when check throws halfway. The authority's private key only
 * signs and is then dropped; just its certificate reaches the folder.
 */
#include "fiscalole/testsupport/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>

#include <QFile>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vmo::fiscal::testing {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

Key makeKey()
{
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so the extension made here must still be freed here.
    X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed: it names itself as issuer, and issuerKey must
// then be its own key. With an issuer, issuerKey must be that issuer's private key, or the chain
// does not verify.
Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca)
{
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // X.509 versions are encoded from zero, so 2 means v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Validity starts an hour back, so a peer whose clock runs a little behind still accepts it,
    // and ends 60 * 60 * 24 * 30 = 2592000 seconds (30 days) from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        // TLS clients match the host they connect to against these names, so both loopback
        // spellings are listed.
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    // X509_sign returns the signature's length, or 0 on failure.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
    return cert;
}

void writePem(const QString& path, const std::function<int(FILE*)>& write)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    check(f != nullptr, "writing a PEM file");
    const int ok = write(f);
    // Closed before the result is checked, so a failed write does not leave the handle open.
    std::fclose(f);
    check(ok > 0, "writing a PEM file");
}

} // namespace

TestCertificates TestCertificates::create(const QString& folder)
{
    QDir().mkpath(folder);
    Key caKey = makeKey();
    Cert caCert = makeCert(caKey.get(), "Velmora test CA", nullptr, caKey.get(), 1, true);
    Key serverKey = makeKey();
    Cert serverCert = makeCert(serverKey.get(), "127.0.0.1", caCert.get(), caKey.get(), 2, false);

    TestCertificates out;
    out.caFile = QDir(folder).filePath(QStringLiteral("ca.pem"));
    out.certFile = QDir(folder).filePath(QStringLiteral("server.pem"));
    out.keyFile = QDir(folder).filePath(QStringLiteral("server.key"));
    writePem(out.caFile, [&](FILE* f) { return PEM_write_X509(f, caCert.get()); });
    writePem(out.certFile, [&](FILE* f) { return PEM_write_X509(f, serverCert.get()); });
    writePem(out.keyFile, [&](FILE* f) {
        return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return out;
}

} // namespace vmo::fiscal::testing
