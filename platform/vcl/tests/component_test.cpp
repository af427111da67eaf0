// Components, controls and string lists: names and ownership, free notification, the
// notifier, event slots with by-reference arguments, alignment, TStrings.

#include "platform/vcl/tests/test_app.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/listctrls.h"
#include "platform/vcl/stdctrls.h"

#include "platform/rtti/registration.h"

#include <QTemporaryDir>

using namespace vmo;
using namespace vmo::vcl;

namespace {

// Writes renames and destructions into one log, so a test can check their order as well as their
// content. The name is read inside the destruction callback, so it must still be there at that
// point.
struct Recorder : ComponentNotifier {
    QStringList log;
    void componentRenamed(Component*, const QString& o, const QString& n) override { log << QStringLiteral("rename %1>%2").arg(o, n); }
    void componentDestroyed(Component* c) override { log << QStringLiteral("free %1").arg(c->name()); }
};

TEST(Component, NamesAreUniqueIgnoringCaseAndOwnedOnesGoInReverse)
{
    Recorder rec;
    RegisterNotifier(&rec);
    auto* owner = new Component();
    // The first naming is reported too, with an empty old name, which is why the log starts with
    // "rename >Owner".
    owner->setName(QStringLiteral("Owner"));
    auto* a = new Component(owner);
    a->setName(QStringLiteral("First"));
    auto* b = new Component(owner);
    b->setName(QStringLiteral("Second"));
    // Names must differ by more than case among the owner's components. The refused rename leaves
    // the old name and adds nothing to the log.
    EXPECT_THROW(b->setName(QStringLiteral("FIRST")), rtti::Error);
    EXPECT_EQ(b->name(), "Second");
    // A leading digit and an embedded space are both refused.
    EXPECT_THROW(b->setName(QStringLiteral("1abc")), rtti::Error);
    EXPECT_THROW(b->setName(QStringLiteral("a b")), rtti::Error);
    EXPECT_EQ(owner->findComponent(QStringLiteral("sEcOnD")), b);
    EXPECT_EQ(owner->comp<Control>(QStringLiteral("second")), nullptr); // another class reads as missing
    EXPECT_EQ(b->componentIndex(), 1);
    b->setName(QStringLiteral("Renamed"));
    // The owner is deleted while the recorder is still registered, so the three destructions are
    // logged: last created first, the owner at the end. Unregistering must follow before rec goes
    // out of scope.
    delete owner;
    UnregisterNotifier(&rec);
    EXPECT_EQ(rec.log, QStringList({ "rename >Owner", "rename >First", "rename >Second", "rename Second>Renamed", "free Renamed",
                                     "free First", "free Owner" }));
}

// A button refers to a menu and an action that it does not own. Deleting those must reset its
// references to null, or they would dangle.
TEST(Component, FreeNotificationClearsReferences)
{
    Form form;
    auto* button = new Button(&form);
    auto* menu = new PopupMenu(&form);
    auto* action = new Action(&form);
    action->setCaption(QStringLiteral("Go"));
    button->setPopupMenu(menu);
    button->setAction(action);
    EXPECT_EQ(button->text(), "Go");
    delete menu;
    delete action;
    EXPECT_EQ(button->popupMenu(), nullptr);
    EXPECT_EQ(button->action(), nullptr);
    // The button still works without them.
    int clicks = 0;
    button->OnClick = [&](QObject*&) { ++clicks; };
    button->click();
    EXPECT_EQ(clicks, 1);
}

// Handlers are attached through the registry with untyped arguments, and the events are then fired
// from native code, so values must cross in both directions.
TEST(Component, ScriptBoundEventsWriteByReferenceArgumentsBack)
{
    rtti::Registry& r = rtti::Registry::instance();
    Form form;
    // Bound the way the scripter binds a stored procedure name.
    const auto events = r.allEvents(r.classOf(&form));
    auto find = [&](const char* name) {
        for (const rtti::EventInfo* e : events)
            if (e->name == QLatin1String(name))
                return e;
        // The cast gives both returns of the lambda the same type, which its deduced result needs.
        return static_cast<const rtti::EventInfo*>(nullptr);
    };
    const rtti::EventInfo* closeQuery = find("OnCloseQuery");
    const rtti::EventInfo* close = find("OnClose");
    const rtti::EventInfo* keyPress = find("OnKeyPress");
    // Stops the test here if a lookup failed, since the lines below dereference these pointers.
    ASSERT_TRUE(closeQuery && close && keyPress);
    const rtti::EventTypePtr type = r.eventType(closeQuery->typeName);
    ASSERT_TRUE(type && type->params.size() == 2 && type->params[1].byRef);
    EXPECT_EQ(r.eventType(close->typeName)->params[1].type.kind, rtti::TypeKind::Enum);

    QObject* sender = nullptr;
    // Argument 0 is the sender and argument 1 is the by-reference value, so the answer is written
    // back at index 1.
    closeQuery->set(&form, [&](rtti::CallArgs& a) {
        sender = rtti::VarToObject(a[0]);
        a.writeBack(1, Variant(false));
    });
    close->set(&form, [](rtti::CallArgs& a) { a.writeBack(1, Variant(int(caFree))); });
    keyPress->set(&form, [](rtti::CallArgs& a) {
        if (a[1].toString() == QLatin1String("a"))
            a.writeBack(1, Variant(QStringLiteral("A")));
    });
    EXPECT_FALSE(form.closeQuery());
    EXPECT_EQ(sender, &form);
    // Starts from a value other than the handler's, so caFree can only have come from the
    // write-back.
    int action = caHide;
    form.OnClose(&form, action);
    EXPECT_EQ(action, caFree);
    QChar key = u'a';
    form.OnKeyPress(&form, key);
    EXPECT_EQ(key, u'A');
    // An empty handler unbinds.
    closeQuery->set(&form, nullptr);
    // With no handler bound the form allows closing, so the answer changes from false to true.
    EXPECT_TRUE(form.closeQuery());
}

// Checks the layout twice: once at 400 by 300 and again after the form has grown by 100 in width
// and 50 in height.
TEST(Control, AlignmentAndAnchorsFollowTheParent)
{
    Form form;
    form.setBounds(0, 0, 400, 300);
    auto* top = new Panel(&form);
    top->setParentControl(&form);
    top->setHeight(40);
    top->setAlign(alTop);
    auto* bottom = new Panel(&form);
    bottom->setParentControl(&form);
    bottom->setHeight(20);
    bottom->setAlign(alBottom);
    auto* left = new Panel(&form);
    left->setParentControl(&form);
    left->setWidth(50);
    left->setAlign(alLeft);
    auto* client = new Panel(&form);
    client->setParentControl(&form);
    client->setAlign(alClient);
    auto* anchored = new Button(&form);
    anchored->setParentControl(client);
    anchored->setBounds(300, 200, 40, 20);
    // Anchored right and bottom only, the button keeps its size and its distance from those edges,
    // so it moves. The edit below is anchored on both sides and has to stretch.
    anchored->setAnchors(akRight | akBottom);
    auto* stretched = new Edit(&form);
    stretched->setParentControl(client);
    stretched->setBounds(10, 10, 100, 20);
    stretched->setAnchors(akLeft | akTop | akRight);

    // The height is measured instead of assumed, because the client area need not equal the 300
    // set above.
    const int ch = form.clientHeight();
    // The top panel takes 40 and the bottom one 20, leaving ch - 60 for the left panel. The client
    // panel gets what remains beside it: 400 - 50 = 350 wide, starting at 50, 40.
    struct Case {
        Control* c;
        QRect expected;
    } cases[] = {
        { top, QRect(0, 0, 400, 40) },
        { bottom, QRect(0, ch - 20, 400, 20) },
        { left, QRect(0, 40, 50, ch - 60) },
        { client, QRect(50, 40, 350, ch - 60) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(QRect(c.c->left(), c.c->top(), c.c->width(), c.c->height()), c.expected) << c.c->metaObject()->className();

    // Growing by 100 and 50 gives a client width of 350 + 100 = 450, moves the button from 300,
    // 200 to 400, 250 and widens the edit from 100 to 200.
    form.setBounds(0, 0, 500, 350);
    form.show();
    test::processPosted();
    EXPECT_EQ(client->width(), 450);
    EXPECT_EQ(anchored->left(), 400);  // moved with the right edge
    EXPECT_EQ(anchored->top(), 250);
    EXPECT_EQ(stretched->width(), 200); // grew with the parent
    EXPECT_EQ(stretched->left(), 10);
    form.hide();
}

TEST(Control, FreeingAParentFreesItsChildrenAndRenamesFollowCaptions)
{
    Form form;
    auto* panel = new Panel(&form);
    panel->setName(QStringLiteral("Panel1"));
    EXPECT_EQ(panel->text(), "Panel1"); // the caption follows the name
    panel->setParentControl(&form);
    // The guarded pointer becomes null when the button is destroyed, so the test can look at it
    // after the delete.
    QPointer<Button> button = new Button(&form);
    button->setParentControl(panel);
    // The text is set before the name, so naming must not overwrite a caption that was chosen
    // explicitly.
    button->setText(QStringLiteral("Keep"));
    button->setName(QStringLiteral("Button1"));
    EXPECT_EQ(button->text(), "Keep");
    // A control cannot be its own parent.
    EXPECT_THROW(panel->setParentControl(panel), rtti::Error);
    // The form owns the button but the panel is its parent. Deleting the panel must destroy the
    // button and also take it off the form's component list, leaving 0.
    delete panel;
    EXPECT_TRUE(button.isNull());
    EXPECT_EQ(form.componentCount(), 0);
    // A data module is not accepted as the owner of a control.
    EXPECT_THROW(new Button(new DataModule(Application::instance())), rtti::Error);
}

TEST(Strings, TextCommaValuesObjectsAndFiles)
{
    StringList s;
    // Uses all three line endings and leaves the last line without one; reading the text back
    // gives CR LF after each of the four lines.
    s.setText(QStringLiteral("a\r\nb\nc\rd"));
    EXPECT_EQ(s.count(), 4);
    EXPECT_EQ(s.text(), "a\r\nb\r\nc\r\nd\r\n");
    // Covers a quoted delimiter, doubled quotes, a blank acting as separator and a final comma,
    // which together give six items.
    s.setCommaText(QStringLiteral("one,\"two, 2\",\"say \"\"hi\"\"\", three four,"));
    EXPECT_EQ(s.toStringList(), QStringList({ "one", "two, 2", "say \"hi\"", "three", "four", "" }));
    // The blank between three and four comes back as a comma, so the output is the normal form and
    // not the original input.
    EXPECT_EQ(s.commaText(), "one,\"two, 2\",\"say \"\"hi\"\"\",three,four,");
    s.clear();
    s.setValue(QStringLiteral("Port"), QStringLiteral("COM3"));
    s.setValue(QStringLiteral("Speed"), QStringLiteral("9600"));
    EXPECT_EQ(s.value(QStringLiteral("PORT")), "COM3");
    EXPECT_EQ(s.name(1), "Speed");
    // An empty value removes the "Port" line although the name is given in another case, leaving
    // only the line for "Speed".
    s.setValue(QStringLiteral("port"), QString());
    EXPECT_EQ(s.count(), 1);
    StringList other;
    s.putObject(0, test::objectValue(&other));
    EXPECT_EQ(rtti::VarToObject(s.object(0)), &other);
    EXPECT_EQ(s.indexOfObject(test::objectValue(&other)), 0);
    EXPECT_THROW(s.get(5), rtti::Error);

    s.clear();
    s.setSorted(true);
    // The fourth word equals "Apple" when case is ignored, so the default duplicate rule drops it
    // and the first spelling stays.
    for (const char* w : { "pear", "Apple", "fig", "apple" })
        s.add(QString::fromLatin1(w));
    EXPECT_EQ(s.toStringList(), QStringList({ "Apple", "fig", "pear" })); // duplicates ignored, case-insensitive
    s.setDuplicates(Duplicates::Error);
    EXPECT_THROW(s.add(QStringLiteral("FIG")), rtti::Error);

    QTemporaryDir dir;
    const QString utf8 = dir.filePath(QStringLiteral("u.txt"));
    s.saveToFile(utf8);
    StringList back;
    back.loadFromFile(utf8);
    EXPECT_EQ(back.toStringList(), s.toStringList());
    // Files written on Windows: Windows-1251 without a byte-order mark.
    const QString legacy = dir.filePath(QStringLiteral("w.txt"));
    QFile f(legacy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // CA opens a two-byte UTF-8 sequence but E0 cannot continue it, so the decode fails and the
    // code page fallback is used.
    f.write("\xCA\xE0\xF1\xF1\xE0\r\n");
    // Closing flushes the bytes to disk before the file is read again.
    f.close();
    back.loadFromFile(legacy);
    EXPECT_EQ(back.get(0), QString::fromUtf8("Касса"));
    EXPECT_THROW(back.loadFromFile(dir.filePath(QStringLiteral("missing.txt"))), rtti::Error);

    int changes = 0;
    StringList counted;
    counted.OnChange = [&](QObject*&) { ++changes; };
    // Two adds inside one block must be reported as a single change, when the block ends.
    counted.beginUpdate();
    counted.add(QStringLiteral("x"));
    counted.add(QStringLiteral("y"));
    counted.endUpdate();
    EXPECT_EQ(changes, 1);
}

// Each control is driven through its own string list, to show that edits of the list reach the
// control and that bad indexes raise.
TEST(Controls, ListsFollowTheirStringsAndIndexesAreChecked)
{
    Form form;
    auto* combo = new ComboBox(&form);
    combo->setStyle(csDropDownList);
    combo->items()->setCommaText(QStringLiteral("red,green,blue"));
    combo->setItemIndex(1);
    EXPECT_EQ(combo->text(), "green");
    // Three items make 2 the last valid index.
    EXPECT_THROW(combo->setItemIndex(3), rtti::Error);
    auto* list = new ListBox(&form);
    list->items()->setCommaText(QStringLiteral("a,b"));
    list->setItemIndex(1);
    EXPECT_EQ(list->itemIndex(), 1);
    // Adding behind the selected item must not disturb the selection.
    list->items()->add(QStringLiteral("c"));
    EXPECT_EQ(list->itemIndex(), 1);
    auto* group = new RadioGroup(&form);
    group->items()->setCommaText(QStringLiteral("cash,card"));
    int clicks = 0;
    group->OnClick = [&](QObject*&) { ++clicks; };
    // Setting the index from code raises OnClick, and exactly once.
    group->setItemIndex(1);
    EXPECT_EQ(group->itemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    auto* memo = new Memo(&form);
    memo->lines()->setCommaText(QStringLiteral("x,y"));
    EXPECT_EQ(memo->text(), "x\r\ny\r\n");
    auto* grid = new StringGrid(&form);
    grid->setColCount(3);
    grid->setRowCount(2);
    // The column comes first: 2 and 1 are the last cell of a grid with 3 columns and 2 rows, and
    // column 3 is out of range.
    grid->setCell(2, 1, QStringLiteral("total"));
    EXPECT_EQ(grid->cell(2, 1), "total");
    EXPECT_THROW(grid->cell(3, 0), rtti::Error);
    auto* bar = new ProgressBar(&form);
    bar->setMax(100);
    bar->setPosition(95);
    bar->stepIt();
    EXPECT_EQ(bar->position(), 5); // past the end it starts again
    // The digits swap meaning between the notations: an optional digit is 9 in the edit mask and 0
    // in Qt, a required one the reverse. The leading mark and the middle field are dropped, while
    // the blank character is kept.
    EXPECT_EQ(editMaskToInputMask(QStringLiteral("!99/99/0000;1;_")), "00/00/9999;_");
}

} // namespace
