// File > "Создать...": the chooser, then a new application or a new item of the chosen kind.

#include "ide/admin/app_designer.h"
#include "ide/newdlg/new_item_dialogs.h"
#include "ide/shell/ide_form.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/item_factory.h"
#include "framework/project/kx_app.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/run/project_open.h"

#include "platform/base/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <stdexcept>

namespace vmo::ide {

// Runs the kind chooser, then hands the chosen factory to one of the two creators. Their results
// are dropped, because a null there only means nothing was made; an exception from NewApplication
// passes on to the caller.
void FileNewCommand(TIDEForm& form, TAppDesigner& admin)
{
    kx::TItemFactory* kind = nullptr;
    {
        TNewItemDlg chooser(admin.Images().icons(), form.CurrentProject() != nullptr, &form);
        chooser.restoreSize(form.settings());
        const int result = kx::runDialog(chooser);
        // Stored before the result is tested, so a resized chooser keeps its size after Cancel
        // too.
        chooser.storeSize(form.settings());
        if (result != QDialog::Accepted || !chooser.Kind)
            return;
        kind = chooser.Kind;
    }
    if (kind->GetIsRoot())
        NewApplication(form, kind);
    else
        NewProjectItem(form, admin, kind);
}

// Returns null when cancelled or declined; an application that is already open throws instead.
kx::TRootItem* NewApplication(TIDEForm& form, kx::TItemFactory* kind)
{
    if (!kind)
        return nullptr;
    TNewProjDlg dialog(kind, form.options().ProjectsDir, &form);
    dialog.selectLanguage(kx::DefaultScript.isEmpty() ? form.options().DefaultScript : kx::DefaultScript);
    if (kx::runDialog(dialog) != QDialog::Accepted)
        return nullptr;
    // The name is complete before it is compared, so that a bare name cannot pass for
    // another file than the one it will overwrite.
    const QString file = dialog.fileName();
    if (file.isEmpty())
        return nullptr;
    // Tested before the overwrite question, so Yes can never replace the file of an open
    // application.
    if (form.FindProject(file))
        throw std::runtime_error(
            QCoreApplication::translate("vmo::ide::TNewProjDlg", "Приложение уже открыто").toStdString());
    const bool exists = QFileInfo::exists(file);
    if (exists
        && Prompter::current().MessageDlg(
               QCoreApplication::translate("vmo::ide::TNewProjDlg", "Файл '%1' уже существует. Заменить?")
                   .arg(file),
               MsgDlgType::mtConfirmation, mbYesNo)
            != mrYes)
        return nullptr;
    // Folders are made only after both checks, so a refusal leaves the disk untouched. When exists
    // is passed as true below, the user has already answered Yes.
    QDir().mkpath(QFileInfo(file).absolutePath());
    kx::TRootItem* root = kx::CreateNewProject(kind->ClassID, file, dialog.language(), dialog.NEdit->text().trimmed(),
        dialog.CEdit->text().trimmed(), exists);
    if (!root)
        return nullptr;
    form.installHooks(root);
    form.RefreshProjects();
    form.SetCurrentProject(root);
    form.SetCurrentItem(root);
    form.EditItem(root, true);
    return root;
}

// The administrator's current folder is only the starting choice. The item goes where the dialog
// ends up, and the administrator stays where it was.
kx::TProjectItem* NewProjectItem(TIDEForm& form, TAppDesigner& admin, kx::TItemFactory* kind)
{
    kx::TProjectItem* folder = admin.CurrentFolder();
    if (!folder || !kind)
        return nullptr;
    TNewPrItemDlg dialog(kind, folder, admin.Images().icons(), &form);
    // Folder() reads a QPointer, so it is null if the folder was destroyed while the dialog ran.
    if (kx::runDialog(dialog) != QDialog::Accepted || !dialog.Folder())
        return nullptr;
    kx::TProjectItem* target = dialog.Folder();
    kx::TProjectItem* item = admin.commands().CreateItemIn(
        target, kind, dialog.CEdit->text().trimmed(), dialog.NEdit->text().trimmed());
    if (!item)
        return nullptr;
    form.EditItem(item, true);
    return item;
}

void installNewItemDialogs(TIDEForm& form, TAppDesigner& admin)
{
    // The handler may outlive the administrator; the guard then turns the command into a no-op.
    QPointer<TAppDesigner> guard(&admin);
    form.setActionHandler(QStringLiteral("FileNew"), [&form, guard] {
        if (guard)
            FileNewCommand(form, *guard);
    });
}

} // namespace vmo::ide
