// The built-in initial layouts: each template has the parts its scripts address, of the
// kinds they expect, written and read back unchanged; and a form that lacks any one of its
// named parts still runs every operation (the step that needs the part is skipped).

#include "templates/tests/template_env.h"

#include "templates/guides/guide_form.h"

#include "framework/project/form_classes.h"

#include "platform/db/controls/grid.h"
#include "platform/db/controls/tree_list.h"
#include "platform/db/data/data_source.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/layout.h"
#include "platform/vcl/printing/component_printer.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stream/component_text.h"

#include <cstring>

using namespace vmo;
using namespace vmo::templates;
using namespace vmo::templates::test;

namespace {

// One row of the parts table. `in` is read as a set of letters, so their order does not matter:
// "tse" puts the part in three templates and also demands that the fourth, TfrmGuide, lacks it. A
// part added to or taken from a layout needs its letters changed here, since both tests below
// follow this table.
struct Part {
    const char* name;
    const char* cls; // registered class the part is (or descends from)
    const char* in;  // the templates that have it: t(reeguide) g(uide) s(im) e(xt)
};

// The parts the templates' code and the common application scripts address.
const Part parts[] = {
    { "ModalPanel", "TPanel", "tgse" },           { "B_ok", "TButton", "tgse" },
    { "b_cancel", "TButton", "tgse" },            { "CheckOnTop", "TCheckBox", "tgse" },
    { "TitlePanel", "TPanel", "tgse" },           { "TitleImage", "TImage", "tgse" },
    { "TitleCaption", "TLabel", "tgse" },         { "GroupsDataSet", "TpFIBDataSet", "tse" },
    { "DSGroupsDataSet", "TDataSource", "tse" },  { "GroupsTreeList", "TcxDBTreeList", "tse" },
    { "ListDataSet", "TpFIBDataSet", "tge" },     { "DSListDataSet", "TDataSource", "tge" },
    { "Searchdataset", "TpFIBDataSet", "tgse" },  { "DSSearchdataset", "TDataSource", "te" },
    { "pFIBTransaction1", "TpFIBTransaction", "tgse" }, { "pFIBTransaction2", "TpFIBTransaction", "tgse" },
    { "DataSetsContainer", "TDataSetsContainer", "tge" }, { "cxGrid1", "TcxGrid", "tgse" },
    { "GridList", "TcxGridDBTableView", "tgse" }, { "SearchGroupBox", "TGroupBox", "tgs" },
    { "SearchFieldsLabel", "TLabel", "tgs" },     { "SearchtextLabel", "TLabel", "tgs" },
    { "cxFieldsComboBox", "TcxComboBox", "tgse" }, { "cxSearchText", "TcxButtonEdit", "tgse" },
    { "Search", "TAction", "tgs" },               { "AddRoot", "TFIBDataSetAddRoot", "tse" },
    { "Addsub", "TFIBDataSetAddSubRoot", "tse" }, { "EditNode", "TFIBDataSetEdit", "tse" },
    { "DeleteNode", "TFIBDataSetDelete", "tse" }, { "AddList", "TFIBCustomDataSetAction", "tgse" },
    { "EditList", "TFIBDataSetEdit", "tge" },     { "DeleteList", "TFIBDataSetDelete", "tge" },
    { "ExportXls", "TAction", "tge" },            { "ImportXls", "TAction", "tge" },
    { "Print", "TAction", "tge" },                { "HelpOnHelp", "TAction", "tgse" },
    { "dxComponentPrinter1", "TdxComponentPrinter", "tge" }, { "dxComponentPrinter1Link1", "TdxGridReportLink", "tge" },
    { "ViewStyleCombo", "TdxBarCombo", "t" },     { "ComboBoxView", "TcxComboBox", "e" },
    { "PanelLeft", "TPanel", "te" },              { "PanelBottom", "TPanel", "te" },
    { "dxOutlookDetails", "TPanel", "te" },       { "PagesDetails", "TcxPageControl", "te" },
    { "cxSplitterBottom", "TcxSplitter", "te" },  { "cxPageControl1", "TcxPageControl", "ts" },
    { "dxNavBarForm", "TdxNavBar", "e" },         { "cxSplitterView", "TcxSplitter", "e" },
    { "dxLayoutControl1", "TdxLayoutControl", "e" }, { "dxLayoutControl1Group1", "TdxLayoutGroup", "e" },
    { "dxLayoutControl1Group2", "TdxLayoutGroup", "e" }, { "dxLayoutControl1Item2", "TdxLayoutItem", "e" },
    { "dxLayoutControl1Item3", "TdxLayoutItem", "e" }, { "SearchPanel", "TPanel", "e" },
    { "SearchCloseC", "TLabel", "e" },            { "SearchCloseB", "TButton", "e" },
    { "cxPropertiesStore", "TcxPropertiesStore", "tge" }, { "cxPropertiesStore1", "TcxPropertiesStore", "s" },
    { "ActionList1", "TActionList", "tgse" },     { "ToolsImages", "TImageList", "tgse" },
    { "TreeImages", "TImageList", "tgse" },
};

// Gives the letter to look up in Part::in. The comparison is case-sensitive and the last branch is
// a catch-all: TfrmGuideExt gets 'e' because it matches none of the three names, and so would a
// fifth template, which needs its own letter before it joins templateClasses().
char letterOf(const QString& cls)
{
    return cls == QLatin1String("Tfrmtreeguide") ? 't' : cls == QLatin1String("TfrmGuide") ? 'g' : cls == QLatin1String("TfrmTreeGuidsim") ? 's' : 'e';
}

} // namespace

