// Base forms: the character set spread, the form messages as scripts send them, the MDI
// furniture through a form's life, activation, the close of an item's MDI child.

#include "framework/run/tests/run_env.h"

#include "framework/run/kx_form.h"
#include "framework/run/main_form.h"
#include "framework/run/window_list.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/strings.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

namespace vmo::kx::test {

// A component with the grid suite's extra font properties, and one owning another.
class TestFonts : public vcl::Component {
    Q_OBJECT
public:
    // The fonts have the component as their parent and are destroyed with it.
    Q_INVOKABLE explicit TestFonts(QObject* owner = nullptr)
        : vcl::Component(owner), groupFont(new vcl::Font(this)), headerFont(new vcl::Font(this)) { }
    vcl::Font* groupFont;
    vcl::Font* headerFont;
};

// A form class as the templates derive them: a member and an override of a virtual that
// handlers of the closing events reach through the sender.
class TDerivedForm : public TKXForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDerivedForm(QObject* owner = nullptr) : TKXForm(owner) { }
    // Answers from a derived member through a virtual call. Once the derived destructor has run,
    // the base version would answer instead, so this text shows that the object is still whole.
    QString GetSearchtext() override { return member; }
    QString member = QStringLiteral("derived");
};

class TDerivedMainForm : public TMainForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDerivedMainForm(QObject* owner = nullptr) : TMainForm(owner) { }
    // Read after a cast to this class; the cast fails once the derived part is gone.
    QString member = QStringLiteral("derived main");
};

namespace {

void registerTestFonts()
{
    // The registry belongs to the process while SetUp runs for each test, so the classes are
    // registered the first time only.
    static bool done = false;
    if (done)
        return;
    done = true;
    rtti::ClassBinding<TDerivedForm>(QStringLiteral("TDerivedForm"), QStringLiteral("TKXForm")).factory();
    rtti::ClassBinding<TDerivedMainForm>(QStringLiteral("TDerivedMainForm"), QStringLiteral("TMainForm")).factory();
    // Neither property is called plain "Font": the character set has to reach fonts under other
    // names as well.
    rtti::ClassBinding<TestFonts>(QStringLiteral("TTestFonts"), QStringLiteral("TComponent"))
        .factory()
        .property("GroupFont", [](TestFonts* t) { return t->groupFont; })
        .property("HeaderFont", [](TestFonts* t) { return t->headerFont; });
}

// Every font of the fixture: the form's, a label's, both fonts of a TTestFonts and those of
// a TTestFonts owned by it.
std::vector<vcl::Font*> fixtureFonts(vcl::Component* root)
{
    // Needs addFixtureComponents to have run on the same root. Nested is looked up in Fonts1, its
    // owner, not in the root.
    auto* fonts = root->comp<TestFonts>(QStringLiteral("Fonts1"));
    auto* nested = fonts->comp<TestFonts>(QStringLiteral("Nested"));
    std::vector<vcl::Font*> out { fonts->groupFont, fonts->headerFont, nested->groupFont, nested->headerFont };
    // A form gives six fonts and must have been built with its label. A data module is no form and
    // gives the four of the two TTestFonts.
    if (auto* form = qobject_cast<vcl::Form*>(root)) {
        out.push_back(form->font());
        out.push_back(form->comp<vcl::Label>(QStringLiteral("Label1"))->font());
    }
    return out;
}

// Builds a component with fonts, another one inside it, and a timer without any font, which the
// spread has to pass over.
void addFixtureComponents(vcl::Component* root, bool withLabel)
{
    auto* fonts = new TestFonts(root);
    fonts->setName(QStringLiteral("Fonts1"));
    (new TestFonts(fonts))->setName(QStringLiteral("Nested"));
    (new vcl::Timer(root))->setName(QStringLiteral("NoFonts"));
    if (withLabel) {
        auto* label = new vcl::Label(root);
        label->setName(QStringLiteral("Label1"));
        // The cast is unchecked, so withLabel may be true only for a root that is a control. The
        // data module is built without a label.
        label->setParentControl(static_cast<vcl::Control*>(root));
    }
}

// Stops at the first font that differs. An empty list counts as a match.
bool allCharset(const std::vector<vcl::Font*>& fonts, int charset)
{
    for (vcl::Font* f : fonts)
        if (f->charset() != charset)
            return false;
    return true;
}

class BaseForms : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        registerTestFonts();
        // The form exists in every test here but is not yet the application's main form. A test
        // calls makeMain when it needs that, so the case without a main form can be tried too.
        main = new TMainForm();
        main->setName(QStringLiteral("Main"));
        // Differs from the 1 that the other fonts start with or are reset to, so a font that took
        // over the main form's value can be told apart.
        main->font()->setCharset(204);
    }
    void TearDown() override
    {
        // The application lets go of the form before it is deleted. The pointer is a QPointer, so
        // a form that a test has already destroyed makes the delete do nothing.
        vcl::Application::instance()->setMainForm(nullptr);
        delete main.data();
        // Lets posted work run while the fixture is still up, before the base class takes it down.
        processPosted();
        RunTest::TearDown();
    }
    void makeMain() { vcl::Application::instance()->setMainForm(main); }

    QPointer<TMainForm> main;
};

