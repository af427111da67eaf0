// What every program linking the framework maps at start: the database client, libcurl and
// libcrypto (thirty libraries with what they pull in) are opened on first use, not at start.

#include "framework/run/kx_std_run.h"

#include <QProcess>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(StartLibraries, ClientLibrariesAreOpenedOnFirstUseOnly)
{
    Dl_info info {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&vmo::kx::RunProject), &info), 0);
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), { QString::fromLocal8Bit(info.dli_fname) });
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(QLatin1String("libQt6Widgets"))) << libraries.toStdString();
    for (const char* lazy : { "libfbclient", "libcurl", "libcrypto", "libssl" })
        EXPECT_FALSE(libraries.contains(QLatin1String(lazy))) << lazy << " is linked:\n" << libraries.toStdString();
}

} // namespace
