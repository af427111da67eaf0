#pragma once
// The data source between a data set and what shows it (grids, trees, edits, detail data
// sets). Changing its DataSet switches every view behind it at once. Views observe the data
// source with the same observer interface as a data set.

#include "platform/db/data/component_ref.h"
#include "platform/db/data/dataset.h"

#include <QPointer>

namespace vmo::db {

class DataSource : public vcl::Component, public DataSetObserver {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataSource(QObject* owner = nullptr);
    ~DataSource() override;

    DataSet* dataSet() const { return m_dataSet.data(); }
    void setDataSet(DataSet* ds);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    int state() const;
    // The data set when the source is enabled and it is open; null otherwise.
    DataSet* activeDataSet() const;
    // Puts the data set into edit state when AutoEdit allows; false when it cannot edit.
    bool edit();

    void addObserver(DataSetObserver* o);
    void removeObserver(DataSetObserver* o);

    vcl::Event<QObject*, QObject*> OnDataChange; // (Sender; Field: TField), Field nil for the whole row
    vcl::Event<QObject*> OnStateChange;
    vcl::Event<QObject*> OnUpdateData;

    // DataSetObserver: forwards to the source's own observers.
    void dataSetActiveChanged(DataSet*) override;
    void dataSetReset(DataSet*) override;
    void dataSetRowsInserted(DataSet*, int first, int count) override;
    void dataSetRowRemoved(DataSet*, int row) override;
    void dataSetRowChanged(DataSet*, int row, Field* field) override;
    void dataSetScrolled(DataSet*, int row) override;
    void dataSetStateChanged(DataSet*) override;
    void dataSetUpdateData(DataSet*) override;
    void dataSetDestroyed(DataSet*) override;
    void dataSetOpenFailed(DataSet*, const QString& message) override;

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    template <class F>
    void each(F&& fn);
    void dataChange(Field* f);

    ComponentRef<DataSet> m_dataSet;
    std::vector<DataSetObserver*> m_observers;
    bool m_enabled = true;
    bool m_autoEdit = true;
};

// What observes the data set behind a data source it is given (models, editors): the
// observer moves along when the source changes.
class DataSourceLink : public DataSetObserver {
public:
    DataSourceLink() = default;
    DataSourceLink(const DataSourceLink&) = delete;
    DataSourceLink& operator=(const DataSourceLink&) = delete;
    ~DataSourceLink() override;
    DataSource* dataSource() const { return m_source.data(); }
    void setDataSource(DataSource* source);

protected:
    // The source changed (also to none).
    virtual void sourceSwitched() { }

private:
    QPointer<DataSource> m_source;
};

// Groups data sets for events that a form or the whole application handles in one place.
// A data set reports to its own container and to every container marked global.
class DataSetsContainer : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataSetsContainer(QObject* owner = nullptr);
    ~DataSetsContainer() override;

    bool active() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    bool isGlobal() const { return m_global; }
    void setGlobal(bool on);
    int dataSetCount() const;
    DataSet* dataSet(int index) const;

    // Native listeners beside the script event (templates bind their search text here).
    using Listener = std::function<void(DataSet*, int kind)>;
    int addListener(Listener l);
    void removeListener(int id);

    // (DataSet: TDataSet; Event: TKindDataSetEvent)
    vcl::Event<QObject*, int> OnDataSetEvent;

    void dispatch(DataSet* ds, int kind);
    void attach(DataSet* ds);
    void detach(DataSet* ds);
    // The global containers of the process.
    static const std::vector<QPointer<DataSetsContainer>>& globals();

private:
    std::vector<QPointer<DataSet>> m_dataSets;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListener = 1;
    bool m_active = true;
    bool m_global = false;
};

} // namespace vmo::db
