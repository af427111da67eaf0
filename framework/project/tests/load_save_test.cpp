// Loading, initialising and saving items: content streams, a new script's header, forms
// that cannot be read, errors that reach the caller, the storage protocol.

#include "framework/project/tests/test_env.h"

#include "framework/project/item_designer.h"
#include "framework/project/kx_app.h"
#include "framework/project/root_item.h"

#include "platform/base/clock.h"
#include "platform/script/error.h"
#include "platform/script/frontend.h"
#include "platform/storage/atomic_replace.h"
#include "platform/storage/attribute_codec.h"
#include "platform/vcl/stdctrls.h"

namespace vmo::kx::test {
namespace {

// A language as a front-end registers it: its own comment marker and module text.
class TestLanguage : public script::Frontend {
public:
    QString name() const override { return QStringLiteral("TestScript"); }
    script::ProgramPtr compile(const QString&, const QString&) const override
    {
        // Raises instead of returning an empty program, so a test that came to compile with this
        // language would notice. The test that uses it opens and makes items.
        throw script::ScriptError(QStringLiteral("not compiled here"));
    }
    script::ExprPtr compileExpression(const QString&, const script::Program&, const script::Routine*) const override
    {
        throw script::ScriptError(QStringLiteral("not compiled here"));
    }
    const rtti::ProcInfo* libraryProc(const QString&) const override { return nullptr; }
    bool libraryObject(const QString&, Variant&) const override { return false; }
    script::Outline outline(const QString&) const override { return {}; }
    // Frames the lines of a new script's header and opens a comment, so the test can tell this
    // language's header from one with //.
    QString commentMarker() const override { return QStringLiteral("'"); }
    bool isIdentifier(const QString&) const override { return true; }
    QString addEventHandler(const QString& text, const QString&, const rtti::EventTypeInfo*, int*) const override { return text; }
    QString renameModule(const QString& text, const QString&) const override { return text; }
    // For Fresh this gives ' module Fresh and a line feed, the ending that
    // ItemsOpenInTheApplicationsLanguageOrNotAtAll looks for.
    QString newModuleText(const QString& name) const override { return QStringLiteral("' module ") + name + u'\n'; }
};

class LoadSave : public ProjectTest {
protected:
    // Builds and opens Shop with Docs (Orders, Tools) and the AutoLoad module Data. Orders lies
    // two levels down, so loading and locking have to go through a folder, and Data is loaded as
    // soon as the root is.
    TRootItem* shop()
    {
        AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
        app.root().script(QStringLiteral("begin end."));
        ItemBuilder& folder = app.root().add(ITEMID_FOLDER, QStringLiteral("Docs"));
        folder.add(ITEMID_FORM, QStringLiteral("Orders")).script(QStringLiteral("var Total;\nbegin\n  Total := 0;\nend."));
        // The length matters: the saving test replaces these 3000 characters with nothing, and a
        // stream that was overwritten without being cut would keep the old tail.
        folder.add(ITEMID_UNIT, QStringLiteral("Tools")).script(QString(3000, u'x'));
        app.root().add(ITEMID_DATAMODULE, QStringLiteral("Data")).autoLoad();
        return build(app);
    }
};

TEST_F(LoadSave, LoadReadsScriptAndFormAndLoadsParentsFirst)
{
    TRootItem* root = shop();
    TProjectItem* orders = root->GetItem(QStringLiteral("Docs\\Orders"));
    ASSERT_EQ(orders->Load(), S_OK);
    EXPECT_TRUE(orders->Loaded);
    EXPECT_FALSE(orders->Modified);
    EXPECT_TRUE(root->Loaded);                                   // the parents first
    EXPECT_TRUE(root->ChildByCaption(QStringLiteral("Data"))->Loaded); // with the root's AutoLoad children
    ASSERT_TRUE(orders->Designer);
    EXPECT_EQ(orders->Designer->scripter().scriptText(), QStringLiteral("var Total;\nbegin\n  Total := 0;\nend."));
    EXPECT_EQ(orders->Designer->scripter().language(), QStringLiteral("DelphiScript"));
    ASSERT_TRUE(orders->VCLObject);
    EXPECT_EQ(orders->VCLObject->name(), QStringLiteral("Orders"));
    // The component knows its item through ItemBoundComponent, so code that holds just the form
    // can find its way back; the designer has to show the same object.
    auto* bound = dynamic_cast<ItemBoundComponent*>(orders->VCLObject.data());
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->formItem(), orders);
    EXPECT_EQ(orders->Designer->designedComponent(), orders->VCLObject.data());
    // The other loaded forms are the used modules: the root's main form and the data module.
    const auto used = orders->Designer->usedModules();
    EXPECT_NE(std::find(used.begin(), used.end(), root->VCLObject.data()), used.end());
    EXPECT_FALSE(orders->GetActive()); // every storage released again
    EXPECT_FALSE(root->GetActive());
    // Loading a loaded item again keeps its unsaved changes marked.
    orders->Modified = true;
    // The first Load left the mark false, so a second full read would show here as a cleared mark.
    ASSERT_EQ(orders->Load(), S_OK);
    EXPECT_TRUE(orders->Modified);
}

TEST_F(LoadSave, AMissingScriptStreamFailsTheLoad)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().add(ITEMID_UNIT, QStringLiteral("Broken")).noScript();
    TRootItem* root = build(app);
    TProjectItem* broken = root->Child(0);
    // The error of the missing stream reaches the caller as it is, and Loaded stays false, so
    // nobody takes the item for a loaded one with an empty script.
    EXPECT_EQ(broken->Load(), STG_E_FILENOTFOUND);
    EXPECT_FALSE(broken->Loaded);
}

