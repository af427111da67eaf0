#pragma once
// Data-set actions: append, edit, delete, add a top-level group (add root) and add a group
// under the current one (add sub-root) on a data source, with the options the templates set
// (grid view, key and parent field, whether an editing dialog is shown) and the ask/after
// hooks; and the master-detail actions that save, cancel or print a document as one.
//
// An action with its own OnExecute handler runs that handler instead of its built-in work.
// BeforeExecuteAsk (var Allow) can refuse; AfterExecuteAsk (var Accept, True unless the
// handler says otherwise) decides whether the new or edited row stays in edit state (False
// cancels it); AfterExecute follows.

#include "platform/db/data/data_source.h"

#include "platform/vcl/actions.h"

#include <QPointer>

#include <functional>

namespace vmo::db {

class DataSetAction : public vcl::Action {
    Q_OBJECT
public:
    DataSource* dataSource() const { return m_source.data(); }
    void setDataSource(DataSource* s);
    vcl::Component* gridView() const { return m_gridView.data(); }
    void setGridView(vcl::Component* v);
    QString keyField() const { return m_keyField; }
    void setKeyField(const QString& f) { m_keyField = f; }
    QString parentField() const { return m_parentField; }
    void setParentField(const QString& f) { m_parentField = f; }
    bool showDialog() const { return m_showDialog; }
    void setShowDialog(bool on) { m_showDialog = on; }
    DataSet* dataSet() const { return m_source ? m_source->activeDataSet() : nullptr; }

    bool execute() override;
    bool update() override;

    vcl::Event<QObject*, bool> BeforeExecuteAsk; // (Sender; var Allow: Boolean)
    vcl::Event<QObject*, bool> AfterExecuteAsk;  // (Sender; var Accept: Boolean)
    vcl::Event<QObject*> AfterExecute;

    // Shows the fields of the data set's current row for editing; true when the user
    // accepted them (and the row was posted). Programs without a screen and tests install
    // their own; the default is a dialog with an editor per field.
    using DialogRunner = std::function<bool(DataSetAction* action, DataSet* ds)>;
    static void setDialogRunner(DialogRunner runner);
    static bool runDialog(DataSetAction* action, DataSet* ds);

protected:
    explicit DataSetAction(QObject* owner);
    virtual bool canRun(DataSet* ds) const;
    // The work; true when a row is left in edit or insert state for the user.
    virtual bool run(DataSet* ds) = 0;
    void notification(vcl::Component* component, vcl::Operation operation) override;
    // Dialog or in-place: posts after an accepted dialog, cancels after a refused one.
    void finishEdit(DataSet* ds);

private:
    ComponentRef<DataSource> m_source;
    ComponentRef<vcl::Component> m_gridView;
    QString m_keyField;
    QString m_parentField;
    bool m_showDialog = false;
};

class DataSetAppendAction : public DataSetAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataSetAppendAction(QObject* owner = nullptr) : DataSetAction(owner) { }

protected:
    bool run(DataSet* ds) override;
};

class DataSetEditAction : public DataSetAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataSetEditAction(QObject* owner = nullptr) : DataSetAction(owner) { }

protected:
    bool canRun(DataSet* ds) const override;
    bool run(DataSet* ds) override;
};

// Deletes the selected rows of the grid view (the current row without one), one after the
// other after one confirmation; the first error stops it and reaches the caller.
class DataSetDeleteAction : public DataSetAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataSetDeleteAction(QObject* owner = nullptr);
    bool confirm() const { return m_confirm; }
    void setConfirm(bool on) { m_confirm = on; }
    QString confirmText() const { return m_confirmText; }
    void setConfirmText(const QString& t) { m_confirmText = t; }

protected:
    bool canRun(DataSet* ds) const override;
    bool run(DataSet* ds) override;

private:
    QString m_confirmText;
    bool m_confirm = true;
};

// A new row whose parent field holds the root value: RootValue, else the root value of the
// tree list that shows the same data source.
class DataSetAddRootAction : public DataSetAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataSetAddRootAction(QObject* owner = nullptr) : DataSetAction(owner) { }
    Variant rootValue() const { return m_rootValue; }
    void setRootValue(const Variant& v) { m_rootValue = v; }
    Variant effectiveRootValue() const;

protected:
    bool run(DataSet* ds) override;

private:
    Variant m_rootValue;
};

// A new row under the current one: its parent field takes the current row's key.
class DataSetAddSubRootAction : public DataSetAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataSetAddSubRootAction(QObject* owner = nullptr) : DataSetAction(owner) { }

protected:
    bool canRun(DataSet* ds) const override;
    bool run(DataSet* ds) override;
};

// A document as one: the header (Master) and its lines (Detail).
class MasterDetailAction : public vcl::Action {
    Q_OBJECT
public:
    DataSource* master() const { return m_master.data(); }
    void setMaster(DataSource* s) { m_master = s; }
    DataSource* detail() const { return m_detail.data(); }
    void setDetail(DataSource* s) { m_detail = s; }
    bool update() override;

protected:
    explicit MasterDetailAction(QObject* owner) : vcl::Action(owner) { }
    DataSet* masterSet() const { return m_master ? m_master->activeDataSet() : nullptr; }
    DataSet* detailSet() const { return m_detail ? m_detail->activeDataSet() : nullptr; }
    // The update transactions of both, each once.
    std::vector<Transaction*> transactions() const;

private:
    QPointer<DataSource> m_master;
    QPointer<DataSource> m_detail;
};

// Posts the pending header and lines and commits them in one go, then shows what the
// server holds. A failing line leaves nothing committed.
class MasterDetailApplyAction : public MasterDetailAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit MasterDetailApplyAction(QObject* owner = nullptr) : MasterDetailAction(owner) { }
    bool execute() override;
};

// Drops the pending edits, rolls back what was posted and reads the document again.
class MasterDetailCancelAction : public MasterDetailAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit MasterDetailCancelAction(QObject* owner = nullptr) : MasterDetailAction(owner) { }
    bool execute() override;
};

// Posts pending edits, then runs the application's print handler (OnExecute).
class MasterDetailPrintAction : public MasterDetailAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit MasterDetailPrintAction(QObject* owner = nullptr) : MasterDetailAction(owner) { }
    bool execute() override;
};

} // namespace vmo::db
