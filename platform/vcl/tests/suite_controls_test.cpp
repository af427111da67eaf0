// The grid suite's controls of the component library, offscreen: bars with their links and
// the actions behind them, the form running actions for their shortcuts, the layout control,
// the splitter that opens and closes, the page control with hidden tabs, the button edit and
// the fixed-list combo, the tree list's events, and a form of them written and read back.

#include "platform/base/testing/header_drag.h"
#include "platform/vcl/tests/test_app.h"

#include "platform/vcl/bar_grip.h"
#include "platform/vcl/bars.h"
#include "platform/vcl/edit_controls.h"
#include "platform/vcl/layout.h"
#include "platform/vcl/printing/component_printer.h"
#include "platform/vcl/property_store.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/tree_list.h"
#include "platform/vcl/stdctrls.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace vmo;
using namespace vmo::vcl;

namespace {

// Puts the version line in front, so that the form texts can start at their root object. Without
// it the reader would refuse them as foreign.
QByteArray text(const char* body)
{
    return QByteArray("component-text 1\n") + body;
}

// A form with an action list, a dock control and a bar manager whose bar shows a button
// linked to an action, a checked button, a captioned separator and a combo.
const char* const BarsForm = R"(object BarsForm: TForm
  Width = 500
  Height = 300
  object Dock: TdxBarDockControl
    Align = alTop
  end
  object Actions: TActionList
    object actSave: TAction
      Caption = 'Save'
      Hint = 'Save the row'
      ShortCut = 16467
    end
    object actFind: TAction
      Caption = 'Find'
      ShortCut = 118
    end
  end
  object Bars: TdxBarManager
    Bars = <
      item
        Caption = 'Main'
        DockControl = Dock
        ItemLinks = <
          item
            Item = btnSave
          end
          item
            BeginGroup = True
            Item = btnFind
          end
          item
            Item = cmbView
          end
          item
            Item = subMore
          end>
      end>
  end
  object btnSave: TdxBarButton
    Action = actSave
  end
  object btnFind: TdxBarButton
    Action = actFind
    ButtonStyle = bsChecked
  end
  object cmbView: TdxBarCombo
    Caption = 'View'
    Width = 120
    Items = (
      'One'
      'Two'
      'Three')
    ItemIndex = 1
  end
  object subMore: TdxBarSubItem
    Caption = 'More'
    ItemLinks = <
      item
        Item = sepTitle
      end
      item
        Item = btnSave
      end>
  end
  object sepTitle: TdxBarSeparator
    Caption = 'Rows'
  end
end
)";

// Walks one bar from its action list to the Qt widgets: the action changes its item, and the item
// changes the QAction that the tool bar shows. The steps build on each other, as with the save
// action that is hidden here and has to be shown again for the menu.
TEST(Bars, LinksShowItemsThatFollowTheirActions)
{
    Form form;
    readComponent(text(BarsForm), &form);
    auto* save = form.comp<Action>("actSave");
    auto* btnSave = form.comp<BarButton>("btnSave");
    auto* bar = form.comp<BarManager>("Bars")->bar(0);
    ASSERT_TRUE(save && btnSave && bar);
    QToolBar* tb = bar->toolBar();
    // Save, separator, Find, the combo's widget, More.
    EXPECT_EQ(tb->actions().size(), 5);
    // The bar holds the item's own QAction, not a copy, so what is set on the item later shows on
    // the tool bar without a rebuild.
    EXPECT_EQ(tb->actions().at(0), btnSave->qaction());
    EXPECT_TRUE(tb->actions().at(1)->isSeparator());

    // The item shows the action's caption and state and runs it when clicked.
    EXPECT_EQ(btnSave->qaction()->text(), "Save");
    int runs = 0;
    save->OnExecute = [&](QObject*&) { ++runs; };
    btnSave->qaction()->trigger();
    EXPECT_EQ(runs, 1);
    save->setCaption("Store");
    save->setEnabled(false);
    EXPECT_EQ(btnSave->caption(), "Store");
    EXPECT_FALSE(btnSave->qaction()->isEnabled());
    save->setVisible(false);
    EXPECT_FALSE(btnSave->qaction()->isVisible());

    // A checked button shows the action's check mark, not Qt's own toggling.
    auto* find = form.comp<Action>("actFind");
    auto* btnFind = form.comp<BarButton>("btnFind");
    // The click reaches this handler, which flips the action. Qt also toggles a checkable QAction
    // on a click, so the item has to bring its mark back to the action's state; if both toggles
    // counted, the mark and the action would disagree.
    find->OnExecute = [&](QObject*&) { find->setChecked(!find->checked()); };
    btnFind->qaction()->trigger();
    EXPECT_TRUE(find->checked());
    EXPECT_TRUE(btnFind->qaction()->isChecked());
    find->setChecked(false);
    EXPECT_FALSE(btnFind->qaction()->isChecked());

    // The combo: one widget per link, caption as label, changes reach OnChange.
    auto* combo = form.comp<BarCombo>("cmbView");
    // A combo has no single widget: each link to it gets one of its own. It is linked once here,
    // so there is one.
    ASSERT_EQ(combo->comboBoxes().size(), 1);
    QComboBox* qc = combo->comboBoxes().first();
    // ItemIndex counts from 0, so the stored 1 is the second entry.
    EXPECT_EQ(qc->currentText(), "Two");
    EXPECT_EQ(qc->parentWidget()->findChild<QLabel*>()->text(), "View");
    int changes = 0;
    combo->OnChange = [&](QObject*&) { ++changes; };
    qc->setCurrentIndex(2);
    EXPECT_EQ(combo->itemIndex(), 2);
    EXPECT_EQ(combo->text(), "Three");
    EXPECT_EQ(changes, 1);
    // Replacing an entry has to change the text in place. Clearing and refilling the Qt combo
    // without care would drop its current index, which must still be 2.
    combo->items()->put(0, "Uno"); // a language switch renames entries
    EXPECT_EQ(qc->itemText(0), "Uno");
    EXPECT_EQ(qc->currentIndex(), 2);

    // The sub-item's menu: a captioned separator becomes a section.
    save->setVisible(true);
    auto* sub = form.comp<BarSubItem>("subMore");
    // Brings the menu up to date before it is read. It then holds the titled separator and the
    // save button.
    sub->rebuildMenu();
    ASSERT_EQ(sub->menu()->actions().size(), 2);
    EXPECT_TRUE(sub->menu()->actions().at(0)->isSeparator());
    EXPECT_EQ(sub->menu()->actions().at(0)->text(), "Rows");

    // Freeing an item takes it off its bar.
    delete btnFind;
    // Three are left of five: the Find button is gone, and with it the separator that its
    // BeginGroup had asked for.
    bar->rebuild();
    EXPECT_EQ(tb->actions().size(), 3); // Save, the combo, More
}

