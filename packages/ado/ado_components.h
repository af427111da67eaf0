#pragma once
// The ADO data-access components over ODBC: a connection, data sets (a command text, a
// query, a table, a stored procedure) that read their rows into memory when opened, and a
// command that runs a statement. Parameters are bound, never spliced. ODBC errors reach
// scripts as "[SQLSTATE] message". Data sets edit their rows (Edit, Insert, Append, Delete,
// Post, Cancel) and write each posted change back to the table at once; they save to and
// load from a JSON file (see docs/packages.md).

#include "packages/ado/odbc.h"

#include "platform/vcl/component.h"
#include "platform/vcl/persistent.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace vmo::vcl {
class Strings;
}

namespace vmo::ado {

enum TParameterDirection { pdUnknown, pdInput, pdOutput, pdInputOutput, pdReturnValue };
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

struct RowTarget;

class TADOConnection : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TADOConnection(QObject* owner = nullptr);
    ~TADOConnection() override;

    QString connectionString() const { return m_connectionString; }
    void setConnectionString(const QString& s);
    // The ODBC driver of the connection string (its DRIVER part).
    QString provider() const { return connectionStringValue(m_connectionString, QStringLiteral("DRIVER")); }
    void setProvider(const QString& driver);
    bool connected() const;
    void setConnected(bool on);
    bool loginPrompt() const { return m_loginPrompt; }
    void setLoginPrompt(bool on) { m_loginPrompt = on; }
    int connectionTimeout() const { return m_timeout; }
    void setConnectionTimeout(int s) { m_timeout = s; }

    void open();
    void close();
    // Table names (no system tables) and procedure names, sorted.
    QStringList tableNames();
    QStringList procedureNames();
    // Runs a statement without result rows; the count of rows it touched.
    qint64 execute(const QString& sql);
    // A transaction over the statements of the connection and its data sets: BeginTrans
    // answers the nesting level (1; ODBC has no nested transactions). Closing the connection
    // rolls back a transaction still open.
    int beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return m_odbc && m_odbc->inTransaction(); }

    OdbcConnection& odbc();

signals:
    void closing();

private:
    QString m_connectionString;
    bool m_loginPrompt = true;
    int m_timeout = 15;
    std::unique_ptr<OdbcConnection> m_odbc;
};

class TParameter : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParameter(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    QString name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }
    Variant value() const { return m_value; }
    void setValue(const Variant& v) { m_value = v; }
    int direction() const { return m_direction; }
    void setDirection(int d) { m_direction = d; }

private:
    QString m_name;
    Variant m_value;
    int m_direction = pdInput;
};

class TParameters : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParameters(QObject* parent = nullptr) : vcl::Persistent(parent) { }
    int count() const { return int(m_items.size()); }
    TParameter* item(int index) const; // raises on a bad index
    TParameter* findParam(const QString& name) const;
    TParameter* paramByName(const QString& name) const; // raises "Parameter X not found"
    TParameter* addParameter(const QString& name, int direction, const Variant& value);
    void clear();
    // Makes the list the names given, keeping the values of names it had.
    void refreshFrom(const QStringList& names);

private:
    std::vector<TParameter*> m_items;
};

class TCustomADODataSet;

// One column of the data set's current row.
class TADOField : public vcl::Persistent {
    Q_OBJECT
public:
    TADOField(TCustomADODataSet* dataSet, int index, QObject* parent);
    QString fieldName() const;
    Variant value() const;
    QString asString() const;
    int asInteger() const;
    double asFloat() const;
    double asDateTime() const; // an OLE date; 0 for Null
    bool asBoolean() const;
    bool isNull() const;
    // Only while the data set is in edit or insert state.
    void setValue(const Variant& v);
    void setAsString(const QString& s) { setValue(Variant(s)); }
    void setAsInteger(int i) { setValue(Variant(i)); }
    void setAsFloat(double d) { setValue(Variant(d)); }
    void setAsDateTime(double d) { setValue(Variant::fromDate(d)); }
    void setAsBoolean(bool b) { setValue(Variant(b)); }
    int index() const { return m_index; }

private:
    TCustomADODataSet* m_dataSet;
    int m_index;
};

