// The script extensions of the standard library: the login and new-password dialogs over a
// users' table, the JPEG image controls (files, options, a BLOB field, bad data) and the
// Windows calls scripts make (messages to own forms and edits, fonts, the update lock, the
// keyboard layout, the constants).

#include "templates/tests/template_env.h"

#include "templates/controls/jpeg_image.h"
#include "templates/dialogs/login_dialogs.h"
#include "templates/winapi/win_calls.h"

#include "platform/db/client/statement.h"
#include "platform/db/controls/db_editors.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/field.h"
#include "platform/db/data/transaction.h"
#include "platform/db/testing/firebird_sandbox.h"
#include "platform/script/scripter.h"
#include "platform/storage/project_password.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/stdctrls.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <deque>
#include <set>

using namespace vmo;
using namespace vmo::templates;
using namespace vmo::templates::test;

namespace {

// A database component with its two transactions, and data sets on it.
class DbOwner {
public:
    explicit DbOwner(const QString& path)
    {
        // The components are created with `owner` as their owner, so they live as long as it does.
        // The raw pointers below are borrowed and must not be deleted by a test.
        db = new db::Database(&owner);
        db->setDatabaseName(path);
        db->connectParams()->userName = QStringLiteral("SYSDBA");
        // Reading and writing use separate transactions, so committing an update need not end the
        // transaction the open data sets read in.
        read = new db::Transaction(&owner);
        write = new db::Transaction(&owner);
        read->setDefaultDatabase(db);
        write->setDefaultDatabase(db);
        db->setDefaultTransaction(read);
        db->setDefaultUpdateTransaction(write);
    }
    // Makes a data set on the shared database and transactions, still closed. The table and key
    // names are what its automatic updates work from, so the select has to include the key column.
    db::DataSet* dataSet(const QString& select, const QString& table, const QString& key)
    {
        auto* ds = new db::DataSet(&owner);
        ds->setDatabase(db);
        ds->setTransaction(read);
        ds->setUpdateTransaction(write);
        // With automatic commit a posted row is visible to other connections at once; tests rely
        // on it when they check the database with peek().
        ds->setAutoCommit(true);
        ds->selectSQL()->setText(select);
        ds->autoUpdateOptions()->updateTableName = table;
        ds->autoUpdateOptions()->keyFields = key;
        return ds;
    }
    // Declared before the pointers and constructed before the constructor body runs, which hands
    // its address to each component.
    vcl::Component owner;
    db::Database* db;
    db::Transaction* read;
    db::Transaction* write;
};

class ExtensionsTest : public TemplateTest {
protected:
    // Runs one statement on a connection of its own and commits before returning, so that data
    // sets opened afterwards see its effect. It does not go through DbOwner's transactions.
    void exec(const QString& sql)
    {
        auto att = db::client::Attachment::open(db::testing::EmbeddedSandbox::instance().params(database));
        db::client::Transaction tra(att);
        tra.start();
        db::client::Statement st(att, tra, sql);
        st.execute(tra);
        tra.commit();
    }
};

// ---- login dialogs

struct Entry {
    // One scripted answer to a login dialog. The repetition matters for the new-password dialog,
    // and `cancel` dismisses the dialog without typing. Texts are read as UTF-8 because several
    // are Cyrillic.
    Entry(const char* u, const char* p, const char* r = "", bool c = false)
        : user(QString::fromUtf8(u)), password(QString::fromUtf8(p)), repetition(QString::fromUtf8(r)), cancel(c)
    {
    }
    QString user;
    QString password;
    QString repetition;
    bool cancel;
};

// Fills a users' table and replaces the running of the login dialogs with a function that types
// the queued entries. The dialogs' own checks still run, while nothing waits for a user.
class LoginTest : public ExtensionsTest {
protected:
    void SetUp() override
    {
        ExtensionsTest::SetUp();
        // SHORTPWD is kept at 20 characters on purpose: a password digest does not fit, which a
        // later test needs.
        exec("CREATE TABLE USERS (ID INTEGER NOT NULL PRIMARY KEY, LOGIN VARCHAR(31) CHARACTER SET UTF8, PWD VARCHAR(128),"
             " SHORTPWD VARCHAR(20))");
        // The four rows cover a digest, a password kept as clear text, a second user with the name
        // anna, and a user whose password is NULL.
        const QString anna = stg::makePasswordDigest(QStringLiteral("секрет"));
        exec(QStringLiteral("INSERT INTO USERS VALUES (1, 'anna', '%1', NULL)").arg(anna));
        exec("INSERT INTO USERS VALUES (2, 'boris', 'old clear', NULL)");
        exec(QStringLiteral("INSERT INTO USERS VALUES (3, 'anna', '%1', NULL)").arg(stg::makePasswordDigest(QStringLiteral("second"))));
        exec("INSERT INTO USERS VALUES (4, 'Carl', NULL, NULL)");
        owner = std::make_unique<DbOwner>(database);
        // The order by ID decides which anna comes first: row 1 before row 3.
        users = owner->dataSet("SELECT ID, LOGIN, PWD, SHORTPWD FROM USERS ORDER BY ID", "USERS", "ID");
        users->open();
        // Called in place of showing a dialog, and returns what showing it would have returned. It
        // captures the fixture, so it must be removed before the fixture goes away.
        setLoginDialogRunner([this](TfrmLoginDlg& d) {
            // Noted before anything is typed, so it holds the caption and the user name that the
            // dialog itself came up with.
            shown.push_back(d.windowTitle() + u'|' + d.userName());
            // A dialog nobody planned for is cancelled, so a caller that keeps asking comes to an
            // end.
            if (entries.empty())
                return int(QDialog::Rejected);
            // Taken as a copy, because the next line removes the original from the queue.
            const Entry e = entries.front();
            entries.pop_front();
            if (e.cancel)
                return int(QDialog::Rejected);
            // The new-password dialog is opened for a given user and its name field is disabled,
            // so the name is typed into the plain login dialog alone.
            if (!d.isNewPasswordDialog())
                d.setUserName(e.user);
            d.PasswordEDlg->setText(e.password);
            // The repetition field is null in the plain login dialog.
            if (d.PasswordENewDlg)
                d.PasswordENewDlg->setText(e.repetition);
            // accept() runs the dialog's own validation. When it refuses, the result is not
            // Accepted, and the focused field tells which input was at fault.
            d.accept();
            if (d.result() != QDialog::Accepted) {
                refusedAt.push_back(d.focusWidget() ? d.focusWidget()->objectName() : QString());
                return int(QDialog::Rejected);
            }
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        // The runner goes first because it captures `this`; then the data set pointer and its
        // owner, and the base class comes last.
        setLoginDialogRunner(nullptr);
        users = nullptr;
        owner.reset();
        ExtensionsTest::TearDown();
    }
    std::unique_ptr<DbOwner> owner;
    db::DataSet* users = nullptr;
    std::deque<Entry> entries;
    QStringList shown;
    QStringList refusedAt;
};

TEST_F(LoginTest, LoginAgainstTheUsersTable)
{
    struct Case {
        const char* name;
        int lang;
        std::vector<Entry> entries;
        bool result;
        int errors;
        const char* errorText;
    };
    // A wrong try costs one error message, and after three the login fails for good: x, y and z
    // give 3 errors and false, while x, an unknown name and the right password give 2 errors and
    // true. An empty error text in a row means the wording is not compared.
    const Case cases[] = {
        { "right at once", 0, { { "anna", "секрет" } }, true, 0, "" },
        { "right on the third", 2, { { "anna", "x" }, { "nobody", "секрет" }, { "anna", "секрет" } }, true, 2, "Username or password is not correct!" },
        { "three wrong", 1, { { "anna", "x" }, { "anna", "y" }, { "anna", "z" } }, false, 3, "Невірне і`мя користувача або пароль!" },
        { "cancel on the second", 0, { { "anna", "x" }, { "", "", "", true } }, false, 1, "Неверное имя пользователя или пароль!" },
        { "only the first of two anna rows counts", 0, { { "anna", "second" }, { "", "", "", true } }, false, 1, "" },
        { "user names match exactly", 0, { { "Anna", "секрет" }, { "", "", "", true } }, false, 1, "" },
        { "an older clear value still logs in", 0, { { "boris", "old clear" } }, true, 0, "" },
        { "a user without a password cannot log in", 0, { { "Carl", "anything" }, { "", "", "", true } }, false, 1, "" },
        { "an empty password is refused by the dialog", 0, { { "anna", "" } }, false, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries.assign(c.entries.begin(), c.entries.end());
        // The prompter collects calls over the whole test, so a case is judged by how many were
        // added since this point.
        const size_t before = prompter.calls().size();
        // One OK is queued per expected message; a case that shows more messages is caught by the
        // count below.
        for (int i = 0; i < c.errors; ++i)
            prompter.answer(mrOk);
        EXPECT_EQ(LoginDBDlg(c.lang, users, "LOGIN", "PWD"), c.result);
        // An entry left over would mean that the login gave up, or succeeded, earlier than the
        // case says.
        EXPECT_TRUE(entries.empty()) << "every dialog was shown";
        ASSERT_EQ(int(prompter.calls().size() - before), c.errors);
        if (c.errors > 0 && *c.errorText) {
            EXPECT_EQ(prompter.calls().back().text, QString::fromUtf8(c.errorText));
        }
        if (c.errors > 0) {
            EXPECT_TRUE(prompter.calls().back().type == MsgDlgType::mtError);
        }
    }
    // The empty password was refused by the dialog itself, with the focus on it.
    EXPECT_EQ(refusedAt, QStringList { "PasswordEDlg" });
    // No usable data set: no dialog at all.
    shown.clear();
    // A null data set, a missing field and a closed data set all give false before a dialog is
    // created, as the empty `shown` list confirms.
    EXPECT_FALSE(LoginDBDlg(0, nullptr, "LOGIN", "PWD"));
    EXPECT_FALSE(LoginDBDlg(0, users, "LOGIN", "NOPE"));
    users->close();
    EXPECT_FALSE(LoginDBDlg(0, users, "LOGIN", "PWD"));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(LoginTest, NewPasswordIsStoredAsADigestAndLogsIn)
{
    // The first pair differs in case alone, x against X, so the comparison has to be exact.
    entries = { { "", "x", "X" }, { "", "новый", "новый" } };
    // A repetition that differs (in case only) is refused; the second try is stored.
    EXPECT_FALSE(NewPasswordDBDlg(0, users, "boris", "LOGIN", "PWD"));
    EXPECT_EQ(refusedAt, QStringList { "PasswordENewDlg" });
    // The dialog came up with the name passed in, before anything was typed.
    EXPECT_EQ(shown.back(), "Смена пароля|boris");
    EXPECT_TRUE(NewPasswordDBDlg(0, users, "boris", "LOGIN", "PWD"));
    // Read from the database and not from the data set, so an update that was posted but not
    // committed would show up here.
    const QString stored = peek("SELECT PWD FROM USERS WHERE ID = 2").toString();
    EXPECT_TRUE(stg::isPasswordDigest(stored)) << "committed, as a digest: " << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("новый")));
    // The old clear text must fail now, which costs one message, and the second entry logs in
    // against the digest.
    entries = { { "boris", "old clear" }, { "boris", "новый" } };
    prompter.answer(mrOk);
    EXPECT_TRUE(LoginDBDlg(0, users, "LOGIN", "PWD")) << "the new password, not the old one";
    // An unknown user: no dialog, nothing changed.
    shown.clear();
    EXPECT_FALSE(NewPasswordDBDlg(0, users, "nobody", "LOGIN", "PWD"));
    EXPECT_TRUE(shown.isEmpty());
    // A field too short for the digest is refused with a message, the row unchanged.
    entries = { { "", "abc", "abc" } };
    prompter.answer(mrOk);
    EXPECT_FALSE(NewPasswordDBDlg(2, users, "anna", "LOGIN", "SHORTPWD"));
    EXPECT_TRUE(peek("SELECT SHORTPWD FROM USERS WHERE ID = 1").isNull());
    ASSERT_FALSE(prompter.calls().empty());
    EXPECT_TRUE(prompter.calls().back().type == MsgDlgType::mtError);
    // Back in browse state: the refused write must not leave the row in an unfinished edit that a
    // later post would save.
    EXPECT_EQ(users->state(), db::dsBrowse);
}

TEST_F(LoginTest, TheLastUserNameIsRememberedPerUser)
{
    entries = { { "anna", "секрет" } };
    ASSERT_TRUE(LoginDBDlg(0, users, "LOGIN", "PWD"));
    {
        TfrmLoginDlg d;
        // A dialog created from nothing already holds the name of the last successful login.
        EXPECT_EQ(d.userName(), "anna");
        // Called directly because the dialog is not shown here; this is the step that picks the
        // field to receive the focus.
        d.FormShow();
        EXPECT_EQ(d.focusWidget(), d.PasswordEDlg) << "the name is there: the password is asked";
        // The drop-down lists the users of the table.
        QString user, password;
        entries = { { "", "", "", true } };
        EXPECT_FALSE(LoginDlgExt(0, user, password, users, "LOGIN"));
    }
    // Another user of the machine has a settings folder of his own.
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir other;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
    {
        TfrmLoginDlg d;
        EXPECT_EQ(d.userName(), QString());
        d.FormShow();
        EXPECT_EQ(d.focusWidget(), d.UserNameEDlg);
        d.setUserName("boris");
    }
    // Read after the block has closed and its dialog is gone, so the name has to outlive the
    // dialog it was set in.
    EXPECT_EQ(lastUserName(), "boris");
    qputenv("XDG_CONFIG_HOME", home);
    // Back in the first folder the name is still anna: what the other user entered did not spill
    // over.
    EXPECT_EQ(lastUserName(), "anna");
}

TEST_F(LoginTest, DialogTexts)
{
    struct Case {
        bool newPassword;
        int lang;
        const char* caption;
        const char* userLabel;
        const char* ok;
    };
    // Language numbers outside the known ones fall back to English, as 7 does in the last row.
    for (const Case& c : { Case { false, 0, "Вход в систему", "Имя пользователя", "Вход" }, Case { false, 1, "Вхід в систему", "Ім`я користувача", "Вхід" },
                           Case { false, 2, "Вхід в систему", "Username", "Enter" }, Case { true, 1, "Зміна пороля", "Ім`я користувача", "Вхід" },
                           Case { true, 7, "New password", "Username", "Enter" } }) {
        // A derived dialog held through its base class: SetLang has to reach the texts of the
        // actual class, and deleting it this way relies on the virtual destructor that widgets
        // have.
        std::unique_ptr<TfrmLoginDlg> d(c.newPassword ? new TfrmNewPasswordDlg : new TfrmLoginDlg);
        d->SetLang(c.lang);
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.caption)) << c.lang;
        EXPECT_EQ(d->UserNameL->text(), QString::fromUtf8(c.userLabel)) << c.lang;
        EXPECT_EQ(d->BtnOK->text(), QString::fromUtf8(c.ok)) << c.lang;
        EXPECT_EQ(d->PasswordEDlg->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d->UserNameEDlg->isEnabled(), !c.newPassword);
    }
    TfrmLoginDlg d;
    d.SetLang(1);
    EXPECT_EQ(d.HintLabel->text(), "Введить Ваше ім`я користувача та пароль");
    // A dialog that was not shown has not been given its natural size yet, so it is set before the
    // picture is taken.
    d.resize(d.sizeHint());
    QDir().mkpath(ARTIFACTS_DIR);
    EXPECT_TRUE(d.grab().save(QStringLiteral(ARTIFACTS_DIR "/templates_login_dialog.png")));
}

// ---- JPEG images

QByteArray encode(const QImage& image, const char* format = "jpeg", int quality = 95)
{
    // Encodes in memory, so tests can cut, patch and join the bytes before loading them. The high
    // default quality keeps flat colours close to the original for the colour checks.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// Red on the left, blue on the right.
QImage halves(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The border lies at w / 2: with a width of 64, columns 0 to 31 are red and 32 to 63 are blue.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
    return image;
}

// JPEG is lossy, so colours are compared with a margin: the red half is drawn as 220, 20, 20 and
// passes from 170 up with the others below 80. The blue half fails on its red value of about 20.
bool reddish(QRgb c) { return qRed(c) > 170 && qGreen(c) < 80 && qBlue(c) < 80; }

TEST_F(ExtensionsTest, JpegDecodingOptionsProgressAndBadData)
{
    TJPEGImage image;
    // Full colour from the start, so that no palette reduction disturbs the colour checks below.
    image.setNumOfColors(ncTrueColor);
    const QByteArray jpeg = encode(halves(64, 8));
    std::vector<int> steps;
    image.OnProgress = [&](QObject*&) { steps.push_back(image.lastPercent()); };
    // A step of 25 gives four calls, at 25, 50, 75 and 100 percent; the final 100 is reported too.
    image.setProgressStep(25);
    image.loadFromBytes(jpeg);
    EXPECT_EQ(steps, (std::vector<int> { 25, 50, 75, 100 }));
    EXPECT_EQ(image.bitmap().size(), QSize(64, 8));
    EXPECT_TRUE(reddish(image.bitmap().pixel(5, 4)));
    EXPECT_EQ(image.picture()->width(), 64);

    // Grey at once, in every pixel.
    image.setGrayScale(true);
    // Converted to plain RGB because the grey picture may be held in another pixel format, and the
    // three channels are to be compared.
    const QImage grey = image.bitmap().convertToFormat(QImage::Format_RGB32);
    for (int x = 0; x < 64; x += 7) {
        const QRgb c = grey.pixel(x, 3);
        EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << x;
    }
    image.setGrayScale(false);

    // Sixteen colours at most; the encoder takes the bitmap as shown.
    const QImage photo = [] {
        // A gradient of 128 * 32 = 4096 different colours, so that a limit of sixteen has
        // something to reduce.
        QImage g(128, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 128; ++x)
                g.setPixel(x, y, qRgb(x * 2, y * 8, 255 - x * 2));
        return g;
    }();
    image.loadFromBytes(encode(photo));
    // Set after loading: a changed option must be applied to the picture already held, without
    // loading it again.
    image.setNumOfColors(nc16);
    std::set<QRgb> colours;
    const QImage q = image.bitmap().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x)
            colours.insert(q.pixel(x, y));
    EXPECT_LE(colours.size(), 16u);
    image.setQuality(10);
    const QByteArray small = image.saveToBytes();
    image.setQuality(90);
    image.setProgressive(true);
    const QByteArray large = image.saveToBytes();
    EXPECT_LT(small.size(), large.size());
    // These two bytes mark a progressive frame in a JPEG stream; a baseline one has FF C0 there.
    EXPECT_TRUE(large.contains("\xFF\xC2")) << "a progressive frame";

    // A handler that changes an option while the picture decodes gets a second decode after.
    image.setNumOfColors(ncTrueColor);
    // Makes the handler change the option once, although it is called several times while the
    // picture loads.
    bool switched = false;
    image.OnProgress = [&](QObject*&) {
        if (!switched) {
            switched = true;
            image.setGrayScale(true);
        }
    };
    image.loadFromBytes(jpeg);
    // The load began in colour and must end in grey, so the change made in the middle of it was
    // not lost.
    const QRgb c = image.bitmap().convertToFormat(QImage::Format_RGB32).pixel(5, 4);
    EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
    image.OnProgress = nullptr;
    image.setGrayScale(false);

    // Bad data: the library's reason; a truncated file warns and keeps the picture.
    const QImage before = image.bitmap();
    struct Bad {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    QByteArray huge = encode(halves(16, 16));
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // In a frame header the marker takes two bytes, the length two and the precision one, so the
    // height begins at offset 5 and the width at 7, high byte first. 0xEA60 is 60000.
    huge[sof + 5] = char(0xEA); // height 60000
    huge[sof + 6] = char(0x60);
    huge[sof + 7] = char(0xEA); // width 60000
    huge[sof + 8] = char(0x60);
    // An empty expected message matches whatever the decoder says; for that row the class of the
    // error is what counts.
    for (const Bad& b : { Bad { "truncated", jpeg.left(jpeg.size() - 40), "There are warnings" }, Bad { "garbage", QByteArray("not a picture at all"), "" },
                          Bad { "too large", huge, "too large" } }) {
        try {
            image.loadFromBytes(b.bytes);
            // Reports a load that raised nothing. It does not throw, so the handler below cannot
            // hide it.
            ADD_FAILURE() << b.name << ": no error";
        } catch (const rtti::Error& e) {
            EXPECT_EQ(e.className(), "EJPEGException") << b.name;
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(b.message))) << b.name << ": " << e.message().toStdString();
        }
        EXPECT_EQ(image.bitmap(), before) << b.name << ": the old picture stays";
    }
    // Nothing empties the picture; a PNG is read as well.
    image.loadFromBytes(QByteArray());
    EXPECT_TRUE(image.picture()->isEmpty());
    image.loadFromBytes(encode(halves(10, 6), "png"));
    EXPECT_EQ(image.bitmap().size(), QSize(10, 6));
    // Files: a missing one raises and keeps the data; a saved one reads back.
    EXPECT_THROW(image.LoadFromFile(path("missing.jpg")), rtti::Error);
    EXPECT_EQ(image.bitmap().size(), QSize(10, 6));
    image.SaveToFile(path("saved.jpg"));
    // Setting the file name is another way to load: the picture is read from the file as part of
    // the assignment.
    image.setFileName(path("saved.jpg"));
    EXPECT_EQ(image.bitmap().size(), QSize(10, 6));
}

