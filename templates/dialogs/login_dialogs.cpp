/*
 * Builds one dialog that asks for a user name and password, or for a new password typed twice, and
 * offers it to scripts through five registered functions. LoginDlg and LoginDlgExt share runLogin,
 * NewPasswordDlg shows the new-password form, and these functions hand out the typed values only
 * after OK. LoginDBDlg and NewPasswordDBDlg go on from there: they position the users' data set on
 * the matching record, then compare its stored password or replace it with a digest. Both depend
 * on the data set's cursor, so findUser has to run before the password field is read or written.
 * The last user name travels from one login dialog to the next through the registry, written in
 * the destructor and read in the constructor.
 */
#include "templates/dialogs/login_dialogs.h"

#include "framework/project/form_classes.h"

#include "platform/base/prompter.h"
#include "platform/base/registry.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/field.h"
#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/storage/project_password.h"
#include "platform/vcl/application.h"
#include "platform/vcl/standard_icons.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace vmo::templates {

namespace {

const QString VelmoraKey = QStringLiteral("SOFTWARE\\Velmora");
const QString LastUserValue = QStringLiteral("LASTUSERNAME");

// A function-local static is built on first use, so the runner exists even when it is set during
// another unit's static initialization.
LoginDialogRunner& dialogRunner()
{
    static LoginDialogRunner r;
    return r;
}

int runLoginDialog(TfrmLoginDlg& dialog)
{
    // The runner's return value stands in for the result of exec(). The checks in FormCloseQuery
    // apply only if the runner goes through accept(). An empty runner brings exec() back.
    if (dialogRunner())
        return dialogRunner()(dialog);
    return dialog.exec();
}

// Wipes a copy of a password before its memory goes back.
void wipe(QString& s)
{
    // The order matters: clear() only lets go of the buffer and would not overwrite the
    // characters.
    s.fill(QChar(u'\0'));
    s.clear();
}

QString loginFailedText(int lang)
{
    switch (lang) {
    case 0: return QStringLiteral("Неверное имя пользователя или пароль!");
    case 1: return QStringLiteral("Невірне і`мя користувача або пароль!");
    default: return QStringLiteral("Username or password is not correct!");
    }
}

// The users' data set is usable: open, with both fields.
bool usersUsable(db::DataSet* users, const QString& userField, const QString& passwordField)
{
    // A null passwordField means that no password field is required. An empty but non-null name is
    // still looked up. The active() test comes before the field lookups, so a closed data set is
    // refused first.
    return users && users->active() && users->findField(userField) && (passwordField.isNull() || users->findField(passwordField));
}

// The first record whose user name is exactly `user` becomes current; false when none.
bool findUser(db::DataSet* users, const QString& userField, const QString& user)
{
    // Moves the cursor, and callers rely on where it ends: on the matching record after true, past
    // the last record after false. first() makes the search independent of the position an earlier
    // loop left behind.
    users->checkBrowseMode();
    users->first();
    while (!users->eof()) {
        db::Field* f = users->findField(userField);
        // The comparison is exact, so "ivan" does not find "Ivan" and a trailing blank counts. A
        // null name matches nobody, not even an empty `user`. With duplicate names the first
        // record in the data set's order wins.
        if (f && !f->isNull() && f->asString() == user)
            return true;
        users->next();
    }
    return false;
}

} // namespace

// ---- the dialogs

