#pragma once
// The events tab of the object inspector: the events of the first selected component (and
// of its sub-objects, by path), the procedure each is bound to, the script's procedures that
// fit the event, and the handler made or shown on request.

#include "ide/designer/code_designer.h"
#include "ide/designer/design_model.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

namespace vmo::ide {

class EventModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EventModel(QObject* parent = nullptr);

    void setDesigner(DesignModel* model, CodeDesigner* code);
    void rebuild();

    QModelIndex indexOf(const QString& path) const; // the procedure column
    QString pathOf(const QModelIndex& index) const;
    QString eventTypeOf(const QModelIndex& index) const;
    QString procedureOf(const QModelIndex& index) const;
    // Procedures of the script that fit the row's event type.
    QStringList choices(const QModelIndex& index) const;
    // Binds the row's event on every selected component that has it; empty unbinds.
    bool bind(const QModelIndex& index, const QString& procedure);
    // Makes or shows the handler (double click).
    bool editHandler(const QModelIndex& index);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QString path;
        QString type;
    };
    void collect(QObject* obj, const QString& prefix, int depth);

    QPointer<DesignModel> m_design;
    QPointer<CodeDesigner> m_code;
    std::vector<Row> m_rows;
};

} // namespace vmo::ide
