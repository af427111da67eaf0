// The operator panel offscreen: rows built once each, a blank gate's disabled button, the
// click event's arguments, gate look-ups, states with and without images, the INI round trip
// (IP kept, count capped), ClearItems freeing the controls; a screenshot of three rows is kept
// in build/artifacts.

#include "devices/panel/turnstyler_panel.h"
#include "devices/register_devices.h"
#include "devices/tests/devices_test_app.h"

#include "platform/vcl/binding_types.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Fontconfig keeps its caches to the end of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its exact C name and drops any leak whose allocation
    // stack has a frame matching the pattern after "leak:".
    return "leak:libfontconfig.so\n";
}

namespace vmo::devices {
namespace {

using test::devicesTestApp;

// Draws at 48 by 48, the size SetUp gives the image list. The circle is drawn without a pen, then
// the pen is set to white because drawText takes its colour from the pen.
QPixmap stateImage(const QColor& colour, const QString& text)
{
    QPixmap p(48, 48);
    // A new QPixmap holds undefined pixels, so the corners outside the circle need this fill.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 40, 40);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, text);
    return p;
}

// Each test gets its own box, images and panel. The panel is handed raw pointers to the other two,
// so both must outlive it.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicesTestApp();
        vcl::registerComponentClasses();
        initializeDeviceUnits(QStringLiteral("vmo_devices"), DeviceBuild::Vmo);
        box = std::make_unique<vcl::ScrollBox>();
        // Rows are 85 pixels high, so three of them take 255 and fit into the 270 without
        // scrolling, which lets the screenshot show them all.
        box->widget()->resize(520, 270);
        images = std::make_unique<vcl::ImageList>();
        images->setWidth(48);
        images->setHeight(48);
        // The order of these calls fixes the indices: 0 is the grey dash, 1 the green OK, 2 the
        // red STOP. The default image set below is the grey one.
        images->add(stateImage(QColor(120, 120, 120), QStringLiteral("—")));
        images->add(stateImage(QColor(40, 160, 60), QStringLiteral("OK")));
        images->add(stateImage(QColor(200, 50, 40), QStringLiteral("STOP")));
        panel = std::make_unique<TTurnStyler>();
        panel->setScrollBox(box.get());
        panel->setImages(images.get());
        panel->setDefaultImage(0);
        // Turns each click into one string, "caption index ip gate", so a test can compare a whole
        // series at once. The handler relies on the sender being the item, not the button that was
        // pressed.
        panel->OnTurnStylerBtnClick = [this](QObject*& sender, Variant& index, Variant& ip, Variant& gate) {
            clicks << QStringLiteral("%1 %2 %3 %4").arg(qobject_cast<TTurnStylerItem*>(sender)->caption()).arg(index.toInt()).arg(ip.toString(), gate.toString());
        };
    }
    void TearDown() override
    {
        // The reverse of SetUp: the panel goes while the box and images it points to still exist,
        // and the device units are finalised once no object of theirs is left.
        panel.reset();
        images.reset();
        box.reset();
        finalizeDeviceUnits(QStringLiteral("vmo_devices"));
    }
    TTurnStylerItem* addRow(const QString& caption, const QString& ip, const QString& a, const QString& b, int ea = 1, int eb = 2)
    {
        TTurnStylerItem* item = panel->list()->addItem();
        item->setCaption(caption);
        item->setIp(ip);
        item->setGateA(a);
        item->setGateB(b);
        item->setEntryA(ea);
        item->setEntryB(eb);
        return item;
    }

    std::unique_ptr<vcl::ScrollBox> box;
    std::unique_ptr<vcl::ImageList> images;
    std::unique_ptr<TTurnStyler> panel;
    QStringList clicks;
};

