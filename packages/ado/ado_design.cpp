/*
 * Fills the drop-down lists of table, procedure and provider names, opens the connection-string
 * dialog, and saves or loads a data set on request. Registration ties class and property names to
 * small lambdas, so no database is asked until a lambda is called with the chosen component. The
 * table and procedure lists then come from the database that the data set itself points to. The
 * two file actions share one dialog helper, and its empty result tells them to do nothing.
 */
#include "packages/ado/ado_design.h"

#include "packages/ado/ado_components.h"
#include "packages/ado/conn_edit.h"

#include "platform/rtti/dispatch.h"
#include "platform/vcl/design_editors.h"
#include "platform/vcl/dialogs.h"

namespace vmo::ado {

namespace {

// Tables or procedures of the data set's connection (its Connection, else its own
// connection string); none without either. A connection that fails raises its error.
QStringList catalogue(QObject* component, bool procedures)
{
    auto* ds = qobject_cast<TCustomADODataSet*>(component);
    // Null or an object of another class gives an empty list, not an error.
    if (!ds)
        return {};
    if (TADOConnection* c = ds->connection())
        return procedures ? c->procedureNames() : c->tableNames();
    if (ds->connectionString().isEmpty())
        return {};
    // Lives only for this call, so listing names leaves the data set's own connection properties
    // as they are.
    TADOConnection own;
    own.setConnectionString(ds->connectionString());
    return procedures ? own.procedureNames() : own.tableNames();
}

vcl::PropertyEditor valueList(std::function<QStringList(QObject*)> values)
{
    vcl::PropertyEditor e;
    e.values = std::move(values);
    return e;
}

vcl::PropertyEditor connectionStringEditor()
{
    vcl::PropertyEditor e;
    e.edit = [](QObject*, const QString& current, QWidget*) -> std::optional<QString> {
        const QString edited = EditConnectionString(current);
        // EditConnectionString returns its input on Cancel, so Cancel and an OK without changes
        // look the same here: both report that there is no new value.
        if (edited == current)
            return std::nullopt;
        return edited;
    };
    return e;
}

// The file the user chooses for a data set; empty when cancelled.
QString chooseDataSetFile(bool save)
{
    // Held by the base type, so one run of settings below serves both dialogs.
    std::unique_ptr<vcl::OpenDialog> d(save ? new vcl::SaveDialog : new vcl::OpenDialog);
    d->setFilter(dataSetFileFilter());
    d->setFileName(QStringLiteral("*.ads"));
    d->setDefaultExt(QStringLiteral("ads"));
    // Saving asks before it replaces a file; loading accepts only a file that exists.
    d->setOptions(vcl::ofHideReadOnly | (save ? vcl::ofOverwritePrompt : vcl::ofFileMustExist));
    return d->execute() ? d->fileName() : QString();
}

} // namespace

QString saveToFileCaption() { return QStringLiteral("Сохранить в файл..."); }
QString loadFromFileCaption() { return QStringLiteral("Загрузить из файла..."); }
QString dataSetFileFilter() { return QStringLiteral("Ado datasets (*.ads)|*.ads|All files (*.*)|*.*"); }

void registerAdoDesignEditors()
{
    vcl::RegisterPropertyEditor(QStringLiteral("TADOTable"), QStringLiteral("TableName"), valueList([](QObject* c) { return catalogue(c, false); }));
    vcl::RegisterPropertyEditor(QStringLiteral("TADOStoredProc"), QStringLiteral("ProcedureName"),
                                valueList([](QObject* c) { return catalogue(c, true); }));
    vcl::RegisterPropertyEditor(QStringLiteral("TADOConnection"), QStringLiteral("Provider"), valueList([](QObject*) { return GetProviderNames(); }));
    vcl::RegisterPropertyEditor(QStringLiteral("TADOConnection"), QStringLiteral("ConnectionString"), connectionStringEditor());
    vcl::RegisterPropertyEditor(QStringLiteral("TCustomADODataSet"), QStringLiteral("ConnectionString"), connectionStringEditor());

    // Saving comes with a test that holds only for an open data set; loading has none, since a
    // closed data set can be filled from a file.
    vcl::RegisterComponentAction(QStringLiteral("TADODataSet"),
                                 { saveToFileCaption(),
                                   [](QObject* c) {
                                       auto* ds = qobject_cast<TCustomADODataSet*>(c);
                                       return ds && ds->active();
                                   },
                                   [](QObject* c, QWidget*) {
                                       auto* ds = qobject_cast<TCustomADODataSet*>(c);
                                       // A wrong component and a cancelled dialog both end as an
                                       // empty name, so the test below also guarantees that ds is
                                       // not null.
                                       const QString file = ds ? chooseDataSetFile(true) : QString();
                                       if (!file.isEmpty())
                                           ds->saveToFile(file);
                                   } });
    vcl::RegisterComponentAction(QStringLiteral("TADODataSet"), { loadFromFileCaption(), nullptr, [](QObject* c, QWidget*) {
                                                                     auto* ds = qobject_cast<TCustomADODataSet*>(c);
                                                                     const QString file = ds ? chooseDataSetFile(false) : QString();
                                                                     if (!file.isEmpty())
                                                                         ds->loadFromFile(file);
                                                                 },
                                                                   true });
}

} // namespace vmo::ado
