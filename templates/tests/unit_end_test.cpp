// The end of the running side (the loader's and the development environment's shutdown)
// takes back what the units above the framework registered, last started first: the report
// unit's class, constant and variable go, its routines stay; a unit whose start never ran has
// nothing to take back. A program of its own, because the end cannot be undone.

#include "framework/project/form_classes.h"
#include "framework/project/kx_app.h"
#include "framework/run/kx_std_run.h"

#include "platform/rtti/registry.h"
#include "platform/vcl/application.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace vmo;

TEST(UnitEnd, TheRunningSidesEndTakesBackLastStartedFirst)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMORA_DEBUG_LOG", "0");
    int argc = 1;
    char name[] = "templates_unit_end_tests";
    char* argv[] = { name, nullptr };
    QApplication app(argc, argv);
    rtti::Registry& r = rtti::Registry::instance();
    auto reportClassThere = [&r] { return r.findClass(QStringLiteral("TfrmReportDlg")) != nullptr; };

    QStringList log;
    // Units added after the library's own: they start after the report unit, so they end
    // before it, while its class is still there.
    kx::AddUnitInitialization([&] { log << "a+"; }, [&] { log << QStringLiteral("a- report class %1").arg(reportClassThere()); });
    kx::AddUnitInitialization([&] { log << "b+"; }, [&] { log << QStringLiteral("b- report class %1").arg(reportClassThere()); });
    kx::InitKXAppUnit();
    kx::InitKXRun();
    kx::AddUnitInitialization([&] { log << "late+"; }, [&] { log << "late-"; }); // never started
    EXPECT_EQ(log, QStringList({ "a+", "b+" }));
    ASSERT_TRUE(reportClassThere());
    ASSERT_NE(r.findGlobal(QStringLiteral("stFolder")), nullptr);
    ASSERT_NE(r.findGlobal(QStringLiteral("frmReportDlg")), nullptr);

    kx::DoneKXRun();
    EXPECT_EQ(log, QStringList({ "a+", "b+", "b- report class 1", "a- report class 1" }));
    EXPECT_FALSE(reportClassThere());
    EXPECT_EQ(r.findGlobal(QStringLiteral("stFolder")), nullptr);
    EXPECT_EQ(r.findGlobal(QStringLiteral("frmReportDlg")), nullptr);
    EXPECT_NE(r.findGlobal(QStringLiteral("MakeItemsByFiles")), nullptr) << "the routines stay with the core";
    EXPECT_NE(r.findClass(QStringLiteral("TcxScheduler")), nullptr) << "units without an end keep their classes";

    kx::RunUnitFinalizations();
    EXPECT_EQ(log.size(), 4) << "each end runs once per start";
    kx::DoneKXAppUnit();
    vcl::Application::shutdown();
}
