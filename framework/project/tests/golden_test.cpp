// A small application file written by the project model and committed (data/golden.vlap):
// it must keep opening as it did, and the model must keep writing the same content.
// VELMORA_REGENERATE_GOLDEN=1 writes it anew (then look at the difference before committing).

#include "framework/project/tests/test_env.h"

#include "framework/project/debug_info.h"
#include "framework/project/kx_app.h"

#include "platform/base/clock.h"
#include "platform/storage/attribute_codec.h"

#include <QFile>

namespace vmo::kx::test {
namespace {

// FRAMEWORK_TEST_DATA_DIR has to be a string literal, since the compiler joins it with the file
// name.
const QString goldenFile = QStringLiteral(FRAMEWORK_TEST_DATA_DIR "/golden.vlap");

// The application of the golden file, made through the model as the IDE makes one.
void generate(const QString& file)
{
    // The clock stands still because a new script's header holds the date of its making.
    // TheCommittedFileOpensAsItDid looks for 15.01.2024 in Orders, and a running clock would
    // change the stream's bytes from day to day.
    FakeClock clock(QDateTime(QDate(2024, 1, 15), QTime(10, 0)));
    ClockScope clockScope(clock);
    // These two are set before the project is made and given back at the end, so that the file
    // does not depend on their former values. The reading test expects Velmora as the Company
    // entry.
    const QString company = SCompany, user = SUserName;
    SCompany = QStringLiteral("Velmora");
    SUserName = QStringLiteral("Developer");
    TRootItem* root = CreateProject(ITEMID_MAINFORM);
    root->FileName = file;
    root->ReplaceFileOnCreate = true;
    root->Caption = QStringLiteral("Golden");
    root->Title = QStringLiteral("Golden app");
    root->SetName(QStringLiteral("Golden"));
    root->Packages.setLines({ QStringLiteral("Device components") });
    // The file name and the replace flag have to be set by now: Init creates the file, and the
    // Init of an item below writes into it.
    ASSERT_EQ(root->Init(), S_OK);
    root->AddValue(QStringLiteral("Shop"), QStringLiteral("Магазин"), Variant(QStringLiteral("Уют")));

    TProjectItem* orders = root->NewChild(ITEMID_FORM, QStringLiteral("Orders"), QStringLiteral("frmOrders"));
    ASSERT_EQ(orders->Init(), S_OK);
    TBreakPoint* bp = orders->BreakPoints->Add(3);
    bp->Enabled = bp->Break = true;
    bp->Condition = QStringLiteral("Total > 0");
    orders->DebugExpressions->Add()->Expression = QStringLiteral("Total");
    ASSERT_EQ(orders->WriteDebugInfo(), S_OK);

    TProjectItem* reports = root->NewChild(ITEMID_FOLDER, QStringLiteral("Reports"), QStringLiteral("Reports"));
    ASSERT_EQ(reports->Init(), S_OK);
    TProjectItem* totals = reports->NewChild(ITEMID_UNIT, QStringLiteral("Totals"), QStringLiteral("Totals"));
    ASSERT_EQ(totals->Init(), S_OK);
    // Set after Init, which fills a new script with its dated header. Totals thus starts straight
    // with the function, as the reading test checks.
    totals->Designer->scripter().setScriptText(QStringLiteral("function Sum(a, b);\nbegin\n  Result := a + b;\nend;\n\nbegin\nend.\n"));
    totals->AddValue(QStringLiteral("Rate"), QString(), Variant(20));
    TProjectItem* data = root->NewChild(ITEMID_DATAMODULE, QStringLiteral("Data"), QStringLiteral("dmData"));
    ASSERT_EQ(data->Init(), S_OK);

    // Save writes the root and SaveChildren what lies below it; the script and the Rate value of
    // Totals, changed after its Init, need the second call.
    ASSERT_EQ(root->Save(), S_OK);
    ASSERT_EQ(root->SaveChildren(), S_OK);
    Projects().free(root);
    SCompany = company;
    SUserName = user;
}

// Every element below a storage: "path kind class" lines and stream bytes (forms apart: their
// text belongs to the form classes, which change on their own).
void describe(const stg::StoragePtr& storage, const QString& prefix, QStringList& out)
{
    // The lines follow the order in which the storage names its elements, and the comparison goes
    // by position, so a changed order counts as a changed file.
    std::vector<stg::StatStg> elements;
    storage->EnumElements(elements);
    for (const stg::StatStg& e : elements) {
        const QString p = prefix + e.name;
        if (e.type == stg::STGTY_STORAGE) {
            // The class id is part of the line because it tells the kind of the item. Totals, met
            // with the prefix Reports\, gives the path Reports\Totals and the id of a unit.
            out << p + QStringLiteral(" storage ") + e.clsid.toString();
            stg::StoragePtr sub;
            storage->OpenStorage(e.name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, sub);
            describe(sub, p + u'\\', out);
        } else if (e.name == QLatin1String("RCDATA")) {
            out << p + QStringLiteral(" form");
        } else {
            stg::StreamPtr s;
            storage->OpenStream(e.name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, s);
            QByteArray bytes;
            s->ReadAll(bytes);
            // Hex keeps arbitrary bytes readable in a failure message: the bytes 0D 0A come out as
            // 0d0a, and an empty stream leaves just the path and a space.
            out << p + u' ' + QString::fromLatin1(bytes.toHex());
        }
    }
}

// The first line is the root's class, then come the elements. A file that cannot be opened yields
// one line with its path, so two unreadable files at different paths still compare as different.
QStringList describe(const QString& file)
{
    stg::StoragePtr root;
    if (Failed(stg::openRoot(file, stg::STGM_READ, root)))
        return { QStringLiteral("cannot open ") + file };
    QStringList out;
    stg::StatStg stat;
    root->Stat(stat);
    out << QStringLiteral("root ") + stat.clsid.toString();
    describe(root, QString(), out);
    return out;
}

class Golden : public ProjectTest { };

TEST_F(Golden, TheModelStillWritesTheSameFile)
{
    generate(path("fresh.vlap"));
    if (qEnvironmentVariableIsSet("VELMORA_REGENERATE_GOLDEN")) {
        // QFile::copy refuses to overwrite, so the old file goes first. The comparison below then
        // runs against the copy just made.
        QFile::remove(goldenFile);
        ASSERT_TRUE(QFile::copy(path("fresh.vlap"), goldenFile));
    }
    const QStringList expected = describe(goldenFile);
    const QStringList actual = describe(path("fresh.vlap"));
    // A difference in count does not stop the test: the loop goes on over the shared length and
    // stops at the first line that differs, which says more than the count.
    EXPECT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i)
        ASSERT_EQ(actual[i], expected[i]) << "element " << i;
}

TEST_F(Golden, TheCommittedFileOpensAsItDid)
{
    ASSERT_TRUE(QFile::copy(goldenFile, path("golden.vlap")));
    // QFile::copy takes the permissions along; from a read-only checkout the copy would be
    // read-only too.
    QFile::setPermissions(path("golden.vlap"), QFile::ReadOwner | QFile::WriteOwner);
    TRootItem* root = open(QStringLiteral("golden.vlap"));
    EXPECT_EQ(root->ClassID, ITEMID_MAINFORM);
    EXPECT_EQ(root->Caption, QStringLiteral("Golden"));
    EXPECT_EQ(root->Title, QStringLiteral("Golden app"));
    EXPECT_EQ(root->Name, QStringLiteral("Golden"));
    EXPECT_EQ(root->Packages.lines(), QStringList { QStringLiteral("Device components") });
    EXPECT_EQ(root->GetMetaInfoCount(), 7);
    EXPECT_EQ(root->GetMetaInfos(Variant(QStringLiteral("Company")))->Value.toString(), QStringLiteral("Velmora"));
    EXPECT_EQ(root->GetMetaInfos(Variant(QStringLiteral("Shop")))->Value.toString(), QStringLiteral("Уют"));
    QStringList children;
    for (int i = 0; i < root->GetItemCount(); ++i)
        children << root->Child(i)->Caption + u'/' + root->Child(i)->Name;
    EXPECT_EQ(children, (QStringList { "Orders/frmOrders", "Reports/Reports", "Data/dmData" }));
    EXPECT_TRUE(root->ChildByCaption(QStringLiteral("Data"))->AutoLoad);

    TProjectItem* orders = root->ChildByCaption(QStringLiteral("Orders"));
    ASSERT_EQ(orders->Load(), S_OK);
    ASSERT_TRUE(orders->VCLObject);
    EXPECT_EQ(orders->VCLObject->name(), QStringLiteral("frmOrders"));
    EXPECT_TRUE(orders->Designer->scripter().scriptText().contains(QStringLiteral("Дата создания: 15.01.2024")));
    ASSERT_EQ(orders->LoadDebugInfo(), S_OK);
    orders->Unlock();
    ASSERT_EQ(orders->BreakPoints->count(), 1);
    EXPECT_EQ(orders->BreakPoints->GetItems(0)->Line, 3);
    EXPECT_EQ(orders->BreakPoints->GetItems(0)->Condition, QStringLiteral("Total > 0"));
    EXPECT_EQ(orders->DebugExpressions->count(), 1);

    TProjectItem* totals = root->GetItem(QStringLiteral("Reports\\Totals"));
    ASSERT_EQ(totals->Load(), S_OK);
    EXPECT_TRUE(totals->Designer->scripter().scriptText().startsWith(QStringLiteral("function Sum")));
    EXPECT_EQ(totals->GetMetaInfos(Variant(QStringLiteral("Rate")))->Value, Variant(20));
    // Nothing here loaded the root or Data by name: loading Orders loaded its parents first, and
    // the root brought its AutoLoad children.
    EXPECT_TRUE(root->Loaded);
    EXPECT_TRUE(root->ChildByCaption(QStringLiteral("Data"))->Loaded);
    EXPECT_TRUE(root->VCLObject);
}

} // namespace
} // namespace vmo::kx::test
