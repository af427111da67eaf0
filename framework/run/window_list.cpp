/*
 * Mirrors a list of strings as radio entries under a menu item. A change of the strings leads to
 * rebuild, which replaces the entries and then fires OnGetData. A click on an entry goes through
 * SetItemIndex and then fires OnClick, so the handler already reads the new index.
 */
#include "framework/run/window_list.h"

#include "platform/rtti/binding.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/strings.h"

namespace vmo::kx {

TdxBarListItem::TdxBarListItem(QObject* owner) : vcl::Component(owner), m_items(new vcl::Strings(this))
{
    m_items->onChanged = [this] { rebuild(); };
}

TdxBarListItem::~TdxBarListItem()
{
    // The strings are a child object and outlive this destructor's body, so their callback is cut
    // first.
    m_items->onChanged = nullptr;
    markDestroying();
    for (const auto& m : m_shown)
        delete m.data();
}

void TdxBarListItem::SetItemIndex(int index)
{
    // An index outside the list means no choice: with three strings, both 3 and -5 become -1 and
    // no entry is checked.
    m_itemIndex = index < 0 || index >= m_items->count() ? -1 : index;
    for (size_t i = 0; i < m_shown.size(); ++i)
        if (m_shown[i])
            m_shown[i]->setChecked(int(i) == m_itemIndex);
}

void TdxBarListItem::SetMenuItem(vcl::MenuItem* item)
{
    if (m_menu == item)
        return;
    for (const auto& m : m_shown)
        delete m.data();
    m_shown.clear();
    m_menu = item;
    rebuild();
}

void TdxBarListItem::rebuild()
{
    // Changes made while the entries are being replaced must not start a second pass over m_shown.
    if (m_rebuilding || destroying())
        return;
    m_rebuilding = true;
    if (m_itemIndex >= m_items->count())
        m_itemIndex = -1;
    if (m_menu) {
        // An entry may be rebuilt away from inside its own click: free it afterwards.
        for (const auto& m : m_shown)
            if (m) {
                // Taken out of the menu at once, since deleteLater would leave the old entry
                // beside the new ones until the event loop runs.
                if (m->parentItem())
                    m->parentItem()->remove(m);
                m->deleteLater();
            }
        m_shown.clear();
        for (int i = 0; i < m_items->count(); ++i) {
            auto* entry = new vcl::MenuItem(this);
            entry->setCaption(m_items->get(i));
            entry->setRadioItem(true);
            entry->setChecked(i == m_itemIndex);
            // The index is captured by value; it stays right because a change of the strings
            // replaces the entries.
            entry->OnClick = [this, i](QObject*&) {
                SetItemIndex(i);
                OnClick(this);
            };
            m_menu->add(entry);
            m_shown.emplace_back(entry);
        }
    }
    m_rebuilding = false;
    // Fires without a menu too, and after the flag is cleared, so a handler that changes the
    // strings gets its rebuild.
    vcl::guarded(this, [this] { OnGetData(this); });
}

void registerWindowListClass()
{
    rtti::ClassBinding<TdxBarListItem>(QStringLiteral("TdxBarListItem"), QStringLiteral("TComponent"))
        .factory()
        .property("Items", &TdxBarListItem::Items)
        .unpublished()
        .property("ItemIndex", &TdxBarListItem::ItemIndex, &TdxBarListItem::SetItemIndex)
        .unpublished()
        .property("Caption", &TdxBarListItem::Caption, &TdxBarListItem::SetCaption)
        .property("MenuItem", &TdxBarListItem::MenuItem, &TdxBarListItem::SetMenuItem)
        .event("OnClick", "TNotifyEvent", vcl::eventSlot(&TdxBarListItem::OnClick))
        .event("OnGetData", "TNotifyEvent", vcl::eventSlot(&TdxBarListItem::OnGetData));
}

} // namespace vmo::kx