TEST_F(LoadSave, AFormThatCannotBeReadLeavesTheScriptAndTheStream)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    // A binary form with Delphi's TPF0 signature, unlike the component-text of the next item. The
    // literal is split after \x06 because f is a hex digit and would become part of the escape.
    const QByteArray foreign("TPF0\x0BTfrmOld\x06" "frmOld\x00\x00", 16);
    app.root().add(ITEMID_FORM, QStringLiteral("Old")).form(foreign).script(QStringLiteral("begin end."));
    app.root().add(ITEMID_FORM, QStringLiteral("Bad")).form("component-text 1\nobject Bad: TKXForm\n  object X: TNoSuchClass\n  end\nend\n");
    TRootItem* root = build(app);
    for (const char* caption : { "Old", "Bad" }) {
        SCOPED_TRACE(caption);
        TProjectItem* item = root->ChildByCaption(QString::fromLatin1(caption));
        const QByteArray before = *storedStream(path("app.vlap"), item->Caption + QStringLiteral("\\RCDATA"));
        ASSERT_EQ(item->Load(), S_OK);
        EXPECT_TRUE(item->Loaded);
        // Load succeeds without a component: hasForm is false while the script and the designer
        // are there, so callers have to check VCLObject before use.
        EXPECT_FALSE(item->VCLObject);
        EXPECT_FALSE(item->hasForm());
        EXPECT_TRUE(item->Designer);
        // With no component in memory Save has no form to write, so it has to leave RCDATA alone;
        // writing an empty one would destroy the form.
        item->Modified = true;
        ASSERT_EQ(item->Save(), S_OK);
        EXPECT_EQ(storedStream(path("app.vlap"), item->Caption + QStringLiteral("\\RCDATA")), before);
    }
    EXPECT_EQ(root->ChildByCaption(QStringLiteral("Old"))->Designer->scripter().scriptText(), QStringLiteral("begin end."));
}

// Qt takes a plain function as message handler, which cannot capture a list of the test, so the
// lines go to this static one. It keeps them between tests and has to be cleared before each use.
QStringList& caughtWarnings()
{
    static QStringList lines;
    return lines;
}

void catchWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        caughtWarnings() << text;
}

