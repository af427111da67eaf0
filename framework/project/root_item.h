#pragma once
// Root items: the root of an application file (TRootItem, the LIBRARY kind) and the
// application kind with a main form (TStdApplicationItem). The root's storage is the file;
// its attributes add the title, language, help file, packages, password and display flags.

#include "framework/project/package_list.h"
#include "framework/project/project_item.h"

#include "platform/base/ini_file.h"
#include "platform/vcl/stream/component_text.h"

#include <memory>

namespace vmo::kx {

class TRootItem : public TProjectItem {
    Q_OBJECT
public:
    static constexpr bool IsRootClass = true;

    TRootItem();
    ~TRootItem() override;

    QString FileName;
    QString Title;
    QString HelpFile;
    QString Language;
    TPackageList Packages;
    bool ShowSplash = false;
    std::unique_ptr<IniFile> IniFileObj; // the side file, open while loaded or initialised
    bool ShowInTray = true;              // "HideTraceProtect"
    bool ProjectProtect = false;
    QString Password;                    // "PasswordProtect": the stored (digest) form
    bool HideMainForm = false;           // "HideMainCheckBox"
    // Init creates the file; an existing one is refused unless this is set (the caller asked).
    bool ReplaceFileOnCreate = false;

    TProjectItem* GetRoot() override { return this; }
    HRESULT Unload() override;
    HRESULT OpenStorage() override;
    HRESULT CreateStorage() override;
    void InitMetaInfo() override;
    void Initialize() override;
    HRESULT Init() override;
    HRESULT Load() override;
    HRESULT EditProps() override;
    HRESULT Rename(const QString& newCaption) override;
    HRESULT Delete(std::unique_ptr<TProjectItem>& detached) override; // E_NOTIMPL
    HRESULT LoadAttributes() override;
    HRESULT WriteAttributes() override;
    TProjectItem* CreateNew() override;
    bool IsReservedStreamName(const QString& name) const override;
    // 42: saves the application and copies it into another file, which it replaces whole
    // (project_open.cpp).
    virtual HRESULT SaveAs(const QString& fileName);

    // The side file: the application file name with the extension ".ini".
    QString SideFileName() const;
    void CreateIniFile();
    void CloseIniFile();
    // The folder of FileName with a trailing "/".
    QString FilePath() const;

    // Stores the salted digest of a new password; an empty one clears it.
    void SetPassword(const QString& plain);
    // A typed password against the stored one (digest, or a clear value of older writers).
    bool CheckPassword(const QString& typed) const;

private:
    friend class TProjectItem;
    // References of loaded forms to modules of the application not loaded yet; set as the
    // modules load, reported when the outermost load ends (item_load.cpp).
    vcl::PendingReferences m_pendingReferences;
    int m_loadDepth = 0;
};

class TStdApplicationItem : public TRootItem {
    Q_OBJECT
public:
    TStdApplicationItem();
    // Its form is the application's main form.
    bool GetIsMainForm() const;
    // Title, help file, splash, the script, then the main form shown (project_open.cpp).
    HRESULT Run() override;

protected:
    void AfterLoad() override;
};

// Names of the root's attribute streams.
extern const char* const RootAttributeNames[10];

} // namespace vmo::kx