// The bytes of a JPEG with its frame header saying width x height.
QByteArray withSize(QByteArray jpeg, int width, int height)
{
    // Finds the baseline frame header and overwrites four bytes, high byte first: a height of 4250
    // is 0x109A and becomes 0x10, 0x9A. The picture data stays as it was and no longer fits the
    // size. The caller's array is untouched, as it was passed by value.
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    EXPECT_GT(sof, 0);
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

// What loading the bytes raises (empty: nothing).
QString loadError(TCustomJPEGImage& image, const QByteArray& bytes)
{
    // Turns the outcome of a load into text, so a test can state the expected reason in one line.
    // The class of the error is checked here for all callers.
    try {
        image.loadFromBytes(bytes);
    } catch (const rtti::Error& e) {
        EXPECT_EQ(e.className(), "EJPEGException");
        return e.message();
    }
    return QString();
}

TEST_F(ExtensionsTest, HostileJpegsAreRefusedQuicklyWithTheDecodersReason)
{
    TJPEGImage image;
    image.setNumOfColors(ncTrueColor);
    const QByteArray good = encode(halves(64, 16));
    image.loadFromBytes(good);
    // Kept to show at the end of each group that refused data did not replace the picture.
    const QImage before = image.bitmap();

    // A progressive picture whose last scan comes 20,000 times: refused before decoding.
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(halves(64, 16)));
    }
    const qsizetype lastScan = progressive.lastIndexOf("\xFF\xDA");
    ASSERT_GT(lastScan, 0);
    ASSERT_TRUE(progressive.endsWith("\xFF\xD9"));
    // From the start of the last scan up to the two-byte end marker, which is left out so that
    // copies can be joined without ending the stream early.
    const QByteArray scan = progressive.mid(lastScan, progressive.size() - 2 - lastScan);
    // The untouched progressive picture loads without an error, so the refusal below comes from
    // the repetition and not from the format.
    EXPECT_EQ(loadError(image, progressive), QString());
    EXPECT_EQ(image.bitmap().size(), QSize(64, 16));
    // The end marker is cut off, the scan is added 20,000 times, and the marker is put back, so
    // the stream is well formed and merely excessive.
    const QByteArray repeated = progressive.left(progressive.size() - 2) + scan.repeated(20000) + "\xFF\xD9";
    EXPECT_TRUE(loadError(image, repeated).contains(QLatin1String("more than 500 scans")));

    // Whatever the decoder warns about refuses the picture: bytes between segments that
    // belong to none, a scan cut short before a valid end marker, data that stops early.
    // The shown picture stays.
    image.loadFromBytes(good);
    QByteArray extraneous = good;
    // Put in front of a marker, where the decoder expects the next segment to begin.
    extraneous.insert(extraneous.indexOf("\xFF\xDB"), "\x12\x34\x56");
    EXPECT_EQ(loadError(image, extraneous), QStringLiteral("There are warnings"));
    // The three broken files end in different ways, but share one message, because a warning of
    // the decoder is enough to refuse the picture.
    EXPECT_EQ(loadError(image, good.left(good.size() - 60) + "\xFF\xD9"), QStringLiteral("There are warnings"));
    EXPECT_EQ(loadError(image, good.left(good.size() / 2)), QStringLiteral("There are warnings"));
    EXPECT_EQ(image.bitmap(), before);

    // An error carries the decoder's own message.
    QByteArray twelveBits = good;
    // The precision byte follows the marker and the length, at offset 4. The rest of the file
    // still describes 8 bits per sample.
    twelveBits[twelveBits.indexOf("\xFF\xC0") + 4] = 12;
    EXPECT_TRUE(loadError(image, twelveBits).contains(QLatin1String("precision 12"))) << loadError(image, twelveBits).toStdString();

    // Up to 100 megapixels are taken: a header of 34 (over the toolkit's own limit) is
    // decoded until its data runs out, one of 101 is refused before.
    EXPECT_EQ(loadError(image, withSize(good, 8000, 4250)), QStringLiteral("There are warnings"));
    EXPECT_TRUE(loadError(image, withSize(good, 10100, 10000)).contains(QLatin1String("too large (10100 x 10000)")));
    EXPECT_EQ(image.bitmap(), before);

    // A camera's orientation (EXIF, turned a quarter clockwise) is applied.
    const QByteArray exif("\xFF\xE1\x00\x22"
                          "Exif\x00\x00"
                          "II\x2A\x00\x08\x00\x00\x00"
                          "\x01\x00"
                          "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00"
                          "\x00\x00\x00\x00",
                          36);
    // The segment goes right after the two-byte start marker. Its length was given explicitly
    // because the bytes contain zeros, at which a plain C string would end.
    image.loadFromBytes(good.left(2) + exif + good.mid(2));
    // 64 x 16 becomes 16 x 64 after a quarter turn, so code that uses the size must see the turned
    // one.
    EXPECT_EQ(image.bitmap().size(), QSize(16, 64));
    EXPECT_TRUE(reddish(image.bitmap().pixel(8, 5))) << "the left half is on top";
}