TEST_F(LoadSave, PropertiesTheClassesDoNotTakeAreReportedAndTheRestOfTheFormLoads)
{
    const QByteArray stored = "component-text 1\n"
                              "object Orders: TKXForm\n"
                              "  Caption = 'Orders'\n"
                              "  Heigth = 300\n"
                              "  object Name1: TEdit\n"
                              "    Left = 8\n"
                              "    Width = 'wide'\n"
                              "    PopupMenu = NoSuchMenu\n"
                              "    Text = 'kept'\n"
                              "  end\n"
                              "end\n";
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().add(ITEMID_FORM, QStringLiteral("Orders")).form(stored).script(QStringLiteral("begin end."));
    TRootItem* root = build(app);
    TProjectItem* orders = root->ChildByCaption(QStringLiteral("Orders"));
    caughtWarnings().clear();
    // The handler is process-wide, so it is put back before the result is checked: a failing
    // ASSERT leaves the function at once and would leave the handler in place.
    const QtMessageHandler previous = qInstallMessageHandler(catchWarnings);
    const HRESULT hr = orders->Load();
    qInstallMessageHandler(previous);
    ASSERT_EQ(hr, S_OK);
    auto* form = qobject_cast<vcl::Form*>(orders->VCLObject.data());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->text(), QStringLiteral("Orders"));
    auto* edit = form->comp<vcl::Edit>(QStringLiteral("Name1"));
    ASSERT_TRUE(edit);
    // Text comes after the lines that fail, so its value shows that reading went on within the
    // same component.
    EXPECT_EQ(edit->text(), QStringLiteral("kept"));
    EXPECT_EQ(edit->left(), 8);
    // Each one named with the file, the line and the property.
    const QString file = root->FileName;
    ASSERT_EQ(caughtWarnings().size(), 3) << caughtWarnings().join(u'\n').toStdString();
    const char* const expected[] = { "Line 4: Unknown property 'Heigth' of TKXForm", "Line 7: Invalid property value of 'Width'",
        "Line 8: Unresolved reference to 'NoSuchMenu'" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(caughtWarnings()[i].contains(file)) << caughtWarnings()[i].toStdString();
        EXPECT_TRUE(caughtWarnings()[i].contains(QLatin1String(expected[i]))) << caughtWarnings()[i].toStdString();
    }
    // What could not be read stays in the file.
    orders->Modified = true;
    ASSERT_EQ(orders->Save(), S_OK);
    // The bytes are the same as before, although Save ran with Modified set: writing the form from
    // memory would have lost the three lines.
    EXPECT_EQ(storedStream(path("app.vlap"), QStringLiteral("Orders\\RCDATA")), stored);
}

TEST_F(LoadSave, AFormNamesComponentsOfModulesThatLoadAfterIt)
{
    // The main form (the root's) loads before its AutoLoad data module. Each row: the
    // reference in the main form, whether the data module loads with the application, and
    // the problem reported (none: the reference is set once the module is there).
    struct Case {
        const char* reference;
        bool dataLoads;
        const char* problem;
    } cases[] = {
        { "Data.Pop", true, nullptr },
        { "data.POP", true, nullptr },
        { "Data.Nope", true, "Line 5: Unresolved reference to 'Data.Nope'" },
        { "Nowhere.Pop", true, "Line 5: Unresolved reference to 'Nowhere.Pop'" },
        { "Data.Pop", false, "Line 5: Unresolved reference to 'Data.Pop'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reference) + (c.dataLoads ? "" : ", data module not loaded"));
        const QByteArray mainText = QByteArray("component-text 1\nobject Shop: TMainForm\n  object Edit1: TEdit\n    Text = 'kept'\n    PopupMenu = ")
            + c.reference + "\n  end\nend\n";
        AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
        app.root().name(QStringLiteral("Shop")).form(mainText).script(QStringLiteral("begin end."));
        // With dataLoads false the module stays in the file without being loaded, so even the
        // right name Data.Pop finds nothing.
        app.root().add(ITEMID_DATAMODULE, QStringLiteral("Data")).autoLoad(c.dataLoads).form(
            "component-text 1\nobject Data: TKXDataModule\n  object Pop: TPopupMenu\n  end\nend\n");
        TRootItem* root = build(app);
        caughtWarnings().clear();
        const QtMessageHandler previous = qInstallMessageHandler(catchWarnings);
        // One call reads the main form and then Data, and the reference is settled after both, so
        // no warning for Data.Pop may come while Data is still to be read.
        const HRESULT hr = root->Load();
        qInstallMessageHandler(previous);
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(root->VCLObject);
        auto* edit = root->VCLObject->comp<vcl::Edit>(QStringLiteral("Edit1"));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), QStringLiteral("kept"));
        TProjectItem* data = root->ChildByCaption(QStringLiteral("Data"));
        if (!c.problem) {
            EXPECT_TRUE(caughtWarnings().isEmpty()) << caughtWarnings().join(u'\n').toStdString();
            ASSERT_TRUE(data->VCLObject);
            // The very same object as in the data module, also for data.POP: the names are matched
            // without regard to case.
            EXPECT_EQ(edit->popupMenu(), data->VCLObject->findComponent(QStringLiteral("Pop")));
            // Each row builds app.vlap anew, so the tree of this one goes first.
            Projects().free(root);
            continue;
        }
        EXPECT_FALSE(edit->popupMenu());
        ASSERT_EQ(caughtWarnings().size(), 1) << caughtWarnings().join(u'\n').toStdString();
        EXPECT_TRUE(caughtWarnings()[0].contains(root->FileName)) << caughtWarnings()[0].toStdString();
        EXPECT_TRUE(caughtWarnings()[0].contains(QLatin1String(c.problem))) << caughtWarnings()[0].toStdString();
        // The reference that could not be set stays in the file.
        root->Modified = true;
        ASSERT_EQ(root->Save(), S_OK);
        EXPECT_EQ(storedStream(path("app.vlap"), QStringLiteral("RCDATA")), mainText);
        Projects().free(root);
    }
}