TEST_F(PanelTest, RowsButtonsAndStates)
{
    addRow(QStringLiteral("Главный вход"), QStringLiteral("10.0.0.5"), QStringLiteral("01A"), QStringLiteral("02A"));
    EXPECT_EQ(panel->selectedIndex(), 0) << "a new item is selected";
    addRow(QStringLiteral("Служебная дверь"), QStringLiteral("10.0.0.6"), QStringLiteral("01D"), QString());
    // Both gates carry the same name but different entry numbers, so the look-up further down
    // reveals which side answered: 5 for A, 6 for B.
    addRow(QStringLiteral("Склад"), QStringLiteral("10.0.0.7"), QStringLiteral("03A"), QStringLiteral("03A"), 5, 6);
    EXPECT_EQ(panel->selectedIndex(), 2);
    panel->setUpItems();
    // The second call is deliberate: rows added again would make six controls instead of three.
    panel->setUpItems();
    EXPECT_EQ(box->controls().size(), 3u) << "one row per item, built once";
    TTurnStylerItem* door = panel->list()->items(1);
    ASSERT_TRUE(door->buttonB());
    EXPECT_FALSE(door->buttonB()->isEnabled()) << "a blank gate B disables the right button";
    EXPECT_TRUE(door->buttonA()->isEnabled());
    EXPECT_EQ(door->row()->height(), 85);
    EXPECT_EQ(door->captionStrip()->height(), 20);

    // The handler runs inside click(), so both strings are there without an event loop. The right
    // button of row 0 must report gate B, 02A, and that last click also moves the selection from
    // row 2 to row 0, which the border styles below confirm.
    door->buttonA()->click();
    panel->list()->items(0)->buttonB()->click();
    EXPECT_EQ(clicks, QStringList({ "Служебная дверь 1 10.0.0.6 01D", "Главный вход 0 10.0.0.5 02A" }));
    EXPECT_EQ(panel->selectedIndex(), 0);
    EXPECT_EQ(panel->list()->items(0)->row()->borderStyle(), 1);
    EXPECT_EQ(door->row()->borderStyle(), 0);

    // findItemByGate answers with a zero-based row index, findItemByGateEntry with the entry
    // number stored for the gate; both use -1 for no match. The door's own gate B is blank, so a
    // plain comparison would have found row 1 for an empty name.
    EXPECT_EQ(panel->findItemByGate(QStringLiteral("01D")), 1);
    EXPECT_EQ(panel->findItemByGate(QString()), -1) << "a blank gate matches nothing";
    EXPECT_EQ(panel->findItemByGate(QStringLiteral("99X")), -1);
    EXPECT_EQ(panel->findItemByGateEntry(QStringLiteral("03A")), 6) << "a gate that is both A and B answers EntryB";
    EXPECT_EQ(panel->findItemByGateEntry(QStringLiteral("01A")), 1);
    EXPECT_EQ(panel->findItemByGateEntry(QStringLiteral("99X")), -1);

    // The state text is shown in brackets after the caption. Row 2 is given no state, so its new
    // caption must appear without any brackets.
    panel->setItemState(QStringLiteral("01A"), 1, QStringLiteral("открыт"));
    panel->setItemState(QStringLiteral("01D"), 2, QStringLiteral("закрыта"));
    EXPECT_EQ(panel->list()->items(0)->captionStrip()->text(), "Главный вход [открыт]");
    panel->list()->items(2)->setCaption(QStringLiteral("Склад №2"));
    EXPECT_EQ(panel->list()->items(2)->captionStrip()->text(), "Склад №2");

    // QImage::save does not create folders, so the path has to exist first.
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    box->realign();
    const QImage shot = box->widget()->grab().toImage();
    ASSERT_TRUE(shot.save(QStringLiteral(ARTIFACTS_DIR "/turnstyler_panel.png")));

    // Row 0 still shows the text of its earlier state; had this call taken effect, the strip would
    // read [x].
    panel->setImages(nullptr);
    panel->setItemState(QStringLiteral("01A"), 2, QStringLiteral("x"));
    EXPECT_EQ(panel->list()->items(0)->captionStrip()->text(), "Главный вход [открыт]") << "without Images nothing changes";

    // A QPointer becomes null when its object is destroyed. No events are processed between
    // clearItems and the checks, so the controls must be deleted at once, not through deleteLater.
    // The plain pointer door is not used after this point.
    QPointer<vcl::Panel> row = door->row();
    QPointer<vcl::BitBtn> button = door->buttonA();
    panel->clearItems();
    EXPECT_EQ(panel->list()->count(), 0);
    EXPECT_TRUE(row.isNull());
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(box->controls().empty());
}

TEST_F(PanelTest, IniRoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gates.ini"));
    panel->setIniFile(file);
    panel->setIniSection(QStringLiteral("Gates"));
    addRow(QStringLiteral("Main"), QStringLiteral("10.0.0.5"), QStringLiteral("01A"), QStringLiteral("02A"));
    panel->load();
    EXPECT_EQ(panel->list()->count(), 1) << "a missing file leaves the list";
    // The blank IP, blank gate B and zero entry put empty values through the file as well.
    addRow(QStringLiteral("Door"), QString(), QStringLiteral("01D"), QString(), 3, 0);
    panel->save();
    // Emptying the list first means that the two rows checked below can only have come from the
    // file.
    panel->clearItems();
    panel->load();
    ASSERT_EQ(panel->list()->count(), 2);
    EXPECT_EQ(panel->list()->items(0)->ip(), "10.0.0.5") << "the IP is kept";
    EXPECT_EQ(panel->list()->items(1)->gateA(), "01D");
    EXPECT_EQ(panel->list()->items(1)->entryA(), 3);
    EXPECT_EQ(panel->list()->items(1)->caption(), "Door");

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Claims a hundred million rows but holds a key for just one. The file is closed before load
    // so that the buffered text has reached the disk.
    f.write("[Gates]\nItemsCount=100000000\nGateA1=01A\n");
    f.close();
    panel->load();
    EXPECT_EQ(panel->list()->count(), TTurnStyler::kMaxIniRows) << "a damaged count is capped";

    panel->setIniSection(QStringLiteral(" "));
    panel->save();
    panel->load();
    EXPECT_EQ(panel->list()->count(), TTurnStyler::kMaxIniRows) << "a blank section neither loads nor saves";
}

} // namespace
} // namespace vmo::devices
