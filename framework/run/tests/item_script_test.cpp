// Running item scripts and their script interface: the event walk of SetEvents, the order
// of a run, the name space, the item as a script object, RefEvent, evaluation and syntax
// checks, the project model's members as scripts use them.

#include "framework/run/tests/run_env.h"

#include "framework/run/debug_object.h"
#include "framework/project/item_designer.h"
#include "framework/run/item_script.h"
#include "framework/run/kx_form.h"

#include "platform/db/data/database.h"
#include "platform/db/data/transaction.h"
#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/script/debugger.h"
#include "platform/script/scripter.h"
#include "platform/vcl/menus.h"

namespace vmo::kx::test {

// A grid-like component with sub-objects three levels deep, each with an event.
class TestDeep : public vcl::Persistent {
    Q_OBJECT
public:
    using vcl::Persistent::Persistent;
    // The event on the third level below the grid. SetEvents does not go that deep, so a test can
    // fire it and expect silence.
    vcl::Event<QObject*> OnDeep;
};
// Second level below the grid, the deepest one whose events are still bound to script procedures.
class TestSummary : public vcl::Persistent {
    Q_OBJECT
public:
    explicit TestSummary(QObject* parent = nullptr) : vcl::Persistent(parent), deep(new TestDeep(this)) { }
    TestDeep* deep;
    vcl::Event<QObject*> OnSummary;
};
// First level below the grid. It creates its summary, which in turn creates the deep object, so a
// single grid brings the whole chain into being.
class TestController : public vcl::Persistent {
    Q_OBJECT
public:
    explicit TestController(QObject* parent = nullptr) : vcl::Persistent(parent), summary(new TestSummary(this)) { }
    TestSummary* summary;
    vcl::Event<QObject*> OnChanged;
};
// Top of the chain and the only one of the four classes that is a component, so it alone can stand
// as an object in form text.
class TestGrid : public vcl::Component {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the constructor be called through Qt's meta-object, without naming the
    // class at compile time.
    Q_INVOKABLE explicit TestGrid(QObject* owner = nullptr) : vcl::Component(owner), controller(new TestController(this)) { }
    TestController* controller;
    vcl::Event<QObject*> OnFocused;
};

namespace {

// Makes the four classes known to the form loader and to scripts under their T names. The form
// text of the SetEvents test depends on these names.
void registerTestGrid()
{
    // SetUp runs before each test, but the registry lives as long as the process, so the flag
    // limits the registration to one time.
    static bool done = false;
    if (done)
        return;
    done = true;
    using rtti::ClassBinding;
    ClassBinding<TestDeep>(QStringLiteral("TTestDeep"), QStringLiteral("TPersistent"))
        .event("OnDeep", "TNotifyEvent", vcl::eventSlot(&TestDeep::OnDeep));
    // The property is called Filter although the member is deep; form text reaches the third level
    // as DataController.Summary.Filter.
    ClassBinding<TestSummary>(QStringLiteral("TTestSummary"), QStringLiteral("TPersistent"))
        .property("Filter", [](TestSummary* s) { return s->deep; })
        .event("OnSummary", "TNotifyEvent", vcl::eventSlot(&TestSummary::OnSummary));
    ClassBinding<TestController>(QStringLiteral("TTestController"), QStringLiteral("TPersistent"))
        .property("Summary", [](TestController* c) { return c->summary; })
        .event("OnChanged", "TNotifyEvent", vcl::eventSlot(&TestController::OnChanged));
    // Of the four bindings only this one has a factory, since the sub-objects are created by their
    // owners and never by the loader.
    ClassBinding<TestGrid>(QStringLiteral("TTestGrid"), QStringLiteral("TComponent"))
        .factory()
        .property("DataController", [](TestGrid* g) { return g->controller; })
        .event("OnFocused", "TNotifyEvent", vcl::eventSlot(&TestGrid::OnFocused));
}

// Warnings of the process (the log of script errors), caught.
QStringList& warnings()
{
    // Shared by the message handler and the tests. A Qt message handler is a plain function
    // pointer and cannot carry a fixture object, so the list has to be static.
    static QStringList lines;
    return lines;
}

// Keeps the warnings that begin with Script error and drops all other messages while installed,
// since nothing is passed on to the previous handler. Output written through Qt's logging is
// therefore not visible during these tests.
void catchWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Script error")))
        warnings() << text;
}

// Fixture for the item script tests: it adds the grid classes and a log of script errors to the
// run environment. A test usually describes an application with AppFileBuilder, starts it, and
// then compares what the scripts printed and which warnings were caught.
class ItemScripts : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        registerTestGrid();
        // The list outlives the single test, so errors left by an earlier one must go before the
        // handler starts to collect.
        warnings().clear();
        m_previous = qInstallMessageHandler(catchWarnings);
    }
    void TearDown() override
    {
        // The handler goes back first, so that messages from the base tear-down reach the normal
        // log again.
        qInstallMessageHandler(m_previous);
        RunTest::TearDown();
    }
    // Evaluates in the scripter of the given item, so names resolve as they would in that item's
    // own script. The item must already have its Designer.
    static Variant eval(TProjectItem* item, const QString& expression) { return item->Designer->scripter().Evaluate(expression); }

    QtMessageHandler m_previous = nullptr;
};