TEST_F(LoadSave, SaveWritesScriptFormAndAttributes)
{
    TRootItem* root = shop();
    TProjectItem* tools = root->GetItem(QStringLiteral("Docs\\Tools"));
    ASSERT_EQ(tools->Load(), S_OK);
    // An empty script over a longer one leaves an empty stream.
    tools->Designer->scripter().setScriptText(QString());
    tools->Modified = true;
    ASSERT_EQ(tools->Save(), S_OK);
    EXPECT_FALSE(tools->Modified);
    // The stream is there with size 0, not missing: a unit without its SCRIPT stream would fail to
    // load with STG_E_FILENOTFOUND.
    EXPECT_EQ(storedStream(path("app.vlap"), QStringLiteral("Docs\\Tools\\SCRIPT"))->size(), 0);

    TProjectItem* orders = root->GetItem(QStringLiteral("Docs\\Orders"));
    ASSERT_EQ(orders->Load(), S_OK);
    orders->VCLObject->setTag(77);
    orders->Designer->scripter().setScriptText(QStringLiteral("// Кириллица\nbegin end."));
    ASSERT_EQ(orders->Save(), S_OK);
    EXPECT_TRUE(storedStream(path("app.vlap"), QStringLiteral("Docs\\Orders\\RCDATA"))->contains("Tag = 77"));
    // The stream holds encoded bytes, so the text is compared after decoding; the Cyrillic letters
    // show that none are lost on the way.
    EXPECT_EQ(stg::decodeStoredText(*storedStream(path("app.vlap"), QStringLiteral("Docs\\Orders\\SCRIPT"))),
        QStringLiteral("// Кириллица\nbegin end."));

    // Saving an item that is not loaded writes its attributes and keeps its content.
    Projects().free(root);
    // Opened again because loading Tools had loaded Data along with the root; in the new tree Data
    // is still unloaded, which the checks below rely on.
    root = open();
    TProjectItem* data = root->ChildByCaption(QStringLiteral("Data"));
    const QByteArray script = *storedStream(path("app.vlap"), QStringLiteral("Data\\RCDATA"));
    data->Name = QStringLiteral("dmMain");
    ASSERT_EQ(data->Save(), S_OK);
    EXPECT_FALSE(data->Loaded);
    EXPECT_EQ(storedAttribute(path("app.vlap"), QStringLiteral("Data\\Name")), Variant(QStringLiteral("dmMain")));
    EXPECT_EQ(storedStream(path("app.vlap"), QStringLiteral("Data\\RCDATA")), script);
}

