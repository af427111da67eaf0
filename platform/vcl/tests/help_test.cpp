// The application's help, offscreen: which files the help window shows and which go to the
// desktop's viewer (a recording stand-in here), the messages for no help, a missing file
// and no viewer in the application's language, and the help action of the forms.

#include "platform/vcl/tests/test_app.h"

#include "platform/vcl/help.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/ui_language.h"

#include "platform/base/prompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace vmo;
using namespace vmo::vcl;

namespace {

// The assertion returns from this helper only, so after a failed open the calling test carries on
// without the file. QFile closes and flushes itself on return, so the bytes are on disk before the
// caller's next step.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Records what would go to the desktop's viewer and answers as told.
struct ViewerScope {
    // The answer stands for the desktop's: true means a program took the URL, false that none did.
    // The URL is recorded in either case, so a refused opening can be checked too.
    explicit ViewerScope(bool answer)
    {
        // The callback captures this, so the scope must stay where it was built, neither copied
        // nor moved, for as long as it is installed.
        setExternalHelpViewer([this, answer](const QUrl& url) {
            opened << url;
            return answer;
        });
    }
    // Clears the callback rather than putting an earlier one back, so one scope has to end before
    // the next begins.
    ~ViewerScope() { setExternalHelpViewer(nullptr); }
    QList<QUrl> opened;
};

struct LanguageScope {
    // The initialiser list saves the language before the body switches it. Each scope returns to
    // what it found, so scopes may nest as long as they end in reverse order.
    explicit LanguageScope(int lang) : previous(Prompter::language()) { Prompter::setLanguage(lang); }
    ~LanguageScope() { Prompter::setLanguage(previous); }
    int previous;
};

// One table drives the whole test: each row sets a help file, asks for help once and checks four
// things together, namely the result, the message, the help window and the URL handed to the
// viewer.
TEST(Help, FilesShowInTheWindowOrGoToTheViewerAndFailuresAreTold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("shop.html"), "<html><body><h1>Shop help</h1><p>Press F7 to search.</p></body></html>");
    writeFile(dir.filePath("notes.txt"), "Plain notes\n");
    writeFile(dir.filePath("manual.pdf"), "%PDF-1.4\n");
    QDir().mkpath(dir.filePath("docs"));
    writeFile(dir.filePath("docs/guide.md"), "# Guide\n\nThe *goods* book.\n");
    // The rows name their files relatively, so the temporary folder is made current for them to be
    // found there. The working directory belongs to the whole process and has to be put back at
    // the end.
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path());

    // A null in one of the last three fields is an expectation too: no visible window, nothing
    // sent to the viewer, or no message.
    struct Case {
        const char* file;
        bool viewerAnswers;
        HelpResult result;
        const char* shownText;   // in the help window
        const char* openedFile;  // what went to the viewer (relative to the folder, or a URL)
        const char* messagePart; // of the message the user gets (English)
    };
    // The two manual.pdf rows differ only in the viewer's answer: the same URL is recorded in
    // both, but true gives OpenedOutside and no message, while false gives NoViewer and a message.
    // A name of blanks alone counts as no help file, just like an empty one.
    const Case cases[] = {
        { "shop.html", true, HelpResult::Shown, "Press F7 to search.", nullptr, nullptr },
        { "notes.txt", true, HelpResult::Shown, "Plain notes", nullptr, nullptr },
        { "docs\\guide.md", true, HelpResult::Shown, "The goods book.", nullptr, nullptr }, // a Windows path
        { "manual.pdf", true, HelpResult::OpenedOutside, nullptr, "manual.pdf", nullptr },
        { "manual.pdf", false, HelpResult::NoViewer, nullptr, "manual.pdf", "There is no program to show the help" },
        { "https://help.example/shop", true, HelpResult::OpenedOutside, nullptr, "https://help.example/shop", nullptr },
        { "", true, HelpResult::NoHelpFile, nullptr, nullptr, "No help has been set for this application." },
        { "   ", true, HelpResult::NoHelpFile, nullptr, nullptr, "No help has been set for this application." },
        { "missing.html", true, HelpResult::FileMissing, nullptr, nullptr, "The help file was not found" },
    };
    // The message parts in the table are English, so language 2 is held for all rows whatever was
    // set before.
    LanguageScope english(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A window left by an earlier row would spoil the checks below: after notes.txt it would
        // still be visible when manual.pdf expects none. Deleting null does nothing, so the first
        // row needs no special case.
        delete HelpWindow::current();
        // Viewer, prompter and scope are rebuilt for each row, so the counts of URLs and messages
        // below start from zero every time.
        ViewerScope viewer(c.viewerAnswers);
        ScriptedPrompter prompter;
        PrompterScope scope(prompter);
        // The message is raised inside showApplicationHelp, so its answer has to be queued before
        // that call.
        if (c.messagePart)
            prompter.answer(vmo::mrOk);
        Application::instance()->setHelpFile(QString::fromUtf8(c.file));
        EXPECT_EQ(showApplicationHelp(), c.result);
        EXPECT_TRUE(prompter.unexpected().empty());
        if (c.messagePart) {
            // A fatal check, because the next line reads the first recorded call and must not do
            // so on an empty list.
            ASSERT_EQ(prompter.calls().size(), 1u);
            EXPECT_TRUE(prompter.calls()[0].text.contains(QString::fromUtf8(c.messagePart))) << prompter.calls()[0].text.toStdString();
        } else {
            EXPECT_TRUE(prompter.calls().empty());
        }
        if (c.shownText) {
            // Stops the test on a missing window, since the checks that follow go through the
            // pointer.
            ASSERT_TRUE(HelpWindow::current());
            EXPECT_TRUE(HelpWindow::current()->isVisible());
            EXPECT_TRUE(HelpWindow::current()->browser()->toPlainText().contains(QString::fromUtf8(c.shownText)))
                << HelpWindow::current()->browser()->toPlainText().toStdString();
        } else {
            // A missing window and a hidden one are equally acceptable here.
            EXPECT_FALSE(HelpWindow::current() && HelpWindow::current()->isVisible());
        }
        if (c.openedFile) {
            ASSERT_EQ(viewer.opened.size(), 1);
            const QString expected = QString::fromUtf8(c.openedFile);
            // A colon tells the two kinds of expectation apart: the https row is taken as a URL as
            // it stands, while manual.pdf has none and becomes the file URL of that name inside
            // the temporary folder.
            const QUrl url = expected.contains(u':') ? QUrl(expected) : QUrl::fromLocalFile(dir.filePath(expected));
            EXPECT_EQ(viewer.opened[0], url);
        } else {
            EXPECT_TRUE(viewer.opened.empty());
        }
    }
    // Leaves the temporary folder while it still exists, as it is removed when dir goes out of
    // scope. The window and the help file belong to the whole process as well, so they are cleared
    // for the tests that follow.
    QDir::setCurrent(previousDir);
    delete HelpWindow::current();
    Application::instance()->setHelpFile(QString());
}

