/*
 * Keeps the UTF-8 bytes behind what() in step with message and position: what() is noexcept and
 * only returns a pointer into them, so both setters rebuild them.
 */
#include "platform/script/error.h"

#include "platform/script/exceptions.h"

namespace vmo::script {

ScriptError::ScriptError(QString message, QString className)
    : m_message(std::move(message)), m_className(std::move(className)), m_what(m_message.toUtf8())
{
}

void ScriptError::setMessage(QString message)
{
    m_message = std::move(message);
    m_what = fullText().toUtf8();
}

void ScriptError::setPosition(const QString& document, SourcePos pos)
{
    m_document = document;
    m_pos = pos;
    m_what = fullText().toUtf8();
}

Variant ScriptError::exceptionObject() const
{
    // Made on first request and kept for later calls; an object given to setExceptionObject before
    // is used as it is.
    if (m_object.isEmpty())
        m_object = makeExceptionObject(m_className, m_message);
    return m_object;
}

QString ScriptError::fullText() const
{
    if (!hasPosition())
        return m_message;
    return QStringLiteral("%1 (%2:%3): %4").arg(m_document).arg(m_pos.line).arg(m_pos.column).arg(m_message);
}

} // namespace vmo::script
