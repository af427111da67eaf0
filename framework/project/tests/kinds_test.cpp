// Item kinds: the table of the thirteen kinds (what stored files depend on), lookups by
// GUID and extension, kinds of a package coming and going, member lists.

#include "framework/project/tests/test_env.h"

#include "framework/project/member_lists.h"

#include <QImage>

namespace vmo::kx::test {
namespace {

// One expected row for a registered kind. The strings are compared as Latin-1 except caption,
// which is UTF-8, so a Cyrillic text in another field would not match.
struct KindRow {
    const char* key;
    const char* guid;
    // Compared as a plain integer after a cast, the whole set at once, so one added or dropped
    // option shows.
    int options;
    int contents;
    // Not unique: eight kinds share FRM, and a lookup by extension gives the first of them in
    // table order, FORMINVOICE.
    const char* ext;
    const char* defaultName;
    const char* itemClass;
    // Empty for a kind without a component class, as with LIBRARY, UNIT and FOLDER.
    const char* vclClass;
    // Added up by the test as 0 or 1 to get the expected number of root kinds.
    bool root;
    const char* caption;
};

// Row i is checked against factory i, so the order of rows is the order of the factories, and a
// new kind cannot go between two rows without failing the test. The GUIDs are what a stored item
// carries as its class.
const KindRow kinds[] = {
    { "PROJECT", "{76FC42C0-3880-11D4-BFF6-00C026EE6346}", 201, 7, "ZVAP", "MainForm", "TStdApplicationItem", "TMainForm", true, "Приложение" },
    { "LIBRARY", "{66678306-BB1E-42D0-8A21-CCF0F9C6EA58}", 73, 6, "ZVAPL", "MainUnit", "TRootItem", "", true, "Библиотека" },
    { "FORMINVOICE", "{E4A0F100-4860-11D4-BFF6-00C026EE6388}", 124, 7, "FRM", "FormInvoice", "TFormItem", "TfrmInvoice", false, "Документ" },
    { "FORMINVOICELIST", "{E4A0F100-4860-11D4-BFF7-00C026EE6388}", 124, 7, "FRM", "FormInvoiceList", "TFormItem", "TfrmPeriodList", false,
        "Список документов" },
    { "FORMTREEGUIDE", "{EFA0F100-4860-11D4-BFF6-00C026EE6388}", 124, 7, "FRM", "FormTreeGuide", "TFormItem", "Tfrmtreeguide", false,
        "Комбинированый справочник" },
    { "FORMTREEGUIDESim", "{1F60F10A-4860-11D4-BFF6-00C026EE6388}", 124, 7, "FRM", "FormTreeGuideSim", "TFormItem", "TfrmTreeGuidsim", false,
        "Структурный справочник" },
    { "FORMGUIDEEXT", "{34E7D5A0-CDC0-11D3-C505-000001137506}", 124, 7, "FRM", "frmGuideExt", "TFormItem", "TfrmGuideExt", false,
        "Специальная форма" },
    { "FORMGUIDE", "{3F60F10A-4860-11D4-BFF6-00C026EE6388}", 124, 7, "FRM", "FormGuide", "TFormItem", "TfrmGuide", false, "Табличный справочник" },
    { "FORM", "{FFFA42E2-CD08-11D3-B505-000001137506}", 124, 7, "FRM", "Form", "TFormItem", "TKXForm", false, "Форма" },
    { "FORMEVENT", "{3F60F10A-4860-11D4-BFF6-10C026EE6388}", 124, 7, "FRM", "FormEvent", "TEventItem", "TcxVmoSchedulerEventEditorForm",
        false, "Диалог события" },
    { "DM", "{E4A0F100-4860-11D4-BFF6-00C026EE6346}", 92, 7, "DM", "DataModule", "TDataModuleItem", "TKXDataModule", false, "Модуль данных" },
    { "UNIT", "{FFFA42E4-CD08-11D3-B505-000001137506}", 124, 6, "MAC", "Unit", "TProjectItem", "", false, "Модуль" },
    { "FOLDER", "{FFFA42E5-CD08-11D3-B505-000001137506}", 61, 0, "SPF", "Folder", "TProjectItem", "", false, "Папка" },
};

TEST(ItemKinds, TheThirteenKindsInOrder)
{
    TItemClassManager& m = ProjectItemManager();
    // More kinds may follow the thirteen, but fewer would make the loop ask for factories that are
    // not there, hence the ASSERT.
    ASSERT_GE(m.GetFactoryCount(), 13);
    int roots = 0;
    for (int i = 0; i < 13; ++i) {
        const KindRow& k = kinds[i];
        SCOPED_TRACE(k.key);
        const TItemFactory* f = m.GetFactory(i);
        EXPECT_EQ(f->Key, QString::fromLatin1(k.key));
        EXPECT_EQ(f->ClassID.toString(), QString::fromLatin1(k.guid));
        EXPECT_EQ(int(f->Options), k.options);
        EXPECT_EQ(int(f->Contents), k.contents);
        EXPECT_EQ(f->Ext, QString::fromLatin1(k.ext));
        EXPECT_EQ(f->DefaultName, QString::fromLatin1(k.defaultName));
        EXPECT_EQ(f->ItemClass.name, QString::fromLatin1(k.itemClass));
        EXPECT_EQ(f->VCLClass, QString::fromLatin1(k.vclClass));
        EXPECT_EQ(f->GetIsRoot(), k.root);
        EXPECT_EQ(f->Caption, QString::fromUtf8(k.caption));
        EXPECT_EQ(f->GetIndex(), i);
        // The lookup by GUID has to return this very object, which also shows that no two rows
        // share a GUID.
        EXPECT_EQ(m.GetItemFactory(f->ClassID), f);
        roots += k.root;
        // The item made by the kind carries the kind.
        std::unique_ptr<TProjectItem> item = const_cast<TItemFactory*>(f)->CreateItem();
        EXPECT_EQ(item->ClassID, f->ClassID);
        EXPECT_EQ(item->Options, f->Options);
        EXPECT_EQ(item->Contents, f->Contents);
        EXPECT_EQ(item->Caption, f->Caption);
        // The item points at the factory itself, so a kind should not be unregistered while its
        // items live.
        EXPECT_EQ(item->Factory, f);
    }
    // Two rows are roots, PROJECT and LIBRARY, so the count is 2; unlike the total above it is
    // exact, and a further root kind registered elsewhere would fail here.
    EXPECT_EQ(m.GetRootFactoryCount(), roots);
    EXPECT_EQ(m.GetRootFactory(0)->Key, QStringLiteral("PROJECT"));
}

TEST(ItemKinds, PublishedConstantsIncludingTheSwappedPair)
{
    EXPECT_EQ(ITEMID_GUIDE.toString(), QStringLiteral("{34E7D5A0-CDC0-11D3-C505-000001137506}"));
    // The constant's name and the key go crosswise: ITEMID_GUIDE finds FORMGUIDEEXT and
    // ITEMID_GUIDEEXT finds FORMGUIDE. Setting them straight would make an item with either
    // constant a different form kind.
    EXPECT_EQ(ProjectItemManager().GetItemFactory(ITEMID_GUIDE)->Key, QStringLiteral("FORMGUIDEEXT"));
    EXPECT_EQ(ITEMID_GUIDEEXT.toString(), QStringLiteral("{3F60F10A-4860-11D4-BFF6-00C026EE6388}"));
    EXPECT_EQ(ProjectItemManager().GetItemFactory(ITEMID_GUIDEEXT)->Key, QStringLiteral("FORMGUIDE"));
    EXPECT_EQ(ITEMID_LINK.toString(), QStringLiteral("{76FC42C1-3880-11D4-BFF6-00C026EE6346}"));
    EXPECT_EQ(ITEMID_ACTIONS.toString(), QStringLiteral("{34E7D5A0-CDC0-11D3-B505-000001137506}"));
    // These two GUIDs are published without a kind behind them, so the lookup answers null instead
    // of raising.
    EXPECT_EQ(ProjectItemManager().GetItemFactory(ITEMID_LINK), nullptr);
    EXPECT_EQ(ProjectItemManager().GetItemFactory(ITEMID_ACTIONS), nullptr);
}

TEST(ItemKinds, TheLibraryCarriesItsKindsPicturesSmallAndLarge)
{
    for (const char* key : { "DM", "FORM", "PROJECT", "UNIT" }) {
        SCOPED_TRACE(key);
        // A missing picture loads as a null QImage of size 0 x 0, so the size check covers
        // presence too.
        const QImage small(QStringLiteral(":/vmo/kinds/%1.png").arg(QLatin1String(key)));
        const QImage large(QStringLiteral(":/vmo/kinds/%1_L.png").arg(QLatin1String(key)));
        EXPECT_EQ(small.size(), QSize(16, 16));
        EXPECT_EQ(large.size(), QSize(32, 32));
    }
}

TEST(ItemKinds, FactoryByExt)
{
    // The lookup ignores case and a leading dot, and takes vlap and vlapl for the table's ZVAP and
    // ZVAPL. A dot alone counts as an empty extension and finds nothing.
    const struct {
        const char* ext;
        const char* key; // null: none
    } rows[] = {
        { "zvap", "PROJECT" }, { "ZVAP", "PROJECT" }, { ".zvap", "PROJECT" }, { ".ZVAP", "PROJECT" },
        { "vlap", "PROJECT" }, { ".VLAP", "PROJECT" }, { "vlapl", "LIBRARY" }, { ".zvapl", "LIBRARY" },
        { "frm", "FORMINVOICE" }, { "dm", "DM" }, { "spf", "FOLDER" }, { "", nullptr }, { ".", nullptr }, { "exe", nullptr },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ext);
        const TItemFactory* f = ProjectItemManager().FactoryByExt(QString::fromLatin1(r.ext));
        if (!r.key) {
            EXPECT_EQ(f, nullptr);
        } else {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->Key, QString::fromLatin1(r.key));
        }
    }
}