// Two ways of following the language: a message takes the one in force when it is raised, and a
// window already open is retitled when a change is announced.
TEST(Help, MessagesAndTheWindowTitleSpeakTheApplicationsLanguage)
{
    // The index is the language number: 0 Russian, 1 Ukrainian, 2 English, 3 Hungarian. Number 4
    // is expected to give the English text again.
    const char* const expected[] = { "Для этого приложения справка не задана.", "Для цієї програми довідку не задано.",
                                     "No help has been set for this application.", "Ehhez az alkalmazáshoz nincs súgó megadva.",
                                     "No help has been set for this application." };
    Application::instance()->setHelpFile(QString());
    for (int lang = 0; lang < 5; ++lang) {
        SCOPED_TRACE(lang);
        // Ends with each pass, so every language is set from the same starting point and a failed
        // assertion cannot leave one behind.
        LanguageScope scope(lang);
        ScriptedPrompter prompter;
        PrompterScope p(prompter);
        prompter.answer(vmo::mrOk);
        EXPECT_EQ(showApplicationHelp(), HelpResult::NoHelpFile);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text, QString::fromUtf8(expected[lang]));
    }

    // The open window follows a change of the application's language.
    QTemporaryDir dir;
    writeFile(dir.filePath("help.html"), "<h2>Справочник товаров</h2><p><b>F7</b> открывает поиск, <b>Ctrl+I</b> добавляет товар.</p>"
                                         "<ul><li>Группы слева</li><li>Товары группы справа</li></ul>");
    Application::instance()->setTitle(QStringLiteral("Shop"));
    // The language is changed again further down without a scope of its own; this one still
    // restores what was set before the test.
    LanguageScope russian(0);
    EXPECT_EQ(showHelp(dir.filePath("help.html")), HelpResult::Shown);
    // The pointer is kept across the language change: the same window has to take the new title,
    // not give way to another one.
    HelpWindow* w = HelpWindow::current();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Справка - Shop"));
    EXPECT_EQ(w->file(), dir.filePath("help.html"));
    // Setting the language and announcing it are separate steps, and the title is checked after
    // both: the Russian word gives way to Help, while the application's title Shop stays.
    Prompter::setLanguage(2);
    notifyLanguageChanged();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Help - Shop"));
    w->resize(420, 200);
    const QString artifacts = QStringLiteral(VCL_ARTIFACT_DIR);
    // mkpath also succeeds when the folder is already there, so repeated runs can save over the
    // same picture.
    QDir().mkpath(artifacts);
    EXPECT_TRUE(w->grab().save(artifacts + QStringLiteral("/vcl_help_window.png")));
    delete w;
}

