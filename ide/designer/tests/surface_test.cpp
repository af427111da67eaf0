// The design surface under a mouse: inserting the palette's class on the container under
// the pointer, dragging a selection with grid snap, the rubber band, and the screenshots of
// a designed form and a data module.

#include "ide/designer/tests/designer_env.h"

#include "ide/designer/design_dialogs.h"
#include "ide/designer/design_surface.h"
#include "ide/designer/menu_designer.h"
#include "ide/designer/surface_overlay.h"

#include "platform/vcl/control.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/form.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stream/component_text.h"

#include <QListWidget>
#include <QTest>

namespace vmo::ide::test {
namespace {

// Most tests in this file share this form. The edit's Top of 12 is off the 8-pixel grid, which
// lets the drag test see the snap. Panel1 holds exactly two controls, and Timer1 comes last, which
// the order dialogs below rely on. Left and Top of the menu, the data components and the timer
// give the places of their icons.
const char* const Sample = "object Orders: TForm\n"
                           "  Width = 520\n"
                           "  Height = 380\n"
                           "  Caption = 'Заказы покупателей'\n"
                           "  object Menu1: TMainMenu\n    Left = 360\n    Top = 8\n"
                           "    object mnuFile: TMenuItem\n      Caption = '&Файл'\n    end\n"
                           "    object mnuHelp: TMenuItem\n      Caption = '&Справка'\n    end\n"
                           "  end\n"
                           "  object lblCustomer: TLabel\n    Left = 16\n    Top = 16\n    Width = 80\n    Height = 17\n    Caption = 'Покупатель:'\n  end\n"
                           "  object edtCustomer: TEdit\n    Left = 104\n    Top = 12\n    Width = 200\n    Height = 24\n    Text = 'ООО «Ромашка»'\n  end\n"
                           "  object Panel1: TPanel\n    Left = 16\n    Top = 48\n    Width = 288\n    Height = 120\n    Caption = ''\n"
                           "    object chkPaid: TCheckBox\n      Left = 8\n      Top = 8\n      Width = 120\n      Height = 20\n      Caption = 'Оплачен'\n    end\n"
                           "    object btnSave: TButton\n      Left = 8\n      Top = 80\n      Width = 96\n      Height = 28\n      Caption = 'Сохранить'\n    end\n"
                           "  end\n"
                           "  object Grid1: TcxGrid\n    Left = 16\n    Top = 184\n    Width = 480\n    Height = 140\n"
                           "    object Grid1View: TcxGridDBTableView\n      DataController.DataSource = DataSource1\n    end\n"
                           "  end\n"
                           "  object DataSet1: TpFIBDataSet\n    Left = 344\n    Top = 56\n  end\n"
                           "  object DataSource1: TDataSource\n    DataSet = DataSet1\n    Left = 400\n    Top = 56\n  end\n"
                           "  object Timer1: TTimer\n    Left = 456\n    Top = 56\n  end\n"
                           "end\n";

// Fixture whose helpers look a component up by name in the model that is open at that moment.
// After an undo, a delete or a second open() a test asks again by name instead of keeping a
// pointer from before.
class Surface : public DesignerTest {
protected:
    // The text is read as UTF-8 because the captions are Cyrillic. A second call within a test
    // opens a new root, and the helpers then work on that one.
    DesignSurface* open(const char* text)
    {
        openDesigner(makeRoot(QStringLiteral("TForm"), QString::fromUtf8(text)));
        return m_designer->surface();
    }
    // Gives null for a name that is not in the form; the tests use that to see that a component
    // was deleted or an insert undone.
    vcl::Component* c(const char* name) const { return componentByName(model()->root(), QString::fromLatin1(name)); }
    // Mouse and key events go to this widget, not to the designed controls. The tests hand it
    // canvas positions unchanged, so they count on overlay and canvas sharing one origin.
    QWidget* overlay() const { return m_designer->surface()->overlay(); }
    // Works for icons as well as for controls, since the surface gives a canvas rectangle for
    // both.
    QPoint centre(const char* name) const { return m_designer->surface()->canvasRect(c(name)).center(); }
    // A point of a container's client area on the canvas.
    QPoint at(const char* container, QPoint client) const
    {
        // A null container name means the form itself. The result is used without a check, so the
        // name must be that of a control and not of an icon.
        auto* ctl = qobject_cast<vcl::Control*>(container ? c(container) : model()->root());
        // QWidget::mapTo needs the canvas to be an ancestor of the client widget. Going through
        // the client widget takes in the offsets of the containers between the two.
        return ctl->clientWidget()->mapTo(m_designer->surface()->canvas(), client);
    }
};

// Press, move and release are sent as a user would make them, once without and once with a
// distance between press and release.
TEST_F(Surface, APaletteClassGoesOntoTheContainerUnderThePointer)
{
    DesignSurface* s = open(Sample);
    // A click inserts at the class's own size; a drag gives the size.
    struct Case {
        const char* where;       // container
        QPoint from, to;         // client coordinates
        QRect expected;          // bounds after the grid snap
    };
    // The corner goes to the nearest multiple of 8: 141 becomes 144 and 11 becomes 8, while 330
    // becomes 328 and 123 becomes 120. The dragged size stays unsnapped: 403 - 330 = 73 and 150 -
    // 123 = 27. The second point lies right of Panel1, which ends at 304, so the form is the
    // container.
    const Case cases[] = {
        { "Panel1", QPoint(141, 11), QPoint(141, 11), QRect(144, 8, 75, 25) },
        { nullptr, QPoint(330, 123), QPoint(403, 150), QRect(328, 120, 73, 27) },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where ? k.where : "form");
        // Set anew in each round, so the test holds whether or not an insert uses the class up.
        s->setInsertClass(QStringLiteral("TButton"));
        QTest::mousePress(overlay(), Qt::LeftButton, {}, at(k.where, k.from));
        QTest::mouseMove(overlay(), at(k.where, k.to));
        QTest::mouseRelease(overlay(), Qt::LeftButton, {}, at(k.where, k.to));
        const std::vector<vcl::Component*> sel = model()->selection();
        // An insert leaves the new component as the sole selection. This has to be an ASSERT,
        // because front() on an empty vector is undefined.
        ASSERT_EQ(sel.size(), 1u);
        auto* made = qobject_cast<vcl::Control*>(sel.front());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->className(), QStringLiteral("TButton"));
        EXPECT_EQ(made->parentControl(), k.where ? c(k.where) : model()->root());
        EXPECT_EQ(model()->boundsOf(made), k.expected);
    }
    // New names are numbered from the class name. The sample's own button is called btnSave, so
    // the numbers start at 1.
    EXPECT_TRUE(c("Button1") && c("Button2"));
}