TEST(ItemKinds, UnknownKindRaisesWhenAProjectIsMade)
{
    Guid unknown;
    ASSERT_TRUE(Guid::fromString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}", unknown));
    EXPECT_EQ(ProjectItemManager().GetItemFactory(unknown), nullptr);
    try {
        CreateProject(unknown);
        ADD_FAILURE() << "no exception";
    } catch (const rtti::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Незарегистрированный тип приложения"));
    }
    // A kind that is no root cannot make a project either.
    EXPECT_THROW(CreateProject(ITEMID_FORM), rtti::Error);
}

class PackageKinds : public ProjectTest { };

TEST_F(PackageKinds, ItemsOfUnregisteredKindsAreSkippedAndKeptInTheFile)
{
    TItemClassManager& m = ProjectItemManager();
    Guid gadget;
    ASSERT_TRUE(Guid::fromString(u"{0BADCAFE-0000-4000-8000-000000000001}", gadget));
    // The module id ties the registration to its owner: UnregisterModuleFactories below removes
    // the kind by this id alone.
    const rtti::ModuleId module = rtti::Registry::instance().moduleId(QStringLiteral("test_gadgets"));
    std::vector<QString> shell;
    // Both callbacks hold shell by reference, so they are cleared before it goes out of scope.
    // They note the key with a plus on registering and a minus on unregistering.
    ShellRegisterFactory = [&](TItemFactory* f) { shell.push_back(QStringLiteral("+") + f->Key); };
    ShellUnregisterFactory = [&](TItemFactory* f) { shell.push_back(QStringLiteral("-") + f->Key); };
    m.RegisterFactory(nullptr, gadget, TItemClass::of<TProjectItem>(QStringLiteral("TProjectItem")), QStringLiteral("Gadget"),
        QStringLiteral("Gadgets"), 124, 6, QString(), QStringLiteral("GDG"), QStringLiteral("Gadget"), QStringLiteral("GADGET"), module);

    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("App"));
    app.root().add(gadget, QStringLiteral("G1")).script(QStringLiteral("begin end."));
    app.root().add(ITEMID_UNIT, QStringLiteral("U1"));
    TRootItem* root = build(app);
    ASSERT_NE(root->ChildByCaption(QStringLiteral("G1")), nullptr);
    // The tree goes before the kind does, as its items point at their factories.
    Projects().free(root);

    m.UnregisterModuleFactories(module);
    ShellRegisterFactory = nullptr;
    ShellUnregisterFactory = nullptr;
    EXPECT_EQ(shell, (std::vector<QString> { QStringLiteral("+GADGET"), QStringLiteral("-GADGET") }));
    EXPECT_EQ(m.GetItemFactory(gadget), nullptr);

    root = open();
    // Of G1 and U1 one is left: an item of an unknown kind is passed over and does not fail the
    // opening.
    EXPECT_EQ(root->GetItemCount(), 1);
    EXPECT_EQ(root->ChildByCaption(QStringLiteral("G1")), nullptr);
    // Saving the tree leaves the unknown item as it was.
    const QByteArray before = *storedStream(path("app.vlap"), QStringLiteral("G1\\SCRIPT"));
    // Without a change there might be nothing to write, and the checks after the saves would prove
    // little.
    root->Modified = true;
    ASSERT_EQ(root->Save(), S_OK);
    ASSERT_EQ(root->SaveChildren(), S_OK);
    EXPECT_EQ(storedStream(path("app.vlap"), QStringLiteral("G1\\SCRIPT")), before);
    EXPECT_EQ(storedClass(path("app.vlap"), QStringLiteral("G1")), gadget);
}

