// The widget-free core: enabling rules over states, recent files, options, help keywords
// and the application file filter.

#include "ide/core/action_table.h"
#include "ide/core/file_filter.h"
#include "ide/core/help_keyword.h"
#include "ide/core/ide_options.h"
#include "ide/core/recent_files.h"
#include "ide/core/settings_store.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vmo::ide {

namespace {

// The states of the table: what the environment can be in.
IdeState noApplication() { return {}; }

// The base of the other states: each later builder copies an earlier one and sets only the facts
// that differ, so a change here reaches them all.
IdeState applicationOpen()
{
    IdeState s;
    s.hasProject = s.anyProjectOpen = true;
    s.projectCanRun = true;
    s.projectLanguage = QStringLiteral("DelphiScript");
    s.hasItem = true; // the root is the current item after opening
    return s;
}

IdeState itemSelected()
{
    IdeState s = applicationOpen();
    s.itemLoaded = true;
    s.itemHasForm = s.itemHasScript = true;
    s.itemCanMove = true;
    return s;
}

// Both the item and the project's list of children count as changed, which is why FileSave and
// SaveProject are each enabled in this column alone.
IdeState modified()
{
    IdeState s = itemSelected();
    s.itemModified = true;
    s.projectChildrenChanged = true;
    return s;
}

// Built on itemSelected() and not on modified(), so the saving actions stay disabled here for want
// of changes and not because something runs.
IdeState running()
{
    IdeState s = itemSelected();
    s.itemRunning = true;
    s.projectAttached = true;
    s.debuggerConnected = true;
    return s;
}

// A stop is an addition to running, so actions such as DebugReset that need a running item remain
// enabled.
IdeState stopped()
{
    IdeState s = running();
    s.stopped = true;
    return s;
}

} // namespace

// Checks each listed action against six states. A new state needs a column in Case, a builder in
// states and a place in expected, all in the same order, plus a higher loop bound.
TEST(ActionTable, EnablingRulesOverTheStates)
{
    struct Case {
        const char* action;
        bool none, open, selected, changed, run, stop;
    };
    // clang-format off
    const Case cases[] = {
        //  action                 none   open   sel    mod    run    stop
        { "OpenProject",           true,  true,  true,  true,  true,  true  },
        { "FileNew",               true,  true,  true,  true,  true,  true  },
        { "FileOpen",              false, true,  true,  true,  true,  true  },
        { "BrowseForms",           false, true,  true,  true,  true,  true  },
        { "FileSave",              false, false, false, true,  false, false },
        { "FileSaveAs",            false, false, true,  true,  true,  true  },
        { "FileClose",             false, false, true,  true,  true,  true  },
        { "SaveProject",           false, false, false, true,  false, false },
        { "CloseAll",              false, true,  true,  true,  true,  true  },
        { "Switch",                false, false, true,  true,  false, false },
        { "ProjectCheckSyntax",    false, false, true,  true,  true,  true  },
        { "DebugRun",              false, true,  true,  true,  true,  true  },
        { "DebugStepOver",         false, false, false, false, false, true  },
        { "DebugShowExecutionPoint", false, false, false, false, false, true },
        { "DebugReset",            false, false, false, false, true,  true  },
        { "DebugRefresh",          false, false, false, false, true,  true  },
        { "ProjectImport",         false, false, false, false, false, false },
        { "Find",                  false, false, false, false, false, false },
        { "ViewMessages",          true,  true,  true,  true,  true,  true  },
    };
    // clang-format on
    const IdeState states[] = { noApplication(), applicationOpen(), itemSelected(), modified(), running(), stopped() };
    for (const Case& c : cases) {
        const ActionSpec* a = findStandardAction(QString::fromLatin1(c.action));
        // Ends the whole test on an unknown name, since the pointer is dereferenced just below.
        ASSERT_TRUE(a) << c.action;
        const bool expected[] = { c.none, c.open, c.selected, c.changed, c.run, c.stop };
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(isEnabled(*a, states[i]), expected[i]) << c.action << " in state " << i;
    }
}

