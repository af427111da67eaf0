// Tree helpers of the development environment: the item model, sizes, sorting, names of
// new items and copies, export to text files, components kept in item streams.

#include "framework/project/tests/test_env.h"

#include "framework/project/component_streams.h"
#include "framework/project/tree_helpers.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

namespace vmo::kx::test {
namespace {

// The rows sit around the rounding ties. A half goes to the even neighbour: 1536 is 1.5 K and
// becomes 2, 2560 is 2.5 K and stays 2, 3584 is 3.5 K and becomes 4. M is the largest unit, so 5
// times 2^30 bytes prints as 5120 M.
TEST(TreeHelpers, SizeToStr)
{
    const struct {
        int64_t size;
        const char* text;
    } rows[] = {
        { 0, "0 B" }, { 1023, "1023 B" }, { 1024, "1 K" }, { 1536, "2 K" }, { 2560, "2 K" }, { 3584, "4 K" },
        { 1048575, "1 M" }, // 1023.999 rounds to 1024, which is divided once more
        { 3145728, "3 M" }, { int64_t(5) << 30, "5120 M" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.size);
        EXPECT_EQ(SizeToStr(r.size), QString::fromLatin1(r.text));
    }
}

// The results are checked as exactly -1, 0 and 1, not just by sign. Case is folded before the
// order is decided, so "abc" stands before "ABD" as ABC before ABD.
TEST(TreeHelpers, TextComparison)
{
    EXPECT_EQ(CompareTexts(QStringLiteral("abc"), QStringLiteral("abc")), 0);
    EXPECT_EQ(CompareTexts(QStringLiteral("abc"), QStringLiteral("ABD")), -1);
    EXPECT_EQ(CompareTexts(QStringLiteral("b"), QStringLiteral("A")), 1);
    // Texts differing only in case still have an order, and it is antisymmetric.
    const int c = CompareTexts(QStringLiteral("Form"), QStringLiteral("form"));
    EXPECT_NE(c, 0);
    EXPECT_EQ(CompareTexts(QStringLiteral("form"), QStringLiteral("Form")), -c);
}

class Helpers : public ProjectTest {
protected:
    // Seven items lie below the root: Docs with Form, form1 and Archive, Deep inside Archive, then
    // Reports and Data. The tests below count on that number, and on Form and form1 both being
    // taken captions while Orders and Unit1 are only names.
    TRootItem* tree()
    {
        AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
        ItemBuilder& docs = app.root().add(ITEMID_FOLDER, QStringLiteral("Docs"));
        docs.add(ITEMID_FORM, QStringLiteral("Form")).name(QStringLiteral("Orders"));
        // The script of 2000 characters dominates the stored size of this unit, which lets the
        // size test expect a value between 2000 and 2100 bytes.
        docs.add(ITEMID_UNIT, QStringLiteral("form1")).name(QStringLiteral("Unit1")).script(QString(2000, u's'));
        docs.add(ITEMID_FOLDER, QStringLiteral("Archive")).add(ITEMID_FOLDER, QStringLiteral("Deep"));
        app.root().add(ITEMID_FOLDER, QStringLiteral("Reports"));
        app.root().add(ITEMID_DATAMODULE, QStringLiteral("Data"));
        return build(app);
    }
    // Lists the texts depth first, a parent before its children, with two more spaces for each
    // level, so one list shows both order and nesting.
    static QStringList texts(const QStandardItem* node, const QString& indent = QString())
    {
        QStringList out;
        for (int i = 0; i < node->rowCount(); ++i) {
            out << indent + node->child(i)->text();
            out << texts(node->child(i), indent + QStringLiteral("  "));
        }
        return out;
    }
};

TEST_F(Helpers, NamesForNewItemsAndCopies)
{
    TRootItem* root = tree();
    TProjectItem* docs = root->ChildByCaption(QStringLiteral("Docs"));
    // The trailing 3 is dropped, leaving Form. Form is taken, Form1 is taken by form1 since
    // captions ignore case, so Form2 is the first free one.
    EXPECT_EQ(GetItemCaption(docs, QStringLiteral("Form3")), QStringLiteral("Form2"));
    EXPECT_EQ(GetItemCaption(docs, QStringLiteral("Report")), QStringLiteral("Report"));
    // The space goes together with the digits, and the bare stem is free, so no number is added.
    EXPECT_EQ(GetItemCaption(docs, QStringLiteral("Отчёт 12")), QStringLiteral("Отчёт"));
    // Nothing is left of a base without letters, so counting from 1 gives the whole caption.
    EXPECT_EQ(GetItemCaption(docs, QStringLiteral("123")), QStringLiteral("1"));
    // Names are searched here, not captions: Orders is the name of the item captioned Form.
    EXPECT_EQ(GetItemName(docs, QStringLiteral("Orders7")), QStringLiteral("Orders1"));
    // Only Unit1 is in use as a name, so the stem Unit is returned without a number.
    EXPECT_EQ(GetItemName(docs, QStringLiteral("Unit")), QStringLiteral("Unit"));
    EXPECT_EQ(GetItemName(docs, QStringLiteral("archive9")), QStringLiteral("archive1")); // Archive is taken, ignoring case

    // Orders is a name but no caption in this folder, so the copy may keep it unchanged.
    EXPECT_EQ(GetCopyCaption(docs, QStringLiteral("Orders")), QStringLiteral("Orders"));
    EXPECT_EQ(GetCopyCaption(docs, QStringLiteral("Form")), QStringLiteral("Копия Form"));
    // Each new child occupies the caption just proposed, which pushes the next call one step
    // further: first the plain copy text, then (2), then (3). The search ignores case, yet the
    // result keeps the case of the argument, as FORM shows.
    docs->NewChild(ITEMID_UNIT, QStringLiteral("Копия Form"), QStringLiteral("x"));
    EXPECT_EQ(GetCopyCaption(docs, QStringLiteral("FORM")), QStringLiteral("Копия FORM (2)"));
    docs->NewChild(ITEMID_UNIT, QStringLiteral("Копия Form (2)"), QStringLiteral("y"));
    EXPECT_EQ(GetCopyCaption(docs, QStringLiteral("Form")), QStringLiteral("Копия Form (3)"));
}

// An item that fails the filter takes its whole subtree with it, because its children are not
// visited. Both masks are compared in full: an include mask needs all its bits, and an exclude
// mask drops an item only when it has all of them.
TEST_F(Helpers, FillNodeFiltersByOptions)
{
    TRootItem* root = tree();
    QStandardItemModel model;
    // Folders only, nested.
    FillNode(root, model.invisibleRootItem(), optionBit(ioContainer), optionBit(ioSystem));
    EXPECT_EQ(texts(model.invisibleRootItem()),
        (QStringList { QStringLiteral("Docs"), QStringLiteral("  Archive"), QStringLiteral("    Deep"), QStringLiteral("Reports") }));
    // Everything.
    model.clear();
    // A zero mask switches its filter off, so all seven items below the root appear.
    FillNode(root, model.invisibleRootItem(), 0, 0);
    EXPECT_EQ(texts(model.invisibleRootItem()).size(), 7);
    // Items lacking every excluded option stay; an item with all of them goes.
    model.clear();
    // Docs and Reports have both options and go. The form and the unit inside Docs vanish with
    // their folder, whatever their own options are.
    FillNode(root, model.invisibleRootItem(), 0, optionBit(ioCanCreate) | optionBit(ioContainer));
    EXPECT_EQ(texts(model.invisibleRootItem()), (QStringList { QStringLiteral("Data") }));

    model.clear();
    // The filter here is whether an item can create the given kind. Seven nodes mean that each
    // item below the root answers yes for a form.
    FillNodeEx(root, model.invisibleRootItem(), ITEMID_FORM);
    EXPECT_EQ(texts(model.invisibleRootItem()).size(), 7);

    // Nodes know their items weakly and find them.
    model.clear();
    FillNode(root, model.invisibleRootItem(), 0, 0);
    TProjectItem* deep = root->GetItem(QStringLiteral("Docs\\Archive\\Deep"));
    QStandardItem* node = FindNode(model.invisibleRootItem(), deep);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(), QStringLiteral("Deep"));
    EXPECT_EQ(NodeItem(node), deep);
    EXPECT_EQ(node->data(ImageIndexRole).toInt(), deep->ImageIndex);
    // TakeChild hands over ownership, so the reset destroys the item while its node stays in the
    // model. The node holds an id that no longer resolves, and the lookup gives null instead of a
    // dangling pointer.
    std::unique_ptr<TProjectItem> gone = deep->Parent()->TakeChild(deep);
    gone.reset();
    EXPECT_EQ(NodeItem(node), nullptr);
    // The search passes the node of the destroyed item before it reaches Reports. A node without
    // an item cannot match, since the item looked for is not null.
    EXPECT_EQ(FindNode(model.invisibleRootItem(), root->ChildByCaption(QStringLiteral("Reports")))->text(), QStringLiteral("Reports"));
}

// The kind is registered with ioSystem alone. Without ioCanRename a node shows the caption of the
// kind, so the item's own caption cfg must not appear.
TEST_F(Helpers, KindsWithoutRenameShowTheirKind)
{
    Guid fixed;
    ASSERT_TRUE(Guid::fromString(u"{0BADCAFE-0000-4000-8000-000000000003}", fixed));
    // A module id of its own lets the last line remove this registration without touching other
    // kinds.
    const rtti::ModuleId module = rtti::Registry::instance().moduleId(QStringLiteral("test_fixed"));
    ProjectItemManager().RegisterFactory(nullptr, fixed, TItemClass::of<TProjectItem>(QStringLiteral("TProjectItem")),
        QStringLiteral("Настройки"), QStringLiteral("Настройки"), optionBit(ioSystem), 0, QString(), QStringLiteral("CFG"),
        QStringLiteral("Settings"), QStringLiteral("SETTINGS"), module);
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().add(fixed, QStringLiteral("cfg"));
    TRootItem* root = build(app);
    ProjectTreeModel model;
    model.fill(root);
    // The root itself is the single top row, and its children hang below that row, which is why
    // the next lookups pass rootIndex as the parent.
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex rootIndex = model.index(0, 0);
    EXPECT_EQ(model.itemAt(rootIndex), root);
    EXPECT_EQ(model.data(model.index(0, 0, rootIndex)).toString(), QStringLiteral("Настройки"));
    EXPECT_EQ(model.indexOf(root->Child(0)), model.index(0, 0, rootIndex));
    // Takes the test kind out again, so that it does not stay registered for tests that follow.
    ProjectItemManager().UnregisterModuleFactories(module);
}

TEST_F(Helpers, SizesTimesAndListRows)
{
    TRootItem* root = tree();
    TProjectItem* unit = root->GetItem(QStringLiteral("Docs\\form1"));
    // Streams directly in the storage: Name, AutoLoad, Index and the script.
    const int64_t size = unit->GetSize();
    EXPECT_GT(size, 2000);
    EXPECT_LT(size, 2100);
    // Measuring the size must leave the item inactive.
    EXPECT_FALSE(unit->GetActive());
    EXPECT_GT(root->ChildByCaption(QStringLiteral("Docs"))->GetSize(), 0);
    EXPECT_TRUE(unit->ModifiedTime().isValid());

    // The row starts with the caption cell only; FillSubItems has to add the other three for name,
    // size and time.
    QList<QStandardItem*> row { new QStandardItem(unit->Caption) };
    FillSubItems(row, unit);
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[1]->text(), QStringLiteral("Unit1"));
    // Any size the bounds above allow prints as 2 K: 2001 is 1 K with a remainder of 977, rounded
    // up, and 2099 is 2 K with a remainder of 51, rounded down.
    EXPECT_EQ(row[2]->text(), QStringLiteral("2 K"));
    EXPECT_FALSE(row[3]->text().isEmpty());
    // The exact byte count stays in the first cell, so sorting by size does not depend on the
    // rounded text.
    EXPECT_EQ(row[0]->data(ItemSizeRole).toLongLong(), size);
    // The cells were not given to a model, so the test still owns them, including those
    // FillSubItems created.
    qDeleteAll(row);
    // A zero file time stands for no time and gives an empty text, not a date.
    EXPECT_EQ(FileTimeToStr(0), QString());
    EXPECT_EQ(FileTimeToStr(stg::dateTimeToFileTime(QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5))), FormatSettings::invariant()),
        QStringLiteral("05.03.2024 13:04:05"));
}

