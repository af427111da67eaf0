#pragma once
// TTurnStyler: the guard's panel at an entrance. One row per passage in a scroll box: the
// gate A button on the left, the gate B button on the right, and between them a caption
// strip and a picture of the passage's state. The script fills the rows (from an INI file or
// in code), builds them with SetUpItems, hears the buttons through OnTurnStylerBtnClick and
// shows states with Setitemstate. No device logic lives here.

#include "platform/base/variant.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stdctrls.h"

#include <QPointer>

namespace vmo::devices {

class TTurnStyler;

class TTurnStylerItem : public vcl::CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTurnStylerItem(QObject* collection = nullptr);
    ~TTurnStylerItem() override;

    QString caption() const { return m_caption; }
    void setCaption(const QString& v);
    QString ip() const { return m_ip; }
    void setIp(const QString& v) { m_ip = v; }
    QString gateA() const { return m_gateA; }
    void setGateA(const QString& v) { m_gateA = v; }
    QString gateB() const { return m_gateB; }
    void setGateB(const QString& v) { m_gateB = v; }
    int entryA() const { return m_entryA; }
    void setEntryA(int v) { m_entryA = v; }
    int entryB() const { return m_entryB; }
    void setEntryB(int v) { m_entryB = v; }
    QString displayName() const override { return m_caption.isEmpty() ? CollectionItem::displayName() : m_caption; }
    void assign(const vcl::Persistent* source) override;

    void gateABtnClick(QObject* sender);
    void gateBBtnClick(QObject* sender);
    void imgBtnClick(QObject* sender);

    TTurnStyler* panelOwner() const;
    // The row's controls, made by SetUpItems.
    vcl::Panel* row() const { return m_row.data(); }
    vcl::Panel* captionStrip() const { return m_caption_strip.data(); }
    vcl::Image* picture() const { return m_picture.data(); }
    vcl::BitBtn* buttonA() const { return m_buttonA.data(); }
    vcl::BitBtn* buttonB() const { return m_buttonB.data(); }

private:
    friend class TTurnStyler;
    QString m_caption, m_ip, m_gateA, m_gateB;
    int m_entryA = 0;
    int m_entryB = 0;
    QPointer<vcl::Panel> m_row;
    QPointer<vcl::Panel> m_caption_strip;
    QPointer<vcl::Image> m_picture;
    QPointer<vcl::BitBtn> m_buttonA;
    QPointer<vcl::BitBtn> m_buttonB;
};

class TTurnStylerList : public vcl::Collection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTurnStylerList(QObject* owner = nullptr);
    TTurnStylerItem* items(int index) const;
    // Copies the given item's properties into the item at index.
    void setItems(int index, TTurnStylerItem* item);
    TTurnStylerItem* addItem();
};

class TTurnStyler : public vcl::Component {
    Q_OBJECT
public:
    // More rows than this in an INI file are not read: a damaged count cannot build a
    // million rows.
    static constexpr int kMaxIniRows = 1000;

    Q_INVOKABLE explicit TTurnStyler(QObject* owner = nullptr);
    ~TTurnStyler() override;

    int buttonSize() const { return m_buttonSize; }
    void setButtonSize(int v) { m_buttonSize = std::max(8, v); }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    TTurnStylerList* list() const { return m_list; }
    void setList(TTurnStylerList* l) { m_list->assign(l); }
    QString iniFile() const { return m_iniFile; }
    void setIniFile(const QString& v) { m_iniFile = v; }
    QString iniSection() const { return m_iniSection; }
    void setIniSection(const QString& v) { m_iniSection = v; }
    vcl::ImageList* images() const { return m_images.data(); }
    void setImages(vcl::ImageList* v) { m_images = v; }
    vcl::ImageList* imagesBtn() const { return m_imagesBtn.data(); }
    void setImagesBtn(vcl::ImageList* v) { m_imagesBtn = v; }
    vcl::ScrollBox* scrollBox() const { return m_scrollBox.data(); }
    void setScrollBox(vcl::ScrollBox* v) { m_scrollBox = v; }
    int defaultImage() const { return m_defaultImage; }
    void setDefaultImage(int v) { m_defaultImage = v; }

    void load();
    void save();
    int findItemByGate(const QString& gate) const;
    int findItemByGateEntry(const QString& gate) const;
    void setItemState(const QString& gate, int imageIndex, const QString& text);
    void cTurnStylerBtnClick(TTurnStylerItem* item, int index, const QString& ip, const QString& gate);
    void setUpItems();
    void clearItems();

    // (Sender: TTurnStylerItem; AIndex, IP, AGate)
    vcl::Event<QObject*, Variant, Variant, Variant> OnTurnStylerBtnClick;

private:
    void buildRow(TTurnStylerItem* item);
    vcl::BitBtn* gateButton(vcl::Panel* side, const QString& gate, int glyph);

    TTurnStylerList* m_list;
    int m_buttonSize = 80;
    int m_selected = -1;
    int m_defaultImage = -1;
    int m_knownCount = 0;
    QString m_iniFile, m_iniSection;
    QPointer<vcl::ImageList> m_images;
    QPointer<vcl::ImageList> m_imagesBtn;
    QPointer<vcl::ScrollBox> m_scrollBox;
};

void registerTurnStyler();

} // namespace vmo::devices
