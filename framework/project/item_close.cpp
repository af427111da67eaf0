// Closing, unloading, releasing, renaming, copying and deleting items, and extra instances.

#include "framework/project/debug_info.h"
#include "framework/project/item_designer.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_operation.h"
#include "framework/project/kx_app.h"
#include "framework/project/project_item.h"
#include "framework/project/projects.h"
#include "framework/project/tree_helpers.h"

#include "platform/base/prompter.h"
#include "platform/rtti/dispatch.h"
#include "platform/script/frontend.h"
#include "platform/vcl/application.h"

#include <QCoreApplication>

namespace vmo::kx {

namespace {

// Ends the application's message loop when it leaves scope armed, also on an exception.
class TerminateGuard {
public:
    ~TerminateGuard()
    {
        if (m_armed)
            if (vcl::Application* app = currentApplication())
                app->terminate();
    }
    void arm() { m_armed = true; }

private:
    bool m_armed = false;
};

QString itemExistsText(const QString& caption)
{
    return QCoreApplication::translate("vmo::kx::TProjectItem", "Имя '%1' уже занято.").arg(caption);
}

} // namespace

// ---- closing ----

HRESULT TProjectItem::Close()
{
    bool ask = ConfirmOnClose;
    return InternalClose(ask);
}

HRESULT TProjectItem::CloseChildren(bool& ask)
{
    HRESULT r = S_OK;
    // Closing may free a child (extra instances): walk by position, checking each time.
    for (int i = GetItemCount() - 1; i >= 0 && r == S_OK; --i) {
        TProjectItem* c = Child(i);
        if (!c || c->AutoLoad || !c->Loaded)
            continue;
        r = c->InternalClose(ask);
    }
    if (r != S_OK)
        return r;
    for (int i = GetItemCount() - 1; i >= 0 && r == S_OK; --i) {
        TProjectItem* c = Child(i);
        if (c && c->Loaded && c->AutoLoad)
            r = c->ImplicitClose();
    }
    return r;
}

HRESULT TProjectItem::InternalClose(bool& ask)
{
    HRESULT r = CloseChildren(ask);
    if (r != S_OK || !Loaded)
        return r;
    // The form is on its way out; its destruction closes the item (componentDestroyed).
    if (Modified && hasForm() && VCLObject && VCLObject->destroying()) {
        Modified = false;
        return S_OK;
    }
    if (Modified) {
        if (ask) {
            MessageRequest q;
            q.text = tr("Сохранить изменения в '%1'?").arg(Caption);
            q.type = MsgDlgType::mtConfirmation;
            q.buttons = mbYes | mbNo | mbCancel | mbYesToAll;
            switch (Prompter::current().message(q)) {
            case mrYes:
                r = Save();
                break;
            case mrNo:
                // No applies to this item only: later items of the same close are asked again.
                Modified = false;
                r = S_OK;
                break;
            case mrYesToAll:
                r = Save();
                ask = false;
                break;
            default: // Cancel, or the question closed without an answer
                ask = false;
                r = ITEM_CLOSE_CANCELLED;
                break;
            }
        } else {
            r = Save();
        }
        Unlock();
    }
    if (r == S_OK) {
        if (OnItemClose)
            OnItemClose(this);
        CloseDesigner();
        // An AutoLoad item stays loaded until its parent closes it.
        if (!AutoLoad)
            Unload(); // may free this item (FreeOnUnload)
    }
    return r;
}

HRESULT TProjectItem::ImplicitClose()
{
    bool ask = false;
    HRESULT r = CloseChildren(ask);
    if (r != S_OK)
        return r;
    if (Modified) {
        r = Save();
        Unlock();
        if (Failed(r))
            DebugLog(QStringLiteral("%1: changes were not saved while closing (error %2)").arg(GetPath(), hresultHex(r)));
    }
    if (OnItemClose)
        OnItemClose(this);
    CloseDesigner();
    Unload(); // also after a failed save; may free this item
    return r;
}

void TProjectItem::ClearRunTimeState()
{
    VCLObject = nullptr;
    m_formIncomplete = false;
    Script = Variant();
    FormDispatch = Variant();
    State = isNone;
    Modified = false;
    Loaded = false;
    OnFormCreate = nullptr;
    OnFormDestroy = nullptr;
}

HRESULT TProjectItem::Unload()
{
    if (!Loaded)
        return S_OK;
    StopScript();
    TerminateGuard terminate;
    bool formDying = false;
    if (vcl::Component* form = VCLObject.data()) {
        CloseDesigner();
        vcl::Application* app = currentApplication();
        if (app && app->mainForm() && static_cast<QObject*>(app->mainForm()) == form)
            terminate.arm();
        formDying = form->destroying();
        if (Designer) {
            Designer->scripter().setLinkEvents(false);
            Designer->scripter().UnhookAllEvents();
        }
        DetachForm();
        if (!formDying) {
            try {
                form->free();
            } catch (...) {
                // Errors while freeing a form are ignored.
            }
        }
    }
    if (hasScript()) {
        if (Designer)
            Designer->scripter().clearScript();
        BreakPoints->clear();
        DebugExpressions->clear();
    }
    // Unsaved meta values are dropped; the stored ones stay with the unloaded item, so that
    // writing its attributes later keeps them.
    if (hasMeta())
        ReloadMetaInfo();
    ClearRunTimeState();
    if (formDying) {
        // The form's destruction is still under way: finish after it.
        ProjectItemManager().postItemMessage(this, FreeOnUnload ? KXItemDestroy : KXItemReleaseScripter);
    } else if (FreeOnUnload) {
        FreeItem(this); // this item is gone from here on
    } else {
        DestroyScripter();
    }
    return S_OK;
}

void TProjectItem::ReloadMetaInfo()
{
    ItemOperation op;
    const bool wasOpen = GetActive();
    if (Failed(LoadMetaInfo()))
        ClearMetaInfo();
    if (!wasOpen)
        Unlock();
    op.finish(S_OK);
}

void TProjectItem::FreeItem(TProjectItem* item)
{
    if (TProjectItem* parent = item->m_parent) {
        parent->TakeChild(item).reset();
    } else if (Projects().contains(item)) {
        Projects().free(item);
    } else {
        // A detached item belongs to whoever holds it (Delete handed it over).
        qWarning("project item %s has no owner; it is not freed here", qPrintable(item->Caption));
    }
}

void TProjectItem::Release()
{
    ProjectItemManager().postItemMessage(this, KXItemRelease);
}

void TProjectItem::ReleaseByMarsten()
{
    // Deferred as well: a script may release the item from the item's own event handler.
    Release();
}

void TProjectItem::handleRelease(unsigned msg)
{
    m_pendingMessages &= ~(1u << (msg - KXItemRelease));
    switch (msg) {
    case KXItemRelease:
        if (!m_parent && qobject_cast<TRootItem*>(this)) {
            ImplicitClose();
        } else {
            bool ask = false;
            InternalClose(ask);
        }
        break;
    case KXItemDestroy:
        FreeItem(this);
        break;
    case KXItemReleaseScripter:
        DestroyScripter();
        break;
    default:
        break;
    }
}

// ---- renaming ----

HRESULT TProjectItem::Rename(const QString& newCaption)
{
    if (!m_parent)
        return S_OK;
    for (const auto& c : m_parent->m_children)
        if (c.get() != this && c->Caption.compare(Caption, Qt::CaseInsensitive) == 0)
            return E_ACCESSDENIED; // an extra instance shares the element
    if (m_parent->IsReservedStreamName(newCaption) || m_parent->MetaInfoByName(newCaption))
        throw OleError(STG_E_FILEALREADYEXISTS, itemExistsText(newCaption));
    ItemOperation op;
    Unlock();
    HRESULT hr = OpenParentStorage();
    if (Failed(hr))
        return op.finish(hr);
    hr = m_parent->Storage->RenameElement(Caption, newCaption);
    if (Failed(hr)) {
        Unlock();
        throw OleError(hr, hr == STG_E_FILEALREADYEXISTS ? itemExistsText(newCaption) : hresultMessage(hr));
    }
    Caption = newCaption;
    hr = WriteAttributes();
    Unlock();
    return op.finish(hr);
}

// ---- copying ----

HRESULT TProjectItem::MoveTo(TProjectItem* folder, const QString& newCaption, bool copyLoadedState)
{
    if (!folder || !Factory)
        return E_INVALIDARG;
    // A copy into the item itself or below it would hold itself.
    if (Contains(folder))
        throw rtti::Error(tr("Элемент '%1' нельзя скопировать в самого себя.").arg(Caption));
    if (folder->IsReservedStreamName(newCaption) || folder->MetaInfoByName(newCaption))
        throw rtti::Error(itemExistsText(newCaption));
    ItemOperation op;
    if (TProjectItem* existing = folder->ChildByCaption(newCaption)) {
        if (!Factory->CanCreate(existing->ClassID))
            throw rtti::Error(
                tr("Элемент '%1' нельзя скопировать в папку типа '%2'.")
                    .arg(newCaption, existing->Factory ? existing->Factory->Caption : QString()));
        if (existing == this)
            return op.finish(Save());
        if (existing->Loaded)
            throw rtti::Error(tr("Элемент '%1' открыт.").arg(newCaption));
        std::unique_ptr<TProjectItem> replaced;
        const HRESULT hr = existing->Delete(replaced);
        existing = nullptr;
        replaced.reset();
        if (Failed(hr))
            return op.finish(hr);
    }
    HRESULT r = S_OK;
    if (copyLoadedState && Modified)
        r = Save();
    if (Succeeded(r))
        r = Storage ? S_OK : OpenStorage();
    if (Failed(r))
        return op.finish(r);

    std::unique_ptr<TProjectItem> made = Factory->CreateItem();
    made->Caption = newCaption;
    made->copyHooksFrom(*folder);
    TProjectItem* copy = folder->AppendChild(std::move(made));
    r = copy->CreateStorage();
    const bool created = Succeeded(r);
    if (Succeeded(r))
        r = Storage->CopyTo(*copy->Storage);
    if (Succeeded(r))
        r = copy->LoadAttributes();
    if (Succeeded(r)) {
        copy->Name = GetItemName(folder, Name);
        r = copy->CreateChildren();
    }
    if (Failed(r)) {
        // Leave neither a half-made element nor its object behind.
        copy->ReleaseStorages();
        if (created && folder->Storage)
            folder->Storage->DestroyElement(newCaption);
        folder->TakeChild(copy).reset();
        Unlock();
        return op.finish(r);
    }
    if (copyLoadedState && Loaded)
        CopyLoadedState(copy);
    r = copy->WriteAttributes();
    TProjectItem* otherRoot = copy->GetRoot() != GetRoot() ? copy->GetRoot() : nullptr;
    Unlock();
    if (otherRoot)
        otherRoot->Unlock();
    r = op.finish(r);
    if (OnItemSaveAs)
        OnItemSaveAs(this, copy, copyLoadedState);
    return r;
}

HRESULT TProjectItem::CopyLoadedState(TProjectItem* target)
{
    target->Loaded = Loaded;
    target->State = State;
    if (target->m_parent && !target->m_parent->Loaded)
        target->m_parent->Load();
    if (target->hasMeta())
        target->LoadMetaInfo();
    vcl::Component* form = VCLObject.data();
    DetachForm();
    target->Designer = std::move(Designer);
    if (target->Designer) {
        script::Scripter& s = target->Designer->scripter();
        s.setName(target->GetPath());
        if (hasScript())
            if (const script::Frontend* code = target->Designer->codeDesigner())
                s.setScriptText(code->renameModule(s.scriptText(), target->Name));
    }
    if (hasScript()) {
        target->BreakPoints->assign(BreakPoints.get());
        target->DebugExpressions->assign(DebugExpressions.get());
        BreakPoints->clear();
        DebugExpressions->clear();
    }
    if (form) {
        target->NameChanging = true;
        try {
            form->setName(target->Name);
        } catch (const std::exception&) {
            // The copy keeps the form's name when its own is no component name.
        }
        target->NameChanging = false;
        target->AttachForm(form);
        target->AddUsedModules();
    }
    // The original stays in the tree unloaded, with its stored meta values.
    if (hasMeta())
        ReloadMetaInfo();
    ClearRunTimeState();
    return S_OK;
}

// ---- deleting ----

HRESULT TProjectItem::Delete(std::unique_ptr<TProjectItem>& detached)
{
    detached.reset();
    if (!m_parent)
        return E_UNEXPECTED;
    // Deleting an extra instance, or the item it was made from, would destroy the element
    // the other one still uses.
    for (const auto& c : m_parent->m_children)
        if (c.get() != this && c->Caption.compare(Caption, Qt::CaseInsensitive) == 0)
            return E_ACCESSDENIED;
    ItemOperation op;
    QPointer<TProjectItem> self(this);
    State = isDeleting;
    ClearModifiedTree();
    bool ask = false;
    InternalClose(ask);
    if (!self)
        return op.finish(E_UNEXPECTED);
    Unlock();
    TProjectItem* parent = m_parent;
    HRESULT hr = OpenParentStorage();
    if (Succeeded(hr))
        hr = parent->Storage->DestroyElement(Caption);
    Unlock();
    hr = op.finish(hr);
    if (Succeeded(hr)) {
        detached = parent->TakeChild(this);
        if (OnItemDelete)
            OnItemDelete(this);
    }
    State = isNone;
    return hr;
}

// ---- extra instances ----

TProjectItem* TProjectItem::CreateNew()
{
    if (!m_parent || !Factory)
        return nullptr;
    ItemOperation op;
    Unlock();
    std::unique_ptr<TProjectItem> made = Factory->CreateItem();
    made->Caption = Caption;
    made->OnItemSave = OnItemSave;
    made->OnItemClose = OnItemClose;
    made->OnItemSaveAs = OnItemSaveAs;
    made->OnItemDelete = OnItemDelete;
    TProjectItem* instance = m_parent->AppendChild(std::move(made));
    HRESULT hr = instance->LoadAttributes();
    if (Succeeded(hr))
        hr = instance->CreateChildren();
    Unlock();
    hr = op.finish(hr);
    if (Failed(hr)) {
        m_parent->TakeChild(instance).reset();
        return nullptr;
    }
    if (instance->AutoLoad && GetRoot()->State == isRunning)
        instance->Run();
    return instance;
}

} // namespace vmo::kx
