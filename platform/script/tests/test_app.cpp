// The script tests run under a QCoreApplication, as every host of the runtime does: Qt
// delivers events (child added or removed) only when there is one.
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_app = new QCoreApplication(m_argc, m_argv); }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    int m_argc = 1;
    char m_name[13] = "script_tests";
    char* m_argv[2] = { m_name, nullptr };
    QCoreApplication* m_app = nullptr;
};

[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment());

} // namespace