// Each case starts from a fresh itemSelected(), checks the action, changes the state and checks
// again, so a failure points at one rule.
TEST(ActionTable, RulesThatHangOnOneFact)
{
    struct Case {
        const char* action;
        std::function<void(IdeState&)> change;
        bool before, after;
    };
    // The last two rows belong together: the paste flag enables pasting and leaves copying
    // disabled, so each command must look at its own flag.
    const Case cases[] = {
        // A library cannot run; stopped at a break it can continue.
        { "DebugRun", [](IdeState& s) { s.projectCanRun = false; }, true, false },
        { "FileSaveAs", [](IdeState& s) { s.itemCanMove = false; }, true, false },
        { "FileSaveAs", [](IdeState& s) { s.itemHasForm = s.itemHasScript = false; }, true, false },
        { "ProjectCompile", [](IdeState& s) { s.projectLanguage = QStringLiteral("VBScript"); }, true, false },
        { "Find", [](IdeState& s) { s.editorTab = true; }, false, true },
        { "EditAlign", [](IdeState& s) { s.designerActive = true; }, false, true },
        { "CommonEditPaste", [](IdeState& s) { s.editCommands = ecPaste; }, false, true },
        { "CommonEditCopy", [](IdeState& s) { s.editCommands = ecPaste; }, false, false },
    };
    for (const Case& c : cases) {
        const ActionSpec* a = findStandardAction(QString::fromLatin1(c.action));
        ASSERT_TRUE(a) << c.action;
        IdeState s = itemSelected();
        EXPECT_EQ(isEnabled(*a, s), c.before) << c.action;
        c.change(s);
        EXPECT_EQ(isEnabled(*a, s), c.after) << c.action;
    }
}

// Names are lookup keys for findStandardAction(), so a duplicate would hide one of the actions; a
// shared shortcut would make the key ambiguous.
TEST(ActionTable, NamesAreUniqueAndShortcutsAreNotShared)
{
    QSet<QString> names, shortcuts;
    for (const ActionSpec& a : standardActions()) {
        EXPECT_FALSE(names.contains(a.name)) << a.name.toStdString();
        names.insert(a.name);
        EXPECT_FALSE(a.text().isEmpty()) << a.name.toStdString();
        // Having no shortcut is allowed for any number of actions, so empty ones stay out of the
        // duplicate check.
        if (a.shortcut.isEmpty())
            continue;
        EXPECT_FALSE(shortcuts.contains(a.shortcut)) << a.shortcut.toStdString() << " twice";
        shortcuts.insert(a.shortcut);
    }
    EXPECT_EQ(findStandardAction(QStringLiteral("DebugRun"))->text(), QStringLiteral("Пуск"));
    EXPECT_TRUE(findStandardAction(QStringLiteral("DebugRunToCursor"))->hidden);
    ASSERT_TRUE(findStandardAction(QStringLiteral("DebugMode"))->checked);
}

TEST(RecentFiles, OrderCapAndStoredForm)
{
    RecentFiles r;
    // Seven paths go in and the cap is five, so 1 and 2 drop off the end and the newest, 7, comes
    // first.
    for (int i = 1; i <= 7; ++i)
        r.add(QStringLiteral("/p/%1.vlap").arg(i));
    EXPECT_EQ(r.entries(), (QStringList { "/p/7.vlap", "/p/6.vlap", "/p/5.vlap", "/p/4.vlap", "/p/3.vlap" }));
    // The list was 7, 6, 5, 4, 3 and becomes 4, 7, 6, 5, 3, still five entries. Removing 6 then
    // succeeds once and reports false the second time.
    r.add(QStringLiteral("/p/4.vlap")); // moves to the front, not twice
    EXPECT_EQ(r.entries().first(), QStringLiteral("/p/4.vlap"));
    EXPECT_EQ(r.entries().size(), 5);
    EXPECT_TRUE(r.remove(QStringLiteral("/p/6.vlap")));
    EXPECT_FALSE(r.remove(QStringLiteral("/p/6.vlap")));

    RecentFiles back;
    back.fromText(r.toText());
    EXPECT_EQ(back.entries(), r.entries());
    // Mixes both kinds of line end with a blank line and a repeated a. Reading keeps the order of
    // the text, first line first, and stops at five, so f and g are dropped.
    back.fromText(QStringLiteral("a\r\n\r\nb\na\nc\nd\ne\nf\ng"));
    EXPECT_EQ(back.entries(), (QStringList { "a", "b", "c", "d", "e" })) << "blank lines and repeats skipped, five kept";
}

