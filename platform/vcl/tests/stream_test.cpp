// Component text: round trip of the fixture form, inherited deltas, failures that leave
// the stream and the caller's objects alone, stream detection, object streams.

#include "platform/vcl/tests/test_app.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/form_designer.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/stream/text_parser.h"

#include <memory>

#include <QFile>

using namespace vmo;
using namespace vmo::vcl;

namespace {

// An unreadable file gives an empty array instead of a failure, so the caller has to check for
// empty before it parses. The directory macro must be a string literal, because it is joined to
// the slash at compile time.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(VCL_TEST_DATA_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A form class that builds a component itself, as the templates do.
class TTemplateForm : public Form {
    Q_OBJECT
public:
    // Q_INVOKABLE puts the constructor into the meta-object, which QMetaObject::newInstance needs.
    // The inherited-delta test counts on the values set here: the stream replaces 'built', while
    // the width of 200 has to stay.
    Q_INVOKABLE explicit TTemplateForm(QObject* owner = nullptr) : Form(owner)
    {
        auto* grid = new Panel(this);
        grid->setName(QStringLiteral("Grid1"));
        grid->setParentControl(this);
        grid->setText(QStringLiteral("built"));
        grid->setBounds(8, 8, 200, 100);
    }
};

// A component whose property has a registered default, and a form class that builds one
// with the other value (as a template builds a grid column hidden).
class TFlag : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFlag(QObject* owner = nullptr) : Component(owner) { }
    // Starts at the value SetUpTestSuite registers as the default. TFlagForm then sets false, so
    // the registered default and the class-built value differ; a writer that compared with the
    // default alone would lose a flag set back to true.
    bool shown = true;
};

class TFlagForm : public Form {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFlagForm(QObject* owner = nullptr) : Form(owner)
    {
        auto* flag = new TFlag(this);
        flag->setName(QStringLiteral("Column1"));
        flag->shown = false;
    }
    // Finds the flag by the name its constructor gave it, so the two strings must change together.
    TFlag* flag() const { return comp<TFlag>(QStringLiteral("Column1")); }
};

class StreamTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Streams name classes as text, so these have
    // to be registered under exactly the names the streams use before a read can find them.
    static void SetUpTestSuite()
    {
        rtti::ClassBinding<TTemplateForm>("TTemplateForm", "TForm").factory();
        rtti::ClassBinding<TFlag>("TFlag", "TComponent")
            .factory()
            .property("Shown", [](TFlag* f) { return f->shown; }, [](TFlag* f, bool on) { f->shown = on; })
            .defaultValue(Variant(true));
        rtti::ClassBinding<TFlagForm>("TFlagForm", "TForm").factory();
    }
    // Runs before each test. The module's name matters: streams reach its popup menu as
    // Shared.SharedPopup, so renaming either part breaks the fixture form, the designer test and
    // the reference-writing test.
    void SetUp() override
    {
        m_shared = new DataModule(Application::instance());
        m_shared->setName(QStringLiteral("Shared"));
        m_sharedPopup = new PopupMenu(m_shared);
        m_sharedPopup->setName(QStringLiteral("SharedPopup"));
    }
    // The popup menu goes with the module that owns it. Posted events are run after the delete, so
    // what the test left in the queue does not reach the next one.
    void TearDown() override
    {
        delete m_shared.data();
        test::processPosted();
    }
    // QPointer turns null when the module is deleted elsewhere, so the delete in TearDown stays
    // harmless. The popup below is a plain pointer and is valid just as long as the module lives.
    QPointer<DataModule> m_shared;
    PopupMenu* m_sharedPopup = nullptr;
};

