/*
 * Publishes the ADO components, their parameters and fields, and the connection dialog to scripts
 * and streams, and lists the components on the designer's palette. One shared unit object owns the
 * pair of register and unregister functions, which initializeAdoUnits and finalizeAdoUnits drive.
 * Registration works by name: descendants name their parent class, and removal finds the module by
 * the same text it was registered under. The handle of the script variable is kept apart, because
 * it is removed on its own before the module goes. The palette and the design editors are a
 * separate step that registers no classes.
 */
#include "packages/ado/ado_registration.h"

#include "packages/ado/ado_components.h"
#include "packages/ado/ado_design.h"
#include "packages/ado/conn_edit.h"

#include "platform/comport/unit_registration.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/palette.h"
#include "platform/vcl/strings.h"

#include <QDebug>

namespace vmo::ado {

namespace {

// Handle of the script variable ConnectionEditor; -1 while it is not registered.
int g_editorVar = -1;

// Replaces the contents of a list the script supplies. Callers compute items before the call, so a
// database error while the names are being read leaves the list as it was.
void fillStrings(vcl::Strings* list, const QStringList& items)
{
    // Null also stands for an object of another class, because the qobject_cast in the
    // GetProviderNames binding turns such an object into null.
    if (!list)
        throw rtti::Error(QStringLiteral("A TStrings was expected"));
    list->clear();
    for (const QString& s : items)
        list->add(s);
}

// The underlying ADO objects have no counterpart over ODBC.
Variant noAdoObject(const char* what)
{
    // Warns and yields Null instead of raising, so a script that merely reads the property carries
    // on.
    qWarning("vmo_ADO: %s has no underlying ADO object on this platform", what);
    return Variant::null();
}

// Binds what all data sets have in common. It runs for TCustomADODataSet alone; the concrete
// classes name that class as their parent and add just their own members. T is deduced from the
// binding, and the same binding is returned so that further calls can be chained.
template <class T>
rtti::ClassBinding<T>& bindDataSetMembers(rtti::ClassBinding<T>& b)
{
    // A qualifier such as defaultValue or unpublished belongs to the property just before it, so
    // the order of this chain matters: a property inserted between the two would take the
    // qualifier over. State is handed to scripts as a plain int.
    return b.property("Connection", &T::connection, &T::setConnection)
        .property("ConnectionString", &T::connectionString, &T::setConnectionString)
        .defaultValue(QString())
        .property("Parameters", &T::parameters)
        .property("Active", &T::active, &T::setActive)
        .defaultValue(false)
        .property("Eof", &T::eof)
        .unpublished()
        .property("Bof", &T::bof)
        .unpublished()
        .property("RecordCount", &T::recordCount)
        .unpublished()
        .property("RecNo", &T::recNo)
        .unpublished()
        .property("FieldCount", &T::fieldCount)
        .unpublished()
        .method("Open", &T::open)
        .method("Close", &T::close)
        .method("First", &T::first)
        .method("Last", &T::last)
        .method("Next", &T::next)
        .method("Prior", &T::prior)
        .property("State", [](T* d) { return int(d->state()); })
        .unpublished()
        .property("Modified", &T::modified)
        .unpublished()
        .method("Edit", &T::edit)
        .method("Insert", &T::insert)
        .method("Append", &T::append)
        .method("Post", &T::post)
        .method("Cancel", &T::cancel)
        .method("Delete", &T::deleteRecord)
        .method("Fields", [](T* d, int i) { return d->field(i); })
        .method("FieldByName", [](T* d, const QString& n) { return d->fieldByName(n); })
        .method("FindField", [](T* d, const QString& n) { return d->findField(n); })
        .method("SaveToFile", [](T* d, const QString& f) { d->saveToFile(f); })
        .method("LoadFromFile", [](T* d, const QString& f) { d->loadFromFile(f); });
}

// Runs when the shared unit is initialized. Names are registered before they are used: the
// enumeration ahead of TParameter, which looks it up, and TCustomADODataSet ahead of the data sets
// that descend from it.
void registerAdoClasses()
{
    // unregisterAdoClasses looks the module up by this same text, so the two must be changed
    // together.
    rtti::ModuleScope scope(QStringLiteral("vmo_ADO"));
    vcl::registerEnum("TParameterDirection", { "pdUnknown", "pdInput", "pdOutput", "pdInputOutput", "pdReturnValue" });

    // Provider can be read and set but is never stored, so a saved form holds it once, inside
    // ConnectionString. Execute widens its count to 64 bits. The two list methods go through
    // fillStrings and therefore raise an error for a missing list.
    rtti::ClassBinding<TADOConnection>("TADOConnection", "TComponent")
        .factory()
        .property("ConnectionString", &TADOConnection::connectionString, &TADOConnection::setConnectionString)
        .defaultValue(QString())
        .property("Connected", &TADOConnection::connected, &TADOConnection::setConnected)
        .defaultValue(false)
        .property("LoginPrompt", &TADOConnection::loginPrompt, &TADOConnection::setLoginPrompt)
        .defaultValue(true)
        .property("Provider", &TADOConnection::provider, &TADOConnection::setProvider)
        .stored([](TADOConnection*) { return false; }) // a part of ConnectionString
        .property("ConnectionTimeout", &TADOConnection::connectionTimeout, &TADOConnection::setConnectionTimeout)
        .defaultValue(15)
        .property("ConnectionObject", [](TADOConnection*) { return noAdoObject("ConnectionObject"); })
        .unpublished()
        .method("Open", &TADOConnection::open)
        .method("Close", &TADOConnection::close)
        .property("InTransaction", &TADOConnection::inTransaction)
        .unpublished()
        .method("Execute", [](TADOConnection* c, const QString& sql) { return int64_t(c->execute(sql)); })
        .method("BeginTrans", &TADOConnection::beginTrans)
        .method("CommitTrans", &TADOConnection::commitTrans)
        .method("RollbackTrans", &TADOConnection::rollbackTrans)
        .method("GetTableNames", [](TADOConnection* c, vcl::Strings* list) { fillStrings(list, c->tableNames()); })
        .method("GetProcedureNames", [](TADOConnection* c, vcl::Strings* list) { fillStrings(list, c->procedureNames()); });

    // There is no factory here or on TParameters: a script reaches them through the Parameters
    // property of a data set or command, and makes a new parameter with AddParameter.
    rtti::ClassBinding<TParameter>("TParameter", "TPersistent")
        .property("Name", &TParameter::name, &TParameter::setName)
        .property("Value", &TParameter::value, &TParameter::setValue)
        .property("Direction", &TParameter::direction, &TParameter::setDirection)
        .type(vcl::enumType("TParameterDirection"));
    // Items takes an index, while ParamByName and FindParam take a name. AddParameter receives the
    // direction as a plain int, unlike the Direction property above, which carries the enumeration
    // type.
    rtti::ClassBinding<TParameters>("TParameters", "TPersistent")
        .property("Count", &TParameters::count)
        .method("Items", [](TParameters* p, int i) { return p->item(i); })
        .method("ParamByName", [](TParameters* p, const QString& n) { return p->paramByName(n); })
        .method("FindParam", [](TParameters* p, const QString& n) { return p->findParam(n); })
        .method("AddParameter", [](TParameters* p, const QString& n, int d, const Variant& v) { return p->addParameter(n, d, v); })
        .method("Clear", &TParameters::clear);
    // Scripts know this class as TField, not by its C++ name. AsDateTime needs its own pair of
    // functions: the getter wraps the value as a date Variant, so a script sees a date and not a
    // bare number, and the setter converts back.
    rtti::ClassBinding<TADOField>("TField", "TPersistent")
        .property("FieldName", &TADOField::fieldName)
        .property("Value", &TADOField::value, &TADOField::setValue)
        .property("AsString", &TADOField::asString, &TADOField::setAsString)
        .property("AsInteger", &TADOField::asInteger, &TADOField::setAsInteger)
        .property("AsFloat", &TADOField::asFloat, &TADOField::setAsFloat)
        .property("AsDateTime", [](TADOField* f) { return Variant::fromDate(f->asDateTime()); },
                  [](TADOField* f, const Variant& v) { f->setAsDateTime(v.toDate()); })
        .property("AsBoolean", &TADOField::asBoolean, &TADOField::setAsBoolean)
        .property("IsNull", &TADOField::isNull);

    // The common base has no factory, so only its descendants are registered as creatable.
    rtti::ClassBinding<TCustomADODataSet> custom("TCustomADODataSet", "TComponent");
    bindDataSetMembers(custom);
    rtti::ClassBinding<TADODataSet> ds("TADODataSet", "TCustomADODataSet");
    ds.factory().property("CommandText", &TADODataSet::commandText, &TADODataSet::setCommandText).defaultValue(QString());
    // Kept so that scripts naming this property still resolve it; the value is Null and each read
    // logs a warning.
    ds.property("Recordset", [](TADODataSet*) { return noAdoObject("Recordset"); }).unpublished();
    // RowsAffected and the result of ExecSQL are both widened to 64 bits, as Execute is on the
    // connection.
    rtti::ClassBinding<TADOQuery>("TADOQuery", "TCustomADODataSet")
        .factory()
        .property("SQL", &TADOQuery::sql, &TADOQuery::setSql)
        .property("RowsAffected", [](TADOQuery* q) { return int64_t(q->rowsAffected()); })
        .unpublished()
        .method("ExecSQL", [](TADOQuery* q) { return int64_t(q->execSQL()); });
    rtti::ClassBinding<TADOTable>("TADOTable", "TCustomADODataSet")
        .factory()
        .property("TableName", &TADOTable::tableName, &TADOTable::setTableName)
        .defaultValue(QString());
    rtti::ClassBinding<TADOStoredProc>("TADOStoredProc", "TCustomADODataSet")
        .factory()
        .property("ProcedureName", &TADOStoredProc::procedureName, &TADOStoredProc::setProcedureName)
        .defaultValue(QString())
        .method("ExecProc", &TADOStoredProc::execProc);
    // Descends from TComponent and not from the data sets, so it inherits none of their members
    // and has to bind Connection and Parameters itself.
    rtti::ClassBinding<TADOCommand>("TADOCommand", "TComponent")
        .factory()
        .property("Connection", &TADOCommand::connection, &TADOCommand::setConnection)
        .property("CommandText", &TADOCommand::commandText, &TADOCommand::setCommandText)
        .defaultValue(QString())
        .property("Parameters", &TADOCommand::parameters)
        .method("Execute", [](TADOCommand* c) { return int64_t(c->execute()); });

    // LoginPrompt defaults to false here but to true on TADOConnection; the defaults are not
    // interchangeable.
    rtti::ClassBinding<TRDSConnection>("TRDSConnection", "TComponent")
        .factory()
        .property("ComputerName", &TRDSConnection::computerName, &TRDSConnection::setComputerName)
        .defaultValue(QString())
        .property("ServerName", &TRDSConnection::serverName, &TRDSConnection::setServerName)
        .defaultValue(QStringLiteral("RDSServer.DataFactory"))
        .property("LoginPrompt", &TRDSConnection::loginPrompt, &TRDSConnection::setLoginPrompt)
        .defaultValue(false)
        .property("Connected", &TRDSConnection::connected, &TRDSConnection::setConnected)
        .defaultValue(false)
        .method("Open", &TRDSConnection::open)
        .method("Close", &TRDSConnection::close);

    // The handlers are wrapped in lambdas that pass the sender on explicitly, since a C++ default
    // argument is not part of a member pointer's type.
    rtti::ClassBinding<TConnectionEditor>("TConnectionEditor", "TForm")
        .factory()
        .method("BuildCStrBtnClick", [](TConnectionEditor* e, QObject* s) { e->BuildCStrBtnClick(s); })
        .method("DataLinkComboChange", [](TConnectionEditor* e, QObject* s) { e->DataLinkComboChange(s); })
        .method("ChangeEnabled", [](TConnectionEditor* e, QObject* s) { e->ChangeEnabled(s); })
        .method("UDLFolderBtnClick", [](TConnectionEditor* e, QObject* s) { e->UDLFolderBtnClick(s); })
        .method("GetConnectionString", [](TConnectionEditor* e, const QString& s) { return e->GetConnectionString(s); });
    // The script gets its own argument back when the user cancels, just as C++ callers do.
    rtti::RegisterProc(QStringLiteral("EditConnectionString"), QStringLiteral("(ConnectionString: WideString): WideString"),
                       [](rtti::CallArgs& a) { return Variant(EditConnectionString(a[0].toString())); });
    // Declared as a procedure: the names go into the caller's list, and the empty Variant returned
    // carries no result.
    rtti::RegisterProc(QStringLiteral("GetProviderNames"), QStringLiteral("(Names: TStrings)"), [](rtti::CallArgs& a) {
        fillStrings(qobject_cast<vcl::Strings*>(rtti::VarToObject(a[0])), GetProviderNames());
        return Variant();
    });
    // The getter looks the dialog up at each read, so the variable follows the running
    // EditConnectionString call. Assigning to it raises an error.
    g_editorVar = rtti::RegisterVar(
        QStringLiteral("ConnectionEditor"), [] { return rtti::VarFromObject(currentConnectionEditor()); },
        [](const Variant&) { throw rtti::Error(QStringLiteral("ConnectionEditor is set by EditConnectionString")); });
}

// Undoes registerAdoClasses. Resetting the handle to -1 keeps a later call from removing a
// variable by a stale handle.
void unregisterAdoClasses()
{
    if (g_editorVar >= 0)
        rtti::UnregisterVar(g_editorVar);
    g_editorVar = -1;
    rtti::Registry& r = rtti::Registry::instance();
    r.unregisterModule(r.moduleId(QStringLiteral("vmo_ADO")));
}

// A local static is built at first use, so it does not depend on the order in which other files'
// globals are initialized. Initialize and finalize must reach this same object, because it keeps
// the count.
comport::UnitRegistration& adoUnit()
{
    static comport::UnitRegistration unit(registerAdoClasses, unregisterAdoClasses);
    return unit;
}

} // namespace

void initializeAdoUnits() { adoUnit().initialize(); }
void finalizeAdoUnits() { adoUnit().finalize(); }

// Only names are passed, and they must match the registered class names exactly. TCustomADODataSet
// is left out, as it has no factory.
void registerAdoPalette()
{
    vcl::RegisterComponents(QStringLiteral("ADO"), { QStringLiteral("TADOConnection"), QStringLiteral("TADOCommand"), QStringLiteral("TADODataSet"),
                                                     QStringLiteral("TADOTable"), QStringLiteral("TADOQuery"), QStringLiteral("TADOStoredProc"),
                                                     QStringLiteral("TRDSConnection") });
    registerAdoDesignEditors();
}

} // namespace vmo::ado
