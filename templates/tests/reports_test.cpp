// The report folder dialog, the folder menus and trees, and their script registration, over
// fixture folders in a private temporary directory.

#include "templates/tests/template_env.h"

#include "templates/reports/folder_menus.h"
#include "templates/reports/register_reports.h"
#include "templates/reports/report_dialog.h"
#include "templates/reports/report_files.h"

#include "platform/base/prompter.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bars.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/tree_list.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include <memory>

using namespace vmo;
using namespace vmo::templates;
using namespace vmo::templates::test;

namespace {

// Parent folders are created first, so a nested fixture such as "Sales/c.fr3" needs no setup of
// its own. The file is closed when f goes out of scope, so the bytes are on disk before the caller
// goes on. A failed open records a fatal failure but returns from this helper alone; the calling
// test keeps running.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Reads the first column of one level in tree order, without descending. A null parent stands for
// the top level. Because the order is kept, a comparison with a literal list also checks the
// sorting.
QStringList childNames(vcl::TreeList* tree, vcl::TreeListNode* parent = nullptr)
{
    QStringList names;
    const int n = parent ? parent->count() : tree->count();
    for (int i = 0; i < n; ++i)
        names << (parent ? parent->item(i) : tree->item(i))->text(0);
    return names;
}

// Searches a single level and returns the first node whose first column equals the name exactly,
// or null. A nested node needs its parent looked up first, and a null parent means the top level,
// so a failed parent lookup searches there.
vcl::TreeListNode* findNode(vcl::TreeList* tree, const QString& name, vcl::TreeListNode* parent = nullptr)
{
    const int n = parent ? parent->count() : tree->count();
    for (int i = 0; i < n; ++i) {
        vcl::TreeListNode* node = parent ? parent->item(i) : tree->item(i);
        if (node->text(0) == name)
            return node;
    }
    return nullptr;
}

} // namespace

