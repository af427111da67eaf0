#pragma once
// The five script routines of vmo_Indy and their registration.

#include "packages/indy/ftp_session.h"

#include <QString>

namespace vmo::vcl {
class Strings;
}

namespace vmo::indy {

bool PutFilesToFtp(const FtpLogin& login, const vcl::Strings* dirs, const vcl::Strings* files, bool showForm, bool verbose);
bool GetFilesFromFtp(const FtpLogin& login, const QString& localDir, const vcl::Strings* dirs, const vcl::Strings* files,
                     bool deleteAfter, bool showForm, bool verbose);
bool GetFtpList(const FtpLogin& login, const vcl::Strings* dirs, vcl::Strings* list, bool details, bool show);
bool DelFilesFromFtp(const FtpLogin& login, const vcl::Strings* dirs, const vcl::Strings* files, bool showForm, bool verbose);
bool Send_email(const QString& from, const QString& subject, const QString& recipients, const QString& host, int port,
                const QString& user, const QString& password, const QString& body, const QString& attachmentPath);

// Script registration under the module "vmo_Indy" (counted: the first call registers, the
// last finalization removes).
void initializeIndyUnits();
void finalizeIndyUnits();

} // namespace vmo::indy
