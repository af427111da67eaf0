// The main form: the next main form among open applications, the closing road, the help
// file; the splash and about box with and without a stored layout.

#include "framework/run/tests/run_env.h"

#include "framework/run/about_box.h"
#include "framework/project/kx_app.h"
#include "framework/run/kx_form.h"
#include "framework/run/main_form.h"

#include "platform/vcl/application.h"
#include "platform/vcl/stdctrls.h"

#include <QFile>

namespace vmo::kx::test {
namespace {

// Builds small applications as files, opens or runs them in process and checks what their main
// form, about box and splash do. A test fills an AppFileBuilder, then passes it to start, which
// runs the script, or to build, which only opens the file. Script activity is seen through the
// lines collected by printed(), and the main form's role through the shared vcl::Application
// instance. Closing finishes in steps, so tests call processPosted() before they look at what the
// posted events leave behind.
class MainForms : public RunTest {
protected:
    // Caption and title get the same text, so a test can expect that text wherever the title
    // serves as a fallback. The builder is returned unwritten, which lets the caller add a form,
    // attributes or meta values to the root before start or build.
    AppFileBuilder application(const QString& caption, const QString& script = QStringLiteral("begin end."))
    {
        AppFileBuilder app(ITEMID_MAINFORM, caption);
        app.root().title(caption).script(script);
        return app;
    }
    // Gives null when the root's object is absent or is no TMainForm. The tests dereference the
    // result unchecked, so pass a root that has been started.
    TMainForm* mainOf(TRootItem* root) { return qobject_cast<TMainForm*>(root->VCLObject.data()); }
};

// The start order sets the positions the answers depend on: A is 0, B is 1 and C is 2.
TEST_F(MainForms, NextMainFormAmongTheOpenApplications)
{
    TRootItem* a = start(application(QStringLiteral("A")), QStringLiteral("a.vlap"));
    EXPECT_EQ(NextMainForm(a), nullptr); // the only one
    TRootItem* b = start(application(QStringLiteral("B")), QStringLiteral("b.vlap"));
    TRootItem* c = start(application(QStringLiteral("C")), QStringLiteral("c.vlap"));
    EXPECT_EQ(NextMainForm(a), mainOf(b));
    EXPECT_EQ(NextMainForm(b), mainOf(c));
    // C is the last one, so the answer steps back to position 1 and does not wrap round to A.
    EXPECT_EQ(NextMainForm(c), mainOf(b));
    EXPECT_EQ(NextMainForm(nullptr), mainOf(a)); // not listed: position -1
}

// Closes three applications in start order. The role moves from A to B to C, and only the closing
// of C, with no successor left, sets terminated.
TEST_F(MainForms, ClosingMainFormsHandsTheRoleOnAndTheLastOneEndsTheLoop)
{
    vcl::Application* app = vcl::Application::instance();
    TRootItem* a = start(application(QStringLiteral("A")), QStringLiteral("a.vlap"));
    TRootItem* b = start(application(QStringLiteral("B")), QStringLiteral("b.vlap"));
    TRootItem* c = start(application(QStringLiteral("C")), QStringLiteral("c.vlap"));
    // Turns null when the root is destroyed, so its end can be observed without touching freed
    // memory.
    QPointer<TRootItem> first = a;
    mainOf(a)->close();
    // Checked before processPosted(): B takes the role, and is showing, within close() itself. The
    // release of A's root is checked only after the queue has run.
    EXPECT_EQ(app->mainForm(), mainOf(b));
    EXPECT_TRUE(mainOf(b)->isShowing());
    processPosted();
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(app->terminated());
    mainOf(b)->close();
    processPosted();
    EXPECT_EQ(app->mainForm(), mainOf(c));
    EXPECT_FALSE(app->terminated());
    mainOf(c)->close();
    // The loop is told to end inside close(), while the emptied project list is expected only
    // after the posted events.
    EXPECT_TRUE(app->terminated());
    processPosted();
    EXPECT_EQ(Projects().count(), 0);
}

// The script's OnClose answers caNone, which keeps the application open, yet the children's
// OnClose handlers still run. They run in reverse order of creation, so One and Two are heard as
// Two, One.
TEST_F(MainForms, AClosingRefusedByOnCloseStillTellsEveryMDIChildLastFirst)
{
    AppFileBuilder app = application(QStringLiteral("Shop"));
    app.root().form(formText(QStringLiteral("object Main: TMainForm\n  OnClose = Closing\nend\n")))
        .script(QStringLiteral("procedure Closing(Sender: TObject; var Action: TCloseAction);\nbegin\n  Action := caNone;\nend;\n\nbegin\nend."));
    TRootItem* root = start(app);
    QStringList heard;
    std::vector<QPointer<TKXForm>> children;
    for (const QString& name : { QStringLiteral("One"), QStringLiteral("Two") }) {
        auto* child = new TKXForm();
        child->setName(name);
        child->setFormStyle(vcl::fsMDIChild);
        child->show();
        // The name is captured by copy because the handler runs after the loop, when the loop's
        // reference is no longer valid. heard outlives the handlers, so a reference is enough
        // there.
        child->OnClose = [&heard, name](QObject*&, int&) { heard << name; };
        children.emplace_back(child);
    }
    mainOf(root)->close();
    EXPECT_EQ(heard, QStringList({ QStringLiteral("Two"), QStringLiteral("One") }));
    processPosted();
    EXPECT_TRUE(Projects().contains(root));
    EXPECT_FALSE(vcl::Application::instance()->terminated());
    // The children have no other owner in this test. A QPointer whose form is already gone yields
    // null, and deleting null does nothing.
    for (const auto& c : children)
        delete c.data();
}

TEST_F(MainForms, ScriptsHearTheSettingsEventsOfTheMainForm)
{
    AppFileBuilder app = application(QStringLiteral("Shop"));
    // The form text binds each event to a procedure by name. Restore prints the variable Shop,
    // which the main body sets, so the text "of the shop" proves that the body ran before the
    // event was fired.
    app.root()
        .form(formText(QStringLiteral("object Main: TMainForm\n  OnRestoreSetting = Restore\n  OnLoadresource = Resources\n"
                                      "  OnStoreSetting = Store\n  OnCreate = Created\n  OnDestroy = Gone\nend\n")))
        .script(QStringLiteral("var Shop;\n"
                               "procedure Restore(Sender: TObject); begin Debug.Print('restore ' + Sender.ClassName + ' of ' + Shop); end;\n"
                               "procedure Resources(Sender: TObject); begin Debug.Print('resources'); end;\n"
                               "procedure Store(Sender: TObject); begin Debug.Print('store'); end;\n"
                               "procedure Created(Sender: TObject); begin Debug.Print('create'); end;\n"
                               "procedure Gone(Sender: TObject); begin Debug.Print('destroy'); end;\n"
                               "begin\n  Shop := 'the shop';\n  Debug.Print('main');\nend."));
    TRootItem* root = start(app);
    // As the class library's form fires them before OnCreate, once the script can hear them.
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("main"), QStringLiteral("restore TMainForm of the shop"),
                             QStringLiteral("resources"), QStringLiteral("create") }));
    // Drops the startup lines so that the next expectation sees only what closing prints.
    printed().clear();
    ASSERT_EQ(root->ImplicitClose(), S_OK);
    processPosted();
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("store"), QStringLiteral("destroy") }));
}