TEST(ReportFiles, MaskRule)
{
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // These rows pin a rule that differs from ordinary wildcards. The star stops at the first
    // character equal to the one after it, and a name may go on after the mask ends. So
    // "A.FR3.BAK" fits "*.FR3", while "A.B.FR3" does not: the star stops at the first dot and "B"
    // is then compared with "F".
    const Case cases[] = {
        { "A.FR3", "*.FR3", true },      { "a.fr3", "*.fr3", true },      { "A.FR3.BAK", "*.FR3", true },
        { ".fr3", "*.fr3", true },       { "report.fr3.bak", "*.fr3", true }, { "A.B.FR3", "*.FR3", false },
        { "ABC", "*.FR3", false },       { "A.FR", "*.FR3", false },      { "A..FR3", "*.FR3", false },
        { "a.fr7", "*.fr?", true },      { "a.f", "*.fr?", false },       { "x", "*", true },
        { "ab", "*.*", false },          { "a.b", "*.*", true },          { "", "*.fr3", false },
        { "a", "*a*b", false }, // the star meets the end of the name: no read past it
        { "Звіт.fr3", "*.FR3", true },
    };
    // The table holds UTF-8 text, hence the explicit conversion. Name and mask are printed with a
    // failure because the line number is the same for every row.
    for (const Case& c : cases)
        EXPECT_EQ(reportMaskMatches(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match) << c.name << " " << c.mask;
}

TEST(ReportFiles, SizeTextsAndNames)
{
    // Sizes are cut down to whole kilobytes, not rounded: 1023 bytes give 0KB and 1024 give 1KB. A
    // negative size is shown as zero.
    EXPECT_EQ(reportSizeText(0), "0KB");
    EXPECT_EQ(reportSizeText(-5), "0KB");
    EXPECT_EQ(reportSizeText(1023), "0KB");
    EXPECT_EQ(reportSizeText(1024), "1KB");
    // The digit grouping is checked without naming the separator: the text starts with 1, ends
    // with 567KB and is longer than the nine characters of "1234567KB".
    const QString big = reportSizeText(qint64(1234567) * 1024);
    EXPECT_TRUE(big.startsWith("1") && big.endsWith("234") == false && big.endsWith("567KB")) << big.toStdString();
    EXPECT_GT(big.size(), QString("1234567KB").size()) << "grouped";

    // A name must stay one entry of its folder, so both kinds of slash, the two dot names, blank
    // names and a line break are refused. A leading dot, an inner space and non-Latin letters are
    // allowed.
    for (const char* bad : { "", "  ", ".", "..", "a/b", "..\\x", "a\nb", "../x" })
        EXPECT_FALSE(isSafeEntryName(QString::fromUtf8(bad))) << bad;
    for (const char* good : { "New", "Звіти 2026", ".hidden", "a.b" })
        EXPECT_TRUE(isSafeEntryName(QString::fromUtf8(good))) << good;
    EXPECT_EQ(scriptPath("C:\\rep\\a.fr3"), "C:/rep/a.fr3");
    EXPECT_EQ(withTrailingSeparator("/a/b\\"), "/a/b/");
    // The extension is searched for in the file name alone. The dot in the folder "a.b" must
    // survive, and a name without an extension, like "x", gets one added.
    EXPECT_EQ(commentPathFor("/r/a.b/x.fr3", "txt"), "/r/a.b/x.txt");
    EXPECT_EQ(commentPathFor("/r/a.b/x", "txt"), "/r/a.b/x.txt");
}

// Gives each test its own folder tree and a dialog already filled from it. Members are destroyed
// in reverse order, so the dialog goes first, then the prompter scope and the prompter, and the
// temporary folder last; keep that order when adding members.
class ReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath("reports") + "/";
        // 2048 bytes make the size column read exactly 2KB.
        writeFile(root + "a.fr3", QByteArray(2048, 'x'));
        // The name differs from "a.fr3" in case, so on a case-sensitive file system the comment is
        // found only by a search that ignores case.
        writeFile(root + "A.TXT", "Alpha comment");
        writeFile(root + "b.txt", "not a report");
        // This name passes the mask because text after the extension is ignored; "a.b.fr3" below
        // fails it because its first dot is followed by "b".
        writeFile(root + "report.fr3.bak", "old");
        writeFile(root + "a.b.fr3", "skipped");
        writeFile(root + "Sales/c.fr3", "c");
        writeFile(root + "Sales/c.txt", "Sales comment");
        QDir().mkpath(root + "Zeta");
        QFile::link(root, root + "loop"); // a folder link back to the root
        writeFile(dir.filePath("outside/x.fr3"), "keep");
        QFile::link(dir.filePath("outside"), root + "ext"); // a folder link that leaves the root
        // The scope is set up before the dialog exists, so questions and messages raised by the
        // dialog code reach the scripted prompter instead of waiting for a user.
        scope = std::make_unique<PrompterScope>(prompter);
        dlg = std::make_unique<TfrmReportDlg>();
        dlg->SetLang(2);
        dlg->setFileExtension("fr3");
        dlg->setCommentExtension("txt");
        // Language and both extensions are set before the folder, since the tests read the tree
        // straight after this call and expect English texts and filtered files in it.
        dlg->SetReportFolder(root);
    }
    // The change handler is called by hand after the focus is set, so the memo and the selected
    // file are up to date without relying on the tree to raise the event.
    void focus(vcl::TreeListNode* node)
    {
        ASSERT_NE(node, nullptr);
        dlg->tree()->setFocusedNode(node);
        dlg->TLDirTreeChangeNode(dlg->tree(), nullptr, node);
    }
    // Plays an in-place edit in the order a user causes it: focus, permission, new text, finished.
    // The flag starts as false, so the handler must grant the edit itself. The last call does the
    // work: it renames on disk or puts the old text back.
    void rename(vcl::TreeListNode* node, const QString& name)
    {
        focus(node);
        bool allow = false;
        dlg->TLDirTreeEditing(dlg->tree(), node, allow);
        ASSERT_TRUE(allow);
        node->setText(0, name);
        dlg->TLDirTreeEdited(dlg->tree(), node);
    }
    QString memo() const { return dlg->comp<vcl::Memo>("cxMemo1")->editor()->toPlainText(); }

    QTemporaryDir dir;
    QString root;
    ScriptedPrompter prompter;
    std::unique_ptr<PrompterScope> scope;
    std::unique_ptr<TfrmReportDlg> dlg;
};

