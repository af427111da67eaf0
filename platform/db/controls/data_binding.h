#pragma once
// The link between a data-aware editor and a field: the data source, the field's name, and
// what the editor must do when the row or the field changes (read), before the row is
// posted (write what it holds) and when the data set's state changes.

#include "platform/db/data/data_source.h"

#include "platform/vcl/persistent.h"

#include <QPointer>

#include <functional>

namespace vmo::db {

class DataBinding : public vcl::Persistent, public DataSourceLink {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DataBinding(QObject* parent = nullptr);

    QString dataField() const { return m_dataField; }
    void setDataField(const QString& name);

    // The field in the open data set (null when closed or missing).
    Field* field() const;
    // Whether the editor may change the value now (open, field writable, source editable).
    bool canModify() const;
    // Puts the data set into edit state when the source allows it.
    bool edit();

    std::function<void()> onRead;
    std::function<void()> onWrite;
    std::function<void()> onState;

protected:
    void sourceSwitched() override;

private:
    void read();
    void dataSetActiveChanged(DataSet*) override { read(); }
    void dataSetReset(DataSet*) override { read(); }
    void dataSetRowChanged(DataSet* ds, int row, Field* f) override;
    void dataSetScrolled(DataSet*, int) override { read(); }
    void dataSetStateChanged(DataSet*) override;
    void dataSetUpdateData(DataSet*) override;
    void dataSetRowRemoved(DataSet*, int) override { read(); }

    QString m_dataField;
    bool m_writing = false;
};

// Options of the data-aware editors (the grid suite's Properties objects).
class EditProperties : public vcl::Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit EditProperties(QObject* parent = nullptr);
    bool readOnly = false;
    int maxLength = 0;
    vcl::Strings* items = nullptr;  // combo boxes
    int dropDownListStyle = 0;      // lsEditList 0, lsEditFixedList 1, lsFixedList 2
    Variant valueChecked = Variant(true);
    Variant valueUnchecked = Variant(false);
    // Number editors: the decimals shown (-1: the field's scale); spin editors' step.
    int decimalPlaces = -1;
    double increment = 1;
    // Lookup combo boxes: the list's rows, the key stored in the field, the text shown.
    QPointer<DataSource> listSource;
    QString keyFieldNames;
    QString listFieldNames;
    vcl::Event<QObject*> OnChange;
    // The control follows changes of the options.
    std::function<void()> changed;
};

} // namespace vmo::db