// Runs the same steps twice. With a main form the fonts must end at 204, without one they stay at
// the 1 that reset gave them, while OnLoadresource fires in both runs.
TEST_F(BaseForms, TheMainFormsCharsetSpreadsOverEveryFontAndNothingChangesWithoutAMainForm)
{
    for (const bool withMain : { true, false }) {
        SCOPED_TRACE(withMain ? "main form" : "no main form");
        vcl::Application::instance()->setMainForm(withMain ? main.data() : nullptr);
        const int expected = withMain ? 204 : 1;
        int loaded = 0;
        // Puts the fonts back to 1 between steps, so a pass shows the work of that step and not of
        // the one before.
        auto reset = [](vcl::Component* root) {
            for (vcl::Font* f : fixtureFonts(root))
                f->setCharset(1);
        };
        // At creation (the form's own font; its components come from its stream later).
        auto* form = new TKXForm();
        EXPECT_EQ(form->font()->charset(), expected);
        addFixtureComponents(form, true);
        form->OnLoadresource = [&loaded](QObject*&) { ++loaded; };
        // After the script ran.
        reset(form);
        form->AfterCreateEvents();
        EXPECT_TRUE(allCharset(fixtureFonts(form), expected));
        // The counter goes 1, 2, 3 over the three steps: the event must fire once in each.
        EXPECT_EQ(loaded, 1);
        // Loadresource.
        reset(form);
        form->Loadresource();
        EXPECT_TRUE(allCharset(fixtureFonts(form), expected));
        EXPECT_EQ(loaded, 2);
        // Message 1124, as scripts send it.
        reset(form);
        // SendMessage returns after the form has handled the message, so the result can be checked
        // without processing posted events.
        vcl::SendMessage(form->handle(), SX_LOADRESOURCE);
        EXPECT_TRUE(allCharset(fixtureFonts(form), expected));
        EXPECT_EQ(loaded, 3);
        delete form;
        // A data module, when its stream has been read.
        auto* dm = new TKXDataModule();
        addFixtureComponents(dm, false);
        // Called directly in place of a stream reader, which makes this call when it has finished
        // a component.
        dm->loaded();
        EXPECT_TRUE(allCharset(fixtureFonts(dm), expected));
        delete dm;
    }
}

// The application has no main form set here: the form that receives the message passes its own
// character set to its components and to the screen's fonts.
TEST_F(BaseForms, MessageLoadresourceOnTheMainFormReachesTheScreensFonts)
{
    addFixtureComponents(main, true);
    vcl::Screen* screen = vcl::Screen::instance();
    const std::vector<vcl::Font*> screenFonts { screen->iconFont(), screen->hintFont(), screen->menuFont() };
    for (vcl::Font* f : fixtureFonts(main))
        f->setCharset(1);
    // The form's own font is among the fixture fonts, so the loop above has just set it to 1. It
    // is the source of the spread and has to be set again after the loop.
    main->font()->setCharset(204);
    for (vcl::Font* f : screenFonts)
        f->setCharset(1);
    int loaded = 0;
    main->OnLoadresource = [&loaded](QObject*&) { ++loaded; };
    vcl::SendMessage(main->handle(), SX_LOADRESOURCE);
    EXPECT_TRUE(allCharset(fixtureFonts(main), 204));
    EXPECT_TRUE(allCharset(screenFonts, 204));
    EXPECT_EQ(loaded, 1);
}

