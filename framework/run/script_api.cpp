/*
 * Puts the project model within reach of scripts. registerProjectModelScripting is the entry: it
 * runs the register functions once, and they fill the process's rtti registry with constants,
 * classes and code templates. The bindings are thin: they forward to the item's own methods or to
 * free functions taking the item, and turn result codes into integers and objects into variants.
 * Reads and writes of a TIniFileObject pass through ini(), which picks the object's own file or
 * the current one of its root.
 */
#include "framework/run/script_api.h"

#include "framework/run/about_box.h"
#include "framework/run/debug_object.h"
#include "framework/project/form_items.h"
#include "framework/run/item_script.h"
#include "framework/run/project_open.h"
#include "framework/project/projects.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/application.h"

namespace vmo::kx {

// ---- TIniFile ----

TIniFileObject::TIniFileObject(const QString& fileName, QObject* parent) : QObject(parent), m_own(std::make_unique<IniFile>(fileName)) { }

// The root is the parent as well as the target: the object goes with the root, and rootIni finds
// it again among the root's children. m_ofRoot is kept apart because m_root turns null when the
// root is gone, which must not look like a file of its own.
TIniFileObject::TIniFileObject(TRootItem* root) : QObject(root), m_root(root), m_ofRoot(true) { }

// Resolved anew at each call instead of kept as a reference, because the root may replace its
// IniFileObj. The kind is tested first: an object of a root has no m_own, so a vanished root has
// to end in a script error, not in a fall back to m_own.
IniFile& TIniFileObject::ini()
{
    if (!m_ofRoot)
        return *m_own;
    if (!m_root)
        throw rtti::Error(rtti::objectDestroyedText());
    // The root's INI file is made on first use if the root has none yet.
    if (!m_root->IniFileObj)
        m_root->CreateIniFile();
    return *m_root->IniFileObj;
}

QString TIniFileObject::FileName() const
{
    // Asks for the name without going through ini(), so it neither creates the root's INI file nor
    // raises: a vanished root gives an empty name.
    if (!m_ofRoot)
        return m_own->fileName();
    return m_root ? m_root->SideFileName() : QString();
}

// These calls hold no state between them. A script may keep the object while its root changes
// files, and the next call reaches the new one.
QString TIniFileObject::ReadString(const QString& s, const QString& k, const QString& d) { return ini().ReadString(s, k, d); }
void TIniFileObject::WriteString(const QString& s, const QString& k, const QString& v) { ini().WriteString(s, k, v); }
int TIniFileObject::ReadInteger(const QString& s, const QString& k, int d) { return ini().ReadInteger(s, k, d); }
void TIniFileObject::WriteInteger(const QString& s, const QString& k, int v) { ini().WriteInteger(s, k, v); }
bool TIniFileObject::ReadBool(const QString& s, const QString& k, bool d) { return ini().ReadBool(s, k, d); }
void TIniFileObject::WriteBool(const QString& s, const QString& k, bool v) { ini().WriteBool(s, k, v); }
double TIniFileObject::ReadFloat(const QString& s, const QString& k, double d) { return ini().ReadFloat(s, k, d); }
void TIniFileObject::WriteFloat(const QString& s, const QString& k, double v) { ini().WriteFloat(s, k, v); }
bool TIniFileObject::SectionExists(const QString& s) { return ini().SectionExists(s); }
bool TIniFileObject::ValueExists(const QString& s, const QString& k) { return ini().ValueExists(s, k); }
void TIniFileObject::EraseSection(const QString& s) { ini().EraseSection(s); }
void TIniFileObject::DeleteKey(const QString& s, const QString& k) { ini().DeleteKey(s, k); }

namespace {

// Turns a null item into an error the script can see, before the item is dereferenced. It hands
// the item back so that a binding can write *need(i) in place.
TProjectItem* need(TProjectItem* item)
{
    if (!item)
        throw rtti::Error(rtti::objectDestroyedText());
    return item;
}

// The root's INI object for scripts, made once per root.
TIniFileObject* rootIni(TRootItem* root)
{
    // Looks no deeper than the root's own children, so an INI object owned by something further
    // down is not taken for the root's.
    if (auto* existing = root->findChild<TIniFileObject*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TIniFileObject(root);
}

void registerIniClass()
{
    rtti::ClassBinding<TIniFileObject>(QStringLiteral("TIniFile"), QStringLiteral("TObject"))
        .factory([](QObject*, rtti::CallArgs& args) -> QObject* {
            // Checked before args[0] is read. Arguments after the first are ignored.
            if (args.count < 1)
                throw rtti::Error(QStringLiteral("Not enough actual parameters"));
            // Made without a parent: the owner passed to the factory is not used, so destroying
            // that owner does not take the INI object along.
            return new TIniFileObject(args[0].toString());
        })
        .property("FileName", &TIniFileObject::FileName)
        .method("ReadString", &TIniFileObject::ReadString)
        .method("WriteString", &TIniFileObject::WriteString)
        .method("ReadInteger", &TIniFileObject::ReadInteger)
        .method("WriteInteger", &TIniFileObject::WriteInteger)
        .method("ReadBool", &TIniFileObject::ReadBool)
        .method("WriteBool", &TIniFileObject::WriteBool)
        .method("ReadFloat", &TIniFileObject::ReadFloat)
        .method("WriteFloat", &TIniFileObject::WriteFloat)
        .method("SectionExists", &TIniFileObject::SectionExists)
        .method("ValueExists", &TIniFileObject::ValueExists)
        .method("EraseSection", &TIniFileObject::EraseSection)
        .method("DeleteKey", &TIniFileObject::DeleteKey);
}

void registerConstants()
{
    rtti::Registry& r = rtti::Registry::instance();
    r.registerConst(QStringLiteral("True"), Variant(true));
    r.registerConst(QStringLiteral("False"), Variant(false));
    // The position is the value scripts see: isNone is 0, isRunning 3 and isDeleting 4. The State
    // property returns int(i->State), so this order has to follow the C++ enumeration, and the
    // loop below has to cover as many names as stand here.
    const char* const states[] = { "isNone", "isDesigning", "isEditing", "isRunning", "isDeleting" };
    for (int i = 0; i < 5; ++i)
        r.registerConst(QString::fromLatin1(states[i]), Variant(i));
}

void registerMetaInfo()
{
    // Value is read and written directly on the object, while Name and Description go through
    // their setters. Index has no setter and is read-only for scripts.
    rtti::ClassBinding<TMetaInfo>(QStringLiteral("TMetaInfo"), QStringLiteral("TObject"))
        .property("Value", [](TMetaInfo* m) { return m->Value; }, [](TMetaInfo* m, const Variant& v) { m->Value = v; })
        .property("Name", &TMetaInfo::Name, &TMetaInfo::SetName)
        .property("Description", &TMetaInfo::Description, &TMetaInfo::SetDescription)
        .property("Index", &TMetaInfo::GetIndex);
}

template <class Item>
void addShowMethods(rtti::ClassBinding<Item>& b)
{
    // A template, so that the bindings take the concrete item class and form and event items share
    // one list. Run gives its result code as an integer; ShowModal passes on the result of the
    // modal form.
    b.method("Run", [](Item* i) { return int(i->Run()); })
        .method("Show", [](Item* i) { ShowItemForm(*need(i)); })
        .method("ShowModal", [](Item* i) { return ShowItemFormModal(*need(i)); })
        .method("Release", [](Item* i) { i->ReleaseByMarsten(); });
}

void registerItems()
{
    using rtti::ClassBinding;
    // Some script names differ from the C++ method they reach: Load calls RunScript, SaveMetaInfo
    // calls WriteMetaInfo and Release calls ReleaseByMarsten. Result codes arrive as integers, 0
    // for S_OK and negative for a failure. Items is the default member, so root("Orders") means
    // the same as root.Items("Orders").
    ClassBinding<TProjectItem>(QStringLiteral("TProjectItem"), QStringLiteral("TObject"))
        .property("Index", &TProjectItem::GetIndex, &TProjectItem::SetIndex)
        .property("ItemCount", &TProjectItem::GetItemCount)
        .property("Name", [](TProjectItem* i) { return i->Name; })
        .property("ItemCaption", [](TProjectItem* i) { return i->Caption; })
        .property("ItemPath", &TProjectItem::GetPath)
        .property("Script", [](TProjectItem* i) { return i->Script; })
        .property("VCLObject", [](TProjectItem* i) { return rtti::VarFromObject(i->VCLObject.data()); })
        .property("MetaInfoCount", &TProjectItem::GetMetaInfoCount)
        .property("Loaded", [](TProjectItem* i) { return i->Loaded; })
        .property("State", [](TProjectItem* i) { return int(i->State); })
        .indexed("Items", [](TProjectItem* i, const Variant& key) {
            // A key that finds no child gives Null instead of an error, so a script can test for
            // it.
            TProjectItem* child = i->GetItems(key);
            return child ? itemVariant(child) : Variant::null();
        })
        .isDefault()
        .indexed("MetaInfo", [](TProjectItem* i, const Variant& key) { return rtti::VarFromObject(i->GetMetaInfos(key)); })
        .method("Load", [](TProjectItem* i) { return int(i->RunScript()); })
        .method("UnLoad", [](TProjectItem* i) { return int(i->Unload()); })
        .method("Save", [](TProjectItem* i) { return int(i->Save()); })
        .method("LoadMetaInfo", [](TProjectItem* i) { return int(i->LoadMetaInfo()); })
        .method("SaveMetaInfo", [](TProjectItem* i) { return int(i->WriteMetaInfo()); })
        .method("Run", [](TProjectItem* i) { return int(i->Run()); })
        .method("CreateNew", [](TProjectItem* i) { return itemVariant(i->CreateNew()); })
        .method("Release", &TProjectItem::ReleaseByMarsten)
        .method("GetItem", [](TProjectItem* i, const QString& path, bool newInstance) { return itemVariant(i->GetItem(path, newInstance)); })
        .method("ItemByName", [](TProjectItem* i, const QString& name) { return itemVariant(i->ItemByName(name)); })
        .method("Unlock", [](TProjectItem* i) { i->Unlock(); })
        .method("RefEvent", [](TProjectItem* i, QObject* component, const QString& event, const QString& proc) {
            RefEvent(*i, component, event, proc);
        })
        .method("EvaluateScript", [](TProjectItem* i, const QString& expression) { return EvaluateScript(*i, expression); });

    // These properties have a getter alone, so scripts cannot rename or move an application.
    // IniFile hands out the same object at each read, made at the first.
    ClassBinding<TRootItem>(QStringLiteral("TRootItem"), QStringLiteral("TProjectItem"))
        .property("Title", [](TRootItem* r) { return r->Title; })
        .property("FileName", [](TRootItem* r) { return r->FileName; })
        .property("FilePath", &TRootItem::FilePath)
        .property("IniFile", [](TRootItem* r) { return rtti::VarFromObject(rootIni(r)); })
        .method("ShowAboutBox", [](TRootItem* r) { ShowAppAbout(r); });
    ClassBinding<TStdApplicationItem>(QStringLiteral("TStdApplicationItem"), QStringLiteral("TRootItem"));

    // Kept in a variable because addShowMethods adds to the same binding before the form's own
    // methods follow.
    ClassBinding<TFormItem> form(QStringLiteral("TFormItem"), QStringLiteral("TProjectItem"));
    addShowMethods(form);
    form.method("Loadresource", [](TFormItem* i) { ItemLoadresource(*i); })
        .method("ShowSearchPanel", [](TFormItem* i, int mode) { ItemShowSearchPanel(*i, mode); })
        .method("SetResources", [](TFormItem* i, int lang) { ItemSetResources(*i, lang); })
        .method("GetSearchtext", [](TFormItem* i) { return ItemGetSearchtext(*i); })
        .method("SetFormParams",
            [](TFormItem* i, QObject* o1, QObject* o2, QObject* o3, const Variant& v1, const Variant& v2, const Variant& v3,
                const Variant& v4, const Variant& v5, const Variant& v6,
                const Variant& v7) { ItemSetFormParams(*i, o1, o2, o3, v1, v2, v3, v4, v5, v6, v7); });
    ClassBinding<TEventItem> event(QStringLiteral("TEventItem"), QStringLiteral("TProjectItem"));
    addShowMethods(event);
    // A data module has nothing to show, so it gets no show methods beyond what TProjectItem
    // offers.
    ClassBinding<TDataModuleItem>(QStringLiteral("TDataModuleItem"), QStringLiteral("TProjectItem"));
}

void registerApplicationAdditions()
{
    // Adds to the application class under its existing script name instead of registering a second
    // class.
    rtti::ClassBinding<vcl::Application>::extend(QStringLiteral("TApplication"))
        .indexed("Projects", [](vcl::Application*, int index) {
            TRootItem* root = Projects().at(index);
            // With two applications open the indexes 0 and 1 are valid; Projects(2) raises "List
            // index out of bounds (2)" in the script.
            if (!root)
                throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
            return itemVariant(root);
        })
        .property("ProjectCount", [](vcl::Application*) { return Projects().count(); })
        .method("LoadProject", [](vcl::Application*, const QString& fileName, bool newInstance) {
            return itemVariant(LoadProject(fileName, newInstance));
        });
}

void registerCodeTemplates()
{
    // Line breaks in templates are a line feed followed by a carriage return.
    const QString br = QStringLiteral("\n\r");
    // The line break is captured by value because the procedure may be called long after this
    // function has returned. The template for "sub" becomes "sub |", a line feed, a carriage
    // return and "end sub".
    rtti::RegisterTemplatesProc(QStringLiteral("VBScript"), [br](std::vector<rtti::CodeTemplate>& out) {
        out.push_back({ QStringLiteral("sub"), QString(), QStringLiteral("sub |") + br + QStringLiteral("end sub") });
        out.push_back({ QStringLiteral("func"), QString(), QStringLiteral("function |") + br + QStringLiteral("end function") });
    });
    rtti::RegisterTemplatesProc(QStringLiteral("JavaScript"), [br](std::vector<rtti::CodeTemplate>& out) {
        out.push_back({ QString(), QStringLiteral("function declaration"), QStringLiteral("function |{") + br + QStringLiteral("}") });
        out.push_back({ QStringLiteral("if..else"), QString(), QStringLiteral("if (|)") + br + QStringLiteral("else") });
    });
}

} // namespace

void registerProjectModelScripting()
{
    static bool done = false;
    if (done)
        return;
    // Set before the registrations, so a call that arrives while they run returns at once instead
    // of registering twice.
    done = true;
    registerConstants();
    registerIniClass();
    registerMetaInfo();
    registerItems();
    registerApplicationAdditions();
    registerCodeTemplates();
    registerDebugObject();
}

} // namespace vmo::kx
