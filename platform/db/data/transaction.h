#pragma once
// The transaction component. Several may be active on one database: data sets read in one
// and write in another. A transaction starts by itself when a data set needs it. Timeout
// (milliseconds of inactivity) ends it with TimeoutAction; a rollback on time-out is
// postponed while the transaction holds changes a data set has posted and nobody has
// committed yet, so an open document never loses its posted rows to a time-out.

#include "platform/db/client/transaction.h"
#include "platform/db/data/component_ref.h"

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"
#include "platform/vcl/strings.h"

#include <QPointer>

#include <memory>
#include <vector>

class QTimer;

namespace vmo::db {

class Database;
class DataSet;

enum TPBMode { tpbDefault, tpbReadCommitted, tpbRepeatableRead };
enum TransactionAction { TARollback, TARollbackRetaining, TACommit, TACommitRetaining };

class Transaction : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Transaction(QObject* owner = nullptr);
    ~Transaction() override;

    Database* defaultDatabase() const;
    void setDefaultDatabase(Database* db);
    vcl::Strings* trParams() const { return m_trParams; }
    int tpbMode() const { return m_tpbMode; }
    void setTpbMode(int m) { m_tpbMode = m; }
    int timeout() const { return m_timeout; }
    void setTimeout(int ms);
    int timeoutAction() const { return m_timeoutAction; }
    void setTimeoutAction(int a) { m_timeoutAction = a; }
    client::TransactionParams params() const;

    bool active() const;
    void setActive(bool on);
    void startTransaction();
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    // Starts it when it is not active.
    void ensureStarted();
    // Rows posted in it and not yet committed or rolled back.
    bool hasPendingChanges() const { return m_pending; }
    void markPending() { m_pending = true; }
    // Restarts the time-out count (every statement run in it does).
    void touch();
    // Runs the time-out now (tests and the timer).
    void timeoutNow();

    client::Transaction& handle(); // raises when not active

    vcl::Event<QObject*> AfterStart, BeforeEnd, AfterEnd;
    // The time-out came while changes were pending and the rollback was put off.
    vcl::Event<QObject*> OnTimeoutPostponed;

    // Data sets that read or write in it.
    void registerDataSet(DataSet* d);
    void unregisterDataSet(DataSet* d);
    void databaseClosing();

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    void end(bool commit, bool retaining);

    ComponentRef<Database> m_database;
    vcl::Strings* m_trParams;
    std::unique_ptr<client::Transaction> m_handle;
    std::vector<QPointer<DataSet>> m_dataSets;
    QTimer* m_timer = nullptr;
    int m_tpbMode = tpbReadCommitted;
    int m_timeout = 0;
    int m_timeoutAction = TARollback;
    bool m_pending = false;
    bool m_streamedActive = false;
};

} // namespace vmo::db
