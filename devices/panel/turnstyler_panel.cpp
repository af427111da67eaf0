/*
 * Keeps a list of passages and shows each as a row of controls inside a scroll box. The data comes
 * first: load() or script code fills the items, and setUpItems() then builds controls for items
 * that have none. Items hold their controls through QPointer, so a deleted row reads as null
 * instead of dangling. A gate button's click goes through its item, which finds the panel, selects
 * itself and fires OnTurnStylerBtnClick with its current index, IP and gate. In the other
 * direction, setItemState() finds a row by gate name and changes its strip and picture.
 */
#include "devices/panel/turnstyler_panel.h"

#include "platform/base/ini_file.h"
#include "platform/rtti/dispatch.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/stdctrls.h"

#include <QFileInfo>

#include <cmath>

namespace vmo::devices {

namespace {

// Repeats one level from 0 to 255 in all three colour bytes: 138 is 0x8A, so grey(138) gives
// 0x8A8A8A. With equal bytes the order of red and blue does not matter.
constexpr int grey(int v) { return v | (v << 8) | (v << 16); }

void flat(vcl::Panel* p)
{
    p->setBevelOuter(vcl::bvNone);
    p->setBevelInner(vcl::bvNone);
    p->setBorderStyle(0);
}

} // namespace

TTurnStylerItem::TTurnStylerItem(QObject* collection) : vcl::CollectionItem(collection) {}

TTurnStylerItem::~TTurnStylerItem()
{
    // The row's controls belong to the panel's owner; a button must not call back into a
    // freed item.
    if (m_buttonA)
        m_buttonA->OnClick.clear();
    if (m_buttonB)
        m_buttonB->OnClick.clear();
    if (m_picture)
        m_picture->OnClick.clear();
}

// A built strip is overwritten with the plain caption, which also removes a state text that
// setItemState had appended.
void TTurnStylerItem::setCaption(const QString& v)
{
    m_caption = v;
    if (m_caption_strip)
        m_caption_strip->setText(v);
}

// Copies the data only; the controls stay with their own item. The caption goes through setCaption
// so that a built strip follows, while buttons already built keep their text. A source of another
// class is left to the base.
void TTurnStylerItem::assign(const vcl::Persistent* source)
{
    const auto* other = qobject_cast<const TTurnStylerItem*>(source);
    if (!other) {
        vcl::CollectionItem::assign(source);
        return;
    }
    setCaption(other->m_caption);
    m_ip = other->m_ip;
    m_gateA = other->m_gateA;
    m_gateB = other->m_gateB;
    m_entryA = other->m_entryA;
    m_entryB = other->m_entryB;
}

// Null when the item is in no collection or the collection's owner is not a TTurnStyler. The click
// handlers then do nothing.
TTurnStyler* TTurnStylerItem::panelOwner() const
{
    return collection() ? qobject_cast<TTurnStyler*>(collection()->owner()) : nullptr;
}

void TTurnStylerItem::gateABtnClick(QObject*)
{
    if (TTurnStyler* t = panelOwner()) {
        // The row is selected before the event fires, so a handler reading the selected index
        // already sees this row. index() is asked at click time, so it stays right after other
        // rows have been removed.
        t->setSelectedIndex(index());
        t->cTurnStylerBtnClick(this, index(), m_ip, m_gateA);
    }
}

void TTurnStylerItem::gateBBtnClick(QObject*)
{
    if (TTurnStyler* t = panelOwner()) {
        t->setSelectedIndex(index());
        t->cTurnStylerBtnClick(this, index(), m_ip, m_gateB);
    }
}

void TTurnStylerItem::imgBtnClick(QObject*)
{
    if (TTurnStyler* t = panelOwner())
        t->setSelectedIndex(index());
}

TTurnStylerList::TTurnStylerList(QObject* owner) : vcl::Collection(owner, QStringLiteral("TTurnStylerItem")) {}

// The unchecked casts here and in addItem rely on the collection holding only TTurnStylerItem
// objects, the class named to the base constructor.
TTurnStylerItem* TTurnStylerList::items(int index) const { return static_cast<TTurnStylerItem*>(item(index)); }

void TTurnStylerList::setItems(int index, TTurnStylerItem* source) { items(index)->assign(source); }

TTurnStylerItem* TTurnStylerList::addItem() { return static_cast<TTurnStylerItem*>(add()); }

TTurnStyler::TTurnStyler(QObject* owner) : vcl::Component(owner), m_list(new TTurnStylerList(this))
{
    // A new item is selected.
    m_list->onChanged = [this](vcl::CollectionItem* item) {
        // Only a call without an item is treated as a possible change of the count. If the count
        // grew from 2 to 3, index 2 is selected; if it shrank, just the new count is remembered,
        // so that the next addition is noticed.
        if (item)
            return;
        if (m_list->count() > m_knownCount)
            setSelectedIndex(m_list->count() - 1);
        m_knownCount = m_list->count();
    };
}

TTurnStyler::~TTurnStyler()
{
    markDestroying();
    OnTurnStylerBtnClick.clear();
    // The callback captures this panel, so it is removed before the list is taken down.
    m_list->onChanged = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        TTurnStylerItem* item = m_list->items(i);
        if (item->m_row)
            delete item->m_row.data();
    }
}