// Put in front of a script so that its procedures can call Say. It has to come first, as Pascal
// needs a declaration before its use, and it moves the script's own lines down by five.
const char* const Printer = "procedure Say(const S: String);\nbegin\n  Debug.Print(S);\nend;\n\n";

TEST_F(ItemScripts, SetEventsFollowsSubObjectsTwoLevelsAndLeavesMenuClicksToActions)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
    // mnuSave has both an action and an OnClick of its own, while mnuPlain has only OnClick. The
    // grid binds one event on itself and one on each of the three levels below it.
    app.root()
        .form(formText(QStringLiteral("object Main: TMainForm\n"
                                      "  Menu = Menu1\n"
                                      "  object Actions: TActionList\n"
                                      "    object actSave: TAction\n"
                                      "      Caption = 'Save'\n"
                                      "      OnExecute = SaveExecute\n"
                                      "    end\n"
                                      "  end\n"
                                      "  object Menu1: TMainMenu\n"
                                      "    object mnuSave: TMenuItem\n"
                                      "      Action = actSave\n"
                                      "      OnClick = SaveClick\n"
                                      "    end\n"
                                      "    object mnuPlain: TMenuItem\n"
                                      "      Caption = 'Plain'\n"
                                      "      OnClick = PlainClick\n"
                                      "    end\n"
                                      "  end\n"
                                      "  object Grid1: TTestGrid\n"
                                      "    OnFocused = GridFocused\n"
                                      "    DataController.OnChanged = ControllerChanged\n"
                                      "    DataController.Summary.OnSummary = SummaryChanged\n"
                                      "    DataController.Summary.Filter.OnDeep = DeepChanged\n"
                                      "  end\n"
                                      "end\n")))
        .script(QString::fromLatin1(Printer)
            + QStringLiteral("procedure SaveExecute(Sender: TObject); begin Say('action'); end;\n"
                             "procedure SaveClick(Sender: TObject); begin Say('menu click'); end;\n"
                             "procedure PlainClick(Sender: TObject); begin Say('plain'); end;\n"
                             "procedure GridFocused(Sender: TObject); begin Say('focused'); end;\n"
                             "procedure ControllerChanged(Sender: TObject); begin Say('changed'); end;\n"
                             "procedure SummaryChanged(Sender: TObject); begin Say('summary'); end;\n"
                             "procedure DeepChanged(Sender: TObject); begin Say('deep'); end;\n"
                             "begin\nend."));
    TRootItem* root = start(app);
    ASSERT_EQ(root->State, isRunning);
    // A comparable copy of the scripter's binding record, with the component reduced to its class
    // name; the defaulted operator compares all four fields.
    struct Bound {
        QString component;
        QString event;
        QString proc;
        bool hook;
        bool operator==(const Bound&) const = default;
    };
    std::vector<Bound> bound;
    for (const auto& b : root->Designer->scripter().boundEvents())
        bound.push_back({ b.component ? b.component->metaObject()->className() : QString(), b.eventName, b.procName, b.hook });
    // The order matters: components as they stand in the form, and for the grid its own event
    // before those of its sub-objects, outer to inner. SaveClick is absent because the menu item
    // has an action, DeepChanged because it lies one level too deep.
    const std::vector<Bound> expected = {
        { QStringLiteral("vmo::vcl::Action"), QStringLiteral("OnExecute"), QStringLiteral("SaveExecute"), true },
        { QStringLiteral("vmo::vcl::MenuItem"), QStringLiteral("OnClick"), QStringLiteral("PlainClick"), true },
        { QStringLiteral("vmo::kx::test::TestGrid"), QStringLiteral("OnFocused"), QStringLiteral("GridFocused"), true },
        { QStringLiteral("vmo::kx::test::TestController"), QStringLiteral("OnChanged"), QStringLiteral("ControllerChanged"), true },
        { QStringLiteral("vmo::kx::test::TestSummary"), QStringLiteral("OnSummary"), QStringLiteral("SummaryChanged"), true },
    };
    ASSERT_EQ(bound.size(), expected.size());
    for (size_t i = 0; i < bound.size(); ++i)
        EXPECT_TRUE(bound[i] == expected[i]) << i << ": " << bound[i].component.toStdString() << '.' << bound[i].event.toStdString();

    vcl::Component* form = root->VCLObject.data();
    auto* menuSave = form->comp<vcl::MenuItem>(QStringLiteral("mnuSave"));
    // The click procedure is dropped completely: there is no handler on the event and no name left
    // in the binding either.
    EXPECT_FALSE(menuSave->OnClick.assigned());
    EXPECT_TRUE(menuSave->eventBinding(QStringLiteral("OnClick")).isEmpty());
    // This prints 'action' and not 'menu click': the click goes to the action, whose OnExecute
    // runs SaveExecute.
    menuSave->click();
    form->comp<vcl::MenuItem>(QStringLiteral("mnuPlain"))->click();
    auto* grid = form->comp<TestGrid>(QStringLiteral("Grid1"));
    grid->OnFocused(grid);
    grid->controller->OnChanged(grid->controller);
    grid->controller->summary->OnSummary(grid->controller->summary);
    // Fired like the others but bound to nothing, so the expected output ends with 'summary'.
    grid->controller->summary->deep->OnDeep(grid->controller->summary->deep);
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("action"), QStringLiteral("plain"), QStringLiteral("focused"), QStringLiteral("changed"),
                             QStringLiteral("summary") }));
}

