// The main window offscreen: start-up choice, close query, recent files, caption, the
// desktop kept across runs, the options pages and context help, and a screenshot.

#include "ide/shell/tests/ide_env.h"

#include "ide/shell/help_viewer.h"
#include "ide/shell/ide_translations.h"
#include "ide/shell/message_log.h"
#include "ide/shell/options_dialog.h"
#include "ide/shell/project_tree.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/kx_app.h"

#include "platform/base/ini_file.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QTreeWidget>

namespace vmo::ide::test {

namespace {

// Gives names without folders, in the order of the project list, so results can be compared with
// plain literals whatever the temporary folder is.
QStringList openFiles()
{
    QStringList out;
    for (int i = 0; i < kx::Projects().count(); ++i)
        out << QFileInfo(kx::Projects().at(i)->FileName).fileName();
    return out;
}

} // namespace

TEST_F(IdeTest, StartUpOpensTheArgumentOrTheLastApplication)
{
    const QString argument = write(sampleApp(QStringLiteral("Arg")), QStringLiteral("arg.vlap"));
    const QString last = write(sampleApp(QStringLiteral("Last")), QStringLiteral("last.vlap"));
    // What IDE/LastProject holds before the start: an empty string, the path of a written file, or
    // a path where no file was created.
    enum Last { Empty, Existing, Missing };
    struct Case {
        const char* name;
        bool withArgument;
        bool openLast;
        Last lastProject;
        QStringList expected;
    };
    const Case cases[] = {
        { "argument wins over the last application", true, true, Existing, { "arg.vlap" } },
        { "argument alone", true, false, Existing, { "arg.vlap" } },
        { "last application when the option is on", false, true, Existing, { "last.vlap" } },
        { "option off: nothing", false, false, Existing, {} },
        { "option on, nothing stored", false, true, Empty, {} },
        { "option on, the file is gone", false, true, Missing, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing the window writes settings too, so the file is removed to keep one case from
        // feeding the next.
        QFile::remove(settingsFile());
        {
            // The store is flushed and goes out of scope before the window starts, so the window
            // reads these values from disk.
            SettingsStore store(settingsFile());
            store.write(QStringLiteral("IDE/OpenLastProject"), c.openLast);
            store.write(QStringLiteral("IDE/OpenRootItem"), false);
            // With Existing the key holds the path of last.vlap, and the cases differ by the
            // option and the argument: option on and no argument gives last.vlap, while with an
            // argument the result is arg.vlap alone.
            store.write(QStringLiteral("IDE/LastProject"),
                c.lastProject == Empty ? QString() : c.lastProject == Existing ? last : path(QStringLiteral("gone.vlap")));
            ASSERT_TRUE(store.flush());
        }
        startForm(c.withArgument ? QStringList { argument } : QStringList {});
        EXPECT_EQ(openFiles(), c.expected);
        // The project list is shared by the process, so a window that stayed open here would spoil
        // the count of the next case; hence the assertion.
        ASSERT_TRUE(closeForm());
        EXPECT_TRUE(kx::Projects().count() == 0);
    }
}

TEST_F(IdeTest, AnUnreadableStartFileIsReportedAndNothingOpens)
{
    const QString junk = path(QStringLiteral("junk.vlap"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not an application file at all");
    f.close();
    // The answer is queued before the start because the error is reported from inside startForm.
    prompter.answer(mrOk);
    startForm({ junk });
    EXPECT_EQ(kx::Projects().count(), 0);
    // Exactly one message is expected, and the size is asserted before the first call is read.
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].text.contains(QStringLiteral("junk.vlap"))) << prompter.calls()[0].text.toStdString();
    EXPECT_EQ(prompter.calls()[0].type, MsgDlgType::mtError);
    // The file is read again and compared byte for byte, which shows that the failed opening left
    // its contents alone.
    QFile back(junk);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("this is not an application file at all")) << "never written back";
}

TEST_F(IdeTest, CloseQueryWritesTheLastApplicationEvenWhenRefused)
{
    startForm();
    ASSERT_TRUE(closeForm());
    {
        SettingsStore store(settingsFile());
        // The default "unset" tells a missing key from an empty one: closing without an
        // application has to store an empty string, not skip the key.
        EXPECT_EQ(store.readString(QStringLiteral("IDE/LastProject"), QStringLiteral("unset")), QString());
    }
    const QString file = write(sampleApp());
    startForm({ file });
    kx::TRootItem* root = form->CurrentProject();
    ASSERT_TRUE(root);
    form->EditItem(root->GetItem(QStringLiteral("Orders")), false);
    // A modified item gives the close something to ask about; the next queued answer decides what
    // happens.
    root->GetItem(QStringLiteral("Orders"))->Modified = true;
    prompter.answer(mrCancel);
    EXPECT_FALSE(closeForm()) << "Cancel keeps the environment open";
    EXPECT_EQ(kx::Projects().count(), 1);
    {
        // The settings are read from the file while the window is still open, so the value can
        // only come from the close that was refused.
        SettingsStore store(settingsFile());
        EXPECT_EQ(store.readString(QStringLiteral("IDE/LastProject")), file);
    }
    // The item is still modified, so the second close asks again; No lets the window go without
    // saving.
    prompter.answer(mrNo);
    EXPECT_TRUE(closeForm());
}

TEST_F(IdeTest, RecentFilesFollowOpeningAndClosing)
{
    const QString a = write(sampleApp(QStringLiteral("A")), QStringLiteral("a.vlap"));
    const QString b = write(sampleApp(QStringLiteral("B")), QStringLiteral("b.vlap"));
    startForm();
    // The submenu is found by object name, and its visibility is read from its menuAction, which
    // is what the parent menu shows or hides.
    QMenu* reopen = form->findChild<QMenu*>(QStringLiteral("TBReopenSubmenu"));
    ASSERT_TRUE(reopen);
    EXPECT_FALSE(reopen->menuAction()->isVisible()) << "hidden while the list is empty";
    kx::TRootItem* rootA = form->OpenProjectFile(a);
    ASSERT_TRUE(rootA);
    // An application enters the list when it is closed, not when it is opened: after this call the
    // list is exactly a.vlap.
    EXPECT_TRUE(form->CloseApplication(rootA));
    EXPECT_EQ(form->recentFiles().entries(), QStringList { a });
    EXPECT_TRUE(reopen->menuAction()->isVisible());
    ASSERT_TRUE(form->OpenProjectFile(a)) << "opening an application takes it out of the list";
    EXPECT_TRUE(form->recentFiles().isEmpty());
    EXPECT_FALSE(reopen->menuAction()->isVisible());
    kx::TRootItem* rootB = form->OpenProjectFile(b);
    // a.vlap is still open from the second opening, so closing all puts both files in the list and
    // the expected size is 2.
    ASSERT_TRUE(form->CloseAllProjects());
    (void)rootB;
    EXPECT_EQ(form->recentFiles().entries().size(), 2);
    ASSERT_TRUE(closeForm());
    // A new window on the same settings file has to read the list back, since the old window's
    // copy is gone.
    startForm();
    EXPECT_EQ(form->recentFiles().entries().size(), 2) << "kept across runs";
}

TEST_F(IdeTest, CaptionNamesTheCurrentApplication)
{
    startForm();
    // With no application open the title is the bare program name; the same text has to return
    // after the application is closed.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("VelmoraIDE"));
    const QString file = write(sampleApp());
    kx::TRootItem* root = form->OpenProjectFile(file);
    // The title follows the current application, so it is checked after the opened one has been
    // shown.
    form->ShowProject(root);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("VelmoraIDE - app.vlap"));
    ASSERT_TRUE(form->CloseApplication(root));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("VelmoraIDE"));
}

