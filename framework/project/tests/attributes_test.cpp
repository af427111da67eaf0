// Attributes and meta info: the root's defaults and round trips, the six default meta
// values, the "METAINFO" list, names that would collide with other streams.

#include "framework/project/tests/test_env.h"

#include "framework/project/kx_app.h"
#include "framework/project/root_item.h"

#include "platform/storage/project_password.h"

namespace vmo::kx::test {
namespace {

// The tests mostly follow one pattern: build a file, open it as a root, change it, free the root
// and open the file again, so that the final checks see what was stored and not what was in
// memory.
class Attributes : public ProjectTest { };

TEST_F(Attributes, RootDefaultsOfAnEmptyFile)
{
    // Only the kind: no attribute streams at all.
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Bare"));
    app.write(path("app.vlap"));
    {
        // The inner scope lets go of the storage before the file is opened as a root below.
        stg::StoragePtr s;
        ASSERT_EQ(stg::createRoot(path("bare.vlap"), true, s), S_OK);
        s->SetClass(ITEMID_MAINFORM);
    }
    TRootItem* root = open(QStringLiteral("bare.vlap"));
    EXPECT_EQ(root->Caption, QStringLiteral("Приложение")); // the kind's caption stays
    // With neither attribute stored, Title falls back to the caption, which itself stayed at the
    // kind's default.
    EXPECT_EQ(root->Title, root->Caption);
    // The first check ties the fallback to the constant and the second pins its text, so changing
    // DefaultScript fails here.
    EXPECT_EQ(root->Language, DefaultScript);
    EXPECT_EQ(root->Language, QStringLiteral("DelphiScript"));
    EXPECT_EQ(root->HelpFile, QString());
    EXPECT_FALSE(root->ShowSplash);
    EXPECT_TRUE(root->Packages.isEmpty());
    EXPECT_FALSE(root->ProjectProtect);
    EXPECT_EQ(root->Password, QString());
    // This is the one flag here that defaults to true, so a reader that treated a missing Boolean
    // as false would be caught.
    EXPECT_TRUE(root->ShowInTray);
    EXPECT_FALSE(root->HideMainForm);
    EXPECT_FALSE(root->AutoLoad);
    EXPECT_EQ(root->Index, 0);
}

TEST_F(Attributes, EveryRootAttributeRoundTrips)
{
    TRootItem* root = build(AppFileBuilder(ITEMID_MAINFORM, QStringLiteral("Shop")));
    EXPECT_EQ(root->Caption, QStringLiteral("Shop"));
    EXPECT_EQ(root->Title, QStringLiteral("Shop")); // defaults to the caption read
    // Each value set from here on differs from what the root would have without it, so an
    // attribute that is not written or not read back shows up as a failed check.
    root->Title = QStringLiteral("Магазин «Уют»");
    root->Caption = QStringLiteral("Shop 2");
    root->HelpFile = QStringLiteral("help/shop.qch");
    root->Language = QStringLiteral("VBScript");
    root->Packages.setLines({ QStringLiteral("Device components"), QStringLiteral("Fiscal printer") });
    root->ShowSplash = true;
    root->ProjectProtect = true;
    root->SetPassword(QStringLiteral("s3cret"));
    root->ShowInTray = false;
    root->HideMainForm = true;
    root->SetName(QStringLiteral("ShopApp"));
    // WriteAttributes puts the values into the root's streams, Unlock releases the storage and
    // reports whether the changes were written, and freeing the root discards the fields. Whatever
    // the reopened root shows therefore comes from the file.
    ASSERT_EQ(root->WriteAttributes(), S_OK);
    ASSERT_EQ(root->Unlock(), S_OK);
    Projects().free(root);

    root = open();
    EXPECT_EQ(root->Title, QStringLiteral("Магазин «Уют»"));
    EXPECT_EQ(root->Caption, QStringLiteral("Shop 2"));
    EXPECT_EQ(root->HelpFile, QStringLiteral("help/shop.qch"));
    EXPECT_EQ(root->Language, QStringLiteral("VBScript"));
    EXPECT_EQ(root->Packages.lines(), (QStringList { QStringLiteral("Device components"), QStringLiteral("Fiscal printer") }));
    EXPECT_TRUE(root->ShowSplash);
    EXPECT_TRUE(root->ProjectProtect);
    EXPECT_TRUE(root->CheckPassword(QStringLiteral("s3cret")));
    // Differs from the password only in the case of its first letter, and has to be refused.
    EXPECT_FALSE(root->CheckPassword(QStringLiteral("S3cret")));
    EXPECT_FALSE(root->ShowInTray);
    EXPECT_TRUE(root->HideMainForm);
    EXPECT_EQ(root->Name, QStringLiteral("ShopApp"));
    // The password is not stored in the clear; the Boolean is type 11 and one byte.
    EXPECT_TRUE(stg::isPasswordDigest(storedAttribute(path("app.vlap"), QStringLiteral("PasswordProtect")).toString()));
    // The bytes 0B 00 are the type, 11 with the low byte first, and 01 is true. The length 3 is
    // given explicitly because the zero byte would otherwise end the literal after one byte.
    EXPECT_EQ(*storedStream(path("app.vlap"), QStringLiteral("ShowSplash")), QByteArray("\x0B\x00\x01", 3));
}

TEST_F(Attributes, ClearPasswordsOfOlderWritersAreAccepted)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Old"));
    // Writing the attribute directly bypasses SetPassword, so the file holds the text itself and
    // no digest. CheckPassword then has to compare the text, again with case.
    app.root().attribute(QStringLiteral("PasswordProtect"), Variant(QStringLiteral("plain")));
    TRootItem* root = build(app);
    EXPECT_TRUE(root->CheckPassword(QStringLiteral("plain")));
    EXPECT_FALSE(root->CheckPassword(QStringLiteral("Plain")));
}

TEST_F(Attributes, ValuesOfAnotherTypeReadAsTheDefault)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Odd"));
    // Both attributes hold text where a number and a Boolean are expected. The readers do not try
    // to convert "three" or "yes" and do not fail the open; they return the default, 0 and false.
    app.root().add(ITEMID_UNIT, QStringLiteral("U")).attribute(QStringLiteral("Index"), Variant(QStringLiteral("three")));
    app.root().attribute(QStringLiteral("ShowSplash"), Variant(QStringLiteral("yes")));
    TRootItem* root = build(app);
    EXPECT_EQ(root->Child(0)->Index, 0);
    EXPECT_FALSE(root->ShowSplash);
}

