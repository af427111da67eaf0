// The project and item commands of the main window: opening with the password, showing,
// saving, closing, checking and exporting applications and items, and the five item hooks.

#include "ide/shell/ide_form.h"

#include "ide/core/file_filter.h"
#include "ide/shell/message_log.h"
#include "ide/shell/project_tree.h"

#include "framework/dialogs/project_dialog.h"
#include "framework/project/debug_info.h"
#include "framework/project/item_designer.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/package_loader.h"
#include "framework/project/projects.h"
#include "framework/project/storage_lock.h"
#include "framework/run/item_script.h"
#include "framework/run/project_open.h"

#include "platform/base/ini_file.h"
#include "platform/base/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vmo::ide {

namespace {

// The hourglass while a file is read.
class WaitCursor {
public:
    // Only a GUI application has a cursor to override; under a plain QCoreApplication both ends do
    // nothing.
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
    // Qt keeps override cursors on a stack. A copy would restore once more than was set and take
    // off a cursor that belongs to other code.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Gives the form in which file names are compared. A file not yet on disk, such as the target of a
// save, has no canonical path and is compared by its cleaned absolute one.
QString canonicalPath(const QString& fileName)
{
    const QFileInfo fi(fileName);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

// The root kinds as the file dialogs list them: this platform's extensions first, the
// stored ones of older files as aliases.
std::vector<RootKindEntry> rootKinds()
{
    // Entry i must stay the kind of root factory i: NewApplicationCommand uses an index into this
    // list to fetch the factory. Leaving a kind out here would shift the ones after it.
    std::vector<RootKindEntry> out;
    kx::TItemClassManager& m = kx::ProjectItemManager();
    for (int i = 0; i < m.GetRootFactoryCount(); ++i) {
        const kx::TItemFactory* f = m.GetRootFactory(i);
        RootKindEntry e;
        e.pluralCaption = kx::kindCaptionText(f->PluralCaption);
        const QString ext = f->Ext.toLower();
        e.ext = newFileExtensionOf(ext);
        if (e.ext != ext)
            e.aliases << ext;
        out.push_back(e);
    }
    return out;
}

// The reason a file cannot be written, in the operating system's words, when it can tell.
QString writeProblem(const QString& fileName)
{
    // A missing folder is looked for first. After that an existing file must itself be writable,
    // while a new one needs a writable folder. Other causes, such as a full disk, give an empty
    // text.
    const QFileInfo fi(fileName);
    const QFileInfo dir(fi.absolutePath());
    if (!dir.exists())
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    if (fi.exists() ? !fi.isWritable() : !dir.isWritable())
        return QString::fromLocal8Bit(std::strerror(EACCES));
    return QString();
}

// Does not return: it throws with the original code, so callers need no path after it. The
// system's reason follows in brackets only when writeProblem() finds one.
void raiseSaveError(HRESULT hr, const QString& fileName)
{
    QString text = QCoreApplication::translate("vmo::ide::TIDEForm", "Не удалось сохранить '%1': %2")
                       .arg(fileName, hresultMessage(hr));
    const QString reason = writeProblem(fileName);
    if (!reason.isEmpty())
        text += QStringLiteral(" (%1)").arg(reason);
    throw OleError(hr, text);
}

} // namespace

// ---- opening and showing ----

kx::TRootItem* TIDEForm::FindProject(const QString& fileName) const
{
    if (fileName.isEmpty())
        return nullptr;
    // Both sides are made canonical, so an application opened through a link is found under its
    // real name too.
    const QString wanted = canonicalPath(fileName);
    kx::TProjects& projects = kx::Projects();
    for (int i = 0; i < projects.count(); ++i)
        if (canonicalPath(projects.at(i)->FileName) == wanted)
            return projects.at(i);
    return nullptr;
}

bool TIDEForm::passwordAccepted(kx::TRootItem* root)
{
    // Three wrong passwords refuse the application, and cancelling the prompt refuses it at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString typed;
        if (!Prompter::current().inputQuery(QStringLiteral("Password Dialog"), QStringLiteral("Enter password:"), typed, true))
            return false;
        if (root->CheckPassword(typed))
            return true;
    }
    return false;
}

kx::TRootItem* TIDEForm::OpenProjectFile(const QString& fileName)
{
    // An application that is already open is returned as it is, without a second load or another
    // password question.
    if (kx::TRootItem* open = FindProject(fileName))
        return open;
    if (!QFileInfo(fileName).isFile())
        return nullptr;
    kx::TRootItem* root = nullptr;
    {
        // The block ends the hourglass before a password may be asked for, and also when loading
        // throws.
        const WaitCursor wait;
        root = kx::LoadProject(QFileInfo(fileName).absoluteFilePath(), false);
    }
    if (!root)
        return nullptr;
    if (root->ProjectProtect && !root->Password.isEmpty() && !passwordAccepted(root)) {
        // Unload() may or may not free the root. The guarded pointer tells which, so the root is
        // freed here only if it still exists.
        QPointer<kx::TRootItem> refused(root);
        root->Unload();
        if (refused)
            kx::Projects().free(refused);
        Prompter::current().MessageDlg(QStringLiteral("Password is incorrect"), MsgDlgType::mtError, mbOK);
        return nullptr;
    }
    if (!m_hooksInstalled)
        installHooks(root);
    // Opening alone changes the current application only when there is none; ShowProject() is what
    // brings an opened one to the front.
    if (!CurrentProject()) {
        SetCurrentProject(root);
        SetCurrentItem(root);
    }
    RefreshProjects();
    // An open file leaves the recent list, and DoItemClose() puts it back when the application
    // closes.
    RemoveRecentFile(root->FileName);
    return root;
}

void TIDEForm::ShowProject(kx::TRootItem* root)
{
    // Accepts null so that OpenProjectCommand() can pass on the result of an opening that was
    // refused.
    if (!root)
        return;
    SetCurrentProject(root);
    SetCurrentItem(root);
    m_tree->select(root);
    if (m_options.ShowAdmin) {
        // The administrator's window is preferred; where no such window is registered, the project
        // tree is shown instead.
        if (m_toolWindows.find(QStringLiteral("AppDesigner")))
            m_toolWindows.showDockable(QStringLiteral("AppDesigner"));
        else
            m_toolWindows.showDockable(QStringLiteral("ProjectTree"));
    }
    if (m_options.OpenRootItem)
        EditItem(root, true);
}

void TIDEForm::OpenProjectCommand()
{
    FileRequest r;
    r.caption = tr("Открыть проект");
    r.filter = projectFilter(rootKinds(), true);
    r.initialDir = m_options.ProjectsDir;
    QString file;
    if (!Prompter::current().openFile(r, file) || file.isEmpty())
        return;
    kx::TRootItem* root = FindProject(file);
    if (!root) {
        // Both handlers put the file name before the reason. The first also carries the error code
        // over, which the general one does not have.
        try {
            root = OpenProjectFile(file);
        } catch (const OleError& e) {
            throw OleError(e.code(), tr("Не удалось открыть '%1': %2").arg(file, e.message()));
        } catch (const std::exception& e) {
            throw std::runtime_error(
                tr("Не удалось открыть '%1': %2").arg(file, QString::fromUtf8(e.what())).toStdString());
        }
    }
    ShowProject(root);
}

void TIDEForm::NewApplicationCommand()
{
    const std::vector<RootKindEntry> kinds = rootKinds();
    FileRequest r;
    r.caption = tr("Создать приложение");
    r.filter = projectFilter(kinds, false);
    r.initialDir = m_options.ProjectsDir;
    r.defaultExt = QStringLiteral("vlap");
    r.filterIndex = 1;
    QString file;
    if (!Prompter::current().saveFile(r, file) || file.trimmed().isEmpty())
        return;
    // A relative name is taken from the projects folder, not from the working directory of the
    // process.
    QFileInfo fi(file);
    if (fi.isRelative())
        fi = QFileInfo(QDir(m_options.ProjectsDir).filePath(file));
    QString path = fi.absoluteFilePath();
    // A suffix that names no known kind is treated as part of the name: "shop" becomes
    // "shop.vlap", and "shop.v2" becomes "shop.v2.vlap" unless "v2" is itself a kind.
    int kindIndex = rootKindIndex(kinds, fi.suffix());
    if (kindIndex < 0) {
        path += QStringLiteral(".vlap");
        kindIndex = rootKindIndex(kinds, QStringLiteral("vlap"));
    }
    // Compared after the name is complete, so a bare name cannot slip past an open file.
    if (FindProject(path)) {
        showError(tr("Приложение '%1' уже открыто.").arg(path));
        return;
    }
    const bool exists = QFileInfo::exists(path);
    if (exists
        && Prompter::current().MessageDlg(
               tr("Файл '%1' уже существует. Заменить?").arg(path), MsgDlgType::mtConfirmation, mbYesNo)
            != mrYes)
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The index fits because rootKinds() lists the factories in their own order. If even "vlap"
    // has no entry, the first root kind is used, and without one nothing is created.
    const kx::TItemFactory* kind = kx::ProjectItemManager().GetRootFactory(kindIndex < 0 ? 0 : kindIndex);
    if (!kind)
        return;
    // Only the last suffix is dropped, so "a.b.vlap" gets the caption "a.b".
    const QString caption = QFileInfo(path).completeBaseName();
    // When `exists` is true here, the user has already agreed to replace the file.
    kx::TRootItem* root
        = kx::CreateNewProject(kind->ClassID, path, m_options.DefaultScript, kind->DefaultName, caption, exists);
    if (!root)
        return;
    installHooks(root);
    RefreshProjects();
    ShowProject(root);
}

// ---- items ----

void TIDEForm::EditItem(kx::TProjectItem* item, bool showDesigner)
{
    if (!item)
        return;
    {
        // The lock covers the loading alone and is released before listeners and the designer run.
        // An item that is already loaded is not read again, so its unsaved changes stay.
        kx::StorageLock lock(item);
        if (!item->Loaded) {
            OleCheck(item->Load());
            if (m_options.StoreDebugInfo)
                item->LoadDebugInfo();
        }
    }
    installHooks(item);
    bool shown = false;
    // The call stands before `|| shown` on purpose: the other way round, the first listener that
    // shows the item would keep the rest from being told.
    notify([&](IdeItemListener* l) { shown = l->itemOpened(item, showDesigner) || shown; });
    if (item->hasForm()) {
        // An item enters the list once, even when its designer is not asked for. CloseItemForms()
        // and the package unloading work from this list.
        if (!DesignedItems.contains(item))
            DesignedItems.append(item);
        if (showDesigner && Succeeded(item->ShowDesigner()))
            shown = true;
    }
    // The plain view is the last resort, used when neither a listener nor the designer has shown
    // the item.
    if (!shown && item->hasScript())
        showDefaultView(item);
    SetCurrentItem(item);
}

// Until a script editor is installed, an item's script is shown read-only in a tab.
void TIDEForm::showDefaultView(kx::TProjectItem* item)
{
    const int id = item->itemId();
    // Other tabs lack these properties, and a missing id reads as 0, so the marker is tested
    // together with the id.
    for (int i = 0; i < m_documents->count(); ++i)
        if (m_documents->widget(i)->property("vmoDefaultView").toBool() && m_documents->widget(i)->property("vmoItemId").toInt() == id) {
            m_documents->setCurrentIndex(i);
            return;
        }
    auto* view = new QPlainTextEdit(m_documents);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    view->setFont(mono);
    // The text is taken once, when the tab is made; returning to an existing tab does not read it
    // again. An item without a designer gets an empty page.
    view->setPlainText(item->Designer ? item->Designer->scripter().scriptText() : QString());
    view->setProperty("vmoItemId", id);
    view->setProperty("vmoDefaultView", true);
    const int index = m_documents->addTab(view, item->GetRoot() == item ? item->Caption : item->GetPath());
    m_documents->setCurrentIndex(index);
}

void TIDEForm::closeDefaultViews(kx::TProjectItem* item)
{
    const int id = item->itemId();
    // Deleting a page also removes its tab, so going backwards keeps the remaining indexes right.
    for (int i = m_documents->count() - 1; i >= 0; --i) {
        QWidget* w = m_documents->widget(i);
        if (w->property("vmoDefaultView").toBool() && w->property("vmoItemId").toInt() == id)
            delete w;
    }
}

void TIDEForm::CloseProjectItem(kx::TProjectItem* item)
{
    // No result is returned. Callers that must know whether the item really closed look at Loaded
    // afterwards, through a guarded pointer because the item may be gone.
    if (!item || !item->Loaded)
        return;
    // Closing may free the item and its application: the lock lets go of what is left.
    kx::StorageLock lock(item);
    item->Close();
}

void TIDEForm::SaveProjectItem(kx::TProjectItem* item)
{
    if (!item || !item->Loaded)
        return;
    HRESULT hr = S_OK;
    {
        // The result is kept outside the block so that the lock is released before a failure is
        // raised.
        kx::StorageLock lock(item);
        hr = item->Save();
    }
    if (Failed(hr))
        raiseSaveError(hr, item->rootItem() ? item->rootItem()->FileName : QString());
    RefreshProjects();
}

bool TIDEForm::CloseApplication(kx::TRootItem* root)
{
    if (!root)
        return true;
    // Closing may free the root, so its place and file name are read now, for the choice of the
    // next application and for the error text.
    QPointer<kx::TRootItem> guard(root);
    const int position = kx::Projects().indexOf(root);
    const QString fileName = root->FileName;
    kx::StorageLock lock(root);
    const HRESULT hr = root->Close();
    // Anything but S_OK leaves the application open. Failure codes are raised as errors, while
    // other success codes, such as S_FALSE, return false without a message.
    if (hr != S_OK) {
        lock.unlock();
        if (Failed(hr))
            raiseSaveError(hr, fileName);
        return false;
    }
    // A root whose items were never loaded closes without the hook: do what it would.
    if (guard && kx::Projects().contains(guard)) {
        DoItemClose(guard);
        kx::Projects().free(guard);
    }
    kx::TProjects& projects = kx::Projects();
    // The application that moved into the closed one's place becomes current, or the last one if
    // the closed one was last. With three open, closing index 0 selects the new index 0, and
    // closing index 2 selects index 1. When none is left, p is -1.
    int p = position;
    if (p >= projects.count())
        p = projects.count() - 1;
    // May still point at the freed root, so it is cleared before anything below can use it.
    m_currentProject = nullptr;
    if (p >= 0) {
        kx::TRootItem* next = projects.at(p);
        SetCurrentProject(next);
        SetCurrentItem(next);
        m_tree->select(next);
    } else {
        SetCurrentProject(nullptr);
        SetCurrentItem(nullptr);
    }
    refreshCaption();
    RefreshProjects();
    return true;
}

bool TIDEForm::CloseItemForms()
{
    // Each entry is tried once: one that keeps failing ends the loop instead of repeating.
    while (!DesignedItems.isEmpty()) {
        // Taken off the list before closing, so the loop moves on even if closing does not remove
        // the entry itself. The guard shows afterwards whether the item survived.
        QPointer<kx::TProjectItem> item = DesignedItems.takeFirst();
        if (!item)
            continue;
        try {
            // An exception while closing is reported to the caller only as false.
            CloseProjectItem(item);
        } catch (...) {
            return false;
        }
        // Still loaded means the item did not close. It goes back to the front of the list, since
        // it is still open, and the whole run stops.
        if (item && item->Loaded) {
            DesignedItems.prepend(item);
            return false;
        }
    }
    return true;
}

bool TIDEForm::CloseAllProjects()
{
    // An application whose closing fails is reported once and ends the loop (trying it
    // again would fail again).
    while (kx::Projects().count() > 0) {
        // Index 0 is enough, because each successful closing takes its application off the list
        // and the next one moves up.
        kx::TRootItem* first = kx::Projects().at(0);
        try {
            if (!CloseApplication(first))
                return false;
        } catch (const std::exception& e) {
            showError(QString::fromUtf8(e.what()));
            return false;
        }
    }
    SetCurrentProject(nullptr);
    SetCurrentItem(nullptr);
    return true;
}

// ---- project commands ----

void TIDEForm::SaveProjectCommand()
{
    kx::TRootItem* root = CurrentProject();
    if (!root)
        return;
    HRESULT hr = S_OK;
    {
        kx::StorageLock lock(root);
        // The root is saved before its children, and they are not tried if it fails, so the code
        // reported is that of the first step that failed.
        hr = root->Save();
        if (Succeeded(hr))
            hr = root->SaveChildren();
    }
    if (Failed(hr))
        raiseSaveError(hr, root->FileName);
    RefreshProjects();
}

void TIDEForm::SaveProjectAsCommand()
{
    kx::TRootItem* root = CurrentProject();
    if (!root)
        return;
    const std::vector<RootKindEntry> kinds = rootKinds();
    const QFileInfo current(root->FileName);
    FileRequest r;
    r.caption = tr("Сохранить проект как");
    r.filter = projectFilter(kinds, false);
    // Kind indexes count from 0 and dialog filters from 1, so the kind at index 2 selects filter
    // 3.
    r.filterIndex = rootKindIndex(kinds, current.suffix()) + 1;
    r.initialDir = current.absolutePath();
    r.fileName = current.fileName();
    QString chosen;
    if (!Prompter::current().saveFile(r, chosen) || chosen.isEmpty())
        return;
    const QString target = QFileInfo(chosen).absoluteFilePath();
    // Choosing the application's own file is an ordinary save. It has to be caught here, as
    // FindProject() below would find this very application and refuse the name.
    if (canonicalPath(target) == canonicalPath(root->FileName)) {
        SaveProjectCommand();
        return;
    }
    // Another open application's file is never written over.
    if (FindProject(target)) {
        showError(tr("Файл '%1' открыт в среде разработки.").arg(target));
        return;
    }
    if (QFileInfo::exists(target)
        && Prompter::current().MessageDlg(
               tr("Файл '%1' уже существует. Заменить?").arg(target), MsgDlgType::mtConfirmation, mbYesNo)
            != mrYes)
        return;
    HRESULT hr = S_OK;
    {
        kx::StorageLock lock(root);
        hr = root->SaveAs(target);
    }
    if (Failed(hr))
        raiseSaveError(hr, target);
    IniFile ini(root->SideFileName());
    kx::SaveProjectConfig(ini, root->Packages);
    // By now the application itself is saved, so a failure to write the side file is only shown
    // and does not undo or interrupt the command.
    try {
        ini.UpdateFile();
    } catch (const std::exception& e) {
        showError(tr("Не удалось записать '%1': %2").arg(root->SideFileName(), QString::fromUtf8(e.what())));
    }
    refreshCaption();
    RefreshProjects();
}

void TIDEForm::CloseProjectCommand()
{
    CloseApplication(CurrentProject());
}

void TIDEForm::CloseAllCommand()
{
    CloseAllProjects();
}

void TIDEForm::BrowseItemsCommand(const QString& kindKey)
{
    kx::TRootItem* root = CurrentProject();
    if (!root)
        return;
    kx::TProjectDialogForm& d = *ProjectDialogForm();
    d.IncludeOptions = kx::optionBit(kx::ioContainer);
    d.ExcludeOptions = kx::optionBit(kx::ioSystem);
    d.AcceptNewName = false;
    d.TypeIndex = -1;
    if (!kindKey.isEmpty()) {
        // The entry of the kind with that key; the entries are the openable kinds in order.
        int entry = -1;
        // The dialog's index skips root kinds and kinds that cannot be opened, so it differs from
        // the factory index. With factories root, form, module, the key of module gives entry 1,
        // not 2, if both can be opened.
        kx::TItemClassManager& m = kx::ProjectItemManager();
        for (int i = 0; i < m.GetFactoryCount(); ++i) {
            const kx::TItemFactory* f = m.GetFactory(i);
            if (!kx::hasOption(f->Options, kx::ioCanOpen) || f->GetIsRoot())
                continue;
            ++entry;
            if (f->Key == kindKey)
                break;
        }
        d.TypeIndex = entry;
    }
    if (d.BrowseProject(root) != QDialog::Accepted)
        return;
    if (kx::TProjectItem* item = d.GetSelectedItem())
        EditItem(item, true);
}

void TIDEForm::FileSaveCommand()
{
    SaveProjectItem(CurrentItem());
}

void TIDEForm::FileSaveAsCommand()
{
    kx::TProjectItem* item = CurrentItem();
    if (!item)
        return;
    kx::TProjectDialogForm& d = *ProjectDialogForm();
    d.IncludeOptions = kx::optionBit(kx::ioContainer);
    d.ExcludeOptions = kx::optionBit(kx::ioSystem);
    d.AcceptNewName = true;
    d.SetFilterForItemClass(item);
    if (d.BrowseProject(item) != QDialog::Accepted)
        return;
    kx::TProjectItem* folder = d.GetSelectedFolder();
    // A name of nothing but spaces counts as none, and the command ends without moving anything.
    const QString name = d.GetItemName().trimmed();
    if (!folder || name.isEmpty())
        return;
    HRESULT hr = S_OK;
    {
        kx::StorageLock lock(item);
        hr = item->MoveTo(folder, name, true);
    }
    if (Failed(hr))
        raiseSaveError(hr, item->rootItem() ? item->rootItem()->FileName : QString());
    RefreshProjects();
}

void TIDEForm::FileCloseCommand()
{
    CloseProjectItem(CurrentItem());
}

void TIDEForm::ItemPropsCommand()
{
    if (kx::TProjectItem* item = CurrentItem()) {
        OleCheck(item->EditProps());
        RefreshProjects();
    }
}

void TIDEForm::ProjectPropsCommand()
{
    if (kx::TRootItem* root = CurrentProject()) {
        OleCheck(root->EditProps());
        RefreshProjects();
    }
}

void TIDEForm::ViewMainCommand()
{
    EditItem(CurrentProject(), true);
}

void TIDEForm::SwitchCommand()
{
    kx::TProjectItem* item = CurrentItem();
    if (!item)
        return;
    // Switches between the two sides of an item: one whose form is being designed goes to its
    // script, any other state goes to the designer.
    if (item->State == kx::isDesigning) {
        bool shown = false;
        notify([&](IdeItemListener* l) { shown = l->showScript(item) || shown; });
        if (!shown && item->hasScript())
            showDefaultView(item);
    } else {
        const HRESULT hr = item->ShowDesigner();
        if (hr == E_NOTIMPL)
            showDefaultView(item); // no form designer installed: the script is all there is to show
        else
            OleCheck(hr);
    }
}

void TIDEForm::ExportCommand()
{
    kx::TProjectItem* item = CurrentItem();
    if (!item || !item->Factory || !kx::hasOption(item->Factory->Options, kx::ioCanOpen))
        return;
    HRESULT hr = S_OK;
    {
        kx::StorageLock lock(item);
        hr = item->ZvlExportToFile();
    }
    OleCheck(hr);
}

// ---- syntax check ----

void TIDEForm::CheckItemSyntax(kx::TProjectItem* item, bool recurse)
{
    if (!item)
        return;
    QPointer<kx::TProjectItem> guard(item);
    // Remembered because the check may load the item; one that was not loaded before is closed
    // again at the end, so a check of the whole application does not leave everything open.
    const bool wasLoaded = item->Loaded;
    if (item->hasScript()) {
        int line = 0, column = 0;
        QString message;
        bool ok = false;
        try {
            ok = kx::CheckSyntax(*item, line, column, message, true);
        } catch (const std::exception& e) {
            // The position stays 0, 0 in this case and becomes -1, -1 below, the value a mark has
            // when it names no position.
            message = QString::fromUtf8(e.what());
        }
        if (ok) {
            m_log->AddLine(item->GetPath() + QStringLiteral(" - OK"));
        } else {
            m_log->AddMark(item->GetPath() + QStringLiteral(" - ") + message, item, column - 1, line - 1);
            notify([&](IdeItemListener* l) { l->showErrorLine(item, line - 1, column - 1); });
        }
        m_toolWindows.showDockable(QStringLiteral("LogForm"));
    }
    // Listeners were called above and the item may be gone, so the guard is asked before its
    // children are read.
    if (recurse && guard) {
        for (int i = 0; i < item->GetItemCount(); ++i) {
            kx::TProjectItem* child = item->Child(i);
            if (child && child->hasScript())
                CheckItemSyntax(child, true);
        }
    }
    if (guard && !wasLoaded && item->Loaded)
        CloseProjectItem(item);
}

void TIDEForm::CheckSyntaxCommand()
{
    kx::TProjectItem* item = CurrentItem();
    if (!item)
        return;
    // Held over both saving and checking. SaveProjectItem() locks the same item again inside, so
    // the lock has to allow nesting.
    kx::StorageLock lock(item);
    // A failed save throws, so an item that could not be written is not checked.
    if (item->Modified)
        SaveProjectItem(item);
    CheckItemSyntax(item, false);
}

void TIDEForm::CheckAllCommand()
{
    kx::TRootItem* root = CurrentProject();
    if (!root)
        return;
    kx::StorageLock lock(root);
    // Only the root's own modified state is asked about here; the check itself then goes down
    // through the items.
    if (root->Modified)
        SaveProjectItem(root);
    CheckItemSyntax(root, true);
}

// ---- run-time packages ----

bool TIDEForm::PackageLoaderBeforeUnload(int package)
{
    const int module = kx::PackageLoader().GetPackageModule(package);
    // The question and the closing concern the designed items of all kinds, not just those of this
    // package. A refusal at either step keeps the package loaded.
    if (!DesignedItems.isEmpty()) {
        if (Prompter::current().MessageDlg(
                tr("Перед выгрузкой библиотеки будут закрыты все формы.\r\nПродолжать?"),
                MsgDlgType::mtWarning, mbYes | mbCancel)
            != mrYes)
            return false;
        if (!CloseItemForms())
            return false;
    }
    // Without a module number no kind can be matched to the package, so there are no further
    // applications or items to close.
    if (module == 0)
        return true;
    // The applications and items of the package's kinds go before their kinds do; one that
    // stays open (its save question cancelled) keeps the package.
    kx::TProjects& projects = kx::Projects();
    for (int i = projects.count() - 1; i >= 0; --i) {
        // Closing one application may shorten the list by more than one, so the index is checked
        // again before use.
        if (i >= projects.count())
            continue;
        kx::TRootItem* root = projects.at(i);
        // An application whose own kind comes from the package closes whole; in the others only
        // the items of such kinds go.
        if (root->Factory && root->Factory->Module == module) {
            if (!CloseApplication(root))
                return false;
        } else if (!closeItemsOfModule(root, module)) {
            return false;
        }
    }
    return true;
}

bool TIDEForm::closeItemsOfModule(kx::TProjectItem* parent, int module)
{
    // Goes backwards because TakeChild() below shortens the list being walked.
    for (int i = parent->GetItemCount() - 1; i >= 0; --i) {
        kx::TProjectItem* child = parent->Child(i);
        if (!child)
            continue;
        // An item of another kind stays, but items of the package may lie beneath it, so the
        // search continues there.
        if (!(child->Factory && child->Factory->Module == module)) {
            if (!closeItemsOfModule(child, module))
                return false;
            continue;
        }
        QPointer<kx::TProjectItem> guard(child);
        CloseProjectItem(child);
        // Closing may already have freed the item, and then there is nothing left to take out.
        if (!guard)
            continue;
        if (guard->Loaded)
            return false;
        // Only the object goes: the item stays in the file for when the package is back. Its
        // views go as for a deleted item.
        if (m_currentItem && guard->Contains(m_currentItem))
            SetCurrentItem(parent);
        notify([&](IdeItemListener* l) { l->itemDeleting(guard); });
        // Checked again, since a listener may have freed the item. TakeChild() hands over
        // ownership, and reset() destroys the object at once, while the package's code is still
        // there to do it.
        if (guard)
            parent->TakeChild(guard).reset();
    }
    RefreshProjects();
    return true;
}

// ---- the five item hooks ----

void TIDEForm::DoItemSave(kx::TProjectItem* item)
{
    // Listeners go first, so that whatever they change in the item is in place when the debug
    // information is written.
    notify([&](IdeItemListener* l) { l->itemSaving(item); });
    if (m_options.StoreDebugInfo && item->Loaded)
        item->WriteDebugInfo();
}

void TIDEForm::DoItemClose(kx::TProjectItem* item)
{
    // Dropped from the list at once, so CloseItemForms() does not meet an item that has already
    // closed.
    DesignedItems.removeAll(item);
    notify([&](IdeItemListener* l) { l->itemClosing(item); });
    closeDefaultViews(item);
    if (item->GetRoot() == item) {
        if (auto* root = qobject_cast<kx::TRootItem*>(item))
            AddRecentFile(root->FileName);
        // The hook runs while the closing is still under way. The refresh waits for the event loop
        // and then sees the finished state; with `this` as context it is dropped if the window
        // goes first.
        QTimer::singleShot(0, this, [this] { RefreshProjects(); });
    }
    item->State = kx::isNone;
    // When an item inside an application closes, its root becomes current. For a closing root the
    // successor is chosen by CloseApplication().
    if (m_currentItem == item && item->GetRoot() != item)
        SetCurrentItem(item->GetRoot());
    scheduleUpdate();
}

void TIDEForm::DoItemDelete(kx::TProjectItem* item)
{
    // Listeners are told while the item still exists, so they can look up what they hold for it.
    notify([&](IdeItemListener* l) { l->itemDeleting(item); });
    closeDefaultViews(item);
    // The current item must not name a freed one: its nearest surviving ancestor takes over.
    if (m_currentItem && item->Contains(m_currentItem))
        SetCurrentItem(item->Parent());
    QTimer::singleShot(0, this, [this] { RefreshProjects(); });
}

void TIDEForm::DoItemRename(kx::TProjectItem* item)
{
    notify([&](IdeItemListener* l) { l->itemRenamed(item); });
    QTimer::singleShot(0, this, [this] { RefreshProjects(); });
}

void TIDEForm::DoItemSaveAs(kx::TProjectItem* item, kx::TProjectItem* newItem, bool keepLoaded)
{
    // The new item gets its hooks before listeners hear of it, so anything they do to it is
    // already followed.
    installHooks(newItem);
    if (keepLoaded && newItem->Loaded && m_options.StoreDebugInfo && newItem->hasScript())
        newItem->LoadDebugInfo();
    notify([&](IdeItemListener* l) { l->itemMoved(item, newItem, keepLoaded); });
    if (keepLoaded && newItem->hasForm() && newItem->Loaded) {
        // The new item takes the old one's place in the list, which keeps the order and leaves no
        // entry for the old one. If the old one was not listed, the new one is added, but not
        // twice.
        const int at = DesignedItems.indexOf(item);
        if (at >= 0)
            DesignedItems[at] = newItem;
        else if (!DesignedItems.contains(newItem))
            DesignedItems.append(newItem);
    }
    // The plain tabs are tied to the old item's id and show its path, so they are closed rather
    // than carried over.
    closeDefaultViews(item);
    SetCurrentItem(newItem);
    QTimer::singleShot(0, this, [this] { RefreshProjects(); });
}

} // namespace vmo::ide