TEST_F(IdeTest, DesktopComesBackWhereItWasLeft)
{
    startForm();
    // Tool windows are looked up by fixed object names, which do not change with the interface
    // language.
    QDockWidget* log = form->toolWindows().find(QStringLiteral("LogForm"));
    QDockWidget* tree = form->toolWindows().find(QStringLiteral("ProjectTree"));
    ASSERT_TRUE(log && tree);
    form->show();
    processEvents();
    EXPECT_EQ(form->dockWidgetArea(log), Qt::BottomDockWidgetArea) << "first start: the default desktop";
    EXPECT_EQ(form->dockWidgetArea(tree), Qt::LeftDockWidgetArea);
    // Both changes differ from the defaults checked just above, so the second run cannot pass by
    // falling back to the default desktop.
    form->addDockWidget(Qt::RightDockWidgetArea, tree);
    log->setFloating(true);
    // The position itself is not compared later; the second run checks that the log is floating
    // and visible.
    log->move(40, 50);
    processEvents();
    ASSERT_TRUE(closeForm());

    startForm();
    form->show();
    processEvents();
    // Closing destroyed the first window, so the tool windows have to be looked up again in the
    // new one.
    QDockWidget* log2 = form->toolWindows().find(QStringLiteral("LogForm"));
    QDockWidget* tree2 = form->toolWindows().find(QStringLiteral("ProjectTree"));
    EXPECT_EQ(form->dockWidgetArea(tree2), Qt::RightDockWidgetArea);
    EXPECT_TRUE(log2->isFloating());
    EXPECT_TRUE(log2->isVisible());
    log2->hide();
    ASSERT_TRUE(closeForm());

    startForm();
    // The log was left floating, and a floating dock is a window of its own, so its visibility can
    // be checked without showing the main window.
    EXPECT_FALSE(form->toolWindows().find(QStringLiteral("LogForm"))->isVisible()) << "a closed tool window stays closed";
    form->toolWindows().showDockable(QStringLiteral("LogForm"));
    EXPECT_TRUE(form->toolWindows().find(QStringLiteral("LogForm"))->isVisible());
    ASSERT_TRUE(closeForm());

    // Without StoreDesktop the default desktop comes back.
    {
        SettingsStore store(settingsFile());
        // Just this one key is changed. The settings written by the earlier runs stay in the file,
        // so the default desktop below is due to the option.
        store.write(QStringLiteral("IDE/StoreDesktop"), false);
        store.flush();
    }
    startForm();
    form->show();
    processEvents();
    // The tree had been moved to the right and the log made floating; both have to be back in
    // their default state.
    EXPECT_EQ(form->dockWidgetArea(form->toolWindows().find(QStringLiteral("ProjectTree"))), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(form->toolWindows().find(QStringLiteral("LogForm"))->isFloating());
}

TEST_F(IdeTest, ADesktopOfAnotherVersionFallsBackToTheDefault)
{
    {
        SettingsStore store(settingsFile());
        // The settings claim a saved desktop while the stored bytes cannot be restored, so the
        // start has to get past a failed restore, not a missing one.
        store.write(QStringLiteral("IDE/DesktopSaved"), true);
        store.write(QStringLiteral("IDE/DockState"), QByteArray("garbage that is no dock state"));
        store.flush();
    }
    startForm();
    form->show();
    processEvents();
    EXPECT_EQ(form->dockWidgetArea(form->toolWindows().find(QStringLiteral("LogForm"))), Qt::BottomDockWidgetArea);
}

TEST_F(IdeTest, DesktopOptionsPagePersistsAndTheLanguageSwitchWarnsOnce)
{
    startForm();
    EnvironmentOptionsDialog dialog(form->optionsPages(), form.get());
    // Desktop options come first and help last. Pages in between are allowed, so the last one is
    // addressed through pageCount.
    ASSERT_GE(dialog.pageCount(), 2);
    EXPECT_EQ(dialog.pageTitle(0), QStringLiteral("Десктоп"));
    EXPECT_EQ(dialog.pageTitle(dialog.pageCount() - 1), QStringLiteral("Справка"));
    auto* page = dynamic_cast<TIDEOptForm*>(dialog.page(0));
    ASSERT_TRUE(page);
    page->OpenLastProjectCheck->setChecked(true);
    page->ProjectsDirEdit->setText(path(QStringLiteral("projects")));
    // The language is unchanged in this first round, so no answer is queued and a prompt would
    // show up in the recorded calls.
    dialog.applyAll();
    EXPECT_TRUE(prompter.calls().empty()) << "a check box asks nothing";
    {
        SettingsStore store(settingsFile());
        EXPECT_TRUE(store.readBool(QStringLiteral("IDE/OpenLastProject"), false));
        // contains is used instead of a read with a default, because even writing the unchanged
        // language would be wrong.
        EXPECT_FALSE(store.contains(QStringLiteral("IDE/Language"))) << "the language is not touched";
    }
    // The entry is found by its stored code and not by its visible text, so the lookup does not
    // depend on the translation.
    page->LanguageCombo->setCurrentIndex(page->LanguageCombo->findData(QStringLiteral("ENU")));
    // One answer for two applyAll calls: the first sees a changed language and warns, the second
    // compares with the value just applied and stays silent.
    prompter.answer(mrOk);
    dialog.applyAll();
    dialog.applyAll(); // nothing changed since: no second warning
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, restartNoticeText());
    // Opened after the pages were applied, so it reads what they wrote. The window's own options
    // have to hold the new folder as well.
    SettingsStore store(settingsFile());
    EXPECT_EQ(store.readString(QStringLiteral("IDE/Language")), QStringLiteral("ENU"));
    EXPECT_EQ(form->options().ProjectsDir, path(QStringLiteral("projects")));
    EXPECT_TRUE(kx::ConfirmOnClose);
}

