/*
 * Keeps one flat list of palette entries in registration order, plus a separate list that fixes
 * the order of the pages. The two removal methods drop matching entries from the first list and
 * then the pages that no entry names any more from the second. Changes end in notify, which emits
 * the signal at once or, inside a batch, leaves it to endBatch. Readers check each entry against
 * the class registry, so an entry can be stored and still not be shown.
 */
#include "platform/vcl/palette.h"

namespace vmo::vcl {

ComponentPalette& ComponentPalette::instance()
{
    static ComponentPalette palette;
    return palette;
}

void ComponentPalette::registerComponents(const QString& page, const QStringList& classNames)
{
    if (page.isEmpty() || classNames.isEmpty())
        return;
    const rtti::ModuleId module = rtti::Registry::instance().currentModule();
    for (const QString& cls : classNames) {
        // Erasing before appending keeps one entry per class and page, and gives a repeated
        // registration the current module as its owner. The same class on another page is
        // untouched.
        std::erase_if(m_entries, [&](const PaletteEntry& e) {
            return e.page == page && e.className.compare(cls, Qt::CaseInsensitive) == 0;
        });
        m_entries.push_back(PaletteEntry { page, cls, module });
    }
    if (!m_pageOrder.contains(page))
        m_pageOrder << page;
    notify();
}

void ComponentPalette::notify()
{
    if (m_batchDepth > 0)
        m_changedInBatch = true;
    else
        emit changed();
}

void ComponentPalette::endBatch()
{
    // Only the outermost batch gets past this test, and only if notify was called meanwhile. The
    // flag is cleared before the signal, so a slot may open a new batch.
    if (--m_batchDepth > 0 || !m_changedInBatch)
        return;
    m_changedInBatch = false;
    emit changed();
}

void ComponentPalette::unregisterModule(rtti::ModuleId module)
{
    const size_t before = m_entries.size();
    std::erase_if(m_entries, [module](const PaletteEntry& e) { return e.module == module; });
    // An unchanged size means nothing matched, so listeners are not made to rebuild for nothing.
    if (m_entries.size() == before)
        return;
    m_pageOrder.removeIf([this](const QString& page) {
        return std::none_of(m_entries.begin(), m_entries.end(), [&](const PaletteEntry& e) { return e.page == page; });
    });
    notify();
}

void ComponentPalette::unregisterClass(const QString& className)
{
    const size_t before = m_entries.size();
    std::erase_if(m_entries, [&](const PaletteEntry& e) { return e.className.compare(className, Qt::CaseInsensitive) == 0; });
    if (m_entries.size() == before)
        return;
    m_pageOrder.removeIf([this](const QString& page) {
        return std::none_of(m_entries.begin(), m_entries.end(), [&](const PaletteEntry& e) { return e.page == page; });
    });
    notify();
}

QStringList ComponentPalette::pages() const
{
    QStringList out;
    // A page whose classes are all missing from the registry is skipped here but keeps its place
    // in the order.
    for (const QString& page : m_pageOrder)
        if (!entries(page).empty())
            out << page;
    return out;
}

std::vector<PaletteEntry> ComponentPalette::entries(const QString& page) const
{
    std::vector<PaletteEntry> out;
    const rtti::Registry& r = rtti::Registry::instance();
    for (const PaletteEntry& e : m_entries) {
        if (e.page != page)
            continue;
        const rtti::ClassInfo* cls = r.findClass(e.className);
        if (cls && cls->factory)
            out.push_back(e);
    }
    return out;
}

QString ComponentPalette::pageOf(const QString& className) const
{
    // This searches the filtered entries, so a class that is registered on a page but cannot be
    // created yields an empty string.
    for (const QString& page : m_pageOrder)
        for (const PaletteEntry& e : entries(page))
            if (e.className.compare(className, Qt::CaseInsensitive) == 0)
                return page;
    return QString();
}

void RegisterComponents(const QString& page, const QStringList& classNames)
{
    ComponentPalette::instance().registerComponents(page, classNames);
}

} // namespace vmo::vcl
