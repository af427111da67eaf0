/*
 * Checks that questions to the user can be answered without a person at the screen. Scripted
 * answers are taken in order from a queue, and a question with no usable answer gets the least
 * harmful button, as it does when no prompter is installed. The real Qt dialogs run under a guard
 * that reports them and has them end as cancelled; they need app() called first.
 */
#include "platform/base/modal_dialog_guard.h"
#include "platform/base/prompter.h"
#include "platform/base/qt_prompter.h"
#include "platform/base/testing/qt_printers.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vmo;

namespace {

TEST(Prompter, ScriptedAnswersAndRecordsQuestions)
{
    // The first four questions use up these answers in this order; the last two find the queue
    // empty.
    ScriptedPrompter p;
    p.answer(mrNo).answerInput(QStringLiteral("Иван")).answerFile(QStringLiteral("/tmp/a.vlap")).answer(mrYes);
    // While scope lives, Prompter::current() is p, so the calls through q land in the script.
    PrompterScope scope(p);
    Prompter& q = Prompter::current();
    EXPECT_EQ(q.MessageDlg(QStringLiteral("Save changes?"), MsgDlgType::mtConfirmation, mbYesNoCancel), mrNo);
    EXPECT_EQ(q.InputBox(QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("admin")), "Иван");
    QString file;
    EXPECT_TRUE(q.openFile({ QStringLiteral("Open"), QStringLiteral("Apps|*.vlap"), {}, {}, {} }, file));
    EXPECT_EQ(file, "/tmp/a.vlap");
    // mrYes is not among OK/Cancel: reported, and the safe answer given.
    EXPECT_EQ(q.MessageBox(QStringLiteral("Delete?"), QStringLiteral("Shop"), MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
    // Nothing scripted is left: the safe answer again.
    EXPECT_EQ(q.MessageDlg(QStringLiteral("Retry?"), MsgDlgType::mtError, mbAbortRetryIgnore), mrAbort);
    EXPECT_EQ(q.InputBox(QStringLiteral("Login"), QStringLiteral("Password"), QStringLiteral("keep")), "keep");

    // Asserted rather than expected because the lines below index into the list. Questions that
    // got no usable answer are recorded too.
    ASSERT_EQ(p.calls().size(), 6u);
    EXPECT_EQ(p.calls()[0].text, "Save changes?");
    EXPECT_EQ(p.calls()[0].buttons, mbYesNoCancel);
    EXPECT_EQ(p.calls()[3].caption, "Shop");
    EXPECT_EQ(p.calls()[3].type, MsgDlgType::mtWarning);
    EXPECT_EQ(p.unexpected(), std::vector<QString>({ "answer 6 is not offered by: Delete?", "unanswered message: Retry?",
                                  "unanswered input: Password" }));
    // The refused mrYes counts as used: it left the queue although it was not given as the answer.
    EXPECT_TRUE(p.allAnswersUsed());
}

TEST(Prompter, MessageBoxFlagsAndSafeAnswers)
{
    struct Case {
        uint32_t flags;
        MsgDlgButtons buttons;
        MsgDlgType type;
        int defaultResult;
    };
    // With no MB_DEFBUTTON flag the first button is the default, so MB_RETRYCANCEL gives mrRetry;
    // MB_DEFBUTTON2 on Yes/No picks the second, mrNo. MB_OK has no icon flag and maps to mtCustom.
    const Case cases[] = {
        { MB_OK, mbOK, MsgDlgType::mtCustom, mrOk },
        { MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, mbYesNo, MsgDlgType::mtConfirmation, mrNo },
        { MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3, mbYesNoCancel, MsgDlgType::mtWarning, mrCancel },
        { MB_ABORTRETRYIGNORE | MB_ICONERROR, mbAbortRetryIgnore, MsgDlgType::mtError, mrAbort },
        { MB_RETRYCANCEL | MB_ICONINFORMATION, mbRetry | mbCancel, MsgDlgType::mtInformation, mrRetry },
    };
    for (const auto& c : cases) {
        const MessageRequest r = Prompter::fromMessageBoxFlags(QStringLiteral("t"), QString(), c.flags);
        EXPECT_EQ(r.buttons, c.buttons) << c.flags;
        EXPECT_EQ(r.type, c.type) << c.flags;
        EXPECT_EQ(r.defaultResult, c.defaultResult) << c.flags;
    }
    // Cancel is preferred to No when both are offered, No to Yes, and Abort to Retry or Ignore.
    EXPECT_EQ(Prompter::safeAnswer(mbYesNoCancel), mrCancel);
    EXPECT_EQ(Prompter::safeAnswer(mbYesNo), mrNo);
    EXPECT_EQ(Prompter::safeAnswer(mbOK), mrOk);
    EXPECT_EQ(Prompter::safeAnswer(mbAbortRetryIgnore), mrAbort);
    // Without a prompter installed, questions get the safe answer and never block.
    EXPECT_EQ(Prompter::current().MessageDlg(QStringLiteral("headless"), MsgDlgType::mtConfirmation, mbYesNo), mrNo);
    QString v = QStringLiteral("x");
    EXPECT_FALSE(Prompter::current().InputQuery(QStringLiteral("c"), QStringLiteral("p"), v));
}

// Makes the one QApplication on the first call. The platform must be chosen before it is
// constructed, and a value already set is kept. argc and argv are static because QApplication
// refers to them for as long as it lives.
QApplication& app()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "base_tests";
    static char* argv[] = { name, nullptr };
    static QApplication a(argc, argv);
    return a;
}

TEST(Prompter, GuardStopsRealDialogs)
{
    app();
    // Declared before the guard, whose callback writes to it, so that it outlives the guard.
    std::vector<QString> seen;
    ModalDialogGuard guard([&](const QString& what) { seen.push_back(what); });
    QtPrompter qt;
    EXPECT_EQ(qt.MessageDlg(QStringLiteral("Delete the item?"), MsgDlgType::mtConfirmation, mbYesNoCancel), mrCancel);
    QString folder;
    EXPECT_FALSE(qt.chooseFolder(QStringLiteral("Pick"), folder));

    // A dialog opened behind the prompter's back is shown, reported and rejected.
    QMessageBox box;
    box.setText(QStringLiteral("raw box"));
    QTimer safety; // bounds the test should the guard miss it
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &box, &QMessageBox::reject);
    safety.start(10000);
    box.exec();
    // A timer still running means that the box was closed before the ten seconds were up, not by
    // the timer's own reject.
    EXPECT_TRUE(safety.isActive()) << "the guard did not close the dialog";
    EXPECT_EQ(seen, std::vector<QString>({ "message box: Delete the item?", "folder dialog: Pick", "QMessageBox: raw box" }));
}

TEST(Prompter, QtFilterText)
{
    // Labels and patterns alternate between the bars; patterns go into parentheses with semicolons
    // turned into spaces. A label that already shows its pattern does not get it twice.
    const std::pair<const char*, const char*> cases[] = {
        { "Applications|*.vlap;*.zvap|All files|*.*", "Applications (*.vlap *.zvap);;All files (*.*)" },
        { "Text (*.txt)|*.txt", "Text (*.txt)" },
        { "", "" },
    };
    for (const auto& [ours, qt] : cases)
        EXPECT_EQ(QtPrompter::toQtFilter(QString::fromUtf8(ours)), QString::fromUtf8(qt)) << ours;
}

} // namespace