// Reads the fixture into objects, checks one or more values of each kind of property, then writes
// the form and compares the text. The fixture therefore has to be in the exact shape the writer
// produces, including order and indentation.
TEST_F(StreamTest, FixtureFormRoundTripsWithEveryKindOfProperty)
{
    const QByteArray text = fixture("fixture_form.txt");
    ASSERT_FALSE(text.isEmpty());
    ASSERT_EQ(detectStream(text), StreamKind::Ours);
    // Made without an owner, so the unique_ptr has to free it; the form's components go with it.
    std::unique_ptr<Component> root(createFromStream(text, nullptr));
    auto* form = qobject_cast<Form*>(root.get());
    ASSERT_TRUE(form);

    // What the stream said, as objects.
    EXPECT_EQ(form->text(), QString::fromUtf8("Касса №1 'test'\r\nline"));
    EXPECT_EQ(form->font()->style(), fsBold | fsItalic);
    EXPECT_EQ(form->font()->charset(), 204);
    EXPECT_EQ(form->color(), clWindow);
    EXPECT_EQ(form->position(), poScreenCenter);
    EXPECT_EQ(form->eventBinding(QStringLiteral("oncreate")), "FormCreate");
    auto* button = form->comp<Button>(QStringLiteral("Button1"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->parentControl(), form->findComponent(QStringLiteral("Panel1")));
    EXPECT_EQ(button->anchors(), akTop | akRight);
    EXPECT_EQ(button->modalResult(), mrOk);
    EXPECT_EQ(button->popupMenu(), form->findComponent(QStringLiteral("PopupMenu1")));
    EXPECT_EQ(button->font()->charset(), 204); // from the parent
    EXPECT_EQ(form->menu(), form->findComponent(QStringLiteral("MainMenu1")));
    auto* memo = form->comp<Memo>(QStringLiteral("Memo1"));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->lines()->get(1), "it's two");
    EXPECT_EQ(memo->lines()->eventBinding(QStringLiteral("OnChange")), "MemoLinesChange");
    auto* status = form->comp<StatusBar>(QStringLiteral("StatusBar1"));
    // The null test comes first in the condition, so a missing status bar fails the assertion and
    // its panels are not touched. The count of 2 has to hold before items 0 and 1 are read below.
    ASSERT_TRUE(status && status->panels()->count() == 2);
    EXPECT_EQ(qobject_cast<StatusPanel*>(status->panels()->item(0))->text(), "Ready");
    EXPECT_EQ(qobject_cast<StatusPanel*>(status->panels()->item(1))->alignment(), taCenter);
    auto* image = form->comp<Image>(QStringLiteral("Image1"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->picture()->width(), 2);
    // Resolves to the very object SetUp made, not to a copy: the reference leaves the form and is
    // looked up in the module named Shared, which has to exist before the stream is read.
    EXPECT_EQ(form->comp<Edit>(QStringLiteral("Edit1"))->popupMenu(), m_sharedPopup); // Form.Name of a used module
    auto* exit = form->comp<MenuItem>(QStringLiteral("Exit1"));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->caption(), "E&xit"); // from its action
    EXPECT_EQ(exit->parentItem(), form->comp<MenuItem>(QStringLiteral("File1")));
    EXPECT_EQ(form->comp<Timer>(QStringLiteral("Timer1"))->interval(), 250);

    // And back to the same text.
    EXPECT_EQ(QString::fromUtf8(writeComponent(form)), QString::fromUtf8(text));
}

TEST_F(StreamTest, InheritedDeltaOverAClassBuiltComponent)
{
    // Serves as input and as expected output, so it must be written just as the writer would: the
    // object's Left, Top and TabOrder before its Caption, two spaces per level, and nothing about
    // Grid1 beyond what differs from the class.
    const QByteArray delta = "component-text 1\n"
                             "inherited Doc: TTemplateForm\n"
                             "  Caption = 'Document'\n"
                             "  inherited Grid1: TPanel\n"
                             "    Caption = 'changed'\n"
                             "    object Extra: TButton\n"
                             "      Left = 4\n"
                             "      Top = 4\n"
                             "      TabOrder = 0\n"
                             "      Caption = 'More'\n"
                             "    end\n"
                             "  end\n"
                             "end\n";
    // The constructor builds Grid1 before the read starts. The 'inherited' entry then finds that
    // panel by name and changes it, where an 'object' entry such as Extra makes a new component
    // under it.
    TTemplateForm form;
    readComponent(delta, &form);
    auto* grid = form.comp<Panel>(QStringLiteral("Grid1"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->text(), "changed");
    EXPECT_EQ(grid->width(), 200); // untouched by the delta
    auto* extra = form.comp<Button>(QStringLiteral("Extra"));
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->parentControl(), grid);
    // The bounds of Grid1 are equal to what the class builds, so they are left out again; Extra is
    // new and is written as an object with its own values. The root's name Doc has come from the
    // stream.
    EXPECT_EQ(QString::fromUtf8(writeComponent(&form)), QString::fromUtf8(delta));

    // An inherited component the class does not build fails the load.
    TTemplateForm other;
    const QByteArray bad = "component-text 1\ninherited Doc: TTemplateForm\n  inherited Nope: TPanel\n  end\nend\n";
    EXPECT_THROW(readComponent(bad, &other), StreamError);
}

