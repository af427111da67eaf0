// The action-list editor of a designed form and the item action's design-time registration:
// actions added (plain and standard ones of "KX Project Actions"), the selected one handed
// to the inspector, ItemName chosen with the item browser behind its dialog button, an
// action deleted, and the form's text holding what the loader reads.

#include "ide/designer/tests/designer_env.h"

#include "ide/designer/action_list_editor.h"
#include "ide/designer/design_values.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/dialogs/item_action.h"
#include "framework/dialogs/project_dialog.h"
#include "framework/project/item_kinds.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/run/project_open.h"
#include "framework/testing/app_file_builder.h"

#include "platform/storage/storage.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/design_editors.h"

#include <QListWidget>

namespace vmo::ide::test {
namespace {

// Adds project clean-up to the shared fixture. The case below loads an application file beside its
// designed form, so there are two object trees to take down, not just the designer and its root.
class ActionListTest : public DesignerTest {
protected:
    void TearDown() override
    {
        // The project goes first, and the events left by closing it are handled while the designer
        // and the form still exist. The base class destroys those two afterwards.
        kx::CloseProjects();
        processEvents();
        DesignerTest::TearDown();
    }
};

// Two trees are in play: root is the loaded application whose items an action can target, and the
// designed form holds the action list. The item action joins them, since its ItemName is a path in
// the application.
TEST_F(ActionListTest, ActionsAreAddedEditedAndDeletedAndItemNameIsBrowsed)
{
    stg::setLockWait(std::chrono::milliseconds(0));
    // Comes before the editor is created, because the action category and the ItemName property
    // editor looked up below depend on the design-time registration.
    kx::RegisterItemActionDesign();
    // The action's application: the only one open.
    kx::testing::AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().title(QStringLiteral("Shop")).script(QStringLiteral("begin\nend."));
    // Each add returns the new node's builder, so the calls nest: Totals lies inside Reports. Its
    // path below is Reports\Totals, without the root's own caption.
    app.root()
        .add(kx::ITEMID_FOLDER, QStringLiteral("Reports"))
        .add(kx::ITEMID_UNIT, QStringLiteral("Totals"))
        .script(QStringLiteral("begin\nend."));
    ASSERT_EQ(app.write(path(QStringLiteral("shop.vlap"))), S_OK);
    kx::TRootItem* root = kx::LoadProject(path(QStringLiteral("shop.vlap")), false);
    ASSERT_TRUE(root);
    root->Unlock();

    openDesigner(makeRoot(QStringLiteral("TForm"),
        QStringLiteral("object Orders: TForm\n  object ActionList1: TActionList\n  end\nend\n")));
    auto* list
        = qobject_cast<vcl::ActionList*>(componentByName(model()->root(), QStringLiteral("ActionList1")));
    ASSERT_TRUE(list);
    ActionListEditor editor(model(), list);
    std::vector<std::pair<QString, QStringList>> offered;
    // Answers in place of a class chooser. It also keeps the offered groups, which are therefore
    // filled only once addStandardAction has run.
    editor.chooseClass = [&](const std::vector<std::pair<QString, QStringList>>& classes) {
        offered = classes;
        return QStringLiteral("TKXItemAction");
    };
    // The name is the class name without its leading T plus a number: TAction gives Action1, and
    // TKXItemAction gives KXItemAction1 in the saved text.
    vcl::Action* plain = editor.addAction();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name(), QStringLiteral("Action1"));
    vcl::Action* item = editor.addStandardAction();
    ASSERT_TRUE(item);
    // Each offered pair is a category and the class names in it.
    const auto kx = std::find_if(offered.begin(), offered.end(),
        [](const auto& c) { return c.first == QLatin1String("KX Project Actions"); });
    ASSERT_NE(kx, offered.end());
    EXPECT_TRUE(kx->second.contains(QStringLiteral("TKXItemAction")));
    EXPECT_EQ(item->category(), QStringLiteral("KX Project Actions"));
    EXPECT_EQ(item->actionList(), list);
    EXPECT_EQ(list->actionCount(), 2);
    // The two bracketed entries, all actions and actions without a category, come ahead of the
    // real categories. The plain action has no category of its own.
    EXPECT_EQ(editor.categories(),
        (QStringList { QStringLiteral("(Все действия)"), QStringLiteral("(Без категории)"),
            QStringLiteral("KX Project Actions") }));
    // The list holds two actions, but the filter has moved to the new action's category, so
    // Action1 is not among those shown.
    EXPECT_EQ(editor.shownActions(), QStringList { item->name() }) << "the new action's category is shown";
    EXPECT_EQ(model()->current(), item) << "the inspector edits the selected action";

    // ItemName through its dialog button: the item browser over the action's application.
    const vcl::PropertyEditor* pe
        = vcl::DesignEditors::instance().propertyEditor(item, QStringLiteral("ItemName"));
    // Both the registration and its edit callback are checked, because the callback is called
    // directly below.
    ASSERT_TRUE(pe && pe->edit);
    {
        // The runner answers dialogs for this block only. A dialog of another type is rejected, so
        // the wrong browser cannot pass for a choice.
        const kx::DialogRunnerScope runner([&](QDialog& d) {
            auto* browser = qobject_cast<kx::TProjectDialogForm*>(&d);
            if (!browser)
                return int(QDialog::Rejected);
            browser->SetCurrentFolder(root->GetItem(QStringLiteral("Reports")));
            browser->SelectItem(root->GetItem(QStringLiteral("Reports\\Totals")));
            return int(QDialog::Accepted);
        });
        // The callback only returns the chosen path. The property changes when the model's
        // setScalar stores it.
        const std::optional<QString> chosen = pe->edit(item, QString(), nullptr);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(*chosen, QStringLiteral("Reports\\Totals"));
        ASSERT_TRUE(model()->setScalar(item, QStringLiteral("ItemName"), Variant(*chosen)));
    }
    // Compares item pointers, so the path must have resolved to the very item in the open
    // application.
    EXPECT_EQ(
        qobject_cast<kx::TKXItemAction*>(item)->target(), root->GetItem(QStringLiteral("Reports\\Totals")));
    EXPECT_EQ(item->caption(), QStringLiteral("Totals")) << "the target's caption for an action without one";

    // The plain action deleted.
    editor.setCategory(QStringLiteral("(Все действия)"));
    // The filter was just widened to all actions because the plain one is hidden under the item
    // action's category. removeAction works on the current action, and plain is not used after it.
    editor.setCurrentAction(plain);
    ASSERT_TRUE(editor.removeAction());
    EXPECT_EQ(list->actionCount(), 1);
    EXPECT_EQ(editor.shownActions(), QStringList { item->name() });
    editor.show();
    saveArtifact(&editor, QStringLiteral("ide_action_list_editor.png"));

    const QByteArray text = model()->save();
    EXPECT_TRUE(text.contains("object KXItemAction1: TKXItemAction")) << text.toStdString();
    EXPECT_TRUE(text.contains("Category = 'KX Project Actions'"));
    EXPECT_TRUE(text.contains("ItemName = 'Reports\\Totals'"));
    // The check cannot match the remaining action by accident: its line contains "Action1:
    // TKXItemAction", not "Action1: TAction".
    EXPECT_FALSE(text.contains("Action1: TAction"));
}

} // namespace
} // namespace vmo::ide::test
