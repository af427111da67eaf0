/*
 * Sends questions to the user through whichever prompter is installed, or through a headless one
 * that logs to stderr and answers by itself. The convenience calls build a MessageRequest and hand
 * it to message(), so an implementation has one place to answer from. The scripted prompter takes
 * its answers from a queue in order, records each prompt as a call and collects mismatches for
 * later inspection. PrompterScope installs a prompter for the length of a block and puts the
 * previous one back.
 */
#include "platform/base/prompter.h"

#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace vmo {

namespace {

// Holds a borrowed pointer: whoever installs a prompter must keep it alive until another one, or
// null, has replaced it.
std::atomic<Prompter*> g_prompter { nullptr };
// Not atomic, unlike g_prompter, so setCurrent and PrompterScope must not run on two threads at
// once.
Prompter* g_installed = nullptr; // what PrompterScope restores

const char* typeName(MsgDlgType t)
{
    switch (t) {
    case MsgDlgType::mtWarning: return "Warning";
    case MsgDlgType::mtError: return "Error";
    case MsgDlgType::mtInformation: return "Information";
    case MsgDlgType::mtConfirmation: return "Confirm";
    case MsgDlgType::mtCustom: return "";
    }
    return "";
}

const char* kindName(ScriptedPrompter::Kind k)
{
    switch (k) {
    case ScriptedPrompter::Kind::Message: return "message";
    case ScriptedPrompter::Kind::Input: return "input";
    case ScriptedPrompter::Kind::OpenFile: return "open file";
    case ScriptedPrompter::Kind::SaveFile: return "save file";
    case ScriptedPrompter::Kind::Folder: return "folder";
    }
    return "";
}

// Tests a modal result against the button set. A result without a button of its own, such as
// mrNone, counts as not offered.
bool offers(MsgDlgButtons buttons, int result)
{
    switch (result) {
    case mrOk: return buttons & mbOK;
    case mrCancel: return buttons & mbCancel;
    case mrAbort: return buttons & mbAbort;
    case mrRetry: return buttons & mbRetry;
    case mrIgnore: return buttons & mbIgnore;
    case mrYes: return buttons & mbYes;
    case mrNo: return buttons & mbNo;
    case mrAll: return buttons & mbAll;
    case mrNoToAll: return buttons & mbNoToAll;
    case mrYesToAll: return buttons & mbYesToAll;
    default: return false;
    }
}

} // namespace

Prompter::~Prompter() = default;

Prompter& Prompter::current()
{
    // Created on first use, so current() has something to return even during static
    // initialisation.
    static HeadlessPrompter headless;
    Prompter* p = g_prompter.load(std::memory_order_acquire);
    return p ? *p : headless;
}

void Prompter::setCurrent(Prompter* p)
{
    g_installed = p;
    // The release store pairs with the acquire load in current(), so a thread that sees the
    // pointer also sees the prompter fully constructed.
    g_prompter.store(p, std::memory_order_release);
}

// Picks the answer that commits to least among the buttons offered: Yes and No give mrNo, and a
// set with Cancel gives mrCancel. Both the headless and the scripted prompter fall back on it.
int Prompter::safeAnswer(MsgDlgButtons buttons)
{
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbOK)
        return mrOk;
    for (int r : { mrAbort, mrIgnore, mrRetry, mrNoToAll, mrYes, mrYesToAll, mrAll })
        if (offers(buttons, r))
            return r;
    // Reached when the set holds none of the known buttons.
    return mrCancel;
}