TEST_F(ItemScripts, OnCreateRunsAfterTheMainBlockAndEveryAutoLoadChildAndAFailingChildIsLogged)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
    // Both events are named in the form, yet OnCreate must wait for the scripts: its procedure may
    // use what the main block and the loaded children set up.
    app.root()
        .form(formText(QStringLiteral("object Main: TMainForm\n  OnCreate = Created\n  OnDestroy = Destroyed\nend\n")))
        .script(QString::fromLatin1(Printer)
            + QStringLiteral("procedure Created(Sender: TObject); begin Say('root created'); end;\n"
                             "procedure Destroyed(Sender: TObject); begin Say('root destroyed'); end;\n"
                             "begin\n  Say('root main');\nend."));
    app.root().add(ITEMID_UNIT, QStringLiteral("Broken")).name(QStringLiteral("Broken")).autoLoad()
        .script(QStringLiteral("begin\n  Debug.Print('broken main');\n  raise Exception.Create('no luck');\nend."));
    app.root().add(ITEMID_DATAMODULE, QStringLiteral("Data")).name(QStringLiteral("Data")).autoLoad()
        .form(formText(QStringLiteral("object dmData: TKXDataModule\n  OnCreate = Created\nend\n")))
        .script(QString::fromLatin1(Printer)
            + QStringLiteral("procedure Created(Sender: TObject); begin Say('data created'); end;\nbegin\n  Say('data main');\nend."));
    TRootItem* root = start(app);
    // The root's main block comes first, then the children in their order, each finishing its own
    // OnCreate before the next step, and the root's OnCreate comes last. Broken prints once before
    // it raises.
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("root main"), QStringLiteral("broken main"), QStringLiteral("data main"),
                             QStringLiteral("data created"), QStringLiteral("root created") }));
    EXPECT_EQ(root->State, isRunning);
    EXPECT_EQ(root->ItemByName(QStringLiteral("Data"))->State, isRunning);
    TProjectItem* broken = root->ItemByName(QStringLiteral("Broken"));
    // A failed script puts the item back to isNone, while the root and the other child go on
    // running.
    EXPECT_EQ(broken->State, isNone);
    ASSERT_EQ(warnings().size(), 1);
    // The warning names the item and the line of the raise; the column after the colon is left
    // open.
    EXPECT_TRUE(warnings()[0].startsWith(QStringLiteral("Script error in Broken (3:"))) << warnings()[0].toStdString();
    EXPECT_TRUE(warnings()[0].endsWith(QStringLiteral("no luck")));
    // The taken-over OnDestroy runs when the script stops, not when the form is freed.
    printed().clear();
    // The form still exists at this point, so the output can only come from stopping the script.
    root->StopScript();
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("root destroyed") }));
}

