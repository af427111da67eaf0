// Script and stream registration of the data components.

#include "platform/db/data/data_source.h"
#include "platform/db/data/database.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/transaction.h"
#include "platform/db/register_db.h"

#include "platform/vcl/binding_types.h"

namespace vmo::db {

using rtti::ClassBinding;
using vcl::enumType;
using vcl::eventSlot;
using vcl::setType;

namespace {

// The arguments after the statement text: the parameter values in order (one variant array
// counts as the list of values).
std::vector<Variant> valuesAfterFirst(rtti::CallArgs& a)
{
    std::vector<Variant> values;
    // The count includes the statement text in a[0], so 2 means exactly one argument after it.
    // Execute(SQL, list of 7 and 8) therefore yields the two values 7 and 8, while with two or
    // more arguments after the text an array among them stays a single value in its place.
    if (a.count == 2 && a[1].isArray()) {
        // The elements are taken as they are: an array nested inside the list stays one value, and
        // an empty array gives an empty list, the same result as passing no values.
        return a[1].array().items();
    }
    // Starts at 1 to step over the statement text. With only the text given the loop does not run
    // and the list is empty, which Execute below uses to choose its overload.
    for (int i = 1; i < a.count; ++i)
        values.push_back(a[i]);
    return values;
}

// A set argument: a mask, or the list of element ordinals a set literal ([a, b]) gives.
int setMask(const Variant& v)
{
    // Empty and null mean that no element is chosen. They are settled here, before the numeric
    // conversion below can see them.
    if (v.isEmptyOrNull())
        return 0;
    // A plain number is taken as a finished mask, not as an ordinal, and gets no range check: 1
    // means the element with ordinal 0, and 3 means the elements 0 and 1. To name an element by
    // its ordinal the caller has to pass a list.
    if (!v.isArray())
        return v.toInt();
    int mask = 0;
    // Each ordinal sets one bit, so the order of the list does not matter and a repeated element
    // changes nothing. The list 0, 1 gives 1 | 2 = 3, the list 1 alone gives 2, and an empty list
    // gives 0.
    for (const Variant& e : v.array().items()) {
        const int ord = e.toInt();
        // Ordinals 0 to 30 fit in the value bits of a 32-bit signed int; shifting 1 by 31 would
        // reach the sign bit, and a negative shift count is undefined. An ordinal outside the
        // range is dropped without an error, and the rest of the list still counts.
        if (ord >= 0 && ord < 31)
            mask |= 1 << ord;
    }
    return mask;
}

// Registers the enumerations and the event signatures that the class bindings refer to by name.
// Those names are plain strings on both sides, so the compiler does not notice when a name changed
// here no longer matches its use in enumType() or event().
void registerTypes()
{
    // Only names are passed, with no numbers, so a name's position in the list is what ties it to
    // a value. The order has to follow that of the C++ enumerators: the bindings below give
    // defaults such as int(tpbReadCommitted) and int(wgNever), which must land on the right name.
    // The same holds for the enumerations that follow.
    vcl::registerEnum("TDataSetState", { "dsInactive", "dsBrowse", "dsEdit", "dsInsert" });
    // The last argument names the set type over these elements. Locate takes such a set as its
    // options and has setMask turn it into bits, one for each ordinal.
    vcl::registerEnum("TLocateOption", { "loCaseInsensitive", "loPartialKey" }, "TLocateOptions");
    vcl::registerEnum("TTPBMode", { "tpbDefault", "tpbReadCommitted", "tpbRepeatableRead" });
    vcl::registerEnum("TTransactionAction", { "TARollback", "TARollbackRetaining", "TACommit", "TACommitRetaining" });
    vcl::registerEnum("TWhenGetGenID", { "wgOnNewRecord", "wgBeforePost", "wgNever" });
    // Each name is "de" followed by the name of an event of TpFIBDataSet, in the order in which
    // that class binds its events. A new data set event that containers should report needs an
    // entry here as well, placed to suit the C++ enumeration.
    vcl::registerEnum("TKindDataSetEvent",
                      { "deBeforeOpen", "deAfterOpen", "deBeforeClose", "deAfterClose", "deBeforeInsert", "deAfterInsert",
                        "deBeforeEdit", "deAfterEdit", "deBeforePost", "deAfterPost", "deBeforeCancel", "deAfterCancel",
                        "deBeforeDelete", "deAfterDelete", "deBeforeScroll", "deAfterScroll", "deOnNewRecord",
                        "deBeforeRefresh", "deAfterRefresh" });
    // The second argument is the parameter list a script handler has to declare, written as text.
    // It names classes such as TDataSet and TField that are registered only later in this module,
    // so here they are just names.
    vcl::registerEventType("TDataSetNotifyEvent", "DataSet: TDataSet");
    vcl::registerEventType("TFieldNotifyEvent", "Sender: TField");
    vcl::registerEventType("TDataChangeEvent", "Sender: TObject; Field: TField");
    vcl::registerEventType("TOnDataSetEvent", "DataSet: TDataSet; Event: TKindDataSetEvent");
}

// Binds the connection side: the connect parameters, the database and the transaction. Where both
// a getter and a setter are given the property can be assigned; with a getter alone, as for
// ConnectParams and ServerVersion, it can only be read.
void registerDatabase()
{
    // Modifiers such as defaultValue() and unpublished() belong to the property just before them,
    // so a property inserted between the two would take over the modifier. There is no factory()
    // because the object is reached through the ConnectParams property of a database, whose
    // members are then set one by one. By VCL convention a declared default only describes the
    // property, so it has to agree with the value the object starts with.
    ClassBinding<ConnectParams>("TConnectParams", "TPersistent")
        .property("UserName", [](ConnectParams* p) { return p->userName; }, [](ConnectParams* p, const QString& v) { p->userName = v; })
        .defaultValue(QString())
        // Run time only: a password never goes into a form file.
        .property("Password", [](ConnectParams* p) { return p->password; }, [](ConnectParams* p, const QString& v) { p->password = v; })
        .unpublished()
        .property("CharSet", [](ConnectParams* p) { return p->charSet; }, [](ConnectParams* p, const QString& v) { p->charSet = v; })
        .defaultValue(QStringLiteral("UTF8"))
        .property("RoleName", [](ConnectParams* p) { return p->roleName; }, [](ConnectParams* p, const QString& v) { p->roleName = v; })
        .defaultValue(QString());

    // DBName and DatabaseName are two names for one value, with the same getter and setter. Only
    // DBName is published, so a form file carries the value once. Assigning DBParams fills the
    // list the database already has instead of replacing the list object, so the caller's list is
    // not taken over.
    ClassBinding<Database>("TpFIBDatabase", "TComponent")
        .factory()
        .property("DBName", &Database::databaseName, &Database::setDatabaseName)
        .defaultValue(QString())
        .property("DatabaseName", &Database::databaseName, &Database::setDatabaseName)
        .unpublished()
        .property("ConnectParams", &Database::connectParams)
        .property("DBParams", &Database::dbParams, [](Database* d, vcl::Strings* s) { d->dbParams()->assign(s); })
        .property("SQLDialect", &Database::sqlDialect, &Database::setSqlDialect)
        .defaultValue(3)
        .property("LegacyCodePage", &Database::legacyCodePage, &Database::setLegacyCodePage)
        .defaultValue(1251)
        .property("DefaultTransaction", &Database::defaultTransaction, &Database::setDefaultTransaction)
        .property("DefaultUpdateTransaction", &Database::defaultUpdateTransaction, &Database::setDefaultUpdateTransaction)
        .property("Connected", &Database::connected, &Database::setConnected)
        .defaultValue(false)
        .property("ServerVersion", &Database::serverVersion)
        .unpublished()
        .method("Open", &Database::open)
        .method("Close", &Database::close)
        .method("CreateDatabase", [](Database* d) { d->createDatabase(); })
        .method("DropDatabase", &Database::dropDatabase)
        // Execute(SQL, V1, V2, ...) and QueryValue(SQL, V1, ...): the values are bound to the
        // statement's parameters in order, never put into its text.
        .rawMethod("Execute", "const SQL: String", rtti::TypeKind::Void,
                   [](Database* d, rtti::CallArgs& a) {
                       // The signature text declares just the SQL parameter; whatever follows it
                       // is gathered here. QueryValue gathers its values in the same way but hands
                       // the list on even when it is empty.
                       const std::vector<Variant> values = valuesAfterFirst(a);
                       // Without values the overload that takes text alone is called. An empty
                       // array leads here too, so Execute(SQL, []) does the same as Execute(SQL).
                       if (values.empty())
                           d->execute(a[0].toString());
                       else
                           d->execute(a[0].toString(), values);
                       // A raw method has to return a Variant even when it is declared as Void, so
                       // an empty one is returned.
                       return Variant();
                   },
                   true)
        .rawMethod("QueryValue", "const SQL: String", rtti::TypeKind::Variant,
                   [](Database* d, rtti::CallArgs& a) { return d->queryValueOf(a[0].toString(), valuesAfterFirst(a)); }, true)
        .method("Gen_Id", [](Database* d, const QString& gen, int step) { return d->genId(gen, step); })
        .event("BeforeConnect", "TNotifyEvent", eventSlot(&Database::BeforeConnect))
        .event("AfterConnect", "TNotifyEvent", eventSlot(&Database::AfterConnect))
        .event("BeforeDisconnect", "TNotifyEvent", eventSlot(&Database::BeforeDisconnect))
        .event("AfterDisconnect", "TNotifyEvent", eventSlot(&Database::AfterDisconnect));

    // Active and InTransaction read the same state, but only Active can be assigned and is
    // published; InTransaction is a run-time reading of it. TRParams is filled in place like
    // DBParams above. The enumeration properties hold numbers, and type() attaches the registered
    // names; their defaults are cast to int for the same reason.
    ClassBinding<Transaction>("TpFIBTransaction", "TComponent")
        .factory()
        .property("DefaultDatabase", &Transaction::defaultDatabase, &Transaction::setDefaultDatabase)
        .property("TRParams", &Transaction::trParams, [](Transaction* t, vcl::Strings* s) { t->trParams()->assign(s); })
        .property("TPBMode", &Transaction::tpbMode, &Transaction::setTpbMode)
        .type(enumType("TTPBMode"))
        .defaultValue(int(tpbReadCommitted))
        .property("Timeout", &Transaction::timeout, &Transaction::setTimeout)
        .defaultValue(0)
        .property("TimeoutAction", &Transaction::timeoutAction, &Transaction::setTimeoutAction)
        .type(enumType("TTransactionAction"))
        .defaultValue(int(TARollback))
        .property("Active", &Transaction::active, &Transaction::setActive)
        .defaultValue(false)
        .property("InTransaction", &Transaction::active)
        .unpublished()
        .property("HasPendingChanges", &Transaction::hasPendingChanges)
        .unpublished()
        .method("StartTransaction", &Transaction::startTransaction)
        .method("Commit", &Transaction::commit)
        .method("CommitRetaining", &Transaction::commitRetaining)
        .method("Rollback", &Transaction::rollback)
        .method("RollbackRetaining", &Transaction::rollbackRetaining)
        .event("AfterStart", "TNotifyEvent", eventSlot(&Transaction::AfterStart))
        .event("BeforeEnd", "TNotifyEvent", eventSlot(&Transaction::BeforeEnd))
        .event("AfterEnd", "TNotifyEvent", eventSlot(&Transaction::AfterEnd))
        .event("OnTimeoutPostponed", "TNotifyEvent", eventSlot(&Transaction::OnTimeoutPostponed));
}

// Binds the field classes and the statement parameter class. What describes a field, such as its
// name, label and formats, is published, while what depends on the current row, such as the value,
// its typed views, IsNull and OldValue, is unpublished and so stays out of form files.
void registerFields()
{
    // DisplayLabel is stored only while it differs from the field name: with the name PRICE, the
    // label "Price" is written and the label "PRICE" is not. DisplayWidth is never stored, though
    // it can be read and set at run time. Value and AsVariant share one accessor pair, as do
    // AsLargeInt and AsInt64. AsDateTime passes through a date Variant, so scripts see a date and
    // not a bare number. TField has no factory(); the typed classes below do.
    ClassBinding<Field>("TField", "TComponent")
        .property("FieldName", &Field::fieldName, &Field::setFieldName)
        .defaultValue(QString())
        .property("DisplayLabel", &Field::displayLabel, &Field::setDisplayLabel)
        .stored([](Field* f) { return f->displayLabel() != f->fieldName(); })
        .property("Visible", &Field::visible, &Field::setVisible)
        .defaultValue(true)
        .property("ReadOnly", &Field::readOnly, &Field::setReadOnly)
        .defaultValue(false)
        .property("Required", &Field::required, &Field::setRequired)
        .defaultValue(false)
        .property("DisplayWidth", &Field::displayWidth, &Field::setDisplayWidth)
        .stored([](Field*) { return false; })
        .property("DisplayFormat", &Field::displayFormat, &Field::setDisplayFormat)
        .defaultValue(QString())
        .property("DisplayValues", &Field::displayValues, &Field::setDisplayValues)
        .defaultValue(QString())
        .property("DataSet", &Field::dataSet, &Field::setDataSet)
        .property("Index", &Field::index)
        .unpublished()
        .property("Value", &Field::value, &Field::setValue)
        .unpublished()
        .property("AsVariant", &Field::value, &Field::setValue)
        .unpublished()
        .property("AsString", &Field::asString, &Field::setAsString)
        .unpublished()
        .property("AsInteger", &Field::asInteger, &Field::setAsInteger)
        .unpublished()
        .property("AsLargeInt", &Field::asInt64, &Field::setAsInt64)
        .unpublished()
        .property("AsInt64", &Field::asInt64, &Field::setAsInt64)
        .unpublished()
        .property("AsFloat", &Field::asFloat, &Field::setAsFloat)
        .unpublished()
        .property("AsCurrency", &Field::asCurrency, &Field::setAsCurrency)
        .unpublished()
        .property("AsDateTime", [](Field* f) { return Variant::fromDate(f->asDateTime()); }, [](Field* f, const Variant& v) { f->setAsDateTime(v.toDate()); })
        .unpublished()
        .property("AsBoolean", &Field::asBoolean, &Field::setAsBoolean)
        .unpublished()
        .property("Text", &Field::editText, &Field::setEditText)
        .unpublished()
        .property("DisplayText", &Field::displayText)
        .unpublished()
        .property("OldValue", &Field::oldValue)
        .unpublished()
        .property("IsNull", &Field::isNull)
        .unpublished()
        .property("Size", &Field::size)
        .unpublished()
        .property("RelationName", &Field::relationName)
        .unpublished()
        .property("RelationAlias", &Field::relationAlias)
        .unpublished()
        .property("SqlFieldName", &Field::sqlFieldName)
        .unpublished()
        .property("SQLName", &Field::sqlName)
        .unpublished()
        .property("IsBlob", &Field::isBlob)
        .unpublished()
        .method("Clear", &Field::clear)
        .method("LoadFromFile", &Field::loadFromFile)
        .method("SaveToFile", &Field::saveToFile)
        .event("OnChange", "TFieldNotifyEvent", eventSlot(&Field::OnChange))
        .event("OnValidate", "TFieldNotifyEvent", eventSlot(&Field::OnValidate));
    // The typed fields add nothing of their own to the binding: their properties, methods and
    // events come from TField, named here as the base and registered just above. Each has a
    // factory, so it can be created by its class name. A member meant for all of them belongs in
    // the TField binding.
    ClassBinding<StringField>("TFIBStringField", "TField").factory();
    ClassBinding<BytesField>("TFIBBytesField", "TField").factory();
    ClassBinding<SmallIntField>("TFIBSmallIntField", "TField").factory();
    ClassBinding<IntegerField>("TFIBIntegerField", "TField").factory();
    ClassBinding<LargeIntField>("TFIBLargeIntField", "TField").factory();
    ClassBinding<BcdField>("TFIBBCDField", "TField").factory();
    ClassBinding<FloatField>("TFIBFloatField", "TField").factory();
    ClassBinding<DateField>("TFIBDateField", "TField").factory();
    ClassBinding<TimeField>("TFIBTimeField", "TField").factory();
    ClassBinding<DateTimeField>("TFIBDateTimeField", "TField").factory();
    ClassBinding<BooleanField>("TFIBBooleanField", "TField").factory();
    ClassBinding<MemoField>("TFIBMemoField", "TField").factory();
    ClassBinding<BlobField>("TFIBBlobField", "TField").factory();

    // The typed getters test for NULL first and return an empty string, zero, false or date 0
    // instead of converting it. A NULL parameter and one set to 0 thus both read 0 through
    // AsInteger, and IsNull tells them apart. Value and AsVariant hand over the value without that
    // test. The typed setters wrap the argument in a Variant of its own type, so the accessor a
    // script picks decides the type that is stored.
    ClassBinding<Param>("TFIBXSQLVAR", "TObject")
        .property("Name", [](Param* p) { return p->name(); })
        .property("Value", [](Param* p) { return p->value(); }, [](Param* p, const Variant& v) { p->setValue(v); })
        .property("AsVariant", [](Param* p) { return p->value(); }, [](Param* p, const Variant& v) { p->setValue(v); })
        .property("AsString", [](Param* p) { return p->isNull() ? QString() : p->value().toString(); }, [](Param* p, const QString& v) { p->setValue(Variant(v)); })
        .property("AsInteger", [](Param* p) { return p->isNull() ? 0 : p->value().toInt(); }, [](Param* p, int v) { p->setValue(Variant(v)); })
        .property("AsInt64", [](Param* p) { return p->isNull() ? int64_t(0) : p->value().toInt64(); }, [](Param* p, int64_t v) { p->setValue(Variant(v)); })
        .property("AsFloat", [](Param* p) { return p->isNull() ? 0.0 : p->value().toDouble(); }, [](Param* p, double v) { p->setValue(Variant(v)); })
        .property("AsCurrency", [](Param* p) { return p->isNull() ? Currency() : p->value().toCurrency(); }, [](Param* p, Currency v) { p->setValue(Variant(v)); })
        .property("AsDateTime", [](Param* p) { return p->isNull() ? Variant::fromDate(0) : Variant::fromDate(p->value().toDate()); }, [](Param* p, const Variant& v) { p->setValue(Variant::fromDate(v.toDate())); })
        .property("AsBoolean", [](Param* p) { return p->isNull() ? false : p->value().toBool(); }, [](Param* p, bool v) { p->setValue(Variant(v)); })
        .property("IsNull", [](Param* p) { return p->isNull(); })
        .method("Clear", [](Param* p) { p->clear(); });
}

// Binds the data set together with its update options, the data source and the container. TDataSet
// is registered before TpFIBDataSet, which names it as its base; it gets no creator of its own and
// serves for type tests in scripts.
void registerDataSet()
{
    // WhenGetGenID is a plain int whose names come from the registered enumeration. Its default is
    // wgNever, the last name in that list and not the first, so a zero there would not mean
    // "never" but wgOnNewRecord.
    ClassBinding<AutoUpdateOptions>("TAutoUpdateOptions", "TPersistent")
        .property("UpdateTableName", [](AutoUpdateOptions* o) { return o->updateTableName; }, [](AutoUpdateOptions* o, const QString& v) { o->updateTableName = v; })
        .defaultValue(QString())
        .property("KeyFields", [](AutoUpdateOptions* o) { return o->keyFields; }, [](AutoUpdateOptions* o, const QString& v) { o->keyFields = v; })
        .defaultValue(QString())
        .property("GeneratorName", [](AutoUpdateOptions* o) { return o->generatorName; }, [](AutoUpdateOptions* o, const QString& v) { o->generatorName = v; })
        .defaultValue(QString())
        .property("WhenGetGenID", [](AutoUpdateOptions* o) { return o->whenGetGenId; }, [](AutoUpdateOptions* o, int v) { o->whenGetGenId = v; })
        .type(enumType("TWhenGetGenID"))
        .defaultValue(int(wgNever))
        .property("GeneratorStep", [](AutoUpdateOptions* o) { return o->generatorStep; }, [](AutoUpdateOptions* o, int v) { o->generatorStep = v; })
        .defaultValue(1)
        .property("AutoReWriteSqls", [](AutoUpdateOptions* o) { return o->autoReWriteSqls; }, [](AutoUpdateOptions* o, bool v) { o->autoReWriteSqls = v; })
        .defaultValue(false);

    // The class library's data set names: scripts test "is TDataSet".
    rtti::Registry::instance().registerClass(QStringLiteral("TDataSet"), QStringLiteral("TComponent"), nullptr, nullptr);
    // Makes the setter for a string list property out of its getter: the getter returns a pointer
    // to the data set's own list, and the setter assigns the new lines into that list. One helper
    // thus serves all five SQL properties. The member pointer is captured by value because the
    // returned lambda is kept by the binding after this call has ended.
    auto strings = [](vcl::Strings* (DataSet::*get)() const) {
        return [get](DataSet* d, vcl::Strings* s) { (d->*get)()->assign(s); };
    };
    // DataSource here is the master source this data set follows, not a source that shows it.
    // Assigning Bookmark calls gotoBookmark, so it moves the current row; FreeBookmark accepts its
    // argument and does nothing, which lets scripts written in the usual VCL way run unchanged.
    // FieldValues is the default indexed property, so a data set indexed by a field name reads or
    // sets that field's value through fieldByName. Delete is bound to remove because delete is a
    // reserved word in C++.
    ClassBinding<DataSet>("TpFIBDataSet", "TDataSet")
        .factory()
        .property("Database", &DataSet::database, &DataSet::setDatabase)
        .property("Transaction", &DataSet::ownTransaction, &DataSet::setTransaction)
        .property("UpdateTransaction", &DataSet::ownUpdateTransaction, &DataSet::setUpdateTransaction)
        .property("SelectSQL", &DataSet::selectSQL, strings(&DataSet::selectSQL))
        .property("InsertSQL", &DataSet::insertSQL, strings(&DataSet::insertSQL))
        .property("UpdateSQL", &DataSet::updateSQL, strings(&DataSet::updateSQL))
        .property("DeleteSQL", &DataSet::deleteSQL, strings(&DataSet::deleteSQL))
        .property("RefreshSQL", &DataSet::refreshSQL, strings(&DataSet::refreshSQL))
        .property("AutoUpdateOptions", &DataSet::autoUpdateOptions)
        .property("DataSource", &DataSet::masterSource, &DataSet::setMasterSource)
        .property("Container", &DataSet::container, &DataSet::setContainer)
        .property("AutoCommit", &DataSet::autoCommit, &DataSet::setAutoCommit)
        .defaultValue(false)
        .property("RefreshAfterPost", &DataSet::refreshAfterPost, &DataSet::setRefreshAfterPost)
        .defaultValue(true)
        .property("CycleAppend", &DataSet::cycleAppend, &DataSet::setCycleAppend)
        .defaultValue(false)
        .property("CycleAction", &DataSet::cycleAction, &DataSet::setCycleAction)
        .property("FetchBatch", &DataSet::fetchBatch, &DataSet::setFetchBatch)
        .defaultValue(100)
        .property("Active", &DataSet::active, &DataSet::setActive)
        .defaultValue(false)
        .property("State", &DataSet::state)
        .type(enumType("TDataSetState"))
        .unpublished()
        .property("Eof", &DataSet::eof)
        .unpublished()
        .property("Bof", &DataSet::bof)
        .unpublished()
        .property("IsEmpty", &DataSet::isEmpty)
        .unpublished()
        .property("Modified", &DataSet::modified)
        .unpublished()
        .property("CanModify", &DataSet::canModify)
        .unpublished()
        .property("RecNo", &DataSet::recNo, &DataSet::setRecNo)
        .unpublished()
        .property("RecordCount", &DataSet::recordCount)
        .unpublished()
        .property("AllFetched", &DataSet::allFetched)
        .unpublished()
        .property("FieldCount", &DataSet::fieldCount)
        .unpublished()
        .property("Bookmark", &DataSet::bookmark, &DataSet::gotoBookmark)
        .unpublished()
        .indexed("Fields", &DataSet::field)
        .indexed("FieldValues", [](DataSet* d, const QString& n) { return d->fieldByName(n)->value(); },
                 [](DataSet* d, const QString& n, const Variant& v) { d->fieldByName(n)->setValue(v); })
        .isDefault()
        .method("Open", &DataSet::open)
        .method("Close", &DataSet::close)
        .method("First", &DataSet::first)
        .method("Last", &DataSet::last)
        .method("Next", &DataSet::next)
        .method("Prior", &DataSet::prior)
        .method("MoveBy", &DataSet::moveBy)
        .method("Append", &DataSet::append)
        .method("Insert", &DataSet::insert)
        .method("Edit", &DataSet::edit)
        .method("Post", &DataSet::post)
        .method("Cancel", &DataSet::cancel)
        .method("Delete", &DataSet::remove)
        .method("Refresh", &DataSet::refresh)
        .method("FullRefresh", &DataSet::fullRefresh)
        .method("FetchAll", &DataSet::fetchAll)
        .method("CheckBrowseMode", &DataSet::checkBrowseMode)
        .method("Locate", [](DataSet* d, const QString& keys, const Variant& values, const Variant& options) {
            // Scripts may give the options as a set literal or as a number, so they arrive as a
            // Variant and become a bit mask here. The values stay a Variant because several key
            // fields need several values. The options may be left out, as the optional(1) below
            // states.
            return d->locate(keys, values, setMask(options));
        })
        .optional(1)
        .method("Lookup", &DataSet::lookup)
        .method("FieldByName", &DataSet::fieldByName)
        .method("FindField", &DataSet::findField)
        .method("ParamByName", &DataSet::paramByName)
        .method("GetBookmark", &DataSet::bookmark)
        .method("GotoBookmark", &DataSet::gotoBookmark)
        .method("BookmarkValid", &DataSet::bookmarkValid)
        .method("FreeBookmark", [](DataSet*, const Variant&) { })
        .method("DisableControls", &DataSet::disableControls)
        .method("EnableControls", &DataSet::enableControls)
        .method("ControlsDisabled", &DataSet::controlsDisabled)
        .event("BeforeOpen", "TDataSetNotifyEvent", eventSlot(&DataSet::BeforeOpen))
        .event("AfterOpen", "TDataSetNotifyEvent", eventSlot(&DataSet::AfterOpen))
        .event("BeforeClose", "TDataSetNotifyEvent", eventSlot(&DataSet::BeforeClose))
        .event("AfterClose", "TDataSetNotifyEvent", eventSlot(&DataSet::AfterClose))
        .event("BeforeInsert", "TDataSetNotifyEvent", eventSlot(&DataSet::BeforeInsert))
        .event("AfterInsert", "TDataSetNotifyEvent", eventSlot(&DataSet::AfterInsert))
        .event("BeforeEdit", "TDataSetNotifyEvent", eventSlot(&DataSet::BeforeEdit))
        .event("AfterEdit", "TDataSetNotifyEvent", eventSlot(&DataSet::AfterEdit))
        .event("BeforePost", "TDataSetNotifyEvent", eventSlot(&DataSet::BeforePost))
        .event("AfterPost", "TDataSetNotifyEvent", eventSlot(&DataSet::AfterPost))
        .event("BeforeCancel", "TDataSetNotifyEvent", eventSlot(&DataSet::BeforeCancel))
        .event("AfterCancel", "TDataSetNotifyEvent", eventSlot(&DataSet::AfterCancel))
        .event("BeforeDelete", "TDataSetNotifyEvent", eventSlot(&DataSet::BeforeDelete))
        .event("AfterDelete", "TDataSetNotifyEvent", eventSlot(&DataSet::AfterDelete))
        .event("BeforeScroll", "TDataSetNotifyEvent", eventSlot(&DataSet::BeforeScroll))
        .event("AfterScroll", "TDataSetNotifyEvent", eventSlot(&DataSet::AfterScroll))
        .event("OnNewRecord", "TDataSetNotifyEvent", eventSlot(&DataSet::OnNewRecord))
        .event("BeforeRefresh", "TDataSetNotifyEvent", eventSlot(&DataSet::BeforeRefresh))
        .event("AfterRefresh", "TDataSetNotifyEvent", eventSlot(&DataSet::AfterRefresh));

    // State uses the same enumeration as the data set's State, so scripts compare both with the
    // same names. Edit is wrapped in a lambda that returns nothing, so a script gets no result
    // from it. OnDataChange has its own signature because it also passes a field; the other two
    // events pass just the sender.
    ClassBinding<DataSource>("TDataSource", "TComponent")
        .factory()
        .property("DataSet", &DataSource::dataSet, &DataSource::setDataSet)
        .property("Enabled", &DataSource::enabled, &DataSource::setEnabled)
        .defaultValue(true)
        .property("AutoEdit", &DataSource::autoEdit, &DataSource::setAutoEdit)
        .defaultValue(true)
        .property("State", &DataSource::state)
        .type(enumType("TDataSetState"))
        .unpublished()
        .method("Edit", [](DataSource* s) { s->edit(); })
        .event("OnDataChange", "TDataChangeEvent", eventSlot(&DataSource::OnDataChange))
        .event("OnStateChange", "TNotifyEvent", eventSlot(&DataSource::OnStateChange))
        .event("OnUpdateData", "TNotifyEvent", eventSlot(&DataSource::OnUpdateData));

    // A data set joins a container through its own Container property; here DataSetCount and
    // DataSets let scripts walk through the members. A single OnDataSetEvent handler receives the
    // data set and the kind of event, and so can stand in for many separate handlers. Active
    // defaults to true, unlike the Active property of data sets and transactions.
    ClassBinding<DataSetsContainer>("TDataSetsContainer", "TComponent")
        .factory()
        .property("Active", &DataSetsContainer::active, &DataSetsContainer::setActive)
        .defaultValue(true)
        .property("IsGlobalContainer", &DataSetsContainer::isGlobal, &DataSetsContainer::setGlobal)
        .defaultValue(false)
        .property("DataSetCount", &DataSetsContainer::dataSetCount)
        .unpublished()
        .indexed("DataSets", &DataSetsContainer::dataSet)
        .event("OnDataSetEvent", "TOnDataSetEvent", eventSlot(&DataSetsContainer::OnDataSetEvent));
}

} // namespace

// The one function here visible outside the file. It may be called any number of times, and the
// calls after the first return at once.
void registerDataClasses()
{
    // Lives for the whole run of the program and is a plain bool without a lock, so the first call
    // has to finish before another thread may call this function.
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a call made again from within the registration returns
    // instead of registering everything twice. It also means that a registration cut short by an
    // exception is not tried again.
    done = true;
    // Comes first because the bindings below build on base classes such as TComponent and
    // TPersistent, and before the scope opens so that those classes are not registered as part of
    // the "db" module.
    vcl::registerComponentClasses();
    // Stays in force until the function returns and so covers the four calls below. It has to be a
    // named variable: an unnamed temporary would be destroyed at the end of its own statement,
    // before anything was registered.
    rtti::ModuleScope scope(QStringLiteral("db"));
    // Runs before the class bindings, which look up the enumerations by name through enumType()
    // while they are being built.
    registerTypes();
    registerDatabase();
    registerFields();
    registerDataSet();
}

} // namespace vmo::db