MessageRequest Prompter::fromMessageBoxFlags(const QString& text, const QString& caption, uint32_t flags)
{
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    // The flags pack three choices into hex digits: the lowest is the button set, the next the
    // icon, the third the default button.
    switch (flags & 0xF) {
    case MB_OKCANCEL: r.buttons = mbOKCancel; break;
    case MB_ABORTRETRYIGNORE: r.buttons = mbAbortRetryIgnore; break;
    case MB_YESNOCANCEL: r.buttons = mbYesNoCancel; break;
    case MB_YESNO: r.buttons = mbYesNo; break;
    case MB_RETRYCANCEL: r.buttons = mbRetry | mbCancel; break;
    default: r.buttons = mbOK; break;
    }
    switch (flags & 0xF0) {
    case MB_ICONERROR: r.type = MsgDlgType::mtError; break;
    case MB_ICONQUESTION: r.type = MsgDlgType::mtConfirmation; break;
    case MB_ICONWARNING: r.type = MsgDlgType::mtWarning; break;
    case MB_ICONINFORMATION: r.type = MsgDlgType::mtInformation; break;
    default: r.type = MsgDlgType::mtCustom; break;
    }
    // The default button by its position in the set's order.
    static const int order[][3] = {
        { mrOk, 0, 0 }, { mrOk, mrCancel, 0 }, { mrAbort, mrRetry, mrIgnore }, { mrYes, mrNo, mrCancel },
        { mrYes, mrNo, 0 }, { mrRetry, mrCancel, 0 },
    };
    const uint32_t set = std::min<uint32_t>(flags & 0xF, 5);
    // The rows above follow the numeric order of the MB_ button sets. Flags 0x104 mean row 4, yes
    // and no, and position 1, so mrNo is the default.
    const uint32_t pos = (flags & 0xF00) >> 8;
    if (pos < 3)
        r.defaultResult = order[set][pos];
    return r;
}

int Prompter::MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons)
{
    MessageRequest r;
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    return message(r);
}

int Prompter::MessageBox(const QString& text, const QString& caption, uint32_t flags)
{
    return message(fromMessageBoxFlags(text, caption, flags));
}

void Prompter::ShowMessage(const QString& text)
{
    MessageRequest r;
    r.text = text;
    r.type = MsgDlgType::mtCustom;
    r.buttons = mbOK;
    message(r);
}

QString Prompter::InputBox(const QString& caption, const QString& prompt, const QString& def)
{
    QString v = def;
    // The prompter works on a copy, so cancelling returns def even if v was changed on the way.
    return inputQuery(caption, prompt, v) ? v : def;
}

int HeadlessPrompter::message(const MessageRequest& r)
{
    const int answer = safeAnswer(r.buttons);
    std::fprintf(stderr, "[%s] %s%s%s (answered %d)\n", typeName(r.type), qPrintable(r.caption), r.caption.isEmpty() ? "" : ": ",
        qPrintable(r.text), answer);
    return answer;
}

// Returning false means cancelled, and the value parameter is left as the caller passed it.
bool HeadlessPrompter::inputQuery(const QString& caption, const QString& prompt, QString&, bool)
{
    std::fprintf(stderr, "[input] %s: %s (cancelled: no screen)\n", qPrintable(caption), qPrintable(prompt));
    return false;
}

bool HeadlessPrompter::openFile(const FileRequest& r, QString&)
{
    std::fprintf(stderr, "[open file] %s (cancelled: no screen)\n", qPrintable(r.caption));
    return false;
}

bool HeadlessPrompter::saveFile(const FileRequest& r, QString&)
{
    std::fprintf(stderr, "[save file] %s (cancelled: no screen)\n", qPrintable(r.caption));
    return false;
}

bool HeadlessPrompter::chooseFolder(const QString& caption, QString&)
{
    std::fprintf(stderr, "[folder] %s (cancelled: no screen)\n", qPrintable(caption));
    return false;
}

