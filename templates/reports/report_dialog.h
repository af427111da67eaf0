#pragma once
// The report folder dialog: a tree of report files and folders under the report folder, the
// comment of the focused report, and the commands new folder, new report, design, delete and
// rename. It returns an action code and the focused path; it never prints or designs itself.

#include "templates/reports/report_files.h"

#include "platform/vcl/form.h"

#include <QString>

namespace vmo::vcl {
class Action;
class Memo;
class TreeList;
class TreeListNode;
} // namespace vmo::vcl

namespace vmo::templates {

class TfrmReportDlg : public vcl::Form {
    Q_OBJECT
public:
    // Action codes of the dialog's result.
    enum ActionCode { acCancelled = 0, acChosen = 1, acDesign = 2, acNewReport = 3 };

    // Builds the dialog from its built-in layout.
    Q_INVOKABLE explicit TfrmReportDlg(QObject* owner = nullptr);
    ~TfrmReportDlg() override;

    int actionCode() const { return m_action; }
    void setActionCode(int a) { m_action = a; }
    QString fileExtension() const { return m_ext; }
    void setFileExtension(const QString& e) { m_ext = e; }
    QString commentExtension() const { return m_commentExt; }
    void setCommentExtension(const QString& e);
    QString rootFolder() const { return m_root; }
    int language() const { return m_lang; }

    void SetLang(int lang);
    void SetReportFolder(const QString& folder);
    QString GetSelectedFile();
    // The full path of a node: the root, the ancestors' names each with '/', the name, and
    // '/' after a folder.
    QString GetNodeFullPath(vcl::TreeListNode* node) const;
    bool isFolderNode(vcl::TreeListNode* node) const;

    // Handlers (also script methods).
    void LDFormCreate(QObject* sender);
    void FormCloseQuery(QObject* sender, bool& canClose);
    void BtnOKClick(QObject* sender);
    void TLDirTreeDblClick(QObject* sender);
    void TLDirTreeChangeNode(QObject* sender, QObject* oldNode, QObject* node);
    void TLDirTreeCompare(QObject* sender, QObject* node1, QObject* node2, int& compare);
    void TLDirTreeExpanding(QObject* sender, QObject* node, bool& allow);
    void TLDirTreeGetImageIndex(QObject* sender, QObject* node, int& index);
    void TLDirTreeGetSelectedIndex(QObject* sender, QObject* node, int& index);
    void TLDirTreeEditing(QObject* sender, QObject* node, bool& allow);
    void TLDirTreeEdited(QObject* sender, QObject* node);
    void TLDirTreeEditValidate(QObject* sender, QString& text, bool& accept);
    void EditReportUpdate(QObject* sender);
    void DeleteFileAUpdate(QObject* sender);
    void EditReportExecute(QObject* sender);
    void AddRootDirExecute(QObject* sender);
    void AddFileExecute(QObject* sender);
    void DeleteFileAExecute(QObject* sender);

    vcl::TreeList* tree() const;

protected:
    bool closeQuery() override;

private:
    void wire();
    void buildTree(vcl::TreeListNode* parent, const QString& folder);
    void buildLevel(vcl::TreeListNode* parent, const QString& folder, FolderWalk& walk, int depth);
    void showComment();
    vcl::Action* action(const char* name) const;
    void refuse(const QString& text);

    int m_action = -1;
    QString m_ext;
    QString m_commentExt;
    QString m_root;
    int m_lang = 2;
    QString m_pathBeforeEdit;
    QString m_nameBeforeEdit;
};

// ShowDlgReportDir: shows the dialog for the folder and returns the action code and the
// focused node's full path through the reference parameters; the result text is empty.
QString ShowDlgReportDir(int lang, const QString& folder, bool readOnly, const QString& ext, const QString& commentExt,
                         int& action, QString& fileName);

} // namespace vmo::templates