TEST_F(ExtensionsTest, AnOnProgressHandlerThatFreesItsControlEndsTheLoadWithAScriptError)
{
    const QString file = path("picture.jpg");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encode(halves(64, 32)));
    // Closed before loading, so that the buffered bytes are in the file when the script opens it.
    f.close();
    kx::TKXForm form;
    // A guarded pointer turns null when the control is destroyed, which is how the end of the test
    // can ask whether the script really freed it.
    QPointer<TJPEGImage> image = new TJPEGImage(&form);
    // The script refers to the control by this name, and finds it through the form set as its
    // module below.
    image->setName(QStringLiteral("Image1"));
    image->setParentControl(&form);
    script::Scripter s;
    s.setName("Pictures");
    s.SetModule(&form);
    s.setScriptText(QStringLiteral("procedure ImageProgress(Sender);\nbegin\n  Image1.Free;\nend;\n\n"
                                   "procedure Load;\nbegin\n  Image1.LoadFromFile('%1');\nend;\n\nbegin\nend.")
                        .arg(file));
    // Ties the script procedure to the control's event, so that loading the file calls back into
    // the script, which then frees the control that is still busy loading.
    s.bindEvent(image, QStringLiteral("OnProgress"), QStringLiteral("ImageProgress"), true);
    // The main block of the script is empty; Load runs when it is called by name below.
    s.Run();
    try {
        std::vector<Variant> none;
        // The load started here loses its control halfway. It has to come back as a script error
        // that says so, without touching the freed object.
        s.callProcedure(QStringLiteral("Load"), none);
        ADD_FAILURE() << "the load went on as if the control were there";
    } catch (const script::ScriptError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("freed"))) << e.message().toStdString();
    }
    EXPECT_TRUE(image.isNull());
}

