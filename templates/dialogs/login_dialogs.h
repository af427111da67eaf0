#pragma once
// The login and new-password dialogs scripts use, and the five script functions over them.
// Passwords are kept in the users' data set only as salted digests (the project password's
// PBKDF2 form); a stored value without the digest prefix is an older clear value and is
// compared as it stands. Typed passwords are never logged or kept beyond the call.
// The last user name of a login dialog is kept in the user's registry ("LASTUSERNAME" under
// SOFTWARE\Velmora); the machine-wide value, when there is one, is the first default.

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vmo::db {
class DataSet;
}

namespace vmo::templates {

class TfrmLoginDlg : public QDialog {
    Q_OBJECT
public:
    // newPassword: the new-password dialog (user name shown, not editable; a repetition).
    explicit TfrmLoginDlg(QWidget* parent = nullptr, bool newPassword = false);
    ~TfrmLoginDlg() override;

    void SetLang(int lang);
    QString userName() const;
    void setUserName(const QString& name);
    QString password() const;
    QString repetition() const;
    void setUserNames(const QStringList& names);
    bool isNewPasswordDialog() const { return m_newPassword; }

    QLabel* AppTitleLabel;
    QLabel* HintLabel;
    QLabel* UserNameL;
    QComboBox* UserNameEDlg;
    QLabel* PasswordL;
    QLineEdit* PasswordEDlg;
    QLabel* PasswordLnew = nullptr;
    QLineEdit* PasswordENewDlg = nullptr;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

    // OK is refused (no message) while an edit the dialog needs is empty, or the repetition
    // differs; the focus goes to the edit in question.
    bool FormCloseQuery();
    void FormShow();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_newPassword;
};

class TfrmNewPasswordDlg : public TfrmLoginDlg {
    Q_OBJECT
public:
    explicit TfrmNewPasswordDlg(QWidget* parent = nullptr) : TfrmLoginDlg(parent, true) { }
};

// How a dialog is shown: exec() unless a test runs it (the runner fills it and answers).
using LoginDialogRunner = std::function<int(TfrmLoginDlg&)>;
void setLoginDialogRunner(LoginDialogRunner runner);

// The script functions.
bool LoginDlg(int lang, QString& user, QString& password);
bool LoginDlgExt(int lang, QString& user, QString& password, db::DataSet* users, const QString& userField);
bool NewPasswordDlg(int lang, QString& user, QString& password);
bool LoginDBDlg(int lang, db::DataSet* users, const QString& userField, const QString& passwordField);
bool NewPasswordDBDlg(int lang, db::DataSet* users, const QString& user, const QString& userField, const QString& passwordField);

// The last user name (user's value, else the machine's), and writing it for this user.
QString lastUserName();
void storeLastUserName(const QString& name);

} // namespace vmo::templates