TEST_F(BaseForms, FormMessagesThroughTheHandleTable)
{
    // With a main form in place its 204 could spread, which gives the design-time check for an
    // unchanged 1 its meaning.
    makeMain();
    // 1124 at design time: no fonts, but the event.
    {
        auto* form = new TKXForm();
        addFixtureComponents(form, true);
        // Set after the components are added and before the message is sent, so only the handling
        // of the message runs under it.
        form->setDesigning(true);
        int loaded = 0;
        form->OnLoadresource = [&loaded](QObject*&) { ++loaded; };
        vcl::SendMessage(form->handle(), SX_LOADRESOURCE);
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(form->comp<TestFonts>(QStringLiteral("Fonts1"))->groupFont->charset(), 1);
        delete form;
    }
    // 1125: OnRefreshData once; its exception goes nowhere (no error box).
    {
        auto* form = new TKXForm();
        int refreshed = 0;
        // Counts before it throws, so the 1 below shows that the handler was reached and was not
        // called again after the failure.
        form->OnRefreshData = [&refreshed](QObject*&) {
            ++refreshed;
            throw rtti::Error(QStringLiteral("refresh failed"));
        };
        vcl::SendMessage(form->handle(), SX_REFRESHDATA);
        EXPECT_EQ(refreshed, 1);
        // The prompter records the dialogs that would have opened; an empty list means that the
        // error showed no box.
        EXPECT_TRUE(prompter.calls().empty());
        delete form;
    }
    // 1126: shown; closes only when CanClose stays true and the action is caFree.
    const struct {
        const char* name;
        bool hasOnClose;
        bool canClose;
        bool freed;
    } rows[] = {
        { "no OnClose", false, true, false },
        { "caFree", true, true, true },
        { "CloseQuery refuses", true, false, false },
    };
    // With no OnClose the form is shown and stays, although OnCloseQuery agrees. With caFree it is
    // destroyed. When CanClose is false, the caFree handler must have no effect.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QPointer<TKXForm> form = new TKXForm();
        if (r.hasOnClose)
            form->OnClose = [](QObject*&, int& action) { action = vcl::caFree; };
        const bool canClose = r.canClose;
        form->OnCloseQuery = [canClose](QObject*&, bool& can) { can = canClose; };
        vcl::SendMessage(form->handle(), SX_CLOSEAPPLICATION);
        ASSERT_TRUE(form); // never freed under its own message
        // A form on its way out is already hidden here, but its destruction waits for the posted
        // events below.
        EXPECT_EQ(form->isShowing(), !r.freed);
        processPosted();
        EXPECT_EQ(form.isNull(), r.freed);
        // In the caFree row the pointer is null by now and this does nothing; in the others it
        // removes the form that stayed.
        delete form.data();
    }
}