TEST(Bars, TheFormRunsActionsForTheirShortcuts)
{
    Form form;
    readComponent(text(BarsForm), &form);
    auto* save = form.comp<Action>("actSave");
    int runs = 0;
    save->OnExecute = [&](QObject*&) { ++runs; };
    form.show();
    // The key is sent to the form's own widget, so the form has to be shown and active for its
    // shortcut handling to take part. Ctrl+S is what the stored ShortCut of actSave amounts to.
    QApplication::setActiveWindow(form.widget());
    QTest::keyClick(form.widget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    // A disabled action is not run (its update pass decides first).
    save->OnUpdate = [&](QObject*&) { save->setEnabled(false); };
    QTest::keyClick(form.widget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
}

// Three bars without a dock control cover the cases: DockingStyle at the top, at the left, and
// none at all. The items are shared between bars, so one button shows in several places at once.
TEST(Bars, BarsWithoutADockControlDockAtTheirSideOrFloat)
{
    Form form;
    readComponent(text(R"(object SideForm: TForm
  Width = 420
  Height = 260
  object TopPanel: TPanel
    Align = alTop
    Height = 30
    Caption = 'Top panel'
  end
  object ClientPanel: TPanel
    Align = alClient
    Caption = 'Client'
  end
  object Bars: TdxBarManager
    Bars = <
      item
        Caption = 'Top'
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = btnOne
          end
          item
            Item = btnTwo
          end>
      end
      item
        Caption = 'Left'
        DockingStyle = dsLeft
        ItemLinks = <
          item
            Item = btnOne
          end>
      end
      item
        Caption = 'Floating'
        FloatLeft = 300
        FloatTop = 200
        ItemLinks = <
          item
            Item = btnTwo
          end>
      end>
  end
  object btnOne: TdxBarButton
    Caption = 'One'
  end
  object btnTwo: TdxBarButton
    Caption = 'Two'
  end
end
)"),
                  &form);
    auto* bars = form.comp<BarManager>("Bars");
    Bar* top = bars->bar(0);
    Bar* left = bars->bar(1);
    Bar* floating = bars->bar(2);
    form.show();
    // Runs the posted events, so that the docks and the panels have their final sizes before
    // positions are compared.
    test::processPosted();

    // Docked at the form's top, outside the form's own aligned panel.
    ASSERT_TRUE(top->shownIn());
    EXPECT_EQ(top->shownIn()->align(), int(alTop));
    EXPECT_TRUE(top->toolBar()->isVisible());
    EXPECT_EQ(top->toolBar()->actions().size(), 2);
    EXPECT_EQ(top->shownIn()->top(), 0);
    EXPECT_GT(top->shownIn()->height(), 0);
    // The bar's dock takes the form's edge first and the aligned panel follows it, so the panel
    // starts exactly where the dock ends. With the order reversed the dock would not be at 0.
    EXPECT_EQ(form.comp<Panel>("TopPanel")->top(), top->shownIn()->height());
    // On the left, upright, beside the panels.
    ASSERT_TRUE(left->shownIn());
    EXPECT_EQ(left->shownIn()->align(), int(alLeft));
    EXPECT_EQ(left->toolBar()->orientation(), Qt::Vertical);
    EXPECT_TRUE(left->toolBar()->isVisible());
    EXPECT_EQ(left->shownIn()->left(), 0);
    EXPECT_EQ(form.comp<Panel>("ClientPanel")->left(), left->shownIn()->width());

    // Floating: a tool window of the form's at its place, coming and going with the form.
    EXPECT_FALSE(floating->shownIn());
    EXPECT_TRUE(floating->floating());
    QToolBar* tool = floating->toolBar();
    EXPECT_TRUE(tool->isWindow());
    // Being a child window of the form's window ties the tool window to the form, which is why it
    // hides and shows along with it below.
    EXPECT_EQ(tool->parentWidget(), form.widget()->window());
    EXPECT_TRUE(tool->isVisible());
    EXPECT_EQ(tool->pos(), QPoint(300, 200));
    // Moved by its title bar (the window system), it keeps that place, stored with the form.
    tool->move(340, 230);
    // The move is noted through events, so they have to run before FloatLeft and FloatTop are
    // read.
    test::processPosted();
    EXPECT_EQ(floating->floatLeft(), 340);
    EXPECT_EQ(floating->floatTop(), 230);
    form.hide();
    EXPECT_FALSE(tool->isVisible());
    form.show();
    EXPECT_TRUE(tool->isVisible());
    // Showing the form again must use the place the user chose. Going back to the first stored
    // place would give 300, 200.
    EXPECT_EQ(tool->pos(), QPoint(340, 230));

    // Given a dock control later, a bar moves into it; without one again, it floats.
    floating->setDockingStyle(dsBottom);
    test::processPosted();
    ASSERT_TRUE(floating->shownIn());
    EXPECT_EQ(floating->shownIn()->align(), int(alBottom));
    EXPECT_FALSE(tool->isWindow());
    EXPECT_TRUE(tool->isVisible());
    floating->setDockingStyle(dsNone);
    EXPECT_TRUE(tool->isWindow());

    // The manager's own docks are not part of the stored form.
    const QByteArray written = writeComponent(&form);
    // The top, left and bottom docks were made by the manager at run time. If they were written,
    // reading the form back would create them a second time next to the manager's new ones.
    EXPECT_EQ(written.count("TdxBarDockControl"), 0) << written.constData();

    // Docked once more just for the picture, which then shows bars at the top, the left and the
    // bottom.
    floating->setDockingStyle(dsBottom);
    test::processPosted();
    const QString dir = QStringLiteral(VCL_ARTIFACT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(form.widget()->grab().save(dir + QStringLiteral("/vcl_bars_side_docks.png")));
    form.hide();
}

// The screen as the user sees it: every shown window at its place (tool windows, the drop
// frame), over a grey desktop.
QImage desktopShot()
{
    // Joins the rectangles of the visible windows. Their common corner becomes the origin of the
    // image, so with the corner at 40, 30 a window at 520, 120 is drawn at 480, 90. Windows at
    // negative positions work the same way.
    QRect all;
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) {
            windows << w;
            all |= w->geometry();
        }
    QImage image(all.size(), QImage::Format_ARGB32);
    image.fill(QColor(150, 150, 160));
    QPainter p(&image);
    // The form first, tool windows over it, the drop frame over everything.
    std::stable_sort(windows.begin(), windows.end(), [](QWidget* a, QWidget* b) {
        auto rank = [](QWidget* w) { return w->inherits("QRubberBand") ? 2 : w->windowType() == Qt::Tool ? 1 : 0; };
        return rank(a) < rank(b);
    });
    for (QWidget* w : windows)
        p.drawPixmap(w->geometry().topLeft() - all.topLeft(), w->grab());
    return image;
}

// One form goes through a chain of drags: floating to the right edge, from there to a place
// outside, then the docked bar from the top to the bottom. Each step starts from the state the
// last one left, so their order matters.
TEST(Bars, DraggedByTheirGripBarsDockAndFloat)
{
    Form form;
    readComponent(text(R"(object DragForm: TForm
  Left = 40
  Top = 30
  Width = 420
  Height = 260
  object ClientPanel: TPanel
    Align = alClient
    Caption = 'Client'
  end
  object Bars: TdxBarManager
    Bars = <
      item
        Caption = 'Main'
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = btnOne
          end>
      end
      item
        Caption = 'Tools'
        FloatLeft = 520
        FloatTop = 120
        ItemLinks = <
          item
            Item = btnOne
          end
          item
            Item = btnTwo
          end>
      end>
  end
  object btnOne: TdxBarButton
    Caption = 'One'
  end
  object btnTwo: TdxBarButton
    Caption = 'Two'
  end
end
)"),
                  &form);
    auto* bars = form.comp<BarManager>("Bars");
    Bar* main = bars->bar(0);
    Bar* tools = bars->bar(1);
    form.show();
    test::processPosted();
    QWidget* window = form.widget();
    QToolBar* tb = tools->toolBar();
    ASSERT_TRUE(tb->isWindow());
    // Found by its object name, since the grip is a child widget of the tool bar and does not
    // appear among the bar's actions.
    auto* grip = tb->findChild<QWidget*>("vmoBarGrip");
    ASSERT_TRUE(grip);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(tb->actions().size(), 2) << "the grip is no item of the bar";
    const QString dir = QStringLiteral(VCL_ARTIFACT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(desktopShot().save(dir + QStringLiteral("/vcl_bars_drag_before.png")));

    // Dragged by its grip over the form's right edge: a frame there shows where it would go.
    const QPoint grab(grip->width() / 2, grip->height() / 2);
    // Presses the button, moves half the way and then to the target, but does not release it, so
    // the caller can look at the drop frame first. From 520, 120 to 460, 160 the half-way point is
    // 490, 140. Positions are mapped again for each move, because the widget may have moved with
    // the drag.
    auto dragTo = [](QWidget* from, const QPoint& start, const QPoint& global) {
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        QTest::mouseMove(from, from->mapFromGlobal(global - (global - from->mapToGlobal(start)) / 2));
        QTest::mouseMove(from, from->mapFromGlobal(global));
    };
    // Lies 3 pixels inside the right edge at half height: for a window of 420 by 260 this is 417,
    // 130 in its own coordinates.
    const QPoint rightEdge = window->mapToGlobal(QPoint(window->width() - 3, window->height() / 2));
    dragTo(grip, grab, rightEdge);
    // The cast is repeated so that a grip of another type gives null and fails the assertion
    // below, instead of being dereferenced.
    auto* frame = qobject_cast<BarGrip*>(grip) ? qobject_cast<BarGrip*>(grip)->indicator() : nullptr;
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    // Taken in screen coordinates, since the drop frame is placed on the screen and not inside the
    // form.
    const QRect formRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    EXPECT_EQ(frame->geometry().right(), formRect.right());
    EXPECT_EQ(frame->geometry().height(), formRect.height());
    // The frame marks a narrow strip along the edge over the form's full height, about the place a
    // docked bar takes, and not the whole form.
    EXPECT_LT(frame->geometry().width(), 40);
    EXPECT_TRUE(desktopShot().save(dir + QStringLiteral("/vcl_bars_drag_over_right.png")));
    // Dropped: docked on the right, upright, and so stored.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(rightEdge));
    test::processPosted();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(tools->dockingStyle(), int(dsRight));
    ASSERT_TRUE(tools->shownIn());
    EXPECT_EQ(tools->shownIn()->align(), int(alRight));
    EXPECT_FALSE(tb->isWindow());
    EXPECT_TRUE(tb->isVisible());
    EXPECT_EQ(tb->orientation(), Qt::Vertical);
    // The docked bar takes its width from the client area; together the two fill the window
    // exactly.
    EXPECT_EQ(form.comp<Panel>("ClientPanel")->width(), window->width() - tools->shownIn()->width());
    EXPECT_EQ(QPoint(tools->floatLeft(), tools->floatTop()), QPoint(520, 120)) << "kept for floating again";
    EXPECT_TRUE(desktopShot().save(dir + QStringLiteral("/vcl_bars_drag_after.png")));
    {
        // Stores the docked state and reads it into a second form, so the restored bar can get its
        // side from the text alone. The second form is hidden again to keep its windows out of the
        // later drags.
        const QByteArray stored = writeComponent(&form);
        EXPECT_TRUE(stored.contains("DockingStyle = dsRight")) << stored.constData();
        Form again;
        readComponent(stored, &again);
        again.show();
        test::processPosted();
        Bar* restored = again.comp<BarManager>("Bars")->bar(1);
        ASSERT_TRUE(restored->shownIn());
        EXPECT_EQ(restored->shownIn()->align(), int(alRight));
        again.hide();
    }

    // Dragged off its dock and dropped beside the form: it floats there.
    grip = tb->findChild<QWidget*>("vmoBarGrip");
    // For a form at 40, 30 that is 420 wide, the right side of the rectangle is 459, as QRect
    // counts the last pixel inside, and the point is 519, 70.
    const QPoint outside = formRect.topRight() + QPoint(60, 40);
    const QPoint grabbed = QPoint(grip->width() / 2, grip->height() / 2);
    // Where the grabbed point lies within the bar. It has to be measured before the drag, while
    // the bar is still upright, because the drop keeps this point under the cursor: the bar's
    // corner ends up at the drop point minus this offset.
    const QPoint offset = grip->mapTo(tb, grabbed);
    dragTo(grip, grabbed, outside);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(outside));
    test::processPosted();
    EXPECT_EQ(tools->dockingStyle(), int(dsNone));
    EXPECT_TRUE(tools->floating());
    EXPECT_TRUE(tb->isWindow());
    EXPECT_TRUE(tb->isVisible());
    // Floating bars lie flat, so the upright direction taken on at the right side has to be
    // undone.
    EXPECT_EQ(tb->orientation(), Qt::Horizontal);
    EXPECT_EQ(QPoint(tools->floatLeft(), tools->floatTop()), outside - offset);
    EXPECT_EQ(tb->pos(), outside - offset);
    {
        const QByteArray stored = writeComponent(&form);
        EXPECT_TRUE(stored.contains(QStringLiteral("FloatLeft = %1").arg(tools->floatLeft()).toUtf8())) << stored.constData();
        Form again;
        readComponent(stored, &again);
        again.show();
        test::processPosted();
        Bar* restored = again.comp<BarManager>("Bars")->bar(1);
        EXPECT_TRUE(restored->floating());
        // The place of the drop, not the 520, 120 of the first text, has to come back from the
        // stored form.
        EXPECT_EQ(restored->toolBar()->pos(), outside - offset);
        again.hide();
    }

    // A docked bar dropped at another side moves there; dropped on the form's middle it
    // floats (no side near).
    QWidget* mainGrip = main->toolBar()->findChild<QWidget*>("vmoBarGrip");
    const QPoint bottomEdge = window->mapToGlobal(QPoint(window->width() / 2, window->height() - 3));
    dragTo(mainGrip, QPoint(4, 6), bottomEdge);
    QTest::mouseRelease(mainGrip, Qt::LeftButton, {}, mainGrip->mapFromGlobal(bottomEdge));
    test::processPosted();
    EXPECT_EQ(main->dockingStyle(), int(dsBottom));
    ASSERT_TRUE(main->shownIn());
    EXPECT_EQ(main->shownIn()->align(), int(alBottom));
    const QPoint middle = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
    // Asks for the drop target without a drag. No side and no dock together mean that a bar
    // dropped there would float.
    EXPECT_TRUE(main->dropTargetAt(middle, QPoint()).side == dsNone);
    EXPECT_FALSE(main->dropTargetAt(middle, QPoint()).dock);
    form.hide();
}

// The controls are children of the layout control in the text, while groups and items refer to
// them through Control. The item decides where a control shows, which is why one without an item
// has no place.
TEST(Layout, GroupsAndCaptionedItemsShowTheirControls)
{
    Form form;
    readComponent(text(R"(object LayoutForm: TForm
  object Layout: TdxLayoutControl
    Align = alClient
    object Fields: TcxComboBox
    end
    object Fragment: TcxButtonEdit
    end
    object Loose: TEdit
    end
    object GroupSearch: TdxLayoutGroup
      Caption = 'Search panel'
      object ItemFields: TdxLayoutItem
        Caption = 'Find in'
        Control = Fields
      end
      object ItemFragment: TdxLayoutItem
        Caption = 'Fragment'
        Control = Fragment
      end
    end
  end
end
)"),
                  &form);
    auto* group = form.comp<LayoutGroup>("GroupSearch");
    auto* item = form.comp<LayoutItem>("ItemFields");
    ASSERT_TRUE(group && item);
    ASSERT_TRUE(group->box());
    EXPECT_EQ(group->box()->title(), "Search panel");
    ASSERT_TRUE(item->label());
    EXPECT_EQ(item->label()->text(), "Find in");
    // The combo was stored directly under the layout control; its item has moved the widget into
    // the group's box.
    EXPECT_TRUE(group->box()->isAncestorOf(form.comp<Control>("Fields")->widget()));
    // A control no item shows stays hidden.
    EXPECT_TRUE(form.comp<Control>("Loose")->widget()->isHidden());
    // Captions change in place (SetResources writes them).
    item->setCaption("Search in");
    group->setCaption("Panel");
    EXPECT_EQ(item->label()->text(), "Search in");
    EXPECT_EQ(group->caption(), "Panel");
    // Written and read back, the structure stays.
    Form again;
    readComponent(writeComponent(&form), &again);
    // The group comes from the nesting in the text and the control from a reference by name; both
    // have to lead to objects of the new form and not to those of the first.
    EXPECT_EQ(again.comp<LayoutItem>("ItemFragment")->parentGroup(), again.comp<LayoutGroup>("GroupSearch"));
    EXPECT_EQ(again.comp<LayoutItem>("ItemFragment")->control(), again.comp<Control>("Fragment"));
}

TEST(Layout, NavigationBarStacksGroupHeadersOverItsControls)
{
    Form form;
    readComponent(text(R"(object NavForm: TForm
  Width = 300
  Height = 300
  object Nav: TdxNavBar
    Align = alClient
    Groups = <
      item
        Caption = 'View'
      end
      item
        Caption = 'Hidden'
        Visible = False
      end
      item
        Caption = 'Search'
      end>
    object Inside: TPanel
      Align = alClient
    end
  end
end
)"),
                  &form);
    auto* nav = form.comp<NavBar>("Nav");
    form.show();
    // Headers are made for visible groups, so positions in this list and group indexes differ:
    // headers[1] is 'Search', which is group 2.
    const QList<QToolButton*> headers = nav->widget()->findChildren<QToolButton*>();
    ASSERT_EQ(headers.size(), 2) << "a hidden group has no header";
    EXPECT_EQ(headers[1]->text(), "Search");
    QObject* clicked = nullptr;
    nav->OnGroupClick = [&](QObject*&, QObject*& group) { clicked = group; };
    headers[1]->click();
    // The event passes the group object itself, and the active index counts hidden groups too.
    // Using the header's position would name the hidden group 1.
    EXPECT_EQ(clicked, nav->groups()->item(2));
    EXPECT_EQ(nav->activeGroupIndex(), 2);
    // The child controls fill what the headers leave.
    auto* inside = form.comp<Control>("Inside");
    // Children are placed in an inner widget below the headers and not in the bar's outer widget,
    // so an alClient child does not cover the headers.
    EXPECT_TRUE(nav->clientWidget()->isAncestorOf(inside->widget()));
    EXPECT_GT(inside->height(), 100);
}

TEST(Layout, SplitterClosesAndOpensTheControlItSizes)
{
    Form form;
    readComponent(text(R"(object SplitForm: TForm
  Width = 400
  Height = 300
  object Details: TPanel
    Align = alBottom
    Height = 120
  end
  object Split: TcxSplitter
    AlignSplitter = salBottom
    Control = Details
  end
  object Rest: TPanel
    Align = alClient
  end
end
)"),
                  &form);
    auto* split = form.comp<CxSplitter>("Split");
    auto* details = form.comp<Control>("Details");
    // AlignSplitter carries the side over to Align, so the splitter lies against the panel it
    // controls.
    EXPECT_EQ(split->align(), alBottom);
    EXPECT_EQ(split->state(), ssOpened);
    int closed = 0;
    split->OnAfterClose = [&](QObject*&) { ++closed; };
    split->closeSplitter();
    EXPECT_EQ(split->state(), ssClosed);
    EXPECT_FALSE(details->isVisible());
    EXPECT_EQ(closed, 1);
    // The event reports a change of state and not a call, so the count stays at 1.
    split->closeSplitter(); // already closed: nothing happens
    EXPECT_EQ(closed, 1);
    split->openSplitter();
    EXPECT_TRUE(details->isVisible());
    // The height before closing is remembered. Opening has to bring back the stored 120 and not
    // some least size.
    EXPECT_EQ(details->height(), 120);
    // The application may refuse.
    split->OnCanResize = [](QObject*&, bool& allow) { allow = false; };
    split->setState(ssClosed);
    EXPECT_EQ(split->state(), ssOpened);
}

TEST(Layout, PageControlHidesItsTabs)
{
    Form form;
    readComponent(text(R"(object PagesForm: TForm
  object Pages: TcxPageControl
    HideTabs = True
    object Page1: TcxTabSheet
      Caption = 'One'
    end
    object Page2: TcxTabSheet
      Caption = 'Two'
    end
  end
end
)"),
                  &form);
    auto* pages = form.comp<CxPageControl>("Pages");
    // The form has to be shown first: before that isVisible is false for the tab bar in any case,
    // and the check below would say nothing about HideTabs.
    form.show();
    EXPECT_FALSE(pages->tabs()->tabBar()->isVisible());
    // Pages can still be changed from code while the tabs are hidden.
    pages->setActivePageIndex(1);
    EXPECT_EQ(pages->activePage(), form.comp<TabSheet>("Page2"));
    pages->setHideTabs(false);
    EXPECT_TRUE(pages->tabs()->tabBar()->isVisible());
}

TEST(Editors, ButtonEditClicksItsDefaultButtonOnEnter)
{
    Form form;
    readComponent(text(R"(object EditForm: TForm
  object Fragment: TcxButtonEdit
    Properties.Buttons = <
      item
        Kind = bkText
        Caption = 'A'
      end
      item
        Default = True
        Kind = bkGlyph
      end>
  end
end
)"),
                  &form);
    auto* edit = form.comp<ButtonEdit>("Fragment");
    ASSERT_TRUE(edit);
    // The index of the item marked Default, counted from 0. This is the button that Enter stands
    // for.
    EXPECT_EQ(edit->defaultButton(), 1);
    std::vector<int> clicked;
    edit->buttonProperties()->OnButtonClick = [&](QObject*&, int& index) { clicked.push_back(index); };
    form.show();
    QTest::keyClicks(edit->lineEdit(), "milk");
    QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    QTest::mouseClick(edit->buttonWidget(0), Qt::LeftButton);
    // Enter comes first and gives 1, the click on the first button then gives 0. The typed text is
    // not changed by either.
    EXPECT_EQ(clicked, (std::vector<int> { 1, 0 }));
    EXPECT_EQ(edit->text(), "milk");
    // The form's key preview sees Enter first and may take it.
    form.setKeyPreview(true);
    // Setting the key to a null character tells the form that the key has been used up. The edit
    // then does not see Enter, and no third click is recorded.
    form.OnKeyPress = [](QObject*&, QChar& key) {
        if (key == QChar(13))
            key = QChar();
    };
    QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(clicked.size(), 2u);
}

TEST(Editors, FixedListComboKeepsItsPositionWhenEntriesAreRenamed)
{
    CxComboBox combo;
    combo.properties()->setDropDownListStyle(lsFixedList);
    combo.properties()->items()->setStringList({ "0", "1", "2" });
    EXPECT_FALSE(combo.combo()->isEditable());
    // Done before the handler is attached, so it is not part of the count of changes.
    combo.setItemIndex(2);
    int changes = 0;
    combo.properties()->OnChange = [&](QObject*&) { ++changes; };
    // Renames the entry that is selected. The position has to stay at 2 and the shown text has to
    // follow, but this is no change of the user's choice, so OnChange keeps quiet.
    combo.properties()->items()->put(2, "Without groups");
    EXPECT_EQ(combo.itemIndex(), 2);
    EXPECT_EQ(combo.text(), "Without groups");
    combo.setItemIndex(0);
    // Counts the move from 2 to 0 alone; the renaming above has added nothing.
    EXPECT_EQ(changes, 1);
    // Three entries allow the indexes 0 to 2, so 3 is refused with an error instead of being cut
    // down.
    EXPECT_THROW(combo.setItemIndex(3), rtti::Error);
}

// A column sized by the user at the header keeps that width as its Width; sizes the tree sets
// itself, and the stretched last column, do not change it.
TEST(TreeList, ColumnSizedAtTheHeaderKeepsItsWidth)
{
    Form form;
    readComponent(text(R"(object TreeForm: TForm
  Width = 500
  Height = 200
  object Tree: TcxTreeList
    Align = alClient
    object colName: TcxTreeListColumn
      Caption.Text = 'Name'
    end
    object colType: TcxTreeListColumn
      Caption.Text = 'Type'
    end
    object colNote: TcxTreeListColumn
      Caption.Text = 'Note'
    end
  end
end
)"),
                  &form);
    auto* tree = form.comp<TreeList>("Tree");
    form.show();
    test::processPosted();
    QHeaderView* h = tree->tree()->header();
    // The text stores no width for the columns, so 100 is the width they start with, and the drag
    // below is counted from it.
    ASSERT_EQ(h->sectionSize(0), 100);
    const int last = tree->column(2)->width();

    // Drags the right edge of the first column by 30 pixels with mouse events, as a user would:
    // 100 becomes 130 in the header and in the column.
    test_events::dragSectionEdge(h, 0, 30);
    EXPECT_EQ(h->sectionSize(0), 130);
    EXPECT_EQ(tree->column(0)->width(), 130);
    EXPECT_EQ(tree->column(2)->width(), last) << "the stretched last column is not the user's";

    // Resized from code, with no mouse involved. The header changes, but the column must keep 100,
    // or layout work done by the tree would end up stored as if the user had asked for it.
    h->resizeSection(1, 150);
    EXPECT_EQ(tree->column(1)->width(), 100);
    form.hide();
}

TEST(TreeList, EventsDecideOrderImagesExpandingAndEditing)
{
    Form form;
    readComponent(text(R"(object TreeForm: TForm
  object Tree: TcxTreeList
    object colName: TcxTreeListColumn
      Caption.Text = 'Name'
      SortOrder = soAscending
    end
    object colType: TcxTreeListColumn
      Caption.Text = 'Type'
      Visible = False
    end
  end
end
)"),
                  &form);
    auto* tree = form.comp<TreeList>("Tree");
    // Columns are addressed by index further down: 0 is the name and 1 the type. The type column
    // is hidden but still holds its texts, and the handlers read them from there.
    ASSERT_EQ(tree->columnCount(), 2);
    EXPECT_TRUE(tree->tree()->isColumnHidden(1));
    // Folders before files, then by name: the application's compare decides.
    tree->OnCompare = [](QObject*&, QObject*& a, QObject*& b, int& result) {
        auto* x = qobject_cast<TreeListNode*>(a);
        auto* y = qobject_cast<TreeListNode*>(b);
        const bool fx = x->text(1) == "Folder";
        const bool fy = y->text(1) == "Folder";
        result = fx != fy ? (fx ? -1 : 1) : QString::compare(x->text(0), y->text(0));
    };
    // Nodes get their texts after they are added, so a compare in between could see half-filled
    // ones. The order is read after endUpdate.
    tree->beginUpdate();
    for (const auto& [name, kind] : std::vector<std::pair<QString, QString>> { { "b.fr3", "File" }, { "Zeta", "Folder" },
                                                                                { "a.fr3", "File" }, { "Alpha", "Folder" } }) {
        TreeListNode* n = tree->add();
        n->setText(0, name);
        n->setText(1, kind);
        // Marks the folder as one that can be opened although it has no child yet; the expanding
        // event relies on this to fill it later.
        if (kind == "Folder")
            n->setHasChildren(true);
    }
    tree->endUpdate();
    QStringList order;
    for (int i = 0; i < tree->count(); ++i)
        order << tree->item(i)->text(0);
    EXPECT_EQ(order, QStringList({ "Alpha", "Zeta", "a.fr3", "b.fr3" }));

    // A node that says it has children is filled when it first expands; a refusal keeps it shut.
    TreeListNode* alpha = tree->item(0);
    EXPECT_TRUE(alpha->hasChildren());
    EXPECT_EQ(alpha->count(), 0);
    tree->OnExpanding = [](QObject*&, QObject*& node, bool& allow) {
        auto* n = qobject_cast<TreeListNode*>(node);
        if (n->text(0) == "Zeta") {
            allow = false;
            return;
        }
        // Fills the node once; if it is opened again the children are already there and are not
        // added twice.
        if (n->count() == 0)
            n->addChild()->setText(0, "inner.fr3");
    };
    alpha->expand(false);
    EXPECT_TRUE(alpha->expanded());
    ASSERT_EQ(alpha->count(), 1);
    EXPECT_EQ(alpha->item(0)->text(0), "inner.fr3");
    EXPECT_EQ(alpha->item(0)->parentNode(), alpha);
    // Item 1 is Zeta, after Alpha in the sorted order. Its refusal leaves it shut although it is
    // marked as having children.
    tree->item(1)->expand(false);
    EXPECT_FALSE(tree->item(1)->expanded());

    // Images come from the application's rule (expanded folders differ).
    auto* images = new ImageList(&form);
    QPixmap p(16, 16);
    for (int i = 0; i < 3; ++i)
        images->add(p);
    tree->setImages(images);
    std::vector<int> asked;
    // The answer goes back through the last reference. Alpha is open and gives 1, the files give
    // 2, and a closed folder such as Zeta gives 0. The list of answers shows that the rule was
    // really asked.
    tree->OnGetNodeImageIndex = [&](QObject*&, QObject*& node, int&, int& index) {
        auto* n = qobject_cast<TreeListNode*>(node);
        index = n->expanded() ? 1 : n->text(1) == "File" ? 2 : 0;
        asked.push_back(index);
    };
    tree->refreshImages();
    EXPECT_NE(std::find(asked.begin(), asked.end(), 1), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), 2), asked.end());

    // Editing: refused for folders; the validation may correct or refuse the text.
    tree->OnEditing = [&](QObject*&, QObject*&, bool& allow) { allow = tree->focusedNode() && tree->focusedNode()->text(1) != "Folder"; };
    // Runs on the edited text before it reaches the node, and may change it: '  c.fr3 ' is stored
    // as 'c.fr3'. A slash makes the answer false, and then the node keeps its old text.
    tree->OnEditValidate = [](QObject*&, QObject*&, QString& t, bool& accept) {
        t = t.trimmed();
        accept = !t.contains(u'/');
    };
    int edited = 0;
    tree->OnEdited = [&](QObject*&, QObject*&) { ++edited; };
    form.show();
    tree->setFocusedNode(tree->item(0));
    tree->showEdit(0);
    EXPECT_FALSE(tree->isEditing());
    // Held as a pointer from here on, since a new name may move the node in the sorted tree, so
    // that index 2 need not mean it any longer.
    TreeListNode* file = tree->item(2);
    tree->setFocusedNode(file);
    tree->showEdit(0);
    ASSERT_TRUE(tree->isEditing());
    auto* editor = tree->tree()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText("  c.fr3 ");
    QTest::keyClick(editor, Qt::Key_Return);
    test::processPosted(); // the view commits the editor's text after the key
    EXPECT_EQ(file->text(0), "c.fr3");
    EXPECT_EQ(edited, 1);
    tree->setFocusedNode(file);
    tree->showEdit(0);
    // Looked up again, because the view makes an editor for each edit and the earlier one may be
    // gone.
    editor = tree->tree()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText("../x");
    QTest::keyClick(editor, Qt::Key_Return);
    test::processPosted();
    EXPECT_EQ(file->text(0), "c.fr3");
    // Still 1: OnEdited is for accepted texts, and '../x' was refused by the validation.
    EXPECT_EQ(edited, 1);

    // Deleting a node takes its children and their objects.
    QPointer<TreeListNode> inner = alpha->item(0);
    alpha->remove();
    EXPECT_TRUE(inner.isNull());
    // The tree held four nodes at the top and one child, five in all. Removing Alpha takes two of
    // them.
    EXPECT_EQ(tree->absoluteCount(), 3);
}