TEST_F(ReportDialogTest, TreeOrderMasksCommentsAndLoops)
{
    vcl::TreeList* tree = dlg->tree();
    // Folders come before files, and linked folders count as folders. Within a group upper case
    // sorts before lower case, which puts "Zeta" ahead of "ext". The comment files and "a.b.fr3"
    // are absent because they fail the mask.
    EXPECT_EQ(childNames(tree), QStringList({ "Sales", "Zeta", "ext", "loop", "a.fr3", "report.fr3.bak" }));
    // A link that leaves the root is still listed with its contents; the restriction on such files
    // concerns deletion, which NewFolderAndDelete covers.
    EXPECT_EQ(childNames(tree, findNode(tree, "ext")), QStringList({ "x.fr3" }));
    EXPECT_EQ(childNames(tree, findNode(tree, "Sales")), QStringList({ "c.fr3" }));
    EXPECT_TRUE(findNode(tree, "Zeta")->hasChildren()) << "an empty folder is still marked";
    EXPECT_EQ(findNode(tree, "loop")->count(), 0) << "the link back to the root is not walked again";
    EXPECT_EQ(findNode(tree, "a.fr3")->text(1), "File");
    EXPECT_EQ(findNode(tree, "a.fr3")->text(2), "2KB");
    EXPECT_EQ(findNode(tree, "Sales")->text(1), "Folder");
    EXPECT_EQ(dlg->text(), root) << "the caption is the folder";
    EXPECT_EQ(tree->focusedNode(), tree->item(0)) << "the top node is focused";

    focus(findNode(tree, "a.fr3"));
    EXPECT_EQ(memo(), "Alpha comment") << "a comment file of another case is found";
    EXPECT_EQ(dlg->GetSelectedFile(), root + "a.fr3");
    focus(findNode(tree, "c.fr3", findNode(tree, "Sales")));
    EXPECT_EQ(memo(), "Sales comment");
    EXPECT_EQ(dlg->GetSelectedFile(), root + "Sales/c.fr3");
    // A folder has neither a comment nor a selected file, so moving here must clear what "c.fr3"
    // left behind. Its full path ends with a separator, unlike a file's.
    focus(findNode(tree, "Sales"));
    EXPECT_EQ(memo(), "");
    EXPECT_EQ(dlg->GetSelectedFile(), "");
    EXPECT_EQ(dlg->GetNodeFullPath(findNode(tree, "Sales")), root + "Sales/");

    // Starting from -1 shows that the handler really writes the index: 2 for a file, then 0 for a
    // folder.
    int index = -1;
    dlg->TLDirTreeGetImageIndex(tree, findNode(tree, "a.fr3"), index);
    EXPECT_EQ(index, 2);
    dlg->TLDirTreeGetImageIndex(tree, findNode(tree, "Zeta"), index);
    EXPECT_EQ(index, 0);

    dlg->setCommentExtension("");
    EXPECT_FALSE(dlg->comp<vcl::Memo>("cxMemo1")->isVisible());
}

