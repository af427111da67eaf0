/*
 * Makes the report helpers reachable from scripts: the menu and tree routines, the dialog and its
 * class, a type constant and an object variable. The start and end functions are handed to the
 * framework as a pair by a static initialiser at the bottom. The variable's value lives in one
 * function-local pointer that its getter and setter share.
 */
#include "templates/reports/register_reports.h"

#include "templates/reports/folder_menus.h"
#include "templates/reports/report_dialog.h"

#include "framework/project/form_classes.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/native_object.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/bars.h"
#include "platform/vcl/tree_list.h"

#include <QPointer>

namespace vmo::templates {

namespace {

// What a script stored in frmReportDlg (the routines never use it).
QPointer<QObject>& reportDialogVariable()
{
    // A QPointer turns null when its object is destroyed, so a script that has freed its dialog
    // reads back null and not a dangling pointer. It does not own the object, so storing a dialog
    // here does not keep it alive.
    static QPointer<QObject> value;
    return value;
}

// Adapter for the binding that takes its strings by value; both tree-filling script names below
// lead to it.
void fillFolderTree(vcl::TreeList* tree, QString folder, QString ext, int nameColumn, int typeColumn, int sizeColumn, int pathColumn)
{
    FillTreeViewByFiles(tree, folder, ext, nameColumn, typeColumn, sizeColumn, pathColumn);
}

} // namespace

// TdxTreeList is registered only when absent, because unregisterReportRoutines leaves it in place
// and a later start can meet it again.
void registerReportRoutines()
{
    using rtti::bindProc;
    rtti::Registry& r = rtti::Registry::instance();
    // The older tree-list generation's class name, over the same component.
    if (!r.findClass(QStringLiteral("TdxTreeList")))
        r.registerClass(QStringLiteral("TdxTreeList"), QStringLiteral("TcxTreeList"), nullptr,
                        [](QObject* owner, rtti::CallArgs&) -> QObject* { return new vcl::TreeList(owner); });
    bindProc(QStringLiteral("dxFillTreeViewByFiles"), &fillFolderTree);
    bindProc(QStringLiteral("cxFillTreeViewByFiles"), &fillFolderTree);
    // The references action and fileName carry the result back to the script; the returned string
    // is empty.
    bindProc(QStringLiteral("ShowDlgReportDir"),
             [](int lang, QString folder, bool readOnly, QString ext, QString commentExt, int& action, QString& fileName) {
                 return ShowDlgReportDir(lang, folder, readOnly, ext, commentExt, action, fileName);
             });
    bindProc(QStringLiteral("MakeItemsByFiles"),
             [](vcl::BarSubItem* item, QString folder, QString ext, QString commentExt, vcl::Action* action, int folderImage,
                int fileImage) { MakeItemsByFiles(item, folder, ext, commentExt, action, folderImage, fileImage); });
    bindProc(QStringLiteral("MakeItemswithSeparatorByFiles"),
             [](vcl::BarSubItem* item, QString folder, QString ext, QString commentExt, vcl::Action* action, int folderImage,
                int fileImage) { MakeItemswithSeparatorByFiles(item, folder, ext, commentExt, action, folderImage, fileImage); });

    // The strings are what scripts and layouts look handlers up by, so they have to stay when a
    // C++ method is renamed. SetReportFolder goes through a lambda that takes the folder by value.
    rtti::ClassBinding<TfrmReportDlg>(QStringLiteral("TfrmReportDlg"), QStringLiteral("TForm"))
        .factory()
        .method("TLDirTreeChangeNode", &TfrmReportDlg::TLDirTreeChangeNode)
        .method("TLDirTreeCompare", &TfrmReportDlg::TLDirTreeCompare)
        .method("TLDirTreeExpanding", &TfrmReportDlg::TLDirTreeExpanding)
        .method("TLDirTreeGetImageIndex", &TfrmReportDlg::TLDirTreeGetImageIndex)
        .method("TLDirTreeGetSelectedIndex", &TfrmReportDlg::TLDirTreeGetSelectedIndex)
        .method("LDFormCreate", &TfrmReportDlg::LDFormCreate)
        .method("EditReportUpdate", &TfrmReportDlg::EditReportUpdate)
        .method("DeleteFileAUpdate", &TfrmReportDlg::DeleteFileAUpdate)
        .method("EditReportExecute", &TfrmReportDlg::EditReportExecute)
        .method("AddRootDirExecute", &TfrmReportDlg::AddRootDirExecute)
        .method("AddFileExecute", &TfrmReportDlg::AddFileExecute)
        .method("TLDirTreeEditing", &TfrmReportDlg::TLDirTreeEditing)
        .method("TLDirTreeEdited", &TfrmReportDlg::TLDirTreeEdited)
        .method("DeleteFileAExecute", &TfrmReportDlg::DeleteFileAExecute)
        .method("TLDirTreeDblClick", &TfrmReportDlg::TLDirTreeDblClick)
        .method("SetReportFolder", [](TfrmReportDlg* d, QString folder) { d->SetReportFolder(folder); })
        .method("GetSelectedFile", &TfrmReportDlg::GetSelectedFile)
        .method("FormCloseQuery", &TfrmReportDlg::FormCloseQuery)
        .method("BtnOKClick", &TfrmReportDlg::BtnOKClick)
        .method("TLDirTreeEditValidate", &TfrmReportDlg::TLDirTreeEditValidate)
        .method("SetLang", &TfrmReportDlg::SetLang);
    // The same text that FillTreeViewByFiles and the dialog write into a folder's type column, so
    // a script can compare a node's type with stFolder.
    r.registerConst(QStringLiteral("stFolder"), Variant(QString::fromLatin1(kFolderType)));
    rtti::VarInfo var;
    var.name = QStringLiteral("frmReportDlg");
    // Looks at the pointer on each read, so an object destroyed since the last assignment is no
    // longer handed out.
    var.get = [] { return Variant(ObjectPtr(rtti::NativeObject::of(reportDialogVariable().data()))); };
    // Assigning a null object empties the variable.
    var.set = [](const Variant& v) {
        const ObjectPtr o = v.toObject();
        reportDialogVariable() = o ? o->qobject() : nullptr;
    };
    r.registerVar(std::move(var));
}

// Has to follow the function above: a class, constant or variable added there needs its removal
// here, under the same name.
void unregisterReportRoutines()
{
    rtti::Registry& r = rtti::Registry::instance();
    r.unregisterClass(QStringLiteral("TfrmReportDlg"));
    r.unregisterGlobal(QStringLiteral("stFolder"));
    r.unregisterGlobal(QStringLiteral("frmReportDlg"));
}

namespace {
// The report unit starts with the running side and takes its class, constant and variable
// back when the running side ends.
[[maybe_unused]] const bool reportUnitRegistered = (kx::AddUnitInitialization(&registerReportRoutines, &unregisterReportRoutines), true);
} // namespace

} // namespace vmo::templates