// The index is not range checked: -1, or one past the list, is stored and leaves no row framed.
// Rows not built yet are skipped, and setUpItems applies the stored index to them later.
void TTurnStyler::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_list->count(); ++i)
        if (vcl::Panel* row = m_list->items(i)->row())
            row->setBorderStyle(i == index ? 1 : 0);
}

// The comparison is exact, and the first match in list order wins when two rows share a gate.
int TTurnStyler::findItemByGate(const QString& gate) const
{
    if (gate.isEmpty())
        return -1; // a row without a gate B is not "the row of gate ''"
    for (int i = 0; i < m_list->count(); ++i) {
        const TTurnStylerItem* item = m_list->items(i);
        if (item->gateA() == gate || item->gateB() == gate)
            return i;
    }
    return -1;
}

int TTurnStyler::findItemByGateEntry(const QString& gate) const
{
    const int at = findItemByGate(gate);
    if (at < 0)
        return -1;
    const TTurnStylerItem* item = m_list->items(at);
    // Gate B is tested first, so a row with the same name on both sides answers with entry B. With
    // gates "1" and "2" and entries 10 and 20, "1" gives 10 and "2" gives 20.
    return item->gateB() == gate ? item->entryB() : item->entryA();
}

void TTurnStyler::setItemState(const QString& gate, int imageIndex, const QString& text)
{
    const int at = findItemByGate(gate);
    // Without an image list nothing changes, the strip text included.
    if (at < 0 || !m_images)
        return;
    TTurnStylerItem* item = m_list->items(at);
    // The text is built from the stored caption, not from what the strip shows, so states replace
    // each other: "North [open]" becomes "North [closed]", not "North [open] [closed]".
    if (item->m_caption_strip)
        item->m_caption_strip->setText(item->caption() + QStringLiteral(" [") + text + QLatin1Char(']'));
    if (item->m_picture)
        item->m_picture->picture()->setPixmap(m_images->image(imageIndex));
}

// Fires the event with exactly the values given and does not touch the selection; the item
// handlers do that before calling it.
void TTurnStyler::cTurnStylerBtnClick(TTurnStylerItem* item, int index, const QString& ip, const QString& gate)
{
    OnTurnStylerBtnClick(static_cast<QObject*>(item), Variant(index), Variant(ip), Variant(gate));
}

// Makes one gate button, owned by the panel and shown inside the given side panel. A blank gate
// name gives a disabled button, so a one-gate passage keeps its layout. The glyph number is an
// index into the button images and is skipped when the list is too short.
vcl::BitBtn* TTurnStyler::gateButton(vcl::Panel* side, const QString& gate, int glyph)
{
    auto* button = new vcl::BitBtn(this);
    button->setParentControl(side);
    button->setBounds(0, 0, m_buttonSize - 1, m_buttonSize - 1);
    button->setTabStop(false);
    button->setText(gate);
    button->setEnabled(!gate.trimmed().isEmpty());
    if (m_imagesBtn && glyph < m_imagesBtn->count())
        button->glyph()->setPixmap(m_imagesBtn->image(glyph));
    return button;
}