// Checks each template against the table in both directions, then sends its layout through the
// text form and back. It is a plain TEST without the TemplateTest fixture, so it relies on neither
// a database nor a prompter.
TEST(Layouts, EachTemplateHasThePartsItsScriptsAddress)
{
    rtti::Registry& r = rtti::Registry::instance();
    for (const QString& cls : templateClasses()) {
        SCOPED_TRACE(cls.toStdString());
        std::unique_ptr<kx::TKXForm> form(newTemplateForm(cls));
        // A form that could not be made ends the whole test, because everything after dereferences
        // it; the part checks use EXPECT so that one run reports every mismatch.
        ASSERT_TRUE(form);
        EXPECT_EQ(form->className(), cls);
        for (const Part& p : parts) {
            vcl::Component* c = form->findComponent(QString::fromLatin1(p.name)); // ignoring case
            // For "GroupsDataSet" with "tse", the letter 'g' is not found and expected is false,
            // while 't' gives true.
            const bool expected = std::strchr(p.in, letterOf(cls)) != nullptr;
            // Fails for a surplus part as well as for a missing one.
            EXPECT_EQ(c != nullptr, expected) << p.name;
            if (c && expected) {
                // Descendants pass too, so a layout may use a more specific class than the one
                // listed. The check is skipped for an absent part, which has no class to ask for.
                EXPECT_TRUE(r.inherits(r.classOf(c), QString::fromLatin1(p.cls))) << p.name << " is a " << r.classOf(c)->name.toStdString();
            }
        }
        // Written and read back, the layout is the same text.
        const QByteArray once = vcl::writeComponent(form.get());
        rtti::CallArgs none;
        // The second form comes straight from the registered factory rather than from
        // newTemplateForm, and is filled from the text just written.
        std::unique_ptr<kx::TKXForm> again(qobject_cast<kx::TKXForm*>(r.findClass(cls)->factory(nullptr, none)));
        vcl::readComponent(once, again.get());
        // Compares the whole text, so a property lost or altered on reading, or parts written in
        // another order, shows up as a difference.
        EXPECT_EQ(vcl::writeComponent(again.get()), once);
    }
}