TEST_F(ExtensionsTest, JpegFromABlobShowsAtItsSize)
{
    exec("CREATE TABLE PHOTOS (ID INTEGER NOT NULL PRIMARY KEY, PIC BLOB SUB_TYPE 0)");
    DbOwner o(database);
    auto* photos = o.dataSet("SELECT ID, PIC FROM PHOTOS ORDER BY ID", "PHOTOS", "ID");
    photos->open();
    const QByteArray jpeg = encode(halves(80, 60));
    int id = 1;
    // Three rows: a picture, bytes that are no picture, and a row whose PIC is left unset and
    // stays NULL.
    for (const QByteArray& bytes : { jpeg, QByteArray("this is no picture"), QByteArray() }) {
        photos->append();
        photos->fieldByName("ID")->setValue(Variant(id++));
        if (!bytes.isEmpty())
            photos->fieldByName("PIC")->setAsBytes(bytes);
        photos->post();
    }
    // Closed and opened again to read the rows back from the database and to stand on the first
    // one.
    photos->close();
    photos->open();
    auto* source = new db::DataSource(&o.owner);
    source->setDataSet(photos);
    // Declared after the database owner, so it is destroyed first: the image control goes while
    // its data source still exists.
    vcl::Form form;
    auto* image = new TDBJPEGImage(&form);
    image->setParent(&form);
    image->setBounds(0, 0, 80, 60);
    image->setDataSource(source);
    image->setDataField("PIC");
    // The picture is there as soon as source and field are set, before the form is shown.
    EXPECT_EQ(image->bitmap().size(), QSize(80, 60));
    form.setBounds(0, 0, 200, 150);
    form.show();
    // Lets the queued show and paint events run, so that the grabbed image holds the drawn
    // control.
    processPosted();
    const QImage shot = image->widget()->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(80, 60));
    EXPECT_TRUE(reddish(shot.pixel(10, 30))) << QColor(shot.pixel(10, 30)).name().toStdString();
    EXPECT_FALSE(reddish(shot.pixel(70, 30)));
    // Stretched over a larger control, the left half is still red.
    image->setStretch(true);
    image->setBounds(0, 0, 160, 120);
    processPosted();
    const QImage stretched = image->widget()->grab().toImage();
    // At double size the border between the halves lies at column 80, so 30 is still red and 140
    // is blue.
    EXPECT_TRUE(reddish(stretched.pixel(30, 60)));
    EXPECT_FALSE(reddish(stretched.pixel(140, 60)));

    // A blob that is no picture: an empty picture and the reason kept for the log.
    photos->next();
    EXPECT_TRUE(image->picture()->isEmpty());
    EXPECT_FALSE(image->lastError().isEmpty());
    // An empty field is no error: the picture is empty as for the bad row, but the reason of the
    // row before has been cleared.
    photos->next();
    EXPECT_TRUE(image->picture()->isEmpty());
    EXPECT_TRUE(image->lastError().isEmpty());
    // Saving a field without a picture leaves an existing file alone.
    QFile keep(path("keep.jpg"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("old");
    keep.close();
    // Still on the third row, whose field is empty. The three bytes of "old" must survive.
    image->DBSaveToFile(path("keep.jpg"));
    EXPECT_EQ(QFileInfo(path("keep.jpg")).size(), 3);

    // A picture the user sets goes into the field when the row is posted.
    QFile file(path("new.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encode(halves(32, 16)));
    file.close();
    // Puts the row into edit state; the bytes reach the database with the post.
    image->DBLoadFromFile(path("new.jpg"));
    EXPECT_EQ(photos->state(), db::dsEdit);
    photos->post();
    // The stored length equals that of the file, so the field received the file's bytes and not a
    // newly encoded picture.
    EXPECT_EQ(peek("SELECT OCTET_LENGTH(PIC) FROM PHOTOS WHERE ID = 3").toInt(), int(QFileInfo(path("new.jpg")).size()));
    // Bytes that are no picture are refused before the field changes.
    EXPECT_THROW(image->dbLoadFromBytes("junk"), rtti::Error);
    // A refusal must come before the data set enters edit state, or moving to another row would
    // post an edit nobody made.
    EXPECT_EQ(photos->state(), db::dsBrowse);
    // AutoDisplay off: the picture is not shown when the row changes.
    image->setAutoDisplay(false);
    photos->first();
    EXPECT_TRUE(image->picture()->isEmpty());
    // With AutoDisplay off the picture is loaded on request, and then comes from the row the data
    // set stands on.
    image->LoadImage();
    EXPECT_EQ(image->bitmap().size(), QSize(80, 60));
    form.hide();
}

// ---- data-aware number and lookup editors (what a document's header uses)

TEST_F(ExtensionsTest, NumberAndLookupEditorsWriteTheirFields)
{
    DbOwner o(database);
    auto* goods = o.dataSet("SELECT ID, IDGROUP, NAME, PRICE FROM GOODS ORDER BY ID", "GOODS", "ID");
    auto* groups = o.dataSet("SELECT IDKEY, NAME FROM GROUPS ORDER BY IDKEY", "GROUPS", "IDKEY");
    groups->open();
    goods->open();
    auto* source = new db::DataSource(&o.owner);
    // Two data sets take part: the edited rows, and the list the group names are looked up in.
    // Both are open before the editors are bound to them.
    source->setDataSet(goods);
    auto* groupsSource = new db::DataSource(&o.owner);
    groupsSource->setDataSet(groups);
    vcl::Form form;
    auto* price = new db::DBCurrencyEdit(&form);
    price->setParent(&form);
    price->dataBinding()->setDataSource(source);
    price->dataBinding()->setDataField("PRICE");
    auto* group = new db::DBLookupComboBox(&form);
    group->setParent(&form);
    group->properties()->listSource = groupsSource;
    group->properties()->keyFieldNames = "IDKEY";
    group->properties()->listFieldNames = "NAME";
    // The list settings above are plain members, so assigning them does not notify the editor;
    // this call makes it take them over.
    group->properties()->changed();
    group->dataBinding()->setDataSource(source);
    group->dataBinding()->setDataField("IDGROUP");
    EXPECT_EQ(price->text(), "42.50");
    // The field holds a key from IDGROUP, and the editor shows the NAME of the group whose IDKEY
    // matches.
    EXPECT_EQ(group->text(), "Молочные");
    EXPECT_EQ(group->comboBox()->count(), 5);
    EXPECT_EQ(goods->state(), db::dsBrowse) << "showing the row changes nothing";
    goods->next();
    EXPECT_EQ(price->text(), "95.00");
    group->setText("Хлеб");
    // Setting the text of the editor puts the data set into edit state by itself. The price set
    // next joins the same edit, and one post writes both.
    EXPECT_EQ(goods->state(), db::dsEdit);
    price->setEditValue(Variant(9.99));
    goods->post();
    // The chosen name was translated back to its key before it was written: the field gets 3 and
    // not the text.
    EXPECT_EQ(peek("SELECT IDGROUP FROM GOODS WHERE ID = 2").toInt(), 3);
    EXPECT_EQ(peek("SELECT PRICE FROM GOODS WHERE ID = 2").toString(), "9.99");
    // A row without a group shows none; a null price shows empty.
    goods->last();
    EXPECT_EQ(group->text(), "Хозтовары");
    price->setEditValue(Variant::null());
    goods->post();
    // An emptied price is written as NULL and not as zero, and the editor shows an empty text for
    // it.
    EXPECT_TRUE(peek("SELECT PRICE FROM GOODS WHERE ID = 10").isNull());
    EXPECT_EQ(price->text(), QString());
}

// ---- Windows calls

TEST_F(ExtensionsTest, WindowsCallsTable)
{
    kx::TKXForm form;
    int refreshed = 0, loaded = 0, asked = 0;
    form.OnRefreshData = [&](QObject*&) { ++refreshed; };
    form.OnLoadresource = [&](QObject*&) { ++loaded; };
    form.OnCloseQuery = [&](QObject*&, bool& can) {
        ++asked;
        // The form refuses to close, so it is still there for the checks after the table.
        can = false;
    };
    auto* edit = new vcl::Edit(&form);
    edit->setParent(&form);
    auto* memo = new vcl::Memo(&form);
    memo->setParent(&form);
    // The control's widget may be the line edit itself or a frame around one, so both are tried;
    // the memo below is treated the same way.
    auto* line = edit->widget()->findChild<QLineEdit*>() ? edit->widget()->findChild<QLineEdit*>() : qobject_cast<QLineEdit*>(edit->widget());
    auto* text = memo->widget()->findChild<QPlainTextEdit*>() ? memo->widget()->findChild<QPlainTextEdit*>() : qobject_cast<QPlainTextEdit*>(memo->widget());
    ASSERT_TRUE(line);
    ASSERT_TRUE(text);
    // Inserted as if typed, because setText() clears the undo history of a line edit and there
    // would be nothing for the undo messages to take back.
    line->insert("typed");
    text->insertPlainText("one\ntwo\nthree");
    // textCursor() returns a copy, so the moved caret has to be set back on the editor.
    QTextCursor caret = text->textCursor();
    caret.setPosition(5); // on line 1
    text->setTextCursor(caret);
    // Taken once as plain numbers, as a script would hold them. The one of the edit is used again
    // after the control is gone.
    const int64_t f = form.handle(), e = edit->handle(), m = memo->handle();

    struct Case {
        const char* name;
        int64_t handle;
        int64_t msg, w, l;
        int64_t result;
    };
    const Case cases[] = {
        { "refresh the form", f, 1125, 0, 0, 0 },
        { "reload resources", f, 1124, 0, 0, 0 },
        { "edit can undo", e, EM_CANUNDO, 0, 0, 1 },
        { "memo can undo", m, EM_CANUNDO, 0, 0, 1 },
        { "line 0 of a memo", m, EM_LINEINDEX, 0, 0, 0 },
        { "line 2 of a memo", m, EM_LINEINDEX, 2, 0, 8 },
        { "the caret's line", m, EM_LINEINDEX, -1, 0, 4 },
        { "past the last line", m, EM_LINEINDEX, 3, 0, -1 },
        { "line of a character", m, EM_EXLINEFROMCHAR, 0, 9, 2 },
        { "line of the caret", m, EM_EXLINEFROMCHAR, 0, -1, 1 },
        { "line index of an edit", e, EM_LINEINDEX, 0, 0, 0 },
        { "pointer messages are not passed", e, 0x000C /* WM_SETTEXT */, 0, 0x7fff1234, 0 },
        { "WM_GETTEXT", e, 0x000D, 64, 0x7fff1234, 0 },
        { "WM_COPYDATA", f, 0x004A, 0, 0x7fff1234, 0 },
        { "no window", 0, 1125, 0, 0, 0 },
        { "unknown handle", 999999, EM_UNDO, 0, 0, 0 },
        { "a negative handle", -5, EM_UNDO, 0, 0, 0 },
        { "undo in an edit", e, EM_UNDO, 0, 0, 1 },
        { "undo in a memo", m, EM_UNDO, 0, 0, 1 },
        { "close asks the form", f, vcl::WM_CLOSE, 0, 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(scriptSendMessage(c.handle, c.msg, c.w, c.l), c.result) << c.name;
    // One call each, although two rows send 1125: the one with handle 0 reaches no form.
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(line->text(), QString()) << "undone, and never set from a pointer";
    // The one inserted text was undone above, so the answer changes from 1 to 0.
    EXPECT_EQ(scriptSendMessage(e, EM_CANUNDO, 0, 0), 0);
    // Redraw off and on.
    scriptSendMessage(f, 0x000B, 0, 0);
    EXPECT_FALSE(form.widget()->updatesEnabled());
    scriptSendMessage(f, 0x000B, 1, 0);
    EXPECT_TRUE(form.widget()->updatesEnabled());
    // A destroyed control's handle finds nothing.
    delete edit;
    EXPECT_EQ(scriptSendMessage(e, EM_CANUNDO, 0, 0), 0);

    // One window at a time is locked.
    EXPECT_TRUE(lockWindowUpdate(f));
    EXPECT_FALSE(form.widget()->updatesEnabled());
    // The form still holds the lock, so another window is refused until the lock is released with
    // 0.
    EXPECT_FALSE(lockWindowUpdate(m));
    EXPECT_TRUE(lockWindowUpdate(0));
    EXPECT_TRUE(form.widget()->updatesEnabled());
    EXPECT_TRUE(lockWindowUpdate(m));
    EXPECT_TRUE(lockWindowUpdate(0));
    EXPECT_FALSE(lockWindowUpdate(0)) << "nothing left to unlock";

    // Keyboard layouts.
    EXPECT_EQ(keyboardLayoutOf(QLocale(QLocale::Russian, QLocale::Russia)), 0x04190419u);
    EXPECT_EQ(keyboardLayoutOf(QLocale(QLocale::Ukrainian, QLocale::Ukraine)), 0x04220422u);
    EXPECT_EQ(keyboardLayoutOf(QLocale(QLocale::English, QLocale::UnitedStates)), 0x04090409u);
    EXPECT_EQ(keyboardLayoutOf(QLocale(QLocale::Hungarian, QLocale::Hungary)), 0x040E040Eu);
    // A locale without a language or country falls back to US English.
    EXPECT_EQ(keyboardLayoutOf(QLocale::c()), 0x04090409u);
}

TEST_F(ExtensionsTest, WindowsCallsFromAScript)
{
    kx::TKXForm form;
    int refreshed = 0;
    form.OnRefreshData = [&](QObject*&) { ++refreshed; };
    script::Scripter s;
    s.setName("Calls");
    // Makes the form the script's context, so that Handle and Caption in the script text mean
    // those of this form.
    s.SetModule(&form);
    // The script packs its results into the caption, separated by bars, so that one run returns
    // five values. The lock function is written in capitals because script names do not depend on
    // case.
    s.setScriptText("var L: TStringList;\n"
                    "begin\n"
                    "  SendMessageA(Handle, 1125, 0, 0);\n"
                    "  L := TStringList.Create;\n"
                    "  L.Add('keep');\n"
                    "  GetFontNames(L);\n"
                    "  Caption := L.Strings[0] + '|' + IntToStr(L.IndexOf('DejaVu Sans')) + '|'\n"
                    "    + IntToStr(EM_UNDO + EM_CANUNDO + EM_EXLINEFROMCHAR + EM_LINEINDEX + HELP_CONTENTS + HELP_PARTIALKEY + HELP_HELPONHELP) + '|'\n"
                    "    + IntToStr(SendMessage(0, 1125, 0, 0)) + '|' + IntToStr(GetKeyboardLayout(0) and $FFFF);\n"
                    "  if LOCKWINDOWUPDATE(Handle) then LOCKWINDOWUPDATE(0);\n"
                    "  L.Free;\n"
                    "end.");
    s.Run();
    // One refresh from the message sent to the form's own handle; the later one to window 0 adds
    // none.
    EXPECT_EQ(refreshed, 1);
    const QStringList parts = form.text().split(u'|');
    ASSERT_EQ(parts.size(), 5) << form.text().toStdString();
    EXPECT_EQ(parts[0], "keep");
    // Position 0 belongs to 'keep', so the font has to come later. A font that is not found would
    // give -1 and fail here as well.
    EXPECT_GT(parts[1].toInt(), 0) << "the fonts come after the entry that was there";
    // Sum of the constants, which shows that the script knows them with their Windows values: 199
    // + 198 + 1078 + 187 + 3 + 261 + 4 = 1930.
    EXPECT_EQ(parts[2], "1930");
    EXPECT_EQ(parts[3], "0");
    // The script masks the layout to its low word, which is the language identifier, so the same
    // mask is applied here.
    EXPECT_EQ(parts[4].toInt(), int(currentKeyboardLayout() & 0xFFFF));
    // The script locked the form and released it again, so painting must be enabled once it has
    // ended.
    EXPECT_TRUE(form.widget()->updatesEnabled());
}

} // namespace