TEST_F(StreamTest, AClassBuiltValueSetBackToTheDefaultSurvivesTheRoundTrip)
{
    // Each row: the value the user leaves on the class-built component, and whether the
    // delta has to mention it (only when it differs from what the class builds). The form is
    // made new, as a new item's is, not read from a stream first.
    for (const bool shown : { true, false }) {
        SCOPED_TRACE(shown ? "set back to the default" : "left as the class built it");
        TFlagForm form;
        form.setName(QStringLiteral("Doc"));
        form.flag()->shown = shown;
        // The form was not read from a stream, so the writer has no earlier delta to go by and has
        // to learn the class-built values by itself.
        const QByteArray text = writeComponent(&form);
        // The loop value doubles as the expectation. With true, the flag differs from the
        // class-built false, so 'Shown' must appear although true is the registered default. With
        // false, it equals what the class builds and must be absent.
        EXPECT_EQ(text.contains("Shown"), shown) << text.constData();
        // A new form starts with the flag at false from its constructor, so in the first row true
        // can come from the text alone, and in the second row the missing entry leaves false in
        // place.
        TFlagForm back;
        readComponent(text, &back);
        EXPECT_EQ(back.flag()->shown, shown) << text.constData();
    }
}

TEST_F(StreamTest, FailuresNameTheLineAndLeaveNothingBehind)
{
    // Each body is placed inside a TForm that gets one closing 'end'. The row with an unclosed
    // TButton relies on this: that single 'end' closes the button and the form is left open. The
    // row with B and b shows that names are compared without regard to case.
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        { "  object X: TNoSuchClass\n  end\n", "Class TNoSuchClass not found" },
        { "  NoSuchProperty = 1\n", "Unknown property 'NoSuchProperty'" },
        { "  object B: TButton\n    Font.Nope = 1\n  end\n", "Unknown property 'Nope'" },
        { "  Position = poNowhere\n", "Invalid property value" },
        { "  Font.Style = [fsBold, fsWide]\n", "Invalid set element 'fsWide'" },
        { "  object B: TButton\n    PopupMenu = Missing\n  end\n", "Unresolved reference to 'Missing'" },
        { "  object B: TButton\n  end\n  object b: TEdit\n  end\n", "already exists" },
        { "  Caption = 'open\n", "Unterminated string" },
        { "  object B: TButton\n", "'end' expected" },
        { "  Width = {0A}\n", "Invalid property value" },
        { "  object B: TButton\n    OnClick = 12\n  end\n", "Invalid value of event" },
    };
    for (const Case& c : cases) {
        const QByteArray text = QByteArray("component-text 1\nobject F: TForm\n") + c.body + "end\n";
        const QByteArray copy = text;
        Form form;
        // Caught by hand instead of with EXPECT_THROW, because the message is examined as well.
        // The ADD_FAILURE line is reached just when the read returns normally.
        try {
            readComponent(text, &form);
            ADD_FAILURE() << "no error for " << c.body;
        } catch (const StreamError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << qPrintable(e.message());
            EXPECT_TRUE(e.message().startsWith(QLatin1String("Line "))) << qPrintable(e.message());
        }
        EXPECT_EQ(text, copy);
        EXPECT_EQ(form.componentCount(), 0) << c.body; // what was created is gone
        // The loading state has to be ended on the error path too, or the form would go on
        // behaving as if a read were under way.
        EXPECT_FALSE(form.loading());
    }
    EXPECT_THROW(createFromStream("component-text 1\nobject F: TNoSuchForm\nend\n", nullptr), StreamError);
    // A stream of another class than the item's.
    DataModule dm;
    // The root's class in the stream has to fit the object being filled; a data module cannot take
    // a form's stream.
    EXPECT_THROW(readComponent("component-text 1\nobject F: TForm\nend\n", &dm), StreamError);
}

