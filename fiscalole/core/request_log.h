#pragma once
// The daily request log of the fiscal service client: one file per day,
// "checkbox" + ddMMyyyy + ".log" in the log folder, one entry a line
// (date, TAB, text, CR, CR LF). Sign-in secrets and tokens never reach the file.

#include <QDateTime>
#include <QString>

#include <functional>

namespace vmo::fiscal {

class RequestLog {
public:
    using Now = std::function<QDateTime()>;
    explicit RequestLog(QString folder, Now now = {});

    // Appends one entry. A log that cannot be written never changes what an operation
    // answers: the failure goes to the standard error stream and false is returned.
    bool write(const QString& text);

    QString folder() const { return m_folder; }
    QString fileFor(const QDate& day) const;

    // Replaces the values of the members "password", "pin_code" and "access_token" (and
    // a bearer token in header-like text) with asterisks, in JSON and in broken JSON alike.
    static QString maskSecrets(const QString& text);

private:
    QString m_folder;
    Now m_now;
};

} // namespace vmo::fiscal