// Follows one MDI child through reading, caption changes, activation and destruction, and watches
// its three traces in the main form: a tool button, a menu list entry and a tab.
TEST_F(BaseForms, MDIFurnitureFromCreationToDestruction)
{
    auto* bars = new vcl::ToolBar(main);
    bars->setName(QStringLiteral("Bar0"));
    bars->setParentControl(main);
    // The second tool bar, at index 1 counted from 0. MDIWindowsBarIndex = 1 in the form text must
    // pick this one and leave Bar0 alone.
    auto* windowBar = new vcl::ToolBar(main);
    windowBar->setName(QStringLiteral("Bar1"));
    windowBar->setParentControl(main);
    auto* list = new TdxBarListItem(main);
    list->setName(QStringLiteral("WindowList"));
    auto* tabs = new vcl::TabControl(main);
    tabs->setName(QStringLiteral("Tabs"));
    tabs->setParentControl(main);
    auto* images = new vcl::ImageList(main);
    images->setName(QStringLiteral("Images"));
    // The colours tell the images apart by index: red 0, green 1, blue 2.
    for (const QColor c : { Qt::red, Qt::green, Qt::blue }) {
        QPixmap p(16, 16);
        p.fill(c);
        images->add(p);
    }
    tabs->setImages(images);
    makeMain();
    main->show();

    QPointer<TKXForm> child = new TKXForm();
    vcl::readComponent(formText(QStringLiteral("object Orders: TKXForm\n"
                                               "  FormStyle = fsMDIChild\n"
                                               "  MDIParams.MDIWindowsBarIndex = 1\n"
                                               "  MDIParams.MDIMenuList = Main.WindowList\n"
                                               "  MDIParams.MDIMenuCaption = 'Orders'\n"
                                               "  MDIParams.MDIButtonCaption = 'Ord'\n"
                                               "  MDIParams.ImageList = Main.Images\n"
                                               "  MDIParams.ImageIndex = 1\n"
                                               "end\n")),
        child);
    TMDIParams* p = child->MDIParams();
    p->SetMDITabControl(tabs); // the program's to set (the main form's template)
    // References are fixed up after the stream: the tab comes with the next button caption.
    EXPECT_EQ(tabs->tabs()->count(), 0);
    // The same caption as in the stream. Setting it again must still add the missing tab, since
    // the tab control was given after the stream had been read.
    p->SetMDIButtonCaption(QStringLiteral("Ord"));
    EXPECT_EQ(p->WindowBar(), windowBar);
    ASSERT_TRUE(p->WindowButton());
    // The application owns the button and the bar merely holds it, so neither owner goes with the
    // child form. The form has to remove the button itself, as checked at the end.
    EXPECT_EQ(p->WindowButton()->owner(), vcl::Application::instance());
    EXPECT_EQ(p->WindowButton()->parentControl(), windowBar);
    EXPECT_EQ(p->WindowButton()->text(), QStringLiteral("Ord"));
    EXPECT_TRUE(p->WindowButton()->down());
    ASSERT_EQ(list->Items()->count(), 1);
    EXPECT_EQ(list->Items()->get(0), QStringLiteral("Orders"));
    ASSERT_EQ(tabs->tabs()->count(), 1);
    EXPECT_EQ(tabs->tabs()->get(0), QStringLiteral("Ord"));

    // Captions follow.
    p->SetMDIMenuCaption(QStringLiteral("Orders of May"));
    EXPECT_EQ(list->Items()->get(0), QStringLiteral("Orders of May"));
    // The menu caption becomes the form's own title too.
    EXPECT_EQ(child->text(), QStringLiteral("Orders of May"));
    p->SetMDIButtonCaption(QStringLiteral("May"));
    EXPECT_EQ(p->WindowButton()->text(), QStringLiteral("May"));
    EXPECT_EQ(tabs->tabs()->get(0), QStringLiteral("May"));
    // The image index applies below the list's count only.
    p->SetImageIndex(2);
    // Looks at the middle of the 16 by 16 icon, where image 2 must show blue instead of the green
    // set by the stream.
    const QImage blue = child->widget()->windowIcon().pixmap(16).toImage();
    EXPECT_EQ(blue.pixelColor(8, 8), QColor(Qt::blue));
    // Three images make 2 the last valid index. Index 3 is ignored and the icon stays blue.
    p->SetImageIndex(3);
    EXPECT_EQ(child->widget()->windowIcon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::blue));

    // Activation presses the button, selects the tab and refreshes once for each.
    int refreshed = 0;
    child->OnRefreshData = [&refreshed](QObject*&) { ++refreshed; };
    // Released first, so that finding it pressed below proves the activation did it.
    p->WindowButton()->setDown(false);
    child->activated(true);
    EXPECT_TRUE(p->WindowButton()->down());
    EXPECT_EQ(tabs->tabIndex(), 0);
    // A single activation gives two refreshes, one for the button and one for the tab.
    EXPECT_EQ(refreshed, 2);

    // A second form on a tab control that never held its tab takes nothing away.
    auto* otherTabs = new vcl::TabControl(main);
    // This entry belongs to nobody's form. The loose form gets the tab control but no button
    // caption, so it has no tab to remove when it is deleted.
    otherTabs->tabs()->add(QStringLiteral("foreign"));
    auto* loose = new TKXForm();
    loose->MDIParams()->SetMDITabControl(otherTabs);
    delete loose;
    EXPECT_EQ(otherTabs->tabs()->count(), 1);

    // Destruction takes the entry, the button and the tab.
    QPointer<vcl::ToolButton> button = p->WindowButton();
    // The button pointer is taken before this line because p belongs to the form and is not to be
    // used afterwards.
    delete child.data();
    EXPECT_EQ(list->Items()->count(), 0);
    EXPECT_TRUE(button.isNull());
    EXPECT_EQ(tabs->tabs()->count(), 0);
}

