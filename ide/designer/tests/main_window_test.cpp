// The designer in VelmoraIDE's main window: designed items as tabs of the central area, the
// inspector and the palette as tool windows bound to the front designer, the designer's
// actions, the form/script switch, the about-box designer, context help.

#include "ide/designer/tests/designer_env.h"

#include "ide/designer/align_palette.h"
#include "ide/designer/code_designer.h"
#include "ide/designer/designer_host.h"
#include "ide/designer/part/form_designer_part.h"
#include "ide/designer/part/script_link.h"
#include "ide/designer/surface_overlay.h"
#include "ide/editor/script_editor.h"
#include "ide/inspector/object_inspector.h"
#include "ide/inspector/property_model.h"
#include "ide/palette/palette_widget.h"
#include "ide/shell/ide_form.h"
#include "ide/shell/message_log.h"
#include "ide/shell/tool_windows.h"

#include "framework/project/component_streams.h"
#include "framework/run/about_box.h"
#include "framework/project/item_kinds.h"
#include "framework/project/kx_app.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/run/project_open.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/prompter.h"
#include "platform/storage/storage.h"
#include "platform/vcl/control.h"
#include "platform/vcl/form.h"

#include <QAction>
#include <QDockWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace vmo::ide::test {
namespace {

// Gives each test a fresh application file and a running main window over it. SetUp writes
// shop.vlap with a main form, Shop, and one child form, Orders, each with a script that does
// nothing, then starts the window with the designer installed; TearDown closes everything without
// questions. The tests reach the designer through part and the edited form through orders(), and
// run processEvents after changes so that queued work is done before the checks.
class MainWindow : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        stg::setLockWait(std::chrono::milliseconds(0));
        kx::testing::AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
        app.root().title(QStringLiteral("Shop")).script(QStringLiteral("begin\nend."));
        app.root().add(kx::ITEMID_FORM, QStringLiteral("Orders")).script(QStringLiteral("begin\nend."));
        ASSERT_EQ(app.write(path(QStringLiteral("shop.vlap"))), S_OK);
        form = std::make_unique<TIDEForm>(path(QStringLiteral("config/VelmoraIDE.opt")));
        // Installed before StartUp, so the window already has its designer when the project is
        // opened. The fixture keeps the returned part as a plain pointer and does not delete it.
        part = installFormDesigner(*form);
        form->StartUp({ path(QStringLiteral("shop.vlap")) });
        form->resize(1280, 860);
        form->show();
        processEvents();
    }
    void TearDown() override
    {
        // A global switch: off, so that closing does not stop to ask about items a test left
        // modified, and on again at the end because it outlives this fixture. The window goes
        // before the projects, so no tab is left showing an item whose project has gone.
        kx::ConfirmOnClose = false;
        form->FormClose();
        form.reset();
        kx::CloseProjects();
        processEvents();
        kx::ConfirmOnClose = true;
        DesignerTest::TearDown();
    }
    // Looked up by caption at each call, so it follows whatever project is current and needs one
    // to be open. It still finds Orders after CloseProjectItem: closing unloads the item but
    // leaves it in the project.
    kx::TProjectItem* orders() const { return form->CurrentProject()->ChildByCaption(QStringLiteral("Orders")); }

    std::unique_ptr<TIDEForm> form;
    FormDesignerPart* part = nullptr;
};

