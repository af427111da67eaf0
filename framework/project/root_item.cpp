/*
 * Implements the root of an application tree, whose storage is the application file itself and
 * whose settings are attribute streams added to those of the base item. LoadAttributes and
 * WriteAttributes carry the same ten settings between the fields and the file. Init and Load open
 * the .ini side file, and Unload closes it. The application kind at the end ties its loaded form
 * back to the item.
 */
#include "framework/project/root_item.h"

#include "framework/dialogs/project_props.h"

#include "framework/project/item_attributes.h"
#include "framework/project/item_designer.h"
#include "framework/project/item_operation.h"
#include "framework/project/kx_app.h"
#include "framework/project/projects.h"

#include "platform/storage/project_password.h"
#include "platform/storage/stg_utils.h"
#include "platform/vcl/application.h"

#include <QFileInfo>

namespace vmo::kx {

// IsReservedStreamName checks against this list, while LoadAttributes and WriteAttributes spell
// the same names out themselves. A new attribute has to be added in all three places, and the
// array size here and in the header raised with it.
const char* const RootAttributeNames[10] = { "Caption", "Title", "Language", "HelpFile", "ShowSplash", "Packages",
    "ProjectProtect", "PasswordProtect", "HideTraceProtect", "HideMainCheckBox" };

TRootItem::TRootItem()
{
    FreeOnUnload = true;
}

TRootItem::~TRootItem()
{
    // Normally Projects frees the root and has unlisted it already.
    Projects().forget(this);
    Packages.clear();
    IniFileObj.reset();
}

void TRootItem::Initialize()
{
    TProjectItem::Initialize();
    Packages.clear();
    IniFileObj.reset();
    FreeOnUnload = true;
}

QString TRootItem::SideFileName() const
{
    // Only the last extension is replaced: "data/shop.v2.vlap" has a 12-character name, so the
    // first 17 - 12 = 5 characters "data/" are kept as typed and the result is "data/shop.v2.ini".
    // A name whose only dot comes first, such as ".vlap", counts as having no extension and
    // becomes ".vlap.ini".
    const QFileInfo info(FileName);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString folder = FileName.left(FileName.size() - name.size());
    return folder + base + QStringLiteral(".ini");
}

QString TRootItem::FilePath() const
{
    // absolutePath ends in a slash only for a root folder such as "/", hence the test before
    // adding one. A relative FileName is resolved against the current directory here, unlike in
    // SideFileName.
    const QString folder = QFileInfo(FileName).absolutePath();
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

void TRootItem::CreateIniFile()
{
    IniFileObj = std::make_unique<IniFile>(SideFileName());
}

void TRootItem::CloseIniFile()
{
    IniFileObj.reset();
}

HRESULT TRootItem::Unload()
{
    if (!Loaded)
        return S_OK;
    // The root's own cleanup has to precede the base call: with FreeOnUnload set, the base unload
    // may destroy this object, so no member can be used after it.
    CloseIniFile();
    for (int i = 0; i < Packages.count(); ++i)
        Packages.setInfo(i, nullptr);
    return TProjectItem::Unload();
}

HRESULT TRootItem::OpenStorage()
{
    // An open storage is reused, so repeated calls do not open the file again.
    if (Storage)
        return S_OK;
    return StgUtils::OpenRootStorage(FileName, Storage);
}

HRESULT TRootItem::CreateStorage()
{
    Storage.reset();
    return StgUtils::CreateRootStorage(FileName, Storage, ReplaceFileOnCreate ? StgUtils::IfExists::Replace : StgUtils::IfExists::Fail);
}

void TRootItem::InitMetaInfo()
{
    TProjectItem::InitMetaInfo();
    const struct {
        const char* name;
        const char* description;
        QString value;
    } defaults[] = {
        { "Company", "Компания-производитель", SCompany },
        { "Author", "Разработчик", SUserName },
        { "Version", "Версия", QStringLiteral("1.0 beta") },
        { "ProductName", "Приложение Велмора", QStringLiteral("Приложение Велмора") },
        { "ReleaseYear", "Год выпуска", QStringLiteral("2013") },
        { "ProductInfo", "Дополнительные сведения о продукте", QStringLiteral("Проект в стадии разработки") },
    };
    // The names are plain ASCII, but the descriptions contain Cyrillic and have to be decoded as
    // UTF-8.
    for (const auto& d : defaults)
        AddValue(QString::fromLatin1(d.name), QString::fromUtf8(d.description), Variant(d.value));
}

HRESULT TRootItem::Init()
{
    const HRESULT hr = TProjectItem::Init();
    if (Succeeded(hr))
        CreateIniFile();
    return hr;
}

HRESULT TRootItem::Load()
{
    const HRESULT hr = TProjectItem::Load();
    // The side file may be open already, for example from Init, and is then kept.
    if (Succeeded(hr) && !IniFileObj)
        CreateIniFile();
    return hr;
}

HRESULT TRootItem::EditProps()
{
    if (ItemDesignerHost* host = itemDesignerHost()) {
        const HRESULT hr = host->editProps(*this);
        // E_NOTIMPL means the host has no editor for this item, so the built-in dialog is shown.
        // Any other result, failures included, is final.
        if (hr != E_NOTIMPL)
            return hr;
    }
    return ShowProjectProps(*this);
}

HRESULT TRootItem::Rename(const QString& newCaption)
{
    // The root's caption lives only in its "Caption" attribute.
    ItemOperation op;
    Caption = newCaption;
    HRESULT hr = WriteAttributes();
    // The storage is released even when the write failed, and the write's error takes precedence
    // over the one from Unlock.
    const HRESULT unlocked = Unlock();
    if (Succeeded(hr))
        hr = unlocked;
    return op.finish(hr);
}

HRESULT TRootItem::Delete(std::unique_ptr<TProjectItem>& detached)
{
    // A root has no parent to be detached from, so the caller gets an empty pointer together with
    // the refusal.
    detached.reset();
    return E_NOTIMPL;
}

bool TRootItem::IsReservedStreamName(const QString& name) const
{
    if (TProjectItem::IsReservedStreamName(name))
        return true;
    for (const char* n : RootAttributeNames)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

HRESULT TRootItem::LoadAttributes()
{
    const HRESULT hr = TProjectItem::LoadAttributes();
    if (Failed(hr))
        return hr;
    Caption = readTextAttr(*this, QStringLiteral("Caption"), Caption);
    // Caption has to be read first because it is the fallback for Title: a file with the caption
    // "Shop" and no title attribute gets the title "Shop". A missing caption leaves the value the
    // field already had.
    Title = readTextAttr(*this, QStringLiteral("Title"), Caption);
    Language = readTextAttr(*this, QStringLiteral("Language"), DefaultScript);
    HelpFile = readTextAttr(*this, QStringLiteral("HelpFile"), QString());
    ShowSplash = readBoolAttr(*this, QStringLiteral("ShowSplash"), false);
    Packages.setText(readTextAttr(*this, QStringLiteral("Packages"), QString()));
    ProjectProtect = readBoolAttr(*this, QStringLiteral("ProjectProtect"), false);
    Password = readTextAttr(*this, QStringLiteral("PasswordProtect"), QString());
    ShowInTray = readBoolAttr(*this, QStringLiteral("HideTraceProtect"), true);
    HideMainForm = readBoolAttr(*this, QStringLiteral("HideMainCheckBox"), false);
    // Overrides whatever the base class has read.
    AutoLoad = false;
    return S_OK;
}

HRESULT TRootItem::WriteAttributes()
{
    ItemOperation op;
    HRESULT hr = TProjectItem::WriteAttributes();
    const std::pair<const char*, Variant> values[] = {
        { "Title", Variant(Title) },
        { "Caption", Variant(Caption) },
        { "HelpFile", Variant(HelpFile) },
        { "Language", Variant(Language) },
        { "Packages", Variant(Packages.text()) },
        { "ShowSplash", Variant(ShowSplash) },
        { "ProjectProtect", Variant(ProjectProtect) },
        { "PasswordProtect", Variant(Password) },
        { "HideTraceProtect", Variant(ShowInTray) },
        { "HideMainCheckBox", Variant(HideMainForm) },
    };
    // hr starts with the base class's result, so none of the ten values is written when the base
    // attributes failed, and the first failed value ends the loop.
    for (const auto& [name, value] : values) {
        if (Failed(hr))
            break;
        hr = WriteValue(QString::fromLatin1(name), value);
    }
    return op.finish(hr);
}

TProjectItem* TRootItem::CreateNew()
{
    // The second instance is read from the file and listed in Projects as a root of its own; no
    // field is copied from this one. A failed open raises, so null is not returned.
    TRootItem* second = OpenRootItem(FileName);
    second->FreeOnUnload = true;
    return second;
}

void TRootItem::SetPassword(const QString& plain)
{
    // An empty password is stored as an empty string, not as the digest of one, which is how "no
    // password" stays recognisable.
    Password = plain.isEmpty() ? QString() : stg::makePasswordDigest(plain);
}

bool TRootItem::CheckPassword(const QString& typed) const
{
    return stg::passwordMatches(typed, Password);
}

// ---- TStdApplicationItem ----

TStdApplicationItem::TStdApplicationItem() = default;

bool TStdApplicationItem::GetIsMainForm() const
{
    vcl::Application* app = currentApplication();
    return app && VCLObject && static_cast<QObject*>(app->mainForm()) == VCLObject.data();
}

void TStdApplicationItem::AfterLoad()
{
    // A form that does not implement ItemBoundComponent, or no form at all, gives null here and is
    // left unbound.
    if (auto* bound = dynamic_cast<ItemBoundComponent*>(VCLObject.data()))
        bound->setFormItem(this);
}

} // namespace vmo::kx