// At design time the MDI settings are kept for later and have no visible effect. At run time the
// MDI style alone must not bring up a form that was not shown.
TEST_F(BaseForms, DesignTimeSettersOnlyStoreAndAHiddenFormStaysHiddenAsMDIChild)
{
    auto* list = new TdxBarListItem(main);
    makeMain();
    auto* form = new TKXForm();
    form->setText(QStringLiteral("designed"));
    form->setDesigning(true);
    form->setFormStyle(vcl::fsMDIChild);
    form->MDIParams()->SetMDIMenuList(list);
    form->MDIParams()->SetMDIMenuCaption(QStringLiteral("Caption"));
    // At run time the menu caption would replace this title and add a list entry. Here the form
    // keeps both as they were, while the caption can still be read back.
    EXPECT_EQ(form->text(), QStringLiteral("designed"));
    EXPECT_EQ(list->Items()->count(), 0);
    EXPECT_EQ(form->MDIParams()->MDIMenuCaption(), QStringLiteral("Caption"));
    delete form;

    // No design mode this time, so the style takes its run-time path.
    auto* hidden = new TKXForm();
    hidden->setFormStyle(vcl::fsMDIChild);
    EXPECT_FALSE(hidden->isShowing());
    delete hidden;
}

// How a handler of the closing events sees its form: the class scripts see, and what only
// the derived form knows.
QString seenBy(QObject* sender)
{
    const Variant v = rtti::VarFromObject(sender);
    QString derived = QStringLiteral("base parts only");
    // The cast follows the object's current dynamic type. If the derived destructor has already
    // run, both casts fail and "base parts only" remains in the result.
    if (auto* d = qobject_cast<TDerivedForm*>(sender))
        derived = d->GetSearchtext();
    else if (auto* m = qobject_cast<TDerivedMainForm*>(sender))
        derived = m->member;
    // For a whole object this gives, for example, "TDerivedForm derived".
    return rtti::dispatchOf(v)->className() + u' ' + derived;
}

// Frees a form in four ways, each with a base form and a main form. Both closing events must
// arrive before the derived part of the object is destroyed, whichever way is taken.
TEST_F(BaseForms, ClosingEventsSeeTheWholeDerivedFormHoweverItIsFreed)
{
    makeMain();
    const struct {
        const char* way;
        std::function<void(vcl::Form* form, QPointer<vcl::Component>& owner)> free;
    } ways[] = {
        { "Free", [](vcl::Form* f, QPointer<vcl::Component>&) { f->free(); } },
        { "Release", [](vcl::Form* f, QPointer<vcl::Component>&) { f->release(); processPosted(); } },
        { "Free from a script",
            [](vcl::Form* f, QPointer<vcl::Component>&) {
                // Takes the route of a script: the member is looked up by name on the object's
                // dispatch and then called without arguments.
                const Variant v = rtti::VarFromObject(f);
                rtti::Dispatch* d = rtti::dispatchOf(v);
                rtti::MemberRef free;
                ASSERT_TRUE(d->lookup(QStringLiteral("Free"), free));
                rtti::CallArgs none;
                d->call(free, none);
            } },
        { "its owner freed", [](vcl::Form*, QPointer<vcl::Component>& owner) { delete owner.data(); } },
    };
    for (const auto& w : ways) {
        for (const bool mainForm : { false, true }) {
            SCOPED_TRACE(std::string(w.way) + (mainForm ? ", main form" : ", base form"));
            // A plain component owns the form, so that the last way can destroy the form by
            // deleting its owner alone.
            QPointer<vcl::Component> owner = new vcl::Component();
            // The cast gives both branches a common type, which the conditional expression needs.
            vcl::Form* form = mainForm ? static_cast<vcl::Form*>(new TDerivedMainForm(owner)) : new TDerivedForm(owner);
            const QString cls = mainForm ? QStringLiteral("TDerivedMainForm") : QStringLiteral("TDerivedForm");
            const QString member = mainForm ? QStringLiteral("derived main") : QStringLiteral("derived");
            QStringList heard;
            const auto record = [&heard](const char* event) {
                // The event name is captured by value because it is a parameter of the outer
                // lambda and would be gone when the handler runs.
                return [&heard, event](QObject*& sender) { heard << QLatin1String(event) + u' ' + seenBy(sender); };
            };
            // The two form classes declare OnStoreSetting separately, so it is set through the
            // concrete class; OnDestroy comes from their common base.
            if (auto* kx = qobject_cast<TKXForm*>(form))
                kx->OnStoreSetting = record("OnStoreSetting");
            else
                qobject_cast<TMainForm*>(form)->OnStoreSetting = record("OnStoreSetting");
            form->OnDestroy = record("OnDestroy");
            QPointer<vcl::Form> alive(form);
            w.free(form, owner);
            EXPECT_TRUE(alive.isNull());
            // The whole list is compared: each event once, OnStoreSetting before OnDestroy, and
            // both with the derived class name and member.
            EXPECT_EQ(heard, QStringList({ QStringLiteral("OnStoreSetting %1 %2").arg(cls, member),
                                 QStringLiteral("OnDestroy %1 %2").arg(cls, member) }));
            // In the last way the owner is gone already and the pointer is null. In the others it
            // is still alive and is removed here.
            delete owner.data();
        }
    }
}

