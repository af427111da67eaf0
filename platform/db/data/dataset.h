#pragma once
// A Firebird data set: a select statement whose rows are cached as they are fetched, with
// the statements that write a changed, new or deleted row back (their parameters named
// :NEW_x, :OLD_x and :x for the new value, :MAS_x for a field of the master), a master
// source whose scrolling reopens the data set, a read and an update transaction, the
// class library's states and navigation, and before/after events.
//
// Values are always bound as parameters. Statements the data set writes itself (from
// AutoUpdateOptions) take table and column names only from the server's metadata.

#include "platform/db/client/row.h"
#include "platform/db/client/statement.h"
#include "platform/db/data/component_ref.h"
#include "platform/db/data/field.h"

#include "platform/vcl/actions.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"
#include "platform/vcl/strings.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace vmo::db {

class Database;
class DataSource;
class DataSetsContainer;
class Transaction;
class Param;
class DataSet;

enum DataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
// When the generator value of a new row's key is taken.
enum GenIdMoment { wgOnNewRecord, wgBeforePost, wgNever };

// The kinds of events a container hears (TKindDataSetEvent).
enum DataSetEventKind {
    deBeforeOpen, deAfterOpen, deBeforeClose, deAfterClose, deBeforeInsert, deAfterInsert, deBeforeEdit, deAfterEdit,
    deBeforePost, deAfterPost, deBeforeCancel, deAfterCancel, deBeforeDelete, deAfterDelete, deBeforeScroll, deAfterScroll,
    deOnNewRecord, deBeforeRefresh, deAfterRefresh,
};

// Statements the data set writes for itself: the table to write, its key and a generator.
class AutoUpdateOptions : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit AutoUpdateOptions(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    QString updateTableName;
    QString keyFields;     // "ID" or "A;B"; empty: the table's primary key
    QString generatorName;
    int whenGetGenId = wgNever;
    bool autoReWriteSqls = false; // write the statements even when some are given
    int generatorStep = 1;
};

// A parameter of the select statement kept across reopening.
class Param : public QObject {
    Q_OBJECT
public:
    Param(const QString& name, QObject* parent) : QObject(parent), m_name(name) { }
    const QString& name() const { return m_name; }
    const Variant& value() const { return m_value; }
    void setValue(const Variant& v) { m_value = v; }
    bool isNull() const { return m_value.isEmptyOrNull(); }
    void clear() { m_value = Variant::null(); }

private:
    QString m_name;
    Variant m_value = Variant::null();
};

// Receives what happens to a data set (data sources, models, detail data sets).
class DataSetObserver {
public:
    virtual ~DataSetObserver();
    virtual void dataSetActiveChanged(DataSet*) { }
    // Everything may have changed (open, refresh, reopen, sort): rebuild.
    virtual void dataSetReset(DataSet*) { }
    // Rows [first, first + count) came in (fetching, insert, append).
    virtual void dataSetRowsInserted(DataSet*, int first, int count) { Q_UNUSED(first); Q_UNUSED(count); }
    virtual void dataSetRowRemoved(DataSet*, int row) { Q_UNUSED(row); }
    // The row's values changed (posted, refreshed, or a field set while editing it).
    virtual void dataSetRowChanged(DataSet*, int row, Field* field) { Q_UNUSED(row); Q_UNUSED(field); }
    virtual void dataSetScrolled(DataSet*, int row) { Q_UNUSED(row); }
    virtual void dataSetStateChanged(DataSet*) { }
    // Before posting: editors write what they hold into their fields.
    virtual void dataSetUpdateData(DataSet*) { }
    virtual void dataSetDestroyed(DataSet*) { }
    // Opening failed with this message (the error also reaches the caller of Open).
    virtual void dataSetOpenFailed(DataSet*, const QString& message) { Q_UNUSED(message); }
};