// `count` labels under the form itself, or under each of `panels` panels.
QByteArray labelObjects(int count, const QByteArray& prefix)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "object " + prefix + QByteArray::number(i) + ": TLabel\nend\n";
    return out;
}

// With no panels the labels L0, L1 and so on sit under the form. With panels each gets its own
// set, such as L1_0 under P1. The underscore keeps names unique: label 11 of panel 1 and label 1
// of panel 11 would both be L111 without it.
QByteArray formWithLabels(int count, int panels = 0)
{
    QByteArray body = panels == 0 ? labelObjects(count, "L") : QByteArray();
    for (int p = 0; p < panels; ++p)
        body += "object P" + QByteArray::number(p) + ": TPanel\n" + labelObjects(count, "L" + QByteArray::number(p) + "_") + "end\n";
    return "component-text 1\nobject F: TForm\n" + body + "end\n";
}

TEST_F(StreamTest, TooManyComponentsUnderOneParentOrInAllAreRefusedBeforeAnythingIsMade)
{
    // Parsed only: the limits themselves make nothing.
    EXPECT_NO_THROW(text::parse(formWithLabels(text::MaxChildComponents)));
    // One panel under the form holds the full number of labels, so no parent is over its limit
    // even though the stream as a whole has one component more than in the line above.
    EXPECT_NO_THROW(text::parse(formWithLabels(text::MaxChildComponents, 1)));
    // In the last row five panels hold MaxComponents / 5 labels each. The division drops at most
    // 4, and the panels add 5, so the total is at least MaxComponents + 1, whatever the constant
    // is. Each panel has to stay within the limit for one parent, or the other message would come
    // first.
    const struct {
        QByteArray stream;
        const char* message;
    } refused[] = {
        { formWithLabels(text::MaxChildComponents + 1), "components under one parent" },
        { formWithLabels(text::MaxChildComponents + 1, 1), "components under one parent" },
        { formWithLabels(text::MaxComponents / 5, 5), "components in one stream" },
    };
    for (const auto& c : refused) {
        Form form;
        try {
            readComponent(c.stream, &form);
            ADD_FAILURE() << "read without an error: " << c.message;
        } catch (const StreamError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << qPrintable(e.message());
        }
        EXPECT_EQ(form.componentCount(), 0);
    }
    // A pasted fragment is held to the same limit.
    EXPECT_NO_THROW(text::parseFragment("component-text 1\n" + labelObjects(text::MaxChildComponents, "L")));
    // A fragment has no root object, so its top-level objects are counted together as if they had
    // one parent.
    EXPECT_THROW(text::parseFragment("component-text 1\n" + labelObjects(text::MaxChildComponents + 1, "L")), StreamError);
}

TEST_F(StreamTest, StringListsAreReadWithOrWithoutTheirStringsProperty)
{
    // Each row: the memo's lines as stored, and the lines read (or the error's text).
    struct Case {
        const char* lines;
        QStringList read;
        const char* error;
    } cases[] = {
        { "Lines = ('one' 'it''s two')", { "one", "it's two" }, nullptr },
        { "Lines.Strings = ('one' 'it''s two')", { "one", "it's two" }, nullptr },
        { "Lines.strings = (\n      'one')", { "one" }, nullptr },
        { "Lines.Strings = ()", {}, nullptr },
        { "Lines.Strings = 'one'", {}, "Unknown property 'Strings'" },
        { "Font.Strings = ('one')", {}, "Unknown property 'Strings'" },
        { "Strings = ('one')", {}, "Unknown property 'Strings'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const QByteArray text = QByteArray("component-text 1\nobject F: TForm\n  object Memo1: TMemo\n    Lines = ('old')\n    ")
            + c.lines + "\n  end\nend\n";
        Form form;
        try {
            readComponent(text, &form);
            EXPECT_FALSE(c.error);
        } catch (const StreamError& e) {
            // Stops the test on an unexpected error before the null text is used for the
            // comparison.
            ASSERT_TRUE(c.error) << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(QLatin1String(c.error))) << qPrintable(e.message());
            EXPECT_TRUE(e.message().startsWith(QLatin1String("Line 5:"))) << qPrintable(e.message());
            continue;
        }
        auto* memo = form.comp<Memo>(QStringLiteral("Memo1"));
        ASSERT_TRUE(memo);
        EXPECT_EQ(memo->lines()->toStringList(), c.read);
        // Written back in the short form.
        const QByteArray written = writeComponent(&form);
        EXPECT_FALSE(written.contains("Strings")) << written.constData();
        Form again;
        readComponent(written, &again);
        EXPECT_EQ(again.comp<Memo>(QStringLiteral("Memo1"))->lines()->toStringList(), c.read);
    }
}

