// The reference-book forms as items of an application: a new item of each kind starts from
// its template's built-in layout saved in full, the developer's changes are saved, and the
// loader opens the file again and runs the item over the database; settings a form stores
// when it closes come back when it opens again.

#include "templates/tests/template_env.h"

#include "templates/dialogs/login_dialogs.h"
#include "templates/documents/invoice.h"
#include "templates/documents/period_list.h"
#include "templates/guides/guide_form.h"

#include "framework/project/root_item.h"

#include "platform/db/controls/grid.h"
#include "platform/db/controls/tree_list.h"
#include "platform/vcl/bars.h"
#include "platform/vcl/edit_controls.h"

#include "framework/run/debug_object.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

using namespace vmo;
using namespace vmo::kx;
using namespace vmo::templates;
using namespace vmo::templates::test;

namespace {

struct Kind {
    Guid guid;
    const char* cls;
    const char* open; // the item's script opens what the form shows
};

const Kind kinds[] = {
    { ITEMID_TREEGUIDE, "Tfrmtreeguide", "GroupsDataSet.Open; GroupsDataSet.Locate('IDKEY', 3, []); ListDataSet.Open;" },
    { ITEMID_GUIDEEXT, "TfrmGuide", "ListDataSet.Open;" },
    { ITEMID_TREEGUIDESIM, "TfrmTreeGuidsim", "GroupsDataSet.Open;" },
    { ITEMID_GUIDE, "TfrmGuideExt",
      "GridList.DataController.DataSource := DSListDataSet; GroupsDataSet.Open; GroupsDataSet.Locate('IDKEY', 3, []); ListDataSet.Open;" },
    { ITEMID_PAPERLIST, "TfrmPeriodList",
      "GridList.DataController.DataSource := DSListDataSet; GroupsDataSet.Open; GroupsDataSet.Locate('IDKEY', 3, []); ListDataSet.Open;" },
};

// Logs the demo shop's cashier in: the first start chooses the password, then it is typed.
void logInToTheShop()
{
    setLoginDialogRunner([](TfrmLoginDlg& d) {
        if (!d.isNewPasswordDialog())
            d.setUserName(QStringLiteral("cashier"));
        d.PasswordEDlg->setText(QStringLiteral("shop-pass"));
        if (d.PasswordENewDlg)
            d.PasswordENewDlg->setText(QStringLiteral("shop-pass"));
        d.accept();
        return d.result();
    });
}

class ItemsTest : public TemplateTest {
protected:
    TRootItem* openApp()
    {
        TRootItem* root = LoadProject(path("goods.vlap"), false);
        EXPECT_TRUE(root);
        return root;
    }
    void newApp()
    {
        kx::testing::AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Goods"));
        app.root().title(QStringLiteral("Goods")).language(QStringLiteral("DelphiScript")).script(QStringLiteral("begin end."));
        ASSERT_EQ(app.write(path("goods.vlap")), S_OK);
    }
    // Adds a new item of the kind with the developer's additions and saves the file.
    TProjectItem* addItem(TRootItem* root, const Kind& kind, const QString& script)
    {
        TProjectItem* item = root->NewChild(kind.guid, QStringLiteral("Goods book"), QStringLiteral("GoodsBook"));
        EXPECT_TRUE(item);
        if (!item)
            return nullptr;
        EXPECT_EQ(item->Init(), S_OK);
        auto* form = qobject_cast<TKXForm*>(item->VCLObject.data());
        EXPECT_TRUE(form);
        if (!form)
            return nullptr;
        EXPECT_EQ(form->className(), QString::fromLatin1(kind.cls));
        wire(form);
        item->Designer->scripter().setScriptText(script);
        item->Modified = true;
        EXPECT_EQ(root->SaveChildren(), S_OK);
        EXPECT_EQ(root->Save(), S_OK);
        return item;
    }
};

} // namespace