TEST_F(MainForms, TheHelpFileIsAFullPathWhenItLiesBesideTheApplication)
{
    AppFileBuilder app = application(QStringLiteral("Shop"));
    app.root().attribute(QStringLiteral("HelpFile"), Variant(QStringLiteral("shop.qch")));
    TRootItem* root = start(app);
    // No such file exists yet, so the stored name is passed on unchanged.
    EXPECT_EQ(vcl::Application::instance()->helpFile(), QStringLiteral("shop.qch"));
    QFile help(path(QStringLiteral("shop.qch")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    // Activation works the name out again. Now that the file exists beside the application, the
    // bare name becomes its full path; an empty file is enough.
    mainOf(root)->ActivateMainForm();
    EXPECT_EQ(vcl::Application::instance()->helpFile(), path(QStringLiteral("shop.qch")));
    // Inside the development environment the main form leaves the application alone.
    vcl::Application::instance()->setHelpFile(QString());
    // The help file was emptied just before, so a write by ActivateMainForm would show. The flag
    // is put back straight after the call to keep it from reaching other tests.
    SetIdeRunning(true);
    mainOf(root)->ActivateMainForm();
    SetIdeRunning(false);
    EXPECT_EQ(vcl::Application::instance()->helpFile(), QString());
}

TEST_F(MainForms, TheAboutBoxTakesTheRootsTextsAndLayout)
{
    // Answers "(none)" for a label that does not exist, which keeps a missing label apart from one
    // with an empty text.
    const auto label = [](TAboutBox* box, const char* name) {
        auto* l = box->comp<vcl::Label>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("(none)");
    };
    // Without meta values: the title as product, the built-in texts otherwise.
    TRootItem* plain = build(application(QStringLiteral("Plain")), QStringLiteral("plain.vlap"));
    plain->ClearMetaInfo(); // a root always reads the six defaults; a script may drop them
    // The caller owns the returned box, so each one is deleted before the next is made.
    TAboutBox* box = CreateAppAbout(plain);
    EXPECT_EQ(label(box, "Product"), QStringLiteral("Plain"));
    EXPECT_EQ(label(box, "Version"), QStringLiteral("Версия 4.0"));
    EXPECT_EQ(label(box, "Copyright"), QStringLiteral("Велмора ®"));
    EXPECT_EQ(box->clientWidth(), 661);
    EXPECT_EQ(box->clientHeight(), 385);
    EXPECT_EQ(box->text(), QStringLiteral("О программе"));
    delete box;

    AppFileBuilder described = application(QStringLiteral("Shop"));
    described.root()
        .meta(QStringLiteral("ProductName"), QString(), Variant(QStringLiteral("Velmora Shop")))
        .meta(QStringLiteral("Version"), QString(), Variant(QStringLiteral("2.1")))
        .meta(QStringLiteral("Company"), QString(), Variant(QStringLiteral("Corner Ltd")))
        .meta(QStringLiteral("ReleaseYear"), QString(), Variant(QStringLiteral("2013")));
    TRootItem* shop = build(described, QStringLiteral("shop.vlap"));
    box = CreateAppAbout(shop);
    EXPECT_EQ(label(box, "Product"), QStringLiteral("Velmora Shop"));
    EXPECT_EQ(label(box, "Version"), QStringLiteral("2.1"));
    EXPECT_EQ(label(box, "Copyright"), QStringLiteral("Corner Ltd 2013"));
    delete box;

    // A stored layout without a Version label: the other texts still arrive.
    AppFileBuilder custom = application(QStringLiteral("Custom"));
    custom.root()
        .meta(QStringLiteral("Version"), QString(), Variant(QStringLiteral("9")))
        .stream(QStringLiteral("ABOUT"), formText(QStringLiteral("object AboutBox: TAboutBox\n"
                                                                 "  object Product: TLabel\n    Left = 5\n  end\n"
                                                                 "  object Extra: TLabel\n    Caption = 'Own layout'\n  end\n"
                                                                 "end\n")));
    TRootItem* own = build(custom, QStringLiteral("custom.vlap"));
    // With ProductName removed, the product text falls back to the title, "Custom", even when the
    // layout is a stored one.
    own->DeleteValue(Variant(QStringLiteral("ProductName")));
    box = CreateAppAbout(own);
    EXPECT_EQ(label(box, "Product"), QStringLiteral("Custom"));
    EXPECT_EQ(label(box, "Extra"), QStringLiteral("Own layout"));
    // The meta value "9" has no label to go to, and none is created for it.
    EXPECT_EQ(label(box, "Version"), QStringLiteral("(none)"));
    delete box;
}

// The root is only built, not started, so the splash is the work of ShowAppSplash alone.
TEST_F(MainForms, TheSplashComesAndGoesAndNeverClosesAFreedBox)
{
    TRootItem* root = build(application(QStringLiteral("Shop")));
    ShowAppSplash(root);
    QPointer<TAboutBox> splash = AboutBox();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isShowing());
    EXPECT_FALSE(splash->comp<vcl::Control>(QStringLiteral("BPanel"))->isVisible());
    HideAppSplash();
    // AboutBox() forgets the box at once, while the destruction of the box is checked only after
    // the posted events have run.
    EXPECT_EQ(AboutBox(), nullptr);
    processPosted();
    EXPECT_TRUE(splash.isNull());
    // A box freed by someone else is forgotten, so hiding does nothing.
    ShowAppSplash(root);
    delete AboutBox();
    EXPECT_EQ(AboutBox(), nullptr);
    HideAppSplash();
}

TEST_F(MainForms, AnApplicationWithASplashShowsItWhileItsScriptRuns)
{
    // One form alone prints nothing. The line therefore appears only if a second form exists while
    // the script body runs.
    AppFileBuilder app = application(QStringLiteral("Shop"),
        QStringLiteral("begin\n  if Screen.FormCount > 1 then Debug.Print('splash during the script');\nend."));
    app.root().attribute(QStringLiteral("ShowSplash"), Variant(true));
    start(app);
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("splash during the script") }));
    processPosted();
    EXPECT_EQ(AboutBox(), nullptr);
}

} // namespace
} // namespace vmo::kx::test