TEST_F(StreamTest, ReferencesToAModuleLoadedLaterWaitForIt)
{
    // Each row: the reference, whether its module appears, and what becomes of it.
    enum Outcome { Set, FailsWhenTheModuleAppears, LeftUnresolved };
    struct Case {
        const char* reference;
        Outcome outcome;
    } cases[] = {
        { "Later.LaterPopup", Set },
        { "later.laterpopup", Set },
        { "Later.NoSuchPopup", FailsWhenTheModuleAppears },
        { "Never.LaterPopup", LeftUnresolved },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const QByteArray text = QByteArray("component-text 1\nobject F: TForm\n  object Edit1: TEdit\n    Text = 'kept'\n    PopupMenu = ")
            + c.reference + "\n  end\nend\n";
        // Without a list for pending references the read fails, as before.
        {
            Form form;
            EXPECT_THROW(readComponent(text, &form), StreamError);
        }
        PendingReferences pending;
        ReadOptions options;
        // With a list given here, a reference to an unknown module is put aside instead of failing
        // the read. The list is used by pointer, so it has to outlive the read and the later
        // resolve.
        options.pending = &pending;
        Form form;
        readComponent(text, &form, options);
        auto* edit = form.comp<Edit>(QStringLiteral("Edit1"));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), "kept");
        EXPECT_FALSE(edit->popupMenu());
        ASSERT_FALSE(pending.empty());

        DataModule later;
        later.setName(QStringLiteral("Later"));
        auto* popup = new PopupMenu(&later);
        popup->setName(QStringLiteral("LaterPopup"));
        QStringList errors;
        // Stands for the application's lookup of modules by name. Null means that the module is
        // not there yet, which is different from a module that is there but lacks the component.
        const auto find = [&](const QString& name) -> Component* {
            return name.compare(later.name(), Qt::CaseInsensitive) == 0 ? &later : nullptr;
        };
        // Resolves what it can in one pass. For 'Later.LaterPopup' the property is set; for
        // 'Later.NoSuchPopup' the module is found without the component, so the error is reported
        // and the entry dropped; for 'Never.LaterPopup' the lookup gives null and the entry stays.
        pending.resolve(find, [&](Component* root, const StreamError& e) {
            EXPECT_EQ(root, &form);
            errors << e.message();
        });
        EXPECT_EQ(edit->popupMenu(), c.outcome == Set ? popup : nullptr);
        EXPECT_EQ(errors, c.outcome == FailsWhenTheModuleAppears
                ? QStringList { QStringLiteral("Line 5: Unresolved reference to 'Later.NoSuchPopup'") }
                : QStringList());
        EXPECT_EQ(pending.empty(), c.outcome != LeftUnresolved);
        // Hands over what is still waiting, as pairs of root and error, and empties the list. An
        // entry is therefore reported once, here or through the callback of resolve, but not by
        // both.
        const auto left = pending.takeUnresolved();
        EXPECT_TRUE(pending.empty());
        if (c.outcome == LeftUnresolved) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].first, &form);
            EXPECT_EQ(left[0].second.message(), "Line 5: Unresolved reference to 'Never.LaterPopup'");
            EXPECT_EQ(left[0].second.line(), 5);
        } else {
            EXPECT_TRUE(left.empty());
        }
    }

    // A reference of a form that is gone by the time its module appears is dropped.
    PendingReferences pending;
    ReadOptions options;
    options.pending = &pending;
    auto form = std::make_unique<Form>();
    readComponent("component-text 1\nobject F: TForm\n  object Edit1: TEdit\n    PopupMenu = Later.LaterPopup\n  end\nend\n", form.get(), options);
    // The form is freed while its reference still waits, so the list must not touch the edit it
    // was meant for. The lookup below offers a module for whatever name it is asked, and there is
    // no error callback, so the entry has to vanish without a report.
    form.reset();
    DataModule later;
    later.setName(QStringLiteral("Later"));
    pending.resolve([&](const QString&) -> Component* { return &later; }, nullptr);
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(pending.takeUnresolved().empty());
}

