#pragma once
// The project item tree (KXItems): one TProjectItem per storage of an application file.
// An item knows its kind, holds its form or data module and its script designer while
// loaded, and carries attributes, meta values and debug collections.
//
// Storages are open only during one operation: opening an item's storage opens its
// parents first, and every operation ends with the root's Unlock, which releases every
// open storage of the tree. Operations group their storage work, so a file is written
// once, when the outermost operation ends; its error is the operation's result.
//
// Ownership: an item owns its children, its form, designer, meta values and debug
// collections; roots are owned by Projects. Anything else holds QPointer or an item id.

#include "framework/project/item_types.h"

#include "platform/base/variant.h"
#include "platform/storage/guid.h"
#include "platform/storage/storage.h"
#include "platform/vcl/component.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

namespace vmo::kx {

class TItemFactory;
class TMetaInfo;
class TBreakPoints;
class TDebugExpressions;
class TScriptDesigner;
class TRootItem;

class TProjectItem : public QObject, public TItemHooks, protected vcl::ComponentNotifier {
    Q_OBJECT
public:
    static constexpr bool IsRootClass = false;

    TProjectItem();
    ~TProjectItem() override;

    // ---- fields ----
    QString Name;      // script name; attribute "Name"
    QString Caption;   // element name of the storage in the parent
    int Index = -1;    // stored position among the siblings
    int ImageIndex = -1;
    bool Modified = false;
    bool Loaded = false;
    QPointer<vcl::Component> VCLObject; // the form or data module while loaded; owned
    QString VCLClass;
    TItemOptions Options = 0;
    TItemContents Contents = 0;
    Guid ClassID;
    TItemFactory* Factory = nullptr;
    stg::StoragePtr Storage; // open only during one operation
    std::unique_ptr<TScriptDesigner> Designer;
    QPointer<QObject> Memo; // the development environment's editor; not owned
    TItemState State = isNone;
    bool AutoLoad = false;
    bool FreeOnUnload = false;
    bool NameChanging = false;
    Variant FormDispatch; // set while the script runs
    Variant Script;       // the running script
    int DebugLockCount = 0;
    // Why the stored form could not be made at the last load (the item then runs, and is
    // designed, without it; the stream stays as it is); empty when it was.
    QString FormError;
    std::unique_ptr<TBreakPoints> BreakPoints;
    std::unique_ptr<TDebugExpressions> DebugExpressions;
    QList<QPointer<QObject>> DebugNodes; // entries belong to the debugger
    std::function<void(QObject* sender)> OnFormCreate;  // taken over from the form while running
    std::function<void(QObject* sender)> OnFormDestroy;

    TProjectItem* Parent() const { return m_parent; }
    int GetItemCount() const { return int(m_children.size()); }
    // Appends a child and returns it.
    TProjectItem* AppendChild(std::unique_ptr<TProjectItem> child);
    // A new unloaded item of a kind, appended with that caption and name (Init makes it in
    // the file); null for an unknown kind.
    TProjectItem* NewChild(const Guid& kind, const QString& caption, const QString& name);
    // Unlinks a child and hands it over.
    std::unique_ptr<TProjectItem> TakeChild(TProjectItem* child);
    TProjectItem* Child(int index) const; // null outside 0 .. count-1
    const std::vector<std::unique_ptr<TProjectItem>>& Children() const { return m_children; }