// The codes seen here are 0 for cancel, 1 for opening a report, 2 for editing, 3 for adding a file
// and -1 while nothing is chosen. The handlers are called one after another on the same dialog,
// each replacing the code of the one before.
TEST_F(ReportDialogTest, ActionCodes)
{
    vcl::TreeList* tree = dlg->tree();
    focus(findNode(tree, "Sales"));
    dlg->BtnOKClick(nullptr);
    EXPECT_EQ(dlg->actionCode(), -1) << "OK on a folder keeps the dialog open";
    EXPECT_EQ(dlg->modalResult(), 0);
    focus(findNode(tree, "a.fr3"));
    dlg->TLDirTreeDblClick(nullptr);
    EXPECT_EQ(dlg->actionCode(), 1);
    EXPECT_EQ(dlg->modalResult(), mrOk);
    dlg->EditReportExecute(nullptr);
    EXPECT_EQ(dlg->actionCode(), 2);
    dlg->AddFileExecute(nullptr);
    EXPECT_EQ(dlg->actionCode(), 3);

    bool canClose = false;
    // Back to "nothing chosen", so the close query has to derive the code from the modal result:
    // mrOk turns -1 into 1, and mrCancel below replaces that 1 with 0.
    dlg->setActionCode(-1);
    dlg->setModalResult(mrOk);
    dlg->FormCloseQuery(nullptr, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(dlg->actionCode(), 1);
    dlg->setModalResult(mrCancel);
    dlg->FormCloseQuery(nullptr, canClose);
    EXPECT_EQ(dlg->actionCode(), 0);
}

TEST_F(ReportDialogTest, RenameMovesTheCommentAndRefusesUnsafeNames)
{
    vcl::TreeList* tree = dlg->tree();
    // The comment "A.TXT" becomes "b2.txt": its new name is built from the report's new name and
    // the configured extension, so the old upper case is not carried over.
    rename(findNode(tree, "a.fr3"), "b2.fr3");
    EXPECT_TRUE(QFile::exists(root + "b2.fr3"));
    EXPECT_FALSE(QFile::exists(root + "a.fr3"));
    EXPECT_TRUE(QFile::exists(root + "b2.txt")) << "the comment follows";
    EXPECT_FALSE(QFile::exists(root + "A.TXT"));

    // Written after the tree was filled, so no node shows this name. The refusal of "taken.fr3"
    // therefore has to come from a look at the disk.
    writeFile(root + "taken.fr3", "other");
    // The four names stand for climbing out, entering a subfolder, hitting an existing file and
    // being empty. Each round looks up "b2.fr3" again, so it depends on the round before having
    // restored the node text.
    for (const char* bad : { "../x.fr3", "a/b.fr3", "taken.fr3", "" }) {
        rename(findNode(tree, "b2.fr3"), QString::fromUtf8(bad));
        EXPECT_NE(findNode(tree, "b2.fr3"), nullptr) << bad << ": the node shows the old name again";
        EXPECT_TRUE(QFile::exists(root + "b2.fr3")) << bad;
    }
    QFile taken(root + "taken.fr3");
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "other") << "an existing file is never replaced";
    // This is where "../x.fr3" would have landed, one level above the report folder.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.fr3")));
    EXPECT_EQ(prompter.calls().size(), 4u) << "each refusal is reported";
}

