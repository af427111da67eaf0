// The design model's commands: arranging a selection (align, size, scale, grid), undo and
// redo giving back the same component text, refusals in read-only and lite designers,
// deleting referenced components, pasting into another form, values a component refuses.

#include "ide/designer/tests/designer_env.h"

#include "ide/designer/design_commands.h"

#include "platform/vcl/control.h"
#include "platform/vcl/form.h"
#include "platform/vcl/menus.h"
#include "platform/rtti/binding.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

#include <QFile>
#include <QSignalSpy>

#include <functional>

namespace vmo::ide::test {

// A form class that builds a panel itself, as the form templates do.
class TBuiltForm : public vcl::Form {
    Q_OBJECT
public:
    // The panel is there as soon as the form is constructed, before any component text is read, so
    // the designer has to tell it from components the user added. Q_INVOKABLE lets the constructor
    // be called through Qt's meta-object, and Q_OBJECT in a .cpp file is why model_test.moc is
    // included at the end. The form owns the panel as well as showing it.
    Q_INVOKABLE explicit TBuiltForm(QObject* owner = nullptr) : vcl::Form(owner)
    {
        auto* p = new vcl::Panel(this);
        p->setName(QStringLiteral("Built"));
        p->setParentControl(this);
    }
};

namespace {

// Three buttons apart from each other on a 400 x 300 form.
const char* const ThreeButtons = "object Form1: TForm\n"
                                 "  Width = 400\n"
                                 "  Height = 300\n"
                                 "  object A: TButton\n    Left = 8\n    Top = 8\n    Width = 40\n    Height = 25\n  end\n"
                                 "  object B: TButton\n    Left = 200\n    Top = 40\n    Width = 50\n    Height = 30\n  end\n"
                                 "  object C: TButton\n    Left = 60\n    Top = 90\n    Width = 60\n    Height = 20\n  end\n"
                                 "end\n";

// Opens a form from component text and runs commands on its model. c() and bounds() go by name
// through the root of the designer opened last, so they follow along when a test opens another
// form, and a name that is gone gives null from c().
class Model : public DesignerTest {
public:
    vcl::Component* c(const char* name) const { return componentByName(model()->root(), QString::fromLatin1(name)); }

protected:
    DesignModel* open(const char* text, const DesignerWidget::Options& options = {})
    {
        // The section from the first line to the last is the whole text, so the form is built from
        // exactly what the test wrote. Opening again replaces the model that model() returns.
        vcl::Component* root = makeRoot(QStringLiteral("TForm"), QString::fromUtf8(text).section(u'\n', 0, -1));
        openDesigner(root, options);
        return model();
    }
    // Keeps the order of the names given, which is what lets a result be compared with a table row
    // as a whole. The names must exist on the form.
    std::vector<QRect> bounds(std::initializer_list<const char*> names) const
    {
        std::vector<QRect> out;
        for (const char* n : names)
            out.push_back(model()->boundsOf(c(n)));
        return out;
    }
};

TEST_F(Model, ArrangingThreeSelectedControls)
{
    // Has to repeat the positions in ThreeButtons, in the order A, B, C. The rows below are worked
    // out from these numbers, so a change to the form's text means new expectations throughout.
    const std::vector<QRect> original = { QRect(8, 8, 40, 25), QRect(200, 40, 50, 30), QRect(60, 90, 60, 20) };
    struct Case {
        const char* what;
        std::function<bool(DesignModel*)> command;
        std::vector<QRect> expected;
    };
    using H = HorizontalAlign;
    using V = VerticalAlign;
    // Both directions go into one command, so "left and top together" is a single undo step.
    // NoChange leaves that direction's coordinates alone.
    const auto align = [](H h, V v) { return [h, v](DesignModel* m) { return m->align(h, v); }; };
    const auto size = [](SizeRequest w, SizeRequest h) { return [w, h](DesignModel* m) { return m->size(w, h); }; };
    // A default request leaves the dimension as it is. The 0 in the other two is a filler: the
    // target comes from the selection, here the smallest width, 40, and the largest height, 30.
    const SizeRequest keep, shrink { SizeRequest::ShrinkToSmallest, 0 }, grow { SizeRequest::GrowToLargest, 0 };
    // A, selected first, is the reference. Its centre is 8 + 20 = 28, so C, 60 wide, goes to 28 -
    // 30 = -2; coordinates may go negative. Spacing works on gaps in order of position, with the
    // outer two fixed: across 8 to 250 the widths take 150, leaving 92, or 46 a gap, so C starts
    // at 48 + 46 = 94. Down, the gap is 13.5 and B's 46.5 becomes 47. Centring in the window drops
    // the half, (300 - 25) / 2 = 137, while scaling 25 by 50 % gives 13.
    const Case cases[] = {
        { "left sides", align(H::LeftSides, V::NoChange), { { 8, 8, 40, 25 }, { 8, 40, 50, 30 }, { 8, 90, 60, 20 } } },
        { "horizontal centres", align(H::Centers, V::NoChange), { { 8, 8, 40, 25 }, { 3, 40, 50, 30 }, { -2, 90, 60, 20 } } },
        { "right sides", align(H::RightSides, V::NoChange), { { 8, 8, 40, 25 }, { -2, 40, 50, 30 }, { -12, 90, 60, 20 } } },
        { "space equally across", align(H::SpaceEqually, V::NoChange), { { 8, 8, 40, 25 }, { 200, 40, 50, 30 }, { 94, 90, 60, 20 } } },
        { "centre in window across", align(H::CenterInWindow, V::NoChange), { { 180, 8, 40, 25 }, { 175, 40, 50, 30 }, { 170, 90, 60, 20 } } },
        { "tops", align(H::NoChange, V::Tops), { { 8, 8, 40, 25 }, { 200, 8, 50, 30 }, { 60, 8, 60, 20 } } },
        { "vertical centres", align(H::NoChange, V::Centers), { { 8, 8, 40, 25 }, { 200, 6, 50, 30 }, { 60, 10, 60, 20 } } },
        { "bottoms", align(H::NoChange, V::Bottoms), { { 8, 8, 40, 25 }, { 200, 3, 50, 30 }, { 60, 13, 60, 20 } } },
        { "space equally down", align(H::NoChange, V::SpaceEqually), { { 8, 8, 40, 25 }, { 200, 47, 50, 30 }, { 60, 90, 60, 20 } } },
        { "centre in window down", align(H::NoChange, V::CenterInWindow), { { 8, 137, 40, 25 }, { 200, 135, 50, 30 }, { 60, 140, 60, 20 } } },
        { "left and top together", align(H::LeftSides, V::Tops), { { 8, 8, 40, 25 }, { 8, 8, 50, 30 }, { 8, 8, 60, 20 } } },
        { "shrink widths", size(shrink, keep), { { 8, 8, 40, 25 }, { 200, 40, 40, 30 }, { 60, 90, 40, 20 } } },
        { "grow heights", size(keep, grow), { { 8, 8, 40, 30 }, { 200, 40, 50, 30 }, { 60, 90, 60, 30 } } },
        { "exact sizes", size({ SizeRequest::Exactly, 77 }, { SizeRequest::Exactly, 33 }), { { 8, 8, 77, 33 }, { 200, 40, 77, 33 }, { 60, 90, 77, 33 } } },
        { "scale 200 %", [](DesignModel* m) { return m->scale(200); }, { { 16, 16, 80, 50 }, { 400, 80, 100, 60 }, { 120, 180, 120, 40 } } },
        { "scale 50 %", [](DesignModel* m) { return m->scale(50); }, { { 4, 4, 20, 13 }, { 100, 20, 25, 15 }, { 30, 45, 30, 10 } } },
        { "align to grid", [](DesignModel* m) { return m->alignToGrid(); }, { { 8, 8, 40, 25 }, { 200, 40, 50, 30 }, { 64, 88, 60, 20 } } },
    };
    // One form serves all the rows. That works because each row ends with an undo that has to
    // bring back the starting state; a row that fails to do so also spoils the ones after it.
    DesignModel* m = open(ThreeButtons);
    const QByteArray before = m->save();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The order matters: A comes first and is what the others are aligned to. The selection is
        // set anew for each row, so no row depends on what an undo leaves selected.
        m->setSelection({ c("A"), c("B"), c("C") });
        // True stands for a change made. Every row moves or resizes at least one of the three, so
        // a command that finds nothing to do is a failure here.
        ASSERT_TRUE(k.command(m));
        EXPECT_EQ(bounds({ "A", "B", "C" }), k.expected);
        // One step, and undo gives back the stored text exactly.
        m->undo();
        EXPECT_EQ(bounds({ "A", "B", "C" }), original);
        EXPECT_EQ(m->save(), before);
    }
}

// A form with what the undo cases touch: nesting, references, menus, events.
const char* const Rich = "object Orders: TForm\n"
                         "  Width = 480\n"
                         "  Height = 360\n"
                         "  Caption = 'Заказы'\n"
                         "  object Panel1: TPanel\n"
                         "    Left = 16\n    Top = 16\n    Width = 200\n    Height = 120\n"
                         "    object Edit1: TEdit\n      Left = 8\n      Top = 8\n      Width = 100\n      Height = 21\n      TabOrder = 0\n    end\n"
                         "    object Edit2: TEdit\n      Left = 8\n      Top = 40\n      Width = 100\n      Height = 21\n      TabOrder = 1\n    end\n"
                         "  end\n"
                         "  object Button1: TButton\n"
                         "    Left = 240\n    Top = 16\n    Width = 75\n    Height = 25\n"
                         "    Caption = 'OK'\n    PopupMenu = PopupMenu1\n    OnClick = Button1Click\n"
                         "  end\n"
                         "  object PopupMenu1: TPopupMenu\n"
                         "    Left = 300\n    Top = 200\n"
                         "    object Item1: TMenuItem\n      Caption = 'One'\n    end\n"
                         "    object Item2: TMenuItem\n      Caption = 'Two'\n    end\n"
                         "  end\n"
                         "  object Timer1: TTimer\n    Left = 340\n    Top = 200\n  end\n"
                         "end\n";

TEST_F(Model, UndoAndRedoGiveBackTheSameText)
{
    // The command gets the fixture too, because the table is built before any form is open:
    // components can be looked up by name only when the row runs.
    struct Case {
        const char* what;
        std::function<bool(Model*, DesignModel*)> command;
    };
    const Case cases[] = {
        { "move", [](Model* t, DesignModel* m) { m->select(t->c("Button1")); return m->moveSelection(13, -5); } },
        { "resize", [](Model* t, DesignModel* m) { m->select(t->c("Panel1")); return m->resizeSelection(40, 16); } },
        { "drag preview then commit",
          [](Model* t, DesignModel* m) {
              // The old bounds have to be taken before the preview, which already moves the
              // control, from (8, 8) to (32, 16). commitBounds is given those old bounds, not the
              // new ones: it reads where the control stands now and records the step from there.
              const QRect b = m->boundsOf(t->c("Edit1"));
              m->previewBounds({ { t->c("Edit1"), b.translated(24, 8) } });
              return m->commitBounds({ { t->c("Edit1"), b } }, QStringLiteral("drag"));
          } },
        { "move an icon", [](Model* t, DesignModel* m) { m->select(t->c("Timer1")); return m->moveSelection(-40, 16); } },
        { "delete a container with its controls",
          [](Model* t, DesignModel* m) {
              // The two edits go with the panel, so undo has to bring back three components, with
              // the edits inside the panel and their tab order as before.
              m->select(t->c("Panel1"));
              return m->deleteSelection();
          } },
        { "delete a referenced menu with its items",
          [](Model* t, DesignModel* m) {
              // Button1 refers to this menu. The text after undo has to contain the button's
              // PopupMenu line again as well as the menu and its two items.
              m->select(t->c("PopupMenu1"));
              return m->deleteSelection();
          } },
        { "delete a menu item from the middle",
          [](Model* t, DesignModel* m) {
              // Item1 stands before Item2, so undo has to put it back in its old place; added at
              // the end, the items would be stored in the wrong order and the texts would differ.
              m->select(t->c("Item1"));
              return m->deleteSelection();
          } },
        { "paste a copy", [](Model* t, DesignModel* m) {
              // Copied on the form they come from, so every pasted component meets a name already
              // taken. The root is selected before pasting so that the copies go onto the form and
              // not into Panel1.
              m->setSelection({ t->c("Panel1"), t->c("Button1") });
              const QByteArray copy = m->copySelection();
              m->select(m->root());
              return m->paste(copy);
          } },
        { "insert", [](Model*, DesignModel* m) { return m->insertComponent(QStringLiteral("TCheckBox"), nullptr, QRect(100, 200, 0, 0)) != nullptr; } },
        { "set a caption", [](Model* t, DesignModel* m) { return m->setScalar(t->c("Button1"), QStringLiteral("Caption"), Variant(QStringLiteral("Готово"))); } },
        { "set a sub-object's member", [](Model* t, DesignModel* m) { return m->setScalar(t->c("Button1"), QStringLiteral("Font.Style"), Variant(3)); } },
        { "bind an event", [](Model* t, DesignModel* m) { return m->setEvent(t->c("Timer1"), QStringLiteral("OnTimer"), QStringLiteral("Tick")); } },
        { "rename", [](Model* t, DesignModel* m) { return m->rename(t->c("Edit2"), QStringLiteral("edtName")); } },
        { "bring to front", [](Model* t, DesignModel* m) { m->select(t->c("Panel1")); return m->bringToFront(); } },
        { "send to back", [](Model* t, DesignModel* m) { m->select(t->c("Timer1")); return m->sendToBack(); } },
        { "tab order",
          [](Model* t, DesignModel* m) {
              // Edit1 and Edit2 have tab order 0 and 1; listing them the other way round swaps the
              // two numbers, so the stored text really changes.
              return m->setTabOrder(qobject_cast<vcl::Control*>(t->c("Panel1")),
                                    { qobject_cast<vcl::Control*>(t->c("Edit2")), qobject_cast<vcl::Control*>(t->c("Edit1")) });
          } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new form for each row: these commands rename, delete and reorder, and a row must find
        // the names and the empty undo history it was written for.
        DesignModel* m = open(Rich);
        const QByteArray before = m->save();
        ASSERT_TRUE(k.command(this, m));
        const QByteArray after = m->save();
        // Guards the rest of the row: a command that reports success without changing the text
        // would make the undo and redo checks pass for nothing.
        ASSERT_NE(after, before);
        m->undo();
        // Compared as strings so that a failure prints the Cyrillic captions readably.
        EXPECT_EQ(QString::fromUtf8(m->save()), QString::fromUtf8(before));
        // When undo does not give back the text, both versions are written to /tmp for a diff,
        // under the row's name with underscores for spaces. The dz_after file holds what undo
        // left, not the text after the command.
        if (m->save() != before) { QFile a(QStringLiteral("/tmp/dz_before_%1").arg(QString::fromLatin1(k.what).replace(u' ', u'_'))); a.open(QIODevice::WriteOnly); a.write(before); QFile b(QStringLiteral("/tmp/dz_after_%1").arg(QString::fromLatin1(k.what).replace(u' ', u'_'))); b.open(QIODevice::WriteOnly); b.write(m->save()); }
        m->redo();
        EXPECT_EQ(QString::fromUtf8(m->save()), QString::fromUtf8(after));
        // Undone a second time, because redo may have made components anew: the step has to work
        // on those too, not on what the first run left behind.
        m->undo();
        EXPECT_EQ(QString::fromUtf8(m->save()), QString::fromUtf8(before));
    }
}

TEST_F(Model, DeletingAReferencedComponentClearsTheReferenceUntilUndone)
{
    DesignModel* m = open(Rich);
    // Kept across the deletion, which is fine for the button: it stays on the form, and the
    // reference is cleared in place.
    auto* button = qobject_cast<vcl::Button*>(c("Button1"));
    ASSERT_TRUE(button && button->popupMenu());
    m->select(c("PopupMenu1"));
    ASSERT_TRUE(m->deleteSelection());
    EXPECT_FALSE(c("PopupMenu1"));
    // The items belong to the menu and go with it, though only the menu was selected.
    EXPECT_FALSE(c("Item1"));
    EXPECT_FALSE(button->popupMenu());
    EXPECT_FALSE(m->save().contains("PopupMenu ="));
    m->undo();
    ASSERT_TRUE(c("PopupMenu1"));
    // Looked up again by name, not compared with an old pointer: whether undo revives the menu or
    // builds another, the button has to refer to the one now on the form.
    EXPECT_EQ(button->popupMenu(), c("PopupMenu1"));
    // The items are back in their menu, in order.
    auto* menu = qobject_cast<vcl::PopupMenu*>(c("PopupMenu1"));
    ASSERT_EQ(menu->items()->count(), 2);
    EXPECT_EQ(menu->items()->item(0)->name(), QStringLiteral("Item1"));
    EXPECT_EQ(menu->items()->item(1)->name(), QStringLiteral("Item2"));
}

TEST_F(Model, ReadOnlyRefusesEveryMutatingCommand)
{
    // Each command would do something on an editable form or at least be a proper request, and
    // selects what it needs first. Selecting and copying are still possible in a read-only form,
    // so "paste" has real component text to offer and is refused for being a change, not for an
    // empty clipboard.
    const std::pair<const char*, std::function<bool(Model*, DesignModel*)>> commands[] = {
        { "insert", [](Model*, DesignModel* m) { return m->insertComponent(QStringLiteral("TButton"), nullptr, QRect(8, 8, 0, 0)) != nullptr; } },
        { "set bounds", [](Model* t, DesignModel* m) { return m->setBounds({ { t->c("Button1"), QRect(0, 0, 10, 10) } }); } },
        { "preview", [](Model* t, DesignModel* m) { return m->previewBounds({ { t->c("Button1"), QRect(0, 0, 10, 10) } }); } },
        { "move", [](Model* t, DesignModel* m) { m->select(t->c("Button1")); return m->moveSelection(1, 1); } },
        { "resize", [](Model* t, DesignModel* m) { m->select(t->c("Button1")); return m->resizeSelection(1, 1); } },
        { "delete", [](Model* t, DesignModel* m) { m->select(t->c("Button1")); return m->deleteSelection(); } },
        { "cut", [](Model* t, DesignModel* m) { m->select(t->c("Button1")); QByteArray b; return m->cutSelection(&b); } },
        { "paste", [](Model* t, DesignModel* m) { m->select(t->c("Button1")); return m->paste(m->copySelection()); } },
        { "property", [](Model* t, DesignModel* m) { return m->setScalar(t->c("Button1"), QStringLiteral("Caption"), Variant(QStringLiteral("x"))); } },
        { "property on selection", [](Model* t, DesignModel* m) { m->select(t->c("Button1")); StoredValue v; v.scalar = Variant(5); return m->setPropertyOnSelection(QStringLiteral("Tag"), v); } },
        { "event", [](Model* t, DesignModel* m) { return m->setEvent(t->c("Button1"), QStringLiteral("OnClick"), QStringLiteral("Other")); } },
        { "rename", [](Model* t, DesignModel* m) { return m->rename(t->c("Button1"), QStringLiteral("btnOk")); } },
        { "align to grid", [](Model* t, DesignModel* m) { m->select(t->c("Button1")); return m->alignToGrid(); } },
        { "bring to front", [](Model* t, DesignModel* m) { m->select(t->c("Panel1")); return m->bringToFront(); } },
        { "send to back", [](Model* t, DesignModel* m) { m->select(t->c("Timer1")); return m->sendToBack(); } },
        { "align", [](Model* t, DesignModel* m) { m->setSelection({ t->c("Button1"), t->c("Panel1") }); return m->align(HorizontalAlign::LeftSides, VerticalAlign::NoChange); } },
        { "size", [](Model* t, DesignModel* m) { m->setSelection({ t->c("Button1"), t->c("Panel1") }); return m->size({ SizeRequest::Exactly, 5 }, {}); } },
        { "scale", [](Model* t, DesignModel* m) { m->select(t->c("Button1")); return m->scale(150); } },
        { "tab order", [](Model* t, DesignModel* m) {
              return m->setTabOrder(qobject_cast<vcl::Control*>(t->c("Panel1")), { qobject_cast<vcl::Control*>(t->c("Edit2")) });
          } },
        { "creation order", [](Model*, DesignModel* m) {
              // The reverse of the present order names every component once, so it is a complete
              // order and differs from the current one; the refusal has to come from the read-only
              // state.
              std::vector<vcl::Component*> order(m->root()->components().rbegin(), m->root()->components().rend());
              return m->setCreationOrder(order);
          } },
    };
    DesignModel* m = open(Rich);
    // Something to undo and redo, made before the form became read-only.
    m->select(c("Button1"));
    // Moves the button from 240 to 248 while the form can still be edited. This leaves one step on
    // the undo stack for the end of the test.
    ASSERT_TRUE(m->moveSelection(8, 0));
    const QByteArray before = m->save();
    // The reason given here has to turn up in the message of each refusal, which tells a read-only
    // refusal from one for some other cause.
    m_designer->setReadOnly(true, QStringLiteral("attached to the debugger"));
    QSignalSpy refused(m, &DesignModel::refused);
    for (const auto& [what, command] : commands) {
        SCOPED_TRACE(what);
        refused.clear();
        EXPECT_FALSE(command(this, m));
        EXPECT_EQ(m->save(), before);
        // A preview has to return false and change nothing like the rest, but its signals are not
        // counted. For the others exactly one is expected, so the user is not told the same thing
        // twice for one command.
        if (QByteArrayView(what) != "preview") {
            ASSERT_EQ(refused.count(), 1);
            EXPECT_TRUE(refused.front().front().toString().contains(QStringLiteral("attached to the debugger")));
        }
    }
    // Undo is a change as well, so it does nothing while the form is read-only. It must not use up
    // the step either: once the form is editable, the same undo takes the button back to 240.
    m->undo();
    EXPECT_EQ(m->save(), before);
    m_designer->setReadOnly(false);
    m->undo();
    EXPECT_NE(m->save(), before);
}

TEST_F(Model, TheLiteDesignerRefusesPaletteInsertionOnly)
{
    DesignerWidget::Options lite;
    lite.lite = true;
    DesignModel* m = open(Rich, lite);
    QSignalSpy refused(m, &DesignModel::refused);
    // The refusal is a null pointer plus one signal. Button2 is the name the new button would have
    // been given, so its absence shows nothing was left half made.
    EXPECT_EQ(m->insertComponent(QStringLiteral("TButton"), nullptr, QRect(8, 8, 0, 0)), nullptr);
    EXPECT_EQ(refused.count(), 1);
    EXPECT_FALSE(c("Button2"));
    // Selecting, moving, editing and deleting stay.
    m->select(c("Button1"));
    EXPECT_TRUE(m->moveSelection(8, 8));
    EXPECT_TRUE(m->setScalar(c("Button1"), QStringLiteral("Caption"), Variant(QStringLiteral("Закрыть"))));
    EXPECT_TRUE(m->deleteSelection());
    // The surface takes no class from the palette either.
    m_designer->setInsertClass(QStringLiteral("TButton"));
    // Checked by reading the class back: the surface stays without one, so a click on it selects
    // instead of inserting.
    EXPECT_TRUE(m_designer->surface()->insertClass().isEmpty());
    EXPECT_FALSE(m_designer->surface()->look().icons);
}

TEST_F(Model, PastingIntoAnotherFormRenamesTakenNamesAndDropsForeignReferences)
{
    DesignModel* source = open(Rich);
    // The edits are not selected; they are copied because they stand on the panel. The button
    // brings its reference to PopupMenu1 without the menu itself.
    source->setSelection({ c("Panel1"), c("Button1") });
    const QByteArray copy = source->copySelection();
    // The first line marks the format and its version, and tells component text on the clipboard
    // from any other text. The copy is plain bytes and needs nothing from the source form
    // afterwards.
    ASSERT_TRUE(copy.startsWith("component-text 1\n"));
    EXPECT_TRUE(copy.contains("object Edit1: TEdit")); // the panel's controls come along

    vcl::Component* other = makeRoot(QStringLiteral("TForm"), QStringLiteral("object Other: TForm\n"
                                                                             "  object Button1: TButton\n  end\n"
                                                                             "end\n"));
    openDesigner(other);
    DesignModel* m = model();
    // From here c() and model() are about the second form, which has just a Button1. The pasted
    // button therefore becomes Button2, while Panel1 and Edit1 are free and keep their names.
    ASSERT_TRUE(m->paste(copy));
    // The taken name got a new one; the others kept theirs.
    ASSERT_TRUE(componentByName(other, QStringLiteral("Button2")));
    ASSERT_TRUE(componentByName(other, QStringLiteral("Panel1")));
    auto* edit = qobject_cast<vcl::Control*>(componentByName(other, QStringLiteral("Edit1")));
    ASSERT_TRUE(edit);
    // Edit1 is inside the pasted panel, not put flat on the form: the nesting survives the copy.
    EXPECT_EQ(edit->parentControl(), componentByName(other, QStringLiteral("Panel1")));
    // PopupMenu1 is not on this form: the pasted button refers to nothing.
    EXPECT_FALSE(qobject_cast<vcl::Button*>(componentByName(other, QStringLiteral("Button2")))->popupMenu());
    // Panel1 and Button2 are selected, the edits are not: the selection holds what was copied at
    // the top level, ready to be moved as a group.
    EXPECT_EQ(m->selection().size(), 2u);
    // The whole paste is one step, so a single undo removes panel, contents and button.
    m->undo();
    EXPECT_FALSE(componentByName(other, QStringLiteral("Panel1")));
    EXPECT_FALSE(componentByName(other, QStringLiteral("Button2")));
}

TEST_F(Model, AValueTheComponentRefusesLeavesTheOldOneAndNoUndoStep)
{
    DesignModel* m = open(Rich);
    // Taken before the attempts; the count at the end must be the same, since an empty step would
    // make the user's next undo appear to do nothing.
    const int steps = m->undoStack()->count();
    QSignalSpy refused(m, &DesignModel::refused);
    struct Case {
        const char* path;
        Variant value;
    };
    // The values fail at different points: two names against the rules for component names, a
    // number outside an enumeration, and a path whose last member does not exist. All go through
    // setScalar on Button1, and each has to end in one signal with a text to show.
    const Case cases[] = {
        { "Name", Variant(QStringLiteral("1bad")) },     // not an identifier
        { "Name", Variant(QStringLiteral("Panel1")) },   // taken
        { "Align", Variant(42) },                        // not an alignment
        { "Font.Nothing", Variant(1) },                  // no such member
    };
    const QByteArray before = m->save();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        refused.clear();
        EXPECT_FALSE(m->setScalar(c("Button1"), QString::fromLatin1(k.path), k.value));
        ASSERT_EQ(refused.count(), 1);
        EXPECT_FALSE(refused.front().front().toString().isEmpty());
    }
    EXPECT_EQ(m->save(), before);
    EXPECT_EQ(m->undoStack()->count(), steps);
    // Button1 is still found under its name, so neither of the refused names was applied halfway.
    EXPECT_TRUE(c("Button1"));
}

TEST_F(Model, ComponentsTheFormsClassBuildsAreNeitherDeletedNorRenamed)
{
    // Makes the class known under its Delphi-style name as a descendant of TForm; without it
    // makeRoot could not create a TBuiltForm from a name or from text.
    rtti::ClassBinding<TBuiltForm>(QStringLiteral("TBuiltForm"), QStringLiteral("TForm")).factory();
    // The panel can be recognised in two ways. With a stream the form is read over what the
    // constructor built, and Built is absent from the text; without one the test has to name the
    // ancestor's components itself. The outcome must be the same.
    for (const bool fromStream : { true, false }) {
        SCOPED_TRACE(fromStream);
        vcl::Component* root = fromStream ? makeRoot(QStringLiteral("TBuiltForm"), QStringLiteral("inherited F: TBuiltForm\n  object Mine: TButton\n  end\nend\n"))
                                          : makeRoot(QStringLiteral("TBuiltForm"));
        openDesigner(root);
        DesignModel* m = model();
        // Set before the commands are tried, since without a stream this list is what tells the
        // model that Built is not the user's own.
        if (!fromStream)
            m->setAncestorComponents({ QStringLiteral("Built") }); // what the host's ancestor form holds
        QSignalSpy refused(m, &DesignModel::refused);
        m->select(c("Built"));
        EXPECT_FALSE(m->deleteSelection());
        EXPECT_FALSE(m->rename(c("Built"), QStringLiteral("Other")));
        // One signal for the deletion and one for the renaming. Either would break the form at its
        // next load: the constructor makes the panel again under its old name, and stored changes
        // find it by that name.
        EXPECT_EQ(refused.count(), 2);
        // Moving and editing it is what an inherited delta records.
        EXPECT_TRUE(m->moveSelection(8, 8));
        EXPECT_TRUE(m->setScalar(c("Built"), QStringLiteral("Caption"), Variant(QStringLiteral("changed"))));
    }
}

TEST_F(Model, LockedPositionsRefuseMovingButNotEditing)
{
    DesignModel* m = open(Rich);
    m_designer->toggleLock();
    // The lock covers positions and not the selection, so selecting works, and the caption can be
    // set on the very button that will not move.
    m->select(c("Button1"));
    EXPECT_FALSE(m->moveSelection(8, 0));
    EXPECT_FALSE(m->alignToGrid());
    EXPECT_TRUE(m->setScalar(c("Button1"), QStringLiteral("Caption"), Variant(QStringLiteral("x"))));
    m_designer->toggleLock();
    // The same move as before the unlock, now accepted, so it was the lock that refused it and
    // nothing about the button or the distance.
    EXPECT_TRUE(m->moveSelection(8, 0));
}

TEST_F(Model, ControlsGoOnContainersAndPagesOnPageControls)
{
    DesignModel* m = open("object F: TForm\n"
                          "  object Pages: TPageControl\n    Width = 200\n    Height = 150\n  end\n"
                          "  object Btn: TButton\n  end\n"
                          "end\n");
    QSignalSpy refused(m, &DesignModel::refused);
    // Four different rules: a button holds no controls, a page control takes pages but not an
    // edit, a page needs a page control around it, and a form cannot be placed on a form. Each
    // refusal gives null and one signal, hence the count of 4.
    EXPECT_FALSE(m->insertComponent(QStringLiteral("TEdit"), c("Btn"), QRect()));
    EXPECT_FALSE(m->insertComponent(QStringLiteral("TEdit"), c("Pages"), QRect()));
    EXPECT_FALSE(m->insertComponent(QStringLiteral("TTabSheet"), nullptr, QRect()));
    EXPECT_FALSE(m->insertComponent(QStringLiteral("TForm"), nullptr, QRect()));
    EXPECT_EQ(refused.count(), 4);
    vcl::Component* page = m->insertComponent(QStringLiteral("TTabSheet"), c("Pages"), QRect());
    ASSERT_TRUE(page);
    // The page accepts the edit that the page control itself refused. The rectangle is relative to
    // the page: 13 / 8 = 1.6 goes to 2, so both coordinates become 16.
    vcl::Component* edit = m->insertComponent(QStringLiteral("TEdit"), page, QRect(13, 13, 0, 0));
    ASSERT_TRUE(edit);
    EXPECT_EQ(qobject_cast<vcl::Control*>(edit)->parentControl(), page);
    // Snapped to the grid.
    EXPECT_EQ(m->boundsOf(edit).topLeft(), QPoint(16, 16));
    // A timer dropped on the page stands on the form, where the page shows it.
    vcl::Component* timer = m->insertComponent(QStringLiteral("TTimer"), page, QRect(0, 0, 0, 0));
    ASSERT_TRUE(timer);
    // A timer has no place in the control tree, so the page is no real parent for it; it counts as
    // an icon that the designer draws.
    EXPECT_TRUE(m->isNonVisual(timer));
}

} // namespace
} // namespace vmo::ide::test

#include "model_test.moc"
