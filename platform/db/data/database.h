#pragma once
// The database component: one attachment, made when it connects. DatabaseName is a local
// path (the embedded engine) or "host:path" / "host/port:path" (a server). The password is
// never stored in a form stream or shown: it comes from the program's settings through a
// credentials source, or is set at run time; a "password=" line put into DBParams is taken
// out of the list at once.

#include "platform/db/client/attachment.h"
#include "platform/db/data/component_ref.h"

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"
#include "platform/vcl/strings.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace vmo::db {

class DataSet;
class Transaction;

class ConnectParams : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ConnectParams(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    QString userName;
    QString password; // run time only
    QString charSet = QStringLiteral("UTF8");
    QString roleName;
};

class Database : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Database(QObject* owner = nullptr);
    ~Database() override;

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    ConnectParams* connectParams() const { return m_connectParams; }
    vcl::Strings* dbParams() const { return m_dbParams; }
    int sqlDialect() const { return m_dialect; }
    void setSqlDialect(int d) { m_dialect = d; }
    // Columns and parameters of character set NONE hold text in this code page (1251 or 1250).
    int legacyCodePage() const { return m_legacyCodePage; }
    void setLegacyCodePage(int cp);
    Transaction* defaultTransaction() const { return m_defaultTransaction.data(); }
    void setDefaultTransaction(Transaction* t);
    Transaction* defaultUpdateTransaction() const { return m_defaultUpdateTransaction.data(); }
    void setDefaultUpdateTransaction(Transaction* t);

    bool connected() const;
    void setConnected(bool on);
    void open();
    // Closes the data sets, rolls back open transactions and detaches.
    void close();
    // Creates the database file (tests and tools); stays connected.
    void createDatabase(int pageSize = 8192, const QString& defaultCharset = QStringLiteral("UTF8"));
    void dropDatabase();
    QString serverVersion();
    // Runs a statement without parameters in the default update transaction (started and
    // committed around it when it was not active).
    void execute(const QString& sql);
    // The first column of the first row of a statement with parameters (":NAME" bound from
    // names/values in order); Null when there is no row.
    Variant queryValue(const QString& sql, const std::vector<std::pair<QString, Variant>>& params = {});
    // The same with parameter values given in order (scripts' Execute(SQL, V1, V2, ...)):
    // each distinct ":NAME" takes the next value where the text first uses it, each "?" the
    // next one; a different number of values raises. Values are bound, never put into text.
    void execute(const QString& sql, const std::vector<Variant>& values);
    Variant queryValueOf(const QString& sql, const std::vector<Variant>& values);
    // The next value of a generator, taken in its own statement.
    int64_t genId(const QString& generator, int step = 1);

    std::shared_ptr<client::Attachment> attachment() const { return m_attachment; }
    client::Attachment& liveAttachment() const; // raises when not connected
    CodePage legacy() const;
    client::ConnectParams effectiveParams() const;

    // Where a user name and password come from when none were set at run time: the
    // program's settings (the loader installs one); without it, ISC_USER / ISC_PASSWORD.
    using CredentialSource = std::function<bool(const QString& databaseName, QString& user, QString& password)>;
    static void setCredentialSource(CredentialSource source);
    // At design time a relative DatabaseName is taken from the folder this gives for the
    // component (its application's; the programs that run an application work in that
    // folder). The stored name stays as it is.
    using DesignFolder = std::function<QString(const Database* database)>;
    static void setDesignFolder(DesignFolder folder);

    vcl::Event<QObject*> BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

    void loaded() override;

    // Transactions and data sets register so closing can end and close them.
    void registerTransaction(Transaction* t);
    void unregisterTransaction(Transaction* t);
    void registerDataSet(DataSet* d);
    void unregisterDataSet(DataSet* d);
    const std::vector<QPointer<DataSet>>& dataSets() const { return m_dataSets; }

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    void takePasswordFromParams();
    void adoptTransaction(Transaction* t);
    void releaseUsers();

    QString m_databaseName;
    ConnectParams* m_connectParams;
    vcl::Strings* m_dbParams;
    std::shared_ptr<client::Attachment> m_attachment;
    ComponentRef<Transaction> m_defaultTransaction;
    ComponentRef<Transaction> m_defaultUpdateTransaction;
    std::vector<QPointer<Transaction>> m_transactions;
    std::vector<QPointer<DataSet>> m_dataSets;
    int m_dialect = 3;
    int m_legacyCodePage = 1251;
    bool m_streamedConnected = false;
};

} // namespace vmo::db