TEST(MemberLists, PropertiesAndMethodsDownToTheStopClass)
{
    QStringList props;
    // Name is TComponent's own property in the VCL, so its presence shows that the stop class
    // itself is still listed.
    GetPropNames(QStringLiteral("TForm"), QStringLiteral("TComponent"), props);
    EXPECT_TRUE(props.contains(QStringLiteral("Caption")));
    EXPECT_TRUE(props.contains(QStringLiteral("Name")));
    EXPECT_FALSE(props.contains(QStringLiteral("OnCreate"))); // events are no properties
    // removeDuplicates returns how many entries it took out; 0 means that a property published
    // again in a derived class is listed once.
    EXPECT_EQ(props.removeDuplicates(), 0);

    QStringList methods;
    GetMethodNames(QStringLiteral("TForm"), QStringLiteral("TComponent"), methods);
    EXPECT_TRUE(methods.contains(QStringLiteral("ShowModal"), Qt::CaseInsensitive));
    // TPersistent lies above the stop class: its Assign is not listed.
    EXPECT_FALSE(methods.contains(QStringLiteral("Assign"), Qt::CaseInsensitive));
    QStringList all;
    // The same class with a higher stop shows that Assign was left out above because of the stop
    // class and not because it is unknown.
    GetMethodNames(QStringLiteral("TForm"), QStringLiteral("TObject"), all);
    EXPECT_TRUE(all.contains(QStringLiteral("Assign"), Qt::CaseInsensitive));

    QStringList unknown;
    // An unknown class gives an empty list, not an exception.
    GetPropNames(QStringLiteral("TNoSuchClass"), QStringLiteral("TComponent"), unknown);
    EXPECT_TRUE(unknown.isEmpty());
}