// std::sort has undefined behaviour when its comparison contradicts itself, so antisymmetry and
// transitivity are checked before sorting. The data is random but drawn from very few values, to
// make ties frequent.
TEST_F(Helpers, SortingIsAStrictOrderSafeForStdSort)
{
    TRootItem* root = tree();
    // Rows: folders (image 1) and others, names that differ only in case, equal sizes and times.
    QStandardItemModel model;
    std::vector<QStandardItem*> rows;
    const QStringList names { "Form", "form", "FORM", "Alpha", "alpha", "Zeta", "beta", "Beta", "", "Form" };
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < 200; ++i) {
        // The root has three children, so the 200 rows share three items, and sorting by index or
        // by item name meets many equal keys that only the row text can separate.
        auto* row = MakeNode(root->Child(i % root->GetItemCount()), names[int(rng->bounded(names.size()))]);
        // About half the rows become folders: one third directly, and a quarter of the remaining
        // two thirds by drawing 1.
        row->setData(rng->bounded(3) == 0 ? 1 : int(rng->bounded(4)), ImageIndexRole);
        row->setData(qint64(rng->bounded(3)) * 1024, ItemSizeRole);
        row->setData(QDateTime(QDate(2024, 1, 1 + int(rng->bounded(3))), QTime(0, 0)), ItemTimeRole);
        // The model takes ownership of the row; the vector only borrows the pointers.
        model.appendRow(row);
        rows.push_back(row);
    }
    // Counts through the sort types as numbers, which relies on the values from psIndex to psDate
    // having no gaps.
    for (int type = psIndex; type <= psDate; ++type) {
        SCOPED_TRACE(type);
        const auto cmp = [type](const QStandardItem* a, const QStandardItem* b) { return SortItems(a, b, TItemSortType(type)); };
        for (size_t i = 0; i < 60; ++i)
            for (size_t j = 0; j < 60; ++j) {
                const int ab = cmp(rows[i], rows[j]);
                ASSERT_EQ(ab, -cmp(rows[j], rows[i])) << i << " " << j; // antisymmetric, 0 for itself
                // Steps of 7 give nine values of k, so 60 by 60 pairs make 32400 triples for each
                // sort type instead of 216000.
                for (size_t k = 0; k < 60; k += 7) {
                    if (ab < 0 && cmp(rows[j], rows[k]) < 0) {
                        ASSERT_LT(cmp(rows[i], rows[k]), 0); // transitive
                    }
                }
            }
        // Sorting a copy gives each sort type the same starting order and leaves rows as it was.
        std::vector<QStandardItem*> sorted = rows;
        std::sort(sorted.begin(), sorted.end(), [&](auto* a, auto* b) { return cmp(a, b) < 0; });
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [&](auto* a, auto* b) { return cmp(a, b) < 0; }));
        // Folders first.
        const auto firstOther = std::find_if(sorted.begin(), sorted.end(), [](auto* r) { return r->data(ImageIndexRole).toInt() != 1; });
        // After the first row that is not a folder no folder may follow, whatever the sort type.
        EXPECT_TRUE(std::all_of(firstOther, sorted.end(), [](auto* r) { return r->data(ImageIndexRole).toInt() != 1; }));
    }
    // Nodes: the lower image first, then the texts.
    QStandardItem three(QStringLiteral("b")), one(QStringLiteral("a"));
    three.setData(3, ImageIndexRole);
    one.setData(1, ImageIndexRole);
    EXPECT_EQ(SortNodes(&three, &one), 1);
    EXPECT_EQ(SortNodes(&one, &three), -1);
    // With both images at 3 the texts decide, and a comes before b.
    one.setData(3, ImageIndexRole);
    EXPECT_EQ(SortNodes(&one, &three), -1);
    EXPECT_EQ(SortNodes(&one, &one), 0);

    // A node's children in that order, their subtrees only when asked.
    auto node = [](const char* text, int image) {
        auto* n = new QStandardItem(QString::fromLatin1(text));
        n->setData(image, ImageIndexRole);
        return n;
    };
    auto texts = [](const QStandardItem* parent) {
        QStringList t;
        for (int i = 0; i < parent->rowCount(); ++i)
            t << parent->child(i)->text();
        return t.join(u',');
    };
    // The folder b leads because of its lower image, and a and c follow by text. Its own children
    // start as z, y and change places only in the deep run.
    for (const bool deep : { false, true }) {
        QStandardItem top;
        QStandardItem* folder = node("b", 1);
        folder->appendRow(node("z", 3));
        folder->appendRow(node("y", 3));
        top.appendRow(node("c", 3));
        top.appendRow(folder);
        top.appendRow(node("a", 3));
        SortChildNodes(&top, deep);
        EXPECT_EQ(texts(&top), QStringLiteral("b,a,c"));
        EXPECT_EQ(texts(top.child(0)), deep ? QStringLiteral("y,z") : QStringLiteral("z,y"));
    }
}

