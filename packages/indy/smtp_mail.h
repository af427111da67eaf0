#pragma once
// Send_email's message over libcurl: plain text (Windows-1251 when every character fits,
// else UTF-8), an optional file part, the subject as an RFC 2047 encoded word. With a user
// name the connection must be TLS (STARTTLS, or implicit TLS on port 465 or an smtps://
// host) before the password is sent; without one TLS is used when the server offers it.

#include "packages/indy/wire_text.h"

namespace vmo::indy {

struct MailMessage {
    QString from;
    QString subject;
    QString recipients; // "a@x; b@x, Name <c@x>"
    QString host;
    int port = 25;
    QString user;
    QString password;
    QString body;
    QString attachmentPath; // skipped when the file does not exist
};

void sendMail(const MailMessage& message);

} // namespace vmo::indy
