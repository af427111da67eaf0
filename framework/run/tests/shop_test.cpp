// The demo shop, opened and run in process: its forms, handlers and running total; the
// screenshots of its main form and about box are kept as test artifacts.

#include "framework/run/tests/run_env.h"

#include "framework/run/about_box.h"
#include "framework/run/kx_form.h"
#include "framework/run/main_form.h"
#include "framework/run/window_list.h"

#include "platform/vcl/application.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/strings.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace vmo::kx::test {
namespace {

class Shop : public RunTest {
protected:
    // A copy, so that the built demo stays as it was assembled.
    TRootItem* open()
    {
        const QString copy = path(QStringLiteral("shop.vlap"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(SHOP_APPLICATION), copy));
        return LoadProject(copy);
    }
    static void save(QWidget* w, const QString& name)
    {
        QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
        const QImage image = w->grab().toImage();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(QStringLiteral(ARTIFACTS_DIR "/") + name));
        // Not one flat colour: something was drawn.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 10) << name.toStdString();
    }
};

TEST_F(Shop, TheDemoRunsItsFormsHandlersAndRunningTotal)
{
    TRootItem* root = open();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Run(), S_OK);
    processPosted();
    auto* main = qobject_cast<TMainForm*>(root->VCLObject.data());
    ASSERT_TRUE(main);
    EXPECT_EQ(vcl::Application::instance()->mainForm(), main);
    EXPECT_EQ(vcl::Application::instance()->title(), QStringLiteral("Velmora Shop"));
    // The shop's clock ticks once a second; a slow start (sanitizer, busy machine) may hear one.
    printed().removeIf([](const QString& line) { return line.startsWith(QStringLiteral("Tick ")); });
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("Shop started"),
                             QStringLiteral("Main form created: Velmora Shop (VAT 20%), 5 articles in the catalogue"),
                             QStringLiteral("Added Bread x2: total 3.00"), QStringLiteral("Added Cheese 200 g x1: total 6.40"),
                             QStringLiteral("Goods form opened") }));
    TProjectItem* goods = root->ItemByName(QStringLiteral("Goods"));
    auto* form = qobject_cast<TKXForm*>(goods->VCLObject.data());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->formStyle(), vcl::fsMDIChild);
    EXPECT_EQ(main->activeMdiChild(), form);
    EXPECT_EQ(main->MDIMenuList()->Items()->get(0), QStringLiteral("Goods and receipt"));
    EXPECT_EQ(form->MDIParams()->WindowButton()->text(), QStringLiteral("Goods"));

    // A sale through the form's own button: the data module keeps the running total.
    printed().clear();
    form->comp<vcl::ListBox>(QStringLiteral("GoodsList"))->setItemIndex(4);
    form->comp<vcl::Button>(QStringLiteral("btnAdd"))->click();
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("Added Coffee 250 g x1: total 11.15") }));
    EXPECT_EQ(form->comp<vcl::Label>(QStringLiteral("TotalLabel"))->text(), QStringLiteral("Total: 11.15"));
    save(main->widget(), QStringLiteral("shop-main-form.png"));

    // Closing the main form: the unpaid receipt is cancelled (the question's No), the goods
    // form hears it, the application goes, the loop ends.
    printed().clear();
    QPointer<TRootItem> alive(root);
    prompter.answer(mrNo);
    main->close();
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("Closing the shop: receipt total 11.15"),
                             QStringLiteral("Receipt of 11.15 cancelled: nothing fiscalised"), QStringLiteral("Goods form closed") }));
    EXPECT_TRUE(vcl::Application::instance()->terminated());
    processPosted();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(Shop, ExitInTheMenuRunsItsActionNotTheStoredClick)
{
    TRootItem* root = open();
    ASSERT_EQ(root->Run(), S_OK);
    QPointer<TRootItem> alive(root);
    auto* main = qobject_cast<TMainForm*>(root->VCLObject.data());
    // Not the stored click's message box: the action's close, which settles the open receipt.
    prompter.answer(mrNo);
    main->comp<vcl::MenuItem>(QStringLiteral("mnuExit"))->click();
    processPosted();
    EXPECT_TRUE(alive.isNull());
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].text.startsWith(QStringLiteral("The receipt of 6.40 is not paid.")));
}

TEST_F(Shop, TheAboutBoxOfTheDemo)
{
    TRootItem* root = open();
    ASSERT_TRUE(root);
    TAboutBox* box = CreateAppAbout(root);
    EXPECT_EQ(box->comp<vcl::Label>(QStringLiteral("Product"))->text(), QStringLiteral("Velmora Shop"));
    EXPECT_EQ(box->comp<vcl::Label>(QStringLiteral("Copyright"))->text(), QStringLiteral("Velmora demo shop 2024"));
    box->show();
    processPosted();
    save(box->widget(), QStringLiteral("shop-about-box.png"));
    delete box;
}

} // namespace
} // namespace vmo::kx::test