// The panel owns the controls made here, while the parent chain row, side or centre, control
// decides where they appear. The click handlers capture the item as a raw pointer, which is why
// the item's destructor clears them. Sizes follow m_buttonSize: at 80 the row is 85 high and the
// side panels 80 wide.
void TTurnStyler::buildRow(TTurnStylerItem* item)
{
    auto* row = new vcl::Panel(this);
    flat(row);
    row->setParentControl(m_scrollBox);
    row->setAlign(vcl::alTop);
    row->setHeight(m_buttonSize + 5);
    item->m_row = row;

    auto* left = new vcl::Panel(this);
    flat(left);
    left->setParentControl(row);
    left->setAlign(vcl::alLeft);
    left->setWidth(m_buttonSize);
    item->m_buttonA = gateButton(left, item->gateA(), 0);
    item->m_buttonA->OnClick = [item](QObject*& sender) { item->gateABtnClick(sender); };

    auto* right = new vcl::Panel(this);
    flat(right);
    right->setParentControl(row);
    right->setAlign(vcl::alRight);
    right->setWidth(m_buttonSize);
    item->m_buttonB = gateButton(right, item->gateB(), 1);
    item->m_buttonB->OnClick = [item](QObject*& sender) { item->gateBBtnClick(sender); };

    auto* centre = new vcl::Panel(this);
    flat(centre);
    centre->setParentControl(row);
    // Takes the width the two side panels leave over.
    centre->setAlign(vcl::alClient);

    auto* strip = new vcl::Panel(this);
    flat(strip);
    strip->setParentControl(centre);
    strip->setAlign(vcl::alTop);
    strip->setParentColor(false);
    strip->setColor(grey(138));
    strip->setParentFont(false);
    strip->font()->setColor(grey(252));
    // A quarter of the button size, with halves rounded up: 80 gives 20, and 50 gives 12.5, so 13.
    strip->setHeight(int(std::lround(m_buttonSize / 4.0)));
    strip->setText(item->caption());
    item->m_caption_strip = strip;

    auto* picture = new vcl::Image(this);
    picture->setParentControl(centre);
    picture->setAlign(vcl::alClient);
    picture->setCenter(true);
    picture->setStretch(false);
    picture->setTransparent(true);
    picture->OnClick = [item](QObject*& sender) { item->imgBtnClick(sender); };
    if (m_images && m_defaultImage != -1)
        picture->picture()->setPixmap(m_images->image(m_defaultImage));
    item->m_picture = picture;
    // Rows stack from the top in the order of the list.
    row->setTop(100000);
}

// May be called again after items were added: rows that exist are kept as they are and only
// missing ones are built. Without a scroll box it does nothing.
void TTurnStyler::setUpItems()
{
    if (!m_scrollBox)
        return;
    for (int i = 0; i < m_list->count(); ++i) {
        TTurnStylerItem* item = m_list->items(i);
        if (!item->m_row)
            buildRow(item);
    }
    // New rows come without a border, so the selection has to be drawn again once they exist.
    setSelectedIndex(m_selected);
    m_scrollBox->realign();
}

// Deletes the rows while the items that point to them still exist, then removes the items from the
// last to the first so that the remaining indexes stay valid.
void TTurnStyler::clearItems()
{
    for (int i = 0; i < m_list->count(); ++i) {
        TTurnStylerItem* item = m_list->items(i);
        if (item->m_row)
            delete item->m_row.data();
    }
    for (int i = m_list->count() - 1; i >= 0; --i)
        m_list->remove(i);
    m_knownCount = 0;
}

void TTurnStyler::load()
{
    // A blank section or missing file leaves the present rows alone. Once past this test the old
    // rows are gone, even if the section holds no items.
    if (m_iniSection.trimmed().isEmpty() || !QFileInfo::exists(m_iniFile))
        return;
    IniFile ini(m_iniFile);
    clearItems();
    // A count of -3 becomes 0 and 5000 becomes 1000. The keys are numbered from 1, so the first
    // row reads GateA1, GateB1 and so on. Controls are not built here; setUpItems has to follow.
    const int count = std::clamp(ini.ReadInteger(m_iniSection, QStringLiteral("ItemsCount"), 0), 0, kMaxIniRows);
    for (int n = 1; n <= count; ++n) {
        TTurnStylerItem* item = m_list->addItem();
        const QString k = QString::number(n);
        item->setGateA(ini.ReadString(m_iniSection, QStringLiteral("GateA") + k));
        item->setGateB(ini.ReadString(m_iniSection, QStringLiteral("GateB") + k));
        item->setCaption(ini.ReadString(m_iniSection, QStringLiteral("Caption") + k));
        item->setIp(ini.ReadString(m_iniSection, QStringLiteral("IP") + k));
        item->setEntryA(ini.ReadInteger(m_iniSection, QStringLiteral("EntryA") + k, 0));
        item->setEntryB(ini.ReadInteger(m_iniSection, QStringLiteral("EntryB") + k, 0));
    }
}

