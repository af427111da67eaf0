// One watch over every line the device components of this program report (OnLog, OnError,
// OnStatus and the monitor records they send): each passes deviceLine, which copies it to the
// "velmora.devices.lines" category turned on here. A card number of the tests seen whole in
// any of them fails the test that was running.

#include "devices/common/device_lines.h"

#include <QLoggingCategory>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace vmo::devices {
namespace {

// The card numbers the device tests and their simulators present.
const char* const kTestCards[] = { "12345678", "87654321", "1234567800", "4111111111111111", "4111111111111114", "4111111111111115",
                                   "5555444433332222" };

std::atomic<long> g_lines { 0 };
QtMessageHandler g_previous = nullptr;

// The number stands on its own in the text (not a part of a longer number, such as a
// reference number that happens to hold its digits).
bool holdsNumber(const QString& text, QLatin1String number)
{
    for (qsizetype at = text.indexOf(number); at >= 0; at = text.indexOf(number, at + 1)) {
        const qsizetype end = at + number.size();
        if ((at == 0 || !text.at(at - 1).isDigit()) && (end == text.size() || !text.at(end).isDigit()))
            return true;
    }
    return false;
}

void watch(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "velmora.devices.lines") == 0) {
        ++g_lines;
        QString joined = message;
        joined.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
        for (const char* card : kTestCards) {
            const QLatin1String number(card);
            // A bank-card number written in groups counts too.
            if (holdsNumber(message, number) || (number.size() >= 13 && holdsNumber(joined, number)))
                ADD_FAILURE() << "a card number whole in a device line: " << message.toStdString();
        }
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

class DeviceLinesWatch : public ::testing::Environment {
public:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.devices.lines.debug=true"));
        g_previous = qInstallMessageHandler(watch);
        g_lines = 0;
    }
    void TearDown() override
    {
        qInstallMessageHandler(g_previous);
        QLoggingCategory::setFilterRules(QString());
        // The watch saw the lines: a watch that sees nothing proves nothing.
        if (::testing::UnitTest::GetInstance()->test_to_run_count() > 20) {
            EXPECT_GT(g_lines.load(), 100) << "the device lines did not reach the watch";
        }
    }
};

[[maybe_unused]] ::testing::Environment* const g_watch = ::testing::AddGlobalTestEnvironment(new DeviceLinesWatch);

} // namespace
} // namespace vmo::devices
