/*
 * Relays what happens in a data set to the observers of a data source, and groups data sets so
 * that their events can be handled in one place. DataSource is itself an observer of its data set;
 * it passes calls on through each() and raises its script events, with most of this held back
 * while it is disabled. DataSourceLink keeps an observer registered with whichever source it is
 * given. DataSetsContainer holds weak pointers to its data sets, tells native listeners before the
 * script event, and can enter itself in a process-wide list.
 */
#include "platform/db/data/data_source.h"

#include <algorithm>

namespace vmo::db {

DataSource::DataSource(QObject* owner) : vcl::Component(owner) { }

DataSource::~DataSource()
{
    markDestroying();
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    // Views and detail data sets forget this source.
    const std::vector<DataSetObserver*> list = m_observers;
    m_observers.clear();
    Q_UNUSED(list);
}

void DataSource::setDataSet(DataSet* ds)
{
    if (ds == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    m_dataSet = ds;
    // Two registrations are needed: as an observer for data events, and for the free notification
    // that reaches notification() when the component goes.
    if (ds) {
        ds->addObserver(this);
        ds->freeNotification(this);
    }
    // To the observers a switch looks like a new active state followed by a full reset, so they
    // need no separate call for it. With no data set they receive null.
    each([this](DataSetObserver* o) {
        o->dataSetActiveChanged(m_dataSet.data());
        o->dataSetReset(m_dataSet.data());
    });
    dataChange(nullptr);
}

void DataSource::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    each([this](DataSetObserver* o) {
        o->dataSetActiveChanged(m_dataSet.data());
        o->dataSetReset(m_dataSet.data());
    });
}

int DataSource::state() const
{
    // A disabled source reports dsInactive even when its data set is open.
    return m_dataSet && m_enabled ? m_dataSet->state() : dsInactive;
}

DataSet* DataSource::activeDataSet() const
{
    return m_enabled && m_dataSet && m_dataSet->active() ? m_dataSet.data() : nullptr;
}

bool DataSource::edit()
{
    DataSet* ds = activeDataSet();
    if (!ds)
        return false;
    // This comes before the AutoEdit test: a data set already being edited stays editable through
    // a source whose AutoEdit is off.
    if (ds->state() == dsEdit || ds->state() == dsInsert)
        return true;
    if (!m_autoEdit)
        return false;
    ds->edit();
    // The state is read again because the call alone does not prove that editing began.
    return ds->state() == dsEdit || ds->state() == dsInsert;
}

void DataSource::addObserver(DataSetObserver* o)
{
    if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end())
        m_observers.push_back(o);
}

void DataSource::removeObserver(DataSetObserver* o)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), o), m_observers.end());
}

template <class F>
void DataSource::each(F&& fn)
{
    // The loop walks a copy, so a callback may add or remove observers without invalidating it.
    // The lookup in the live list skips an observer that an earlier callback removed, which may
    // already be deleted; one added meanwhile waits for the next event.
    const std::vector<DataSetObserver*> list = m_observers;
    for (DataSetObserver* o : list)
        if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
            fn(o);
}

void DataSource::dataChange(Field* f)
{
    if (OnDataChange.assigned())
        OnDataChange(this, static_cast<QObject*>(f));
}

void DataSource::dataSetActiveChanged(DataSet* ds)
{
    if (!m_enabled)
        return;
    // Observers are told before the script event, so a handler runs after they have taken in the
    // change.
    each([ds](DataSetObserver* o) { o->dataSetActiveChanged(ds); });
    OnStateChange(this);
}

void DataSource::dataSetReset(DataSet* ds)
{
    if (!m_enabled)
        return;
    each([ds](DataSetObserver* o) { o->dataSetReset(ds); });
    dataChange(nullptr);
}

void DataSource::dataSetRowsInserted(DataSet* ds, int first, int count)
{
    if (m_enabled)
        each([=](DataSetObserver* o) { o->dataSetRowsInserted(ds, first, count); });
}

void DataSource::dataSetRowRemoved(DataSet* ds, int row)
{
    if (m_enabled)
        each([=](DataSetObserver* o) { o->dataSetRowRemoved(ds, row); });
}

void DataSource::dataSetRowChanged(DataSet* ds, int row, Field* field)
{
    if (!m_enabled)
        return;
    each([=](DataSetObserver* o) { o->dataSetRowChanged(ds, row, field); });
    // The script event concerns the current row only: with row 3 current, a change in row 7
    // reaches the observers but not OnDataChange.
    if (row == ds->currentRow())
        dataChange(field);
}

void DataSource::dataSetScrolled(DataSet* ds, int row)
{
    if (!m_enabled)
        return;
    each([=](DataSetObserver* o) { o->dataSetScrolled(ds, row); });
    dataChange(nullptr);
}