TEST_F(ItemsTest, EachTemplateRunsAsAnItemOverTheDatabaseAfterReopening)
{
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.cls);
        newApp();
        TRootItem* root = openApp();
        ASSERT_TRUE(root);
        addItem(root, kind, QStringLiteral("begin %1 end.").arg(QLatin1String(kind.open)));
        CloseProjects();
        processPosted();

        root = openApp();
        ASSERT_TRUE(root);
        ASSERT_EQ(root->Run(), S_OK);
        TProjectItem* item = root->ItemByName(QStringLiteral("GoodsBook"));
        ASSERT_TRUE(item);
        ASSERT_EQ(item->Run(), S_OK);
        auto* form = qobject_cast<TGuideForm*>(item->VCLObject.data());
        ASSERT_TRUE(form) << "the item loaded with its template's form";
        EXPECT_EQ(form->className(), QString::fromLatin1(kind.cls));
        // The whole layout was stored, so the loader's empty instance got every part back.
        for (const char* p : { "ModalPanel", "B_ok", "CheckOnTop", "cxGrid1", "cxFieldsComboBox", "cxSearchText" })
            EXPECT_TRUE(form->findComponent(QString::fromLatin1(p))) << p;
        if (auto* view = form->comp<db::GridTableView>("GridList"); view && form->comp<db::DataSet>("ListDataSet")) {
            EXPECT_EQ(view->columnCount(), 4) << "the developer's columns";
            form->comp<db::DataSet>("ListDataSet")->fetchAll();
            EXPECT_EQ(view->shownModel()->rowCount(), QLatin1String(kind.cls) == QLatin1String("TfrmGuide") ? 10 : 3);
            EXPECT_EQ(view->cellText(0, 0), QLatin1String(kind.cls) == QLatin1String("TfrmGuide") ? "Молоко 3.2%" : "Ёлка шоколадная");
        }
        if (auto* tree = form->comp<db::DBTreeList>("GroupsTreeList")) {
            EXPECT_EQ(tree->model()->nodeCount(), 5);
        }
        CloseProjects();
        processPosted();
    }
}

TEST_F(ItemsTest, SettingsStoredOnCloseComeBackOnOpen)
{
    newApp();
    TRootItem* root = openApp();
    ASSERT_TRUE(root);
    const QString ini = path("goods.ini");
    TProjectItem* item = addItem(root, kinds[0], QStringLiteral(R"(
procedure FormRestoreSetting(Sender: TObject);
var Ini;
begin
  Ini := TIniFile.Create('%1');
  ViewStyleCombo.ItemIndex := Ini.ReadInteger('Goods', 'View', 0);
  SetResources(Ini.ReadInteger('Goods', 'Language', 0));
  Ini.Free;
end;

procedure FormStoreSetting(Sender: TObject);
var Ini;
begin
  Ini := TIniFile.Create('%1');
  Ini.WriteInteger('Goods', 'View', ViewStyleCombo.ItemIndex);
  Ini.WriteInteger('Goods', 'Language', 2);
  Ini.Free;
end;

begin
end.)")
                                                        .arg(ini));
    ASSERT_TRUE(item);
    auto* form = qobject_cast<TKXForm*>(item->VCLObject.data());
    form->setEventBinding(QStringLiteral("OnRestoreSetting"), QStringLiteral("FormRestoreSetting"));
    form->setEventBinding(QStringLiteral("OnStoreSetting"), QStringLiteral("FormStoreSetting"));
    item->Modified = true;
    ASSERT_EQ(root->SaveChildren(), S_OK);
    CloseProjects();
    processPosted();

    // First run: nothing stored yet; the user picks a view, the application closes.
    root = openApp();
    ASSERT_EQ(root->Run(), S_OK);
    item = root->ItemByName(QStringLiteral("GoodsBook"));
    ASSERT_EQ(item->Run(), S_OK);
    form = qobject_cast<TKXForm*>(item->VCLObject.data());
    auto* combo = form->comp<vcl::BarCombo>("ViewStyleCombo");
    EXPECT_EQ(combo->itemIndex(), 0);
    combo->setItemIndex(2);
    CloseProjects();
    processPosted();
    ASSERT_TRUE(QFile::exists(ini)) << "stored when the form closed";

    // Second run: the view and the language come back.
    root = openApp();
    ASSERT_EQ(root->Run(), S_OK);
    item = root->ItemByName(QStringLiteral("GoodsBook"));
    ASSERT_EQ(item->Run(), S_OK);
    form = qobject_cast<TKXForm*>(item->VCLObject.data());
    combo = form->comp<vcl::BarCombo>("ViewStyleCombo");
    EXPECT_EQ(combo->itemIndex(), 2);
    EXPECT_EQ(combo->text(), "Without groups");
}