// Goes through the registry instead of a fixed list, so a control class registered later is
// checked without a change here.
TEST_F(BaseForms, EveryControlClassComesWithADefaultSize)
{
    // As the class library's controls come: what forms leave unsaid has a sensible size,
    // never the size of a window of its own.
    rtti::Registry& r = rtti::Registry::instance();
    TKXForm form;
    int checked = 0;
    for (const QString& name : r.classNames()) {
        // Leaves out classes that cannot be made by name, components that are no controls, and
        // forms, which are windows with a size of their own.
        const rtti::ClassInfo* cls = r.findClass(name);
        if (!cls || !cls->factory || !r.inherits(cls, QStringLiteral("TControl")) || r.inherits(cls, QStringLiteral("TForm")))
            continue;
        QObject* made = nullptr;
        try {
            rtti::CallArgs none;
            made = cls->factory(&form, none);
        } catch (...) {
            continue; // a class that needs another owner
        }
        auto* control = qobject_cast<vcl::Control*>(made);
        ASSERT_TRUE(control) << name.toStdString();
        // Both sides must be above zero and within 400 by 300, so a control left at a window's
        // default size fails.
        EXPECT_TRUE(control->width() > 0 && control->width() <= 400 && control->height() > 0 && control->height() <= 300)
            << name.toStdString() << ": " << control->width() << "x" << control->height();
        // Removed at once, so the form does not gather one control of each class.
        delete control;
        ++checked;
    }
    // Without a lower bound the test would also pass if the filter or the catch skipped every
    // class.
    EXPECT_GT(checked, 30);
    // The grid suite's data-aware controls, exactly.
    const struct {
        const char* cls;
        int width, height;
    } sizes[] = { { "TcxDBTextEdit", 121, 21 }, { "TcxDBMemo", 185, 89 }, { "TcxDBCheckBox", 121, 21 }, { "TcxDBComboBox", 121, 21 },
        { "TcxDBDateEdit", 121, 21 }, { "TcxGrid", 250, 200 }, { "TcxDBTreeList", 250, 150 } };
    for (const auto& s : sizes) {
        rtti::CallArgs none;
        // The holder deletes the control at the end of each round, while the owning form is still
        // alive. The form then has nothing left to delete a second time.
        std::unique_ptr<QObject> made(r.findClass(QLatin1String(s.cls))->factory(&form, none));
        auto* control = qobject_cast<vcl::Control*>(made.get());
        ASSERT_TRUE(control) << s.cls;
        EXPECT_EQ(QSize(control->width(), control->height()), QSize(s.width, s.height)) << s.cls;
    }
}

TEST_F(BaseForms, TheWheelGoesToOnQuickMouseWheel)
{
    auto* form = new TKXForm();
    int delta = 0;
    form->OnQuickMouseWheel = [&delta](QObject*&, int& d) { delta = d; };
    // The vertical angle is 120, one notch of a common wheel, and there is no pixel distance. The
    // handler must get that angle unchanged.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form->widget(), &wheel);
    EXPECT_EQ(delta, 120);
    delete form;
}

