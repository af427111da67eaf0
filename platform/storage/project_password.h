#pragma once
// The stored form of the project password ("PasswordProtect"): a salted PBKDF2-HMAC-SHA256
// digest, "$pbkdf2-sha256$<iterations>$<salt>$<hash>" with base64 salt and hash, well under
// the 255 characters a text attribute holds. A stored text without that prefix is a clear
// value written by older versions.
//
// The password only gates the development environment: the items themselves are stored
// unencrypted and any compound-file reader shows them.

#include <QString>

namespace vmo::stg {

QString makePasswordDigest(const QString& password);
bool isPasswordDigest(const QString& stored);
// True when `typed` is the password `stored` holds: a digest is recomputed with its own salt
// and count; a clear value must be equal exactly. Both compare in constant time.
bool passwordMatches(const QString& typed, const QString& stored);

} // namespace vmo::stg
