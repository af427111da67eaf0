/*
 * Reads and writes the debugger's options in the "Debugger" group of a QSettings, and holds the
 * single options object that the whole process shares.
 */
#include "ide/debugger/debug_options.h"

#include <QCoreApplication>
#include <QSettings>

namespace vmo::ide {

void TDebugOptions::Load(QSettings& settings)
{
    settings.beginGroup(QStringLiteral("Debugger"));
    BreakOnException = settings.value(QStringLiteral("BreakOnException"), true).toBool();
    ToolTipEval = settings.value(QStringLiteral("ToolTipEval"), true).toBool();
    AutoLoadRunningItems = settings.value(QStringLiteral("AutoLoadRunningItems"), true).toBool();
    bool ok = false;
    const int timeout = settings.value(QStringLiteral("EvaluationTimeout"), 3000).toInt(&ok);
    // Text that is not a number clears ok, and 0 or -5 fails the second test; either way the value
    // becomes 3000, so Load leaves a positive time-out.
    EvaluationTimeout = ok && timeout > 0 ? timeout : 3000;
    // Closes the group again, otherwise the caller's next keys would land under "Debugger/".
    settings.endGroup();
}

void TDebugOptions::Save(QSettings& settings) const
{
    settings.beginGroup(QStringLiteral("Debugger"));
    settings.setValue(QStringLiteral("BreakOnException"), BreakOnException);
    settings.setValue(QStringLiteral("ToolTipEval"), ToolTipEval);
    settings.setValue(QStringLiteral("AutoLoadRunningItems"), AutoLoadRunningItems);
    settings.setValue(QStringLiteral("EvaluationTimeout"), EvaluationTimeout);
    settings.endGroup();
}

TDebugOptions& DebugOptions()
{
    static TDebugOptions options;
    return options;
}

QString debugOptionsPageTitle()
{
    return QCoreApplication::translate("IdeOptionsPages", "Отладчик");
}

} // namespace vmo::ide