TEST_F(MainWindow, DesignedItemsAreTabsAndTheToolWindowsFollowTheFrontOne)
{
    ASSERT_EQ(installFormDesigner(*form), part); // once
    ASSERT_TRUE(form->CurrentProject());
    ASSERT_TRUE(form->toolWindows().find(QStringLiteral("InspectForm")));
    ASSERT_TRUE(form->toolWindows().find(QStringLiteral("DCComponentPalette")));
    form->EditItem(orders(), true);
    processEvents();
    // The checks below compare pointers: the window, the part and the inspector have to agree on
    // one item and one model, not on equal copies, or an edit in the inspector would miss the form
    // on screen.
    DesignerWidget* designer = part->currentDesigner();
    ASSERT_TRUE(designer);
    EXPECT_EQ(designer->item(), orders());
    EXPECT_EQ(form->CurrentItem(), orders());
    EXPECT_EQ(orders()->State, kx::isDesigning);
    EXPECT_TRUE(form->DesignedItems.contains(orders()));
    EXPECT_EQ(part->inspector()->designModel(), designer->model());
    EXPECT_TRUE(orders()->VCLObject->designing());

    // The palette's class goes onto the form with a click; the palette goes back to the arrow.
    ASSERT_TRUE(part->palette()->selectClass(QStringLiteral("TButton")));
    // The point is given in the form's client area, where the button is to stand, but it is the
    // overlay that takes the mouse. mapTo turns (21, 13) into canvas coordinates, and needs the
    // canvas to be an ancestor of the client widget; unmapped, the click would be off by the
    // client area's offset within the canvas.
    auto* client = qobject_cast<vcl::Control*>(designer->root())->clientWidget();
    QTest::mouseClick(designer->surface()->overlay(), Qt::LeftButton, {}, client->mapTo(designer->surface()->canvas(), QPoint(21, 13)));
    vcl::Component* button = componentByName(designer->root(), QStringLiteral("Button1"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(part->palette()->selectedClass().isEmpty());
    EXPECT_TRUE(orders()->Modified);

    // The designer's actions act on it.
    designer->model()->setBounds({ { button, QRect(21, 13, 75, 25) } });
    // Brings the enabled states up to date by hand before they are read; a disabled QAction
    // ignores trigger(), and the button would then stay where it was.
    form->updateActions();
    QAction* grid = form->action(QStringLiteral("EditAlignToGrid"));
    ASSERT_TRUE(grid && grid->isEnabled());
    grid->trigger();
    // Each coordinate goes to the nearest multiple of 8: 21 / 8 = 2.6 becomes 3, so 24, and 13 / 8
    // = 1.6 becomes 2, so 16. The start was off the grid in both directions, so an action that
    // does nothing fails here.
    EXPECT_EQ(designer->model()->boundsOf(button).topLeft(), QPoint(24, 16));

    // F12 goes to the script and comes back.
    form->SwitchCommand();
    processEvents();
    EXPECT_EQ(orders()->State, kx::isEditing);
    EXPECT_NE(part->currentDesigner(), designer);
    form->SwitchCommand();
    processEvents();
    // The same widget comes back, not a rebuilt one, so pointers taken before the switch, such as
    // button, can still be used below.
    EXPECT_EQ(part->currentDesigner(), designer);
    EXPECT_EQ(orders()->State, kx::isDesigning);

    // Context help: the inspector's property, named after the class that publishes it.
    designer->model()->select(button);
    processEvents();
    QTreeView* view = part->inspector()->propertyView();
    // Help is asked for the active window and its current row, so the test sets both the current
    // index and the focus. The row is found by property name and moved to column 0, which keeps
    // the test independent of the order of properties.
    view->setCurrentIndex(part->inspector()->properties()->indexOf(QStringLiteral("Left")).siblingAtColumn(0));
    view->setFocus();
    const HelpContext context = form->helpContextProvider();
    EXPECT_EQ(context.active, ActiveWindow::Inspector);
    EXPECT_EQ(context.inspectedClass, QStringLiteral("TButton"));
    EXPECT_EQ(context.inspectedProperty, QStringLiteral("Left"));

    QDockWidget* inspector = form->toolWindows().find(QStringLiteral("InspectForm"));
    // Hidden first, so that the check after the trigger shows the action brought the window back
    // and does not pass on one that was visible all along.
    inspector->hide();
    form->action(QStringLiteral("ViewObjIsp"))->trigger();
    EXPECT_TRUE(inspector->isVisible());
    saveArtifact(form.get(), QStringLiteral("ide_designer.png"));

    // Closing the item (its changes dropped) takes its tab away.
    ScriptedPrompter prompter;
    // The button was added and moved, so closing has a question to ask. One answer is queued: with
    // no unexpected prompt and no answer left over, the question was put exactly once. The scope
    // ends before the checks, so the scripted prompter answers for CloseProjectItem and nothing
    // else.
    prompter.answer(mrNo);
    {
        PrompterScope scope(prompter);
        form->CloseProjectItem(orders());
    }
    EXPECT_TRUE(prompter.unexpected().empty());
    EXPECT_TRUE(prompter.allAnswersUsed());
    processEvents();
    EXPECT_FALSE(part->host()->designerOf(orders()));
    EXPECT_FALSE(form->DesignedItems.contains(orders()));
    // Tabs are told apart by the item id stored on the widget. A widget without that property
    // gives an invalid QVariant, which reads as 0 and so does not match an item with a non-zero
    // id.
    for (int i = 0; i < form->documents()->count(); ++i)
        EXPECT_NE(form->documents()->widget(i)->property("vmoItemId").toInt(), orders()->itemId());
}

// The script tab is opened and typed into before the designer exists. The designer's code side
// then has to work on the text in that tab: writing to the stored script instead would lose either
// the typing or the new procedure at the next save.
TEST_F(MainWindow, HandlersTheDesignerMakesGoIntoTheOpenScriptTabBesideUnsavedTyping)
{
    ScriptEditor* editor = installScriptEditor(*form);
    ASSERT_TRUE(editor);
    // Joins the two parts, which are installed separately. It has to come before the handler is
    // made, since this is what leads the designer's code to the open tab.
    linkScriptEditor(*part, *editor);
    CodeMemo* memo = editor->openScript(orders());
    ASSERT_TRUE(memo);
    // The typed line goes in at the very top, so everything below moves down by one. A line number
    // taken from the stored script would be wrong from here on, which the caret check further down
    // would show.
    memo->insertAt(QStringLiteral("// typed, not saved\n"), 0, 0);
    form->EditItem(orders(), true);
    processEvents();
    DesignerWidget* designer = part->host()->designerOf(orders());
    ASSERT_TRUE(designer);
    ASSERT_GT(designer->code()->ensureHandler(QStringLiteral("Button1Click"), QStringLiteral("TNotifyEvent")), 0);
    EXPECT_TRUE(memo->text().contains(QStringLiteral("// typed, not saved")));
    EXPECT_TRUE(memo->text().contains(QStringLiteral("procedure Button1Click"))) << memo->text().toStdString();

    // Asked to show it, the tab comes forward with the caret in the handler's body.
    emit part->host()->eventHandlerRequested(orders(), QStringLiteral("Button1Click"), QString());
    processEvents();
    EXPECT_EQ(form->documents()->currentWidget(), memo);
    int line = 0, index = 0;
    memo->getCursorPosition(&line, &index);
    EXPECT_EQ(line + 1, designer->code()->lineOf(QStringLiteral("Button1Click")) + 2);

    // Saving keeps both: the tab's text is what goes into the item.
    editor->storeInItem(orders());
    // Read from the item's own scripter and not from the memo, so it shows what storeInItem handed
    // over.
    const QString stored = orders()->Designer->scripter().scriptText();
    EXPECT_TRUE(stored.contains(QStringLiteral("// typed, not saved")));
    EXPECT_TRUE(stored.contains(QStringLiteral("procedure Button1Click")));
}

// A handler renamed in the script tab: saving drops the form's binding to the old name (the
// loader would skip it without a word) and says so in the message log; a binding whose
// procedure is still there stays.
TEST_F(MainWindow, SavingDropsBindingsToProceduresTheScriptNoLongerHas)
{
    ScriptEditor* editor = installScriptEditor(*form);
    linkScriptEditor(*part, *editor);
    form->EditItem(orders(), true);
    processEvents();
    DesignerWidget* designer = part->host()->designerOf(orders());
    ASSERT_TRUE(designer);
    DesignModel* m = designer->model();
    // The buttons are named in order of insertion, Button1 and then Button2, and editHandler
    // builds the procedure names from that: Button1Click and Button2Click. The texts replaced
    // below rely on these names.
    vcl::Component* button = m->insertComponent(QStringLiteral("TButton"), nullptr, QRect(16, 16, 0, 0));
    vcl::Component* other = m->insertComponent(QStringLiteral("TButton"), nullptr, QRect(16, 56, 0, 0));
    ASSERT_TRUE(button && other);
    ASSERT_TRUE(designer->code()->editHandler(m, button, QStringLiteral("OnClick")));
    ASSERT_TRUE(designer->code()->editHandler(m, other, QStringLiteral("OnClick")));
    // This test does not call openScript; the memo has to be there already, with both new
    // procedures in it.
    CodeMemo* memo = editor->memoFor(orders());
    ASSERT_TRUE(memo);
    // Both filled (empty ones go anyway); the first renamed by the user.
    QString text = memo->text();
    // The pattern has to match the generated handler to the letter, down to the two spaces on its
    // empty body line. QString::replace changes nothing when there is no match, so the assertion
    // on Button1Pressed is what catches a changed template.
    text.replace(QStringLiteral("procedure Button1Click(Sender);\nbegin\n  \nend;"),
        QStringLiteral("procedure Button1Pressed(Sender);\nbegin\n  Debug.Print(1);\nend;"));
    text.replace(QStringLiteral("procedure Button2Click(Sender);\nbegin\n  \nend;"),
        QStringLiteral("procedure Button2Click(Sender);\nbegin\n  Debug.Print(2);\nend;"));
    // Replacing the selection changes the text as an edit in the tab, the way a user's typing
    // would, so the save below has to pick it up from there.
    memo->selectAll();
    memo->replaceSelectedText(text);
    ASSERT_TRUE(memo->text().contains(QStringLiteral("Button1Pressed")));
    form->SaveProjectItem(orders());
    // Button1 still names a procedure that the script now calls Button1Pressed. The binding is
    // dropped, not moved to the new name: a rename in the script cannot be told from a deletion
    // plus a new procedure.
    EXPECT_FALSE(m->save().contains("OnClick = Button1Click"));
    EXPECT_TRUE(m->save().contains("OnClick = Button2Click"));
    MessageLog* log = form->messageLog();
    ASSERT_GE(log->count(), 1);
    // The last line is the one to look at, since other messages may stand before it. It names the
    // form, the component's event and the missing procedure, enough for the user to bind it again.
    EXPECT_EQ(log->lineText(log->count() - 1),
        QStringLiteral(
            "Orders: привязка Button1.OnClick = Button1Click снята: такой процедуры нет в сценарии"));
    form->toolWindows().showDockable(QStringLiteral("LogForm"));
    saveArtifact(form.get(), QStringLiteral("ide_dropped_binding.png"));
    // What was stored is read back so.
    form->CloseProjectItem(orders());
    // Makes sure the next EditItem has to read the item from the file; an object still in memory
    // would hide a binding that was dropped on screen but stored all the same.
    ASSERT_FALSE(orders()->Loaded);
    form->EditItem(orders(), false);
    ASSERT_TRUE(orders()->VCLObject);
    const auto bindingOf = [&](const char* name) {
        vcl::Component* c = componentByName(orders()->VCLObject, QString::fromLatin1(name));
        if (!c)
            return QStringLiteral("<none>");
        for (const auto& [event, proc] : c->eventBindings())
            if (event == QLatin1String("OnClick"))
                return proc;
        return QString();
    };
    EXPECT_EQ(bindingOf("Button1"), QString());
    EXPECT_EQ(bindingOf("Button2"), QStringLiteral("Button2Click"));
}

// View > "Палитра выравнивания": its buttons align the selection of the designer in front
// (one undo step each), and follow how many controls are selected.
TEST_F(MainWindow, TheAlignmentPaletteAlignsTheSelection)
{
    form->EditItem(orders(), true);
    processEvents();
    DesignerWidget* designer = part->host()->designerOf(orders());
    ASSERT_TRUE(designer);
    DesignModel* m = designer->model();
    // Both positions are multiples of 8, so snapping on insertion leaves them alone and the last
    // checks can expect 64 and 72 exactly. The two differ in both directions, so each alignment
    // has something to move.
    auto* a = qobject_cast<vcl::Control*>(
        m->insertComponent(QStringLiteral("TButton"), nullptr, QRect(16, 16, 0, 0)));
    auto* b = qobject_cast<vcl::Control*>(
        m->insertComponent(QStringLiteral("TButton"), nullptr, QRect(64, 72, 0, 0)));
    ASSERT_TRUE(a && b);
    form->updateActions();
    QAction* view = form->action(QStringLiteral("ViewAlignPalette"));
    ASSERT_TRUE(view && view->isEnabled());
    view->trigger();
    processEvents();
    AlignPalette* palette = part->alignPalette();
    ASSERT_TRUE(palette->isVisible());
    m->select(a);
    EXPECT_FALSE(palette->button(HorizontalAlign::LeftSides)->isEnabled())
        << "one control: nothing to align it with";
    EXPECT_TRUE(palette->button(HorizontalAlign::CenterInWindow)->isEnabled());
    // The true adds b to the selection instead of replacing it. The button is checked straight
    // away, with no updateActions in between: the palette has to follow the selection by itself.
    m->select(b, true);
    ASSERT_TRUE(palette->button(HorizontalAlign::LeftSides)->isEnabled());
    QTest::mouseClick(palette->button(HorizontalAlign::LeftSides), Qt::LeftButton);
    EXPECT_EQ(b->left(), a->left());
    QTest::mouseClick(palette->button(VerticalAlign::Tops), Qt::LeftButton);
    EXPECT_EQ(b->top(), a->top());
    saveArtifact(form.get(), QStringLiteral("ide_align_palette.png"));
    // Two clicks, two undo steps: the first undo gives back the top, the second the left side.
    // Were a click to make more than one step, b would not be back at its place here.
    m->undo();
    m->undo();
    EXPECT_EQ(b->left(), 64);
    EXPECT_EQ(b->top(), 72);
}

// A component selected or added by code (a paste, the inspector's list, a test) moves the
// edit actions with no key or click and without anybody calling updateActions.
TEST_F(MainWindow, EditActionsFollowTheDesignersSelectionChangedByCode)
{
    form->EditItem(orders(), true);
    processEvents();
    DesignerWidget* designer = part->host()->designerOf(orders());
    ASSERT_TRUE(designer);
    // The common edit actions serve whatever part of the window has the focus, so the designer's
    // surface has to hold it before their states mean anything.
    designer->surface()->overlay()->setFocus();
    processEvents();
    DesignModel* m = designer->model();
    QAction* copy = form->action(QStringLiteral("CommonEditCopy"));
    QAction* undo = form->action(QStringLiteral("CommonEditUndo"));
    ASSERT_TRUE(copy && undo);
    EXPECT_FALSE(undo->isEnabled());
    vcl::Component* button = m->insertComponent(QStringLiteral("TButton"), nullptr, QRect(16, 16, 0, 0));
    ASSERT_TRUE(button);
    // Clears whatever the insertion left selected, so that Copy is tested against a known empty
    // selection while Undo still has its step. processEvents then gives a queued refresh its turn.
    m->setSelection({});
    processEvents();
    EXPECT_TRUE(undo->isEnabled()) << "the insert can be undone";
    EXPECT_FALSE(copy->isEnabled()) << "nothing selected";
    m->select(button);
    processEvents();
    EXPECT_TRUE(copy->isEnabled());
    m->setSelection({});
    processEvents();
    EXPECT_FALSE(copy->isEnabled());
}

TEST_F(MainWindow, TheAboutBoxDesignerOpensAsATabAndStoresTheBoxWhenTheApplicationCloses)
{
    form->action(QStringLiteral("ProjectAbout"))->trigger();
    processEvents();
    // The about box belongs to the application and not to an item, so the host has a separate
    // accessor for its designer and designerOf is of no use here.
    DesignerWidget* about = part->host()->aboutDesigner();
    ASSERT_TRUE(about);
    EXPECT_EQ(part->currentDesigner(), about);
    EXPECT_FALSE(part->palette()->findChild<QTabWidget*>()->isEnabled()); // no palette in the lite designer
    vcl::Component* version = componentByName(about->root(), QStringLiteral("Version"));
    ASSERT_TRUE(version);
    ASSERT_TRUE(about->model()->setBounds({ { version, QRect(190, 150, 440, 20) } }));
    kx::TRootItem* root = form->CurrentProject();
    // True means the close went through. Closing is also what stores the box: nothing here saves
    // it explicitly. After this the old root must not be used, so the variable takes the newly
    // loaded project below.
    ASSERT_TRUE(form->CloseApplication(root));
    processEvents();
    EXPECT_FALSE(part->host()->aboutDesigner());
    // The stored box, read again.
    root = kx::LoadProject(path(QStringLiteral("shop.vlap")), false);
    ASSERT_TRUE(root);
    // Read as the loader reads it: changes to the box the class builds.
    kx::TAboutBox box(nullptr);
    // The box already has its Version label when it is built, so finding the label proves little.
    // The position is the real check: (190, 150) can come from the stored changes, and they have
    // to be laid over a freshly built box.
    ASSERT_EQ(kx::LoadComponent(root, QStringLiteral("ABOUT"), &box), S_OK);
    auto* label = box.comp<vcl::Control>(QStringLiteral("Version"));
    ASSERT_TRUE(label);
    EXPECT_EQ(QPoint(label->left(), label->top()), QPoint(190, 150));
}

} // namespace
} // namespace vmo::ide::test
