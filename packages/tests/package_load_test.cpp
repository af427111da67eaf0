// vmo_Indy, vmo_ADO and vmo_rfid loaded by name as an application's INI file names them:
// their routines and classes present while loaded, gone after unloading, and a second load
// of a package already loaded registers nothing twice.

#include "platform/rtti/registry.h"
#include "platform/vcl/package_loader.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace vmo {
namespace {

bool packagesKnow(const char* name) { return rtti::Registry::instance().findGlobal(QString::fromLatin1(name)) != nullptr; }

TEST(SmallPackages, RegisteredWhileLoadedAndGoneAfterUnloading)
{
    static int argc = 1;
    static char name[] = "packages_tests";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    const char* names[] = { "PutFilesToFtp", "Send_email", "TADOConnection", "TADOQuery", "EditConnectionString",
                            "ConnectionEditor", "TRfidReader", "GetRfidSN", "SL500", "TComPort" };
    for (const char* n : names)
        ASSERT_FALSE(packagesKnow(n)) << n;
    {
        vcl::TDCPackageLoader loader;
        loader.addTrustedFolder(QStringLiteral(VELMORA_PACKAGES_DIR));
        for (const char* p : { "vmo_Indy.bpl", "vmo_ADO.bpl", "vmo_rfid.bpl", "vmo_rfid.bpl" })
            EXPECT_GE(loader.RegisterPackage(QString::fromLatin1(p), true), 0) << p;
        for (const char* n : names)
            EXPECT_TRUE(packagesKnow(n)) << n;
        loader.UnRegisterPackages();
        for (const char* n : names)
            EXPECT_FALSE(packagesKnow(n)) << n << " stays after unloading";
    }
}

} // namespace
} // namespace vmo