// Loads defaults from a file that does not exist yet, saves changed values, then reads them back
// through a second store on the same file.
TEST(IdeOptions, DefaultsPersistenceAndTheLanguageKey)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("VelmoraIDE.opt"));
    {
        // The inner scope destroys the first store before the second one opens the file, so the
        // values checked later come from disk and not from shared memory.
        SettingsStore store(file);
        TIDEOptions o;
        o.load(store);
        EXPECT_TRUE(o.OpenRootItem);
        EXPECT_FALSE(o.ShowAdmin);
        EXPECT_FALSE(o.OpenLastProject);
        EXPECT_TRUE(o.ConfirmOnClose);
        EXPECT_TRUE(o.StoreDebugInfo);
        EXPECT_TRUE(o.StoreDesktop);
        EXPECT_EQ(o.ProjectsDir, TIDEOptions::defaultProjectsDir());
        EXPECT_EQ(o.DefaultScript, QStringLiteral("DelphiScript"));
        EXPECT_EQ(o.language(), QStringLiteral("ru"));
        o.OpenLastProject = true;
        o.StoreDesktop = false;
        o.ProjectsDir = QStringLiteral("/srv/apps/");
        o.DefaultScript = QStringLiteral("VBScript");
        // Changed on purpose and then not saved: the check after save() shows that the language
        // key is left out of it.
        o.Language = QStringLiteral("UKR");
        o.save(store);
        EXPECT_FALSE(store.contains(QStringLiteral("IDE/Language"))) << "saving the options leaves the language alone";
        ASSERT_TRUE(store.flush());
    }
    SettingsStore store(file);
    // A different default script is passed in, so finding VBScript after load() proves that the
    // stored value wins over the constructor's.
    TIDEOptions o(QStringLiteral("JavaScript"));
    o.load(store);
    EXPECT_TRUE(o.OpenLastProject);
    EXPECT_FALSE(o.StoreDesktop);
    EXPECT_EQ(o.ProjectsDir, QStringLiteral("/srv/apps/"));
    EXPECT_EQ(o.DefaultScript, QStringLiteral("VBScript"));
}

// Each row is checked twice: the code must map to the language, and that language must map back to
// the code that will be stored. The two codes can differ, as ENG reads as en and is stored again
// as ENU.
TEST(IdeOptions, LanguageCodesAsStoredAndAsLocaleNames)
{
    // Stored codes of older option files, locale names of languages added by translators,
    // and what falls back to the built-in Russian.
    const struct {
        const char* code;
        const char* language;
        const char* storedAgain;
    } rows[] = {
        { "RUS", "ru", "RUS" },
        { "ukr", "uk", "UKR" },
        { "ENU", "en", "ENU" },
        { "ENG", "en", "ENU" },
        { "hu", "hu", "hu" },
        { "de_DE", "de", "de" },
        { "", "ru", "RUS" },
        { "??", "ru", "RUS" },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(languageFromCode(QLatin1String(r.code)), QLatin1String(r.language)) << r.code;
        EXPECT_EQ(languageCode(languageFromCode(QLatin1String(r.code))), QLatin1String(r.storedAgain))
            << r.code;
    }
}