class DataSet : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataSet(QObject* owner = nullptr);
    ~DataSet() override;

    // Connections.
    Database* database() const;
    void setDatabase(Database* db);
    Transaction* transaction() const;       // the read transaction (the database's default when unset)
    void setTransaction(Transaction* t);
    Transaction* updateTransaction() const; // the write transaction (the read one when unset)
    void setUpdateTransaction(Transaction* t);
    Transaction* ownTransaction() const;
    Transaction* ownUpdateTransaction() const;

    // Statements.
    vcl::Strings* selectSQL() const { return m_selectSQL; }
    vcl::Strings* insertSQL() const { return m_insertSQL; }
    vcl::Strings* updateSQL() const { return m_updateSQL; }
    vcl::Strings* deleteSQL() const { return m_deleteSQL; }
    vcl::Strings* refreshSQL() const { return m_refreshSQL; }
    AutoUpdateOptions* autoUpdateOptions() const { return m_autoUpdate; }

    // Master source: the data set reopens whenever the master's current row changes.
    DataSource* masterSource() const;
    void setMasterSource(DataSource* ds);
    DataSetsContainer* container() const;
    void setContainer(DataSetsContainer* c);

    bool autoCommit() const { return m_autoCommit; }
    void setAutoCommit(bool on) { m_autoCommit = on; }
    bool refreshAfterPost() const { return m_refreshAfterPost; }
    void setRefreshAfterPost(bool on) { m_refreshAfterPost = on; }
    bool cycleAppend() const { return m_cycleAppend; }
    void setCycleAppend(bool on) { m_cycleAppend = on; }
    vcl::Action* cycleAction() const { return m_cycleAction.data(); }
    void setCycleAction(vcl::Action* a);
    // Rows fetched per request of a view (the first request fetches one).
    int fetchBatch() const { return m_fetchBatch; }
    void setFetchBatch(int n) { m_fetchBatch = n > 0 ? n : 1; }

    // Life.
    bool active() const { return m_state != dsInactive; }
    void setActive(bool on);
    void open();
    void close();
    // Close and open again, keeping the current row where its key is found again.
    void fullRefresh();
    // Re-reads the current row (RefreshSQL).
    void refresh();
    int state() const { return m_state; }
    bool modified() const { return m_modified; }
    // Between the close and the open of a refresh or a master's reopen.
    bool reopening() const { return m_reopening; }
    // The message of the last failed open; empty once an open succeeded.
    QString lastError() const { return m_lastError; }

    // Native listeners called at every open, after BeforeOpen and before the parameters are
    // bound (form templates give their search fragment to every data set naming it).
    using OpenListener = std::function<void(DataSet*)>;
    int addOpenListener(OpenListener l);
    void removeOpenListener(int id);

    // Navigation over the cached rows (fetching more as needed).
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_records.empty(); }
    int recNo() const { return m_current + 1; } // 0 when empty
    void setRecNo(int n);
    // Rows fetched so far (all of them once the end was reached).
    int recordCount() const { return int(m_records.size()); }
    bool allFetched() const { return m_allFetched; }
    // Fetches up to n more rows; answers how many came.
    int fetchMore(int n);
    void fetchAll();
    // The cached row number `row` (0-based) becomes current.
    void gotoRow(int row);
    int currentRow() const { return m_current; }

    // Rows placed in the list before they are read: a search that finds a row far below the
    // fetched ones puts it in its place and the rows before it as unread, each read (with its
    // neighbours) when anything reads it (rowAt, cellAt, moving there). They come from one
    // snapshot of the database, so their count and their order hold.
    bool hasUnreadRows() const;
    // The end of the stretch of unread rows starting at `row` (row itself when it is read).
    int unreadEnd(int row) const;
    // Reads up to n unread rows, the first stretch first; answers how many it read.
    int readUnread(int n);
    // Searches rows not read yet for the first, in the list's order, whose text column starts
    // with `prefix` as `accept` decides (called on every candidate the server finds by the
    // ways of writing the prefix): `row` is the first of a stretch of unread rows, or
    // recordCount() for the rows the cursor has not reached. Answers the row found (read and
    // placed), -1 when none of those rows matches, or -2 when the statement or the column does
    // not allow it (one table ordered by its selected columns ending in a unique key, the
    // column led by an index): the caller then reads the rows and compares them itself.
    using RowTest = std::function<bool(const QByteArray& row)>;
    int searchUnread(int row, int column, const QString& prefix, const RowTest& accept);

    // Bookmarks: stable record ids.
    Variant bookmark() const;
    void gotoBookmark(const Variant& bm);
    bool bookmarkValid(const Variant& bm) const;
    int rowOfBookmark(const Variant& bm) const; // -1 when gone
    Variant bookmarkOfRow(int row) const;

    bool locate(const QString& keyFields, const Variant& keyValues, int options = 0);
    Variant lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields);

    // Changes.
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove(); // Delete
    // Posts a pending edit, or cancels it when nothing changed (before moving).
    void checkBrowseMode();
    bool canModify() const;

    // Fields.
    int fieldCount() const { return int(m_fields.size()); }
    Field* field(int index) const;
    Field* findField(const QString& name) const;
    Field* fieldByName(const QString& name) const; // raises "Field 'X' not found"
    const std::vector<Field*>& fields() const { return m_fields; }
    Variant fieldValue(const QString& name) const { return fieldByName(name)->value(); }

    // Parameters of the select statement.
    Param* paramByName(const QString& name);
    // Sets the parameter when the select statement names it (nothing otherwise).
    bool setParamIfPresent(const QString& name, const Variant& value);
    QStringList paramNames() const;

    // Views stop following the data set between these calls (counted).
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableControls > 0; }

    void addObserver(DataSetObserver* o);
    void removeObserver(DataSetObserver* o);

    // Values of the active record (fields use these).
    const QByteArray* activeRow() const;
    const QByteArray* rowAt(int row) const;
    QByteArray* editRow() { return m_state == dsEdit || m_state == dsInsert ? &m_editRow : nullptr; }
    const QByteArray* oldRow() const;
    const client::RowLayout& layout() const { return m_layout; }
    const std::vector<client::Column>& columns() const { return m_columns; }
    client::Cell cellAt(int row, int column) const;
    CodePage legacyCodePage() const;
    void fieldChanged(Field* f);

    // Statements the data set would run for a change (generated when asked), for tools.
    QString effectiveSql(const QString& which);

    // Persistent fields register here when their DataSet is set.
    void registerField(Field* f);
    void unregisterField(Field* f);

    vcl::Event<QObject*> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    vcl::Event<QObject*> BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    vcl::Event<QObject*> BeforePost, AfterPost, BeforeCancel, AfterCancel;
    vcl::Event<QObject*> BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    vcl::Event<QObject*> OnNewRecord, BeforeRefresh, AfterRefresh;

    void loaded() override;

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    friend class Transaction;
    friend class DataSource;
    enum Which { Insert, Update, Delete, Refresh, WhichCount };
    struct Unread;
    struct Record {
        QByteArray row;
        uint32_t id;
    };

    void fire(DataSetEventKind kind);
    void setState(DataSetState s);
    void prepareSelect(client::Transaction& tra);
    void bindFields();
    void clearFields();
    std::vector<client::Cell> selectParams(const client::Statement& st) const;
    client::Cell paramValue(const QString& name, bool forModify) const;
    client::Cell masterValue(const QString& field, bool* found = nullptr) const;
    std::vector<client::Cell> runModify(Which which, client::Transaction& tra);
    client::Statement& prepared(Which which, client::Transaction& tra);
    QString sqlOf(Which which);
    bool runRefresh(int row);
    void ensureGenerated();
    void fillGeneratorKey();
    void beginInsert(bool atEnd);
    void afterWrite();
    void scrolled(int previous);
    void moveTo(int row);
    void notifyReset();
    void masterChanged();
    void transactionEnding(Transaction* t, bool commit, bool retaining);
    void transactionEnded(Transaction* t, bool commit, bool retaining);
    void resetStatements();
    client::Transaction& readTransaction();
    client::Transaction& writeTransaction();
    int findRecord(const std::function<bool(int)>& match);
    // Unread rows (dataset_unread.cpp).
    void readRow(int row);
    void readRowQuietly(int row) const;
    bool unreadSupported();
    client::Transaction& unreadSnapshot();
    std::unique_ptr<client::Statement> openUnread(const QString& sql, const std::vector<client::Cell>& params, bool counting = false);
    qint64 countUnread(const QString& condition, const std::vector<client::Cell>& params, int cap = -1);
    std::vector<client::Cell> sortKeyOf(const QByteArray& row) const;
    void readGapForward(size_t gap, int upTo);
    void readGapWindow(size_t gap, int from, int count);
    QString gapCondition(const std::optional<std::vector<client::Cell>>& lo, const std::optional<std::vector<client::Cell>>& hi,
                         std::vector<client::Cell>& params) const;
    client::Statement* tailCursor();
    int placeFoundInTail(const QByteArray& found);
    int placeFoundInGap(size_t gap, const QByteArray& found);
    void unreadRowsMoved(int at, int delta);
    void dropUnread();
    void releaseSnapshotWhenRead();
    int findMatch(const QString& keyFields, const Variant& keyValues, int options);
    void forObservers(const std::function<void(DataSetObserver*)>& fn);

    ComponentRef<Database> m_database;
    QPointer<Transaction> m_transaction;
    QPointer<Transaction> m_updateTransaction;
    ComponentRef<DataSource> m_masterSource;
    ComponentRef<DataSetsContainer> m_container;
    QPointer<vcl::Action> m_cycleAction;
    vcl::Strings* m_selectSQL;
    vcl::Strings* m_insertSQL;
    vcl::Strings* m_updateSQL;
    vcl::Strings* m_deleteSQL;
    vcl::Strings* m_refreshSQL;
    AutoUpdateOptions* m_autoUpdate;

    // A prepared statement with the text it came from.
    struct Prepared {
        QString sql;
        std::unique_ptr<client::Statement> st;
    };
    std::unique_ptr<client::Statement> m_select;
    Prepared m_modify[WhichCount];
    QString m_generatedSql[WhichCount];
    bool m_generated = false;
    struct MasterLink;
    std::unique_ptr<MasterLink> m_masterLink;
    std::vector<client::Cell> m_masterValues; // what the last open took from the master
    std::vector<client::Cell> m_openParams;   // what the select statement was opened with
    std::unique_ptr<Unread> m_unread;
    QByteArray m_lastCursorRow; // the last row a cursor gave

    std::vector<client::Column> m_columns;
    client::RowLayout m_layout;
    std::vector<Record> m_records;
    std::vector<Field*> m_fields;          // the fields in use, in column order
    std::vector<QPointer<Field>> m_persistent; // fields placed in the form
    std::vector<Param*> m_params;
    std::vector<DataSetObserver*> m_observers;
    std::vector<std::pair<int, OpenListener>> m_openListeners;
    int m_nextOpenListener = 1;
    QString m_lastError;

    QByteArray m_editRow;
    QByteArray m_oldRow;
    int m_current = -1;
    int m_insertedAt = -1;
    int m_beforeInsert = -1;
    int m_fetchBatch = 100;
    int m_disableControls = 0;
    uint32_t m_nextId = 1;
    DataSetState m_state = dsInactive;
    bool m_bof = true;
    bool m_eof = true;
    bool m_allFetched = true;
    bool m_modified = false;
    bool m_autoCommit = false;
    bool m_refreshAfterPost = true;
    bool m_cycleAppend = false;
    bool m_postedInUpdate = false; // rows written in the update transaction since it began
    bool m_pendingScrollNotify = false;
    bool m_reopening = false;
    bool m_streamedActive = false;
    bool m_masterReopened = false; // the master closed to reopen: follow it when it is back
};

} // namespace vmo::db
