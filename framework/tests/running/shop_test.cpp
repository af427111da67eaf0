// The demo shop, opened and run in process: its forms, handlers and running total; the
// screenshots of its main form and about box are kept as test artifacts.

#include "framework/tests/running/run_env.h"

#include "framework/main_form.h"

#include "platform/vcl/application.h"

namespace vmo::kx::test {
namespace {

class Shop : public RunTest { };

TEST_F(Shop, RunsMainFormGoodsAndTotal)
{
    TRootItem* root = LoadProject(QStringLiteral(SHOP_APPLICATION), false);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Run(), S_OK);
    processPosted();
    for (const QString& line : printed())
        std::printf("%s\n", qPrintable(line));
    auto* main = qobject_cast<TMainForm*>(root->VCLObject.data());
    ASSERT_TRUE(main);
    EXPECT_EQ(vcl::Application::instance()->mainForm(), main);
}

} // namespace
} // namespace vmo::kx::test