// The demo shop's goods book: its database shipped beside the application, shown in the
// three views, searched through the bound fragment.
TEST_F(ItemsTest, TheDemoShopsGoodsBookShowsItsDatabase)
{
    for (const char* file : { "shop.vlap", "shop.fdb" })
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHOP_DIR "/") + QString::fromLatin1(file), path(QString::fromLatin1(file)))) << file;
    QFile::setPermissions(path("shop.fdb"), QFile::ReadOwner | QFile::WriteOwner);
    QStringList printed;
    DebugPrintFallback = [&](const QString& text) { printed << text; };
    TRootItem* root = LoadProject(path("shop.vlap"), false);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Run(), S_OK);
    TProjectItem* item = root->ItemByName(QStringLiteral("GoodsBook"));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->Run(), S_OK);
    auto* form = qobject_cast<TGuideForm*>(item->VCLObject.data());
    ASSERT_TRUE(form);
    EXPECT_TRUE(printed.contains(QStringLiteral("Goods book: 9 groups"))) << printed.join(u'|').toStdString();
    EXPECT_EQ(form->comp<vcl::Action>("AddRoot")->caption(), "Create group") << "the demo speaks English";
    auto* view = form->comp<db::GridTableView>("GridList");
    auto* groups = form->comp<db::DataSet>("GroupsDataSet");
    auto* list = form->comp<db::DataSet>("ListDataSet");
    auto* combo = form->comp<vcl::BarCombo>("ViewStyleCombo");
    struct Case {
        int view;
        int group;
        int goods;
    };
    for (const Case& c : { Case { 0, 3, 5 }, Case { 1, 1, 17 }, Case { 2, 1, 22 }, Case { 0, 6, 2 } }) {
        combo->setItemIndex(c.view);
        combo->OnChange(combo);
        groups->locate("IDKEY", Variant(c.group));
        list->fetchAll();
        EXPECT_EQ(list->recordCount(), c.goods) << "view " << c.view << " group " << c.group;
    }
    EXPECT_EQ(view->footerTextOf(0), "2 articles");
    // What the shop's user sees: the group with its subgroups.
    combo->setItemIndex(1);
    combo->OnChange(combo);
    groups->locate("IDKEY", Variant(1));
    form->comp<db::DBTreeList>("GroupsTreeList")->fullExpand();
    processPosted();
    QDir().mkpath(ARTIFACTS_DIR);
    EXPECT_TRUE(form->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/templates_shop_goods_book.png")));
    // The search: the fragment goes to the statement as a parameter.
    form->comp<vcl::Action>("Search")->execute();
    form->comp<vcl::CxTextEdit>("cxSearchText")->setText(QStringLiteral("  BREAD "));
    form->comp<vcl::ButtonEdit>("cxSearchText")->clickButton(0);
    EXPECT_TRUE(printed.contains(QStringLiteral("Found 2 goods"))) << printed.join(u'|').toStdString();
    DebugPrintFallback = nullptr;
}