TEST_F(StreamTest, ForeignStreamsAreDetectedAndTrailingBytesIgnored)
{
    // The binary row splits its literal before Form1 because F is a hexadecimal digit and would
    // otherwise be taken into the \x05 escape. A known first word is not enough to be ours: the
    // version after it must be a number, and a higher one counts as newer.
    struct Case {
        QByteArray bytes;
        StreamKind kind;
    } cases[] = {
        { QByteArray(), StreamKind::Empty },
        { QByteArray("TPF0\x05TForm\x05" "Form1", 15), StreamKind::Foreign },
        { "object Form1: TForm\nend\n", StreamKind::Foreign },
        { "component-text 2\nobject F: TForm\nend\n", StreamKind::Newer },
        { "component-text x\n", StreamKind::Foreign },
        { "component-text 1\r\nobject F: TForm\r\nend\r\n", StreamKind::Ours },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectStream(c.bytes), c.kind) << c.bytes.constData();
        if (c.kind == StreamKind::Ours)
            continue;
        Form form;
        try {
            readComponent(c.bytes, &form);
            ADD_FAILURE();
        } catch (const StreamError& e) {
            // An empty stream also fails to load but is not marked foreign, so a caller can tell
            // 'nothing stored' from 'stored by something else'. A newer version counts as foreign
            // here.
            EXPECT_EQ(e.foreign(), c.kind == StreamKind::Foreign || c.kind == StreamKind::Newer);
        }
    }
    Form form;
    readComponent("component-text 1\nobject F: TForm\n  Caption = 'x'\nend\n\x00\x01garbage object Y: TZ", &form);
    EXPECT_EQ(form.text(), "x");
}

TEST_F(StreamTest, ObjectStreamsCarryCollections)
{
    StatusBar bar;
    // Gives the texts P0, P1, P2 and the widths 10, 20, 30, each different, so that a lost or
    // swapped item shows.
    for (int i = 0; i < 3; ++i) {
        auto* p = qobject_cast<StatusPanel*>(bar.panels()->add());
        p->setText(QStringLiteral("P%1").arg(i));
        p->setWidth(10 * (i + 1));
    }
    const QByteArray text = writeObjToStream(bar.panels());
    StatusBar other;
    // An item is there before the read, so the count of 3 shows that reading replaces the
    // collection; adding to it would give 4.
    other.panels()->add();
    readObjFromStream(text, other.panels());
    ASSERT_EQ(other.panels()->count(), 3);
    EXPECT_EQ(qobject_cast<StatusPanel*>(other.panels()->item(2))->text(), "P2");
    EXPECT_EQ(qobject_cast<StatusPanel*>(other.panels()->item(2))->width(), 30);
    // A bad item leaves the collection as it was.
    QByteArray broken = text;
    // Spoils just the middle item, P1 with its width of 20. The first item is still good when the
    // error comes, so a reader that filled the collection as it went would leave it half changed.
    broken.replace("Width = 20", "Width = 'wide'");
    EXPECT_THROW(readObjFromStream(broken, other.panels()), StreamError);
    EXPECT_EQ(other.panels()->count(), 3);
    EXPECT_EQ(qobject_cast<StatusPanel*>(other.panels()->item(1))->width(), 20);
}

