/*
 * Fills a flat two-column table with the event paths of one subject and the procedure bound to
 * each. rebuild() walks the subject through the RTTI registry into m_rows. Paths and types are
 * read from those rows, while a binding is looked up on the live object at each read, so a changed
 * binding needs dataChanged and no new walk. An edit runs from setData() to bind() and on to
 * DesignModel::setEvent(), which can touch several components though the rows describe one. Until
 * setDesigner() supplies a design model the table stays empty.
 */
#include "ide/inspector/event_model.h"

#include "ide/designer/code_designer.h"
#include "ide/designer/design_model.h"

#include "platform/rtti/registry.h"
#include "platform/vcl/component.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stream/value_text.h"

#include <QTimer>

namespace vmo::ide {

EventModel::EventModel(QObject* parent) : QAbstractTableModel(parent) { }

void EventModel::setDesigner(DesignModel* model, CodeDesigner* code)
{
    if (m_design)
        disconnect(m_design, nullptr, this, nullptr);
    if (m_code)
        disconnect(m_code, nullptr, this, nullptr);
    m_design = model;
    m_code = code;
    if (model) {
        connect(model, &DesignModel::selectionChanged, this, &EventModel::rebuild);
        // Waits for the event loop, so the walk runs after the code that emitted the signal has
        // returned.
        connect(model, &DesignModel::structureChanged, this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); });
        // The rows are kept and only the procedure column is repainted; with no rows the last
        // index would be row -1.
        connect(model, &DesignModel::modified, this, [this] {
            if (!m_rows.empty())
                emit dataChanged(index(0, 1), index(int(m_rows.size()) - 1, 1));
        });
    }
    rebuild();
}

// Goes depth first and lengthens the prefix on the way: an event OnChange of a sub-object Font is
// listed as Font.OnChange. Depths 0 to 4 are walked, which also ends a chain of objects that lead
// back to each other.
void EventModel::collect(QObject* obj, const QString& prefix, int depth)
{
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassInfo* cls = r.classOf(obj);
    if (!cls || depth > 4)
        return;
    for (const rtti::EventInfo* e : r.allEvents(cls))
        m_rows.push_back(Row { prefix + e->name, e->typeName });
    forEachObjectProperty(obj, [&](const rtti::PropertyInfo* p, QObject* sub) {
        // Collections are not entered, so nothing below them gets a row.
        if (vcl::text::isSubObject(sub) && !qobject_cast<vcl::Collection*>(sub))
            collect(sub, prefix + p->name + u'.', depth + 1);
    });
}

void EventModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    if (m_design) {
        const std::vector<vcl::Component*> sel = m_design->selection();
        vcl::Component* subject = sel.empty() ? m_design->root() : sel.front();
        if (subject)
            collect(subject, QString(), 0);
        // OnShow, Font.OnChange and OnClick come out as OnClick, OnShow, Font.OnChange. Paths that
        // differ only in case keep the order they were collected in.
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
            // The object's own events first, then those of its sub-objects, each by name.
            const bool subA = a.path.contains(u'.'), subB = b.path.contains(u'.');
            if (subA != subB)
                return subB;
            return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
        });
    }
    endResetModel();
}

QModelIndex EventModel::indexOf(const QString& path) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].path.compare(path, Qt::CaseInsensitive) == 0)
            return index(int(i), 1);
    return QModelIndex();
}

QString EventModel::pathOf(const QModelIndex& index) const
{
    // An index kept from before a reset can point past the end, hence the bounds test beside
    // isValid().
    return index.isValid() && size_t(index.row()) < m_rows.size() ? m_rows[size_t(index.row())].path : QString();
}

QString EventModel::eventTypeOf(const QModelIndex& index) const
{
    return index.isValid() && size_t(index.row()) < m_rows.size() ? m_rows[size_t(index.row())].type : QString();
}

QString EventModel::procedureOf(const QModelIndex& index) const
{
    if (!m_design || !index.isValid())
        return QString();
    vcl::Component* subject = m_design->current();
    // The view reads this while painting, so a path that fails to resolve becomes an empty text
    // instead of a DesignError thrown through Qt.
    try {
        const PropertyRef ref = resolvePath(subject, pathOf(index));
        auto* holder = qobject_cast<vcl::Persistent*>(ref.holder);
        return holder && ref.event ? holder->eventBinding(ref.event->name) : QString();
    } catch (const DesignError&) {
        return QString();
    }
}

QStringList EventModel::choices(const QModelIndex& index) const
{
    // The empty first entry stands for no procedure and is there even without a code designer.
    QStringList out { QString() };
    if (m_code)
        out += m_code->proceduresFor(eventTypeOf(index));
    return out;
}

bool EventModel::bind(const QModelIndex& index, const QString& procedure)
{
    if (!m_design || !index.isValid())
        return false;
    const QString path = pathOf(index);
    std::vector<vcl::Component*> targets = m_design->selection();
    if (targets.empty())
        targets.push_back(m_design->root());
    m_design->undoStack()->beginMacro(path);
    bool any = false;
    // setEvent() stands left of the ||, so it still runs for the remaining targets after one has
    // succeeded; results of true and false give true.
    for (vcl::Component* c : targets)
        any = m_design->setEvent(c, path, procedure.trimmed()) || any;
    m_design->undoStack()->endMacro();
    emit dataChanged(index.siblingAtColumn(1), index.siblingAtColumn(1));
    return any;
}

bool EventModel::editHandler(const QModelIndex& index)
{
    if (!m_design || !m_code || !index.isValid())
        return false;
    return m_code->editHandler(m_design, m_design->current(), pathOf(index));
}

// A tree view shows this table and asks for the children of a row; zero under a valid parent keeps
// it flat.
int EventModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int EventModel::columnCount(const QModelIndex&) const { return 2; }

QVariant EventModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return index.column() == 0 ? m_rows[size_t(index.row())].path : procedureOf(index);
    if (role == Qt::ToolTipRole)
        return index.column() == 0 ? m_rows[size_t(index.row())].type + CodeDesigner::signatureText(m_rows[size_t(index.row())].type)
                                   : procedureOf(index);
    return QVariant();
}

bool EventModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != 1)
        return false;
    return bind(index, value.toString());
}

Qt::ItemFlags EventModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 1 && m_design && !m_design->readOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant EventModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? tr("Событие") : tr("Процедура");
}

} // namespace vmo::ide