// The demo shop's receipts: the cashier logs in (choosing a password at the first start),
// the list shows today's receipts with their total, a receipt gains a line priced from the
// goods book, and closing it saves it after the question.
TEST_F(ItemsTest, TheDemoShopRecordsReceipts)
{
    for (const char* file : { "shop.vlap", "shop.fdb" })
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHOP_DIR "/") + QString::fromLatin1(file), path(QString::fromLatin1(file)))) << file;
    QFile::setPermissions(path("shop.fdb"), QFile::ReadOwner | QFile::WriteOwner);
    database = path("shop.fdb");
    // The shop's receipts are dated from the day it was built; move them so its newest is today.
    exec("UPDATE RECEIPTS SET DOCDATE = DOCDATE + (CURRENT_DATE - (SELECT MAX(DOCDATE) FROM RECEIPTS))");
    QStringList printed;
    DebugPrintFallback = [&](const QString& text) { printed << text; };
    logInToTheShop();
    TRootItem* root = LoadProject(path("shop.vlap"), false);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Run(), S_OK);
    // The receipts open after the login; the first one chooses the cashier's password.
    auto* main = qobject_cast<vcl::Form*>(root->VCLObject.data());
    ASSERT_TRUE(main);
    main->comp<vcl::Action>("actReceipts")->execute();
    EXPECT_TRUE(printed.contains(QStringLiteral("First start: the cashier chooses a password"))) << printed.join(u'|').toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Logged in")));
    const QString stored = peek("SELECT PWD FROM USERS WHERE LOGIN = 'cashier'").toString();
    EXPECT_TRUE(stored.startsWith(QLatin1String("$pbkdf2-sha256$"))) << stored.toStdString();

    TProjectItem* item = root->ItemByName(QStringLiteral("Receipts"));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->Run(), S_OK);
    auto* list = qobject_cast<TfrmPeriodList*>(item->VCLObject.data());
    ASSERT_TRUE(list);
    auto* receipts = list->comp<db::DataSet>("ListDataSet");
    receipts->fetchAll();
    const QString today = QStringLiteral(" FROM RECEIPTS WHERE DOCDATE = CURRENT_DATE");
    EXPECT_EQ(receipts->recordCount(), peek("SELECT COUNT(*)" + today).toInt());
    auto* view = list->comp<db::GridTableView>("GridList");
    EXPECT_EQ(view->dataController()->summary()->footerSummaryValue(1).toCurrency(), peek("SELECT SUM(TOTAL)" + today).toCurrency());
    // The current month holds more.
    list->comp<vcl::CxComboBox>("ComboPeriodFast")->setItemIndex(11);
    receipts->fetchAll();
    EXPECT_EQ(receipts->recordCount(), peek("SELECT COUNT(*) FROM RECEIPTS WHERE EXTRACT(YEAR FROM DOCDATE) = EXTRACT(YEAR FROM CURRENT_DATE)").toInt());
    list->comp<vcl::CxComboBox>("ComboPeriodFast")->setItemIndex(1);
    list->setBounds(0, 0, 1000, 560);
    processPosted();
    QDir().mkpath(ARTIFACTS_DIR);
    EXPECT_TRUE(list->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/templates_shop_receipts.png")));

    // The first receipt of the day opens as a document and gains a coffee.
    ASSERT_FALSE(receipts->isEmpty());
    receipts->first();
    const int id = receipts->fieldByName("ID")->asInteger();
    const int lines = peek(QStringLiteral("SELECT COUNT(*) FROM RECEIPT_LINES WHERE IDRECEIPT = %1").arg(id)).toInt();
    list->comp<vcl::Action>("EditList")->execute();
    TProjectItem* doc = root->ItemByName(QStringLiteral("Receipt"));
    ASSERT_TRUE(doc);
    auto* receipt = qobject_cast<TfrmInvoice*>(doc->VCLObject.data());
    ASSERT_TRUE(receipt);
    auto* inside = receipt->comp<db::DataSet>("DocInside");
    inside->fetchAll();
    EXPECT_EQ(inside->recordCount(), lines);
    inside->append();
    inside->fieldByName("IDGOODS")->setValue(Variant(16));
    inside->post();
    EXPECT_EQ(inside->fieldByName("PRICE")->asString(), "4.75") << "priced from the goods book";
    EXPECT_TRUE(receipt->InvoiceParams()->Edited());
    receipt->setBounds(0, 0, 900, 520);
    processPosted();
    EXPECT_TRUE(receipt->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/templates_shop_receipt.png")));
    EXPECT_EQ(peek(QStringLiteral("SELECT COUNT(*) FROM RECEIPT_LINES WHERE IDRECEIPT = %1").arg(id)).toInt(), lines) << "not saved yet";
    prompter.answer(mrYes);
    EXPECT_TRUE(receipt->closeQuery());
    EXPECT_EQ(prompter.calls().back().text, "Invoice has been changed? Save?");
    EXPECT_EQ(peek(QStringLiteral("SELECT COUNT(*) FROM RECEIPT_LINES WHERE IDRECEIPT = %1").arg(id)).toInt(), lines + 1);
    EXPECT_FALSE(receipt->InvoiceParams()->Edited());
    DebugPrintFallback = nullptr;
    setLoginDialogRunner(nullptr);
}