// Applications keep their databases on data modules; the loader knows the data components,
// and passwords come from the user's credentials file, not from the application.
TEST_F(ItemScripts, DataModulesHoldDatabaseComponentsWithCredentialsFromTheUsersFile)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().form(formText(QStringLiteral("object Main: TMainForm\nend\n"))).script(QStringLiteral("begin end."));
    // The transaction refers to the database by its component name, and the script uses the same
    // name DB as a plain identifier.
    app.root().add(ITEMID_DATAMODULE, QStringLiteral("Data")).name(QStringLiteral("Data")).autoLoad()
        .form(formText(QStringLiteral("object dmData: TKXDataModule\n"
                                      "  object DB: TpFIBDatabase\n"
                                      "    DBName = 'localhost:/srv/shop.fdb'\n"
                                      "  end\n"
                                      "  object Tr: TpFIBTransaction\n"
                                      "    DefaultDatabase = DB\n"
                                      "  end\n"
                                      "end\n")))
        .script(QString::fromLatin1(Printer)
            + QStringLiteral("begin\n  Say(DB.DatabaseName + ' ' + BoolToStr(DB.Connected, True));\nend."));
    start(app);
    // DBName from the form shows up as DatabaseName, and loading the module does not open a
    // connection.
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("localhost:/srv/shop.fdb False") }));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();

    // The path is built from XDG_CONFIG_HOME, so the variable has to point to a writable directory
    // before this test runs.
    const QString conf = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/velmora/databases.conf");
    QDir().mkpath(QFileInfo(conf).path());
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The section header is the full database name, so it must match the string given to
    // setDatabaseName below, host and path included.
    f.write("[localhost:/srv/shop.fdb]\nUser=CASHIER\nPassword=secret\n");
    f.close();
    // Limits the file to its owner before the database object looks for the credentials.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    db::Database database;
    database.setDatabaseName(QStringLiteral("localhost:/srv/shop.fdb"));
    EXPECT_EQ(database.effectiveParams().user, "CASHIER");
    EXPECT_EQ(database.effectiveParams().password, "secret");
    // Removed again so that later tests do not find credentials for this database.
    QFile::remove(conf);
}

