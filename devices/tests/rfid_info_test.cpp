// TRFidInfo as a DelphiScript meets it: a record type the device package registers (and
// removes), variables of it made by a script, a queue item handed to the script as a value
// that refers to it, and script records copied back into queue items.

#include "devices/d24/rfid_info.h"
#include "devices/register_devices.h"
#include "devices/tests/devices_test_app.h"

#include "platform/rtti/dispatch.h"
#include "platform/rtti/record_types.h"
#include "platform/script/scripter.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/graphics.h"

#include <QApplication>
#include <QPixmap>

#include <cmath>

#include <gtest/gtest.h>

namespace vmo::devices {
namespace {

using test::devicesTestApp;

// A script time is a fraction of a day, so the whole days are cut off and the rest is scaled by
// the 86400000 milliseconds of a day. 08:30:05 is about 0.3542245, which gives 30605000. Rounding
// matters because the fraction is seldom exact in binary, and truncation could lose a millisecond
// and fail the comparison.
QTime rfidTime(const Variant& v) { return QTime::fromMSecsSinceStartOfDay(int(std::llround((v.toDate() - std::floor(v.toDate())) * 86400000.0))); }

TEST(RFidInfo, ScriptRecordsAndQueueItemsConvertBothWays)
{
    devicesTestApp();
    vcl::registerComponentClasses();
    // Holds only if earlier tests in the same process have finalised the units they initialised.
    ASSERT_FALSE(rtti::findRecordType(QStringLiteral("TRFidInfo")));
    initializeDeviceUnits(QStringLiteral("vmo_devices"), DeviceBuild::Vmo);
    // A guard, so that the units are finalised even when an ASSERT leaves the test early. Being
    // declared before the item and the scripter, it is destroyed after both, while their record
    // type is still registered.
    struct Units {
        ~Units() { finalizeDeviceUnits(QStringLiteral("vmo_devices")); }
    } units;

    // Held by pointer so that the test can destroy the item near the end while the scripter, and
    // the value referring to it, live on.
    auto item = std::make_unique<D24Item>();
    item->ip = QStringLiteral("10.0.0.5");
    item->deviceType = QStringLiteral("T");
    item->card = QStringLiteral("12345678");
    item->device = QStringLiteral("T001");
    item->status = QStringLiteral("NEW");
    item->startTime = QTime(8, 30, 5);
    QPixmap photo(4, 3);
    photo.fill(Qt::red);
    auto picture = std::make_unique<vcl::Bitmap>();
    picture->setPixmap(photo);
    item->picture = std::move(picture);

    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    // The script gets a reference to the item, not a snapshot: assignments to Queued's fields land
    // in *item.
    s.AddItem(QStringLiteral("Queued"), false, ConvertTRFidInfoToVariant(*item));
    s.setScriptText(QStringLiteral(
        "var\n"
        "  Made, Copied: TRFidInfo;\n"
        "  Fresh: String;\n"
        "begin\n"
        "  { a record the script makes: every field empty, zero or false }\n"
        "  Fresh := Made.IP + '|' + Made.Cardnumber + '|' + IntToStr(Made.sys) + '|' + BoolToStr(Made.Finish, True);\n"
        "  Made.IP := '10.0.0.9';\n"
        "  Made.Device := 'T002';\n"
        "  Made.DeviceType := 'I';\n"
        "  Made.Cardnumber := '42';\n"
        "  Made.InfoMess := '|Welcome';\n"
        "  Made.Starttime := EncodeTime(9, 15, 0, 0);\n"
        "  Made.sys := 7;\n"
        "  Made.Finish := True;\n"
        "  { a copy of the queue item, then changes through the value that refers to it }\n"
        "  Copied := Queued;\n"
        "  Queued.Status := 'OPEN';\n"
        "  Queued.Command := 'GO10.0.0.5:T001';\n"
        "  Copied.Status := 'COPY';\n"
        "end."));
    // Copied takes the item's fields while Status is still NEW; the later writes to Queued and
    // Copied then go separate ways, to OPEN and COPY. The variables stay readable through Evaluate
    // after the run.
    s.Run();

    // Two empty strings, a zero and a false joined by bars. Passing True to BoolToStr asks for the
    // word instead of a number.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Fresh")).toString(), QStringLiteral("||0|False"));
    // The value refers to the item: the script's writes are the item's.
    EXPECT_EQ(item->status, QStringLiteral("OPEN"));
    EXPECT_EQ(item->command, QStringLiteral("GO10.0.0.5:T001"));
    // The copy is the script's own.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Copied.Status")).toString(), QStringLiteral("COPY"));
    EXPECT_EQ(s.Evaluate(QStringLiteral("Copied.Cardnumber")).toString(), QStringLiteral("12345678"));
    EXPECT_EQ(rfidTime(s.Evaluate(QStringLiteral("Copied.Starttime"))), QTime(8, 30, 5));

    // Records back into queue items: every field, the picture copied.
    const struct {
        // The name of the script variable to evaluate; the other columns are what the queue item
        // must hold after the conversion.
        const char* from;
        QString ip, device, kind, card, status, info;
        QTime start;
        int sys;
        bool finish, picture;
    } back[] = {
        { "Made", "10.0.0.9", "T002", "I", "42", "", "|Welcome", QTime(9, 15), 7, true, false },
        { "Copied", "10.0.0.5", "T001", "T", "12345678", "COPY", "", QTime(8, 30, 5), 0, false, true },
        { "Queued", "10.0.0.5", "T001", "T", "12345678", "OPEN", "", QTime(8, 30, 5), 0, false, true },
    };
    for (const auto& b : back) {
        SCOPED_TRACE(b.from);
        D24Item into;
        // Made never had its Status set, so its row expects an empty string here: the conversion
        // must overwrite old contents with empty fields too, not skip them.
        into.status = QStringLiteral("stale");
        ConvertVariantToTRFidInfo(s.Evaluate(QLatin1String(b.from)), into);
        EXPECT_EQ(into.ip, b.ip);
        EXPECT_EQ(into.device, b.device);
        EXPECT_EQ(into.deviceType, b.kind);
        EXPECT_EQ(into.card, b.card);
        EXPECT_EQ(into.status, b.status);
        EXPECT_EQ(into.infoMess, b.info);
        EXPECT_EQ(into.startTime, b.start);
        EXPECT_EQ(into.sys, b.sys);
        EXPECT_EQ(into.finish, b.finish);
        // An ASSERT, because the lines below dereference the picture.
        ASSERT_EQ(bool(into.picture), b.picture);
        if (b.picture) {
            EXPECT_NE(into.picture.get(), item->picture.get()) << "the item owns its own picture";
            // Equal data behind different pointers shows a real copy. The casts are unchecked and
            // rest on both pictures being vcl::Bitmap, the class the test put into the item.
            EXPECT_EQ(static_cast<vcl::Bitmap*>(into.picture.get())->data(), static_cast<vcl::Bitmap*>(item->picture.get())->data());
        }
    }
    // A plain number is not a record, so the conversion raises the rtti error.
    EXPECT_THROW(ConvertVariantToTRFidInfo(Variant(5), *item), rtti::Error);

    // Once the queue drops the item, the value that referred to it raises instead of reading freed memory.
    item.reset();
    EXPECT_ANY_THROW(s.Evaluate(QStringLiteral("Queued.Status")));
    // The copy holds its own fields and outlives the item it was taken from.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Copied.Status")).toString(), QStringLiteral("COPY"));
}

TEST(RFidInfo, GoesWithThePackage)
{
    initializeDeviceUnits(QStringLiteral("vmo_devices"), DeviceBuild::Vmo);
    // Found under a lower-case spelling, since Pascal names ignore case. EXPECT rather than ASSERT
    // lets the finalising call run even if this fails, so the type does not stay registered for
    // other tests.
    EXPECT_TRUE(rtti::findRecordType(QStringLiteral("trfidinfo")));
    finalizeDeviceUnits(QStringLiteral("vmo_devices"));
    EXPECT_FALSE(rtti::findRecordType(QStringLiteral("TRFidInfo")));
}

} // namespace
} // namespace vmo::devices
