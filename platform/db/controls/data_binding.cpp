/*
 * Carries changes both ways between one field of a data source and the callbacks an editor
 * installs. Data set notifications lead to read(), which calls onRead, while a request to update
 * the data runs onWrite; m_writing keeps reads out meanwhile.
 */
#include "platform/db/controls/data_binding.h"

#include "platform/vcl/strings.h"

namespace vmo::db {

DataBinding::DataBinding(QObject* parent) : vcl::Persistent(parent) { }

void DataBinding::sourceSwitched()
{
    read();
    if (onState)
        onState();
}

void DataBinding::setDataField(const QString& name)
{
    m_dataField = name;
    read();
    if (onState)
        onState();
}

Field* DataBinding::field() const
{
    DataSet* ds = dataSource() ? dataSource()->activeDataSet() : nullptr;
    return ds && !m_dataField.isEmpty() ? ds->findField(m_dataField) : nullptr;
}

bool DataBinding::canModify() const
{
    Field* f = field();
    return f && !f->readOnly() && dataSource() && (dataSource()->autoEdit() || dataSource()->state() == dsEdit || dataSource()->state() == dsInsert);
}

bool DataBinding::edit()
{
    return canModify() && dataSource()->edit();
}

void DataBinding::read()
{
    if (!m_writing && onRead)
        onRead();
}

void DataBinding::dataSetRowChanged(DataSet* ds, int row, Field* f)
{
    // Editors show the current row only; a change reported without a field counts as touching this
    // one.
    if (row != ds->currentRow())
        return;
    if (!f || f == field())
        read();
}

void DataBinding::dataSetStateChanged(DataSet*)
{
    if (onState)
        onState();
    read();
}

void DataBinding::dataSetUpdateData(DataSet*)
{
    if (!onWrite || m_writing)
        return;
    // Storing a value can notify this binding again, and onRead would then overwrite the editor
    // halfway. The flag is cleared on a throw too, or reads would stay off.
    m_writing = true;
    try {
        onWrite();
    } catch (...) {
        m_writing = false;
        throw;
    }
    m_writing = false;
}

EditProperties::EditProperties(QObject* parent) : vcl::Persistent(parent), items(new vcl::StringList(this))
{
    items->onChanged = [this] {
        if (changed)
            changed();
    };
}

} // namespace vmo::db