TfrmLoginDlg::TfrmLoginDlg(QWidget* parent, bool newPassword) : QDialog(parent), m_newPassword(newPassword)
{
    // The object names set here and below let the dialog and its children be found by name, for
    // instance with findChild.
    setObjectName(newPassword ? QStringLiteral("frmNewPasswordDlg") : QStringLiteral("frmLoginDlg"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(vcl::standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
    AppTitleLabel = new QLabel(this);
    AppTitleLabel->setObjectName(QStringLiteral("AppTitleLabel"));
    QFont bold = AppTitleLabel->font();
    bold.setBold(true);
    AppTitleLabel->setFont(bold);
    HintLabel = new QLabel(this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    UserNameL = new QLabel(this);
    UserNameL->setObjectName(QStringLiteral("UserNameL"));
    UserNameEDlg = new QComboBox(this);
    UserNameEDlg->setObjectName(QStringLiteral("UserNameEDlg"));
    UserNameEDlg->setEditable(true);
    // Without NoInsert, pressing Enter in the editable combo box would add the typed text to the
    // list of names.
    UserNameEDlg->setInsertPolicy(QComboBox::NoInsert);
    UserNameEDlg->setMinimumWidth(200);
    PasswordL = new QLabel(this);
    PasswordL->setObjectName(QStringLiteral("PasswordL"));
    PasswordEDlg = new QLineEdit(this);
    PasswordEDlg->setObjectName(QStringLiteral("PasswordEDlg"));
    PasswordEDlg->setEchoMode(QLineEdit::Password);
    UserNameL->setBuddy(UserNameEDlg);
    PasswordL->setBuddy(PasswordEDlg);

    grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(AppTitleLabel, 0, 1, 1, 2);
    grid->addWidget(HintLabel, 1, 1, 1, 2);
    grid->addWidget(UserNameL, 2, 1);
    grid->addWidget(UserNameEDlg, 2, 2);
    grid->addWidget(PasswordL, 3, 1);
    grid->addWidget(PasswordEDlg, 3, 2);
    // Row 4 is the first free one. The login dialog puts its buttons there; the new-password
    // dialog uses it for the repetition and moves the buttons to row 5.
    int row = 4;
    if (newPassword) {
        // The name only shows whose password changes. Being disabled, the box cannot take the
        // focus either, which FormShow and FormCloseQuery take into account.
        UserNameEDlg->setEnabled(false);
        PasswordLnew = new QLabel(this);
        PasswordLnew->setObjectName(QStringLiteral("PasswordLnew"));
        PasswordENewDlg = new QLineEdit(this);
        PasswordENewDlg->setObjectName(QStringLiteral("PasswordENewDlg"));
        PasswordENewDlg->setEchoMode(QLineEdit::Password);
        PasswordLnew->setBuddy(PasswordENewDlg);
        grid->addWidget(PasswordLnew, row, 1);
        grid->addWidget(PasswordENewDlg, row, 2);
        ++row;
    }
    auto* buttons = new QDialogButtonBox(this);
    BtnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // OK goes through the overridden accept() and so through FormCloseQuery, while Cancel goes
    // straight to reject() and closes with incomplete fields too.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmLoginDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmLoginDlg::reject);
    grid->addWidget(buttons, row, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    // Has to follow the creation of the labels and both buttons, because SetLang writes to them
    // without null checks. Callers choose the real language afterwards; 0 is just the start value.
    SetLang(0);
    // Creation: the last user name (registry errors are ignored inside).
    if (!newPassword)
        setUserName(lastUserName());
}

TfrmLoginDlg::~TfrmLoginDlg()
{
    // Runs however the dialog ended, so the name in the box is stored after Cancel as well. The
    // new-password dialog is left out because its name comes from the caller. storeLastUserName
    // swallows standard exceptions, which matters inside a destructor.
    if (!m_newPassword)
        storeLastUserName(userName());
    // The typed passwords leave no copy in the edits' buffers.
    PasswordEDlg->clear();
    if (PasswordENewDlg)
        PasswordENewDlg->clear();
}

// May be called again at any time, since it only replaces texts and leaves the typed input alone.
// PasswordLnew exists only in the new-password dialog, so it is touched only in that branch.
void TfrmLoginDlg::SetLang(int lang)
{
    // 0 is Russian and 1 is Ukrainian; any other number, such as 2 or -1, falls through to
    // English.
    const bool uk = lang == 1, ru = lang == 0;
    const QString accent = QStringLiteral("Ім`я користувача");
    if (!m_newPassword) {
        setWindowTitle(ru ? QStringLiteral("Вход в систему") : QStringLiteral("Вхід в систему"));
        HintLabel->setText(ru ? QStringLiteral("Введите Ваше имя пользователя и пароль")
                              : uk ? QStringLiteral("Введить Ваше ім`я користувача та пароль")
                                   : QStringLiteral("Input username and password"));
        PasswordL->setText(ru || uk ? QStringLiteral("Пароль") : QStringLiteral("Password"));
    } else {
        setWindowTitle(ru ? QStringLiteral("Смена пароля") : uk ? QStringLiteral("Зміна пороля") : QStringLiteral("New password"));
        HintLabel->setText(ru ? QStringLiteral("Введите новый пароль")
                              : uk ? QStringLiteral("Введить новий пароль") : QStringLiteral("Input new password"));
        PasswordL->setText(ru ? QStringLiteral("Новый пароль") : uk ? QStringLiteral("Новий пароль") : QStringLiteral("New password"));
        PasswordLnew->setText(ru ? QStringLiteral("Повторить") : uk ? QStringLiteral("Повторити") : QStringLiteral("Validate"));
    }
    UserNameL->setText(ru ? QStringLiteral("Имя пользователя") : uk ? accent : QStringLiteral("Username"));
    BtnOK->setText(ru ? QStringLiteral("Вход") : uk ? QStringLiteral("Вхід") : QStringLiteral("Enter"));
    BtnCancel->setText(ru ? QStringLiteral("Отмена") : uk ? QStringLiteral("Скасувати") : QStringLiteral("Cancel"));
    vcl::Application* app = vcl::Application::instance();
    // Without a vcl::Application instance the name known to Qt is shown instead.
    AppTitleLabel->setText(app ? app->title() : QCoreApplication::applicationName());
}

QString TfrmLoginDlg::userName() const { return UserNameEDlg->currentText(); }

void TfrmLoginDlg::setUserName(const QString& name) { UserNameEDlg->setEditText(name); }

QString TfrmLoginDlg::password() const { return PasswordEDlg->text(); }

// The login dialog has no repetition edit and answers with a null string.
QString TfrmLoginDlg::repetition() const { return PasswordENewDlg ? PasswordENewDlg->text() : QString(); }

void TfrmLoginDlg::setUserNames(const QStringList& names)
{
    // Refilling the combo box changes its text: clear() empties it and adding to an empty list
    // selects the first item. With "ivan" shown and the names "anna" and "ivan" added, the box
    // would jump to "anna" if the text were not put back. The restored text need not be in the
    // list.
    const QString current = userName();
    UserNameEDlg->clear();
    UserNameEDlg->addItems(names);
    UserNameEDlg->setEditText(current);
}

bool TfrmLoginDlg::FormCloseQuery()
{
    // Finds the first edit that blocks OK, in the order name, password, repetition. With "abc" as
    // the new password and "abd" repeated, the first two tests pass and the repetition edit is
    // chosen. PasswordENewDlg is read only behind m_newPassword, because it is null in the login
    // dialog.
    QWidget* empty = nullptr;
    if (userName().isEmpty())
        empty = UserNameEDlg;
    else if (PasswordEDlg->text().isEmpty())
        empty = PasswordEDlg;
    else if (m_newPassword && (PasswordENewDlg->text().isEmpty() || PasswordENewDlg->text() != PasswordEDlg->text()))
        empty = PasswordENewDlg;
    if (!empty)
        return true;
    // The name box of the new-password dialog is disabled; an empty name there still refuses OK,
    // but the focus stays where it is.
    if (empty->isEnabled())
        empty->setFocus();
    return false;
}

void TfrmLoginDlg::FormShow()
{
    // The focus goes to the first thing left to type: the password when the name is already filled
    // in or cannot be edited, otherwise the name.
    if (m_newPassword || !userName().isEmpty())
        PasswordEDlg->setFocus();
    else
        UserNameEDlg->setFocus();
}

void TfrmLoginDlg::accept()
{
    // Leaving out the base call keeps the dialog open, as only QDialog::accept() ends exec() with
    // Accepted.
    if (FormCloseQuery())
        QDialog::accept();
}

void TfrmLoginDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Comes after the base handler and runs on every show event, so a dialog shown again gets its
    // focus chosen anew.
    FormShow();
}

// ---- settings

QString lastUserName()
{
    // The user's own value comes first and the machine-wide one is the fallback. The try block
    // sits inside the loop, so a failure on the first root still lets the second be read. A value
    // that exists but is empty ends the search and gives an empty name.
    for (HKEY root : { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE }) {
        try {
            Registry reg(root);
            if (reg.OpenKeyReadOnly(VelmoraKey) && reg.ValueExists(LastUserValue))
                return reg.ReadString(LastUserValue);
        } catch (const std::exception&) {
            // An unreadable store is no last user.
        }
    }
    return QString();
}

void storeLastUserName(const QString& name)
{
    try {
        // Only the current user's branch is written, so the machine-wide default stays as it is
        // for other users.
        Registry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(VelmoraKey, true))
            reg.WriteString(LastUserValue, name);
    } catch (const std::exception&) {
        // An unwritable store keeps the old name; the login itself goes on.
    }
}

// The runner is global: it serves every later login and new-password dialog until it is replaced.
void setLoginDialogRunner(LoginDialogRunner runner) { dialogRunner() = std::move(runner); }

// ---- the script functions

namespace {

QWidget* dialogParent()
{
    // Null when no window of the application is active; the dialog is then a top-level window
    // without a parent.
    return QApplication::activeWindow();
}

// `user` and `password` are only outputs, assigned after OK. The incoming name is not shown; the
// box starts with the last user name from the registry. `names` may be null, which leaves the list
// empty.
bool runLogin(int lang, QString& user, QString& password, const QStringList* names)
{
    TfrmLoginDlg dialog(dialogParent());
    dialog.SetLang(lang);
    if (names)
        dialog.setUserNames(*names);
    // The dialog is a local object, so on either return its destructor stores the name and empties
    // the edits. The texts therefore have to be copied out before the function ends.
    if (runLoginDialog(dialog) != QDialog::Accepted)
        return false;
    user = dialog.userName();
    password = dialog.password();
    return true;
}

} // namespace

bool LoginDlg(int lang, QString& user, QString& password)
{
    return runLogin(lang, user, password, nullptr);
}

bool LoginDlgExt(int lang, QString& user, QString& password, db::DataSet* users, const QString& userField)
{
    QStringList names;
    // A null or closed data set is no error here: the dialog still runs, with an empty list.
    if (users && users->active()) {
        // The loop leaves the cursor behind the last record, so a caller that needs a particular
        // row has to search for it afterwards, as LoginDBDlg does. Duplicate names are listed as
        // often as they occur.
        users->first();
        while (!users->eof()) {
            try {
                if (db::Field* f = users->findField(userField))
                    names << f->asString();
            } catch (const std::exception&) {
                // A record whose value cannot be read is left out.
            }
            // Stands outside the try block so that the loop also moves on after a record that
            // could not be read.
            users->next();
        }
    }
    return runLogin(lang, user, password, &names);
}

bool NewPasswordDlg(int lang, QString& user, QString& password)
{
    TfrmNewPasswordDlg dialog(dialogParent());
    dialog.SetLang(lang);
    // The constructor reads no last user name for this kind of dialog, so the name has to be
    // supplied here.
    dialog.setUserName(user);
    if (runLoginDialog(dialog) != QDialog::Accepted)
        return false;
    user = dialog.userName();
    // Reading the first edit is enough, because accept() lets the dialog close only when the
    // repetition equals it.
    password = dialog.password();
    return true;
}

bool LoginDBDlg(int lang, db::DataSet* users, const QString& userField, const QString& passwordField)
{
    if (!usersUsable(users, userField, passwordField))
        return false;
    // Gives three attempts, each with a new dialog; cancelling one ends the login at once. The
    // destructor of the failed dialog has stored its name, so after a wrong password for "ivan"
    // the next dialog normally opens with "ivan" and the focus on the password.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString user, password;
        if (!LoginDlgExt(lang, user, password, users, userField))
            return false;
        bool ok = false;
        // Searching after the dialog is necessary, since filling the list of names moved the
        // cursor. On success the data set stays on the record of the user who logged in.
        if (findUser(users, userField, user)) {
            db::Field* stored = users->findField(passwordField);
            // A missing or null stored password never matches, whatever was typed.
            ok = stored && !stored->isNull() && stg::passwordMatches(password, stored->asString());
        }
        // Done before the message box, which may stay open for a long time.
        wipe(password);
        if (ok)
            return true;
        // An unknown name and a wrong password give the same text, so the message does not tell
        // which of them failed. It also appears after the third attempt, before false is returned.
        Prompter::current().MessageDlg(loginFailedText(lang), MsgDlgType::mtError, mbOK);
    }
    return false;
}

bool NewPasswordDBDlg(int lang, db::DataSet* users, const QString& user, const QString& userField, const QString& passwordField)
{
    // The user's record becomes current before the dialog opens, and the later write goes to the
    // current record. An unknown user ends here without a dialog.
    if (!usersUsable(users, userField, passwordField) || !findUser(users, userField, user))
        return false;
    QString name = user, password;
    if (!NewPasswordDlg(lang, name, password))
        return false;
    // The typed text is needed only to make the digest, so it is wiped before the data set is
    // touched.
    const QString digest = stg::makePasswordDigest(password);
    wipe(password);
    try {
        db::Field* f = users->fieldByName(passwordField);
        // A field too short for the digest would lock the user out; refuse before writing.
        if (f->size() > 0 && f->size() < digest.size())
            throw std::runtime_error(QStringLiteral("The field %1 holds %2 characters; a password needs %3")
                                         .arg(passwordField).arg(f->size()).arg(digest.size()).toStdString());
        users->edit();
        f->setAsString(digest);
        users->post();
    } catch (const std::exception& e) {
        // The exception may come from before edit(), when there is nothing to cancel, or from the
        // assignment or post() with the row still in edit state. Cancelling then restores the old
        // values.
        if (users->state() == db::dsEdit)
            users->cancel();
        Prompter::current().MessageDlg(QString::fromUtf8(e.what()), MsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}

// ---- registration

namespace {

db::DataSet* usersArg(const Variant& v)
{
    // Nil, or an object that is not a data set, becomes a null pointer. LoginDlgExt then shows no
    // names, and the two data set functions return false.
    return v.isEmptyOrNull() ? nullptr : qobject_cast<db::DataSet*>(rtti::VarToObject(v));
}

void registerLoginDialogs()
{
    using rtti::CallArgs;
    rtti::RegisterProc(QStringLiteral("LoginDlg"), QStringLiteral("(Lang: Integer; var User, Password: String): Boolean"),
                       [](CallArgs& a) {
                           QString user = a[1].toString(), password = a[2].toString();
                           const bool ok = LoginDlg(a[0].toInt(), user, password);
                           // Indexes 1 and 2 are the var parameters after Lang. They are written
                           // only after OK, so a cancelled dialog leaves the script's variables
                           // unchanged. The write has to come before wipe(), which empties the
                           // local string.
                           if (ok) {
                               a.writeBack(1, Variant(user));
                               a.writeBack(2, Variant(password));
                           }
                           wipe(password);
                           return Variant(ok);
                       });
    rtti::RegisterProc(QStringLiteral("LoginDlgExt"),
                       QStringLiteral("(Lang: Integer; var User, Password: String; DataSet: TDataSet; UserField: String): Boolean"),
                       [](CallArgs& a) {
                           QString user = a[1].toString(), password = a[2].toString();
                           const bool ok = LoginDlgExt(a[0].toInt(), user, password, usersArg(a[3]), a[4].toString());
                           if (ok) {
                               a.writeBack(1, Variant(user));
                               a.writeBack(2, Variant(password));
                           }
                           wipe(password);
                           return Variant(ok);
                       });
    rtti::RegisterProc(QStringLiteral("NewPasswordDlg"), QStringLiteral("(Lang: Integer; var User, Password: String): Boolean"),
                       [](CallArgs& a) {
                           QString user = a[1].toString(), password = a[2].toString();
                           const bool ok = NewPasswordDlg(a[0].toInt(), user, password);
                           if (ok) {
                               a.writeBack(1, Variant(user));
                               a.writeBack(2, Variant(password));
                           }
                           wipe(password);
                           return Variant(ok);
                       });
    rtti::RegisterProc(QStringLiteral("LoginDBDlg"),
                       QStringLiteral("(Lang: Integer; DataSet: TDataSet; UserField, PasswordField: String): Boolean"),
                       [](CallArgs& a) { return Variant(LoginDBDlg(a[0].toInt(), usersArg(a[1]), a[2].toString(), a[3].toString())); });
    rtti::RegisterProc(QStringLiteral("NewPasswordDBDlg"),
                       QStringLiteral("(Lang: Integer; DataSet: TDataSet; User, UserField, PasswordField: String): Boolean"),
                       [](CallArgs& a) {
                           return Variant(NewPasswordDBDlg(a[0].toInt(), usersArg(a[1]), a[2].toString(), a[3].toString(), a[4].toString()));
                       });
    // FormCreate and FormDestroy repeat the registry steps of the constructor and destructor for
    // scripts that call them by name. FormCreate replaces whatever name the box holds at that
    // moment.
    rtti::ClassBinding<TfrmLoginDlg>(QStringLiteral("TfrmLoginDlg"), QStringLiteral("TObject"))
        .factory([](QObject*, CallArgs&) -> QObject* { return new TfrmLoginDlg(nullptr); })
        .method("SetLang", &TfrmLoginDlg::SetLang)
        .method("FormShow", &TfrmLoginDlg::FormShow)
        .method("FormCloseQuery", &TfrmLoginDlg::FormCloseQuery)
        .method("FormCreate", [](TfrmLoginDlg* d) { d->setUserName(lastUserName()); })
        .method("FormDestroy", [](TfrmLoginDlg* d) { storeLastUserName(d->userName()); })
        .property("UserName", &TfrmLoginDlg::userName, &TfrmLoginDlg::setUserName);
    // Names TfrmLoginDlg as its parent class, so that class is registered first.
    rtti::ClassBinding<TfrmNewPasswordDlg>(QStringLiteral("TfrmNewPasswordDlg"), QStringLiteral("TfrmLoginDlg"))
        .factory([](QObject*, CallArgs&) -> QObject* { return new TfrmNewPasswordDlg(nullptr); });
    // Slots scripts may fill; the functions above do not use them.
    static Variant loginSlot, newPasswordSlot;
    rtti::RegisterVar(QStringLiteral("frmLoginDlg"), [] { return loginSlot; }, [](const Variant& v) { loginSlot = v; });
    rtti::RegisterVar(QStringLiteral("frmNewPasswordDlg"), [] { return newPasswordSlot; }, [](const Variant& v) { newPasswordSlot = v; });
}

// The comma expression makes a call possible at namespace scope: the registration function is
// handed over during static initialization, and the constant exists only to carry that call.
[[maybe_unused]] const bool loginDialogsRegistered = (kx::AddUnitInitialization(&registerLoginDialogs), true);

} // namespace

} // namespace vmo::templates
