// The member list follows the expression before the caret: after "Data.Goods." it offers
// what the data module's data set has, found through the open application's items, their
// forms' components and the class registry, before anything runs.

#include "ide/shell/tests/ide_env.h"

#include "ide/editor/script_editor.h"

#include <QAction>

namespace vmo::ide::test {
namespace {

class MemberList : public IdeTest { };

TEST_F(MemberList, TheListFollowsTheExpressionBeforeTheCaret)
{
    form = std::make_unique<TIDEForm>(settingsFile());
    ScriptEditor* editor = installScriptEditor(*form);
    form->StartUp({});
    // GridView sits inside Grid, so the case that starts with its bare name needs the nested
    // components of the form searched as well. In the data module GoodsSrc is linked to Goods,
    // which gives the path "Data.GoodsSrc.DataSet." a data set to end on.
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().title(QStringLiteral("Shop")).script(QStringLiteral("begin\nend."))
        .form("component-text 1\nobject Main: TMainForm\n  object Grid: TcxGrid\n    object GridView: TcxGridDBTableView\n    end\n  end\nend\n");
    app.root().add(kx::ITEMID_DATAMODULE, QStringLiteral("Data")).name(QStringLiteral("Data")).autoLoad().form(
        "component-text 1\nobject Data: TKXDataModule\n  object Goods: TpFIBDataSet\n  end\n"
        "  object GoodsSrc: TDataSource\n    DataSet = Goods\n  end\nend\n");
    // The unit lies in a folder, so it is looked up by the path "Reports\Totals", and the two
    // cases typed there start from an item that is not the main form.
    app.root().add(kx::ITEMID_FOLDER, QStringLiteral("Reports")).add(kx::ITEMID_UNIT, QStringLiteral("Totals")).script(QStringLiteral("begin\nend."));
    kx::TRootItem* root = form->OpenProjectFile(write(app));
    ASSERT_NE(root, nullptr);
    form->ShowProject(root);
    kx::TProjectItem* totals = root->GetItem(QStringLiteral("Reports\\Totals"));
    ASSERT_NE(totals, nullptr);

    // The names not offered matter as much as the others: they show that the list is narrowed to
    // what stands before the last full stop. In "Data.Goods.Fi" the unfinished "Fi" is no part of
    // the path. After a call the members are those of its result, and an unknown name gives no
    // form members in place of its own.
    const struct {
        bool inUnit;        // the unit in a folder, else the main form's script
        const char* typed;  // the caret at its end
        std::vector<const char*> offered;
        std::vector<const char*> notOffered;
    } cases[] = {
        { false, "  Data.Goods.", { "FieldByName", "Open", "SelectSQL", "Active" }, { "Caption", "Goods" } },
        { false, "  x := Data.Goods.Fi", { "FieldByName" }, { "Caption" } },
        { false, "  Data.", { "Goods", "GoodsSrc" }, { "FieldByName" } },
        { false, "  Data.GoodsSrc.DataSet.", { "FieldByName" }, { "GoodsSrc" } },
        { false, "  Data.Goods.SelectSQL.", { "Text", "Add" }, { "Open" } },
        { false, "  Data.Goods.FieldByName('NAME').", { "AsString" }, { "Open" } },
        { false, "  GridView.DataController.", { "DataSource", "RecordCount" }, { "Open" } },
        { false, "  Application.", { "Title", "Terminate" }, { "Goods" } },
        { true, "  Data.Goods.", { "FieldByName" }, { "Caption" } },
        { true, "  Root.", { "Data", "Reports" }, {} },
        { false, "  NoSuchThing.", {}, { "Caption", "FieldByName" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        kx::TProjectItem* item = c.inUnit ? totals : root;
        form->EditItem(item, false);
        CodeMemo* memo = editor->memoFor(item);
        ASSERT_NE(memo, nullptr);
        const QString typed = QString::fromUtf8(c.typed);
        memo->setText(QStringLiteral("begin\n") + typed + QStringLiteral("\nend."));
        memo->setCursorPosition(1, int(typed.size()));
        const QStringList names = editor->memberNames(memo);
        for (const char* n : c.offered)
            EXPECT_TRUE(names.contains(QString::fromLatin1(n), Qt::CaseInsensitive)) << n << " in " << names.join(u' ').toStdString();
        for (const char* n : c.notOffered)
            EXPECT_FALSE(names.contains(QString::fromLatin1(n), Qt::CaseInsensitive)) << n;
    }

    // Ctrl+Space (the Edit menu's command) shows it.
    CodeMemo* memo = editor->memoFor(root);
    // The cases above have already opened the main form's memo, so the pointer is good; this call
    // puts that memo in front, where the command acts.
    form->EditItem(root, false);
    memo->setText(QStringLiteral("begin\n  Data.Goods.\nend."));
    // Column 13 is just behind the last full stop: 2 blanks, 5 characters of "Data." and 6 of
    // "Goods.".
    memo->setCursorPosition(1, 13);
    // The action's enabled state is brought up to date first, because triggering a disabled
    // QAction does nothing.
    form->updateActions();
    QAction* list = form->action(QStringLiteral("EditorMemberList"));
    ASSERT_TRUE(list && list->isEnabled());
    list->trigger();
    EXPECT_TRUE(memo->isListActive());
    memo->cancelList();
    memo->setText(QStringLiteral("begin\nend."));
}

} // namespace
} // namespace vmo::ide::test