void TTurnStyler::save()
{
    if (m_iniFile.trimmed().isEmpty() || m_iniSection.trimmed().isEmpty())
        return;
    IniFile ini(m_iniFile);
    ini.setAutoSave(false);
    // Clearing the section first keeps keys of a formerly longer list from staying behind: after
    // going from 5 rows to 3, no GateA4 or GateA5 remains.
    ini.EraseSection(m_iniSection);
    ini.WriteInteger(m_iniSection, QStringLiteral("ItemsCount"), m_list->count());
    for (int i = 0; i < m_list->count(); ++i) {
        const TTurnStylerItem* item = m_list->items(i);
        // The item at index 0 is written under number 1, matching the numbering load() reads.
        const QString k = QString::number(i + 1);
        ini.WriteString(m_iniSection, QStringLiteral("GateA") + k, item->gateA());
        ini.WriteString(m_iniSection, QStringLiteral("GateB") + k, item->gateB());
        ini.WriteString(m_iniSection, QStringLiteral("Caption") + k, item->caption());
        ini.WriteString(m_iniSection, QStringLiteral("IP") + k, item->ip());
        ini.WriteInteger(m_iniSection, QStringLiteral("EntryA") + k, item->entryA());
        ini.WriteInteger(m_iniSection, QStringLiteral("EntryB") + k, item->entryB());
    }
    try {
        ini.UpdateFile();
    } catch (const IniFileError& e) {
        // Passes a failed write on under the script layer's error type, with the message kept.
        throw rtti::Error(QString::fromUtf8(e.what()));
    }
}

void registerTurnStyler()
{
    using rtti::ClassBinding;
    // The parameter list must match the order of the arguments that cTurnStylerBtnClick passes to
    // the event.
    vcl::registerEventType("TTurnStylerBtnClick", "Sender: TTurnStylerItem; AIndex, IP, AGate: Variant");
    using I = TTurnStylerItem;
    ClassBinding<I>("TTurnStylerItem", "TCollectionItem")
        .factory()
        .property("Caption", &I::caption, &I::setCaption)
        .property("IP", &I::ip, &I::setIp)
        .property("GateA", &I::gateA, &I::setGateA)
        .property("GateB", &I::gateB, &I::setGateB)
        .property("EntryA", &I::entryA, &I::setEntryA)
        .property("EntryB", &I::entryB, &I::setEntryB)
        .method("GateABtnclick", &I::gateABtnClick)
        .method("GateBBtnclick", &I::gateBBtnClick)
        .method("imgBtnclick", &I::imgBtnClick);
    using L = TTurnStylerList;
    ClassBinding<L>("TTurnStylerList", "TCollection")
        .factory()
        .method("Add", &L::addItem)
        .indexed("Items", &L::items, &L::setItems)
        .isDefault();
    using T = TTurnStyler;
    // The default values repeat the member initialisers in the header (80, -1 and empty strings),
    // so a change to one needs the same change to the other.
    ClassBinding<T>("TTurnStyler", "TComponent")
        .factory()
        .property("ButtonSize", &T::buttonSize, &T::setButtonSize)
        .defaultValue(80)
        .property("ASelectedIndex", &T::selectedIndex, &T::setSelectedIndex)
        .defaultValue(-1)
        .property("TurnStylerList", &T::list, &T::setList)
        .property("IniFile", &T::iniFile, &T::setIniFile)
        .defaultValue(QString())
        .property("IniSection", &T::iniSection, &T::setIniSection)
        .defaultValue(QString())
        .property("Images", &T::images, &T::setImages)
        .property("ImagesBtn", &T::imagesBtn, &T::setImagesBtn)
        .property("ScrollBox", &T::scrollBox, &T::setScrollBox)
        .property("DefaultImage", &T::defaultImage, &T::setDefaultImage)
        .defaultValue(-1)
        .method("load", &T::load)
        .method("save", &T::save)
        .method("FindItemByGate", &T::findItemByGate)
        .method("FindItemByGateEntry", &T::findItemByGateEntry)
        .method("Setitemstate", &T::setItemState)
        .method("CTurnStylerBtnClick", &T::cTurnStylerBtnClick)
        .method("SetUpItems", &T::setUpItems)
        .method("ClearItems", &T::clearItems)
        .event("OnTurnStylerBtnClick", "TTurnStylerBtnClick", vcl::eventSlot(&T::OnTurnStylerBtnClick));
}

} // namespace vmo::devices