TEST_F(ItemScripts, TheNameSpaceReachesRelativesAndTheFixedObjectsAndFixedNamesWin)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().name(QStringLiteral("Lib")).script(QStringLiteral("begin end."));
    ItemBuilder& orders = app.root().add(ITEMID_UNIT, QStringLiteral("Orders"));
    orders.name(QStringLiteral("Orders")).script(QStringLiteral("var Marker;\nbegin\n  Marker := 'orders running';\nend."));
    orders.add(ITEMID_UNIT, QStringLiteral("Lines")).name(QStringLiteral("Lines")).script(QStringLiteral("begin end."));
    // The caption is Named but the item's name is Name, the same as a member that every item has.
    // This sets up the Orders.Name case below.
    orders.add(ITEMID_UNIT, QStringLiteral("Named")).name(QStringLiteral("Name")).script(QStringLiteral("begin end."));
    // A child that calls itself Root, to compete with the fixed name for the top item.
    orders.add(ITEMID_UNIT, QStringLiteral("Imposter")).name(QStringLiteral("Root")).script(QStringLiteral("begin end."));
    app.root().add(ITEMID_UNIT, QStringLiteral("Stock")).name(QStringLiteral("Stock")).script(QStringLiteral("begin end."));
    TRootItem* root = build(app);
    TProjectItem* item = root->ItemByName(QStringLiteral("Orders"));
    // Only Orders is run here. Its main block must have finished for Marker to hold a value.
    ASSERT_EQ(item->Run(), S_OK);
    // The expressions are evaluated inside Orders and go through the name space in turn: the item
    // itself, its parent and root, its children, its siblings and the fixed objects. ItemCount is
    // 3 for Lines, Named and Imposter.
    const struct {
        const char* expression;
        const char* expected;
    } rows[] = {
        { "Orders.ItemCaption", "Orders" },
        { "ItemCaption", "Orders" }, // Self's members unqualified
        { "ThisForm.ItemPath", "Orders" },
        { "Root.ItemCaption", "Lib" },
        { "Lib.ItemCaption", "Lib" },
        { "Parent.ItemCaption", "Lib" },
        { "Lines.ItemCaption", "Lines" },
        { "Stock.ItemCaption", "Stock" },
        { "Self.Lines.ItemCaption", "Lines" },
        { "Orders.Name", "Orders" },      // the item's own member, not the child named "Name"
        { "Self.Marker", "orders running" }, // the running script's globals after the item's members
        { "Application.ClassName", "TApplication" },
        { "Screen.ClassName", "TScreen" },
        { "Debug.ClassName", "TDebugObject" },
        { "ItemCount", "3" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(eval(item, QString::fromLatin1(r.expression)).toString(), QString::fromLatin1(r.expected)) << r.expression;
    // A child called like a fixed name does not hide the fixed one.
    EXPECT_EQ(eval(item, QStringLiteral("Root.ItemCaption")).toString(), QStringLiteral("Lib"));
    // A child's name gives the child whatever the call's arguments.
    EXPECT_EQ(eval(item, QStringLiteral("Self.Lines(1, 2).ItemCaption")).toString(), QStringLiteral("Lines"));
    // Calling CreateNameSpace again replaces, never grows.
    CreateNameSpace(*item);
    // A sibling's name still resolves after the name space has been built a second time.
    EXPECT_EQ(eval(item, QStringLiteral("Stock.ItemCaption")).toString(), QStringLiteral("Stock"));
}

TEST_F(ItemScripts, TheProjectModelAsScriptsSeeIt)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().name(QStringLiteral("Lib")).script(QStringLiteral("begin end."));
    // The child has no autoLoad, so it stays idle until an expression loads it.
    app.root().add(ITEMID_UNIT, QStringLiteral("Child")).name(QStringLiteral("Child"))
        .script(QStringLiteral("begin\n  Debug.Print('child ran');\nend."));
    TRootItem* root = start(app, QStringLiteral("lib.vlapl"));
    // Loading the same file again gives a second root of its own instead of the one already open,
    // which is why ProjectCount is 2.
    TRootItem* second = LoadProject(path(QStringLiteral("lib.vlapl")), true);
    ASSERT_TRUE(second);
    ASSERT_NE(second, root);
    // The order of the rows counts: the child's State is 0 until the Load row runs its script, and
    // 3, which is isRunning, after it. An unknown item name gives Null and raises nothing.
    const struct {
        const char* expression;
        const char* expected;
    } rows[] = {
        { "Application.ProjectCount", "2" },
        { "Application.Projects[0].ItemCaption", "Lib" },
        { "VarIsNull(Self.Items['nope'])", "True" },
        { "Self.Items[0].ItemCaption", "Child" },
        { "Self.Items['Child'].State", "0" },
        { "Self.Items['Child'].Load", "0" },
        { "Self.Items['Child'].State", "3" },
        { "isRunning", "3" },
        { "Self.MetaInfo['Version'].Name", "Version" },
        { "Self.Title", "Lib" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(eval(root, QString::fromLatin1(r.expression)).toString(), QString::fromLatin1(r.expected)) << r.expression;
    // Printed once, by the Load row; reading State before and after does not run the script.
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("child ran") }));
    const QString filePath = eval(root, QStringLiteral("Self.FilePath")).toString();
    // FilePath is the directory with its trailing slash, without the file name.
    EXPECT_EQ(filePath, dir.path() + u'/');
    // Debug.Print without a debugger goes nowhere; with one it is its output.
    printed().clear();
    const auto fallback = DebugPrintFallback;
    // The fallback is what normally feeds printed(). It is taken out so that Debug.Print has no
    // receiver left, and it must be put back below for the tests that follow.
    DebugPrintFallback = nullptr;
    eval(root, QStringLiteral("Debug.Print('unheard')"));
    {
        // The block limits the debugger's life: it is gone before the fallback is restored, and
        // its callback refers to the local list declared next to it.
        script::Debugger debugger;
        QStringList heard;
        debugger.onOutput = [&heard](const QString& s) { heard << s; };
        debugger.breakOnError = false;
        eval(root, QStringLiteral("Debug.Print('heard')"));
        EXPECT_EQ(heard, QStringList({ QStringLiteral("heard") }));
    }
    DebugPrintFallback = fallback;
    // Neither text reached the normal output: the first had no receiver and the second went to the
    // debugger.
    EXPECT_TRUE(printed().isEmpty());
    // Only a debug object may take the variable's place.
    EXPECT_THROW(eval(root, QStringLiteral("Debug := Application")), std::exception);
}

