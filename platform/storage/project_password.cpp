/*
 * Makes and checks the stored form of a password. makePasswordDigest derives a hash from the
 * password and a fresh random salt, and writes count, salt and hash into one text. passwordMatches
 * takes that text apart, derives again with the values found in it and compares the hashes, or
 * compares directly when the text has no digest prefix. The OpenSSL functions are reached through
 * crypto(), which resolves them on first use.
 */
#include "platform/storage/project_password.h"

#include "platform/base/system_library.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace vmo::stg {
namespace {

// The crypto library is loaded at the first password operation rather than with every
// program that links the storage: mapping and binding it took a good share of a loader
// start, and most starts open no protected file.
struct Crypto {
    // decltype takes the signatures from the OpenSSL headers without referring to the symbols, so
    // calls are type-checked and nothing has to be linked.
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256Digest = nullptr;
    decltype(&SHA256) sha256 = nullptr;
    decltype(&RAND_bytes) randBytes = nullptr;
    decltype(&CRYPTO_memcmp) memcmp = nullptr;
};

const Crypto& crypto()
{
    // A static local is initialised once even when several threads arrive together. A library or
    // function that cannot be loaded ends the process, so callers need not test the pointers.
    static const Crypto c = [] {
        SystemLibrary library("libcrypto.so.3", "libssl3");
        Crypto r;
        library.resolve("PKCS5_PBKDF2_HMAC", r.pbkdf2);
        library.resolve("EVP_sha256", r.sha256Digest);
        library.resolve("SHA256", r.sha256);
        library.resolve("RAND_bytes", r.randBytes);
        library.resolve("CRYPTO_memcmp", r.memcmp);
        if (!library.ok())
            qFatal("%s", qPrintable(library.error()));
        return r;
    }();
    return c;
}

constexpr char Prefix[] = "$pbkdf2-sha256$";
constexpr int Iterations = 600000;
constexpr int MaxIterations = 10000000; // a hostile file must not stall the check
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

bool derive(const QByteArray& password, const QByteArray& salt, int iterations, QByteArray& out)
{
    out.resize(HashBytes);
    const Crypto& c = crypto();
    return c.pbkdf2(password.constData(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
               int(salt.size()), iterations, c.sha256Digest(), HashBytes, reinterpret_cast<unsigned char*>(out.data()))
        == 1;
}

bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    // Hashing first makes the time independent of both lengths.
    const Crypto& c = crypto();
    unsigned char ha[SHA256_DIGEST_LENGTH], hb[SHA256_DIGEST_LENGTH];
    c.sha256(reinterpret_cast<const unsigned char*>(a.constData()), size_t(a.size()), ha);
    c.sha256(reinterpret_cast<const unsigned char*>(b.constData()), size_t(b.size()), hb);
    return c.memcmp(ha, hb, sizeof ha) == 0 && a.size() == b.size();
}

} // namespace

bool isPasswordDigest(const QString& stored)
{
    return stored.startsWith(QLatin1String(Prefix));
}

QString makePasswordDigest(const QString& password)
{
    // The salt is new on each call, so the same password gives a different digest each time. If no
    // random bytes can be had, the process ends rather than store a digest with an unfilled salt.
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    if (crypto().randBytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) != 1)
        qFatal("no random bytes for a password salt");
    QByteArray hash;
    if (!derive(password.toUtf8(), salt, Iterations, hash))
        qFatal("PBKDF2 failed");
    // With these constants the text has 15 + 6 + 1 + 24 + 1 + 44 = 91 characters.
    return QLatin1String(Prefix) + QString::number(Iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
        + QString::fromLatin1(hash.toBase64());
}

bool passwordMatches(const QString& typed, const QString& stored)
{
    if (!isPasswordDigest(stored))
        return equalInConstantTime(typed.toUtf8(), stored.toUtf8());
    // sizeof counts the terminating null, hence the - 1. Base64 has no '$', so a well-formed rest
    // splits into exactly three parts. A malformed digest is refused and never compared as a clear
    // value.
    const QStringList parts = stored.mid(qsizetype(sizeof Prefix - 1)).split(u'$');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto expected = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The final comparison reads HashBytes from both buffers, so a hash of another length has to
    // be refused here.
    if (!salt || !expected || salt.decoded.isEmpty() || expected.decoded.size() != HashBytes)
        return false;
    QByteArray hash;
    return derive(typed.toUtf8(), salt.decoded, iterations, hash)
        && crypto().memcmp(hash.constData(), expected.decoded.constData(), HashBytes) == 0;
}

} // namespace vmo::stg