// A kind's component members, listed when first asked for, end at TComponent; a kind without a
// component class has none.
TEST(MemberLists, EachKindListsItsComponentMembersWhenAsked)
{
    const auto names = [](const TMemberList& list) {
        QStringList out;
        for (const TMemberDesc& m : list)
            out << m.name;
        return out;
    };
    TItemFactory* form = ProjectItemManager().GetItemFactory(ITEMID_FORM);
    ASSERT_NE(form, nullptr);
    const QStringList vcl = names(form->VCLMembers());
    EXPECT_TRUE(vcl.contains(QStringLiteral("Caption"))) << vcl.join(u' ').toStdString();
    EXPECT_TRUE(vcl.contains(QStringLiteral("ShowModal"), Qt::CaseInsensitive));
    EXPECT_FALSE(vcl.contains(QStringLiteral("Assign"), Qt::CaseInsensitive));
    EXPECT_EQ(&form->VCLMembers(), &form->VCLMembers()); // listed once

    TItemFactory* unit = ProjectItemManager().GetItemFactory(ITEMID_UNIT);
    ASSERT_NE(unit, nullptr);
    // There is no component class to walk, so the list is empty; the kind can still be asked in
    // the same way.
    EXPECT_TRUE(unit->VCLClass.isEmpty());
    EXPECT_TRUE(unit->VCLMembers().empty());
}

} // namespace
} // namespace vmo::kx::test
