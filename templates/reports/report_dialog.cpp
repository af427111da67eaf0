/*
 * Shows a report folder as a tree in which the user picks, renames or deletes entries and adds
 * folders. ShowDlgReportDir sets language, extensions and folder, runs the dialog and hands back
 * an action code and a path. No node stores its path: GetNodeFullPath builds it from the node
 * texts, so these have to match the disk, and a new name that the disk refuses is put back. The
 * outcome is kept in m_action, which is -1 until something is chosen.
 */
#include "templates/reports/report_dialog.h"

#include "templates/reports/report_files.h"
#include "templates/reports/report_images.h"

#include "platform/base/codepage.h"
#include "platform/base/prompter.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/tree_list.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTreeWidget>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace vmo::templates {

namespace {

constexpr int kColName = 0;
constexpr int kColType = 1;
constexpr int kColSize = 2;
// 1 << 20 is 1048576 bytes; a longer comment is shown only up to there.
constexpr qint64 kMaxCommentBytes = 1 << 20;

// The dialog's captions in one language, as UTF-8. The rows of kDialogTexts fill the fields by
// position, so a new field needs its text at the same place in each row.
struct DialogTexts {
    const char* caption;
    const char* label;
    const char* addRootDir;
    const char* addFile;
    const char* editReport;
    const char* deleteFile;
    const char* ok;
    const char* cancel;
};

const DialogTexts kDialogTexts[] = {
    { "Отчеты",
      "Выберите файл для печати и нажмите ОК. Для изменения  формы отчета испоьзуйте команду \"Изменить отчет\" на панели инструментов.",
      "Создать папку", "Создать отчет", "Изменить отчет", "Удалить", "ОК", "Отмена" },
    { "Звіти",
      "Виберіть файл для друку і натисніть ОК. Для зміни форми звіту скористайтеся командою \"Змінити звіт\" на панелі інструментів.",
      "Створити теку", "Створити звіт", "Змінити звіт", "Вилучити", "ОК", "Скасувати" },
    { "Reports", "Select file and press Ok. Use \"Edit Report\" command on the toolbar to design report form.", "New folder",
      "New report", "Designer", "Delete", "OK", "Cancel" },
};

// Messages in one language, with rows in the same language order as kDialogTexts. %1 is the
// entry's name or the rejected text, and %2 in renameFailed is the system's error text.
struct PromptTexts {
    const char* newFolderCaption;
    const char* newFolderPrompt;
    const char* deleteQuestion;
    const char* deleteFailed;
    const char* badName;
    const char* renameFailed;
};

const PromptTexts kPromptTexts[] = {
    { "Создание папки", "Название папки", "Удалить объект %1? Вы уверены?", "Ошибка при удалении объекта %1",
      "Недопустимое имя: %1", "Не удалось переименовать %1: %2" },
    { "Створення", "Назва", "Вилучити об`єкт %1? Ви впевнені?", "Помилка при вилучені об`єкту %1?", "Неприпустиме ім'я: %1",
      "Не вдалося перейменувати %1: %2" },
    { "New folder", "Folder name", "Delete %1? Are you sure?", "Can not delete object %1", "Invalid name: %1",
      "Can not rename %1: %2" },
};

QString tr8(const char* s)
{
    return QString::fromUtf8(s);
}

// Comment files come from Windows as often as not: UTF-8 when the bytes are, else cp1251.
QString decodeComment(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decode(bytes);
}

// A rename that never replaces an existing entry.
bool renameNoReplace(const QString& from, const QString& to, QString& error)
{
    // Kept in named variables so that the bytes outlive the system call that gets pointers to
    // them.
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    // The kernel refuses an existing target in the same step as the rename, so no other program
    // can create one between a check and the move.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Read straight after the failed call, before another call can change errno.
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Turns "/r/a//" into "/r/a" but leaves a lone "/", which would otherwise become an empty path.
QString withoutTrailingSeparator(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

TfrmReportDlg::TfrmReportDlg(QObject* owner) : vcl::Form(owner)
{
    QFile layout(QStringLiteral(":/velmora/templates/TfrmReportDlg.dfm"));
    if (layout.open(QIODevice::ReadOnly))
        vcl::readComponent(layout.readAll(), this);
    // The layout has to be read before this: the image lists, the picture and the controls that
    // wire() binds are found by name among its components.
    fillReportImages(comp<vcl::ImageList>(QStringLiteral("ImageList")), comp<vcl::ImageList>(QStringLiteral("ToolImages")));
    // A picture set in the layout stays; only an empty image gets the built-in one.
    if (auto* image = comp<vcl::Image>(QStringLiteral("cxImage1")); image && image->picture()->isEmpty())
        image->picture()->setData(reportTitlePicture());
    wire();
    LDFormCreate(this);
}

// The tree outlives this part of the dialog while the form is freed (its widgets report the
// focus leaving them): the dialog's handlers are taken off first.
TfrmReportDlg::~TfrmReportDlg()
{
    if (vcl::TreeList* t = tree()) {
        t->OnFocusedNodeChanged.clear();
        t->OnCompare.clear();
        t->OnExpanding.clear();
        t->OnGetNodeImageIndex.clear();
        t->OnEditing.clear();
        t->OnEdited.clear();
        t->OnDblClick.clear();
    }
    if (auto* ok = comp<vcl::Button>(QStringLiteral("BtnOK")))
        ok->OnClick.clear();
    // Keep these names and the events above in step with wire(): a handler bound there but not
    // cleared would still hold a pointer to this dialog. Clearing also drops what a script has
    // bound in its place.
    for (const char* name : { "EditReport", "DeleteFileA", "AddRootDir", "AddFile" })
        if (vcl::Action* a = action(name)) {
            a->OnExecute.clear();
            a->OnUpdate.clear();
        }
}

// Looked up by name on each call; null when the layout has no such tree, which callers have to
// allow for.
vcl::TreeList* TfrmReportDlg::tree() const
{
    return comp<vcl::TreeList>(QStringLiteral("TLDirTree"));
}

vcl::Action* TfrmReportDlg::action(const char* name) const
{
    return comp<vcl::Action>(QString::fromLatin1(name));
}

// The layout's handlers, bound natively; scripts may rebind any of them.
void TfrmReportDlg::wire()
{
    if (vcl::TreeList* t = tree()) {
        t->OnFocusedNodeChanged = [this](QObject*& s, QObject*& o, QObject*& n) { TLDirTreeChangeNode(s, o, n); };
        t->OnCompare = [this](QObject*& s, QObject*& a, QObject*& b, int& r) { TLDirTreeCompare(s, a, b, r); };
        t->OnExpanding = [this](QObject*& s, QObject*& n, bool& allow) { TLDirTreeExpanding(s, n, allow); };
        // Type 1 goes to the selected-image handler, which passes on to the plain one, so both
        // states show the same picture.
        t->OnGetNodeImageIndex = [this](QObject*& s, QObject*& n, int& type, int& index) {
            if (type == 1)
                TLDirTreeGetSelectedIndex(s, n, index);
            else
                TLDirTreeGetImageIndex(s, n, index);
        };
        // The event's second argument is ignored, and the focused node is taken as the one being
        // edited.
        t->OnEditing = [this](QObject*& s, QObject*&, bool& allow) {
            QObject* node = tree()->focusedNode();
            TLDirTreeEditing(s, node, allow);
        };
        t->OnEdited = [this](QObject*& s, QObject*&) {
            QObject* node = tree()->focusedNode();
            TLDirTreeEdited(s, node);
        };
        t->OnDblClick = [this](QObject*& s) { TLDirTreeDblClick(s); };
    }
    if (auto* ok = comp<vcl::Button>(QStringLiteral("BtnOK")))
        ok->OnClick = [this](QObject*& s) { BtnOKClick(s); };
    if (vcl::Action* a = action("EditReport")) {
        a->OnExecute = [this](QObject*& s) { EditReportExecute(s); };
        a->OnUpdate = [this](QObject*& s) { EditReportUpdate(s); };
    }
    if (vcl::Action* a = action("DeleteFileA")) {
        a->OnExecute = [this](QObject*& s) { DeleteFileAExecute(s); };
        a->OnUpdate = [this](QObject*& s) { DeleteFileAUpdate(s); };
    }
    if (vcl::Action* a = action("AddRootDir"))
        a->OnExecute = [this](QObject*& s) { AddRootDirExecute(s); };
    if (vcl::Action* a = action("AddFile"))
        a->OnExecute = [this](QObject*& s) { AddFileExecute(s); };
}

// Without an extension there are no comments to show, so the memo is hidden. Call it before
// SetReportFolder, which already shows the comment of the first node.
void TfrmReportDlg::setCommentExtension(const QString& e)
{
    m_commentExt = e;
    if (auto* memo = comp<vcl::Memo>(QStringLiteral("cxMemo1")))
        memo->setVisible(!e.isEmpty());
}

// 0 and 1 pick their own rows; another number, such as -1 or 7, gets the English row 2. The number
// itself is kept in m_lang, and AddRootDirExecute and DeleteFileAExecute do nothing when it lies
// outside 0 to 2.
void TfrmReportDlg::SetLang(int lang)
{
    m_lang = lang;
    const DialogTexts& t = kDialogTexts[lang == 0 ? 0 : lang == 1 ? 1 : 2];
    setText(tr8(t.caption));
    if (auto* l = comp<vcl::Label>(QStringLiteral("cxLabel1")))
        l->setText(tr8(t.label));
    if (vcl::Action* a = action("AddRootDir"))
        a->setCaption(tr8(t.addRootDir));
    if (vcl::Action* a = action("AddFile"))
        a->setCaption(tr8(t.addFile));
    if (vcl::Action* a = action("EditReport"))
        a->setCaption(tr8(t.editReport));
    if (vcl::Action* a = action("DeleteFileA"))
        a->setCaption(tr8(t.deleteFile));
    if (auto* b = comp<vcl::Button>(QStringLiteral("BtnOK")))
        b->setText(tr8(t.ok));
    if (auto* b = comp<vcl::Button>(QStringLiteral("BtnCancel")))
        b->setText(tr8(t.cancel));
}

// Takes the folder as root, creates it when missing and throws when that fails. The separator at
// the end of m_root is needed because GetNodeFullPath appends node names directly. The window
// caption becomes the path, so a later SetLang replaces it.
void TfrmReportDlg::SetReportFolder(const QString& folder)
{
    m_root = withTrailingSeparator(scriptPath(folder));
    setText(m_root);
    if (!QFileInfo(m_root).isDir() && !QDir().mkpath(m_root))
        throw std::runtime_error(QStringLiteral("Unable to create directory %1").arg(m_root).toStdString());
    buildTree(nullptr, m_root);
    showComment();
    updateActions();
}

// Without a parent the whole tree is rebuilt. With one, nodes are added under it and nothing is
// cleared, so the parent has to be empty or its entries appear twice.
void TfrmReportDlg::buildTree(vcl::TreeListNode* parent, const QString& folder)
{
    vcl::TreeList* t = tree();
    if (!t)
        return;
    t->beginUpdate();
    if (!parent)
        t->clear();
    FolderWalk walk;
    if (walk.enter(folder, 0))
        buildLevel(parent, folder, walk, 0);
    t->endUpdate();
    // Sorting comes before the focus is set, so that the focus lands on the first entry in display
    // order and not in folder-listing order.
    t->sort();
    if (!parent && t->count() > 0) {
        t->setFocusedNode(t->item(0));
        t->tree()->scrollToItem(t->item(0)->qitem());
    }
}

void TfrmReportDlg::buildLevel(vcl::TreeListNode* parent, const QString& folder, FolderWalk& walk, int depth)
{
    vcl::TreeList* t = tree();
    for (const QFileInfo& entry : listFolder(folder)) {
        const bool isFolder = entry.isDir();
        if (!isFolder && !matchesExtension(entry.fileName(), m_ext))
            continue;
        vcl::TreeListNode* node = t->addChild(parent);
        node->setText(kColName, entry.fileName());
        if (isFolder) {
            node->setText(kColType, QString::fromLatin1(kFolderType));
            node->setHasChildren(true);
            const QString path = withTrailingSeparator(entry.filePath());
            // A refused folder stays as a node without children; TLDirTreeExpanding tries it again
            // when the user opens it.
            if (walk.enter(path, depth + 1))
                buildLevel(node, path, walk, depth + 1);
        } else {
            node->setText(kColSize, reportSizeText(entry.size()));
            node->setText(kColType, QString::fromLatin1(kFileType));
        }
    }
}

bool TfrmReportDlg::isFolderNode(vcl::TreeListNode* node) const
{
    return node && node->text(kColType) == QLatin1String(kFolderType);
}

QString TfrmReportDlg::GetNodeFullPath(vcl::TreeListNode* node) const
{
    if (!node)
        return {};
    QStringList parts;
    for (vcl::TreeListNode* n = node; n; n = n->parentNode())
        parts.prepend(n->text(kColName) + (isFolderNode(n) || n->hasChildren() ? QStringLiteral("/") : QString()));
    return m_root + parts.join(QString());
}

// Empty when a folder or nothing is focused, unlike the fileName of ShowDlgReportDir, which can be
// a folder.
QString TfrmReportDlg::GetSelectedFile()
{
    vcl::TreeListNode* node = tree() ? tree()->focusedNode() : nullptr;
    return node && !isFolderNode(node) ? GetNodeFullPath(node) : QString();
}

void TfrmReportDlg::showComment()
{
    auto* memo = comp<vcl::Memo>(QStringLiteral("cxMemo1"));
    if (!memo)
        return;
    // Cleared before the checks, so that the early returns leave an empty memo and not the comment
    // of the node before.
    memo->clear();
    vcl::TreeListNode* node = tree() ? tree()->focusedNode() : nullptr;
    // Only reports have comments; a folder's would be "<folder>/.txt".
    if (!node || isFolderNode(node) || m_commentExt.isEmpty())
        return;
    const QString path = findExistingFile(commentPathFor(GetNodeFullPath(node), m_commentExt));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    memo->setText(decodeComment(file.read(kMaxCommentBytes)));
}

// FormCloseQuery takes -1 to mean that no command has set an outcome yet.
void TfrmReportDlg::LDFormCreate(QObject*)
{
    m_action = -1;
}

// Settles the action code first and then asks the base form, which is not asked when the handler
// has refused.
bool TfrmReportDlg::closeQuery()
{
    bool canClose = true;
    FormCloseQuery(this, canClose);
    return canClose && vcl::Form::closeQuery();
}

// Cancel overrides an earlier choice. On OK only an unset code becomes acChosen, so acDesign or
// acNewReport, set just before closing, survives. Closing is never refused here.
void TfrmReportDlg::FormCloseQuery(QObject*, bool& canClose)
{
    if (modalResult() == mrCancel)
        m_action = acCancelled;
    else if (modalResult() == mrOk && m_action == -1)
        m_action = acChosen;
    canClose = true;
}

// OK works only while EditReport is enabled, which EditReportUpdate allows for a focused report
// but not for a folder. The action is updated first because its state may be older than the focus.
void TfrmReportDlg::BtnOKClick(QObject*)
{
    vcl::Action* edit = action("EditReport");
    if (edit)
        edit->update();
    if (!edit || !edit->isEnabled())
        return;
    m_action = acChosen;
    setModalResult(mrOk);
}

void TfrmReportDlg::TLDirTreeDblClick(QObject* sender)
{
    BtnOKClick(sender);
}

void TfrmReportDlg::TLDirTreeChangeNode(QObject*, QObject*, QObject*)
{
    showComment();
    updateActions();
}

// Folders come before files, then names compare by case: folder z, file B.frx, file a.frx. If
// either object is not a tree node, the incoming result is left as it was.
void TfrmReportDlg::TLDirTreeCompare(QObject*, QObject* node1, QObject* node2, int& compare)
{
    auto* a = qobject_cast<vcl::TreeListNode*>(node1);
    auto* b = qobject_cast<vcl::TreeListNode*>(node2);
    if (!a || !b)
        return;
    const bool fa = isFolderNode(a);
    const bool fb = isFolderNode(b);
    if (fa != fb) {
        compare = fa ? -1 : 1;
        return;
    }
    const int c = QString::compare(a->text(kColName), b->text(kColName), Qt::CaseSensitive);
    compare = c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Reads a folder when it is opened if it is marked as having children but holds none, as after
// AddRootDirExecute or a refused walk. That reading starts a fresh walk at depth 0.
void TfrmReportDlg::TLDirTreeExpanding(QObject*, QObject* node, bool& allow)
{
    allow = true;
    auto* n = qobject_cast<vcl::TreeListNode*>(node);
    if (n && n->hasChildren() && n->count() == 0)
        buildTree(n, GetNodeFullPath(n));
}

// Gives 1 for an expanded node, 0 for a closed folder and 2 for a report.
void TfrmReportDlg::TLDirTreeGetImageIndex(QObject*, QObject* node, int& index)
{
    auto* n = qobject_cast<vcl::TreeListNode*>(node);
    if (!n)
        return;
    index = n->expanded() ? 1 : isFolderNode(n) ? 0 : 2;
}

void TfrmReportDlg::TLDirTreeGetSelectedIndex(QObject* sender, QObject* node, int& index)
{
    TLDirTreeGetImageIndex(sender, node, index);
}

// Path and name are kept now because at TLDirTreeEdited the node already holds the new text, from
// which the old path can no longer be built.
void TfrmReportDlg::TLDirTreeEditing(QObject*, QObject* node, bool& allow)
{
    auto* n = qobject_cast<vcl::TreeListNode*>(node);
    allow = n != nullptr;
    m_pathBeforeEdit = n ? withoutTrailingSeparator(GetNodeFullPath(n)) : QString();
    m_nameBeforeEdit = n ? n->text(kColName) : QString();
}

// Carries an edited node text over to the disk, or puts the old text back when the name is not
// allowed or the rename fails.
void TfrmReportDlg::TLDirTreeEdited(QObject*, QObject* node)
{
    auto* n = qobject_cast<vcl::TreeListNode*>(node);
    if (!n || m_pathBeforeEdit.isEmpty())
        return;
    const QString oldPath = m_pathBeforeEdit;
    const QString oldName = m_nameBeforeEdit;
    // Emptied so that a further call without a new edit returns at the check above.
    m_pathBeforeEdit.clear();
    const QString newName = n->text(kColName);
    if (newName == oldName)
        return;
    const PromptTexts& p = kPromptTexts[m_lang >= 0 && m_lang <= 2 ? m_lang : 2];
    if (!isSafeEntryName(newName)) {
        n->setText(kColName, oldName);
        refuse(tr8(p.badName).arg(newName));
        return;
    }
    // Replaces the last part only: "/r/a/old.frx" has 12 characters and the old name 7, so the
    // first 5, "/r/a/", stay and the new name follows.
    const QString newPath = oldPath.left(oldPath.size() - oldName.size()) + newName;
    QString error;
    // The folder test runs first, so an entry leading outside the root is not renamed. Nodes under
    // a renamed folder need no change, since their paths are built from its text.
    if (!isInsideFolder(oldPath, m_root) || !renameNoReplace(oldPath, newPath, error)) {
        n->setText(kColName, oldName);
        refuse(tr8(p.renameFailed).arg(oldName, error));
        return;
    }
    // The comment file follows its report to the new name. If that fails the user is told, but the
    // report keeps its new name.
    if (!isFolderNode(n) && !m_commentExt.isEmpty()) {
        const QString oldComment = findExistingFile(commentPathFor(oldPath, m_commentExt));
        if (!oldComment.isEmpty() && !renameNoReplace(oldComment, commentPathFor(newPath, m_commentExt), error))
            refuse(tr8(p.renameFailed).arg(QFileInfo(oldComment).fileName(), error));
    }
    tree()->sort();
}

// Accepts any text at this point; the name is checked in TLDirTreeEdited, once the edit is over.
void TfrmReportDlg::TLDirTreeEditValidate(QObject*, QString&, bool&) { }

void TfrmReportDlg::EditReportUpdate(QObject*)
{
    vcl::TreeListNode* node = tree() ? tree()->focusedNode() : nullptr;
    if (vcl::Action* a = action("EditReport"))
        a->setEnabled(node && !isFolderNode(node));
}

void TfrmReportDlg::DeleteFileAUpdate(QObject*)
{
    if (vcl::Action* a = action("DeleteFileA"))
        a->setEnabled(tree() && tree()->focusedNode());
}

// The code is set before the form closes, because FormCloseQuery would otherwise turn OK into
// acChosen.
void TfrmReportDlg::EditReportExecute(QObject*)
{
    m_action = acDesign;
    setModalResult(mrOk);
}

void TfrmReportDlg::AddFileExecute(QObject*)
{
    m_action = acNewReport;
    setModalResult(mrOk);
}

// Only shows the error; restoring the tree is up to the caller.
void TfrmReportDlg::refuse(const QString& text)
{
    MessageRequest r;
    r.text = text;
    r.type = MsgDlgType::mtError;
    r.language = m_lang;
    Prompter::current().message(r);
}

void TfrmReportDlg::AddRootDirExecute(QObject*)
{
    if (m_lang < 0 || m_lang > 2)
        return;
    const PromptTexts& p = kPromptTexts[m_lang];
    vcl::TreeList* t = tree();
    vcl::TreeListNode* focused = t ? t->focusedNode() : nullptr;
    // The new folder goes beside the focused node, not inside it: with /r/a/b.frx focused it is
    // made in /r/a/. A top-level node or no focus means the root.
    vcl::TreeListNode* parent = focused ? focused->parentNode() : nullptr;
    const QString base = parent ? GetNodeFullPath(parent) : m_root;
    QString name;
    if (!Prompter::current().inputQuery(tr8(p.newFolderCaption), tr8(p.newFolderPrompt), name) || name.trimmed().isEmpty())
        return;
    if (!isSafeEntryName(name)) {
        refuse(tr8(p.badName).arg(name));
        return;
    }
    const QString path = base + name;
    // An existing entry of that name ends the command without a message. The node is added only
    // once the folder is on disk.
    if (QFileInfo::exists(path) || !QDir().mkpath(path))
        return;
    vcl::TreeListNode* node = t->addChild(parent);
    node->setText(kColName, name);
    node->setText(kColType, QString::fromLatin1(kFolderType));
    // Lets TLDirTreeExpanding read the folder's contents when the node is opened.
    node->setHasChildren(true);
    t->sort();
}

void TfrmReportDlg::DeleteFileAExecute(QObject*)
{
    vcl::TreeListNode* node = tree() ? tree()->focusedNode() : nullptr;
    if (!node || m_lang < 0 || m_lang > 2)
        return;
    const PromptTexts& p = kPromptTexts[m_lang];
    const QString name = node->text(kColName);
    MessageRequest ask;
    ask.text = tr8(p.deleteQuestion).arg(name);
    ask.type = MsgDlgType::mtConfirmation;
    ask.buttons = mbYesNo;
    ask.language = m_lang;
    if (Prompter::current().message(ask) != mrYes)
        return;
    // Without the final separator the path names the entry itself.
    const QString path = withoutTrailingSeparator(GetNodeFullPath(node));
    // Nothing outside the report folder is ever removed, whatever links lead there.
    if (!isInsideFolder(path, m_root)) {
        refuse(tr8(p.deleteFailed).arg(name));
        return;
    }
    // A folder is removed with rmdir, which succeeds only on an empty one, so a folder with
    // contents is reported as failed and keeps its node.
    if (!isFolderNode(node)) {
        MessageRequest show;
        show.text = path;
        show.language = m_lang;
        Prompter::current().message(show);
        if (!QFile::remove(path)) {
            refuse(tr8(p.deleteFailed).arg(name));
            return;
        }
    } else if (!QDir().rmdir(path)) {
        refuse(tr8(p.deleteFailed).arg(name));
        return;
    }
    // Reached only after the disk removal succeeded. The comment and the actions are then
    // refreshed, as the focus may now be on another node or on none.
    node->remove();
    showComment();
    updateActions();
}

// Runs the dialog once and returns its results through action and fileName; the returned string is
// always empty. The unique_ptr frees the dialog even when SetReportFolder throws.
QString ShowDlgReportDir(int lang, const QString& folder, bool readOnly, const QString& ext, const QString& commentExt,
                         int& action, QString& fileName)
{
    std::unique_ptr<TfrmReportDlg> dlg(new TfrmReportDlg(nullptr));
    // The order counts: SetReportFolder comes last because it replaces the caption set by SetLang,
    // filters files by the file extension and shows a comment found by the comment extension.
    dlg->SetLang(lang);
    dlg->setFileExtension(ext);
    dlg->setCommentExtension(commentExt);
    dlg->SetReportFolder(folder);
    for (const char* name : { "AddFile", "EditReport", "DeleteFileA" })
        if (auto* a = dlg->comp<vcl::Action>(QString::fromLatin1(name)))
            a->setVisible(!readOnly);
    dlg->showModal();
    action = dlg->actionCode();
    vcl::TreeListNode* node = dlg->tree() ? dlg->tree()->focusedNode() : nullptr;
    // Filled after a cancel as well, so the caller has to look at action first. A focused folder
    // gives a path ending in "/".
    fileName = node ? dlg->GetNodeFullPath(node) : QString();
    return {};
}

} // namespace vmo::templates