TEST_F(LoadSave, ASaveThatCannotWriteReportsItAndKeepsTheMark)
{
    TRootItem* root = shop();
    TProjectItem* orders = root->GetItem(QStringLiteral("Docs\\Orders"));
    ASSERT_EQ(orders->Load(), S_OK);
    orders->Modified = true;
    {
        // Another reader holds the file: this process gets it read-only.
        stg::StoragePtr reader;
        // The reader is released at the end of the block, so the next failure comes from the full
        // disk and not from this hold.
        ASSERT_EQ(stg::openRoot(path("app.vlap"), stg::STGM_READ, reader), S_OK);
        const HRESULT hr = orders->Save();
        EXPECT_TRUE(Failed(hr));
        EXPECT_TRUE(orders->Modified);
    }
    // The disk is full at the commit: the same.
    stg::testing::CommitHooks full;
    full.failWritesAfter = 0;
    // The hooks are a local object reached through a pointer set here, so the pointer is cleared
    // right after the call and before the checks.
    stg::testing::setCommitHooks(&full);
    const HRESULT hr = orders->Save();
    stg::testing::setCommitHooks(nullptr);
    EXPECT_TRUE(Failed(hr));
    EXPECT_TRUE(orders->Modified);
    ASSERT_EQ(orders->Save(), S_OK);
    EXPECT_FALSE(orders->Modified);
}