    // ---- virtual operations, in slot order ----
    virtual QString GetPath() const;                              // 0
    virtual TProjectItem* GetRoot();                              // 1
    virtual void SetEvents(vcl::Component* component);            // 2
    virtual void ClearRunTimeState();                             // 7
    virtual HRESULT Unload();                                     // 8
    virtual HRESULT CloseChildren(bool& ask);                     // 9
    virtual HRESULT OpenStorage();                                // 10
    virtual HRESULT CreateStorage();                              // 11
    virtual bool CanCreateChild(const Guid& classId);             // 12
    virtual bool CanCreate(const Guid& classId);                  // 13
    virtual HRESULT WriteMetaInfo();                              // 14
    virtual HRESULT LoadMetaInfo();                               // 15
    virtual void InitMetaInfo();                                  // 16
    virtual void Initialize();                                    // 17
    virtual HRESULT CreateChildren();                             // 18
    virtual HRESULT Unlock();                                     // 19
    virtual HRESULT Init();                                       // 20
    virtual HRESULT Load();                                       // 21
    virtual HRESULT Save();                                       // 22
    virtual HRESULT ShowDesigner();                               // 23
    virtual void CloseDesigner();                                 // 24
    virtual HRESULT EditProps();                                  // 25
    virtual HRESULT RunTest();                                    // 26
    virtual HRESULT StopTest();                                   // 27
    virtual HRESULT RunScript();                                  // 28
    virtual HRESULT StopScript();                                 // 29
    virtual HRESULT Run();                                        // 30
    virtual HRESULT SaveChildren();                               // 31
    virtual HRESULT Rename(const QString& newCaption);            // 32
    virtual HRESULT ZvlExportToFile();                            // 33
    virtual HRESULT MoveTo(TProjectItem* folder, const QString& newCaption, bool copyLoadedState); // 34
    // 35: on success the item is no longer in the tree and `detached` owns it.
    virtual HRESULT Delete(std::unique_ptr<TProjectItem>& detached);
    virtual HRESULT LoadDebugInfo();                              // 36
    virtual HRESULT WriteDebugInfo();                             // 37
    virtual HRESULT LoadAttributes();                             // 38
    virtual HRESULT WriteAttributes();                            // 39
    virtual HRESULT InitAttributes();                             // 40
    virtual TProjectItem* CreateNew();                            // 41

    // ---- tree ----
    // Integer keys are positions, text keys names (ItemByName); other keys give null.
    TProjectItem* GetItems(const Variant& key) const;
    // The first child whose Name equals name exactly (case-sensitive).
    TProjectItem* ItemByName(const QString& name) const;
    // The first child whose Caption equals caption ignoring case.
    TProjectItem* ChildByCaption(const QString& caption) const;
    // "\"-separated captions; a first element "..", "PARENT" or "ROOT" (any case) starts at
    // the parent or the root unless a child has that caption.
    TProjectItem* GetItem(const QString& path, bool newInstance = false);
    int GetIndex() const;
    void SetIndex(int newIndex);
    bool GetActive() const { return bool(Storage); }
    void SetParent(TProjectItem* newParent);
    // Sets Name, renaming the loaded form with it (guarded against re-entry); raises when the
    // form refuses the name, leaving both unchanged.
    void SetName(const QString& newName);
    bool ChildrenChanged() const;
    void DebugLock() { ++DebugLockCount; }
    void DebugUnlock();
    // Whether `other` is this item or lies below it.
    bool Contains(const TProjectItem* other) const;
    // The item's id in the handle table: what posted messages carry.
    int itemId();
    // The item of an id while it lives.
    static TProjectItem* FromId(int id);

    // ---- meta info ----
    int GetMetaInfoCount() const { return int(m_metaInfos.size()); }
    TMetaInfo* GetMetaInfos(const Variant& key) const;
    TMetaInfo* MetaInfoByName(const QString& name) const; // ignoring case
    int MetaInfoIndex(const TMetaInfo* info) const;
    // Raises "Параметр '%s' уже существует" when the name is used by the item.
    TMetaInfo* AddValue(const QString& name, const QString& description, const Variant& value);
    void DeleteValue(const Variant& key);
    void ClearMetaInfo();
    // The "METAINFO" lines: name=description, or the name alone.
    QStringList MetaInfoLines() const;
    // Whether a meta value may take this name (not used by the item's streams, its other
    // values or its children); `except` is ignored in the comparison of values.
    bool IsMetaNameFree(const QString& name, const TMetaInfo* except) const;

    // ---- attributes (one stream per attribute) ----
    // Writes the value's stream; the storage's error when it cannot be written.
    HRESULT WriteValue(const QString& name, const Variant& value);
    // Reads a stream; a missing one gives def. Raises OleError when the storage cannot be opened.
    void ReadValue(const QString& name, const Variant& def, Variant& value);
    Variant ReadValue(const QString& name, const Variant& def);

    // ---- closing (InternalClose returns ITEM_CLOSE_CANCELLED when the user cancels) ----
    HRESULT Close();
    HRESULT InternalClose(bool& ask);
    HRESULT ImplicitClose();
    // Posts the release to the item manager and returns; a root is then closed by
    // ImplicitClose, another item by InternalClose without asking.
    void Release();
    // The script's Release: the same, deferred as well, so that an item may release itself
    // from its own event handler.
    void ReleaseByMarsten();