TEST_F(Surface, DraggingMovesTheSelectionOnTheGridInOneStep)
{
    open(Sample);
    // Both controls are selected before the press, and the press lands on one of them, so it has
    // to keep the selection and drag the pair.
    model()->setSelection({ c("lblCustomer"), c("edtCustomer") });
    // count() also includes undone steps, but nothing has been undone yet, so one more command
    // means exactly one more here.
    const int steps = model()->undoStack()->count();
    const QPoint from = centre("edtCustomer");
    QTest::mousePress(overlay(), Qt::LeftButton, {}, from);
    // Five moves of (3, 2) end at (15, 10), the point of the release. The moves on the way must
    // not leave undo steps of their own.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(overlay(), from + QPoint(3 * i, 2 * i));
    QTest::mouseRelease(overlay(), Qt::LeftButton, {}, from + QPoint(15, 10));
    // The grabbed edit lands on the grid (104 + 15 -> 120, 12 + 10 -> 24); the label keeps
    // its distance.
    EXPECT_EQ(model()->boundsOf(c("edtCustomer")).topLeft(), QPoint(120, 24));
    // The snapped edit moved by (16, 12), not by the mouse's (15, 10), and the label moves by the
    // same: 16 + 16 = 32 and 16 + 12 = 28. The label itself may therefore end up off the grid.
    EXPECT_EQ(model()->boundsOf(c("lblCustomer")).topLeft(), QPoint(32, 28));
    EXPECT_EQ(model()->undoStack()->count(), steps + 1);
    model()->undo();
    EXPECT_EQ(model()->boundsOf(c("edtCustomer")).topLeft(), QPoint(104, 12));
}

