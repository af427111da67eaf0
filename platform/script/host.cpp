#include "platform/script/host.h"

#include "platform/base/prompter.h"
#include "platform/script/error.h"

#include <algorithm>

namespace vmo::script {

namespace {

// A ScriptPrompter answering the process's Prompter.
class ScriptPrompterAnswers final : public Prompter {
public:
    ScriptPrompterAnswers(std::shared_ptr<ScriptPrompter> p, Prompter& previous) : m_p(std::move(p)), m_previous(previous) { }
    Prompter& previous() const { return m_previous; }

    int message(const MessageRequest& r) override
    {
        // ShowMessage is the custom type with OK alone.
        if (r.type == MsgDlgType::mtCustom && r.buttons == mbOK && r.caption.isEmpty()) {
            m_p->showMessage(r.text);
            return mrOk;
        }
        return m_p->messageDlg(r.text, int(r.type), int(r.buttons));
    }
    bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool) override
    {
        return m_p->inputQuery(caption, prompt, value);
    }
    bool openFile(const FileRequest& r, QString& fileName) override { return m_previous.openFile(r, fileName); }
    bool saveFile(const FileRequest& r, QString& fileName) override { return m_previous.saveFile(r, fileName); }
    bool chooseFolder(const QString& caption, QString& folder) override { return m_previous.chooseFolder(caption, folder); }

private:
    std::shared_ptr<ScriptPrompter> m_p;
    Prompter& m_previous;
};

// The process's Prompter through the older interface.
class CurrentPrompter final : public ScriptPrompter {
public:
    void showMessage(const QString& text) override { Prompter::current().ShowMessage(text); }
    int messageDlg(const QString& text, int dlgType, int buttons) override
    {
        return Prompter::current().MessageDlg(text, MsgDlgType(std::clamp(dlgType, 0, 4)), MsgDlgButtons(buttons));
    }
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        return Prompter::current().InputQuery(caption, prompt, value);
    }
};

std::unique_ptr<ScriptPrompterAnswers>& installed()
{
    static std::unique_ptr<ScriptPrompterAnswers> p;
    return p;
}

OleFactory& factorySlot()
{
    static OleFactory f;
    return f;
}
} // namespace

void setScriptPrompter(std::shared_ptr<ScriptPrompter> prompter)
{
    std::unique_ptr<ScriptPrompterAnswers>& slot = installed();
    Prompter& previous = slot ? slot->previous() : Prompter::current();
    std::unique_ptr<ScriptPrompterAnswers> next;
    if (prompter)
        next = std::make_unique<ScriptPrompterAnswers>(std::move(prompter), previous);
    Prompter::setCurrent(next ? static_cast<Prompter*>(next.get()) : &previous);
    slot = std::move(next);
}

ScriptPrompter& scriptPrompter()
{
    static CurrentPrompter p;
    return p;
}

void setOleFactory(OleFactory factory) { factorySlot() = std::move(factory); }

Variant createOleObject(const QString& progId)
{
    if (factorySlot()) {
        Variant v = factorySlot()(progId);
        if (v.isObject() && v.toObject())
            return v;
    }
    throw ScriptError(QStringLiteral("Class not registered"), QStringLiteral("EOleSysError"));
}

} // namespace vmo::script
