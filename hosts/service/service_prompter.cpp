/*
 * Answers dialogs in a process where nobody can respond to them. Each request is written to the
 * service's log and returns at once, so library code does not hang waiting for a user. Messages
 * get a button picked by safeAnswer, while input, file and folder requests are refused with false,
 * as if cancelled.
 */
#include "hosts/service/service_prompter.h"

#include "hosts/service/velmora_service.h"

namespace vmo::service {

int ServicePrompter::message(const MessageRequest& request)
{
    QString kind;
    switch (request.type) {
    case MsgDlgType::mtError:
        kind = QStringLiteral("Error: ");
        break;
    case MsgDlgType::mtWarning:
        kind = QStringLiteral("Warning: ");
        break;
    case MsgDlgType::mtConfirmation:
        kind = QStringLiteral("Question (answered by the service): ");
        break;
    default:
        kind = QStringLiteral("Message: ");
        break;
    }
    m_service.log(kind + request.text);
    return safeAnswer(request.buttons);
}

// The reference parameter stays unnamed and untouched, so the caller's text keeps the value it had
// before the call.
bool ServicePrompter::inputQuery(const QString& caption, const QString& prompt, QString&, bool)
{
    m_service.log(QStringLiteral("Input asked for and cancelled: %1 %2").arg(caption, prompt));
    return false;
}

bool ServicePrompter::openFile(const FileRequest& request, QString&)
{
    m_service.log(QStringLiteral("File choice asked for and cancelled: ") + request.caption);
    return false;
}

bool ServicePrompter::saveFile(const FileRequest& request, QString&)
{
    m_service.log(QStringLiteral("File choice asked for and cancelled: ") + request.caption);
    return false;
}

bool ServicePrompter::chooseFolder(const QString& caption, QString&)
{
    m_service.log(QStringLiteral("Folder choice asked for and cancelled: ") + caption);
    return false;
}

} // namespace vmo::service