TEST(PropertyStore, StaysInertAndKeepsItsList)
{
    Form form;
    readComponent(text(R"(object StoreForm: TForm
  object Act: TActionList
    object actOne: TAction
      ShortCut = 115
    end
  end
  object Store: TcxPropertiesStore
    Active = False
    Components = <
      item
        Component = actOne
        Properties = (
          'ShortCut')
      end>
  end
end
)"),
                  &form);
    auto* store = form.comp<PropertiesStore>("Store");
    ASSERT_EQ(store->components()->count(), 1);
    auto* item = qobject_cast<PropertiesStoreComponent*>(store->components()->item(0));
    // The component is given by name in the text and has to end up as the action object itself.
    EXPECT_EQ(item->component(), form.findComponent("actOne"));
    EXPECT_EQ(item->properties()->toStringList(), QStringList({ "ShortCut" }));
    EXPECT_FALSE(store->active());
    store->storeTo();
    // Storing must read the listed properties and not change them, so the shortcut is still 115.
    EXPECT_EQ(form.comp<Action>("actOne")->shortCut(), 115);
}

// A form whose store lists properties of several kinds: integer, text, Boolean, enumeration,
// a sub-object's property and a string list.
const char* const StoreForm = R"(object StoreForm: TForm
  object Act: TActionList
    object actOne: TAction
      Caption = 'One'
      ShortCut = 115
    end
  end
  object Panel: TPanel
    Align = alTop
  end
  object cmbView: TdxBarCombo
    Items = (
      'A'
      'B')
  end
  object Store: TcxPropertiesStore
    Active = False
    Components = <
      item
        Component = actOne
        Properties = (
          'ShortCut'
          'Caption'
          'Visible')
      end
      item
        Component = Panel
        Properties = (
          'Align'
          'Font.Size'
          'NoSuchProperty')
      end
      item
        Component = cmbView
        Properties = (
          'Items')
      end>
  end