TEST_F(IdeTest, InterfaceLanguageAppliesAtTheNextStart)
{
    {
        SettingsStore store(settingsFile());
        // Stored before the window exists, because the language is taken from the settings during
        // the start.
        store.write(QStringLiteral("IDE/Language"), QStringLiteral("UKR"));
        store.flush();
    }
    startForm();
    EXPECT_EQ(form->action(QStringLiteral("OpenProject"))->text(), QStringLiteral("Відкрити проект..."));
    EXPECT_EQ(form->menuBar()->actions().first()->text(), QStringLiteral("&Файл"));
    EXPECT_EQ(form->toolWindows().find(QStringLiteral("LogForm"))->windowTitle(), QStringLiteral("Протокол"));
    // Two steps are needed on a running window: the first switches the language, the second puts
    // the new texts into the actions and tool windows that already exist.
    applyIdeLanguage(QStringLiteral("en"));
    form->retranslate();
    EXPECT_EQ(form->action(QStringLiteral("OpenProject"))->text(), QStringLiteral("Open Project..."));
    EXPECT_EQ(form->toolWindows().find(QStringLiteral("ProjectTree"))->windowTitle(), QStringLiteral("Projects"));
}

TEST_F(IdeTest, HelpFilesPageKeepsEachFileOnceAndIgnoresItsOwnContents)
{
    const QString helpFolder = path(QStringLiteral("help"));
    QDir().mkpath(helpFolder);
    const QString extra = helpFolder + QStringLiteral("/devices.html");
    QFile f(extra);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><head><title>Устройства</title></head><body></body></html>");
    f.close();
    const QString own = helpFolder + QStringLiteral("/index.html");
    // The temporary QFile creates an empty file and closes it at the end of the statement; the
    // page needs the path to exist, not its contents.
    QFile(own).open(QIODevice::WriteOnly);
    const QString other = path(QStringLiteral("other.html"));
    QFile(other).open(QIODevice::WriteOnly);
    const QString ini = path(QStringLiteral("config/VelmoraIDE.ini"));
    TKXHlpOptForm page(ini, helpFolder, own);
    // Four calls give two rows: devices.html once although it is added twice, index.html not at
    // all because it is the page's own contents file, and other.html.
    page.addFile(extra);
    page.addFile(extra);
    page.addFile(own);
    page.addFile(other);
    ASSERT_EQ(page.HlpListView->topLevelItemCount(), 2);
    // The first column is the title element of the HTML file, the second the path as it is stored.
    EXPECT_EQ(page.HlpListView->topLevelItem(0)->text(0), QStringLiteral("Устройства"));
    EXPECT_EQ(page.HlpListView->topLevelItem(0)->text(1), QStringLiteral("devices.html")) << "bare in the help folder";
    // A file outside the help folder keeps its full path, since a bare name could not be found
    // again.
    EXPECT_EQ(page.HlpListView->topLevelItem(1)->text(1), other);
    // Writes the rows to the HELP section with the title as key and the path as value, which the
    // reads below check.
    page.apply();
    const IniFile back(ini);
    EXPECT_EQ(back.ReadSection(QStringLiteral("HELP")).size(), 2);
    EXPECT_EQ(back.ReadString(QStringLiteral("HELP"), QStringLiteral("Устройства")), QStringLiteral("devices.html"));
    // A second page on the same ini file proves that stored entries are read back, bare names
    // included.
    TKXHlpOptForm again(ini, helpFolder, own);
    EXPECT_EQ(again.HlpListView->topLevelItemCount(), 2);
}

