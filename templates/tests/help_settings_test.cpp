// What the reference-book forms do around their lists: the help action of every template
// shows the application's help, an active property store keeps its properties across the
// form's store and restore steps (the templates' own stores stay inactive), and the grid's
// texts follow the form's SetResources.

#include "templates/tests/template_env.h"

#include "platform/db/controls/grid.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/help.h"
#include "platform/vcl/property_store.h"

#include <QFile>
#include <QLabel>
#include <QTextBrowser>

using namespace vmo;
using namespace vmo::templates::test;

namespace {

class HelpSettingsTest : public TemplateTest { };

TEST_F(HelpSettingsTest, EveryTemplatesHelpActionShowsTheApplicationsHelp)
{
    QFile help(path("shop.html"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("<h1>Справочник товаров</h1><p>F7 открывает поиск.</p>");
    help.close();
    vcl::Application::instance()->setHelpFile(path("shop.html"));
    for (const QString& cls : templateClasses()) {
        SCOPED_TRACE(cls.toStdString());
        std::unique_ptr<kx::TKXForm> form(newTemplateForm(cls));
        auto* action = form->comp<vcl::Action>("HelpOnHelp");
        ASSERT_TRUE(qobject_cast<vcl::HelpOnHelpAction*>(action));
        delete vcl::HelpWindow::current();
        EXPECT_TRUE(action->execute());
        ASSERT_TRUE(vcl::HelpWindow::current());
        EXPECT_TRUE(vcl::HelpWindow::current()->browser()->toPlainText().contains("F7 открывает поиск."));
    }
    QDir().mkpath(ARTIFACTS_DIR);
    vcl::HelpWindow::current()->resize(480, 240);
    EXPECT_TRUE(vcl::HelpWindow::current()->grab().save(QStringLiteral(ARTIFACTS_DIR "/templates_help_window.png")));
    delete vcl::HelpWindow::current();

    // No help file: the user is told so, nothing opens.
    vcl::Application::instance()->setHelpFile(QString());
    prompter.answer(mrOk);
    std::unique_ptr<kx::TKXForm> form(newTemplateForm("TfrmGuide"));
    form->comp<vcl::Action>("HelpOnHelp")->execute();
    EXPECT_FALSE(vcl::HelpWindow::current());
    ASSERT_FALSE(prompter.calls().empty());
    EXPECT_EQ(prompter.calls().back().text, QStringLiteral("Для этого приложения справка не задана."));
}

TEST_F(HelpSettingsTest, AnActivePropertyStoreKeepsShortcutsAcrossTheFormsSteps)
{
    const QString ini = path("guide.ini");
    auto make = [&](bool active) {
        std::unique_ptr<kx::TKXForm> form(newTemplateForm("Tfrmtreeguide"));
        auto* store = form->comp<vcl::PropertiesStore>("cxPropertiesStore");
        EXPECT_FALSE(store->active()) << "the layout's store is inactive";
        store->setActive(active);
        store->setStorageName(ini);
        form->AfterCreateEvents();
        return form;
    };
    {
        auto form = make(true);
        EXPECT_EQ(form->comp<vcl::Action>("AddRoot")->shortCut(), 16429) << "Ctrl+Ins from the layout";
        form->comp<vcl::Action>("AddRoot")->setShortCut(16497); // Ctrl+F2
        form->comp<vcl::Action>("EditList")->setShortCut(113);   // F2
    } // freeing the form is its store step
    ASSERT_TRUE(QFile::exists(ini));
    {
        auto form = make(true);
        EXPECT_EQ(form->comp<vcl::Action>("AddRoot")->shortCut(), 16497);
        EXPECT_EQ(form->comp<vcl::Action>("EditList")->shortCut(), 113);
    }
    // An inactive store (the layout's own) reads nothing by itself.
    auto form = make(false);
    EXPECT_EQ(form->comp<vcl::Action>("AddRoot")->shortCut(), 16429);
    form->comp<vcl::PropertiesStore>("cxPropertiesStore")->restoreFrom();
    EXPECT_EQ(form->comp<vcl::Action>("AddRoot")->shortCut(), 16497) << "but a script's RestoreFrom does";
}

TEST_F(HelpSettingsTest, TheGridSpeaksTheLanguageTheFormWasGiven)
{
    std::unique_ptr<kx::TKXForm> form(newTemplateForm("TfrmGuide"));
    auto* view = form->comp<db::GridTableView>("GridList");
    view->optionsView()->groupByBox = true;
    view->optionsView()->notify();
    auto* hint = view->widget()->findChild<QLabel*>(QStringLiteral("groupByHint"));
    ASSERT_TRUE(hint);
    form->SetResources(2);
    EXPECT_EQ(hint->text(), "Drag a column header here to group by that column");
    form->SetResources(3);
    EXPECT_EQ(hint->text(), QStringLiteral("Húzzon ide egy oszlopfejlécet az oszlop szerinti csoportosításhoz"));
    form->SetResources(9); // writes no text: the grid keeps its language too
    EXPECT_EQ(hint->text(), QStringLiteral("Húzzon ide egy oszlopfejlécet az oszlop szerinti csoportosításhoz"));
    form->SetResources(0);
    EXPECT_EQ(hint->text(), QStringLiteral("Перетащите сюда заголовок столбца, чтобы сгруппировать по нему"));
}

} // namespace