// A control that scrolls uses up the wheel event, yet the form must still hear of it, and only
// once.
TEST_F(BaseForms, TheWheelReachesOnQuickMouseWheelAlsoOverAControlThatScrollsWithIt)
{
    auto* form = new TKXForm();
    form->setBounds(0, 0, 320, 240);
    auto* memo = new vcl::Memo(form);
    memo->setParentControl(form);
    // The memo covers x 10 to 210 and y 10 to 130 of the 320 by 240 form, so (30, 30) inside it is
    // over the memo and the later point (300, 220) is over bare form.
    memo->setBounds(10, 10, 200, 120);
    QStringList lines;
    // Far more lines than a memo 120 high can show, so that it has something to scroll.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    memo->setText(lines.join(u'\n'));
    QList<int> deltas;
    form->OnQuickMouseWheel = [&deltas](QObject*&, int& d) { deltas << d; };
    form->show();
    // The form has to be up on screen before its window handle is used and the memo's scroll range
    // is read.
    processPosted();
    QWindow* window = form->widget()->window()->windowHandle();
    ASSERT_TRUE(window);
    QScrollBar* scroll = nullptr;
    // The memo may have a horizontal bar too; only the vertical one answers this wheel.
    for (QScrollBar* b : memo->widget()->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical)
            scroll = b;
    ASSERT_TRUE(scroll);
    const int before = scroll->value();
    // As the window system delivers it: to the window, at a point over the memo.
    const QPointF at = memo->widget()->mapTo(form->widget()->window(), QPoint(30, 30));
    QWheelEvent overMemo(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the window rather than to the memo, so that Qt finds the widget under the point and
    // the event takes its normal path through the form.
    QCoreApplication::sendEvent(window, &overMemo);
    EXPECT_NE(scroll->value(), before); // the memo took the wheel
    // Over the form's own surface, once as well.
    const QPointF bare(300, 220);
    QWheelEvent overForm(bare, window->mapToGlobal(bare), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &overForm);
    // One entry for each of the two wheel events. A form told by the memo and again by the event
    // passing upwards would show -120 twice.
    EXPECT_EQ(deltas, QList<int>({ -120, 240 }));
    delete form;
}

// The form belongs to a project item here, so closing it has to release the item as well, and that
// waits until the close has returned.
TEST_F(BaseForms, AnItemsMDIChildClosedWithCaFreeStaysUntilItsItemIsReleased)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().script(QStringLiteral("begin end."));
    app.root().add(ITEMID_FORM, QStringLiteral("Orders")).name(QStringLiteral("Orders"))
        .form(formText(QStringLiteral("object Orders: TKXForm\n  FormStyle = fsMDIChild\n  OnClose = Closing\nend\n")))
        .script(QStringLiteral("procedure Closing(Sender: TObject; var Action: TCloseAction);\nbegin\n  Action := caFree;\nend;\n\nbegin\nend."));
    TRootItem* root = start(app);
    TProjectItem* orders = root->ItemByName(QStringLiteral("Orders"));
    // Running the item makes its form and runs its script, which supplies the Closing handler
    // named in the form text.
    ASSERT_EQ(orders->Run(), S_OK);
    // Watched through a QPointer, because the form is destroyed by the item and not by this test.
    QPointer<vcl::Form> form = qobject_cast<vcl::Form*>(orders->VCLObject.data());
    ASSERT_TRUE(form);
    form->close();
    ASSERT_TRUE(form); // still there after the close
    // The close has been accepted, but the item still counts as loaded until the posted release
    // runs.
    EXPECT_TRUE(orders->Loaded);
    processPosted();
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(orders->Loaded);
    EXPECT_EQ(root->ItemByName(QStringLiteral("Orders")), orders); // the item stays in the tree
    // It opens again.
    ASSERT_EQ(orders->Run(), S_OK);
    // The first form is gone, so this one was made by the second run.
    EXPECT_TRUE(orders->VCLObject);
}

} // namespace
} // namespace vmo::kx::test

#include "base_form_test.moc"