TEST_F(StreamTest, DesignerMakesTheItemsClassAndKnowsUsedModules)
{
    FormDesigner designer(true);
    int changes = 0;
    designer.OnChange = [&] { ++changes; };
    // Has to come before the stream is read: the stored PopupMenu refers to Shared, and the
    // designer looks for it among the modules it was told about.
    designer.AddUsedModule(m_shared);
    const QByteArray stored = "component-text 1\nobject Doc: TForm\n  object Edit1: TEdit\n    PopupMenu = Shared.SharedPopup\n  end\nend\n";
    // The caller owns the result. The root is declared after the designer and the counter, so it
    // is freed before them, and a change reported during that still finds both alive.
    std::unique_ptr<Component> root(designer.CreateFromStream(stored, QStringLiteral("TTemplateForm")));
    ASSERT_TRUE(qobject_cast<TTemplateForm*>(root.get())); // the item's class, not the stream's
    EXPECT_TRUE(root->designing());
    EXPECT_EQ(root->comp<Edit>(QStringLiteral("Edit1"))->popupMenu(), m_sharedPopup);
    // Edit1 is taken by the stored form, so the next number is used. The panel that the class
    // builds is called Grid1, so Panel1 is still free.
    EXPECT_EQ(designer.UniqueName(QStringLiteral("TEdit")), "Edit2");
    EXPECT_EQ(designer.UniqueName(QStringLiteral("TPanel")), "Panel1");
    auto* added = new Button(root.get());
    added->setName(designer.UniqueName(QStringLiteral("TButton")));
    EXPECT_EQ(added->name(), "Button1");
    delete added;
    // Loading the form and asking for free names do not count as changes, otherwise the number
    // would be higher.
    EXPECT_EQ(changes, 2); // named, freed
    EXPECT_TRUE(designer.SaveToBytes().contains("inherited Grid1: TPanel") == false); // unchanged class-built parts stay out
    EXPECT_THROW(designer.CreateFromStream(stored, QStringLiteral("TNoSuchForm")), StreamError);
}

TEST_F(StreamTest, AReferenceIntoAnotherModuleIsWrittenWithTheModulesName)
{
    // The application's forms and data modules have no owner; one of Application has.
    DataModule loose;
    loose.setName(QStringLiteral("Loose"));
    auto* loosePopup = new PopupMenu(&loose);
    loosePopup->setName(QStringLiteral("LoosePopup"));
    // The expected lines are 'PopupMenu = Shared.SharedPopup' and 'PopupMenu = Loose.LoosePopup'.
    // The name before the dot is that of the target's owner, and it has to be written whether or
    // not that owner is itself owned.
    for (PopupMenu* target : { m_sharedPopup, loosePopup }) {
        Form doc;
        doc.setName(QStringLiteral("Doc"));
        auto* edit = new Edit(&doc);
        edit->setName(QStringLiteral("Edit1"));
        edit->setPopupMenu(target);
        const QString line = QStringLiteral("PopupMenu = %1.%2").arg(target->owner()->name(), target->name());
        EXPECT_TRUE(QString::fromUtf8(writeComponent(&doc)).contains(line)) << writeComponent(&doc).toStdString();
    }
}

