#pragma once
// The component palette of the development environment: pages of component classes that
// the designer places on forms. Packages fill it from their palette procedure (run only
// when the development environment loads them) by calling RegisterComponents; each entry
// carries the registering module, so unloading a package removes exactly its entries.
// Pages keep the order in which they first appeared.

#include "platform/rtti/registry.h"

#include <QObject>
#include <QStringList>

#include <vector>

namespace vmo::vcl {

struct PaletteEntry {
    QString page;
    QString className;
    rtti::ModuleId module = 0;
};

class ComponentPalette : public QObject {
    Q_OBJECT
public:
    static ComponentPalette& instance();

    // While one lives, changes are told once, when the last one ends: the palette window
    // rebuilds its pages at each notice.
    class Batch {
    public:
        Batch() { ++instance().m_batchDepth; }
        ~Batch() { instance().endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

    // Adds the classes to a page (made when missing), tagged with the registry's current
    // module; a class already on that page moves to the end of it.
    void registerComponents(const QString& page, const QStringList& classNames);
    // Removes the entries of a module; pages left empty go.
    void unregisterModule(rtti::ModuleId module);
    void unregisterClass(const QString& className);

    QStringList pages() const;
    // The entries of a page, in order; classes the class registry no longer has (or cannot
    // create) are left out.
    std::vector<PaletteEntry> entries(const QString& page) const;
    // The first page holding the class; empty when none.
    QString pageOf(const QString& className) const;

signals:
    void changed();

private:
    ComponentPalette() = default;
    void notify();
    void endBatch();
    int m_batchDepth = 0;
    bool m_changedInBatch = false;
    std::vector<PaletteEntry> m_entries;
    QStringList m_pageOrder;
};

// What a package's palette procedure calls.
void RegisterComponents(const QString& page, const QStringList& classNames);

} // namespace vmo::vcl