TEST_F(ReportDialogTest, NewFolderAndDelete)
{
    vcl::TreeList* tree = dlg->tree();
    focus(findNode(tree, "a.fr3"));
    // Answers are used in the order they are queued, one for each of the four calls below. The
    // first makes a folder; the others climb out, contain a separator or are blank.
    prompter.answerInput("Archive").answerInput("../evil").answerInput("a/b").answerInput("   ");
    for (int i = 0; i < 4; ++i)
        dlg->AddRootDirExecute(nullptr);
    EXPECT_TRUE(QFileInfo(root + "Archive").isDir());
    EXPECT_NE(findNode(tree, "Archive"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil")));
    EXPECT_FALSE(QFileInfo::exists(root + "a"));

    // A file: asked, its path shown, deleted with its node.
    focus(findNode(tree, "report.fr3.bak"));
    // Two prompts are expected: yes to the question, then OK to the message after it. The later
    // cases queue the same pair where the second prompt is an error.
    prompter.answer(mrYes).answer(mrOk);
    dlg->DeleteFileAExecute(nullptr);
    EXPECT_FALSE(QFile::exists(root + "report.fr3.bak"));
    EXPECT_EQ(findNode(tree, "report.fr3.bak"), nullptr);
    // A folder that is not empty stays, with an error.
    focus(findNode(tree, "Sales"));
    prompter.answer(mrYes).answer(mrOk);
    dlg->DeleteFileAExecute(nullptr);
    EXPECT_TRUE(QFileInfo(root + "Sales").isDir());
    EXPECT_NE(findNode(tree, "Sales"), nullptr);
    EXPECT_EQ(prompter.calls().back().type, MsgDlgType::mtError);
    // A file reached through a link that leaves the folder is never deleted.
    focus(findNode(tree, "x.fr3", findNode(tree, "ext")));
    prompter.answer(mrYes).answer(mrOk);
    dlg->DeleteFileAExecute(nullptr);
    EXPECT_TRUE(QFile::exists(dir.filePath("outside/x.fr3")));
    EXPECT_EQ(prompter.calls().back().type, MsgDlgType::mtError);
    // "No" changes nothing; language 3 has no prompts and does nothing.
    focus(findNode(tree, "Zeta"));
    // A single answer is queued because refusing the question must not lead to a second message.
    prompter.answer(mrNo);
    dlg->DeleteFileAExecute(nullptr);
    EXPECT_TRUE(QFileInfo(root + "Zeta").isDir());
    // Proves that the expected prompts really appeared: an unused answer would mean a question was
    // skipped and the checks above passed for the wrong reason.
    EXPECT_TRUE(prompter.allAnswersUsed());
    const size_t asked = prompter.calls().size();
    dlg->SetLang(3);
    dlg->DeleteFileAExecute(nullptr);
    dlg->AddRootDirExecute(nullptr);
    EXPECT_EQ(prompter.calls().size(), asked);
    EXPECT_TRUE(QFileInfo(root + "Zeta").isDir());
}

TEST_F(ReportDialogTest, LanguagesAndScreenshot)
{
    dlg->SetLang(1);
    EXPECT_EQ(dlg->comp<vcl::Action>("AddRootDir")->caption(), QString::fromUtf8("Створити теку"));
    EXPECT_EQ(dlg->comp<vcl::Button>("BtnOK")->text(), QString::fromUtf8("ОК"));
    dlg->SetLang(0);
    EXPECT_EQ(dlg->text(), QString::fromUtf8("Отчеты"));
    // A language number without texts of its own falls back to English, as the caption "Designer"
    // shows.
    dlg->SetLang(7);
    EXPECT_EQ(dlg->comp<vcl::Action>("EditReport")->caption(), "Designer");
    // SetLang(0) replaced the caption with a title; setting the folder again puts the path there
    // before the picture is taken.
    dlg->SetReportFolder(root);
    dlg->show();
    processPosted();
    // Saving an image does not create missing folders, so the target folder is made first.
    QDir().mkpath(ARTIFACTS_DIR);
    EXPECT_TRUE(dlg->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/templates_report_dialog.png")));
    dlg->hide();
}

TEST(ReportRoutines, ShowDlgReportDirReturnsTheActionAndThePath)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("new\\deeper"); // a script's path, created on demand
    writeFile(dir.filePath("new/deeper/a.fr3"), "a");
    bool checked = false;
    // ShowDlgReportDir blocks in a modal loop, so the checks are queued beforehand and run inside
    // it. The dialog belongs to the routine and is reached through the screen's list of forms.
    // Setting its modal result ends the loop; without that the test would hang.
    QTimer::singleShot(0, [&] {
        for (vcl::Form* f : vcl::Screen::instance()->forms()) {
            auto* d = qobject_cast<TfrmReportDlg*>(f);
            if (!d)
                continue;
            checked = !d->comp<vcl::Action>("EditReport")->isVisible() && d->comp<vcl::Action>("AddRootDir")->isVisible();
            d->setModalResult(mrCancel);
        }
    });
    // A value that is no action code, so the 0 expected after the call proves that the routine
    // wrote it.
    int action = -5;
    QString fileName;
    EXPECT_EQ(ShowDlgReportDir(2, root, true, "fr3", "txt", action, fileName), "");
    EXPECT_TRUE(checked) << "read-only leaves only the new-folder command";
    EXPECT_EQ(action, 0);
    // The focused file is reported even though the dialog was cancelled and the function's result
    // is empty. The backslash in the requested path has become a slash.
    EXPECT_EQ(fileName, dir.filePath("new/deeper/a.fr3"));
}

// The form owns the menu item and the action, which is why both are plain pointers. Clicks leave
// their sender in "clicked", so a test can tell which button ran the handler.
class FolderMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.filePath("rep") + "/";
        writeFile(root + "a.fr3", "a");
        // The trailing control character must not reach the hint built from this text.
        writeFile(root + "a.txt", "Hint of a\x01");
        writeFile(root + "b.txt", "b");
        writeFile(root + "x/c.fr3", "c");
        writeFile(root + "x/y/d.fr3", "d");
        QDir().mkpath(root + "x/empty");
        form = std::make_unique<vcl::Form>();
        item = new vcl::BarSubItem(form.get());
        action = new vcl::Action(form.get());
        action->OnExecute = [this](QObject*& sender) { clicked = sender; };
    }
    QStringList captions(vcl::BarSubItem* sub) const
    {
        QStringList out;
        for (int i = 0; i < sub->itemLinks()->linkCount(); ++i)
            out << sub->itemLinks()->link(i)->item()->caption();
        return out;
    }
    vcl::BarItem* linked(vcl::BarSubItem* sub, int i) const { return sub->itemLinks()->link(i)->item(); }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<vcl::Form> form;
    vcl::BarSubItem* item = nullptr;
    vcl::Action* action = nullptr;
    QObject* clicked = nullptr;
};