TEST(Help, TheHelpActionShowsTheApplicationsHelpUnlessItHasAHandler)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("app.html"), "<p>Goods book help</p>");
    Application::instance()->setHelpFile(dir.filePath("app.html"));
    Form form;
    // 112 is the virtual-key code of F1, the key pressed below. The action sits in an action list
    // and no control is linked to it, so only the shortcut can lead to it.
    readComponent(QByteArray("component-text 1\n"
                             "object HelpForm: TForm\n"
                             "  object Edit1: TEdit\n"
                             "  end\n"
                             "  object Actions: TActionList\n"
                             "    object HelpOnHelp: THelpOnHelp\n"
                             "      Caption = 'Help'\n"
                             "      ShortCut = 112\n"
                             "    end\n"
                             "  end\n"
                             "end\n"),
                  &form);
    // The lookup asks for the general Action type; the cast on the next line then proves that the
    // class name in the text produced the specialised help action.
    auto* help = form.comp<Action>("HelpOnHelp");
    ASSERT_TRUE(qobject_cast<HelpOnHelpAction*>(help));
    delete HelpWindow::current();

    // F1 runs it: the window shows the application's help file.
    form.show();
    // The order matters: a control can take the focus only in a shown, active window, and the key
    // goes to whatever has the focus. It is sent to the edit, so the form has to pass it on to the
    // action.
    QApplication::setActiveWindow(form.widget());
    form.comp<Control>("Edit1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    ASSERT_TRUE(HelpWindow::current());
    EXPECT_TRUE(HelpWindow::current()->isVisible());
    EXPECT_TRUE(HelpWindow::current()->browser()->toPlainText().contains("Goods book help"));
    // Removed so that the check after execute() can tell that the handler's run opened no window.
    delete HelpWindow::current();

    // An application's own handler replaces it.
    int runs = 0;
    // With a handler in place execute() still returns true, but the handler's single run is all
    // that happens.
    help->OnExecute = [&](QObject*&) { ++runs; };
    EXPECT_TRUE(help->execute());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(HelpWindow::current());
    form.hide();
    // The help file points into the temporary folder, which goes away with this test, so the
    // setting must not outlast it.
    Application::instance()->setHelpFile(QString());
}

} // namespace