ScriptedPrompter& ScriptedPrompter::answer(int modalResult)
{
    m_answers.push_back({ Kind::Message, modalResult, std::nullopt });
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerInput(const QString& value)
{
    m_answers.push_back({ Kind::Input, mrOk, value });
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerFile(const QString& path)
{
    m_answers.push_back({ Kind::OpenFile, mrOk, path });
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answerFolder(const QString& path)
{
    m_answers.push_back({ Kind::Folder, mrOk, path });
    return *this;
}

ScriptedPrompter& ScriptedPrompter::cancelNext(Kind kind)
{
    // Save and open prompts share one kind in the queue, so a cancelled save is stored as
    // OpenFile. The missing value is what makes answerText report a cancel.
    m_answers.push_back({ kind == Kind::SaveFile ? Kind::OpenFile : kind, mrCancel, std::nullopt });
    return *this;
}

bool ScriptedPrompter::take(Kind kind, const QString& what, Answer& out)
{
    const Kind want = kind == Kind::SaveFile ? Kind::OpenFile : kind;
    // Only the front of the queue is looked at. On a mismatch the answer stays there for a later
    // prompt of its kind, and the prompt is noted under its real kind, save or open.
    if (m_answers.empty() || m_answers.front().kind != want) {
        m_unexpected.push_back(QStringLiteral("unanswered %1: %2").arg(QString::fromLatin1(kindName(kind)), what));
        return false;
    }
    out = m_answers.front();
    m_answers.pop_front();
    return true;
}

int ScriptedPrompter::message(const MessageRequest& r)
{
    Call c { Kind::Message, r.text, r.caption, r.type, r.buttons, mrNone, QString(), 0 };
    Answer a { Kind::Message, mrNone, std::nullopt };
    // Starts from the safe answer, which stands if the queue has no fitting entry or the queued
    // result is not among the buttons. In the second case the entry is used up all the same.
    int result = safeAnswer(r.buttons);
    if (take(Kind::Message, r.text, a)) {
        if (offers(r.buttons, a.result))
            result = a.result;
        else
            m_unexpected.push_back(QStringLiteral("answer %1 is not offered by: %2").arg(a.result).arg(r.text));
    }
    c.result = result;
    m_calls.push_back(c);
    return result;
}

bool ScriptedPrompter::answerText(Kind kind, const QString& caption, const QString& what, QString& value)
{
    Call c { kind, what, caption, MsgDlgType::mtCustom, 0, 0, QString(), 0 };
    Answer a { kind, mrNone, std::nullopt };
    // The presence of a value decides, not the modal result, so an empty string queued with
    // answerInput still counts as accepted.
    const bool ok = take(kind, what, a) && a.value.has_value();
    if (ok)
        value = *a.value;
    c.result = ok ? 1 : 0;
    m_calls.push_back(c);
    return ok;
}

bool ScriptedPrompter::inputQuery(const QString& caption, const QString& prompt, QString& value, bool)
{
    return answerText(Kind::Input, caption, prompt, value);
}

bool ScriptedPrompter::openFile(const FileRequest& r, QString& fileName)
{
    const bool ok = answerText(Kind::OpenFile, r.caption, r.caption, fileName);
    // Relies on answerText having just appended its call, which it does whether or not an answer
    // was found.
    m_calls.back().filter = r.filter;
    m_calls.back().filterIndex = r.filterIndex;
    return ok;
}

bool ScriptedPrompter::saveFile(const FileRequest& r, QString& fileName)
{
    const bool ok = answerText(Kind::SaveFile, r.caption, r.caption, fileName);
    m_calls.back().filter = r.filter;
    m_calls.back().filterIndex = r.filterIndex;
    return ok;
}

bool ScriptedPrompter::chooseFolder(const QString& caption, QString& folder)
{
    return answerText(Kind::Folder, caption, caption, folder);
}

PrompterScope::PrompterScope(Prompter& p)
    : m_previous(g_installed)
{
    Prompter::setCurrent(&p);
}

// Scopes must end in the reverse order of their creation, as nested blocks do, or an outer
// prompter would be restored too early. A null m_previous brings the headless prompter back.
PrompterScope::~PrompterScope() { Prompter::setCurrent(m_previous); }

} // namespace vmo