TEST_F(Attributes, LongTextsReadBackWhole)
{
    // A list of packages passes 255 characters quickly; it is not lost on the next load.
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("Package number %1 with a longer description").arg(i);
    TRootItem* root = build(AppFileBuilder(ITEMID_MAINFORM, QStringLiteral("Long")));
    root->Packages.setLines(lines);
    // The title is 255 characters long by itself. Two blanks in front and a blank and a tab behind
    // make 259 characters in the field, and 255 have to come back: trimming takes the ends only
    // and does not cut the text.
    const QString title(255, u'x');
    root->Title = QStringLiteral("  ") + title + QStringLiteral(" \t");
    ASSERT_EQ(root->WriteAttributes(), S_OK);
    root->Unlock();
    Projects().free(root);
    root = open();
    EXPECT_EQ(root->Packages.lines(), lines);
    EXPECT_EQ(root->Title, title); // blanks and control characters trimmed
}

class MetaInfo : public ProjectTest { };

TEST_F(MetaInfo, TheSixDefaultsOfANewRoot)
{
    // InitMetaInfo reads both globals at the moment it is called, so they have to be set before
    // it.
    SCompany = QStringLiteral("ООО Ромашка");
    SUserName = QStringLiteral("Ivan Petrov");
    // This root has no file behind it. InitMetaInfo is called directly, and the six values are
    // checked in memory only.
    TRootItem* root = CreateProject(ITEMID_MAINFORM);
    root->InitMetaInfo();
    const struct {
        const char* name;
        const char* description;
        QString value;
    } expected[] = {
        { "Company", "Компания-производитель", QStringLiteral("ООО Ромашка") },
        { "Author", "Разработчик", QStringLiteral("Ivan Petrov") },
        { "Version", "Версия", QStringLiteral("1.0 beta") },
        { "ProductName", "Приложение Велмора", QStringLiteral("Приложение Велмора") },
        { "ReleaseYear", "Год выпуска", QStringLiteral("2013") },
        { "ProductInfo", "Дополнительные сведения о продукте", QStringLiteral("Проект в стадии разработки") },
    };
    ASSERT_EQ(root->GetMetaInfoCount(), 6);
    for (int i = 0; i < 6; ++i) {
        // A numeric Variant selects a value by position, so the loop also fixes the order of the
        // defaults, and GetIndex has to report that same position.
        TMetaInfo* m = root->GetMetaInfos(Variant(i));
        EXPECT_EQ(m->Name(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(m->Description(), QString::fromUtf8(expected[i].description));
        EXPECT_EQ(m->Value.toString(), expected[i].value);
        EXPECT_EQ(m->GetIndex(), i);
    }
    // A text Variant selects by name without regard to case: "version" finds "Version".
    EXPECT_EQ(root->GetMetaInfos(Variant(QStringLiteral("version")))->Value.toString(), QStringLiteral("1.0 beta"));
    Projects().free(root);
}

// Expected counts: the unit has its two own values. The root starts with six defaults; the stored
// "Version" line changes one of them, while "Build" and "Pending" are new, which gives 6 + 2 = 8.
TEST_F(MetaInfo, StoredLinesValuesAndDescriptions)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Meta"));
    ItemBuilder& unit = app.root().add(ITEMID_UNIT, QStringLiteral("U"));
    // The description contains "=" itself. Only the first "=" of the stored line separates name
    // and description, so "Rate=Ставка = в процентах" has to give back the whole text after
    // "Rate=".
    unit.meta(QStringLiteral("Rate"), QStringLiteral("Ставка = в процентах"), Variant(12.5));
    unit.meta(QStringLiteral("Plain"), QString(), Variant(7));
    // The root's stored list: a changed default and a line without "=" (no description).
    // "Pending" has no stream of its own: it reads back unassigned.
    app.root().attribute(QStringLiteral("METAINFO"), Variant(QStringLiteral("Version=Версия программы\r\nBuild\r\nPending=Ждёт\r\n")));
    app.root().attribute(QStringLiteral("Version"), Variant(QStringLiteral("2.1")));
    app.root().attribute(QStringLiteral("Build"), Variant(42));
    TRootItem* root = build(app);

    TProjectItem* u = root->Child(0);
    ASSERT_EQ(u->GetMetaInfoCount(), 2);
    EXPECT_EQ(u->GetMetaInfos(Variant(QStringLiteral("Rate")))->Description(), QStringLiteral("Ставка = в процентах"));
    EXPECT_EQ(u->GetMetaInfos(Variant(QStringLiteral("Rate")))->Value, Variant(12.5));
    EXPECT_EQ(u->GetMetaInfos(Variant(1))->Description(), QString());
    // A value without a description is listed by its name alone, with no trailing "=".
    EXPECT_EQ(u->MetaInfoLines(), (QStringList { QStringLiteral("Rate=Ставка = в процентах"), QStringLiteral("Plain") }));

    // Defaults first, then the stored lines merged over them.
    EXPECT_EQ(root->GetMetaInfoCount(), 8);
    // "Pending" is known only from its line in the list. It has to appear with its description and
    // an empty value, not be dropped or fail the open.
    TMetaInfo* pending = root->GetMetaInfos(Variant(QStringLiteral("Pending")));
    EXPECT_EQ(pending->Description(), QStringLiteral("Ждёт"));
    EXPECT_TRUE(pending->Value.isEmpty()) << pending->Value.typeName().toStdString();
    TMetaInfo* version = root->GetMetaInfos(Variant(QStringLiteral("Version")));
    EXPECT_EQ(version->Description(), QStringLiteral("Версия программы"));
    EXPECT_EQ(version->Value.toString(), QStringLiteral("2.1"));
    TMetaInfo* build = root->GetMetaInfos(Variant(QStringLiteral("Build")));
    EXPECT_EQ(build->Description(), QString());
    EXPECT_EQ(build->Value, Variant(42));

    // Changes go back to the file.
    build->SetDescription(QStringLiteral("Сборка"));
    build->Value = Variant(43);
    // Deleting by name ignores case as well, so "plain" removes "Plain" and leaves "Rate" as the
    // unit's single value. Position 5 is then out of range and changes nothing.
    u->DeleteValue(Variant(QStringLiteral("plain")));
    u->DeleteValue(Variant(5)); // outside: nothing
    ASSERT_EQ(root->WriteAttributes(), S_OK);
    // WriteAttributes covers the root's own values; the deletion in the unit belongs to a child
    // and is saved through SaveChildren. The last check of this test depends on it.
    ASSERT_EQ(root->SaveChildren(), S_OK);
    Projects().free(root);
    root = open();
    EXPECT_EQ(root->GetMetaInfos(Variant(QStringLiteral("Build")))->Description(), QStringLiteral("Сборка"));
    EXPECT_EQ(root->GetMetaInfos(Variant(QStringLiteral("Build")))->Value, Variant(43));
    EXPECT_EQ(root->Child(0)->GetMetaInfoCount(), 1);
}

TEST_F(MetaInfo, NamesInUseAreRefused)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Names"));
    app.root().add(ITEMID_UNIT, QStringLiteral("Orders"));
    TRootItem* root = build(app);
    root->AddValue(QStringLiteral("Shop"), QStringLiteral("Магазин"), Variant(QStringLiteral("1")));
    // Returns the error text of a refused name, or "accepted" when AddValue took it. Only
    // rtti::Error is caught, so an exception of another type fails the test.
    const auto message = [&](const QString& name) {
        try {
            root->AddValue(name, QString(), Variant(1));
        } catch (const rtti::Error& e) {
            return e.message();
        }
        return QStringLiteral("accepted");
    };
    EXPECT_EQ(message(QStringLiteral("Shop")), QStringLiteral("Параметр 'Shop' уже существует"));
    // The clash is found without regard to case, but the message repeats the name as the caller
    // typed it.
    EXPECT_EQ(message(QStringLiteral("SHOP")), QStringLiteral("Параметр 'SHOP' уже существует"));
    // Streams of the item and its children are in use as well.
    for (const char* taken : { "Script", "INDEX", "Name", "metainfo", "RCDATA", "Title", "PasswordProtect", "orders", "About" })
        EXPECT_EQ(message(QString::fromLatin1(taken)), QStringLiteral("Параметр '%1' уже существует").arg(QString::fromLatin1(taken)));
    // Names that cannot be a line key or a stream name.
    EXPECT_NE(message(QStringLiteral("a=b")), QStringLiteral("accepted"));
    // For malformed names only the refusal is checked, not the wording, because the reason differs
    // from a name already in use.
    EXPECT_NE(message(QString()), QStringLiteral("accepted"));
    EXPECT_NE(message(QString(40, u'n')), QStringLiteral("accepted"));

    // A value's own name counts too (kept as it always was).
    TMetaInfo* shop = root->GetMetaInfos(Variant(QStringLiteral("Shop")));
    EXPECT_THROW(shop->SetName(QStringLiteral("Shop")), rtti::Error);
    EXPECT_THROW(shop->SetName(QStringLiteral("Version")), rtti::Error);
    EXPECT_THROW(shop->SetName(QStringLiteral("Script")), rtti::Error);
    // A free name is taken. The value keeps its description and its place: it was added after the
    // defaults, so it is still the last line.
    shop->SetName(QStringLiteral("Store"));
    EXPECT_EQ(root->MetaInfoLines().last(), QStringLiteral("Store=Магазин"));
}

