// The designer in the development environment: a form designed through the model and
// saved by the project model runs in the loader with its properties, references and event
// handler; a form that cannot be read opens read-only and stays as stored; read-only while
// attached to the debugger; the form/script switch; the about box's lite designer.

#include "ide/designer/tests/designer_env.h"

#include "ide/designer/code_designer.h"
#include "ide/designer/designer_host.h"
#include "ide/designer/surface_overlay.h"

#include "framework/project/item_designer.h"
#include "framework/project/item_kinds.h"
#include "framework/project/kx_app.h"
#include "framework/project/project_item.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/run/about_box.h"
#include "framework/run/debug_object.h"
#include "framework/run/project_open.h"
#include "framework/testing/app_file_builder.h"

#include "platform/db/controls/grid.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/dataset.h"
#include "platform/script/scripter.h"
#include "platform/storage/storage.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

#include <QSignalSpy>
#include <QTest>

namespace vmo::ide::test {
namespace {

using kx::testing::AppFileBuilder;

// Collects what scripts print. The list outlives a case, so SetUp empties it to keep one case's
// lines out of the next.
QStringList& printed()
{
    static QStringList lines;
    return lines;
}

// Gives each case its own DesignerHost and captured script output. Cases open their application
// through open() and reach designers through the host rather than through openDesigner.
class Host : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        stg::setLockWait(std::chrono::milliseconds(0));
        printed().clear();
        // This is a global callback, so TearDown sets it back to null.
        kx::DebugPrintFallback = [](const QString& text) { printed() << text; };
        m_host = std::make_unique<DesignerHost>();
    }
    void TearDown() override
    {
        // Projects close while the host still exists, so it can let go of the designers of their
        // items; only then is the host destroyed. Development mode is switched on again because
        // some cases turn it off to act as the loader.
        kx::CloseProjects();
        processEvents();
        m_host.reset();
        kx::DebugPrintFallback = nullptr;
        kx::SetIdeRunning(true);
        DesignerTest::TearDown();
    }
    kx::TRootItem* open(const AppFileBuilder& app)
    {
        // The name is fixed, so a case can load the same file again by its path, and a second call
        // in one case would overwrite it. The failure check is EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        const QString file = path(QStringLiteral("app.vlap"));
        EXPECT_EQ(app.write(file), S_OK);
        return kx::LoadProject(file, false);
    }

    std::unique_ptr<DesignerHost> m_host;
};

