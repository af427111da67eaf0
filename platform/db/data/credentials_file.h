#pragma once
// Database user names and passwords kept in the user's own settings file,
// $XDG_CONFIG_HOME/velmora/databases.conf, so that application files and form streams never
// hold them:
//
//   [localhost:/srv/shop/shop.fdb]     the DatabaseName as the application sets it
//   User=CASHIER
//   Password=...
//   [*]                                any other database
//   User=...
//
// Like a .pgpass file, it is read only when it belongs to the user and nobody else may read
// it; otherwise it is ignored with a warning that names the file, never its contents.

#include <QString>

#include <functional>

namespace vmo::db {

struct CredentialsFileResult {
    bool found = false; // an entry for the database (or "*") gave a user or a password
    QString user;
    QString password;
    QString refusal;    // why the file was not read (empty when it was, or is missing)
};

CredentialsFileResult readCredentialsFile(const QString& path, const QString& databaseName);

// $XDG_CONFIG_HOME/velmora/databases.conf
QString defaultCredentialsFile();

// A credential source over that file, for Database::setCredentialSource.
std::function<bool(const QString& databaseName, QString& user, QString& password)> credentialsFileSource(const QString& path = defaultCredentialsFile());

} // namespace vmo::db
