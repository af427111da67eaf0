// The component palette: the component library's pages, a package's page that comes with
// the package in the development environment and goes with it, and the choice of a class.

#include "ide/designer/tests/designer_env.h"

#include "ide/palette/component_icons.h"
#include "ide/palette/palette_widget.h"

#include "platform/vcl/package_loader.h"
#include "platform/vcl/palette.h"

#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

namespace vmo::ide::test {
namespace {

// Gives the cases below their common name. They share the process's one palette registry, so a
// case that adds pages other than the standard ones takes them away again before it ends.
class Palette : public DesignerTest { };

TEST_F(Palette, APackagesPageComesWithThePackageAndGoesWithIt)
{
    // Done before the widget exists, so the constructor's own rebuild shows these pages; the
    // package's page has to arrive through the changed signal.
    registerStandardPalette();
    PaletteWidget palette;
    EXPECT_TRUE(palette.pages().contains(QStringLiteral("Standard")));
    EXPECT_TRUE(palette.classesOn(QStringLiteral("Standard")).contains(QStringLiteral("TButton")));
    EXPECT_EQ(palette.classesOn(QStringLiteral("Scheduler")), QStringList({ QStringLiteral("TcxScheduler"), QStringLiteral("TcxSchedulerStorage") }))
        << "the scheduler's view and storage from the templates";
    // Makes sure the page seen later comes from the package and was not there already.
    EXPECT_FALSE(palette.pages().contains(QStringLiteral("Test Devices")));

    vcl::TDCPackageLoader loader;
    loader.addTrustedFolder(QStringLiteral(PALETTE_TEST_PACKAGE_DIR));
    const QString file = QStringLiteral(PALETTE_TEST_PACKAGE_DIR "/ide_palette_package.so");
    struct Case {
        bool designMode;
        bool pageExpected;
    };
    // The loader program loads packages without filling the palette.
    for (const Case k : { Case { false, false }, Case { true, true } }) {
        SCOPED_TRACE(k.designMode);
        // Set before the package is registered, because registering also loads it, as the check
        // after it expects.
        loader.setDesignMode(k.designMode);
        const int index = loader.RegisterPackage(file, true);
        ASSERT_TRUE(loader.GetPackageLoaded(index));
        EXPECT_EQ(palette.pages().contains(QStringLiteral("Test Devices")), k.pageExpected);
        if (k.pageExpected) {
            // The order is the one in which the package's palette procedure lists the classes.
            EXPECT_EQ(palette.classesOn(QStringLiteral("Test Devices")), QStringList({ QStringLiteral("TTestTurnstile"), QStringLiteral("TTestScales") }));
            // The page follows the standard ones.
            EXPECT_EQ(palette.pages().last(), QStringLiteral("Test Devices"));
            // Made before the selection, so it counts both signals of this round: the choice and
            // its loss.
            QSignalSpy chosen(&palette, &PaletteWidget::classSelected);
            ASSERT_TRUE(palette.selectClass(QStringLiteral("TTestScales")));
            EXPECT_EQ(palette.selectedClass(), QStringLiteral("TTestScales"));
            // Unloaded while its class is chosen: the rebuild finds no button for TTestScales,
            // clears the choice and emits an empty name.
            loader.SetPackageLoaded(index, false);
            // Its page goes, and the class it offered is no longer chosen.
            EXPECT_FALSE(palette.pages().contains(QStringLiteral("Test Devices")));
            // Asks the registry too, since the widget alone could have dropped the page.
            EXPECT_TRUE(vcl::ComponentPalette::instance().entries(QStringLiteral("Test Devices")).empty());
            EXPECT_TRUE(palette.selectedClass().isEmpty());
            // Two signals, "TTestScales" and then the empty name. The assertion stops the test
            // before back() could be called on an empty list.
            ASSERT_EQ(chosen.count(), 2);
            EXPECT_TRUE(chosen.back().front().toString().isEmpty());
        } else {
            // The next round registers the same file again and has to start with it unloaded.
            loader.SetPackageLoaded(index, false);
        }
    }
    EXPECT_TRUE(palette.pages().contains(QStringLiteral("Standard")));
}

// Changes made together are told once, when the outermost batch ends; a batch that changed
// nothing tells nothing.
TEST_F(Palette, ChangesInABatchAreToldOnce)
{
    vcl::ComponentPalette& palette = vcl::ComponentPalette::instance();
    QSignalSpy changed(&palette, &vcl::ComponentPalette::changed);
    {
        const vcl::ComponentPalette::Batch outer;
        {
            // Ends before "Batch B" is registered, yet nothing may be told there because the outer
            // batch is still open.
            const vcl::ComponentPalette::Batch inner;
            palette.registerComponents(QStringLiteral("Batch A"), { QStringLiteral("TBatchButton") });
        }
        palette.registerComponents(QStringLiteral("Batch B"), { QStringLiteral("TBatchLabel") });
        EXPECT_EQ(changed.count(), 0);
    }
    // Two pages were added, but closing the outer batch tells it once.
    EXPECT_EQ(changed.count(), 1);
    {
        const vcl::ComponentPalette::Batch batch;
        // The class was never registered, so the batch ends without a change and the count stays
        // at 1.
        palette.unregisterClass(QStringLiteral("TNoSuchClass"));
    }
    EXPECT_EQ(changed.count(), 1);
    // Outside a batch a change is told at once, so the count goes from 1 to 2.
    palette.unregisterClass(QStringLiteral("TBatchLabel"));
    EXPECT_EQ(changed.count(), 2);
    // Nothing is checked after this; it only leaves the registry without the test's classes.
    palette.unregisterClass(QStringLiteral("TBatchButton"));
}

TEST_F(Palette, TheRunTimePackagesPutTheirComponentsOnTheirPages)
{
    struct Case {
        const char* folder;
        const char* file;
        const char* page;
        QStringList classes;
    };
    // The classes stand in the order their page must show them, since the lists are compared
    // whole.
    const Case cases[] = {
        { RUNTIME_PACKAGE_DIR, "vmo_comport.so", "Velmora Comport", { QStringLiteral("TComPort"), QStringLiteral("TComDataPacket") } },
        { RUNTIME_PACKAGE_DIR, "vmo_devices.so", "Devices",
            { QStringLiteral("TSwitchDevice"), QStringLiteral("TTurnStyler"), QStringLiteral("TTurnStylerDevice"),
                QStringLiteral("TDeviceConnector"), QStringLiteral("TTurnStylerDeviceD24"), QStringLiteral("TScalesDevice"),
                QStringLiteral("TBankPOS") } },
        { FISCAL_PACKAGE_DIR, "vmi_fiscalmd.so", "Velmora Fiscal", { QStringLiteral("TwDatecsFP3530"), QStringLiteral("TwLogFile") } },
        { RUNTIME_PACKAGE_DIR, "vmo_ADO.so", "ADO",
            { QStringLiteral("TADOConnection"), QStringLiteral("TADOCommand"), QStringLiteral("TADODataSet"), QStringLiteral("TADOTable"),
                QStringLiteral("TADOQuery"), QStringLiteral("TADOStoredProc"), QStringLiteral("TRDSConnection") } },
    };
    PaletteWidget palette;
    vcl::TDCPackageLoader loader;
    // Without design mode the packages would load but put nothing on the palette.
    loader.setDesignMode(true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const QString page = QString::fromLatin1(k.page);
        // A page left over from elsewhere would let the checks below pass without the package.
        ASSERT_FALSE(palette.pages().contains(page));
        loader.addTrustedFolder(QString::fromLatin1(k.folder));
        const int index = loader.RegisterPackage(QString::fromLatin1(k.folder) + QLatin1Char('/') + QString::fromLatin1(k.file), true);
        ASSERT_TRUE(loader.GetPackageLoaded(index));
        // Listed classes the registry cannot create would be left off the page.
        EXPECT_EQ(palette.classesOn(page), k.classes);
        // The registry is asked the other way round, from class to page; the class name goes into
        // the message because the trace names only the file.
        for (const QString& cls : k.classes)
            EXPECT_EQ(vcl::ComponentPalette::instance().pageOf(cls), page) << cls.toStdString();
        loader.SetPackageLoaded(index, false);
        EXPECT_FALSE(palette.pages().contains(page));
    }
}

// Each device class has its own picture on the page "Devices", brought by the package (both
// builds); the pictures of the scales and the bank terminal are larger and shown smaller.
TEST_F(Palette, TheDevicePackagesBringAPicturePerClass)
{
    PaletteWidget palette;
    vcl::TDCPackageLoader loader;
    loader.setDesignMode(true);
    loader.addTrustedFolder(QStringLiteral(RUNTIME_PACKAGE_DIR));
    // Both builds fill the same page "Devices", so the first is unloaded before the second is
    // loaded.
    for (const char* file : { "vmo_devices.so", "vmi_devices.so" }) {
        SCOPED_TRACE(file);
        const int index = loader.RegisterPackage(QStringLiteral(RUNTIME_PACKAGE_DIR "/") + QLatin1String(file), true);
        ASSERT_TRUE(loader.GetPackageLoaded(index));
        const QStringList classes = palette.classesOn(QStringLiteral("Devices"));
        // Keeps the loop from passing on an empty page, and matches the count of distinct pictures
        // expected after it.
        ASSERT_EQ(classes.size(), 7);
        QSet<QByteArray> distinct;
        for (const QString& cls : classes) {
            SCOPED_TRACE(cls.toStdString());
            const QPixmap picture = packagePicture(cls);
            ASSERT_FALSE(picture.isNull());
            // TBankPOS is matched whatever its capitals, TScalesDevice only as written.
            const bool large = cls == QLatin1String("TScalesDevice") || cls.compare(QLatin1String("TBankPOS"), Qt::CaseInsensitive) == 0;
            EXPECT_EQ(picture.size(), large ? QSize(32, 32) : QSize(24, 24));
            // Found by the object name, which the widget sets to the class name.
            auto* button = palette.findChild<QToolButton*>(cls);
            ASSERT_TRUE(button);
            // Brought to one format, so that equal pictures also have equal bytes for the
            // comparison and the set below.
            const QImage shown = button->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (!large) { // drawn pixel for pixel
                EXPECT_EQ(shown, picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
            }
            // The bytes are copied, so they outlive the image. At one device pixel per point, 24 x
            // 24 pixels of 4 bytes make 2304 bytes.
            distinct.insert(QByteArray(reinterpret_cast<const char*>(shown.constBits()), shown.sizeInBytes()));
        }
        EXPECT_EQ(distinct.size(), 7) << "one picture per class";
        if (QLatin1String(file) == QLatin1String("vmo_devices.so")) {
            auto* tabs = palette.findChild<QTabWidget*>();
            ASSERT_TRUE(tabs);
            // pages() walks the tabs in order, so a position in its list is also the tab's index.
            tabs->setCurrentIndex(palette.pages().indexOf(QStringLiteral("Devices")));
            // Seven buttons of 30, six gaps of 1 and margins of 2 on both sides need 220 of the
            // width; the arrow's 60 and the outer margins need 64 of the height.
            palette.resize(420, 70);
            palette.show();
            // Lets the window be laid out and painted before its picture is saved.
            processEvents();
            saveArtifact(&palette, QStringLiteral("palette-devices.png"));
        }
        loader.SetPackageLoaded(index, false);
        EXPECT_FALSE(palette.pages().contains(QStringLiteral("Devices")));
    }
}

TEST_F(Palette, PicturesDrawnAheadOnAThreadAreThoseDrawnWhenShown)
{
    registerStandardPalette();
    // Glyphs of each kind, the capitals of a name, text of two sizes.
    const QStringList classes { QStringLiteral("TLabel"), QStringLiteral("TButton"), QStringLiteral("TDataSource"),
        QStringLiteral("TTimer"), QStringLiteral("TMainMenu"), QStringLiteral("TCheckBox"), QStringLiteral("TMemo"),
        QStringLiteral("TRadioButton"), QStringLiteral("TNoSuchClassAtAll") };
    // Drawing starts here on the other thread; picture() waits for it, so the loop needs no
    // waiting of its own.
    const auto ahead = std::make_shared<const DrawnClassPictures>(classes, 24);
    const auto image = [](const QIcon& icon, int size) {
        return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    for (const QString& cls : classes) {
        SCOPED_TRACE(cls.toStdString());
        EXPECT_FALSE(ahead->picture(cls, QSize(24, 24)).isNull());
        // The reference is drawn without the pictures made ahead, and the icon that uses them must
        // match it pixel for pixel.
        const QImage drawnHere = image(classIcon(cls, 24), 24);
        EXPECT_EQ(image(classIcon(cls, 24, ahead), 24), drawnHere);
        // Another size is drawn when asked for.
        EXPECT_TRUE(ahead->picture(cls, QSize(32, 32)).isNull());
        // At 32 the icon must look as if nothing had been drawn ahead, so the picture of 24 may
        // not simply be stretched.
        EXPECT_EQ(image(classIcon(cls, 24, ahead), 32), image(classIcon(cls, 24), 32));
    }
    // A class that was not in the list gives a null image.
    EXPECT_TRUE(ahead->picture(QStringLiteral("TNotAsked"), QSize(24, 24)).isNull());
}

TEST_F(Palette, ChoosingAClassAndGoingBackToTheArrow)
{
    registerStandardPalette();
    PaletteWidget palette;
    QSignalSpy chosen(&palette, &PaletteWidget::classSelected);
    // A name no page has leaves the choice alone and emits nothing, which the count of 2 below
    // confirms.
    EXPECT_FALSE(palette.selectClass(QStringLiteral("TNoSuchClass")));
    ASSERT_TRUE(palette.selectClass(QStringLiteral("TTimer")));
    palette.clearSelection();
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(0).front().toString(), QStringLiteral("TTimer"));
    EXPECT_TRUE(chosen.at(1).front().toString().isEmpty());
    // The saved picture shows the palette after the return to the arrow.
    palette.resize(760, 70);
    palette.show();
    processEvents();
    saveArtifact(&palette, QStringLiteral("palette.png"));
}

} // namespace
} // namespace vmo::ide::test