// Runs in two halves joined only by the saved file. The first designs a form in development mode,
// writes a handler and saves; the second switches that mode off, loads the file afresh and checks
// that positions, parents, references and the click handler came through.
TEST_F(Host, AFormDesignedHereRunsInTheLoaderWithItsHandler)
{
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().script(QStringLiteral("begin\nend."));
    // The second half never loads Orders itself; it expects the form to be there once the
    // application runs.
    app.root().add(kx::ITEMID_FORM, QStringLiteral("Orders")).name(QStringLiteral("Orders")).autoLoad().script(QStringLiteral("begin\nend."));
    kx::TRootItem* root = open(app);
    ASSERT_TRUE(root);
    kx::TProjectItem* item = root->ChildByCaption(QStringLiteral("Orders"));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->Load(), S_OK);
    ASSERT_TRUE(item->VCLObject && item->VCLObject->designing());

    // The spy has to exist before ShowDesigner, which emits the signal before it returns.
    QSignalSpy shown(m_host.get(), &DesignerHost::designerShown);
    ASSERT_EQ(item->ShowDesigner(), S_OK);
    ASSERT_EQ(shown.count(), 1);
    DesignerWidget* w = m_host->designerOf(item);
    ASSERT_TRUE(w);
    EXPECT_EQ(m_host->designedItems(), std::vector<kx::TProjectItem*> { item });
    DesignModel* m = w->model();

    // Inserted components get the class name without T plus a number, such as Button1 and
    // pFIBDataSet1, and the second half finds them by these names. A null parent puts the
    // component on the form; only the edit goes into the panel.
    vcl::Component* button = m->insertComponent(QStringLiteral("TButton"), nullptr, QRect(16, 16, 0, 0));
    vcl::Component* panel = m->insertComponent(QStringLiteral("TPanel"), nullptr, QRect(16, 56, 240, 96));
    vcl::Component* edit = m->insertComponent(QStringLiteral("TEdit"), panel, QRect(8, 8, 0, 0));
    vcl::Component* dataSet = m->insertComponent(QStringLiteral("TpFIBDataSet"), nullptr, QRect(280, 16, 0, 0));
    vcl::Component* source = m->insertComponent(QStringLiteral("TDataSource"), nullptr, QRect(320, 16, 0, 0));
    vcl::Component* grid = m->insertComponent(QStringLiteral("TcxGrid"), nullptr, QRect(16, 168, 300, 120));
    ASSERT_TRUE(button && panel && edit && dataSet && source && grid);
    // The grid came with its view and level.
    vcl::Component* view = componentByName(m->root(), QStringLiteral("cxGrid1DBTableView1"));
    ASSERT_TRUE(view);
    // A reference is stored by the target's name, not by pointer. The same value serves both
    // links: source to dataset, then view to source, the latter through a dotted path into the
    // view's data controller.
    StoredValue ref;
    ref.kind = StoredValue::Reference;
    ref.reference = dataSet->name();
    ASSERT_TRUE(m->setProperty(source, QStringLiteral("DataSet"), ref));
    ref.reference = source->name();
    ASSERT_TRUE(m->setProperty(view, QStringLiteral("DataController.DataSource"), ref));
    ASSERT_TRUE(m->setScalar(button, QStringLiteral("Caption"), Variant(QStringLiteral("Оплатить"))));

    // OnClick bound to Button1Click: the handler is made in the item's script.
    QSignalSpy requested(m_host.get(), &DesignerHost::eventHandlerRequested);
    // The handler name is the component's name plus the event without On: Button1 and OnClick give
    // Button1Click.
    ASSERT_TRUE(w->code()->editHandler(m, button, QStringLiteral("OnClick")));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.front().at(0).value<kx::TProjectItem*>(), item);
    EXPECT_EQ(requested.front().at(1).toString(), QStringLiteral("Button1Click"));
    script::Scripter& s = item->Designer->scripter();
    QString text = s.scriptText();
    const QString empty = QStringLiteral("procedure Button1Click(Sender);\nbegin\n  \nend;");
    ASSERT_TRUE(text.contains(empty)) << text.toStdString();
    // The generated body is replaced as exact text, so the check above must hold first: if the
    // template's spacing changed, replace would find nothing and the handler would stay empty.
    s.setScriptText(text.replace(empty, QStringLiteral("procedure Button1Click(Sender);\nbegin\n  Debug.Print('Оплачено: ' + Sender.Caption);\nend;")));
    EXPECT_TRUE(item->Modified);
    // The handler now has a body, so nothing is reported as removed.
    EXPECT_TRUE(m_host->removeEmptyHandlers(item).isEmpty());
    // Save has to come before closing. After CloseProjects the item, its designer and the
    // component pointers are not used again.
    ASSERT_EQ(item->Save(), S_OK);
    kx::CloseProjects();
    processEvents();
    EXPECT_TRUE(m_host->designedItems().empty());

    // The loader's side: no designer, the same reader.
    kx::SetIdeRunning(false);
    kx::TRootItem* running = kx::LoadProject(path(QStringLiteral("app.vlap")), false);
    ASSERT_TRUE(running);
    ASSERT_EQ(running->Run(), S_OK);
    processEvents();
    kx::TProjectItem* orders = running->ChildByCaption(QStringLiteral("Orders"));
    ASSERT_TRUE(orders && orders->VCLObject);
    vcl::Component* form = orders->VCLObject;
    EXPECT_FALSE(form->designing());
    // Components are looked up again by name, since these are new objects read from the file.
    auto* b = form->comp<vcl::Button>(QStringLiteral("Button1"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), QStringLiteral("Оплатить"));
    EXPECT_EQ(b->left(), 16);
    EXPECT_EQ(form->comp<vcl::Control>(QStringLiteral("Edit1"))->parentControl(), form->findComponent(QStringLiteral("Panel1")));
    auto* ds = form->comp<db::DataSource>(QStringLiteral("DataSource1"));
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->dataSet(), form->findComponent(QStringLiteral("pFIBDataSet1")));
    // The dataset has no place on the running form, yet its position on the design surface is
    // kept.
    EXPECT_EQ(form->findComponent(QStringLiteral("pFIBDataSet1"))->designPosition(), QPoint(280, 16));
    auto* gridView = form->comp<db::GridTableView>(QStringLiteral("cxGrid1DBTableView1"));
    ASSERT_TRUE(gridView);
    EXPECT_EQ(gridView->dataController()->dataSource(), ds);
    // The click runs the script before returning, so the output can be compared at once: the
    // literal prefix plus Sender.Caption, which is the caption set in the first half.
    b->click();
    EXPECT_EQ(printed(), QStringList({ QStringLiteral("Оплачено: Оплатить") }));
}