TEST_F(LoadSave, SavingTheWholeTreeWritesTheFileOnce)
{
    TRootItem* root = shop();
    for (const char* p : { "Docs\\Orders", "Docs\\Tools", "Data" }) {
        TProjectItem* item = root->GetItem(QString::fromLatin1(p));
        ASSERT_EQ(item->Load(), S_OK);
        item->Modified = true;
    }
    int writes = 0;
    stg::testing::CommitHooks hooks;
    // Adds 1 when a commit reaches its Renamed stage, which happens once for one replaced file.
    // Three items committed one by one would give 3.
    hooks.onStage = [&](stg::testing::CommitStage stage, int64_t) { writes += stage == stg::testing::CommitStage::Renamed; };
    stg::testing::setCommitHooks(&hooks);
    const HRESULT hr = root->SaveChildren();
    stg::testing::setCommitHooks(nullptr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(root->ChildrenChanged());
}

TEST_F(LoadSave, UnlockingAGrandchildReleasesTheFile)
{
    TRootItem* root = shop();
    TProjectItem* tools = root->GetItem(QStringLiteral("Docs\\Tools"));
    // Opening Tools opens Docs and the root above it, and with them the file, which is why another
    // writer gets STG_E_LOCKVIOLATION.
    ASSERT_EQ(tools->OpenStorage(), S_OK);
    EXPECT_TRUE(root->GetActive());
    stg::StoragePtr other;
    EXPECT_EQ(stg::openRoot(path("app.vlap"), stg::STGM_READWRITE, other), STG_E_LOCKVIOLATION);
    // One Unlock on the item gives up the whole chain; if a parent kept its storage, the open
    // below would fail again.
    tools->Unlock();
    EXPECT_FALSE(root->GetActive());
    EXPECT_FALSE(root->ChildByCaption(QStringLiteral("Docs"))->GetActive());
    EXPECT_EQ(stg::openRoot(path("app.vlap"), stg::STGM_READWRITE, other), S_OK);
}

TEST_F(LoadSave, ANewFormItemBeginsWithTheFramedHeader)
{
    FakeClock clock(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    ClockScope scope(clock);
    TRootItem* root = shop();
    TProjectItem* item = root->NewChild(ITEMID_FORM, QStringLiteral("Form1"), QStringLiteral("Form1"));
    ASSERT_EQ(item->Init(), S_OK);
    EXPECT_TRUE(item->Loaded);
    EXPECT_TRUE(item->Modified);
    const QString stars(50, u'*');
    // Between the markers each line has 50 characters. The colons stand at position 21: 15 blanks
    // and Форма:, or 7 blanks and Дата создания:. A blank and the value follow, filled up to 29,
    // so Form1 gets 23 trailing blanks and the date 18. Frame lines end in \r and the last in
    // \n\r, while the module text uses \n; the comparison is exact.
    const QString expected = QStringLiteral("//") + stars + QStringLiteral("//\r")
        + QStringLiteral("//               Форма: Form1                       //\r")
        + QStringLiteral("//       Дата создания: 15.01.2024                  //\r")
        + QStringLiteral("//") + stars + QStringLiteral("//\n\r")
        + QStringLiteral("// Form1\n\nbegin\nend.\n");
    EXPECT_EQ(item->Designer->scripter().scriptText(), expected);
    // No Save was called: Init itself has already written the item to the file.
    EXPECT_EQ(stg::decodeStoredText(*storedStream(path("app.vlap"), QStringLiteral("Form1\\SCRIPT"))), expected);
    // The storage carries the kind, the form its class and name, the attributes their values.
    EXPECT_EQ(storedClass(path("app.vlap"), QStringLiteral("Form1")), ITEMID_FORM);
    EXPECT_TRUE(storedStream(path("app.vlap"), QStringLiteral("Form1\\RCDATA"))->contains("object Form1: TKXForm"));
    EXPECT_EQ(storedAttribute(path("app.vlap"), QStringLiteral("Form1\\Name")), Variant(QStringLiteral("Form1")));
    EXPECT_EQ(storedAttribute(path("app.vlap"), QStringLiteral("Form1\\AutoLoad")), Variant(false));
    EXPECT_EQ(storedAttribute(path("app.vlap"), QStringLiteral("Form1\\METAINFO")), Variant(QString()));
    EXPECT_EQ(item->VCLObject->name(), QStringLiteral("Form1"));
}

TEST_F(LoadSave, ItemsOpenInTheApplicationsLanguageOrNotAtAll)
{
    // Registered once per process through a static initialiser, so a repeated run of the test does
    // not register the language twice.
    static const bool registered = [] {
        script::registerLanguage(std::make_shared<TestLanguage>());
        return true;
    }();
    ASSERT_TRUE(registered);
    for (const char* language : { "TestScript", "NoSuchScript" }) {
        SCOPED_TRACE(language);
        const bool known = QLatin1String(language) == QLatin1String("TestScript");
        const QString file = QString::fromLatin1(language) + QStringLiteral(".vlap");
        AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Other"));
        app.root().language(QString::fromLatin1(language)).script(QStringLiteral("' main\n"));
        app.root().add(ITEMID_UNIT, QStringLiteral("Tools")).script(QStringLiteral("' tools\n"));
        TRootItem* root = build(app, file);
        TProjectItem* tools = root->ChildByCaption(QStringLiteral("Tools"));
        const HRESULT loaded = tools->Load();
        // Made in both rounds, as its result is compared with that of the loading: an unknown
        // language must stop a new item with the same error.
        TProjectItem* fresh = root->NewChild(ITEMID_UNIT, QStringLiteral("Fresh"), QStringLiteral("Fresh"));
        const HRESULT made = fresh->Init();
        if (known) {
            ASSERT_EQ(loaded, S_OK);
            EXPECT_EQ(tools->Designer->scripter().language(), QStringLiteral("TestScript"));
            ASSERT_EQ(made, S_OK);
            // The header and the module text are the language's own.
            const QString text = fresh->Designer->scripter().scriptText();
            EXPECT_TRUE(text.startsWith(u'\'' + QString(50, u'*') + QStringLiteral("'\r"))) << text.toStdString();
            EXPECT_TRUE(text.endsWith(QStringLiteral("' module Fresh\n"))) << text.toStdString();
        } else {
            // Nothing opens as another language, nothing is made, and the message says why.
            EXPECT_TRUE(Failed(loaded));
            EXPECT_FALSE(tools->Loaded);
            EXPECT_FALSE(root->Loaded);
            EXPECT_EQ(made, loaded);
            EXPECT_FALSE(storedExists(path(file), QStringLiteral("Fresh")));
            EXPECT_TRUE(itemErrorText(*tools, loaded).contains(QStringLiteral("'NoSuchScript'"))) << itemErrorText(*tools, loaded).toStdString();
        }
    }
}

TEST_F(LoadSave, ANewItemOfAVBScriptApplicationGetsTheLanguagesHeader)
{
    FakeClock clock(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    ClockScope scope(clock);
    TRootItem* root = shop();
    // Set on the open tree without saving; a new item takes the language from its root in memory,
    // not from the file.
    root->Language = QStringLiteral("VBScript");
    TProjectItem* item = root->NewChild(ITEMID_FORM, QStringLiteral("Form1"), QStringLiteral("Form1"));
    ASSERT_EQ(item->Init(), S_OK);
    const QString stars(50, u'*');
    // The width between the markers stays 50, so with a marker of one character the lines are 52
    // long instead of 54. The module text has no begin and end.
    const QString expected = QStringLiteral("'") + stars + QStringLiteral("'\r")
        + QStringLiteral("'               Форма: Form1                       '\r")
        + QStringLiteral("'       Дата создания: 15.01.2024                  '\r")
        + QStringLiteral("'") + stars + QStringLiteral("'\n\r")
        + QStringLiteral("' Form1\n\n");
    script::Scripter& s = item->Designer->scripter();
    EXPECT_EQ(s.language(), QStringLiteral("VBScript"));
    EXPECT_EQ(s.scriptText(), expected);
    int line = 0, column = 0;
    QString message;
    // The whole text is checked, header included, so the frame with its \r line ends has to pass
    // as VBScript comments.
    EXPECT_TRUE(s.CheckSyntaxEx2(line, column, message)) << message.toStdString();
}

TEST_F(LoadSave, NewItemsOfEveryShape)
{
    TRootItem* root = shop();
    // The kind decides the stored class id (FORMGUIDE carries the published ITEMID_GUIDEEXT).
    TProjectItem* guide = root->NewChild(ITEMID_GUIDEEXT, QStringLiteral("Goods"), QStringLiteral("frmGoods"));
    ASSERT_EQ(guide->Init(), S_OK);
    EXPECT_EQ(storedClass(path("app.vlap"), QStringLiteral("Goods")).toString(), QStringLiteral("{3F60F10A-4860-11D4-BFF6-00C026EE6388}"));
    // A data module is AutoLoad from the start.
    TProjectItem* dm = root->NewChild(ITEMID_DATAMODULE, QStringLiteral("Data2"), QStringLiteral("dm2"));
    ASSERT_EQ(dm->Init(), S_OK);
    EXPECT_EQ(storedAttribute(path("app.vlap"), QStringLiteral("Data2\\AutoLoad")), Variant(true));
    // A folder has no content streams; a name the form refuses gets a unique one.
    TProjectItem* folder = root->NewChild(ITEMID_FOLDER, QStringLiteral("Папка"), QStringLiteral("Папка"));
    ASSERT_EQ(folder->Init(), S_OK);
    EXPECT_FALSE(storedExists(path("app.vlap"), QStringLiteral("Папка\\SCRIPT")));
    TProjectItem* odd = folder->NewChild(ITEMID_FORM, QStringLiteral("Форма"), QStringLiteral("Форма 1"));
    ASSERT_EQ(odd->Init(), S_OK);
    // Форма 1 has a blank and is no identifier. The item keeps it and the component gets a valid
    // name of its own, unlike in SetName, which raises for such a name once the form is there.
    EXPECT_EQ(odd->Name, QStringLiteral("Форма 1"));
    EXPECT_TRUE(vcl::isValidIdent(odd->VCLObject->name()));
}

TEST_F(LoadSave, ANewItemNeverReplacesAnother)
{
    TRootItem* root = shop();
    const QByteArray before = *storedStream(path("app.vlap"), QStringLiteral("Docs\\Tools\\SCRIPT"));
    TProjectItem* docs = root->ChildByCaption(QStringLiteral("Docs"));
    // TOOLS shows that captions are compared without case. The last three belong to no item in
    // Docs and are refused all the same; SCRIPT and METAINFO are elements an item keeps in its own
    // storage, so a child of that name would collide with them.
    for (const char* caption : { "Tools", "TOOLS", "Index", "SCRIPT", "METAINFO" }) {
        SCOPED_TRACE(caption);
        TProjectItem* clash = docs->NewChild(ITEMID_UNIT, QString::fromLatin1(caption), QStringLiteral("Clash"));
        EXPECT_EQ(clash->Init(), STG_E_FILEALREADYEXISTS);
        EXPECT_FALSE(clash->Loaded);
        // TakeChild hands the refused item over and reset destroys it, so each round starts with
        // the same children.
        docs->TakeChild(clash).reset();
    }
    EXPECT_EQ(storedStream(path("app.vlap"), QStringLiteral("Docs\\Tools\\SCRIPT")), before);
    EXPECT_EQ(storedAttribute(path("app.vlap"), QStringLiteral("Docs\\Name")), Variant(QStringLiteral("Docs")));

    // A form class that is not there leaves nothing half-made behind.
    TProjectItem* invoice = docs->NewChild(ITEMID_INVOICE, QStringLiteral("Invoice"), QStringLiteral("Invoice"));
    // The kind is known, but its form class is not registered, so Init fails on the component; a
    // storage left behind would keep the caption taken.
    EXPECT_EQ(invoice->Init(), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(storedExists(path("app.vlap"), QStringLiteral("Docs\\Invoice")));
}

TEST_F(LoadSave, ANewApplicationFile)
{
    TRootItem* root = CreateProject(ITEMID_MAINFORM);
    root->FileName = path("new.vlap");
    root->Caption = root->Title = QStringLiteral("New");
    root->SetName(QStringLiteral("NewApp"));
    ASSERT_EQ(root->Init(), S_OK);
    EXPECT_TRUE(root->IniFileObj);
    // The settings file lies beside the application and takes its base name: new.vlap gives
    // new.ini.
    EXPECT_EQ(root->IniFileObj->fileName(), path("new.ini"));
    EXPECT_EQ(storedClass(path("new.vlap"), QString()), ITEMID_MAINFORM);
    EXPECT_TRUE(storedStream(path("new.vlap"), QStringLiteral("RCDATA"))->contains("TMainForm"));
    EXPECT_EQ(storedAttribute(path("new.vlap"), QStringLiteral("Version")), Variant(QStringLiteral("1.0 beta")));
    EXPECT_EQ(storedAttribute(path("new.vlap"), QStringLiteral("HideTraceProtect")), Variant(true));

    // An existing file is not replaced unless that was asked for.
    TRootItem* again = CreateProject(ITEMID_MAINFORM);
    again->FileName = path("new.vlap");
    // The refusal leaves the old file whole, and the same object can run Init again once the flag
    // is set.
    EXPECT_EQ(again->Init(), STG_E_FILEALREADYEXISTS);
    EXPECT_TRUE(storedExists(path("new.vlap"), QStringLiteral("RCDATA")));
    again->ReplaceFileOnCreate = true;
    EXPECT_EQ(again->Init(), S_OK);
}

TEST_F(LoadSave, ItemAndFormNamesFollowEachOther)
{
    TRootItem* root = shop();
    TProjectItem* orders = root->GetItem(QStringLiteral("Docs\\Orders"));
    ASSERT_EQ(orders->Load(), S_OK);
    std::vector<QString> renamed;
    // Called once per change that took place: two names are noted, and the refused one leaves no
    // entry. A rename that went from item to form and back would show as a repeated entry.
    orders->OnItemRename = [&](TProjectItem* i) { renamed.push_back(i->Name); };
    orders->SetName(QStringLiteral("frmOrders"));
    EXPECT_EQ(orders->VCLObject->name(), QStringLiteral("frmOrders"));
    // The form renamed elsewhere (the designer) renames the item.
    orders->VCLObject->setName(QStringLiteral("frmSales"));
    EXPECT_EQ(orders->Name, QStringLiteral("frmSales"));
    // A name the form refuses changes neither.
    EXPECT_THROW(orders->SetName(QStringLiteral("not a name")), rtti::Error);
    EXPECT_EQ(orders->Name, QStringLiteral("frmSales"));
    EXPECT_EQ(orders->VCLObject->name(), QStringLiteral("frmSales"));
    EXPECT_EQ(renamed, (std::vector<QString> { QStringLiteral("frmOrders"), QStringLiteral("frmSales") }));
    // The flag has to be down again after the exception too, which is why it is checked last.
    EXPECT_FALSE(orders->NameChanging);
}

} // namespace
} // namespace vmo::kx::test
