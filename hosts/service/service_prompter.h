#pragma once
// Questions and messages of a service, which nobody sees: each goes to the service's log
// (and so to the journal) and gets the safe answer; input and file questions are
// cancelled. Script errors of event handlers reach the log this way, as the application's
// exception handler shows them as error messages.

#include "platform/base/prompter.h"

namespace vmo::service {

class TVelmoraService;

class ServicePrompter final : public Prompter {
public:
    explicit ServicePrompter(TVelmoraService& service)
        : m_service(service)
    {
    }
    int message(const MessageRequest& request) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool password) override;
    bool openFile(const FileRequest& request, QString& fileName) override;
    bool saveFile(const FileRequest& request, QString& fileName) override;
    bool chooseFolder(const QString& caption, QString& folder) override;

private:
    TVelmoraService& m_service;
};

} // namespace vmo::service