TEST_F(StreamTest, FragmentsCarrySomeComponentsIntoAnotherRoot)
{
    Form source;
    readComponent("component-text 1\n"
                  "object Source: TForm\n"
                  "  object PopupMenu1: TPopupMenu\n  end\n"
                  "  object Panel1: TPanel\n"
                  "    object Edit1: TEdit\n      PopupMenu = PopupMenu1\n    end\n"
                  "  end\n"
                  "  object Button1: TButton\n    PopupMenu = PopupMenu2\n    OnClick = Button1Click\n  end\n"
                  "  object PopupMenu2: TPopupMenu\n    Left = 5\n    Top = 6\n"
                  "    object Item1: TMenuItem\n      Caption = 'One'\n    end\n"
                  "  end\n"
                  "end\n",
                  &source);
    const auto all = [&](std::initializer_list<const char*> names) {
        std::vector<Component*> out;
        for (const char* n : names)
            out.push_back(source.findComponent(QLatin1String(n)));
        return out;
    };
    // PopupMenu1 is left out on purpose for the cases below: Edit1 refers to it, so the fragment
    // holds one reference that points outside. Edit1 and Item1 are listed along with their holders
    // and must still be written just once.
    const QByteArray fragment = writeFragment(&source, all({ "Panel1", "Edit1", "Button1", "PopupMenu2", "Item1" }));
    // Top-level objects in the root's order, nested ones inside their holders.
    EXPECT_EQ(fragment.count("\nobject "), 3);
    EXPECT_TRUE(fragment.contains("  object Edit1: TEdit"));
    EXPECT_TRUE(fragment.contains("  object Item1: TMenuItem"));
    const std::unique_ptr<Button> stranger(new Button(nullptr));
    EXPECT_THROW(writeFragment(&source, { stranger.get() }), rtti::Error);

    // Button1 and PopupMenu2 exist in the target, so the first row fails on a taken name. The
    // second row renames them but still fails on Edit1's reference to PopupMenu1, which neither
    // the fragment nor the target has. The third row allows both and loads.
    struct Case {
        const char* what;
        bool rename;
        bool dropUnresolved;
        bool fails;
    } cases[] = {
        { "a taken name fails without renaming", false, true, true },
        { "an outside reference fails unless dropped", true, false, true },
        { "renamed, outside reference dropped", true, true, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Form target;
        readComponent("component-text 1\nobject Target: TForm\n"
                      "  object Button1: TButton\n  end\n"
                      "  object Holder: TPanel\n  end\n"
                      "  object PopupMenu2: TPopupMenu\n  end\n"
                      "end\n",
                      &target);
        FragmentOptions options;
        options.dropUnresolved = k.dropUnresolved;
        // The index counts the fragment's top-level objects in their order, so 0 is Panel1, and it
        // is placed under Holder.
        options.parentOf = [&](int i) { return i == 0 ? target.findComponent(QStringLiteral("Holder")) : nullptr; };
        // Called for names already taken in the target: Button1 and PopupMenu2 get the suffix,
        // while Panel1 and Edit1 are found below under their old names.
        if (k.rename)
            options.rename = [](const QString&, const QString& name) { return name + QStringLiteral("_copy"); };
        const int before = target.componentCount();
        if (k.fails) {
            EXPECT_THROW(readFragment(fragment, &target, options), StreamError);
            EXPECT_EQ(target.componentCount(), before);
            continue;
        }
        const std::vector<Component*> made = readFragment(fragment, &target, options);
        // Nested components are returned too: Panel1, Edit1, Button1, PopupMenu2 and Item1.
        ASSERT_EQ(made.size(), 5u);
        auto* button = target.comp<Button>(QStringLiteral("Button1_copy"));
        auto* menu = target.comp<PopupMenu>(QStringLiteral("PopupMenu2_copy"));
        ASSERT_TRUE(button && menu);
        // References inside the fragment follow the new names; the event binding comes along.
        EXPECT_EQ(button->popupMenu(), menu);
        EXPECT_EQ(button->eventBinding(QStringLiteral("OnClick")), "Button1Click");
        EXPECT_EQ(menu->designPosition(), QPoint(5, 6));
        EXPECT_EQ(menu->items()->count(), 1);
        auto* edit = target.comp<Edit>(QStringLiteral("Edit1"));
        ASSERT_TRUE(edit);
        EXPECT_FALSE(edit->popupMenu());
        EXPECT_EQ(target.comp<Control>(QStringLiteral("Panel1"))->parentControl(), target.findComponent(QStringLiteral("Holder")));
        EXPECT_FALSE(target.loading());
    }

    Form target;
    EXPECT_TRUE(readFragment(QByteArray(), &target).empty());
    // A fragment holds whole objects. An 'inherited' entry has no class-built component to change,
    // and a property outside an object belongs to nothing, so both are refused.
    EXPECT_THROW(readFragment("component-text 1\ninherited X: TButton\nend\n", &target), StreamError);
    EXPECT_THROW(readFragment("component-text 1\nobject X: TButton\nend\nCaption = 1\n", &target), StreamError);
    // Where the designer shows a component that is not a control is a number, like a control's.
    EXPECT_THROW(readFragment("component-text 1\nobject M: TPopupMenu\n  Left = 'x'\nend\n", &target), StreamError);
    EXPECT_EQ(target.componentCount(), 0);
}

TEST_F(StreamTest, TheCreationOrderIsTheStreamOrder)
{
    Form form;
    readComponent("component-text 1\nobject F: TForm\n  object A: TTimer\n  end\n  object B: TButton\n  end\n  object C: TTimer\n  end\nend\n",
                  &form);
    // The order goes from A, B, C to C, A, B. The index 99 below is then cut down to the last
    // place, 2.
    form.findComponent(QStringLiteral("C"))->setComponentIndex(0);
    form.findComponent(QStringLiteral("B"))->setComponentIndex(99); // clamped: the last place
    const QByteArray text = writeComponent(&form);
    EXPECT_LT(text.indexOf("object C"), text.indexOf("object A"));
    EXPECT_LT(text.indexOf("object A"), text.indexOf("object B"));
}

} // namespace

#include "stream_test.moc"
