#pragma once
// Objects that form streams and scripts see through their published properties but that
// have no name or owner of their own: fonts, string lists, collections, the sub-objects of
// grids and forms. They keep the procedure names stored for their event properties, which
// the scripter binds when the item runs.

#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace vmo::vcl {

class Persistent : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Persistent(QObject* parent = nullptr);
    ~Persistent() override;

    // The procedure name stored for an event property; empty when unbound.
    QString eventBinding(const QString& event) const;
    // An empty procedure name removes the binding. Names of events compare ignoring case.
    void setEventBinding(const QString& event, const QString& procedure);
    const std::vector<std::pair<QString, QString>>& eventBindings() const { return m_events; }

    // Copies the published properties of a source of the same class (references as they
    // are, sub-objects by their own assign). Raises rtti::Error on a foreign class.
    virtual void assign(const Persistent* source);
    // The class name scripts and streams see.
    QString className() const;

private:
    std::vector<std::pair<QString, QString>> m_events;
};

class Collection;

// One element of a collection; its class is the collection's item class.
class CollectionItem : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit CollectionItem(QObject* collection = nullptr);
    Collection* collection() const;
    int index() const;
    void setIndex(int index);
    virtual QString displayName() const;

protected:
    // Tells the collection that this item's visible state changed.
    void changed();
};

class Collection : public Persistent {
    Q_OBJECT
public:
    // Items are made through the class registry, so packages can supply item classes.
    Collection(QObject* owner, const QString& itemClass);
    ~Collection() override;

    const QString& itemClass() const { return m_itemClass; }
    QObject* owner() const { return parent(); }
    int count() const { return int(m_items.size()); }
    CollectionItem* item(int index) const; // raises on a bad index
    CollectionItem* add();
    CollectionItem* insert(int index);
    void remove(int index);
    void clear();
    void beginUpdate() { ++m_updating; }
    void endUpdate();
    void assign(const Persistent* source) override;

    // Called after every change (outside beginUpdate/endUpdate) with the item that changed,
    // or null when the set of items changed.
    std::function<void(CollectionItem*)> onChanged;

private:
    friend class CollectionItem;
    void notify(CollectionItem* item);
    void move(int from, int to);
    QString m_itemClass;
    std::vector<CollectionItem*> m_items;
    int m_updating = 0;
};

} // namespace vmo::vcl