TEST_F(IdeTest, ContextHelpOpensTheClassReferenceEntry)
{
    startForm();
    HelpViewer* help = form->help();
    // The lookups below need the class reference on disk, so a missing contents file stops the
    // test here and prints the path.
    ASSERT_TRUE(QFile::exists(help->contentsFile())) << help->contentsFile().toStdString();
    struct Case {
        const char* keyword;
        const char* page;
    };
    // The four forms of keyword are an exact name, one in another letter case, a class with a
    // member after a comma, which becomes the anchor "#prop-ItemName", and the beginning of a
    // name, where "TKXItemActi" finds TKXItemAction.
    const Case cases[] = {
        { "TButton", "TButton.html" },
        { "tbutton", "TButton.html" },
        { "TKXItemAction,ItemName", "TKXItemAction.html#prop-ItemName" },
        { "TKXItemActi", "TKXItemAction.html" }, // a partial key
    };
    for (const Case& c : cases)
        EXPECT_EQ(help->resolve(QString::fromLatin1(c.keyword)), QString::fromLatin1(c.page)) << c.keyword;
    // An unknown keyword resolves to an empty string, not to the contents page.
    EXPECT_EQ(help->resolve(QStringLiteral("NoSuchThingAnywhere")), QString());

    HelpContext inspector;
    inspector.active = ActiveWindow::Inspector;
    inspector.inspectedClass = QStringLiteral("TButton");
    inspector.inspectedProperty = QStringLiteral("Caption");
    // The provider stands in for a real inspector: when the help action runs, it reports TButton
    // with its Caption property as the place where the user is.
    form->helpContextProvider = [&] { return inspector; };
    form->action(QStringLiteral("SmartHelp"))->trigger();
    processEvents();
    // isVisibleTo asks whether the tool window would be visible with its main window shown, so the
    // test need not show the main window.
    EXPECT_TRUE(form->toolWindows().find(QStringLiteral("HelpViewer"))->isVisibleTo(form.get()));
    const QString shown = help->browser()->source().toString();
    // Just the anchor is checked, so the property may be documented on the page of another class
    // than TButton.
    EXPECT_TRUE(shown.contains(QStringLiteral(".html#prop-Caption"))) << shown.toStdString();
}

