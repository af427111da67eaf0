#pragma once
// What the runtime asks of its host: dialogs for ShowMessage, MessageDlg and InputBox
// (the application's prompter; tests answer them), and the factory behind
// CreateOleObject (the automation bridge sets it).

#include "platform/base/variant.h"

#include <functional>
#include <memory>

namespace vmo::script {

class ScriptPrompter {
public:
    virtual ~ScriptPrompter() = default;
    virtual void showMessage(const QString& text) = 0;
    // dlgType: mtWarning 0, mtError 1, mtInformation 2, mtConfirmation 3, mtCustom 4;
    // buttons: a set of mbYes 1, mbNo 2, mbOK 4, mbCancel 8, ...; returns a modal result.
    virtual int messageDlg(const QString& text, int dlgType, int buttons) = 0;
    // False when the user cancels.
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
};

// Null restores the default, which shows nothing: messages go to the log, questions get
// their default answer.
void setScriptPrompter(std::shared_ptr<ScriptPrompter> prompter);
ScriptPrompter& scriptPrompter();

using OleFactory = std::function<Variant(const QString& progId)>;
void setOleFactory(OleFactory factory);
// Raises "Class not registered" while no factory is set or the factory gives nothing.
Variant createOleObject(const QString& progId);

} // namespace vmo::script
