/*
 * Carries out the commands on the application tree and its item list, from opening and renaming to
 * delete, create, reorder, clipboard and drag and drop. Commands take the selection or the current
 * folder from m_view, change items under a StorageLock and then bring the views up to date.
 * Clipboard and CutMode are shared state, so Copy, Cut and DeleteItem begin with CancelCut. Paste
 * reads item paths from the system clipboard and uses Clipboard just to tell a move from a copy.
 * Delete, paste and drop go on after a failed item, refresh the views and then throw the last
 * message.
 */
#include "ide/admin/admin_commands.h"

#include "ide/admin/app_designer.h"
#include "ide/admin/creation_order_dialog.h"
#include "ide/admin/folder_tree.h"
#include "ide/shell/ide_form.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/item_factory.h"
#include "framework/project/project_item.h"
#include "framework/project/root_item.h"
#include "framework/project/storage_lock.h"

#include "platform/base/prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QStandardItem>

#include <algorithm>

namespace vmo::ide {

namespace {

void check(kx::TProjectItem& item, HRESULT hr)
{
    if (Failed(hr))
        throw OleError(hr, kx::itemErrorText(item, hr));
}

// Deletes an item and frees it; the storage's error raises.
void deleteAndFree(kx::TProjectItem* item)
{
    // Delete hands the item over through detached, so it stays alive until the reset at the end.
    // The lock was taken through the item and is therefore released before the item is freed;
    // after a failed delete the item is still there to give its error text.
    std::unique_ptr<kx::TProjectItem> detached;
    kx::StorageLock lock(item);
    const HRESULT hr = item->Delete(detached);
    lock.unlock();
    if (Failed(hr))
        check(*item, hr);
    detached.reset();
}

// A moved item keeps its script name (scripts refer to items by it) when no other item of
// the folder has that name: the copy a move is made of got a free name while the source still
// counted.
void keepNameAfterMove(kx::TProjectItem* folder, const QString& caption, const QString& name)
{
    kx::TProjectItem* moved = folder ? folder->ChildByCaption(caption) : nullptr;
    if (!moved || moved->Name == name)
        return;
    // Script names are compared without case, so a sibling called unit1 blocks Unit1, and the
    // moved item then keeps the name its copy got.
    for (const auto& child : folder->Children())
        if (child.get() != moved && child->Name.compare(name, Qt::CaseInsensitive) == 0)
            return;
    kx::StorageLock lock(moved);
    moved->SetName(name);
    const HRESULT hr = moved->WriteAttributes();
    const HRESULT written = lock.unlock();
    check(*moved, Failed(hr) ? hr : written);
}

QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

AdminCommands::AdminCommands(TAppDesigner& view)
    : m_view(view)
{
}

// ---- applications ----

void AdminCommands::ActivateProject()
{
    kx::TProjectItem* item = m_view.SelectedItem();
    if (!item)
        return;
    form().SetCurrentProject(item->rootItem());
    form().SetCurrentItem(item);
    m_view.TreeView()->SetCurrentProject(item->rootItem());
}

void AdminCommands::CloseProject()
{
    if (kx::TProjectItem* item = m_view.SelectedItem())
        form().CloseApplication(item->rootItem());
}

// ---- items ----

void AdminCommands::CloseItem()
{
    if (kx::TProjectItem* item = m_view.SelectedItem())
        form().CloseProjectItem(item);
}

void AdminCommands::OpenItem()
{
    kx::TProjectItem* item = m_view.SelectedItem();
    if (!item)
        return;
    if (kx::hasOption(item->Options, kx::ioCanOpen))
        form().EditItem(item, true);
    else
        m_view.SetFolder(item);
}

void AdminCommands::OpenFolder()
{
    if (kx::TProjectItem* item = m_view.SelectedItem())
        m_view.SetFolder(item);
}

// Goes up in one of two ways: it selects the parent of the selected item if that has a tree node
// and is not selected yet, else it shows the parent of the current folder. At the top neither
// applies and just the focus moves to the tree.
void AdminCommands::Upper()
{
    kx::TProjectItem* selected = m_view.SelectedItem();
    kx::TProjectItem* parent = selected ? selected->Parent() : nullptr;
    QStandardItem* node = parent ? m_view.TreeView()->FindItemNode(parent) : nullptr;
    if (node && m_view.TreeView()->SelectedItem() != parent)
        m_view.TreeView()->SelectNode(parent);
    else if (m_view.CurrentFolder() && m_view.CurrentFolder()->Parent())
        m_view.SetFolder(m_view.CurrentFolder()->Parent());
    m_view.FocusTree();
}

void AdminCommands::RefreshItem()
{
    if (!m_view.CurrentFolder())
        return;
    if (m_view.TreeView()->isVisible())
        m_view.TreeView()->RefreshFolder(m_view.CurrentFolder());
    else
        m_view.SetFolder(m_view.CurrentFolder());
}

void AdminCommands::RenameItem()
{
    kx::TProjectItem* item = m_view.SelectedItem();
    if (!item || !kx::hasOption(item->Options, kx::ioCanRename))
        return;
    m_view.EditCaption(item, m_view.TreeFocused());
}

// Returns the text of the first rule broken, or an empty string when the caption may be used. A
// caption of 31 UTF-16 units passes, one of 32 is refused. The item being renamed is left out of
// the duplicate test, so it can change just its case, as from unit to Unit; for a new item the
// pointer is null.
QString AdminCommands::captionProblem(
    const kx::TProjectItem* folder, const kx::TProjectItem* item, const QString& caption)
{
    if (caption.trimmed().isEmpty())
        return tr("Название элемента не может быть пустым.");
    // What an element of the application file may be called.
    if (caption.size() > 31)
        return tr("Название элемента '%1' длиннее 31 символа.").arg(caption);
    for (const QChar c : caption)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c.unicode() < 0x20)
            return tr("Название элемента не может содержать символы / \\ : ! и управляющие символы.");
    if (folder)
        for (const auto& child : folder->Children())
            if (child.get() != item && child->Caption.compare(caption, Qt::CaseInsensitive) == 0)
                return tr("Элемент '%1' уже существует.").arg(caption);
    return QString();
}

// Returns true for an unchanged caption without touching the storage, returns false when renaming
// is not allowed or the caption is refused, and throws when the storage reports an error.
bool AdminCommands::RenameTo(kx::TProjectItem* item, const QString& caption)
{
    if (!item || !kx::hasOption(item->Options, kx::ioCanRename))
        return false;
    if (caption == item->Caption)
        return true;
    const QString problem = captionProblem(item->Parent(), item, caption);
    if (!problem.isEmpty()) {
        Prompter::current().MessageDlg(problem, MsgDlgType::mtError, mbOK);
        return false;
    }
    HRESULT hr = S_OK;
    {
        kx::StorageLock lock(item);
        hr = item->Rename(caption);
    }
    check(*item, hr);
    // The views follow: the row, the folder node, an open editor's tab.
    form().DoItemRename(item);
    return true;
}

// ---- delete ----

void AdminCommands::DeleteItem()
{
    kx::TProjectItem* selected = m_view.SelectedItem();
    if (!selected || !selected->Parent() || !kx::hasOption(selected->Options, kx::ioCanDelete))
        return;
    // Clipboard is borrowed below as the list of items to delete, so a pending cut has to be given
    // up first.
    CancelCut();
    auto add = [this](kx::TProjectItem* item) {
        Clipboard << ClipboardEntry { item->GetRoot()->Caption + u'\\' + item->GetPath(), item };
    };
    add(selected);
    // With the current folder itself selected, the selected rows are not added: they are its
    // contents and go with it.
    if (selected != m_view.CurrentFolder())
        for (kx::TProjectItem* item : m_view.SelectedRows())
            if (item != selected && item->Parent() && kx::hasOption(item->Options, kx::ioCanDelete))
                add(item);
    const QString question = Clipboard.size() == 1 ? tr("Удалить элемент '%1'?").arg(selected->Caption)
                                                        : tr("Удалить выбранные элементы?");
    if (Prompter::current().MessageDlg(question, MsgDlgType::mtConfirmation, mbOKCancel) != mrOk) {
        Clipboard.clear();
        return;
    }
    // The folder shown must survive: when it goes, its nearest surviving ancestor is shown.
    kx::TProjectItem* folder = m_view.CurrentFolder();
    auto doomed = [this](const kx::TProjectItem* item) {
        for (const ClipboardEntry& entry : Clipboard)
            if (entry.item && entry.item->Contains(item))
                return true;
        return false;
    };
    while (folder && doomed(folder))
        folder = folder->Parent();
    QPointer<kx::TProjectItem> keep(folder);
    const QList<ClipboardEntry> entries = Clipboard;
    Deleting = true;
    QString failure;
    for (const ClipboardEntry& entry : entries) {
        // An entry that lay inside an item deleted earlier in this loop is gone by now and reads
        // as null.
        if (!entry.item)
            continue;
        try {
            deleteAndFree(entry.item.data());
        } catch (const OleError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    Deleting = false;
    Clipboard.clear();
    m_view.ClearRows();
    if (keep) {
        m_view.TreeView()->RefreshFolder(keep);
        m_view.SetFolder(keep);
    } else {
        m_view.SetFolder(nullptr);
    }
    afterStructureChange();
    // Thrown once the views are up to date; with several failures, the last message is the one
    // reported.
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

// ---- creating ----

kx::TProjectItem* AdminCommands::CreateNewItem(int kindIndex)
{
    kx::TProjectItem* folder = m_view.CurrentFolder();
    kx::TItemFactory* kind = kindIndex < 0 ? nullptr : kx::ProjectItemManager().GetFactory(kindIndex);
    if (!kind || !folder)
        return nullptr;
    kx::TProjectItem* item = CreateItemIn(folder, kind, kx::GetItemCaption(folder, kind->Caption),
        kx::GetItemName(folder, kind->DefaultName));
    // The new row's caption is edited at once.
    m_view.EditNewRow(item);
    return item;
}

// Creates the child, initialises it under the folder's lock, lets it create its own children and
// adds it to the views at the end. Returns null when the folder or the kind is missing or NewChild
// gives nothing; a caption problem throws before anything is changed.
kx::TProjectItem* AdminCommands::CreateItemIn(
    kx::TProjectItem* folder, kx::TItemFactory* kind, const QString& caption, const QString& name)
{
    if (!folder || !kind)
        return nullptr;
    const QString problem = captionProblem(folder, nullptr, caption);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    kx::TProjectItem* item = folder->NewChild(kind->ClassID, caption, name);
    if (!item)
        return nullptr;
    kx::StorageLock lock(folder);
    try {
        const HRESULT hr = item->Init();
        // Throws so that the catch block below does the clean-up, for this error and for one from
        // installHooks alike. The error text is built here, while the item still exists.
        if (Failed(hr))
            throw OleError(hr, kx::itemErrorText(*item, hr));
        form().installHooks(item);
    } catch (...) {
        // The half-made item goes; the file keeps what it had.
        lock.unlock();
        folder->TakeChild(item).reset();
        throw;
    }
    const HRESULT hr = item->CreateChildren();
    lock.unlock();
    check(*item, hr);
    if (kx::hasOption(item->Options, kx::ioContainer))
        m_view.TreeView()->AddFolder(item);
    m_view.ShowItemRow(item);
    afterStructureChange();
    return item;
}

// ---- creation order ----

void AdminCommands::CreationOrder()
{
    kx::TProjectItem* folder = m_view.CurrentFolder();
    if (!folder)
        return;
    QStringList captions;
    for (const auto& child : folder->Children())
        captions << child->Caption;
    CreationOrderDialog dialog(captions, &m_view);
    if (kx::runDialog(dialog) != QDialog::Accepted)
        return;
    ApplyCreationOrder(dialog.captions());
}

void AdminCommands::ApplyCreationOrder(const QStringList& captions)
{
    kx::TProjectItem* folder = m_view.CurrentFolder();
    if (!folder)
        return;
    kx::StorageLock lock(folder);
    HRESULT hr = S_OK;
    // The position in the list becomes the index, and skipped entries still count: the list C,
    // empty, A gives C index 0 and A index 2. A caption without a matching child is skipped
    // likewise.
    for (int i = 0; i < captions.size(); ++i)
        if (!captions[i].isEmpty())
            if (kx::TProjectItem* child = folder->ChildByCaption(captions[i]))
                child->SetIndex(i);
    // Each child keeps its own position: all of them are written.
    for (const auto& child : folder->Children())
        if (Succeeded(hr))
            hr = child->WriteAttributes();
    if (Succeeded(hr))
        hr = folder->WriteAttributes();
    const HRESULT written = lock.unlock();
    // The folder is shown again before check can throw, so the list follows the order in memory
    // even when writing failed.
    m_view.SetFolder(folder);
    check(*folder, Failed(hr) ? hr : written);
}

// ---- clipboard ----

QString AdminCommands::clipboardLine(kx::TProjectItem* item) const
{
    // Paste splits this form at the first pair of colons: in /srv/a.vlapl::Unit1 they are at
    // position 12, so the path starts at 14. captionProblem refuses colons in captions, which
    // keeps the separator out of the path.
    kx::TRootItem* root = item->rootItem();
    return (root ? root->FileName : QString()) + QStringLiteral("::") + item->GetPath();
}

void AdminCommands::fillClipboard(bool cut)
{
    // CancelCut also resets CutMode, so the mode is set after it. With nothing selected the list
    // stays empty and the system clipboard keeps its text.
    CancelCut();
    CutMode = cut;
    kx::TProjectItem* selected = m_view.SelectedItem();
    if (!selected)
        return;
    // A cut ends in a deletion, so the other selected rows need ioCanDelete; for a copy they need
    // ioCanMove. Rows without the option are left out without a message.
    const kx::TItemOption needed = cut ? kx::ioCanDelete : kx::ioCanMove;
    auto add = [&](kx::TProjectItem* item) {
        Clipboard << ClipboardEntry { clipboardLine(item), item };
    };
    add(selected);
    QList<kx::TProjectItem*> kept { selected };
    if (selected != m_view.CurrentFolder())
        for (kx::TProjectItem* item : m_view.SelectedRows())
            if (item != selected && kx::hasOption(item->Options, needed)) {
                add(item);
                kept << item;
            }
    if (cut) {
        // Only the cut rows stay selected; they and their nodes are marked.
        m_view.SelectRows(kept);
        for (kx::TProjectItem* item : kept)
            m_view.MarkCut(item);
    }
    QStringList lines;
    for (const ClipboardEntry& entry : std::as_const(Clipboard))
        lines << entry.line;
    if (QClipboard* c = clipboard())
        c->setText(lines.join(u'\n'));
}

bool AdminCommands::clipboardHolds(const kx::TProjectItem* item) const
{
    return std::any_of(Clipboard.begin(), Clipboard.end(), [item](const ClipboardEntry& e) { return e.item == item; });
}

void AdminCommands::Copy()
{
    fillClipboard(false);
}

void AdminCommands::Cut()
{
    fillClipboard(true);
}

void AdminCommands::CancelCut()
{
    // The text on the system clipboard stays, so pasting it after this copies the items instead of
    // moving them.
    m_view.ClearCutMarks();
    Clipboard.clear();
    CutMode = false;
}

void AdminCommands::Paste()
{
    kx::TProjectItem* folder = m_view.CurrentFolder();
    QClipboard* c = clipboard();
    if (!folder || !c)
        return;
    // The text may come from any program: lines without the separator, with a project that
    // FindProject does not return or with a path that is not found are passed over.
    const QStringList lines = c->text().split(u'\n', Qt::SkipEmptyParts);
    QPointer<kx::TProjectItem> target(folder);
    QString failure;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype at = line.indexOf(QLatin1String("::"));
        if (at < 0 || !target)
            continue;
        kx::TRootItem* root = form().FindProject(line.left(at));
        const QString path = line.mid(at + 2);
        kx::TProjectItem* item = root && !path.isEmpty() ? root->GetItem(path, false) : nullptr;
        if (!item || item == target)
            continue;
        // An item is moved if a cut is pending and the item is in Clipboard. Lines that came onto
        // the system clipboard from elsewhere since the cut are copied.
        const bool cut = CutMode && clipboardHolds(item);
        // Cut and pasted where it already is: nothing to do.
        if (cut && item->Parent() == target)
            continue;
        // A copy inside the item itself would hold itself, and a cut would then delete it
        // with the copy.
        if (item->Contains(target)) {
            failure = tr("Элемент '%1' нельзя вставить в самого себя.").arg(item->Caption);
            continue;
        }
        try {
            const QString caption = kx::GetCopyCaption(target, item->Caption);
            HRESULT hr = S_OK;
            {
                // MoveTo makes a copy and leaves the source in place, whatever its name says. Both
                // locks end with this block, before deleteAndFree takes its own.
                kx::StorageLock source(item), into(target);
                hr = item->MoveTo(target, caption, false);
            }
            check(*item, hr);
            // The source goes only once its copy is made.
            if (cut) {
                // Read before deleteAndFree frees the item, and given to the copy afterwards, when
                // the source no longer occupies the name.
                const QString name = item->Name;
                deleteAndFree(item);
                keepNameAfterMove(target, caption, name);
            }
        } catch (const OleError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    // A cut is pasted once: its marks and list go even if an item failed. Copied text stays on the
    // clipboard and can be pasted again.
    if (CutMode)
        CancelCut();
    CutMode = false;
    if (target) {
        m_view.TreeView()->RefreshFolder(target);
        m_view.SetFolder(target);
    }
    afterStructureChange();
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

// Returns the commands that apply now as a bit mask. ecUndo stands for giving up a pending cut,
// and ecPaste is offered for any non-empty text because Paste sorts out the lines itself. ecRedo
// is not offered.
unsigned AdminCommands::editCommands() const
{
    unsigned bits = ecSelectAll;
    kx::TProjectItem* s = m_view.SelectedItem();
    if (CutMode && !Clipboard.isEmpty())
        bits |= ecUndo;
    if (s && kx::hasOption(s->Options, kx::ioCanMove))
        bits |= ecCopy;
    if (s && s->Parent() && kx::hasOption(s->Options, kx::ioCanDelete))
        bits |= ecCut | ecDelete;
    const QClipboard* c = clipboard();
    if (m_view.CurrentFolder() && c && !c->text().isEmpty())
        bits |= ecPaste;
    return bits;
}

void AdminCommands::runEditCommand(EditCommand command)
{
    switch (command) {
    case ecCopy:
        Copy();
        break;
    case ecCut:
        Cut();
        break;
    case ecPaste:
        Paste();
        break;
    case ecDelete:
        DeleteItem();
        break;
    case ecUndo:
        CancelCut();
        break;
    case ecRedo:
        break;
    case ecSelectAll:
        m_view.SelectAll();
        break;
    }
}

// ---- drag and drop ----

QString AdminCommands::DropRefusal(
    const QList<kx::TProjectItem*>& items, const kx::TProjectItem* target, bool copy) const
{
    // Returns the reason for the first rule broken, or an empty string when the drop may go ahead;
    // one unfit item refuses the whole drop.
    if (!target)
        return tr("Некуда вставить.");
    if (!kx::hasOption(target->Options, kx::ioContainer))
        return tr("Элемент '%1' не папка.").arg(target->Caption);
    if (items.isEmpty())
        return tr("Нечего вставить.");
    for (kx::TProjectItem* item : items) {
        if (!item->Parent())
            return tr("Приложение '%1' нельзя перенести.").arg(item->Caption);
        if (item == target || item->Contains(target))
            return tr("Элемент '%1' нельзя вставить в самого себя.").arg(item->Caption);
        if (!kx::hasOption(item->Options, kx::ioCanMove))
            return tr("Элемент '%1' нельзя скопировать.").arg(item->Caption);
        // The rules from here on apply to moves: the source will be deleted, so it must be
        // deletable, lie in another folder and not be loaded. A copy may go into the same folder
        // or come from a loaded item.
        if (!copy && !kx::hasOption(item->Options, kx::ioCanDelete))
            return tr("Элемент '%1' нельзя перенести.").arg(item->Caption);
        if (!copy && item->Parent() == target)
            return tr("Элемент '%1' уже в папке '%2'.").arg(item->Caption, target->Caption);
        if (!copy && item->Loaded)
            return tr("Элемент '%1' открыт.").arg(item->Caption);
    }
    return QString();
}

bool AdminCommands::DropItems(const QList<kx::TProjectItem*>& items, kx::TProjectItem* target, bool copy)
{
    const QString refusal = DropRefusal(items, target, copy);
    if (!refusal.isEmpty()) {
        Prompter::current().MessageDlg(refusal, MsgDlgType::mtError, mbOK);
        return false;
    }
    // Weak pointers, because moving an item deletes it with all it holds, and later entries may be
    // among that: when a folder and its child are dropped together, the child's entry is null once
    // its turn comes.
    QList<QPointer<kx::TProjectItem>> sources;
    for (kx::TProjectItem* item : items)
        sources << QPointer<kx::TProjectItem>(item);
    QPointer<kx::TProjectItem> folder(target);
    QString failure;
    for (const QPointer<kx::TProjectItem>& item : sources) {
        if (!item || !folder)
            continue;
        try {
            const QString caption = kx::GetCopyCaption(folder, item->Caption);
            HRESULT hr = S_OK;
            {
                kx::StorageLock source(item), into(folder);
                hr = item->MoveTo(folder, caption, false);
            }
            check(*item, hr);
            // The same order as in Paste: copy, delete the source, give back the name. A failed
            // copy throws in check before this point, so the source stays.
            if (!copy) {
                const QString name = item->Name;
                deleteAndFree(item);
                keepNameAfterMove(folder, caption, name);
            }
        } catch (const OleError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (folder)
        m_view.TreeView()->RefreshFolder(folder);
    if (m_view.CurrentFolder())
        m_view.SetFolder(m_view.CurrentFolder());
    afterStructureChange();
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    return true;
}

void AdminCommands::afterStructureChange()
{
    form().RefreshProjects();
}

TIDEForm& AdminCommands::form() const
{
    return m_view.ide();
}

} // namespace vmo::ide