class TCustomADODataSet : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCustomADODataSet(QObject* owner = nullptr);
    ~TCustomADODataSet() override;

    TADOConnection* connection() const { return m_connection.data(); }
    void setConnection(TADOConnection* c);
    QString connectionString() const { return m_connectionString; }
    void setConnectionString(const QString& s);
    virtual QString commandText() const { return m_commandText; }
    virtual void setCommandText(const QString& s);
    TParameters* parameters() const { return m_parameters; }
    bool active() const { return m_active; }
    void setActive(bool on);

    void open();
    void close();
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount() const { return int(m_rows.size()); }
    int recNo() const { return m_rows.empty() ? 0 : m_cursor + 1; }
    int fieldCount() const { return int(m_columns.size()); }
    TADOField* field(int index) const;
    TADOField* findField(const QString& name) const;
    TADOField* fieldByName(const QString& name) const; // raises "Field 'X' not found"
    Variant fieldValue(int column) const { return fieldRef(column); }
    // The value itself (Null when there is none), valid until the data set changes.
    const Variant& fieldRef(int column) const;
    void setFieldValue(int column, const Variant& value);
    const std::vector<OdbcColumn>& columns() const { return m_columns; }

    // Editing. Post writes the row back with bound values (the row found by its primary
    // key, else by all its old values) and, when the table refuses, raises with the
    // driver's SQLSTATE and stays in edit or insert state with the values kept. A data set
    // loaded from a file edits its rows in memory only.
    TDataSetState state() const;
    bool modified() const { return m_modified; }
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();

    // The data set's rows in a JSON file; loading makes the data set active without a
    // connection. Raises on a file that is not such a data set.
    void saveToFile(const QString& fileName);
    void loadFromFile(const QString& fileName);

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;
    // The SQL the data set runs and the parameters it binds.
    virtual QString statementText() const;
    virtual std::vector<OdbcParam> statementParams() const;
    virtual void paramsReturned(const std::vector<OdbcParam>&) { }
    // The table rows are written back to; empty: the one table all columns come from.
    virtual QString updateTable() const { return QString(); }
    OdbcConnection& openConnection();
    void runStatement(bool wantRows);

    QPointer<TADOConnection> m_connection;
    // The connection as a plain object, compared when it is being freed (no longer a
    // TADOConnection by then).
    const QObject* m_connectionObject = nullptr;
    QString m_connectionString;
    QString m_commandText;
    TParameters* m_parameters;
    std::unique_ptr<OdbcConnection> m_ownConnection;
    std::vector<OdbcColumn> m_columns;
    std::vector<std::vector<Variant>> m_rows;
    std::vector<TADOField*> m_fields;
    int m_cursor = 0;
    bool m_active = false;
    bool m_eof = true;
    bool m_bof = true;

private:
    void makeFields();
    void setCursor(int row);
    void checkActive() const;
    // Posts a pending edit before the cursor moves or the rows are saved.
    void checkBrowseMode();
    void startEditing(TDataSetState state, int insertAt);
    const RowTarget& rowTarget();
    // Runs one row statement in a transaction of its own; an update or delete that finds no
    // row, or more than one, is undone and raises. Inside the connection's transaction
    // (BeginTrans) the statement is part of it: a refused one raises and what it changed is
    // undone with that transaction.
    void writeBack(const QString& sql, std::vector<OdbcParam>& params, bool mustLocateOne);

    TDataSetState m_editState = dsBrowse;
    std::vector<Variant> m_buffer;
    int m_insertAt = 0;
    bool m_modified = false;
    bool m_fromFile = false;
    std::unique_ptr<RowTarget> m_target;
};

class TADODataSet : public TCustomADODataSet {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TADODataSet(QObject* owner = nullptr) : TCustomADODataSet(owner) { }
};

class TADOQuery : public TCustomADODataSet {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TADOQuery(QObject* owner = nullptr);
    vcl::Strings* sql() const { return m_sql; }
    void setSql(vcl::Strings* s);
    QString commandText() const override;
    // Runs a statement without rows; the count of rows it touched.
    qint64 execSQL();
    qint64 rowsAffected() const { return m_rowsAffected; }

private:
    vcl::Strings* m_sql;
    qint64 m_rowsAffected = -1;
};

class TADOTable : public TCustomADODataSet {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TADOTable(QObject* owner = nullptr) : TCustomADODataSet(owner) { }
    QString tableName() const { return m_tableName; }
    void setTableName(const QString& name);

protected:
    QString statementText() const override;
    std::vector<OdbcParam> statementParams() const override { return {}; }
    QString updateTable() const override { return m_tableName; }

private:
    QString m_tableName;
};

class TADOStoredProc : public TCustomADODataSet {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TADOStoredProc(QObject* owner = nullptr) : TCustomADODataSet(owner) { }
    QString procedureName() const { return m_procedureName; }
    void setProcedureName(const QString& name);
    // Runs the procedure; output parameters take their values (as TADOCommand's do).
    void execProc();

protected:
    QString statementText() const override;
    std::vector<OdbcParam> statementParams() const override;
    void paramsReturned(const std::vector<OdbcParam>& params) override;

private:
    QString m_procedureName;
};

class TADOCommand : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TADOCommand(QObject* owner = nullptr);
    TADOConnection* connection() const { return m_connection.data(); }
    void setConnection(TADOConnection* c) { m_connection = c; }
    QString commandText() const { return m_commandText; }
    void setCommandText(const QString& s);
    TParameters* parameters() const { return m_parameters; }
    // The count of rows the statement touched; output parameters take their values, from
    // the driver or from the columns of the same names of the row the statement answers
    // with (a SELECT, RETURNING where the driver passes its row on).
    qint64 execute();

private:
    QPointer<TADOConnection> m_connection;
    QString m_commandText;
    TParameters* m_parameters;
};

// Remote Data Services reach a data factory on a web server through DCOM/HTTP, which has
// no counterpart here: the component keeps its settings, and connecting raises a clear
// error.
class TRDSConnection : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TRDSConnection(QObject* owner = nullptr) : vcl::Component(owner) { }
    QString computerName() const { return m_computerName; }
    void setComputerName(const QString& s) { m_computerName = s; }
    QString serverName() const { return m_serverName; }
    void setServerName(const QString& s) { m_serverName = s; }
    bool loginPrompt() const { return m_loginPrompt; }
    void setLoginPrompt(bool on) { m_loginPrompt = on; }
    bool connected() const { return false; }
    void setConnected(bool on);
    void open();
    void close() { }

private:
    QString m_computerName;
    QString m_serverName = QStringLiteral("RDSServer.DataFactory");
    bool m_loginPrompt = false;
};

// The ODBC drivers installed (the counterpart of the OLE DB provider names).
QStringList GetProviderNames();

} // namespace vmo::ado