TEST(HelpKeyword, TakenFromTheActiveWindow)
{
    // TControl publishes Caption, TButton inherits it; TComponent does not.
    ClassFacts facts;
    // Answers true for an inherited property as well, so the first class that says yes is not
    // enough: the search has to go on to the base classes.
    facts.publishes = [](const QString& cls, const QString& p) {
        return p == QLatin1String("Caption") && (cls == QLatin1String("TButton") || cls == QLatin1String("TControl"));
    };
    // The chain runs from TButton to TControl to TComponent and ends with an empty string. Caption
    // is published by the first two, which makes TControl the expected class.
    facts.baseOf = [](const QString& cls) {
        if (cls == QLatin1String("TButton"))
            return QStringLiteral("TControl");
        if (cls == QLatin1String("TControl"))
            return QStringLiteral("TComponent");
        return QString();
    };
    struct Case {
        const char* name;
        HelpContext context;
        QString expected;
    };
    // Fills the facts of all windows at once, so that only the active window can decide which of
    // them becomes the keyword.
    auto ctx = [](ActiveWindow w) {
        HelpContext c;
        c.active = w;
        c.editorSelection = QStringLiteral("Show\r\nModal");
        c.inspectedClass = QStringLiteral("TButton");
        c.inspectedProperty = QStringLiteral("Caption");
        c.designerSelection = QStringLiteral("TEdit");
        c.paletteEntry = QStringLiteral("TTimer");
        return c;
    };
    // No class publishes Tag, so the keyword falls back to the inspected class alone, without a
    // comma or property.
    HelpContext unknownProperty = ctx(ActiveWindow::Inspector);
    unknownProperty.inspectedProperty = QStringLiteral("Tag");
    HelpContext noComponent = ctx(ActiveWindow::Inspector);
    noComponent.inspectedClass.clear();
    HelpContext longSelection = ctx(ActiveWindow::Editor);
    // Longer than the limit of 255, so 45 characters must be cut off.
    longSelection.editorSelection = QString(300, QLatin1Char('x'));
    const Case cases[] = {
        { "editor selection without its line break", ctx(ActiveWindow::Editor), QStringLiteral("ShowModal") },
        { "inspector: the most basic class that publishes it", ctx(ActiveWindow::Inspector), QStringLiteral("TControl,Caption") },
        { "inspector: property nobody publishes", unknownProperty, QStringLiteral("TButton") },
        { "inspector without a component", noComponent, QString() },
        { "designer selection", ctx(ActiveWindow::Designer), QStringLiteral("TEdit") },
        { "palette entry", ctx(ActiveWindow::MainWindow), QStringLiteral("TTimer") },
        { "another window", ctx(ActiveWindow::Other), QString() },
        { "cut to 255 characters", longSelection, QString(255, QLatin1Char('x')) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(helpKeyword(c.context, facts), c.expected) << c.name;
}

// A filter is a run of caption and pattern pairs joined by vertical bars. The kinds mix upper and
// lower case to show that extensions come out in lower case.
TEST(FileFilter, OpeningAndSavingFiltersAndKindIndex)
{
    const std::vector<RootKindEntry> kinds { { QStringLiteral("Приложения"), QStringLiteral("vlap"), { QStringLiteral("zvap") } },
        { QStringLiteral("Библиотеки"), QStringLiteral("VLAPL"), {} } };
    // For opening, a first pair gathers the extensions of every kind, and each kind then lists its
    // main extension before its alternatives.
    EXPECT_EQ(projectFilter(kinds, true),
        QStringLiteral("Все проекты (*.vlap;*.zvap;*.vlapl)|*.vlap;*.zvap;*.vlapl|Приложения (*.vlap;*.zvap)|*.vlap;*.zvap|"
                       "Библиотеки (*.vlapl)|*.vlapl|Все (*.*)|*.*"));
    // For saving, the combined pair and the alternative zvap disappear, leaving one extension for
    // each kind.
    EXPECT_EQ(projectFilter(kinds, false),
        QStringLiteral("Приложения (*.vlap)|*.vlap|Библиотеки (*.vlapl)|*.vlapl|Все (*.*)|*.*"));
    EXPECT_EQ(projectFilter({}, true), QStringLiteral("Все (*.*)|*.*"));
    struct Case {
        const char* ext;
        int index;
    };
    // A leading dot and letter case make no difference, and an alternative extension finds the
    // same kind as the main one. An unknown or empty extension gives -1.
    const Case cases[] = { { "vlap", 0 }, { ".VLAP", 0 }, { "zvap", 0 }, { ".vlapl", 1 }, { "txt", -1 }, { "", -1 } };
    for (const Case& c : cases)
        EXPECT_EQ(rootKindIndex(kinds, QString::fromLatin1(c.ext)), c.index) << c.ext;
}

} // namespace vmo::ide
