/*
 * Finds or makes the root of an application, saves it under another file name and runs it.
 * LoadProject looks through the open roots before it opens a file, while CreateNewProject fills a
 * fresh root, calls Init and frees the root again on failure. The package list travels in the side
 * file: merged before a root is opened, written after one is created, and carried from the old
 * side file to the new one by SaveAs.
 */
#include "framework/run/project_open.h"

#include "framework/run/about_box.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_operation.h"
#include "framework/run/main_form.h"
#include "framework/project/package_loader.h"
#include "framework/project/projects.h"

#include "platform/storage/stg_utils.h"
#include "platform/vcl/application.h"

#include <QFileInfo>

namespace vmo::kx {

namespace {

// One spelling per file: the canonical path when the file exists, else the absolute one.
QString canonicalName(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    // SaveAs compares a target that may not exist yet. canonicalFilePath is empty there, and
    // without the fallback two missing files would count as the same.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The application file name with the extension ".ini", as TRootItem::SideFileName.
QString sideFileOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    // The dot is sought in the bare name, so "/a.b/shop" gives "/a.b/shop.ini". A dot in front
    // starts no extension: ".shop" gives ".shop.ini".
    const qsizetype dot = name.lastIndexOf(u'.');
    return fileName.left(fileName.size() - name.size()) + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".ini");
}

} // namespace

TRootItem* LoadProject(const QString& fileName, bool newInstance)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return nullptr;
    const QString file = canonicalName(fileName);
    if (!newInstance)
        for (int i = 0; i < Projects().count(); ++i)
            if (TRootItem* root = Projects().at(i); canonicalName(root->FileName) == file)
                return root;
    // The packages come before any item is made: their classes may be needed.
    const QString side = sideFileOf(file);
    MergePackagesConfig(IniFile(side), side);
    return OpenRootItem(file);
}

TRootItem* CreateNewProject(const Guid& classId, const QString& fileName, const QString& language, const QString& name,
    const QString& caption, bool replaceExisting)
{
    TRootItem* root = CreateProject(classId);
    // Turns null if the root is destroyed during creation, so that the handler below does not
    // touch a dead object.
    QPointer<TRootItem> alive(root);
    HRESULT hr = S_OK;
    try {
        root->FileName = QFileInfo(fileName).absoluteFilePath();
        root->Caption = caption;
        root->Title = caption;
        root->SetName(name);
        root->Language = language;
        root->ReplaceFileOnCreate = replaceExisting;
        InitProjectConfig(root->Packages);
        root->copyHooksFrom(ProjectItemManager());
        hr = root->Init();
        if (Succeeded(hr)) {
            IniFile side(root->SideFileName());
            SaveProjectConfig(side, root->Packages);
        }
        root->Unlock();
    } catch (...) {
        if (alive) {
            alive->Unlock();
            Projects().free(alive.data());
        }
        throw;
    }
    if (Failed(hr)) {
        // The text is read from the root, so it is built before the root is freed.
        const QString text = itemErrorText(*root, hr);
        Projects().free(root);
        throw OleError(hr, QStringLiteral("%1: %2").arg(fileName, text));
    }
    return root;
}

HRESULT TRootItem::SaveAs(const QString& fileName)
{
    // Read while FileName still leads to the old side file; the list is written to the new one at
    // the end.
    LoadProjectConfig(IniFile(SideFileName()), Packages);
    HRESULT r = Save();
    if (Succeeded(r))
        r = SaveChildren();
    const QString target = QFileInfo(fileName).absoluteFilePath();
    // The storage must not be copied onto itself: for the same file the plain save above is the
    // whole job.
    if (Failed(r) || canonicalName(target) == canonicalName(FileName))
        return r;
    {
        // The target is made anew and replaces an existing file whole when committed.
        ItemOperation op;
        stg::StoragePtr copy;
        r = StgUtils::CreateRootStorage(target, copy, StgUtils::IfExists::Replace);
        if (Succeeded(r))
            r = Storage ? S_OK : OpenStorage();
        if (Succeeded(r))
            r = Storage->CopyTo(*copy);
        if (Succeeded(r))
            r = copy->Commit();
        copy.reset();
        Unlock();
        r = op.finish(r);
    }
    if (Failed(r))
        return r;
    // Changed only after the commit, so a failed copy leaves the root on its old file, and before
    // SideFileName is asked again, which follows the new name.
    FileName = target;
    IniFile side(SideFileName());
    SaveProjectConfig(side, Packages);
    if (Loaded)
        CreateIniFile();
    return S_OK;
}

HRESULT TStdApplicationItem::Run()
{
    vcl::Application* app = currentApplication();
    if (app) {
        app->setTitle(Title);
        app->setHelpFile(HelpFile);
    }
    // Kept in a local so that hiding matches showing even if ShowSplash changes during the run.
    const bool splash = ShowSplash && app;
    if (splash)
        ShowAppSplash(this);
    HRESULT hr = S_OK;
    try {
        // The main form is the application's main form before its handlers run, so that its
        // OnCreate can open MDI children; the first application takes the role.
        if (!Loaded && Succeeded(hr = Load()))
            if (auto* main = qobject_cast<TMainForm*>(VCLObject.data()); main && app && !app->mainForm())
                main->ActivateMainForm();
        if (Succeeded(hr))
            hr = TRootItem::Run();
        // Stricter than Succeeded: another success code, such as S_FALSE, shows no main form here.
        if (hr == S_OK)
            if (auto* main = qobject_cast<TMainForm*>(VCLObject.data())) {
                main->ActivateMainForm();
                if (app && app->showMainForm())
                    main->show();
            }
    } catch (...) {
        if (splash)
            HideAppSplash();
        throw;
    }
    if (splash)
        HideAppSplash();
    return hr;
}

} // namespace vmo::kx