TEST_F(Surface, TheRubberBandSelectsTheControlsItTouches)
{
    open(Sample);
    // From the form's free area across the label and the edit, not the panel.
    QTest::mousePress(overlay(), Qt::LeftButton, {}, at(nullptr, QPoint(4, 4)));
    // The band ends at x 150 and y 30. The edit reaches to x 304 and the label to y 33, so neither
    // is fully inside and touching must be enough. Panel1 starts at y 48 and stays out.
    QTest::mouseMove(overlay(), at(nullptr, QPoint(150, 30)));
    QTest::mouseRelease(overlay(), Qt::LeftButton, {}, at(nullptr, QPoint(150, 30)));
    const std::vector<vcl::Component*> sel = model()->selection();
    // The comparison includes the order: the label comes before the edit, as in the form's text.
    EXPECT_EQ(sel, (std::vector<vcl::Component*> { c("lblCustomer"), c("edtCustomer") }));
    // A click on an icon selects the component it stands for.
    QTest::mouseClick(overlay(), Qt::LeftButton, {}, centre("Timer1"));
    EXPECT_EQ(model()->selection(), std::vector<vcl::Component*> { c("Timer1") });
}

TEST_F(Surface, KeysEditTheSelection)
{
    open(Sample);
    DesignModel* m = model();
    // The whole saved text is the reference for the end of the test, so undo has to bring back
    // names, order and properties, not just positions.
    const QByteArray original = m->save();
    QWidget* o = overlay();
    QTest::mouseClick(o, Qt::LeftButton, {}, centre("edtCustomer"));
    // The keys that follow act on the selection, so nothing after this line means much if the
    // click missed.
    ASSERT_EQ(m->selection(), std::vector<vcl::Component*> { c("edtCustomer") });
    // Copy and paste through the clipboard make a second edit; undo takes it away.
    QTest::keyClick(o, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(o, Qt::Key_V, Qt::ControlModifier);
    // The pasted control gets a fresh name built from its class, because edtCustomer is already
    // taken.
    ASSERT_TRUE(c("Edit1"));
    QTest::keyClick(o, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(c("Edit1"));
    // Arrows: Ctrl moves by a pixel, Shift sizes, Ctrl+Shift moves by the grid; Delete deletes.
    m->select(c("edtCustomer"));
    QTest::keyClick(o, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(o, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(o, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Right takes Left from 104 to 105, Shift+Down takes the height from 24 to 25, and
    // Ctrl+Shift+Down takes Top from 12 to 20. The last one adds a grid step of 8; it does not
    // snap to a multiple of 8.
    EXPECT_EQ(m->boundsOf(c("edtCustomer")), QRect(105, 20, 200, 25));
    QTest::keyClick(o, Qt::Key_Delete);
    EXPECT_FALSE(c("edtCustomer"));
    // Runs the stack down to its start, across the delete, the moves and the resize, before the
    // texts are compared.
    while (m->undoStack()->canUndo())
        m->undo();
    EXPECT_EQ(m->save(), original);
}

// Visible = False has to survive as a property value while the designer still shows the control
// and lets it be picked.
TEST_F(Surface, HiddenControlsStayInTheDesigner)
{
    DesignSurface* s = open("object F: TForm\n  object Hidden: TButton\n    Left = 16\n    Top = 16\n    Visible = False\n  end\nend\n");
    // The text gives no Width or Height, so a rectangle that is not empty also means that a
    // default size was used.
    EXPECT_FALSE(s->canvasRect(c("Hidden")).isEmpty());
    EXPECT_EQ(s->componentAt(centre("Hidden")), c("Hidden"));
    // The property reads as stored, although the surface gives the control a place and finds it
    // under the pointer.
    EXPECT_FALSE(qobject_cast<vcl::Control*>(c("Hidden"))->isVisible());
    EXPECT_TRUE(model()->save().contains("Visible = False"));
}

TEST_F(Surface, ScreenshotsOfADesignedFormAndADataModule)
{
    open(Sample);
    // A selection is made first so that the picture shows the designer with a selected container.
    model()->setSelection({ c("Panel1") });
    saveArtifact(m_designer.get(), QStringLiteral("designer_form.png"));

    // Opens a second root in the same test. From here on c() and m_designer refer to the data
    // module.
    openDesigner(makeRoot(QStringLiteral("TDataModule"), QStringLiteral("object Data: TDataModule\n"
                                                                       "  object Database1: TpFIBDatabase\n    Left = 24\n    Top = 24\n  end\n"
                                                                       "  object Transaction1: TpFIBTransaction\n    Left = 104\n    Top = 24\n  end\n"
                                                                       "  object Goods: TpFIBDataSet\n    Left = 24\n    Top = 96\n  end\n"
                                                                       "  object dsGoods: TDataSource\n    DataSet = Goods\n    Left = 104\n    Top = 96\n  end\n"
                                                                       "  object Actions: TActionList\n    Left = 184\n    Top = 24\n  end\n"
                                                                       "  object Images: TImageList\n    Left = 184\n    Top = 96\n  end\n"
                                                                       "end\n")));
    // The components of a data module are icons, and the hit test has to find them by their canvas
    // rectangle just as it finds controls.
    EXPECT_EQ(m_designer->surface()->componentAt(m_designer->surface()->canvasRect(c("Goods")).center()), c("Goods"));
    // Controls have no place in a data module.
    EXPECT_FALSE(model()->insertComponent(QStringLiteral("TButton"), nullptr, QRect()));
    saveArtifact(m_designer.get(), QStringLiteral("designer_datamodule.png"));
}

TEST_F(Surface, IconsWithoutAStoredPlaceGetFreeOnesOnTheGrid)
{
    // As the demo's main form: a tool bar at the top, components without Left and Top, one
    // that has its place.
    const char* const text = "object Main: TForm\n  Width = 400\n  Height = 300\n"
                             "  object ToolBar1: TToolBar\n    Align = alTop\n    Height = 40\n"
                             "    object ToolButton1: TToolButton\n    end\n  end\n"
                             "  object Panel1: TPanel\n    Left = 200\n    Top = 40\n    Width = 200\n    Height = 240\n  end\n"
                             "  object Actions: TActionList\n  end\n  object Menu1: TMainMenu\n  end\n"
                             "  object Clock: TTimer\n  end\n  object Images: TImageList\n  end\n"
                             "  object Placed: TTimer\n    Left = 8\n    Top = 48\n  end\n"
                             "end\n";
    open(text);
    // Placed stands last here and in the text, so the places found for the icons before it must
    // already keep clear of a stored place that comes later.
    const std::vector<const char*> icons = { "Actions", "Menu1", "Clock", "Images", "Placed" };
    // Filled in the order of the names. Comparing each icon with those before it covers every
    // pair, and the list serves again after the reopening.
    std::vector<QRect> taken;
    for (const char* name : icons) {
        SCOPED_TRACE(name);
        const QRect r = model()->boundsOf(c(name));
        // An icon at the corner would be one that got no place.
        EXPECT_NE(r.topLeft(), QPoint(0, 0));
        EXPECT_EQ(r.left() % 8, 0);
        EXPECT_EQ(r.top() % 8, 0);
        for (const QRect& other : taken)
            EXPECT_FALSE(r.intersects(other)) << "icons overlap";
        // The tool bar takes the top 40 pixels and the panel everything from x 200 down to y 280,
        // so the free room is mainly below 40 and left of 200.
        for (const char* control : { "ToolBar1", "Panel1" })
            EXPECT_FALSE(r.intersects(model()->boundsOf(c(control)))) << control;
        taken.push_back(r);
    }
    EXPECT_EQ(model()->boundsOf(c("Placed")).topLeft(), QPoint(8, 48)) << "a stored place stays";
    saveArtifact(m_designer.get(), QStringLiteral("designer_icons_placed.png"));

    // The places are stored with the form: opened again, nothing moves.
    const QByteArray saved = model()->save();
    // The first line of the saved text is cut off, because open() is given text that starts at the
    // object line. The temporary lives until the call has returned, which keeps constData() valid.
    open(saved.mid(saved.indexOf('\n') + 1).constData());
    for (size_t i = 0; i < icons.size(); ++i)
        EXPECT_EQ(model()->boundsOf(c(icons[i])), taken[i]) << icons[i];
    // False says that there was nothing left to place, so the places were read from the text and
    // not worked out again.
    EXPECT_FALSE(model()->placeUnplacedIcons());

    // A form full of controls: the icons go over them, still apart from each other.
    open("object Full: TForm\n  Width = 200\n  Height = 100\n  object Grid1: TcxGrid\n    Align = alClient\n  end\n"
         "  object T1: TTimer\n  end\n  object T2: TTimer\n  end\nend\n");
    // The grid fills the client area, so no spot is free of controls. The icons must still keep
    // clear of each other.
    EXPECT_FALSE(model()->boundsOf(c("T1")).intersects(model()->boundsOf(c("T2"))));
    EXPECT_NE(model()->boundsOf(c("T1")).topLeft(), QPoint(0, 0));
}

// Each row selects controls, runs a command, answers its dialog in code and checks the outcome.
// One undo must then restore the saved text, so every row starts from the same form.
TEST_F(Surface, TheCommandDialogsApplyWhatWasChosen)
{
    open(Sample);
    DesignModel* m = model();
    const QByteArray original = m->save();
    struct Case {
        const char* what;
        std::vector<const char*> selection;
        std::function<void(DesignerWidget*)> command;
        std::function<void(QDialog*)> answer;
        std::function<void()> check;
    };
    // Looks the component up when it is called, so a check sees the state after the command and
    // not that of the table's creation.
    const auto bounds = [this](const char* name) { return model()->boundsOf(c(name)); };
    // Align gives chkPaid the label's Left of 16, each counted within its own container. Size
    // takes the larger width of 200 and 96 and a fixed height of 30. Scale by 150 percent covers
    // the position too: 8, 80, 96 and 28 become 12, 120, 144 and 42.
    const Case cases[] = {
        { "align", { "lblCustomer", "chkPaid" }, [](DesignerWidget* w) { w->alignDialog(); },
          [](QDialog* d) { dynamic_cast<AlignDialog*>(d)->setChoice(HorizontalAlign::LeftSides, VerticalAlign::NoChange); },
          [&] { EXPECT_EQ(bounds("chkPaid").left(), 16); } },
        { "size", { "edtCustomer", "btnSave" }, [](DesignerWidget* w) { w->sizeDialog(); },
          [](QDialog* d) { dynamic_cast<SizeDialog*>(d)->setChoice({ SizeRequest::GrowToLargest, 0 }, { SizeRequest::Exactly, 30 }); },
          [&] { EXPECT_EQ(bounds("btnSave").size(), QSize(200, 30)); } },
        { "scale", { "btnSave" }, [](DesignerWidget* w) { w->scaleDialog(); }, [](QDialog* d) { dynamic_cast<ScaleDialog*>(d)->setPercent(150); },
          [&] { EXPECT_EQ(bounds("btnSave"), QRect(12, 120, 144, 42)); } },
        { "tab order", { "chkPaid" }, [](DesignerWidget* w) { w->tabOrderDialog(); },
          [](QDialog* d) {
              auto* o = dynamic_cast<OrderDialog*>(d);
              // In a lambda an ASSERT returns from the lambda alone; the round goes on and the
              // later checks still run.
              ASSERT_EQ(o->list()->count(), 2); // the controls on the panel
              // Moves the second row, btnSave, above chkPaid, which is what gives the button tab
              // order 0.
              o->moveRow(1, -1);
          },
          [&] { EXPECT_EQ(qobject_cast<vcl::Control*>(c("btnSave"))->tabOrder(), 0); } },
        { "creation order", {}, [](DesignerWidget* w) { w->creationOrderDialog(); },
          [](QDialog* d) {
              auto* o = dynamic_cast<OrderDialog*>(d);
              o->moveRow(o->list()->count() - 1, -(o->list()->count() - 1)); // the timer first
          },
          [&] { EXPECT_EQ(c("Timer1")->componentIndex(), 0); } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<vcl::Component*> sel;
        for (const char* n : k.selection)
            sel.push_back(c(n));
        m->setSelection(sel);
        // Counts the dialogs, so a command that shows none or shows two fails as well.
        int asked = 0;
        // Takes the place of running a modal dialog, which would wait for a user; returning true
        // stands for OK. The lambda refers to this round's locals, so it has to be set again in
        // the next round.
        m_designer->runDialog = [&](QDialog* d) {
            ++asked;
            k.answer(d);
            return true;
        };
        // index() is used and not count(): an undone step stays on the stack until the next push
        // replaces it. From the second round on, count() would be 1 both before and after the
        // command, while index() goes from 0 to 1.
        const int steps = m->undoStack()->index();
        k.command(m_designer.get());
        EXPECT_EQ(asked, 1);
        k.check();
        EXPECT_EQ(m->undoStack()->index(), steps + 1);
        m->undo();
        EXPECT_EQ(m->save(), original);
    }
}

TEST_F(Surface, TheMenuDesignerBuildsAMenuStepByStep)
{
    open(Sample);
    DesignModel* m = model();
    const QByteArray original = m->save();
    // Works the dialog from inside the call to menuDesigner(). The lambda returns a bool, so it
    // uses EXPECT and an explicit return; ASSERT needs a function that returns void.
    m_designer->runDialog = [&](QDialog* d) {
        auto* md = dynamic_cast<MenuDesigner*>(d);
        EXPECT_TRUE(md);
        if (!md)
            return false;
        md->setCurrentItem(qobject_cast<vcl::MenuItem*>(c("mnuFile")));
        // True adds the item inside the current one, false beside it. The new item becomes the
        // current one, which is why the line and the exit follow it within the File menu with no
        // setCurrentItem() between them.
        vcl::MenuItem* open = md->addItem(true, QStringLiteral("&Открыть"));
        EXPECT_TRUE(open);
        vcl::MenuItem* line = md->addItem(false, QStringLiteral("-"));
        vcl::MenuItem* quit = md->addItem(false, QStringLiteral("В&ыход"));
        EXPECT_TRUE(line && quit);
        md->setCurrentItem(line);
        EXPECT_TRUE(md->moveItem(1)); // below the exit, then back
        EXPECT_TRUE(md->moveItem(-1));
        md->setCurrentItem(open);
        EXPECT_TRUE(md->setCaption(QStringLiteral("&Открыть...")));
        md->setCurrentItem(qobject_cast<vcl::MenuItem*>(c("mnuHelp")));
        // Removes a top-level item, where the edits before it worked inside a submenu.
        EXPECT_TRUE(md->removeItem());
        return true;
    };
    m_designer->menuDesigner(c("Menu1"));
    auto* file = qobject_cast<vcl::MenuItem*>(c("mnuFile"));
    // Stops here if the count is wrong, since the lines below read the items by index.
    ASSERT_EQ(file->count(), 3);
    EXPECT_EQ(file->item(0)->caption(), QStringLiteral("&Открыть..."));
    EXPECT_TRUE(file->item(1)->isLine());
    EXPECT_EQ(file->item(2)->caption(), QStringLiteral("В&ыход"));
    EXPECT_FALSE(c("mnuHelp"));
    // What the stream keeps reads back into the same menu.
    const QByteArray text = m->save();
    // No owner is passed, so the unique_ptr owns the copy and frees it together with the items in
    // it.
    std::unique_ptr<vcl::Component> copy(vcl::createFromStream(text, nullptr));
    auto* copied = copy->comp<vcl::MenuItem>(QStringLiteral("mnuFile"));
    ASSERT_TRUE(copied && copied->count() == 3);
    EXPECT_EQ(copied->item(2)->caption(), QStringLiteral("В&ыход"));
    // How many undo steps the menu edits take is left open: the loop stops at the original text or
    // at the bottom of the stack.
    while (m->undoStack()->canUndo() && m->save() != original)
        m->undo();
    EXPECT_EQ(m->save(), original);
}

} // namespace
} // namespace vmo::ide::test