TEST_F(FolderMenuTest, SubMenusFollowTheFolder)
{
    // The path is replaced in a copy, since root is still needed with slashes for the comparisons.
    // 7 and 8 are the image indexes expected on folders and files.
    MakeItemsByFiles(item, QString(root).replace('/', '\\'), "fr3", "txt", action, 7, 8);
    // The order of entries is the file system's: compare as sets where it is not fixed.
    QStringList top = captions(item);
    top.sort();
    EXPECT_EQ(top, QStringList({ "a.fr3", "x" }));
    // The tag holds the number of direct subfolders: 1 here for "x", and 2 on "x" itself.
    EXPECT_EQ(item->tag(), 1);
    vcl::BarSubItem* x = nullptr;
    vcl::BarItem* a = nullptr;
    // Position says nothing about which entry is which, so the two are told apart by type: a
    // folder is a submenu, a file a plain item.
    for (int i = 0; i < 2; ++i) {
        if (auto* s = qobject_cast<vcl::BarSubItem*>(linked(item, i)))
            x = s;
        else
            a = linked(item, i);
    }
    ASSERT_TRUE(x && a);
    EXPECT_EQ(a->hint(), "Hint of a") << "control characters dropped";
    EXPECT_EQ(a->category(), 9);
    EXPECT_EQ(a->imageIndex(), 8);
    EXPECT_EQ(a->owner(), form.get());
    EXPECT_EQ(x->description(), root + "x");
    EXPECT_EQ(x->imageIndex(), 7);
    EXPECT_EQ(x->tag(), 2) << "x holds y and empty";
    QStringList inner = captions(x);
    inner.sort();
    EXPECT_EQ(inner, QStringList({ "c.fr3", "empty", "y" }));
    for (int i = 0; i < 3; ++i)
        if (linked(x, i)->caption() == "c.fr3") {
            EXPECT_EQ(linked(x, i)->description(), root + "x/c.fr3");
            EXPECT_EQ(linked(x, i)->hint(), "") << "no comment file: the hint stays";
        }

    // The click runs the handler the action held when the menu was built, with the button.
    action->OnExecute = [](QObject*&) { FAIL() << "a later handler is not used"; };
    a->click();
    EXPECT_EQ(clicked, a);
}

TEST_F(FolderMenuTest, SeparatorVariantIsOneFlatList)
{
    MakeItemswithSeparatorByFiles(item, root, "fr3", "", action, 1, 2);
    const QStringList all = captions(item);
    EXPECT_EQ(all.size(), 6) << all.join(",").toStdString(); // a.fr3, x, c.fr3, y, d.fr3, empty
    // The flat list keeps the structure by position alone: the folder "x" becomes a separator and
    // its files follow it, so the index of "c.fr3" must be greater.
    const qsizetype sx = all.indexOf("x");
    ASSERT_GE(sx, 0);
    EXPECT_TRUE(qobject_cast<vcl::BarSeparator*>(linked(item, int(sx))));
    EXPECT_GT(all.indexOf("c.fr3"), sx);
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] == "c.fr3") {
            EXPECT_EQ(linked(item, i)->description(), root + "x/c.fr3");
            // With an empty comment extension the hint is the fixed text "Comment", unlike the
            // submenu variant's empty hint when just the file is missing.
            EXPECT_EQ(linked(item, i)->hint(), "Comment");
        }
    }
}