// Load still succeeds for such an item: the form object is missing and FormError holds the reason.
// That reason travels on to the designer's model as its read-only reason.
TEST_F(Host, AFormThatCannotBeReadOpensReadOnlyAndStaysAsStored)
{
    // The class name has no registration, which makes the text unreadable although its syntax is
    // correct.
    const QByteArray broken = componentText(QStringLiteral("object Broken: TForm\n  object X: TNoSuchClass\n  end\nend\n"));
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().add(kx::ITEMID_FORM, QStringLiteral("Broken")).form(broken);
    kx::TRootItem* root = open(app);
    ASSERT_TRUE(root);
    kx::TProjectItem* item = root->ChildByCaption(QStringLiteral("Broken"));
    ASSERT_EQ(item->Load(), S_OK);
    EXPECT_FALSE(item->VCLObject);
    EXPECT_TRUE(item->FormError.contains(QStringLiteral("TNoSuchClass")));
    ASSERT_EQ(item->ShowDesigner(), S_OK);
    DesignerWidget* w = m_host->designerOf(item);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->model()->readOnly());
    EXPECT_TRUE(w->model()->readOnlyReason().contains(QStringLiteral("TNoSuchClass")));
    EXPECT_FALSE(w->model()->insertComponent(QStringLiteral("TButton"), nullptr, QRect()));
    saveArtifact(w, QStringLiteral("designer_unreadable.png"));
    // Marked by hand, since a read-only model refuses the edits that would normally do it. Save
    // then has to write an item that has no form object.
    item->Modified = true;
    ASSERT_EQ(item->Save(), S_OK);
    kx::CloseProjects();
    processEvents();
    // Read again: the same stored text, the same reason.
    root = kx::LoadProject(path(QStringLiteral("app.vlap")), false);
    // Both pointers are fetched again because the earlier ones belonged to the closed project.
    item = root->ChildByCaption(QStringLiteral("Broken"));
    ASSERT_EQ(item->Load(), S_OK);
    EXPECT_TRUE(item->FormError.contains(QStringLiteral("TNoSuchClass")));
}

