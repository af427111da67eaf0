// Loading, initialising and saving items: the script designer, the form from "RCDATA",
// the script from "SCRIPT", the header of a new script.

#include "framework/project/form_classes.h"
#include "framework/project/item_designer.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_operation.h"
#include "framework/project/kx_app.h"
#include "framework/project/project_item.h"
#include "framework/project/root_item.h"

#include "platform/base/clock.h"
#include "platform/base/format.h"
#include "platform/rtti/registry.h"
#include "platform/script/frontend.h"
#include "platform/storage/attribute_codec.h"
#include "platform/vcl/stream/component_text.h"

namespace vmo::kx {

namespace {

// Writes the same line to the Qt log and the debug log, headed by the item's path. The text is
// passed as an argument of "%s" because a path or message may itself contain percent signs.
void logProblem(TProjectItem& item, const QString& what)
{
    const QString text = QStringLiteral("%1: %2").arg(item.GetPath(), what);
    qWarning("%s", qPrintable(text));
    DebugLog(text);
}

// Opens a stream for writing from its start, creating it when missing.
HRESULT openForWriting(const stg::StoragePtr& storage, const QString& name, stg::StreamPtr& stream)
{
    // Any failure to open leads to the create call, not just a missing stream; STGM_CREATE then
    // replaces whatever has that name.
    HRESULT hr = storage->OpenStream(name, StgWrite, stream);
    if (Failed(hr))
        hr = storage->CreateStream(name, StgWrite | stg::STGM_CREATE, stream);
    return hr;
}

// The stream holds exactly `bytes` afterwards.
HRESULT replaceContent(const stg::StreamPtr& stream, const QByteArray& bytes)
{
    // Truncating first keeps the tail of a longer old text from surviving behind a shorter new
    // one. The first failing step ends the sequence and its error is returned.
    HRESULT hr = stream->SetSize(0);
    if (Succeeded(hr))
        hr = stream->Seek(0, stg::STREAM_SEEK_SET, nullptr);
    if (Succeeded(hr))
        hr = stream->Write(bytes);
    if (Succeeded(hr))
        hr = stream->Commit();
    return hr;
}

} // namespace

// ---- the script designer ----

void TProjectItem::CreateScripter()
{
    // Repeated calls keep the existing designer, with its script and callbacks.
    if (Designer)
        return;
    Designer = std::make_unique<TScriptDesigner>();
    script::Scripter& s = Designer->scripter();
    s.setLinkEvents(false);
    s.setName(GetPath());
    // The callbacks are kept by the designer and may be called late, so they hold a guarded
    // pointer and give nothing once the item is gone.
    QPointer<TProjectItem> self(this);
    s.scriptPathCallback = [self](QString& displayName, QString& path) {
        if (!self)
            return;
        // Only a root without a parent is known by its title and file; a root nested in another
        // item is described by caption and path like the rest.
        if (auto* root = qobject_cast<TRootItem*>(self.data()); root && !root->Parent()) {
            displayName = root->Title;
            path = root->FileName;
        } else {
            displayName = self->Caption;
            path = self->GetPath();
        }
    };
    // Finds the nearest ancestor that has a designer. Ancestors without one, such as folders, are
    // passed over, so a unit in a folder of an application gets the application's scripter.
    s.parentScripterCallback = [self]() -> script::Scripter* {
        for (TProjectItem* p = self ? self->Parent() : nullptr; p; p = p->Parent())
            if (p->Designer)
                return &p->Designer->scripter();
        return nullptr;
    };
    // A fresh instance of the kind's form class, owned by the caller; nil for kinds without one.
    s.ancestorFormCallback = [self]() -> QObject* { return self ? self->NewVCLObject() : nullptr; };
    // Changes reported while there is no form, or while it is being torn down, do not mark the
    // item as modified.
    Designer->OnChange = [self] {
        if (self && self->VCLObject && !self->VCLObject->destroying())
            self->Modified = true;
    };
}

void TProjectItem::DestroyScripter()
{
    Designer.reset();
}

// Returns null for an empty or unregistered class name, for a class without a factory, and for an
// object that is not a component, which is freed here. The caller owns the result.
vcl::Component* NewComponentOfClass(const QString& className)
{
    if (className.isEmpty())
        return nullptr;
    const rtti::ClassInfo* cls = rtti::Registry::instance().findClass(className);
    if (!cls || !cls->factory)
        return nullptr;
    rtti::CallArgs none;
    QObject* o = cls->factory(nullptr, none);
    auto* component = qobject_cast<vcl::Component*>(o);
    if (!component)
        delete o;
    return component;
}

vcl::Component* TProjectItem::NewVCLObject()
{
    vcl::Component* component = NewComponentOfClass(VCLClass);
    // The development environment designs forms: setters only store, nothing connects,
    // shows or fires.
    if (component && IdeRunning())
        component->setDesigning(true);
    return component;
}

// Rebuilds the list of modules whose components this item's form may name. The walk goes from the
// parent up to the root, adding at each level the ancestor's form and then those of its loaded
// children. For a form in a folder that means its neighbours in the folder first, then the
// application's form and the application's other children.
void TProjectItem::AddUsedModules()
{
    if (!Designer)
        return;
    Designer->ClearUsedModules();
    for (TProjectItem* p = m_parent; p; p = p->m_parent) {
        if (p->VCLObject)
            Designer->AddUsedModule(p->VCLObject);
        for (const auto& c : p->m_children)
            if (c.get() != this && c->Loaded && c->VCLObject)
                Designer->AddUsedModule(c->VCLObject);
    }
}

// Makes the form the item's own and shows it to the designer and scripter when there are any. The
// flag keeps the item registered as a notifier just once, however often a form is attached.
void TProjectItem::AttachForm(vcl::Component* form)
{
    VCLObject = form;
    if (Designer) {
        Designer->SetDesignedComponent(form);
        Designer->scripter().SetModule(form);
    }
    if (!m_notifierRegistered) {
        vcl::RegisterNotifier(this);
        m_notifierRegistered = true;
    }
}

// Undoes the registration and the designer's links but neither frees the form nor clears
// VCLObject.
void TProjectItem::DetachForm()
{
    if (m_notifierRegistered) {
        vcl::UnregisterNotifier(this);
        m_notifierRegistered = false;
    }
    if (Designer) {
        Designer->SetDesignedComponent(nullptr);
        Designer->scripter().SetModule(nullptr);
    }
}

// ---- content streams ----

HRESULT TProjectItem::LoadScriptText()
{
    // Needs the designer, so CreateScripter must have run. The stream is read before the scripter
    // is touched, and a read error leaves the current script as it was.
    QByteArray bytes;
    const HRESULT hr = readStream(Storage, QStringLiteral("SCRIPT"), bytes);
    if (Failed(hr))
        return hr;
    script::Scripter& s = Designer->scripter();
    s.clearScript();
    // The language belongs to the root, not to the item, and is set before the text. When it is
    // refused, the script stays empty and the load fails.
    if (!s.SetLanguage(rootLanguage())) {
        logProblem(*this, itemErrorText(*this, ITEM_E_LANGUAGE));
        return ITEM_E_LANGUAGE;
    }
    s.setScriptText(stg::decodeStoredText(bytes));
    return S_OK;
}

// Without a designer there is no text in memory, so the stored script is left alone and the call
// succeeds.
HRESULT TProjectItem::SaveScriptText()
{
    if (!Designer)
        return S_OK;
    stg::StreamPtr stream;
    HRESULT hr = openForWriting(Storage, QStringLiteral("SCRIPT"), stream);
    if (Succeeded(hr))
        hr = replaceContent(stream, stg::encodeStoredText(Designer->scripter().scriptText()));
    return hr;
}

// Fails only when the stream cannot be read. A missing form class or a damaged form is logged and
// kept in FormError, and the item still loads, without the form bit: contents of 7 become 6. The
// designer must exist, because module names are looked up in it.
HRESULT TProjectItem::LoadForm()
{
    QByteArray bytes;
    const HRESULT hr = readStream(Storage, QStringLiteral("RCDATA"), bytes);
    if (Failed(hr))
        return hr;
    FormError.clear();
    vcl::Component* form = NewVCLObject();
    if (!form) {
        FormError = QStringLiteral("the form class %1 is not registered").arg(VCLClass);
        Contents &= TItemContents(~contentBit(icVisual));
        logProblem(*this, QStringLiteral("the form class %1 is not registered; the item runs without its form").arg(VCLClass));
        return S_OK;
    }
    // Must come before the read, which resolves names of other modules through this list.
    AddUsedModules();
    QStringList skipped;
    try {
        vcl::ReadOptions options;
        TScriptDesigner* designer = Designer.get();
        options.findModule = [designer](const QString& name) { return designer->findUsedModule(name); };
        // A property the classes do not know (or cannot take) is reported and left out; the
        // rest of the form loads.
        options.skipProperty = [&skipped](const vcl::StreamError& e) { skipped << e.message(); };
        // References that cannot be resolved yet are collected on the root, since the module they
        // name may belong to another branch of the tree.
        if (TRootItem* root = rootItem())
            options.pending = &root->m_pendingReferences;
        vcl::readComponent(bytes, form, options);
    } catch (...) {
        // The stream stays as it is: without the form flag it is never written over.
        const QString message = exceptionMessage(std::current_exception());
        FormError = message;
        delete form;
        Contents &= TItemContents(~contentBit(icVisual));
        logProblem(*this, QStringLiteral("the form cannot be read (%1); the item runs without its form").arg(message));
        return S_OK;
    }
    // Cleared before the skipped properties are reported, because each report sets it again.
    m_formIncomplete = false;
    for (const QString& problem : skipped)
        SkippedFormProperty(problem);
    // Attached before resolving, so that forms already waiting for this one can find it by name.
    AttachForm(form);
    ResolvePendingReferences();
    return S_OK;
}

// Besides logging, this marks the form as incomplete, which makes SaveForm keep the stored text
// with the property that was left out.
void TProjectItem::SkippedFormProperty(const QString& problem)
{
    TRootItem* root = rootItem();
    logProblem(*this, QStringLiteral("form of %1, %2; skipped").arg(root ? root->FileName : Caption, problem));
    m_formIncomplete = true;
}

// Searches depth first, the item's own form before its children, ignoring case. With two forms of
// the same name the first in tree order wins.
vcl::Component* TProjectItem::FindLoadedModule(const QString& name)
{
    if (VCLObject && VCLObject->name().compare(name, Qt::CaseInsensitive) == 0)
        return VCLObject.data();
    for (const auto& c : m_children)
        if (vcl::Component* found = c->FindLoadedModule(name))
            return found;
    return nullptr;
}

// The form must not be null, since an item without a form would compare equal to it.
TProjectItem* TProjectItem::ItemOfForm(const vcl::Component* form)
{
    if (VCLObject == form)
        return this;
    for (const auto& c : m_children)
        if (TProjectItem* found = c->ItemOfForm(form))
            return found;
    return nullptr;
}

// A form may name a component of a module that loads after it (the main form's grid and
// the data module's data source); the reference waits on the root until that module's
// form is there.
void TProjectItem::ResolvePendingReferences()
{
    // Runs after each form is attached. What still finds no module stays on the root for the next
    // form; a reference that fails for good is charged to the item whose form holds it.
    TRootItem* root = rootItem();
    if (!root || root->m_pendingReferences.empty())
        return;
    root->m_pendingReferences.resolve([root](const QString& name) { return root->FindLoadedModule(name); },
        [root](vcl::Component* form, const vcl::StreamError& e) {
            if (TProjectItem* item = root->ItemOfForm(form))
                item->SkippedFormProperty(e.message());
        });
}

// Takes the leftovers off the root, so each is reported once, and marks the forms concerned as
// incomplete.
void TProjectItem::ReportPendingReferences()
{
    TRootItem* root = rootItem();
    if (!root)
        return;
    for (const auto& [form, error] : root->m_pendingReferences.takeUnresolved())
        if (TProjectItem* item = root->ItemOfForm(form))
            item->SkippedFormProperty(error.message());
}

HRESULT TProjectItem::SaveForm()
{
    vcl::Component* form = VCLObject.data();
    // A form being destroyed has lost its components already; the stored one stays. So does
    // the text of a form read without some of its properties.
    if (!form || form->destroying() || m_formIncomplete)
        return S_OK;
    QByteArray bytes;
    // The form is written to memory first, so an exception here leaves the stored stream
    // untouched.
    try {
        bytes = vcl::writeComponent(form);
    } catch (...) {
        logProblem(*this, QStringLiteral("the form cannot be written: %1").arg(exceptionMessage(std::current_exception())));
        return E_FAIL;
    }
    stg::StreamPtr stream;
    HRESULT hr = openForWriting(Storage, QStringLiteral("RCDATA"), stream);
    if (Succeeded(hr))
        hr = replaceContent(stream, bytes);
    return hr;
}

// Gives an empty text when the designer has no language frontend. Otherwise a comment header is
// followed by the language's own text for a new module called Name.
QString TProjectItem::NewScriptText()
{
    const script::Frontend* code = Designer ? Designer->codeDesigner() : nullptr;
    if (!code)
        return QString();
    const QString marker = code->commentMarker();
    const auto framed = [&marker](const QString& s) { return marker + s + marker; };
    const QString stars(50, u'*');
    // Padded to 20 characters, two for the colon and space, and 28 more make 50, the width of the
    // star lines. Longer captions are not cut and push the closing marker out.
    const QString lineFormat = QStringLiteral("%20s: %-28s");
    const QString kind = Factory ? Factory->Caption : QString();
    const QString today = formatDateTime(FormatSettings::invariant().shortDateFormat, Clock::current().now());
    QString header;
    header += framed(stars) + u'\r';
    header += framed(format(lineFormat, { Variant(kind), Variant(Caption) })) + u'\r';
    header += framed(format(lineFormat, { Variant(QStringLiteral("Дата создания")), Variant(today) })) + u'\r';
    header += framed(stars) + QStringLiteral("\n\r");
    return header + code->newModuleText(Name);
}

// ---- Load ----

HRESULT TProjectItem::Load()
{
    // Opened first so that the loads of the parent and children nested below share one write of
    // the file at the end.
    ItemOperation op;
    // References left pending by the forms are reported when the outermost load ends.
    struct LoadDepth {
        QPointer<TRootItem> root;
        TProjectItem* item;
        explicit LoadDepth(TProjectItem* i) : root(i->rootItem()), item(i)
        {
            if (root)
                ++root->m_loadDepth;
        }
        // For a root with one child loaded automatically the depth goes 1, 2, 1, 0, and only the
        // last step reports. Reporting earlier would condemn references to modules still to come.
        ~LoadDepth()
        {
            if (root && --root->m_loadDepth == 0)
                root->ReportPendingReferences();
        }
    } depth(this);
    HRESULT r = S_OK;
    if (m_parent && !m_parent->Loaded) {
        r = m_parent->Load();
        if (Failed(r))
            return op.finish(r);
    }
    // Read after the parent's load, which may already have loaded this item through AutoLoad.
    const bool wasLoaded = Loaded;
    if (!Loaded) {
        r = Storage ? S_OK : OpenStorage();
        if (Succeeded(r)) {
            Modified = false;
            if (hasForm() || hasScript())
                CreateScripter();
        }
        if (Succeeded(r) && hasScript())
            r = LoadScriptText();
        if (Succeeded(r) && hasForm())
            r = LoadForm();
        // Must be set before the children load: a child whose parent is not marked as loaded calls
        // the parent's Load again.
        Loaded = Succeeded(r);
        if (Loaded) {
            AfterLoad();
            // A child that fails to load does not fail its parent; its result is dropped. Indexing
            // with a fresh size check tolerates children added meanwhile.
            for (size_t i = 0; i < m_children.size(); ++i)
                if (m_children[i]->AutoLoad)
                    m_children[i]->Load();
        }
    }
    Unlock();
    // Unsaved changes of an item that was loaded already stay marked.
    if (!wasLoaded)
        Modified = false;
    return op.finish(r);
}

// ---- Init ----

HRESULT TProjectItem::Init()
{
    ItemOperation op;
    HRESULT r = S_OK;
    if (m_parent && !m_parent->Loaded)
        r = m_parent->Load();
    // A script in another language than the application's is never made.
    if (Succeeded(r) && !languageAvailable()) {
        logProblem(*this, itemErrorText(*this, ITEM_E_LANGUAGE));
        r = ITEM_E_LANGUAGE;
    }
    // Remembers that the storage was made here. If CreateStorage itself fails, an element of that
    // name may belong to something else and must not be destroyed below.
    bool created = false;
    if (Succeeded(r)) {
        r = CreateStorage();
        created = Succeeded(r);
    }
    if (Succeeded(r))
        r = Storage->SetClass(ClassID);
    if (Succeeded(r))
        r = InitAttributes();
    if (Succeeded(r))
        r = CreateChildren();
    if (Succeeded(r) && (hasForm() || hasScript()))
        CreateScripter();
    if (Succeeded(r) && hasForm()) {
        stg::StreamPtr stream;
        r = Storage->CreateStream(QStringLiteral("RCDATA"), StgReadWrite | stg::STGM_CREATE, stream);
        vcl::Component* form = Succeeded(r) ? NewVCLObject() : nullptr;
        // A new item, unlike a loaded one, cannot go without its form, so an unregistered class is
        // an error here.
        if (Succeeded(r) && !form)
            r = REGDB_E_CLASSNOTREG;
        if (form) {
            // A form class with a built-in layout: the new item starts from it.
            if (const QByteArray layout = InitialLayout(VCLClass); !layout.isEmpty()) {
                try {
                    vcl::readComponent(layout, form);
                } catch (...) {
                    logProblem(*this, QStringLiteral("the initial layout of %1 cannot be read: %2")
                                          .arg(VCLClass, exceptionMessage(std::current_exception())));
                    delete form;
                    form = nullptr;
                    r = E_FAIL;
                }
            }
        }
        if (form) {
            // A name the form refuses with an exception is replaced by a unique one derived from
            // it.
            try {
                form->setName(Name);
            } catch (const std::exception&) {
                form->setName(Designer->UniqueName(Name));
            }
            AddUsedModules();
            AttachForm(form);
            // Streams are opened exclusively and SaveForm opens "RCDATA" again, so this one has to
            // be released first.
            stream.reset();
            r = SaveForm();
        }
    }
    if (Succeeded(r) && hasScript()) {
        stg::StreamPtr stream;
        r = Storage->CreateStream(QStringLiteral("SCRIPT"), StgReadWrite | stg::STGM_CREATE, stream);
        if (Succeeded(r)) {
            script::Scripter& s = Designer->scripter();
            // The header and module text come from the language's frontend, so the language is set
            // before NewScriptText is called.
            if (!s.SetLanguage(rootLanguage()))
                r = ITEM_E_LANGUAGE;
        }
        if (Succeeded(r)) {
            script::Scripter& s = Designer->scripter();
            s.setScriptText(NewScriptText());
            r = replaceContent(stream, stg::encodeStoredText(s.scriptText()));
        }
    }
    // The item's own storage is released before the parent deletes the element. An item without a
    // parent has nothing to delete from.
    if (Failed(r) && created && m_parent) {
        // Nothing half-made stays in the file.
        Storage.reset();
        if (m_parent->Storage)
            m_parent->Storage->DestroyElement(Caption);
    }
    Unlock();
    r = op.finish(r);
    // Decided after finish, so an error in writing the file also leaves the item unloaded.
    Loaded = Succeeded(r);
    Modified = true;
    if (Loaded)
        AfterLoad();
    return r;
}

// ---- Save ----

HRESULT TProjectItem::Save()
{
    ItemOperation op;
    // The hook runs before anything is written, so changes it makes to the item are still saved.
    if (OnItemSave)
        OnItemSave(this);
    HRESULT r = Storage ? S_OK : OpenStorage();
    if (Succeeded(r))
        r = WriteAttributes();
    // An item that was never loaded has only its attributes written; its stored form and script
    // stay as they are.
    if (Succeeded(r) && Loaded) {
        if (hasForm())
            r = SaveForm();
        if (Succeeded(r) && hasScript())
            r = SaveScriptText();
    }
    // Runs even after a failure, but its error counts only when nothing failed before it.
    const HRESULT unlocked = Unlock();
    if (Succeeded(r))
        r = unlocked;
    r = op.finish(r);
    // Unsaved changes stay marked when the file could not be written.
    if (Succeeded(r))
        Modified = false;
    return r;
}

// Saves the descendants but not the item itself, stopping at the first error. Attributes are
// written for every child reached, contents only for loaded and modified ones. The recursion also
// enters unmodified children, since a changed item may lie deeper.
HRESULT TProjectItem::SaveChildren()
{
    ItemOperation op;
    HRESULT r = S_OK;
    for (size_t i = 0; i < m_children.size() && Succeeded(r); ++i) {
        TProjectItem* c = m_children[i].get();
        r = c->WriteAttributes();
        if (Succeeded(r) && c->Loaded && c->Modified)
            r = c->Save();
        if (Succeeded(r))
            r = c->SaveChildren();
    }
    const HRESULT unlocked = Unlock();
    if (Succeeded(r))
        r = unlocked;
    return op.finish(r);
}

} // namespace vmo::kx