TEST_F(IdeTest, ActionsFollowTheStateAndCommandsWithoutACarrierStayDisabled)
{
    startForm();
    // The enabled states are recalculated by hand before they are checked, so the result does not
    // depend on when the window does it by itself.
    form->updateActions();
    EXPECT_TRUE(form->action(QStringLiteral("OpenProject"))->isEnabled());
    EXPECT_FALSE(form->action(QStringLiteral("CloseAll"))->isEnabled());
    EXPECT_FALSE(form->action(QStringLiteral("DebugAddWatch"))->isEnabled()) << "no debugger installed";
    kx::TRootItem* root = form->OpenProjectFile(write(sampleApp()));
    form->ShowProject(root);
    form->updateActions();
    EXPECT_TRUE(form->action(QStringLiteral("CloseAll"))->isEnabled());
    EXPECT_FALSE(form->action(QStringLiteral("FileSave"))->isEnabled());
    // Setting the flag directly stands for an edit. FileSave was disabled a moment ago with the
    // same application open, so the flag alone makes the difference.
    root->Modified = true;
    form->updateActions();
    EXPECT_TRUE(form->action(QStringLiteral("FileSave"))->isEnabled());
    EXPECT_TRUE(form->action(QStringLiteral("SaveProject"))->isEnabled());
    // Another part plugs a command in: it is enabled by its rule from then on.
    form->setActionHandler(QStringLiteral("DebugAddWatch"), [] { });
    // The handler just installed is empty: its presence is enough to lift the disabled state seen
    // at the start.
    form->updateActions();
    EXPECT_TRUE(form->action(QStringLiteral("DebugAddWatch"))->isEnabled());
    // And an action of its own, with a rule of its own.
    bool ran = false;
    ActionSpec own;
    own.name = QStringLiteral("ToolsSomething");
    own.category = QStringLiteral("Tools");
    own.caption = "Что-то";
    // Rule::Custom hands the decision to the predicate below, which receives the state of the
    // environment and here asks for an open project.
    own.rule = Rule::Custom;
    own.custom = [](const IdeState& s) { return s.hasProject; };
    QAction* a = form->addIdeAction(own, [&] { ran = true; });
    form->updateActions();
    EXPECT_TRUE(a->isEnabled());
    // QAction::trigger does nothing on a disabled action, so ran also confirms that the rule had
    // enabled it.
    a->trigger();
    EXPECT_TRUE(ran);
    // Leaves no modified item behind for the teardown to close.
    root->Modified = false;
}