// Covers two pieces of host state: the debug lock, applied to an open designer and to one opened
// later, and the item's State, which decides which way the form/script switch goes.
TEST_F(Host, ReadOnlyWhileAttachedToTheDebuggerAndTheFormScriptSwitch)
{
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().add(kx::ITEMID_FORM, QStringLiteral("A")).script(QStringLiteral("begin\nend."));
    app.root().add(kx::ITEMID_FORM, QStringLiteral("B")).script(QStringLiteral("begin\nend."));
    kx::TRootItem* root = open(app);
    kx::TProjectItem* a = root->ChildByCaption(QStringLiteral("A"));
    kx::TProjectItem* b = root->ChildByCaption(QStringLiteral("B"));
    ASSERT_EQ(a->Load(), S_OK);
    ASSERT_EQ(b->Load(), S_OK);
    ASSERT_EQ(a->ShowDesigner(), S_OK);
    ASSERT_EQ(b->ShowDesigner(), S_OK);
    // The designed items are listed in the order their designers were opened.
    EXPECT_EQ(m_host->designedItems(), (std::vector<kx::TProjectItem*> { a, b }));

    DesignModel* m = m_host->designerOf(a)->model();
    // The lock acts on the model already open: insertion returns null while it is held and works
    // again once it is released.
    m_host->setDebugLocked(a, true);
    EXPECT_TRUE(m->readOnly());
    EXPECT_FALSE(m->insertComponent(QStringLiteral("TButton"), nullptr, QRect()));
    m_host->setDebugLocked(a, false);
    EXPECT_TRUE(m->insertComponent(QStringLiteral("TButton"), nullptr, QRect()));
    // An item locked before its designer opens comes up read-only too.
    m_host->closeDesigner(*b);
    b->DebugLock();
    ASSERT_EQ(b->ShowDesigner(), S_OK);
    EXPECT_TRUE(m_host->designerOf(b)->model()->readOnly());
    b->DebugUnlock();

    // F12: from the designer to the script, and back.
    QSignalSpy script(m_host.get(), &DesignerHost::scriptRequested);
    QSignalSpy shown(m_host.get(), &DesignerHost::designerShown);
    // Making the designer active puts the item in isDesigning, the state the first switch starts
    // from. That switch requests the script and sets isEditing; the second shows the designer and
    // returns to isDesigning.
    m_host->setActiveDesigner(m_host->designerOf(a));
    EXPECT_EQ(a->State, kx::isDesigning);
    m_host->switchFormUnit(a);
    EXPECT_EQ(script.count(), 1);
    EXPECT_EQ(a->State, kx::isEditing);
    m_host->switchFormUnit(a);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(a->State, kx::isDesigning);
    // A running item does not switch.
    a->State = kx::isRunning;
    // The script count stays at 1, the value left by the first switch.
    m_host->switchFormUnit(a);
    EXPECT_EQ(script.count(), 1);
    a->State = kx::isNone;

    m_host->closeDesigner(*a);
    EXPECT_EQ(m_host->designedItems(), std::vector<kx::TProjectItem*> { b });
}

// The box has no project item of its own here: its designer is started for the root and reached
// through aboutDesigner(). The result is checked on a box created from the same root, which stays
// open throughout.
TEST_F(Host, TheAboutBoxDesignerIsLiteAndStoresTheBox)
{
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    kx::TRootItem* root = open(app);
    ASSERT_TRUE(root);
    QSignalSpy shown(m_host.get(), &DesignerHost::aboutDesignerShown);
    QSignalSpy closing(m_host.get(), &DesignerHost::aboutDesignerClosing);
    ASSERT_EQ(m_host->startAboutDesigner(root), S_OK);
    ASSERT_EQ(shown.count(), 1);
    DesignerWidget* w = m_host->aboutDesigner();
    ASSERT_TRUE(w && w->lite());
    DesignModel* m = w->model();
    // Lite mode refuses new components, while moving an existing one is still accepted below.
    EXPECT_FALSE(m->insertComponent(QStringLiteral("TButton"), nullptr, QRect()));
    vcl::Component* product = componentByName(m->root(), QStringLiteral("Product"));
    ASSERT_TRUE(product);
    // setBounds takes a list of component and rectangle pairs, so several could move in one call.
    ASSERT_TRUE(m->setBounds({ { product, QRect(200, 60, 400, 40) } }));
    w->resize(760, 520);
    w->show();
    processEvents();
    saveArtifact(w, QStringLiteral("designer_about.png"));
    // Ctrl+F12 in the designer stops it; the box is stored.
    QTest::keyClick(w->surface()->overlay(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(m_host->aboutDesigner());

    kx::SetIdeRunning(false);
    kx::TAboutBox* box = kx::CreateAppAbout(root);
    ASSERT_TRUE(box);
    auto* label = box->comp<vcl::Control>(QStringLiteral("Product"));
    ASSERT_TRUE(label);
    // Where it was put; its size follows the product's name.
    EXPECT_EQ(QPoint(label->left(), label->top()), QPoint(200, 60));
    // The created box belongs to the case and is deleted before TearDown closes the project it was
    // made from.
    delete box;
}

} // namespace
} // namespace vmo::ide::test
