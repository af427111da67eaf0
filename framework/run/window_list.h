#pragma once
// The window list of an application's main form (TdxBarListItem): one entry per open MDI
// child, each with its form as object. When a menu item is given, the entries are shown as
// its sub-items; choosing one sets ItemIndex and fires OnClick. OnGetData fires after every
// change of the entries, so the owner can mark the active one.

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QPointer>

namespace vmo::vcl {
class MenuItem;
class Strings;
} // namespace vmo::vcl

namespace vmo::kx {

class TdxBarListItem : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TdxBarListItem(QObject* owner = nullptr);
    ~TdxBarListItem() override;

    vcl::Strings* Items() const { return m_items; }
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& c) { m_caption = c; }
    // The menu item whose sub-items show the entries (null: not shown).
    vcl::MenuItem* MenuItem() const { return m_menu.data(); }
    void SetMenuItem(vcl::MenuItem* item);

    vcl::Event<QObject*> OnClick;
    vcl::Event<QObject*> OnGetData;

private:
    void rebuild();
    vcl::Strings* m_items;
    QPointer<vcl::MenuItem> m_menu;
    std::vector<QPointer<vcl::MenuItem>> m_shown;
    QString m_caption;
    int m_itemIndex = -1;
    bool m_rebuilding = false;
};

void registerWindowListClass();

} // namespace vmo::kx