TEST_F(Helpers, ExportWritesTheScriptAndTheForm)
{
    TRootItem* root = tree();
    TProjectItem* form = root->GetItem(QStringLiteral("Docs\\Form"));
    // Nothing to export before it is loaded.
    EXPECT_EQ(form->ZvlExportToFile(), S_OK);
    // An export of a form that is not loaded succeeds without even asking for a file name.
    EXPECT_TRUE(prompter.calls().empty());
    ASSERT_EQ(form->Load(), S_OK);
    form->Designer->scripter().setScriptText(QStringLiteral("begin\n  ShowMessage('Привет');\nend."));

    // Cancelling the file question is no failure: the result is still S_OK, and no script file
    // appears.
    prompter.cancelNext(ScriptedPrompter::Kind::SaveFile);
    EXPECT_EQ(form->ZvlExportToFile(), S_OK);
    EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*.pas") }).isEmpty());

    prompter.answerFile(path("orders.pas"));
    EXPECT_EQ(form->ZvlExportToFile(), S_OK);
    QFile script(path("orders.pas"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(script.readAll()).contains(QStringLiteral("Привет")));
    // One answer yields two files. The form is written beside the script under the same base name
    // with the extension dfm.
    QFile dfm(path("orders.dfm"));
    ASSERT_TRUE(dfm.open(QIODevice::ReadOnly));
    EXPECT_TRUE(dfm.readAll().contains("object Orders: TKXForm"));
    const auto& request = prompter.calls().back();
    EXPECT_EQ(request.kind, ScriptedPrompter::Kind::SaveFile);

    // The form's file is not replaced without asking.
    prompter.answerFile(path("orders.pas")).answer(mrNo);
    // The tag serves as a marker: it would show up in the form's text if the existing file were
    // replaced despite the answer no.
    form->VCLObject->setTag(5);
    EXPECT_EQ(form->ZvlExportToFile(), S_OK);
    // Reopening reads the file from its start, as it is after the second export.
    dfm.close();
    ASSERT_TRUE(dfm.open(QIODevice::ReadOnly));
    EXPECT_FALSE(dfm.readAll().contains("Tag"));
}

TEST_F(Helpers, ComponentsInItemStreams)
{
    TRootItem* root = tree();
    vcl::DataModule about;
    about.setName(QStringLiteral("About"));
    about.setTag(12);
    ASSERT_EQ(SaveComponent(root, QStringLiteral("ABOUT"), &about), S_OK);
    // Saving a component into the root must leave the root inactive.
    EXPECT_FALSE(root->GetActive());
    // A fresh module has no tag of 12 yet, so the value checked below can only come from the
    // stream.
    vcl::DataModule back;
    ASSERT_EQ(LoadComponent(root, QStringLiteral("ABOUT"), &back), S_OK);
    EXPECT_EQ(back.tag(), 12);
    // A missing stream does nothing; the item's own streams are not for components.
    EXPECT_EQ(LoadComponent(root, QStringLiteral("NOSUCH"), &back), S_OK);
    EXPECT_EQ(SaveComponent(root, QStringLiteral("Title"), &about), STG_E_ACCESSDENIED);
    EXPECT_EQ(SaveComponent(root, QStringLiteral("Version"), &about), STG_E_ACCESSDENIED); // a meta value

    // A stream that cannot be read is reported and kept.
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    // The stream is well formed up to a class name that is not registered, so reading fails on the
    // class.
    app.root().stream(QStringLiteral("ABOUT"), "component-text 1\nobject About: TNoSuchClass\nend\n");
    TRootItem* other = build(app, QStringLiteral("other.vlap"));
    QString error;
    EXPECT_TRUE(Failed(LoadComponent(other, QStringLiteral("ABOUT"), &back, &error)));
    EXPECT_FALSE(error.isEmpty());
    // Read directly from the file, past the project model, to show that the failed load left the
    // stored text in place.
    EXPECT_TRUE(storedStream(path("other.vlap"), QStringLiteral("ABOUT"))->contains("TNoSuchClass"));
}

} // namespace
} // namespace vmo::kx::test
