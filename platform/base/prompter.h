#pragma once
// Every question and dialog goes through a Prompter, so tests can answer them: message
// boxes with the class library's button sets and results, input boxes, file and folder
// choosers. The Qt implementation lives in velmora_base_gui (qt_prompter.h); programs
// without a GUI get the headless one, tests a ScriptedPrompter.

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace vmo {

enum class MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum MsgDlgBtn : uint32_t {
    mbYes = 0x001,
    mbNo = 0x002,
    mbOK = 0x004,
    mbCancel = 0x008,
    mbAbort = 0x010,
    mbRetry = 0x020,
    mbIgnore = 0x040,
    mbAll = 0x080,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
};
using MsgDlgButtons = uint32_t;
constexpr MsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr MsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr MsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr MsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;
constexpr MsgDlgButtons mbYesAllNoAllCancel = mbYes | mbYesToAll | mbNo | mbNoToAll | mbCancel;

// Modal results; the message box results IDOK..IDNO carry the same numbers.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Flags of Application.MessageBox.
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_ICONHAND = MB_ICONERROR, MB_ICONSTOP = MB_ICONERROR, MB_ICONEXCLAMATION = MB_ICONWARNING,
                   MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr uint32_t MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;

struct MessageRequest {
    QString text;
    QString caption; // empty: the program's title
    MsgDlgType type = MsgDlgType::mtInformation;
    MsgDlgButtons buttons = mbOK;
    int defaultResult = mrNone; // the focused button, mrNone for the first
};

struct FileRequest {
    QString caption;
    // The class library's filter text: "Applications|*.vlap;*.zvap|All files|*.*".
    QString filter;
    QString initialDir;
    QString fileName;   // proposed name
    QString defaultExt; // added to a typed name without extension (save)
    int filterIndex = 0; // the filter entry shown first, counted from 1; 0: the first
};

class Prompter {
public:
    virtual ~Prompter();

    virtual int message(const MessageRequest& request) = 0; // a ModalResult
    // True with the entered text in value, false when cancelled (value unchanged).
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool password = false) = 0;
    virtual bool openFile(const FileRequest& request, QString& fileName) = 0;
    virtual bool saveFile(const FileRequest& request, QString& fileName) = 0;
    virtual bool chooseFolder(const QString& caption, QString& folder) = 0;

    // The class library's shapes.
    int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons);
    int MessageBox(const QString& text, const QString& caption, uint32_t flags); // MB_* in, ID* out
    void ShowMessage(const QString& text);
    QString InputBox(const QString& caption, const QString& prompt, const QString& def);
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) { return inputQuery(caption, prompt, value); }

    // The prompter of the process: the one installed last, else the headless one.
    static Prompter& current();
    static void setCurrent(Prompter* p); // nullptr restores the headless one

    // The answer given when nobody can answer: Cancel when offered, else No, else OK,
    // else the first button of the set.
    static int safeAnswer(MsgDlgButtons buttons);
    // MB_* flags as a request (type and buttons).
    static MessageRequest fromMessageBoxFlags(const QString& text, const QString& caption, uint32_t flags);
};

// For programs without a screen (services): writes each question to the standard error
// stream and gives the safe answer; input and file questions are cancelled.
class HeadlessPrompter final : public Prompter {
public:
    int message(const MessageRequest& request) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool password) override;
    bool openFile(const FileRequest& request, QString& fileName) override;
    bool saveFile(const FileRequest& request, QString& fileName) override;
    bool chooseFolder(const QString& caption, QString& folder) override;
};

// Answers from a script written by a test, and records every question. A question without a
// scripted answer of its kind, or an answer that is not among the offered buttons, is listed
// in unexpected() and gets the safe answer.
class ScriptedPrompter final : public Prompter {
public:
    enum class Kind { Message, Input, OpenFile, SaveFile, Folder };
    struct Call {
        Kind kind;
        QString text; // message text, input prompt, file or folder caption
        QString caption;
        MsgDlgType type = MsgDlgType::mtInformation;
        MsgDlgButtons buttons = 0;
        int result = mrNone; // what was answered (messages); 1/0 for the others
        QString filter;      // file questions: the filter and its preselected entry
        int filterIndex = 0;
    };

    ScriptedPrompter& answer(int modalResult);
    ScriptedPrompter& answerInput(const QString& value);
    ScriptedPrompter& answerFile(const QString& path); // open or save
    ScriptedPrompter& answerFolder(const QString& path);
    ScriptedPrompter& cancelNext(Kind kind); // the next question of that kind is cancelled

    const std::vector<Call>& calls() const { return m_calls; }
    const std::vector<QString>& unexpected() const { return m_unexpected; }
    bool allAnswersUsed() const { return m_answers.empty(); }

    int message(const MessageRequest& request) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool password) override;
    bool openFile(const FileRequest& request, QString& fileName) override;
    bool saveFile(const FileRequest& request, QString& fileName) override;
    bool chooseFolder(const QString& caption, QString& folder) override;

private:
    struct Answer {
        Kind kind;
        int result = mrNone;
        std::optional<QString> value;
    };
    bool take(Kind kind, const QString& what, Answer& out);
    bool answerText(Kind kind, const QString& caption, const QString& what, QString& value);
    std::deque<Answer> m_answers;
    std::vector<Call> m_calls;
    std::vector<QString> m_unexpected;
};

// Installs a prompter for the life of the scope.
class PrompterScope {
public:
    explicit PrompterScope(Prompter& p);
    ~PrompterScope();
    PrompterScope(const PrompterScope&) = delete;
    PrompterScope& operator=(const PrompterScope&) = delete;

private:
    Prompter* m_previous;
};

} // namespace vmo