    // ---- sizes and times of the storage ----
    int64_t GetSize();
    QDateTime ModifiedTime(); // invalid when the storage cannot be read
    // Both invalid when the storage cannot be read.
    void StorageTimes(QDateTime& created, QDateTime& modified);

    // ---- helpers for kinds ----
    bool hasForm() const { return hasContent(Contents, icVisual); }
    bool hasScript() const { return hasContent(Contents, icCode); }
    bool hasMeta() const { return hasContent(Contents, icMeta); }
    TRootItem* rootItem();
    // The language of the root ("Language"), or the default script language.
    QString rootLanguage();
    // Whether the runtime has the root's language (always true for items without a script).
    bool languageAvailable();
    // Whether the name is one of the streams the item keeps (attributes, contents).
    virtual bool IsReservedStreamName(const QString& name) const;

protected:
    // The script designer for kinds with a form or a script (once), with its host callbacks.
    void CreateScripter();
    void DestroyScripter();
    // Makes the form or data module of VCLClass (no owner); null when the class is unknown.
    vcl::Component* NewVCLObject();
    // Wires a loaded or new form: designed component, scripter module, change notification,
    // notifier registration, used modules.
    void AttachForm(vcl::Component* form);
    void DetachForm();
    void AddUsedModules();
    // The form: read from "RCDATA"; the item drops icVisual when it cannot be read.
    HRESULT LoadForm();
    HRESULT SaveForm();
    HRESULT LoadScriptText();
    HRESULT SaveScriptText();
    // The header and text of a new script.
    QString NewScriptText();
    // Runs after a successful load, before AutoLoad children (form items bind the form).
    virtual void AfterLoad() { }

    // ComponentNotifier
    void componentRenamed(vcl::Component* component, const QString& oldName, const QString& newName) override;
    void componentDestroyed(vcl::Component* component) override;

    void SortChildren();

private:
    friend class TMetaInfo;
    friend class TItemClassManager;
    friend class TProjects;
    void ClearModifiedTree();
    // The stored meta values again (the unsaved ones are dropped).
    void ReloadMetaInfo();
    HRESULT ReleaseStorages(); // this item's subtree: children first, then its own
    HRESULT OpenParentStorage();
    void handleRelease(unsigned msg);
    static void FreeItem(TProjectItem* item);
    HRESULT CopyLoadedState(TProjectItem* target);
    // Form references to modules loaded later (item_load.cpp).
    vcl::Component* FindLoadedModule(const QString& name);
    TProjectItem* ItemOfForm(const vcl::Component* form);
    void ResolvePendingReferences();
    void ReportPendingReferences();
    void SkippedFormProperty(const QString& problem);

    TProjectItem* m_parent = nullptr;
    std::vector<std::unique_ptr<TProjectItem>> m_children;
    std::vector<std::unique_ptr<TMetaInfo>> m_metaInfos;
    int m_id = 0;
    unsigned m_pendingMessages = 0; // bit per deferred message posted and not yet handled
    bool m_notifierRegistered = false;
    // The form was read with properties skipped: its stored text is never written over.
    bool m_formIncomplete = false;
};

// Meta values of an item: a named Variant with a description, kept in the item's
// "METAINFO" list and in an attribute stream of its own.
class TMetaInfo : public QObject {
    Q_OBJECT
public:
    TMetaInfo(TProjectItem* item, const QString& name, const QString& description, const Variant& value);

    Variant Value;
    const QString& Name() const { return m_name; }
    const QString& Description() const { return m_description; }
    // Raises "Параметр '%s' уже существует" when the item already has a value of that name
    // (this one included) or keeps a stream of that name.
    void SetName(const QString& name);
    void SetDescription(const QString& description) { m_description = description; }
    int GetIndex() const;
    TProjectItem* Item() const { return m_item; }
    QString Line() const;

private:
    TProjectItem* m_item;
    QString m_name;
    QString m_description;
};

// "Параметр '%s' уже существует"
QString metaExistsText(const QString& name);

// The text of an item operation's error for people: the storage's or engine's message, and
// for ITEM_E_LANGUAGE the language that is missing.
QString itemErrorText(TProjectItem& item, HRESULT hr);

// A new component of the registered class, without owner; null when the class is unknown or
// makes no component.
vcl::Component* NewComponentOfClass(const QString& className);

} // namespace vmo::kx