// The first two forms are examined straight after newTemplateForm with no call in between, so the
// values must already be set by the time it returns.
TEST(Layouts, TheClassesConstructionStepsRunOnceTheLayoutIsRead)
{
    std::unique_ptr<kx::TKXForm> tree(newTemplateForm("Tfrmtreeguide"));
    auto* groups = tree->comp<db::DBTreeList>("GroupsTreeList");
    EXPECT_TRUE(groups->dataController()->immediatePost()) << "an edited group name is written when the editor closes";
    EXPECT_EQ(groups->rootValue().toInt(), 255);
    std::unique_ptr<kx::TKXForm> sim(newTemplateForm("TfrmTreeGuidsim"));
    auto* pages = sim->comp<vcl::CxPageControl>("cxPageControl1");
    EXPECT_TRUE(pages->hideTabs());
    EXPECT_EQ(pages->activePageIndex(), 0);
    EXPECT_EQ(sim->activeControl(), sim->findComponent("GroupsTreeList"));
    // The layouts bind the classes' own handlers: they run without a script.
    std::unique_ptr<kx::TKXForm> ext(newTemplateForm("TfrmGuideExt"));
    auto* details = ext->comp<vcl::Panel>("dxOutlookDetails");
    auto* split = ext->comp<vcl::CxSplitter>("cxSplitterBottom");
    // The same click has to toggle: the first one closes the splitter and the second opens it
    // again, so the order of the two checks matters.
    details->click();
    EXPECT_EQ(split->state(), vcl::ssClosed);
    details->click();
    EXPECT_EQ(split->state(), vcl::ssOpened);
}

// Every named part removed in turn: no operation of the form raises.
TEST(Layouts, AMissingPartSkipsTheStepsThatNeedIt)
{
    int previews = 0;
    // The hook is shared by all printers and replaces the preview for the whole loop. The
    // expression counts the call and returns true at once, as the counter is at least 1 after the
    // increment.
    vcl::ComponentPrinter::setPreviewRunner([&](vcl::ReportLink*) { return ++previews > 0; });
    for (const QString& cls : templateClasses())
        for (const Part& p : parts) {
            // Only parts the template really has are removed: "ViewStyleCombo" gives one round,
            // "GridList" four.
            if (!std::strchr(p.in, letterOf(cls)))
                continue;
            SCOPED_TRACE((cls + u' ' + QLatin1String(p.name)).toStdString());
            // A new form for every pair keeps exactly one named part removed at a time; reusing it
            // would pile up the removals and hide which one caused a failure.
            std::unique_ptr<kx::TKXForm> form(newTemplateForm(cls));
            delete form->findComponent(QString::fromLatin1(p.name));
            // The cast is unchecked, so every class in templateClasses() must derive from
            // TGuideForm.
            auto* guide = static_cast<TGuideForm*>(form.get());
            // The first exception abandons the remaining calls for this pair, but the loop goes on
            // to the next part. The block is a macro argument: a comma outside parentheses would
            // split it, which is why each variable has its own declaration, while the list of
            // modes is protected by the parentheses of its for.
            EXPECT_NO_THROW({
                for (int lang = 0; lang < 4; ++lang)
                    guide->SetResources(lang);
                for (int mode : { 1, 2, 0 })
                    guide->ShowSearchPanel(mode);
                EXPECT_TRUE(guide->GetSearchtext().isEmpty());
                guide->setModalResult(vcl::mrOk);
                guide->closeQuery();
                guide->setModalResult(vcl::mrNone);
                bool flag = true;
                QChar key = QChar(13);
                int vk = 13;
                guide->AddRootAfterExecute(guide);
                guide->AddSubAfterExecute(guide);
                guide->EditNodeAfterExecuteAsk(guide, flag);
                guide->AddRootBeforeExecuteAsk(guide, flag);
                guide->GridListDblClick(guide);
                guide->GroupsTreeListDblClick(guide);
                guide->FormKeyPress(guide, key);
                guide->dxOutlookDetailsClick(guide);
                guide->dxOutlookViewClick(guide);
                guide->GroupsTreeListKeyDown(guide, vk, 0);
                guide->StayOnTopExecute(guide);
                guide->PrintExecute(guide);
            });
        }
    // The lambda holds a reference to the local counter, so it must be taken out before the test
    // returns.
    vcl::ComponentPrinter::setPreviewRunner(nullptr);
    // Shows that printing really reached the preview in some rounds; without it, a PrintExecute
    // that did nothing would pass. An exact count is not asked for, as a form without its printing
    // parts may skip the step.
    EXPECT_GT(previews, 0);
}
