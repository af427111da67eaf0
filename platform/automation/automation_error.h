#pragma once
// The error an automation call ends with: a result code in the COM numbering (so scripts
// and logs see the familiar numbers) and the server's or the bridge's message.

#include "platform/base/hresult.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace vmo::automation {

class AutomationError : public std::runtime_error {
public:
    AutomationError(HRESULT code, const QString& message)
        : std::runtime_error(message.toStdString())
        , m_code(code)
        , m_message(message)
    {
    }
    HRESULT code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }

private:
    HRESULT m_code;
    QString m_message;
};

} // namespace vmo::automation