TEST_F(ItemScripts, RefEventEvaluateAndCheckSyntax)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root()
        .form(formText(QStringLiteral("object Main: TMainForm\n  object Button1: TButton\n  end\nend\n")))
        .script(QString::fromLatin1(Printer) + QStringLiteral("procedure Clicked(Sender: TObject); begin Say('clicked'); end;\n"
                                                              "var Counter;\nbegin\n  Counter := 41;\nend."));
    TRootItem* root = start(app);
    auto* button = root->VCLObject->comp<vcl::Control>(QStringLiteral("Button1"));
    // RefEvent trims the procedure name, so the blanks around Clicked do no harm.
    RefEvent(*root, button, QStringLiteral("OnClick"), QStringLiteral(" Clicked "));
    button->click();
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("clicked") }));
    // The event name is matched without regard to case, and a blank procedure name removes the
    // binding.
    RefEvent(*root, button, QStringLiteral("onclick"), QStringLiteral("  "));
    button->click();
    // Still the one line from before, so the second click ran nothing.
    EXPECT_EQ(printed().size(), 1);
    EXPECT_TRUE(root->Designer->scripter().boundEvents().empty());

    // The expression sees the running script's globals: the main block set Counter to 41, so the
    // result is 42.
    EXPECT_EQ(EvaluateScript(*root, QStringLiteral("Counter + 1")), 42);
    // Kept for comparison: evaluating must leave the item's script text as it was, even when the
    // expression raises, and the globals must survive as well.
    const QString text = root->Designer->scripter().scriptText();
    EXPECT_THROW(EvaluateScript(*root, QStringLiteral("1 div 0")), std::exception);
    EXPECT_EQ(root->Designer->scripter().scriptText(), text);
    EXPECT_EQ(EvaluateScript(*root, QStringLiteral("Counter")), 41);

    int line = 0, column = 0;
    QString message;
    EXPECT_TRUE(CheckSyntax(*root, line, column, message));
    // The faulty assignment is on the second line, which is the line reported. The check only
    // reads the text and does not run it.
    root->Designer->scripter().setScriptText(QStringLiteral("begin\n  Counter := ;\nend."));
    EXPECT_FALSE(CheckSyntax(*root, line, column, message));
    EXPECT_EQ(line, 2);
    EXPECT_FALSE(message.isEmpty());
}