TEST_F(FolderMenuTest, TreesWithColumnMaps)
{
    auto* tree = new vcl::TreeList(form.get());
    for (int i = 0; i < 4; ++i)
        tree->createColumn();
    // The last four arguments map name, type, size and path to columns, which is why four columns
    // are created first.
    FillTreeViewByFiles(tree, root, "fr3", 0, 1, 2, 3);
    ASSERT_EQ(tree->count(), 2);
    vcl::TreeListNode* x = findNode(tree, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->text(1), "Folder");
    EXPECT_EQ(x->text(3), root + "x");
    EXPECT_TRUE(findNode(tree, "empty", x)->hasChildren());
    vcl::TreeListNode* a = findNode(tree, "a.fr3");
    EXPECT_EQ(a->text(1), "File");
    EXPECT_EQ(a->text(2), "0KB");
    EXPECT_EQ(a->text(3), root + "a.fr3");
    EXPECT_EQ(findNode(tree, "c.fr3", x)->text(3), root + "x/c.fr3");

    // A map entry of -1 leaves that value out, so even the name column stays empty. The second
    // fill replaces the first: the count is still 2, not 4.
    FillTreeViewByFiles(tree, root.chopped(1), "fr3", -1, -1, -1, -1); // without the separator
    ASSERT_EQ(tree->count(), 2);
    EXPECT_EQ(tree->item(0)->text(0), "");
    // Two entries at the top, three in "x" ("c.fr3", "y" and "empty") and one in "y".
    EXPECT_EQ(tree->absoluteCount(), 2 + 3 + 1);

    // A missing folder empties the tree instead of leaving the previous contents.
    FillTreeViewByFiles(tree, dir.filePath("missing/"), "fr3", 0, 1, 2, 3);
    EXPECT_EQ(tree->count(), 0);
}

TEST(ReportRoutines, Registration)
{
    rtti::Registry& r = rtti::Registry::instance();
    for (const char* name : { "dxFillTreeViewByFiles", "cxFillTreeViewByFiles", "ShowDlgReportDir", "MakeItemsByFiles",
                              "MakeItemswithSeparatorByFiles" }) {
        const rtti::GlobalEntry* g = r.findGlobal(QString::fromLatin1(name));
        ASSERT_NE(g, nullptr) << name;
        EXPECT_EQ(g->kind, rtti::GlobalKind::Procedure) << name;
    }
    // The cast relies on the loop above having confirmed that this entry is a procedure.
    const auto* show = static_cast<const rtti::ProcInfo*>(r.findGlobal("ShowDlgReportDir")->info.get());
    ASSERT_EQ(show->params.size(), 7u);
    // Counting from zero, parameters 5 and 6 are the action and the file name, which the routine
    // hands back to the script.
    EXPECT_TRUE(show->params[5].byRef && show->params[6].byRef);
    ASSERT_NE(r.findClass("TfrmReportDlg"), nullptr);
    ASSERT_NE(r.findClass("TdxTreeList"), nullptr);
    // Publishing another method of this class to scripts means raising this number as well.
    EXPECT_EQ(r.findClass("TfrmReportDlg")->methods.size(), 21u);
    ASSERT_NE(r.findGlobal("stFolder"), nullptr);
    ASSERT_NE(r.findGlobal("frmReportDlg"), nullptr);

    unregisterReportRoutines();
    EXPECT_EQ(r.findClass("TfrmReportDlg"), nullptr);
    EXPECT_EQ(r.findGlobal("stFolder"), nullptr);
    EXPECT_EQ(r.findGlobal("frmReportDlg"), nullptr);
    // The registry is shared by the whole process, so the registration is restored for tests that
    // run later.
    registerReportRoutines();
    EXPECT_NE(r.findClass("TfrmReportDlg"), nullptr);
}
