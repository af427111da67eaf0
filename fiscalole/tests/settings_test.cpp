// The settings file is plain INI as administrators write it: values are taken as they
// stand, commas and quotes included; bad numbers keep the defaults.

#include "fiscalole/core/fiscal_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmo::fiscal;

TEST(FiscalSettingsFile, ValuesAreReadAsTheyStand)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fiscalole.conf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Checkbox]\n"
            "URL=https://fiscal.example:8443/api/v1\n"
            "Footer=Thank you, come again, \"Velmora\" shop\n"
            "RequestTimeoutMs=2500\n"
            "ConnectTimeoutMs=soon\n"
            "[printing]\n"
            "PdfFolder=/srv/receipts, archive\n");
    f.close();

    FiscalSettings s;
    const auto defaultConnect = s.connectTimeout;
    s.readFile(path);
    EXPECT_EQ(s.url, "https://fiscal.example:8443/api/v1");
    EXPECT_EQ(s.footer, "Thank you, come again, \"Velmora\" shop");
    EXPECT_EQ(s.requestTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(s.connectTimeout, defaultConnect);
    EXPECT_EQ(s.pdfFolder, "/srv/receipts, archive"); // section names ignore case
}
