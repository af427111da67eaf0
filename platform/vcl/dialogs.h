#pragma once
// Open and save dialogs. The question itself goes through a provider, so tests and hosts
// without a screen answer it; the default provider shows Qt's file dialog.

#include "platform/vcl/component.h"
#include "platform/vcl/strings.h"

namespace vmo::vcl {

struct FileDialogRequest {
    bool save = false;
    QString title;
    QString initialDir;
    QString fileName;
    QString filter;      // Qt notation: "Text (*.txt);;All (*)"
    int filterIndex = 0; // 0-based
    QString defaultExt;
    bool multiSelect = false;
    bool overwritePrompt = false;
    bool fileMustExist = false;
};

class FileDialogProvider {
public:
    virtual ~FileDialogProvider() = default;
    // Fills files (one unless multiSelect) and returns true when the user chose; the
    // chosen filter's 0-based index goes to filterIndex.
    virtual bool choose(const FileDialogRequest& request, QStringList& files, int& filterIndex) = 0;
};

// Installs a provider (null restores the default); returns the previous one.
FileDialogProvider* setFileDialogProvider(FileDialogProvider* provider);

// "Text files|*.txt;*.log|All|*.*" to Qt's "Text files (*.txt *.log);;All (*.*)".
QString filterToQt(const QString& filter);

enum OpenOption {
    ofReadOnly = 1 << 0, ofOverwritePrompt = 1 << 1, ofHideReadOnly = 1 << 2, ofNoChangeDir = 1 << 3, ofShowHelp = 1 << 4,
    ofNoValidate = 1 << 5, ofAllowMultiSelect = 1 << 6, ofExtensionDifferent = 1 << 7, ofPathMustExist = 1 << 8,
    ofFileMustExist = 1 << 9, ofCreatePrompt = 1 << 10
};

class OpenDialog : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit OpenDialog(QObject* owner = nullptr);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& f) { m_fileName = f; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& f) { m_filter = f; }
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int i) { m_filterIndex = i; }
    QString initialDir() const { return m_initialDir; }
    void setInitialDir(const QString& d) { m_initialDir = d; }
    QString defaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString& e) { m_defaultExt = e; }
    QString title() const { return m_title; }
    void setTitle(const QString& t) { m_title = t; }
    int options() const { return m_options; }
    void setOptions(int o) { m_options = o; }
    Strings* files() const { return m_files; }
    virtual bool execute();

    Event<QObject*> OnShow;
    Event<QObject*> OnClose;

protected:
    virtual bool isSave() const { return false; }

private:
    Strings* m_files;
    QString m_fileName;
    QString m_filter;
    QString m_initialDir;
    QString m_defaultExt;
    QString m_title;
    int m_filterIndex = 1;
    int m_options = ofHideReadOnly;
};

class SaveDialog : public OpenDialog {
    Q_OBJECT
public:
    Q_INVOKABLE explicit SaveDialog(QObject* owner = nullptr) : OpenDialog(owner) { }

protected:
    bool isSave() const override { return true; }
};

} // namespace vmo::vcl