TEST_F(ItemScripts, FormItemOperations)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().script(QStringLiteral("begin end."));
    // OnLoadresource is bound in the form, so each load of resources leaves one printed line that
    // can be counted.
    app.root().add(ITEMID_FORM, QStringLiteral("Orders")).name(QStringLiteral("Orders"))
        .form(formText(QStringLiteral("object Orders: TKXForm\n  OnLoadresource = Loaded\nend\n")))
        .script(QString::fromLatin1(Printer) + QStringLiteral("procedure Loaded(Sender: TObject); begin Say('resources'); end;\nbegin\nend."));
    // The class is not registered, so this form cannot be built although the item itself is valid.
    app.root().add(ITEMID_FORM, QStringLiteral("Foreign")).name(QStringLiteral("Foreign"))
        .form(formText(QStringLiteral("object Foreign: TNoSuchForm\nend\n"))).script(QStringLiteral("begin end."));
    // With neither form nor script the item has nothing to load.
    app.root().add(ITEMID_FORM, QStringLiteral("Missing")).name(QStringLiteral("Missing")).noScript();
    TRootItem* root = start(app, QStringLiteral("lib.vlapl"));
    TProjectItem* orders = root->ItemByName(QStringLiteral("Orders"));
    ASSERT_EQ(orders->Run(), S_OK); // runs, then shows
    auto* form = qobject_cast<TKXForm*>(orders->VCLObject.data());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isShowing());
    // The event was already raised once while Run was creating the form.
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("resources") })); // AfterCreateEvents
    ItemLoadresource(*orders);
    // The explicit call raises the event again, which makes two lines in all.
    EXPECT_EQ(printed().size(), 2);
    EXPECT_EQ(ItemGetSearchtext(*orders), QString());
    // A form that cannot be read leaves the item without one: ShowModal gives 0.
    EXPECT_EQ(ShowItemFormModal(*root->ItemByName(QStringLiteral("Foreign"))), 0);
    // An item that cannot load raises.
    EXPECT_THROW(ShowItemForm(*root->ItemByName(QStringLiteral("Missing"))), OleError);
}

TEST_F(ItemScripts, TheFormsTabStripIsReadOnlyToScripts)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().script(QStringLiteral("begin end."));
    // The script reads the property first and finds nil, then tries to assign it. Only a refused
    // assignment reaches the except branch; an accepted one would print 'written'. Assigning nil
    // keeps the value itself harmless, so the refusal is about writing as such.
    app.root().add(ITEMID_FORM, QStringLiteral("Orders")).name(QStringLiteral("Orders"))
        .form(formText(QStringLiteral("object Orders: TKXForm\nend\n")))
        .script(QString::fromLatin1(Printer) + QStringLiteral("begin\n"
                                                              "  if not Assigned(MDIParams.MDITabControl) then Say('read');\n"
                                                              "  try\n"
                                                              "    MDIParams.MDITabControl := nil;\n"
                                                              "    Say('written');\n"
                                                              "  except\n"
                                                              "    Say('refused');\n"
                                                              "  end;\n"
                                                              "end."));
    TRootItem* root = start(app, QStringLiteral("lib.vlapl"));
    ASSERT_EQ(root->ItemByName(QStringLiteral("Orders"))->Run(), S_OK);
    // The caught warnings are added to the failure message, because a script that stops early
    // would otherwise show only as missing output.
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("read"), QStringLiteral("refused") })) << warnings().join(u'\n').toStdString();
}

TEST_F(ItemScripts, CodeTemplatesOfTheTwoLanguages)
{
    // Templates are looked up by language name and come back in a fixed order, which the indexes
    // below rely on.
    const auto vb = rtti::Registry::instance().templates(QStringLiteral("VBScript"));
    ASSERT_EQ(vb.size(), 2u);
    EXPECT_EQ(vb[0].name, QStringLiteral("sub"));
    // The texts are compared character by character, including the line break written as \n\r in
    // that order.
    EXPECT_EQ(vb[0].text, QStringLiteral("sub |\n\rend sub"));
    EXPECT_EQ(vb[1].text, QStringLiteral("function |\n\rend function"));
    const auto js = rtti::Registry::instance().templates(QStringLiteral("JavaScript"));
    ASSERT_EQ(js.size(), 2u);
    // The JavaScript templates are told apart by description here, since the first one has an
    // empty name.
    EXPECT_EQ(js[0].name, QString());
    EXPECT_EQ(js[0].description, QStringLiteral("function declaration"));
    EXPECT_EQ(js[0].text, QStringLiteral("function |{\n\r}"));
    EXPECT_EQ(js[1].text, QStringLiteral("if (|)\n\relse"));
}

} // namespace
} // namespace vmo::kx::test

#include "item_script_test.moc"