void DataSource::dataSetStateChanged(DataSet* ds)
{
    if (!m_enabled)
        return;
    each([ds](DataSetObserver* o) { o->dataSetStateChanged(ds); });
    OnStateChange(this);
}

void DataSource::dataSetUpdateData(DataSet* ds)
{
    if (!m_enabled)
        return;
    // Here the script event comes first, the reverse of the other forwards, so what a handler does
    // precedes the observers' own updates.
    OnUpdateData(this);
    each([ds](DataSetObserver* o) { o->dataSetUpdateData(ds); });
}

void DataSource::dataSetOpenFailed(DataSet* ds, const QString& message)
{
    // Forwarded even while the source is disabled.
    each([ds, &message](DataSetObserver* o) { o->dataSetOpenFailed(ds, message); });
}

void DataSource::dataSetDestroyed(DataSet* ds)
{
    // A call about a data set that is no longer the current one is ignored.
    if (!m_dataSet.is(ds))
        return;
    // Cleared before the observers are told, so that one asking for dataSet() or activeDataSet()
    // in its callback gets null and not the dying object.
    m_dataSet = nullptr;
    each([](DataSetObserver* o) {
        o->dataSetActiveChanged(nullptr);
        o->dataSetReset(nullptr);
    });
}

void DataSource::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    // The component may already be down to its base class here, so it is compared by address and
    // not cast to DataSet.
    if (operation == vcl::Operation::Remove && m_dataSet.is(component))
        m_dataSet = nullptr;
}

DataSourceLink::~DataSourceLink()
{
    // The pointer is null when the source was destroyed first, and then there is nothing to leave.
    if (m_source)
        m_source->removeObserver(this);
}

void DataSourceLink::setDataSource(DataSource* source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->removeObserver(this);
    m_source = source;
    if (source)
        source->addObserver(this);
    // Called after the registration has moved, so an override already sees the new source in
    // dataSource(). The destructor does not call it.
    sourceSwitched();
}

// ---------------------------------------------------------------- container

namespace {
std::vector<QPointer<DataSetsContainer>>& globalList()
{
    static std::vector<QPointer<DataSetsContainer>> list;
    return list;
}
} // namespace

DataSetsContainer::DataSetsContainer(QObject* owner) : vcl::Component(owner) { }

DataSetsContainer::~DataSetsContainer()
{
    markDestroying();
    setGlobal(false);
}

const std::vector<QPointer<DataSetsContainer>>& DataSetsContainer::globals()
{
    // Entries whose container is gone are swept at each call. The result refers to the live list,
    // so a loop over it must not lead to setGlobal() or to another call of globals().
    auto& list = globalList();
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<DataSetsContainer>& p) { return !p; }), list.end());
    return list;
}

void DataSetsContainer::setGlobal(bool on)
{
    m_global = on;
    auto& list = globalList();
    // The container's own entry goes first in either case, so that setting it global twice still
    // leaves one entry.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const QPointer<DataSetsContainer>& p) { return !p || p == this; }),
               list.end());
    if (on)
        list.emplace_back(this);
}

int DataSetsContainer::dataSetCount() const
{
    return int(std::count_if(m_dataSets.begin(), m_dataSets.end(), [](const QPointer<DataSet>& p) { return !p.isNull(); }));
}

DataSet* DataSetsContainer::dataSet(int index) const
{
    int i = 0;
    // The index counts living data sets only, in step with dataSetCount(): with the second of
    // three gone, index 1 gives the third.
    for (const QPointer<DataSet>& p : m_dataSets)
        if (p && i++ == index)
            return p.data();
    return nullptr;
}

void DataSetsContainer::attach(DataSet* ds)
{
    if (std::find(m_dataSets.begin(), m_dataSets.end(), ds) == m_dataSets.end())
        m_dataSets.emplace_back(ds);
}

void DataSetsContainer::detach(DataSet* ds)
{
    m_dataSets.erase(std::remove_if(m_dataSets.begin(), m_dataSets.end(), [ds](const QPointer<DataSet>& p) { return !p || p == ds; }),
                     m_dataSets.end());
}

int DataSetsContainer::addListener(Listener l)
{
    // Ids start at 1 and are not reused after a removal, so an old id cannot remove a newer
    // listener.
    m_listeners.emplace_back(m_nextListener, std::move(l));
    return m_nextListener++;
}

void DataSetsContainer::removeListener(int id)
{
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(), [id](const auto& p) { return p.first == id; }),
                      m_listeners.end());
}

void DataSetsContainer::dispatch(DataSet* ds, int kind)
{
    // A copy is walked, so listeners may be added or removed from within a call; the change takes
    // effect at the next dispatch.
    const auto listeners = m_listeners;
    for (const auto& [id, fn] : listeners)
        fn(ds, kind);
    OnDataSetEvent(static_cast<QObject*>(ds), kind);
}

} // namespace vmo::db