end
)";

TEST(PropertyStore, StoresTheListedPropertiesAndRestoresThemIntoAnotherForm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The per-user registry file of this test.
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    const QString previousDir = QDir::currentPath();
    // A relative storage name is taken from the current directory, so this keeps the INI file
    // inside the temporary one.
    QDir::setCurrent(dir.path());
    Application::instance()->setTitle(QStringLiteral("Shop"));

    struct Case {
        const char* storageName;
        int storageType;
        const char* where; // storageDescription()
    };
    // Each row gives a name, a storage type and the place they should lead to. Backslashes in the
    // file name are turned into slashes for the INI file. An empty name falls back to a place made
    // from the application's title and the form's name, even though the type says INI file.
    const Case cases[] = {
        { "settings\\store.ini", stIniFile, "<dir>/settings/store.ini" },
        { "Software\\Shop\\Goods", stRegistry, "HKCU\\Software\\Shop\\Goods" },
        { "", stIniFile, "HKCU\\Software\\Velmora\\Shop\\StoreForm" }, // the form's own settings
    };
    QDir().mkpath(dir.filePath("settings"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storageName);
        Form first;
        readComponent(text(StoreForm), &first);
        auto* store = first.comp<PropertiesStore>("Store");
        store->setStorageName(QString::fromUtf8(c.storageName));
        store->setStorageType(c.storageType);
        // The canonical path is used because the current directory may be reported with symbolic
        // links resolved, while QTemporaryDir gives the path as it was made.
        EXPECT_EQ(store->storageDescription(), QString::fromUtf8(c.where).replace("<dir>", QDir(dir.path()).canonicalPath()));
        first.comp<Action>("actOne")->setShortCut(116);
        // The comma and the Cyrillic letters have to survive: a storage that split values at
        // commas or used a narrow encoding would bring back something else.
        first.comp<Action>("actOne")->setCaption("Один, два");
        first.comp<Action>("actOne")->setVisible(false);
        first.comp<Panel>("Panel")->setAlign(alLeft);
        first.comp<Panel>("Panel")->font()->setSize(14);
        // The quotes hold 'Y Z' together, so the list has two entries and not three.
        first.comp<BarCombo>("cmbView")->items()->setCommaText("X,\"Y Z\"");
        store->storeTo();

        // Starts from the same text as the first form and so with the old values: 115, 'One',
        // alTop. What differs after the restore must have come from the storage, which needs the
        // same name and type as before.
        Form second;
        readComponent(text(StoreForm), &second);
        auto* again = second.comp<PropertiesStore>("Store");
        again->setStorageName(QString::fromUtf8(c.storageName));
        again->setStorageType(c.storageType);
        again->restoreFrom();
        EXPECT_EQ(second.comp<Action>("actOne")->shortCut(), 116);
        EXPECT_EQ(second.comp<Action>("actOne")->caption(), "Один, два");
        EXPECT_FALSE(second.comp<Action>("actOne")->isVisible());
        EXPECT_EQ(second.comp<Panel>("Panel")->align(), int(alLeft));
        EXPECT_EQ(second.comp<Panel>("Panel")->font()->size(), 14);
        EXPECT_EQ(second.comp<BarCombo>("cmbView")->items()->toStringList(), QStringList({ "X", "Y Z" }));
    }

    // The INI file: a section per component, a key per property, values as text.
    QFile ini(dir.filePath("settings/store.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(written.contains("[actOne]")) << written.toStdString();
    EXPECT_TRUE(written.contains("ShortCut=116"));
    EXPECT_TRUE(written.contains("Align=alLeft"));
    EXPECT_TRUE(written.contains("Font.Size=14"));
    // The list names a property that the panel lacks. It is passed over: neither the storing nor
    // the restoring fails, and the file has no entry for it.
    EXPECT_FALSE(written.contains("NoSuchProperty"));
    ini.close();

    // A value edited by hand that the property refuses is skipped; values the storage does not
    // hold leave their properties as they are.
    QFile edit(dir.filePath("settings/store.ini"));
    ASSERT_TRUE(edit.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Opening with Truncate has thrown away the panel's section, so Align has no stored value now.
    // 'abc' cannot become the integer that ShortCut needs, while Caption in the same section is
    // good and has to be applied all the same.
    edit.write("[actOne]\nShortCut=abc\nCaption=Edited\n");
    edit.close();
    Form third;
    readComponent(text(StoreForm), &third);
    auto* store = third.comp<PropertiesStore>("Store");
    // No storage type is set on this store; that 'Edited' arrives shows that an INI file is what
    // it uses by itself.
    store->setStorageName("settings/store.ini");
    store->restoreFrom();
    EXPECT_EQ(third.comp<Action>("actOne")->shortCut(), 115);
    EXPECT_EQ(third.comp<Action>("actOne")->caption(), "Edited");
    EXPECT_EQ(third.comp<Panel>("Panel")->align(), int(alTop));

    // Stream storage has no place here: the call says so.
    store->setStorageType(stStream);
    EXPECT_THROW(store->storeTo(), rtti::Error);

    // The current directory and the environment belong to the whole process, so later tests would
    // see them. The directory is also left before the temporary one is removed at the end of the
    // scope.
    QDir::setCurrent(previousDir);
    if (previousConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfig);
}

TEST(Printing, AReportIsLaidOutOnPagesWithItsHeaderRepeated)
{
    ReportTable t;
    t.title = "Goods";
    t.columns = { { "Name", 200, Qt::AlignLeft }, { "Price", 80, Qt::AlignRight } };
    // Enough rows to need more than one page. Their prices run from 0 to 149 and add up to 149 *
    // 150 / 2 = 11175, the figure given in the footer.
    for (int i = 0; i < 150; ++i)
        t.rows.push_back({ QStringLiteral("Item %1").arg(i), QStringLiteral("%1.00").arg(i) });
    t.footer = { QString(), "11175.00" };
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    // The format and the file name have to be set before the painter starts on the printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("goods.pdf"));
    QPainter painter(&printer);
    const int pages = paintReport(t, printer, painter, false);
    // Ending the painter finishes the PDF file. Without this the program below would read an
    // incomplete one.
    painter.end();
    EXPECT_GT(pages, 1);
    QProcess p;
    // Needs pdftotext on the search path. The -layout option keeps the columns side by side in the
    // text, and the last argument sends it to standard output. If the program cannot be started,
    // the wait below returns false and the test stops.
    p.start("pdftotext", { "-layout", dir.filePath("goods.pdf"), "-" });
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Goods"));
    EXPECT_TRUE(out.contains("Item 0"));
    EXPECT_TRUE(out.contains("Item 149"));
    EXPECT_TRUE(out.contains("11175.00"));
    // 'Price' is in the column header and nowhere else in the report, so counting it counts the
    // headers.
    EXPECT_EQ(out.count("Price"), pages) << "the header on every page";
    // Both places marked %1 get the page count, so with 3 pages the pattern finds '3 / 3', with or
    // without the spaces.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("%1\\s*/\\s*%1").arg(pages)))) << "the last page's number";
}

} // namespace