TEST_F(IdeTest, EditActionsFollowTheClipboardAndTheFocusWithoutPolling)
{
    startForm({});
    form->show();
    processEvents();
    // Paste needs a focused widget that can take text; a plain line edit keeps the test
    // independent of the program's own editors.
    auto* edit = new QLineEdit(form.get());
    edit->show();
    edit->setFocus();
    // The clipboard belongs to the whole process, so text from an earlier test is cleared before
    // the first check.
    QApplication::clipboard()->clear();
    processEvents();
    QAction* paste = form->action(QStringLiteral("CommonEditPaste"));
    ASSERT_TRUE(paste);
    EXPECT_FALSE(paste->isEnabled());
    // Only the clipboard's own signal can tell: no key, click or command comes between.
    QApplication::clipboard()->setText(QStringLiteral("text"));
    // Nothing calls updateActions here: the action has to change through the clipboard's signal,
    // delivered during this processing.
    processEvents();
    EXPECT_TRUE(paste->isEnabled());
    QApplication::clipboard()->clear();
    processEvents();
    EXPECT_FALSE(paste->isEnabled());
    // Deleting a child also takes it out of its parent's list, so the window does not destroy it a
    // second time.
    delete edit;
}

TEST_F(IdeTest, TheAboutBoxAndTheWindowListBringTheChosenWindowToTheFront)
{
    const QString file = write(sampleApp(QStringLiteral("Магазин")), QStringLiteral("shop.vlap"));
    startForm({ file });
    form->show();
    processEvents();
    ASSERT_GE(form->documents()->count(), 1);
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    QStringList seen;
    // While this scope lives, dialogs go to the lambda instead of running modally. It plays the
    // user: it shows the dialog, checks it, and returns the result code. The scope covers both
    // actions triggered below.
    const kx::DialogRunnerScope runner([&](QDialog& dialog) {
        seen << dialog.objectName();
        // expandedTo takes the larger value in each direction: a hint of 250 by 180 becomes 320 by
        // 180.
        dialog.resize(dialog.sizeHint().expandedTo(QSize(320, 0)));
        dialog.show();
        processEvents();
        if (dialog.objectName() == QLatin1String("MyAboutBox")) {
            EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("EditionLabel")));
            EXPECT_TRUE(dialog.grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_about_box.png")));
        } else {
            auto* list = dialog.findChild<QListWidget*>();
            EXPECT_TRUE(list);
            // An ASSERT cannot leave a lambda that returns int, so the missing list is reported by
            // EXPECT and the null pointer is avoided by returning here.
            if (!list)
                return int(QDialog::Rejected);
            // The tool windows first, then the documents.
            EXPECT_EQ(list->count(), form->toolWindows().all().size() + form->documents()->count());
            // Tool windows precede the documents, so row 0 is the same window as the first entry
            // of toolWindows().all() used below.
            list->setCurrentRow(0);
            EXPECT_TRUE(dialog.grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_window_list.png")));
        }
        dialog.hide();
        return int(QDialog::Accepted);
    });
    form->action(QStringLiteral("HelpAbout"))->trigger();
    // value(0) gives null for an empty list where first() would be invalid, so the assertion can
    // report it.
    QDockWidget* first = form->toolWindows().all().value(0);
    ASSERT_TRUE(first);
    // Hidden before the list is opened, so that being shown afterwards can only come from choosing
    // it.
    first->hide();
    form->action(QStringLiteral("SelectWindow"))->trigger();
    // Comparing the whole list checks the order and also that each action opened exactly one
    // dialog.
    EXPECT_EQ(seen, QStringList({ QStringLiteral("MyAboutBox"), QStringLiteral("WindowList") }));
    EXPECT_FALSE(first->isHidden()) << "the chosen tool window is shown";
}

TEST_F(IdeTest, ScreenshotOfTheMainWindowWithAnApplicationOpen)
{
    const QString file = write(sampleApp(QStringLiteral("Магазин")), QStringLiteral("shop.vlap"));
    startForm({ file });
    kx::TRootItem* root = form->CurrentProject();
    ASSERT_TRUE(root);
    // The sample application contains a unit whose script does not parse, so the check has an
    // error to find before the picture is taken.
    form->CheckItemSyntax(root, true);
    form->projectTree()->view()->expandAll();
    form->resize(1100, 700);
    form->show();
    // Layout and painting requests are posted events; without this the grab could catch a
    // half-arranged window.
    processEvents();
    const QImage shot = form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // save does not create folders, so the target has to exist first.
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(ARTIFACTS_DIR "/ide_main_window.png")));
    EXPECT_EQ(form->documents()->count(), 1) << "the main item's script is shown";

    // A second picture shows the options dialog, opened with show() so that the test is not
    // blocked. It is a local object and is destroyed before the teardown closes its parent window.
    EnvironmentOptionsDialog options(form->optionsPages(), form.get());
    options.show();
    processEvents();
    EXPECT_TRUE(options.grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_options.png")));
    options.hide();
}

} // namespace vmo::ide::test
