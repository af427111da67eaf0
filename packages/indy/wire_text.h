#pragma once
// Text that crosses the wire to or from the FTP and mail servers: listings as they come, and
// addresses and headers as they go (checked, so a script's text cannot add a header or a
// command).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vmo::indy {

struct MailError : std::runtime_error {
    explicit MailError(const QString& message) : std::runtime_error(message.toStdString()), text(message) { }
    QString text;
};

// A listing's lines as the server sent them (UTF-8, else Windows-1251), without empty ones.
QStringList splitListing(const QByteArray& bytes);

// The addresses of a recipient list, separated by "," or ";" ("Name <a@x>" gives a@x).
// Raises MailError for an empty list and for an address with line breaks, control
// characters or angle brackets inside (they would add headers or commands).
QStringList parseRecipients(const QString& list);
// One address as above.
QString checkedAddress(const QString& address);
// "=?windows-1251?B?...?=" or "=?UTF-8?B?...?=" for text beyond ASCII; ASCII stays as it is.
// Line breaks are refused (MailError).
QByteArray encodeHeaderText(const QString& text);

} // namespace vmo::indy
