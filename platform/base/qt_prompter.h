#pragma once
// The Prompter on screen: Qt message boxes (plain text, never rich text), input dialogs and
// file dialogs. In library velmora_base_gui, so non-GUI code does not pull in Qt Widgets.

#include "platform/base/prompter.h"

namespace vmo {

class QtPrompter final : public Prompter {
public:
    int message(const MessageRequest& request) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool password) override;
    bool openFile(const FileRequest& request, QString& fileName) override;
    bool saveFile(const FileRequest& request, QString& fileName) override;
    bool chooseFolder(const QString& caption, QString& folder) override;

    // "Applications|*.vlap;*.zvap|All files|*.*" → "Applications (*.vlap *.zvap);;All files (*.*)".
    static QString toQtFilter(const QString& filter);
};

// Makes a QtPrompter the process prompter (call once the QApplication exists).
void installQtPrompter();

} // namespace vmo