TEST_F(MetaInfo, AStoredValueNamedLikeAStreamNeverOverwritesIt)
{
    // A file from elsewhere whose list names the script stream.
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Foreign"));
    // The stored list names "Script" and "Index", which are also real streams of the unit.
    // AddValue would refuse such names, but here they arrive from the file and do not pass through
    // it.
    app.root().add(ITEMID_UNIT, QStringLiteral("U")).script(QStringLiteral("begin end.")).attribute(QStringLiteral("METAINFO"),
        Variant(QStringLiteral("Script=the script\r\nIndex")));
    TRootItem* root = build(app);
    TProjectItem* u = root->Child(0);
    // Both lines are still loaded as meta values, so the clash has to be handled when saving.
    EXPECT_EQ(u->GetMetaInfoCount(), 2);
    ASSERT_EQ(u->Load(), S_OK);
    // Marks the unit as changed, so that Save has a reason to write it and the checks below are
    // meaningful.
    u->Modified = true;
    ASSERT_EQ(u->Save(), S_OK);
    // The script and the index keep their real contents, while the list itself is written back
    // unchanged, so the foreign names are not lost either.
    EXPECT_EQ(storedStream(path("app.vlap"), QStringLiteral("U\\SCRIPT")), QByteArray("begin end."));
    EXPECT_EQ(storedAttribute(path("app.vlap"), QStringLiteral("U\\Index")), Variant(0));
    EXPECT_EQ(storedAttribute(path("app.vlap"), QStringLiteral("U\\METAINFO")), Variant(QStringLiteral("Script=the script\r\nIndex")));

    // The root's about box stream likewise.
    const QByteArray about = "component-text 1\nobject AboutBox: TForm\nend\n";
    AppFileBuilder withAbout(ITEMID_MAINFORM, QStringLiteral("About"));
    withAbout.root().stream(QStringLiteral("ABOUT"), about).attribute(QStringLiteral("METAINFO"), Variant(QStringLiteral("About=О программе")));
    // Goes into a second file because the first root is still open on its own.
    TRootItem* other = build(withAbout, QStringLiteral("about.vlap"));
    ASSERT_TRUE(other->GetMetaInfos(Variant(QStringLiteral("About"))));
    // The new value exists in memory only. WriteAttributes has to succeed and still leave the
    // stream of that name alone.
    other->GetMetaInfos(Variant(QStringLiteral("About")))->Value = Variant(QStringLiteral("overwritten?"));
    ASSERT_EQ(other->WriteAttributes(), S_OK);
    // The storage is released before the stream is read back from the file, so the comparison sees
    // what was really stored.
    ASSERT_EQ(other->Unlock(), S_OK);
    EXPECT_EQ(storedStream(path("about.vlap"), QStringLiteral("ABOUT")), about);
}

} // namespace
} // namespace vmo::kx::test
